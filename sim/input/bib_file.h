// The platform image's module list, read from the binary-image builder's .bib files: the MODULES
// and FILES sections say which files the image holds, and so which libraries the loaders find.
//
// The lines go through the image builder's preprocessor, as registry files do (IF/ELSE/ENDIF with
// '!', #define, $(NAME) with the same -D defines, #include, ';' comments). A MODULES or FILES line
// is NAME PATH MEMORY [FLAGS]: only NAME decides what exists and is expanded; the path and the
// other columns are kept as written, so build variables such as $(_FLATRELEASEDIR) need no
// definition. MEMORY and CONFIG sections are accepted and not read. Bad input stops with
// compiler-style "file:line:col: error:" diagnostics, as registry files do.
#ifndef VEXAMF_SIM_INPUT_BIB_FILE_H
#define VEXAMF_SIM_INPUT_BIB_FILE_H

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/input/registry_import.h"

namespace sim {

struct ImageEntry {
  std::string section;  // "MODULES" or "FILES"
  std::string name;     // the file's name in the image
  std::string path;     // the path column, as written
  std::string memory;   // the memory region, as written
  std::string flags;    // the type flags, as written ("" when none)
  regfile::Location where;
};

struct Image {
  std::vector<std::string> files;   // the .bib files, as given
  std::vector<ImageEntry> entries;  // every MODULES and FILES line, in order
  std::vector<regfile::Error> warnings;
  std::vector<std::string> Names() const;
};

// Parses every file before anything runs. Throws InputError with every error of every file.
Image ParseImageFiles(const std::vector<std::string>& files, const std::set<std::string>& defines,
                      const ImportSettings& settings = {});

// One file, read whatever its errors: what it lists, its errors, the files it read (as named,
// and their paths) and their bytes.
struct ImageRead {
  Image image;
  std::vector<regfile::Error> errors;
  std::vector<regfile::SourceFile> sources;
  std::vector<std::pair<std::string, std::string>> files;
};
ImageRead ReadImageFile(const std::string& file, const regfile::Options& options);

// For tests: one file's text.
Image ParseImageText(const std::string& text, const std::string& name,
                     const std::set<std::string>& defines);

}  // namespace sim

#endif  // VEXAMF_SIM_INPUT_BIB_FILE_H
