// The values the PC Card bus puts into the card's active key beside "Sckt" (insert mode), as
// bytes the way its platform writes them: from the scenario file's [insert.entries] and from
// --entry on the command line.
#ifndef VEXAMF_SIM_INPUT_INSERT_ENTRY_H
#define VEXAMF_SIM_INPUT_INSERT_ENTRY_H

#include <cstdint>
#include <string>
#include <vector>

#include "sim/input/scenario.h"

namespace sim {

// Each text must be valid UTF-8.
InsertEntry SzEntry(std::string name, const std::string& text);
InsertEntry DwordEntry(std::string name, std::uint32_t number);
InsertEntry MultiSzEntry(std::string name, const std::vector<std::string>& texts);

// "Sckt" is the socket the bus hands itself: an entry of that name is refused with this text
// ("" for any other name).
std::string ReservedEntryName(const std::string& name, const std::string& socketOption);

// --entry NAME=TEXT (an sz), NAME=dword:N (N decimal or 0x hex) or NAME=multi_sz:A,B,... (its
// strings, split at commas). Returns an error text for a value it cannot take ("" when it took
// it).
std::string ParseInsertEntry(const std::string& text, InsertEntry& out);

// Adds an entry; one of the same name (in any case) is replaced, in its place.
void SetInsertEntry(std::vector<InsertEntry>& entries, InsertEntry entry);

}  // namespace sim

#endif  // VEXAMF_SIM_INPUT_INSERT_ENTRY_H
