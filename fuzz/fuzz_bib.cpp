// libFuzzer target for the image's .bib reader: the preprocessor, the sections, the module and
// file lines. A file either reads or is refused with an InputError naming it; anything else
// thrown, a crash or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "sim/diagnostics/input_error.h"
#include "sim/input/bib_file.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const sim::Image image = sim::ParseImageText(text, "platform.bib", {"BSP_MODEM"});
    for (const sim::ImageEntry& entry : image.entries) Check(!entry.name.empty());
  } catch (const sim::InputError& error) {
    Check(std::string(error.what()).find("platform.bib") != std::string::npos);
  }
  return 0;
}
