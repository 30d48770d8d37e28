/*
 * Fills a key of the emulated registry with random child keys and, in step, lists for a reference
 * model what each child should do: its name, whether it can be enumerated, its effective order and
 * whether it starts. The helpers write a value and return the effect expected of it, so what is
 * stored and what is predicted come from the same draws. The caller's generator supplies all
 * randomness, and adding or reordering a draw changes the registry that a given seed produces.
 */
#include "tests/model/random_registry.h"

#include "platform/host/host_os.h"

namespace model {
namespace {

int Percent(std::mt19937& random) { return std::uniform_int_distribution<int>(0, 99)(random); }

// The list must not be empty, as size() - 1 would wrap round to the largest index.
template <typename T>
T Pick(std::mt19937& random, const std::vector<T>& choices) {
  return choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random)];
}

// Low byte first and cut to the given length: 0x0100 in one byte becomes 00, in two bytes 00 01.
hostos::Bytes Le(std::uint32_t value, std::size_t bytes) {
  hostos::Bytes data;
  for (std::size_t i = 0; i < bytes; ++i)
    data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return data;
}

// Writes "Order" in one of its forms and returns the effective order.
std::uint32_t WriteOrder(const std::string& child, std::mt19937& random) {
  const int form = Percent(random);
  if (form < 20) return 255;  // none
  if (form < 30) {
    hostos::SetValue(child, "Order", kRegTypeBinary, hostos::Bytes(8, 0));  // does not fit
    return 255;
  }
  const std::uint32_t value = Pick<std::uint32_t>(
      random, {0, 0, 1, 2, 7, 100, 255, 256, 0xFFFFFFFFu, static_cast<std::uint32_t>(random())});
  const std::size_t bytes =
      form < 40 ? std::uniform_int_distribution<std::size_t>(1, 3)(random) : 4;
  hostos::SetValue(child, "Order", kRegTypeNumber, Le(value, bytes));
  // A short value keeps its low bytes alone: 256 in one byte is stored as 0. Four bytes skip the
  // mask, since a shift by 32 is undefined.
  const std::uint32_t stored = bytes == 4 ? value : value & ((1u << (8 * bytes)) - 1);
  return stored > 255 ? 255 : stored;
}

// Writes what makes the child a device or a library child; true when it starts.
bool WriteKind(const std::string& child, std::mt19937& random) {
  const int kind = Percent(random);
  if (kind < 55) return true;  // a device child: no "Entry"
  if (kind < 65) {
    hostos::SetString(child, "Entry", std::string(70, 'E'));  // too long to read: a device child
    return true;
  }
  const bool exportExists = Percent(random) < 80;
  hostos::SetString(child, "Entry", exportExists ? "Go" : "Nope");
  const int dll = Percent(random);
  const bool moduleExists = dll >= 25;
  // Draws below 15 write no "Dll", 15 to 24 name the missing module, and the rest name the one
  // that exists.
  if (dll >= 15) hostos::SetString(child, "Dll", moduleExists ? "good.dll" : "none.dll");
  std::uint32_t flags = 0;
  if (Percent(random) < 70) {
    flags = Pick<std::uint32_t>(random, {0, 1, 2, 3, 4, 5, 6, 7, 0x10});
    hostos::SetNumber(child, "Flags", flags);
  }
  return dll >= 15 && moduleExists && exportExists && (flags & 0x4) == 0;
}

}  // namespace

std::vector<Subkey> WriteRandomChildren(const std::string& key, std::mt19937& random,
                                        std::size_t maxSubkeys) {
  hostos::CreateKey(key);
  hostos::AddModule(
      "good.dll",
      {{"Go", reinterpret_cast<EntryAddress>(hostos::RecordingEntry("good.dll", "Go"))}});
  const std::size_t count = std::uniform_int_distribution<std::size_t>(0, maxSubkeys)(random);
  std::vector<Subkey> subkeys;
  for (std::size_t i = 0; i < count; ++i) {
    Subkey subkey;
    subkey.name = "c" + std::to_string(i);
    const std::size_t length =
        Percent(random) < 12
            ? std::uniform_int_distribution<std::size_t>(16, 18)(random)
            : std::uniform_int_distribution<std::size_t>(subkey.name.size(), 15)(random);
    subkey.name.resize(std::max(length, subkey.name.size()), 'x');
    subkey.enumerable = subkey.name.size() <= 15;
    const std::string child = key + "\\" + subkey.name;
    hostos::CreateKey(child);
    subkey.order = WriteOrder(child, random);
    subkey.starts = WriteKind(child, random);
    subkeys.push_back(subkey);
  }
  return subkeys;
}

}  // namespace model
