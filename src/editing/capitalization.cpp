// Name capitalization: the user's three switches, then fixed rules for
// words, separators and connecting words, with name beginnings such as
// "van" or "de la" taken from the prefix list QUILLO.PFX. With the fourth
// switch, a name typed in mixed case is kept, and one typed in a single case
// is set right word by word from what real names look like and from how the
// same table spells its words elsewhere.
#include "editing/capitalization.h"

#include <initializer_list>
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

// The beginning name[0, end) takes the spelling of the first equal line;
// false when no line is equal.
bool ApplyPrefix(std::string& name, size_t end, const PrefixList& prefixes) {
  const std::string_view beginning = std::string_view(name).substr(0, end);
  if (prefixes.upperLines.size() == prefixes.lines.size()) {
    std::string upper(beginning);  // a name's beginning fits the short-string buffer
    for (char& c : upper) c = Upper(c);
    for (size_t k = 0; k < prefixes.upperLines.size(); ++k) {
      if (prefixes.upperLines[k] == upper) {
        name.replace(0, end, prefixes.lines[k]);
        return true;
      }
    }
    return false;
  }
  for (const std::string& line : prefixes.lines) {
    if (EqualIgnoringCase(beginning, line)) {
      name.replace(0, end, line);
      return true;
    }
  }
  return false;
}

// The user's switches, the separators, the connecting words and the prefix
// list, on a name without trailing spaces. Returns the length of the
// beginning the prefix list spelled, 0 when none.
size_t ApplyRules(std::string& name, const CapitalizationRules& rules, const PrefixList& prefixes) {
  const size_t n = name.size();
  size_t prefixEnd = 0;

  // Names of one or two characters keep the case they had.
  if (n > 2) {
    for (size_t i = 1; i < n; ++i) name[i] = Lower(name[i]);
    if (rules.firstLetter) name[0] = Upper(name[0]);
  }

  // Each space starts a word; the words so far may form a listed beginning.
  for (size_t space = name.find(' '); space != std::string::npos; space = name.find(' ', space + 1)) {
    if (space + 1 < n) name[space + 1] = Upper(name[space + 1]);
    if (prefixes.present && ApplyPrefix(name, space, prefixes)) prefixEnd = space;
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
  return prefixEnd;
}

// --- Names typed in one case ----------------------------------------------

bool HasBothCases(std::string_view text) {
  bool upper = false, lower = false;
  for (const char c : text) {
    upper |= c >= 'A' && c <= 'Z';
    lower |= c >= 'a' && c <= 'z';
  }
  return upper && lower;
}

bool HasSmallLetter(std::string_view text) {
  for (const char c : text) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string UpperText(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = Upper(c);
  return upper;
}

// Words are what blanks and separators leave; the apostrophe belongs to
// its word (O'Brien).
bool IsWordCharacter(char c) { return c != ' ' && !IsSeparator(c); }

struct WordSpan {
  size_t begin, end;
};

std::vector<WordSpan> SplitWords(std::string_view text) {
  std::vector<WordSpan> words;
  for (size_t i = 0; i < text.size();) {
    if (!IsWordCharacter(text[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && IsWordCharacter(text[end])) ++end;
    words.push_back({i, end});
    i = end;
  }
  return words;
}

WordSpellings::Place PlaceOf(std::string_view name, const std::vector<WordSpan>& words, size_t w) {
  const WordSpan span = words[w];
  if (span.begin > 0 && name[span.begin - 1] == '-' && span.end < name.size() && name[span.end] == '-') {
    return WordSpellings::Place::kBetweenHyphens;
  }
  const bool first = w == 0, last = w + 1 == words.size();
  if (first && !last) return WordSpellings::Place::kStart;
  if (!first && !last) return WordSpellings::Place::kInside;
  return WordSpellings::Place::kEdge;
}

// A regnal number, I to XXXIX. Only I, V and X count: with L, C, D and M
// too, words such as Liv, Mix, Di and Dix would read as numbers.
bool IsRomanNumeral(std::string_view upper) {
  size_t i = 0;
  for (int tens = 0; tens < 3 && i < upper.size() && upper[i] == 'X'; ++tens) ++i;
  const std::string_view units = upper.substr(i);
  static constexpr std::string_view kUnits[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};
  if (units.empty()) return i > 0;
  for (const std::string_view u : kUnits) {
    if (units == u) return true;
  }
  return false;
}

bool Among(std::string_view upper, std::initializer_list<std::string_view> words) {
  for (const std::string_view w : words) {
    if (upper == w) return true;
  }
  return false;
}

// Particles that begin a name in small letters (of Denmark, von Braun,
// the Great). Le, La, Du, Des, Los are left out: American places begin with
// them in capitals (Le Mars, La Porte, Du Page, Des Moines, Los Angeles).
bool IsLeadingParticle(std::string_view upper) {
  return Among(upper, {"OF", "THE", "AND", "DE", "DE'", "DEL", "DELLA", "DER", "DEN", "VAN", "VON",
                       "ZU", "AV", "AF", "AP", "DA", "DI", "TEN", "TER", "Y"});
}

// Words written small after the first word (Isle of Wight, Frankfurt an
// der Oder, Ortega y Gasset).
bool IsInnerWord(std::string_view upper) {
  return IsLeadingParticle(upper) ||
         Among(upper, {"OR", "DU", "DES", "DEM", "LA", "LE", "LES", "LAS", "LOS", "ZUR", "ZUM", "AM",
                       "AN", "ET", "EN", "SUR", "SOUS", "AUX", "AU", "IN", "ON", "UPON", "AT", "ATTE",
                       "TO", "OB", "BEI", "L\x8AS"});
}

// Words between two hyphens of a place (Seine-et-Marne, Pont-a-Mousson).
bool IsHyphenWord(std::string_view upper) { return IsInnerWord(upper) || Among(upper, {"A", "\x85"}); }

constexpr size_t kNameField = 16;

// Abbreviations kept in capitals whatever their length.
bool IsAbbreviation(std::string_view upper) { return Among(upper, {"USA", "USSR", "SSR"}); }

// `word` starts with O' or D' and a letter: an Irish or a French name.
bool IsApostropheName(std::string_view upper, char letter) {
  return upper.size() >= 3 && upper[0] == letter && upper[1] == '\'' && IsLetter(upper[2]);
}

// A name typed all in capitals or all in small letters, after the user's
// rules have made what they make of it: each word that real names write
// otherwise is set right. `typed` is the name as read, without its
// trailing spaces; words the prefix list spelled are left as it spelled
// them.
void ApplyRealNames(std::string& name, const std::string& typed, size_t prefixEnd,
                    const CapitalizationRules& rules, const WordSpellings& spellings) {
  const std::vector<WordSpan> words = SplitWords(name);
  bool firstStaysSmall = false;  // the first word is a particle in small letters
  bool afterParticle = false, afterSmall = false;
  for (size_t w = 0; w < words.size(); ++w) {
    const WordSpan span = words[w];
    const size_t length = span.end - span.begin;
    const std::string upper = UpperText(std::string_view(name).substr(span.begin, length));
    const WordSpellings::Place place = PlaceOf(name, words, w);
    const bool first = w == 0, more = w + 1 < words.size();
    // A particle last is one the next field goes on from (Convent of,
    // Havering atte), or one cut off with its field full (Frankfurt an der);
    // only a few are also names of their own (Lady Di, Tran Le).
    const bool end = !more && name.size() < kNameField && Among(upper, {"DI", "DA", "LE", "LA", "DU", "Y"});
    const bool particle = (first && more && IsLeadingParticle(upper)) ||
                          (!first && !end && IsInnerWord(upper)) ||
                          (place == WordSpellings::Place::kBetweenHyphens && IsHyphenWord(upper));
    auto write = [&](std::string_view spelled) { name.replace(span.begin, length, spelled); };
    auto lower = [&] {
      for (size_t i = span.begin; i < span.end; ++i) name[i] = Lower(name[i]);
    };
    if (span.end <= prefixEnd) {
      // The prefix list spelled it.
    } else if (particle && afterParticle) {
      // Particles go together: de la, De La.
      lower();
      if (!afterSmall) name[span.begin] = Upper(name[span.begin]);
    } else if (const std::string* spelled =
                   length < 2 ? nullptr : particle ? spellings.Find(upper, place, false)
                                                   : spellings.Find(upper, place, true)) {
      // How a particle is written depends on where it stands, so only
      // spellings from the same place count for one.
      write(*spelled);
    } else if (IsRomanNumeral(upper) && (!first || (!more && length >= 3))) {
      write(upper);
    } else if (IsApostropheName(upper, 'O')) {
      name[span.begin] = 'O';
      name[span.begin + 2] = Upper(name[span.begin + 2]);
    } else if (IsApostropheName(upper, 'D')) {
      bool known = false;
      const bool small = spellings.SmallD(known);
      name[span.begin] = (known ? small : !first) ? 'd' : 'D';
      name[span.begin + 2] = Upper(name[span.begin + 2]);
    } else if (particle) {
      lower();
    } else if (IsAbbreviation(upper)) {
      write(upper);
    }
    const bool small = name[span.begin] >= 'a' && name[span.begin] <= 'z';
    afterParticle = particle || IsApostropheName(upper, 'D');
    afterSmall = small;
    if (first) firstStaysSmall = small && (more || afterParticle) && span.begin == 0;
  }
  // The first-letter switch decides the first character, unless the prefix
  // list spelled it or the name begins with a particle in small letters;
  // off, the character stays as it was typed.
  if (name.empty() || prefixEnd > 0) return;
  if (!rules.firstLetter) {
    name[0] = typed[0];
  } else if (!firstStaysSmall) {
    name[0] = Upper(name[0]);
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

void WordSpellings::Vote(const std::string& key, std::string_view word) {
  Votes& votes = words_[key];
  size_t at = 0;
  while (at < votes.spellings.size() && votes.spellings[at].first != word) ++at;
  if (at == votes.spellings.size()) votes.spellings.emplace_back(std::string(word), 0);
  // Ties go to the spelling seen first.
  if (++votes.spellings[at].second > votes.spellings[votes.best].second) votes.best = at;
}

const std::string* WordSpellings::Best(const std::string& key) const {
  const auto found = words_.find(key);
  return found == words_.end() ? nullptr : &found->second.spellings[found->second.best].first;
}

void WordSpellings::Learn(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (!HasBothCases(name)) return;
  const std::vector<WordSpan> words = SplitWords(name);
  for (size_t w = 0; w < words.size(); ++w) {
    const std::string_view word = name.substr(words[w].begin, words[w].end - words[w].begin);
    if (word.size() < 2) continue;
    const std::string upper = UpperText(word);
    if (IsApostropheName(upper, 'D')) ++(word[0] == 'd' ? smallD_ : capitalD_);
    // A long word in capitals inside a mixed name is more likely a surname
    // shouted than a spelling (John SMITH); short ones are abbreviations
    // and numbers (USA, VII).
    if (!HasSmallLetter(word) && word.size() > 3) continue;
    // Only a particle is looked up by its place (see ApplyRealNames).
    if (IsHyphenWord(upper)) Vote(static_cast<char>(PlaceOf(name, words, w)) + upper, word);
    Vote('*' + upper, word);
  }
}

const std::string* WordSpellings::Find(std::string_view word, Place place, bool anywhere) const {
  const std::string upper = UpperText(word);
  const std::string* there = IsHyphenWord(upper) ? Best(static_cast<char>(place) + upper) : nullptr;
  return there || !anywhere ? there : Best('*' + upper);
}

bool WordSpellings::SmallD(bool& known) const {
  known = smallD_ + capitalD_ > 0;
  return smallD_ >= capitalD_;
}

void CapitalizeName(std::string& name, const CapitalizationRules& rules, const PrefixList& prefixes,
                    const WordSpellings& spellings) {
  const size_t end = name.find_last_not_of(' ');
  name.resize(end == std::string::npos ? 0 : end + 1);
  if (!rules.keepMixedCase) {
    ApplyRules(name, rules, prefixes);
    return;
  }
  // Capital and small letters together: typed with care, kept.
  if (HasBothCases(name)) return;
  const std::string typed = name;
  const size_t prefixEnd = ApplyRules(name, rules, prefixes);
  ApplyRealNames(name, typed, prefixEnd, rules, spellings);
}

}  // namespace quillo
