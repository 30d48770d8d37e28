// libFuzzer target for the registry-file importer.
//
// The input is split at 0xF5 bytes (never part of valid UTF-8) into up to four in-memory
// files: main.reg, a.reg, sub/b.reg and c.reg, so that #include, cycles and errors in
// included files are reached without touching the disk. After each parse the result's
// invariants are checked and the ops are applied to a sink that checks them again; any
// violation traps. The main file is read in pieces at once too, to the same result.
#include <utf8.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sim/input/regfile/diagnostic_text.h"
#include "sim/input/regfile/reg_writer.h"
#include "sim/input/regfile/regfile.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool ValidKey(std::string_view key) {
  if (key.empty()) return true;
  return key.front() != '\\' && key.back() != '\\' && key.find("\\\\") == std::string_view::npos &&
         utf8::is_valid(key.begin(), key.end());
}

class CheckingSink : public regfile::Sink {
 public:
  void CreateKey(std::string_view key) override {
    Check(ValidKey(key));
    created_.emplace(key);
  }
  void DeleteKey(std::string_view key) override {
    Check(ValidKey(key) && !key.empty());
    // The tree goes: the key and everything below it.
    for (auto it = created_.begin(); it != created_.end();) {
      const bool below = it->size() > key.size() && it->compare(0, key.size(), key) == 0 &&
                         (*it)[key.size()] == '\\';
      it = (*it == key || below) ? created_.erase(it) : std::next(it);
    }
  }
  void SetValue(std::string_view key, std::string_view name, std::uint32_t,
                const regfile::ValueData&) override {
    Check(created_.find(key) != created_.end());
    Check(utf8::is_valid(name.begin(), name.end()));
  }
  void DeleteValue(std::string_view key, std::string_view name) override {
    Check(created_.find(key) != created_.end());
    Check(utf8::is_valid(name.begin(), name.end()));
  }

 private:
  std::set<std::string, std::less<>> created_;
};

void CheckResult(const regfile::Result& result, std::size_t maxErrors) {
  regfile::SourceLines sources;
  for (const regfile::Error& w : result.warnings) {
    // Only a note about a whole file (its encoding) has no line.
    Check(!w.Text().empty() && (w.where.line > 0 || w.severity == regfile::Severity::Note));
    Check(!regfile::RenderDiagnostic(w, sources, false).empty());
  }
  if (!result.errors.empty()) {
    Check(result.ops.empty());
    Check(!result.errors.empty() && result.errors.size() <= maxErrors);
    for (const regfile::Error& e : result.errors) {
      Check(!e.where.file.empty() && !e.message.empty() && e.where.line >= 0);
      Check(!e.Text().empty() && !regfile::RenderDiagnostic(e, sources, false).empty());
    }
    return;
  }
  for (const regfile::Op& op : result.ops) {
    Check(op.where.line > 0 && !op.where.file.empty());
    if (op.kind == regfile::OpKind::CreateKey || op.kind == regfile::OpKind::DeleteKey) {
      Check(op.name.empty() && op.data.empty() && op.type == 0);
    }
  }
  CheckingSink sink;
  regfile::Apply(result.ops, sink);
  // What `vexamf-sim reg` writes imports again, to as many values.
  const regfile::Result again =
      regfile::ParseText(regfile::WriteRegistry(result.ops, true), "w.reg", "/written", {});
  Check(again.errors.empty());
}

std::string Place(const regfile::Location& where) {
  return where.file.str() + ":" + std::to_string(where.line) + ":" +
         std::to_string(where.column) + (where.includedFrom ? "+" : "") + " ";
}

// Every field of a result, as text: a reading in pieces gives what reading whole gives.
std::string Fields(const regfile::Result& result) {
  std::string out;
  for (const regfile::Op& op : result.ops) {
    out += Place(op.where) + std::to_string(static_cast<int>(op.kind)) + op.key.str() + "|" +
           op.name.str() + "|" + std::to_string(op.type) + "|" +
           std::string(op.data.begin(), op.data.end()) + "\n";
  }
  for (const auto* list : {&result.warnings, &result.errors}) {
    for (const regfile::Error& e : *list) {
      out += Place(e.where) + e.Text() + "|" + e.name + "|" + e.source + "|" + e.hint + "\n";
      for (const regfile::Error& note : e.notes) out += Place(note.where) + note.Text() + "\n";
    }
  }
  for (const regfile::ForeignKey& key : result.foreignKeys) {
    out += Place(key.where) + key.root + "\\" + key.path + (key.remove ? "-" : "") + "\n";
  }
  return out + std::to_string(result.keptOps.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* const kNames[] = {"main.reg", "a.reg", "sub/b.reg", "c.reg"};
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::map<std::string, std::string> files;
  std::size_t start = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t cut = i == 3 ? std::string_view::npos : input.find('\xF5', start);
    files[(std::filesystem::path("/fuzz") / kNames[i]).string()] =
        std::string(input.substr(start, cut == std::string_view::npos ? cut : cut - start));
    if (cut == std::string_view::npos) break;
    start = cut + 1;
  }

  regfile::Options options;
  options.defines = {"A", "B=x", "C=$(B)$(B)", "D=\"LOC_D\""};
  // Small caps keep each run short; the caps themselves are what is being tried.
  options.limits.includeDepth = 8;
  options.limits.includes = 64;
  options.limits.lineBytes = 1u << 16;
  options.limits.expandedBytes = 1u << 20;
  options.limits.expansions = 1u << 16;
  options.limits.fileBytes = 1u << 20;
  options.readFile = [&files](const std::filesystem::path& path, std::string& bytes) {
    const auto found = files.find(path.lexically_normal().string());
    if (found == files.end()) return false;
    bytes = found->second;
    return true;
  };

  const std::string main = files["/fuzz/main.reg"];
  options.limits.errors = 5;
  const auto cap = static_cast<std::size_t>(options.limits.errors);
  const regfile::Result whole = regfile::ParseText(main, "main.reg", "/fuzz", options);
  CheckResult(whole, cap);
  CheckResult(regfile::ParseFile("/fuzz/main.reg", options), cap);
  // The same text in pieces read at once, as a large file is: small pieces, as many as the input
  // asks for.
  regfile::Options pieces = options;
  pieces.split.minBytes = 0;
  pieces.split.pieces = 2 + static_cast<int>(size % 7);
  Check(Fields(regfile::ParseText(main, "main.reg", "/fuzz", pieces)) == Fields(whole));
  return 0;
}
