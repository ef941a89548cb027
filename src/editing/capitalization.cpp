// Name capitalization: the user's three switches, then fixed rules for
// words, separators and connecting words, with name beginnings such as
// "van" or "de la" taken from the prefix list QUILLO.PFX.
#include "editing/capitalization.h"

#include <string_view>

namespace quillo {

namespace {


// Only the ASCII letters change case anywhere in the program.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

bool IsSeparator(char c) {
  switch (c) {
    case ',': case '(': case ')': case '?': case '[': case ']': case '.': case '-': case '/': case '"':
      return true;
    default:
      return false;
  }
}

// `word` begins with a space, which only a space equals: the search need
// only try the places where the text has one.
size_t FindSpacedIgnoringCase(const std::string& text, std::string_view word) {
  if (word.size() > text.size()) return std::string::npos;
  const size_t last = text.size() - word.size();
  for (size_t i = text.find(' '); i != std::string::npos && i <= last; i = text.find(' ', i + 1)) {
    if (EqualIgnoringCase(std::string_view(text).substr(i, word.size()), word)) return i;
  }
  return std::string::npos;
}

// The beginning name[0, end) takes the spelling of the first equal line.
void ApplyPrefix(std::string& name, size_t end, const PrefixList& prefixes) {
  const std::string_view beginning = std::string_view(name).substr(0, end);
  if (prefixes.upperLines.size() == prefixes.lines.size()) {
    std::string upper(beginning);  // a name's beginning fits the short-string buffer
    for (char& c : upper) c = Upper(c);
    for (size_t k = 0; k < prefixes.upperLines.size(); ++k) {
      if (prefixes.upperLines[k] == upper) {
        name.replace(0, end, prefixes.lines[k]);
        return;
      }
    }
    return;
  }
  for (const std::string& line : prefixes.lines) {
    if (EqualIgnoringCase(beginning, line)) {
      name.replace(0, end, line);
      return;
    }
  }
}

}  // namespace

PrefixList ReadPrefixList(DosFiles& files, const std::string& dataDirectory) {
  PrefixList list;
  const std::string path = dataDirectory + kPrefixListFile;
  if (!files.FileExists(path)) return list;
  list.present = true;
  // A list that exists but cannot be read would capitalize every name as if
  // there were none, silently: the caller must stop instead.
  const int handle = files.Open(path, OpenMode::kRead, 1);
  if (handle <= 0) {
    list.unreadable = true;
    return list;
  }
  std::string line;
  int result;
  while ((result = files.ReadLine(handle, line)) == 1) list.lines.push_back(line);
  if (result < 0) list.unreadable = true;
  list.upperLines.reserve(list.lines.size());
  for (const std::string& text : list.lines) {
    list.upperLines.push_back(text);
    for (char& c : list.upperLines.back()) c = Upper(c);
  }
  files.Close(handle);
  return list;
}

void CapitalizeName(std::string& name, const CapitalizationRules& rules, const PrefixList& prefixes) {
  const size_t end = name.find_last_not_of(' ');
  name.resize(end == std::string::npos ? 0 : end + 1);
  const size_t n = name.size();

  // Names of one or two characters keep the case they had.
  if (n > 2) {
    for (size_t i = 1; i < n; ++i) name[i] = Lower(name[i]);
    if (rules.firstLetter) name[0] = Upper(name[0]);
  }

  // Each space starts a word; the words so far may form a listed beginning.
  for (size_t space = name.find(' '); space != std::string::npos; space = name.find(' ', space + 1)) {
    if (space + 1 < n) name[space + 1] = Upper(name[space + 1]);
    if (prefixes.present) ApplyPrefix(name, space, prefixes);
  }

  // One pass serves every separator: upper-casing changes only letters,
  // and no letter is a separator.
  for (size_t i = 0; i + 1 < n; ++i) {
    if (IsSeparator(name[i])) name[i + 1] = Upper(name[i + 1]);
  }

  static constexpr std::string_view kConnectingWords[] = {" of ", " or ", " and "};
  for (const std::string_view word : kConnectingWords) {
    const size_t at = FindSpacedIgnoringCase(name, word);
    if (at != std::string::npos) name.replace(at, word.size(), word);
  }

  if (rules.mc && n > 2 && Upper(name[0]) == 'M' && Upper(name[1]) == 'C') name[2] = Upper(name[2]);
  if (rules.mac && n > 3 && Upper(name[0]) == 'M' && Upper(name[1]) == 'A' && Upper(name[2]) == 'C') {
    name[3] = Upper(name[3]);
  }
}

}  // namespace quillo
