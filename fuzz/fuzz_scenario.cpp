// libFuzzer target for the scenario file reader.
//
// Each input is written as scenario.toml into a directory of this process's own, beside a
// card.reg and a platform.bib that the scenario may name, and read as `run` reads it. A
// scenario either reads or is refused with an InputError (file, line and what was expected);
// anything else thrown, a crash or a sanitizer report is a finding.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "sim/diagnostics/input_error.h"
#include "sim/input/scenario_file.h"

namespace {

namespace fs = std::filesystem;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

const fs::path& Dir() {
  static const fs::path dir = [] {
    const fs::path made = fs::temp_directory_path() / ("vexamf-fuzz-scenario-" +
                                                       std::to_string(::getpid()));
    fs::create_directories(made);
    std::ofstream(made / "card.reg") << "REGEDIT4\n";
    std::ofstream(made / "platform.bib") << "MODULES\n";
    return made;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path file = Dir() / "scenario.toml";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    const sim::Scenario scenario = sim::LoadScenarioFile(file.string());
    Check(scenario.file == file.string());
  } catch (const sim::InputError& error) {
    Check(std::string(error.what()).find("scenario.toml") != std::string::npos);
  }
  return 0;
}
