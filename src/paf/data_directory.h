// The files of a data directory under the names they have there. The
// program knows its files by fixed DOS names (NAME2.DAT, CHANGES.LST); a
// copy from DOS media may spell them in small letters, and a host that tells
// case apart takes NAME2.DAT and name2.dat for two files. So the names are
// looked up once, when the directory is chosen, and every path into the
// directory is built from what was found.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace quillo {

class DataFileNames {
 public:
  DataFileNames() = default;
  // A directory (ending in a separator) whose files have not been looked
  // up: every name as fixed. Implicit, so a plain directory serves where
  // nothing was looked up.
  DataFileNames(std::string directory) : directory_(std::move(directory)) {}
  DataFileNames(const char* directory) : directory_(directory) {}

  const std::string& Directory() const { return directory_; }
  // The file's name in the directory: the entry found for the fixed name;
  // for a file not there (yet), the fixed name spelled as the files found
  // are (name2.new beside name2.dat).
  std::string Spelling(const std::string& fixedName) const;
  std::string PathOf(const std::string& fixedName) const { return directory_ + Spelling(fixedName); }

  // Looks up each fixed name in the directory, without regard to case. Two
  // entries that answer to one name make the directory unusable: the result
  // is kFileOk with `clash` set to both their names ("NAME2.DAT and
  // name2.dat"), and nothing is kept. A code of the file services when the
  // directory cannot be listed.
  int Find(DosFiles& files, std::initializer_list<const char*> fixedNames, std::string& clash);

 private:
  std::string directory_;
  // Fixed name and the entry found for it, for the names that are there.
  std::vector<std::pair<std::string, std::string>> found_;
};

}  // namespace quillo
