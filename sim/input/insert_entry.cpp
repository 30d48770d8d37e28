/*
 * Turns NAME=VALUE texts into typed registry values held as bytes, and keeps a list of them with
 * one entry per name. ParseInsertEntry checks the text, picks a type by the value's prefix and
 * hands over to one of three builders, which do the encoding; SetInsertEntry then files the
 * result. The builders check nothing themselves, so the text they get must already be valid UTF-8.
 */
#include "sim/input/insert_entry.h"

#include <utf8.h>

#include <utility>

#include "sim/input/knob_syntax.h"
#include "sim/input/regfile/utf16.h"
#include "sim/text/ascii.h"

namespace sim {
namespace {

constexpr std::uint32_t kSz = 1;
constexpr std::uint32_t kDword = 4;
constexpr std::uint32_t kMultiSz = 7;

void AppendString(const std::string& text, std::vector<std::uint8_t>& data) {
  regfile::AppendUtf16Le(text, data);
  regfile::AppendUtf16Nul(data);
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && SameName(text.substr(0, prefix.size()), prefix);
}

}  // namespace

InsertEntry SzEntry(std::string name, const std::string& text) {
  InsertEntry entry{std::move(name), kSz, {}, 0};
  AppendString(text, entry.data);
  return entry;
}

InsertEntry DwordEntry(std::string name, std::uint32_t number) {
  InsertEntry entry{std::move(name), kDword, {}, 0};
  // Low byte first: 0x12345678 is stored as 78 56 34 12.
  for (int shift = 0; shift < 32; shift += 8) {
    entry.data.push_back(static_cast<std::uint8_t>((number >> shift) & 0xFF));
  }
  return entry;
}

InsertEntry MultiSzEntry(std::string name, const std::vector<std::string>& texts) {
  InsertEntry entry{std::move(name), kMultiSz, {}, 0};
  for (const std::string& text : texts) AppendString(text, entry.data);
  // Each string brought its own terminator and this one ends the list: A,B becomes A NUL B NUL
  // NUL, and an empty list is a single NUL.
  regfile::AppendUtf16Nul(entry.data);
  return entry;
}

std::string ReservedEntryName(const std::string& name, const std::string& socketOption) {
  if (!SameName(name, "Sckt")) return {};
  return "\"Sckt\" is the socket the bus hands itself: give it as " + socketOption;
}

std::string ParseInsertEntry(const std::string& text, InsertEntry& out) {
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0) {
    return "expected NAME=TEXT, NAME=dword:N or NAME=multi_sz:A,B,..., got '" + text + "'";
  }
  // One check covers every part cut out below: '=' and ',' are ASCII and never fall inside a
  // multi-byte sequence.
  if (!utf8::is_valid(text.begin(), text.end())) return "'" + text + "' is not valid UTF-8";
  std::string name = text.substr(0, equals);
  const std::string reserved = ReservedEntryName(name, "--socket S[:F]");
  if (!reserved.empty()) return reserved;
  const std::string value = text.substr(equals + 1);
  if (StartsWithNoCase(value, "dword:")) {
    std::uint64_t number = 0;
    const std::string error = ParseNumber(value.substr(6), 0xFFFFFFFFu, number);
    if (!error.empty()) return name + ": dword: " + error;
    out = DwordEntry(std::move(name), static_cast<std::uint32_t>(number));
  } else if (StartsWithNoCase(value, "multi_sz:")) {
    std::vector<std::string> texts;
    const std::string list = value.substr(9);
    // Empty strings are kept: "A,,B" gives three and "A," gives "A" and "", because from may equal
    // the size once. An empty list gives none.
    for (std::size_t from = 0; !list.empty() && from <= list.size();) {
      const std::size_t comma = std::min(list.find(',', from), list.size());
      texts.push_back(list.substr(from, comma - from));
      from = comma + 1;
    }
    out = MultiSzEntry(std::move(name), texts);
  } else {
    out = SzEntry(std::move(name), value);
  }
  return {};
}

void SetInsertEntry(std::vector<InsertEntry>& entries, InsertEntry entry) {
  for (InsertEntry& existing : entries) {
    if (SameName(existing.name, entry.name)) {
      existing = std::move(entry);
      return;
    }
  }
  entries.push_back(std::move(entry));
}

}  // namespace sim
