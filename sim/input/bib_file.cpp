// Map: BibLines reads the lines the preprocessor lets through (a section header, or an entry of
// the section it opened); Parse runs it over the files and turns errors into one InputError.
#include "sim/input/bib_file.h"

#include <algorithm>
#include <string_view>

#include "sim/diagnostics/input_error.h"
#include "sim/diagnostics/warning_names.h"
#include "sim/input/regfile/failure.h"
#include "sim/input/regfile/preprocessor.h"
#include "sim/input/regfile/scan.h"

namespace sim {
namespace {

using regfile::IsBlank;
using regfile::SourceLine;

// All four names are recognised as headers, but only lines under MODULES and FILES become entries.
constexpr std::string_view kSections[] = {"MODULES", "FILES", "MEMORY", "CONFIG"};

// The blank-separated words of `text` up to a ';' comment.
std::vector<std::string_view> Words(std::string_view text) {
  // The words are views into the given text, which lets callers turn a word's address into a
  // column. A ';' ends a word even without a blank before it: "a.dll b NK;x" gives a.dll, b and
  // NK.
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i == text.size() || text[i] == ';') break;
    const std::size_t from = i;
    while (i < text.size() && !IsBlank(text[i]) && text[i] != ';') ++i;
    words.push_back(text.substr(from, i - from));
  }
  return words;
}

// Turns preprocessed lines into image entries, remembering the open section between lines. It
// writes straight into the caller's image, which must outlive it, so entries read before an error
// remain there.
class BibLines : public regfile::SourceHandler {
 public:
  explicit BibLines(Image& image) : image_(image) {}

  void Content(const SourceLine& line) override {
    const std::vector<std::string_view> words = Words(line.text);
    if (words.empty()) return;
    for (std::string_view section : kSections) {
      // Only a line of one word can be a header, so a file called "files" with its columns after
      // it is still an entry.
      if (words.size() == 1 && regfile::EqualsNoCase(words[0], section)) {
        // Stores the table's spelling, not the line's, so the section can later be compared with
        // plain ==.
        section_ = std::string(section);
        return;
      }
    }
    if (section_.empty()) {
      regfile::Fail(line.where, "expected a section (MODULES, FILES, MEMORY or CONFIG) before \"" +
                                    std::string(words[0]) + "\"");
    }
    // This comes before the column checks, so lines in these two sections may have any shape.
    if (section_ == "MEMORY" || section_ == "CONFIG") return;
    if (words.size() < 3) {
      // Points at the end of the line, where the missing column belongs. The indexing further down
      // needs at least three words, so Fail must not return here.
      regfile::Fail(line.At(line.text.data() + line.text.size()),
                    "expected NAME PATH MEMORY [FLAGS] in " + section_ + ", found " +
                        std::to_string(words.size()) + (words.size() == 1 ? " column" : " columns"));
    }
    if (words.size() > 4) {
      // Cites the fifth word, the first one too many. Its address can be used because the words
      // are views into the line's own text.
      regfile::Fail(line.At(words[4].data()),
                    "expected NAME PATH MEMORY [FLAGS] in " + section_ + ", found more columns");
    }
    const std::string_view name = words[0];
    if (name.find_first_of("\\/:") != std::string_view::npos) {
      regfile::Fail(line.At(name.data()), "expected a file name without a directory, found \"" +
                                              std::string(name) + "\"");
    }
    const std::string_view flags = words.size() == 4 ? words[3] : std::string_view();
    for (char c : flags) {
      const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      // Flags containing "$(" anywhere are accepted as written, since this column is not expanded.
      // Otherwise each character must be a letter: "SH" passes and "S1" fails.
      if (!letter && flags.find("$(") == std::string_view::npos) {
        regfile::Fail(line.At(flags.data()),
                      "expected type flags (letters such as S, H, K, C, U), found \"" +
                          std::string(flags) + "\"");
      }
    }
    image_.entries.push_back({section_, std::string(name), std::string(words[1]),
                              std::string(words[2]), std::string(flags), line.where});
  }

  // The name column is expanded; the path and what follows stay as written.
  std::size_t VerbatimFrom(std::string_view line) const override {
    // Finds the end of the first column: for "a.dll $(DIR)\a.dll NK" it returns 5, so the variable
    // in the path is left alone.
    std::size_t i = 0;
    while (i < line.size() && !IsBlank(line[i]) && line[i] != ';') ++i;
    return i;
  }

  // Each file starts outside any section, as the image builder reads it.
  void FileStart(const regfile::Location& file) override {
    (void)file;
    // Saves the surrounding section, so that after an included file ends, the including file goes
    // on in the section it had open. Each start needs its matching FileEnd, which takes the last
    // saved value and would fail on an empty stack.
    sections_.push_back(section_);
    section_.clear();
  }
  void FileEnd() override {
    section_ = sections_.back();
    sections_.pop_back();
  }

 private:
  Image& image_;
  std::string section_;
  std::vector<std::string> sections_;
};

template <typename Run>
void ParseOne(Image& image, const regfile::Options& options, std::vector<regfile::Error>& errors,
              Run run, regfile::Diagnostics* keep = nullptr) {
  regfile::Diagnostics diagnostics;
  {
    // The inner block ends the preprocessor's life before its diagnostics are copied and moved.
    regfile::Preprocessor preprocessor(options, diagnostics);
    BibLines lines(image);
    run(preprocessor, lines);
  }
  image.warnings.insert(image.warnings.end(), diagnostics.warnings.begin(),
                        diagnostics.warnings.end());
  errors.insert(errors.end(), diagnostics.errors.begin(), diagnostics.errors.end());
  // Must come last: the warnings and errors are copied out above, and the move leaves nothing
  // dependable behind.
  if (keep != nullptr) *keep = std::move(diagnostics);
}

void ThrowErrors(const Image& image, const std::vector<regfile::Error>& errors,
                 const ImportSettings& settings) {
  // Warnings alone do not throw; they travel with the exception only when there is an error.
  if (!errors.empty()) {
    throw InputError(DiagnosticsText(image.warnings, errors, settings), errors, image.warnings);
  }
}

}  // namespace

// Keeps the order of the entries, and a file listed twice appears twice.
std::vector<std::string> Image::Names() const {
  std::vector<std::string> names;
  for (const ImageEntry& entry : entries) names.push_back(entry.name);
  return names;
}

Image ParseImageFiles(const std::vector<std::string>& files, const std::set<std::string>& defines,
                      const ImportSettings& settings) {
  Image image;
  image.files = files;
  std::vector<regfile::Error> errors;
  regfile::Options options = PreprocessorOptions(defines, settings);
  // Errors are collected across the files and thrown after the loop, so one faulty file does not
  // hide the errors of the next. Each file gets a new preprocessor with the same options.
  for (const std::string& file : files) {
    ParseOne(image, options, errors, [&](regfile::Preprocessor& pp, BibLines& lines) {
      pp.RunFile(file, lines);
    });
  }
  ThrowErrors(image, errors, settings);
  const std::vector<std::string> names = image.Names();
  if (!files.empty() &&
      std::none_of(names.begin(), names.end(), [](const std::string& name) {
        return regfile::EqualsNoCase(name, "vexamf.dll");
      })) {
    image.warnings.emplace_back(regfile::Location{files.front(), 0},
                                "the image lists no vexamf.dll: on the device this driver's "
                                "library would not be found",
                                regfile::Severity::Warning, warning::kDriverNotInImage);
  }
  return image;
}

// Unlike ParseImageFiles, this returns errors instead of throwing them and does not check that the
// driver's library is listed.
ImageRead ReadImageFile(const std::string& file, const regfile::Options& options) {
  ImageRead out;
  out.image.files = {file};
  regfile::Diagnostics diagnostics;
  ParseOne(
      out.image, options, out.errors,
      [&](regfile::Preprocessor& pp, BibLines& lines) { pp.RunFile(file, lines); }, &diagnostics);
  // ParseOne has already copied the warnings and errors, so only the sources and file names are
  // taken from the diagnostics.
  out.sources = std::move(diagnostics.sources);
  out.files = std::move(diagnostics.files);
  return out;
}

Image ParseImageText(const std::string& text, const std::string& name,
                     const std::set<std::string>& defines) {
  Image image;
  image.files = {name};
  std::vector<regfile::Error> errors;
  regfile::Options options;
  options.defines = defines;
  ParseOne(image, options, errors, [&](regfile::Preprocessor& pp, BibLines& lines) {
    pp.RunText(text, name, ".", lines);
  });
  ThrowErrors(image, errors, {});
  return image;
}

}  // namespace sim
