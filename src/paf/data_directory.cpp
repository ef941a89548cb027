#include "paf/data_directory.h"

#include "base/ascii.h"

namespace quillo {
namespace {


// NAME2 of NAME2.DAT: the files of one family differ only in extension.
std::string Stem(const std::string& name) { return name.substr(0, name.find('.')); }

// `fixedName` written as `model` is: letter by letter within a family
// (Name2.Dat gives Name2.New), else in small letters when the model has no
// capitals.
std::string SpelledLike(const std::string& fixedName, const std::string& model, bool family) {
  std::string spelled = fixedName;
  if (family && model.size() == fixedName.size()) {
    for (size_t i = 0; i < spelled.size(); ++i)
      if (IsAsciiLower(model[i])) spelled[i] = AsciiLower(spelled[i]);
    return spelled;
  }
  for (char c : model)
    if (IsAsciiUpper(c)) return spelled;
  for (char& c : spelled) c = AsciiLower(c);
  return spelled;
}

}  // namespace

std::string DataFileNames::Spelling(const std::string& fixedName) const {
  const std::pair<std::string, std::string>* model = nullptr;
  for (const auto& entry : found_) {
    if (SameIgnoringAsciiCase(entry.first, fixedName)) return entry.second;
    if (!model && SameIgnoringAsciiCase(Stem(entry.first), Stem(fixedName))) model = &entry;
  }
  if (model) return SpelledLike(fixedName, model->second, true);
  if (!found_.empty()) return SpelledLike(fixedName, found_.front().second, false);
  return fixedName;
}

int DataFileNames::Find(DosFiles& files, std::initializer_list<const char*> fixedNames, std::string& clash) {
  clash.clear();
  found_.clear();
  std::vector<std::pair<std::string, std::string>> found;
  std::vector<std::string> entries;
  for (const char* fixedName : fixedNames) {
    const int code = files.MatchingEntries(directory_, fixedName, entries);
    if (code < 0) return code;
    if (entries.size() > 1) {
      clash = entries[0] + " and " + entries[1];
      return kFileOk;
    }
    if (entries.size() == 1) found.emplace_back(fixedName, entries.front());
  }
  found_ = std::move(found);
  return kFileOk;
}

}  // namespace quillo
