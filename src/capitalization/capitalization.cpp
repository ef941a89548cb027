// Name capitalization: the user's three switches, then fixed rules for
// words, separators and connecting words, with name beginnings such as
// "van" or "de la" taken from the prefix list QUILLO.PFX. With the fourth
// switch, a name typed in mixed case is kept, and one typed in a single case
// is set right word by word from what real names look like and from how the
// same table spells its words elsewhere.
#include "base/ascii.h"
#include "base/bytes.h"
#include "capitalization/capitalization.h"
#include "platform/file_handle.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>

namespace quillo {

// A field of the rules without its row in the table of switches would be
// neither shown nor set at start.
static_assert(sizeof(CapitalizationRules) == std::size(kCapitalizationSwitches) * sizeof(bool),
              "each switch of the rules has its row in kCapitalizationSwitches");

namespace {


// The specified rules change the case of the ASCII letters only. The fourth
// switch also knows the CP437 letters that have both cases; a small letter
// with no capital in CP437 (\x85, \x8A, \xE1 ...) stays as it is when raised.
struct CaseMap {
  std::array<char, 256> upper, lower;
};

constexpr std::pair<unsigned char, unsigned char> kCp437Pairs[] = {
    {0x80, 0x87} /* C cedilla */, {0x8E, 0x84} /* A umlaut */, {0x8F, 0x86} /* A ring */,
    {0x90, 0x82} /* E acute */,   {0x92, 0x91} /* AE */,       {0x99, 0x94} /* O umlaut */,
    {0x9A, 0x81} /* U umlaut */,  {0xA5, 0xA4} /* N tilde */};

constexpr CaseMap MakeCaseMap(bool cp437) {
  CaseMap map{};
  for (int c = 0; c < 256; ++c) {
    map.upper[c] = AsciiUpper(static_cast<char>(c));
    map.lower[c] = AsciiLower(static_cast<char>(c));
  }
  if (cp437) {
    for (const auto& [capital, small] : kCp437Pairs) {
      map.upper[small] = static_cast<char>(capital);
      map.lower[capital] = static_cast<char>(small);
    }
  }
  return map;
}

constexpr CaseMap kAsciiCase = MakeCaseMap(false);
constexpr CaseMap kCp437Case = MakeCaseMap(true);

const CaseMap& CasesFor(const CapitalizationRules& rules) {
  return rules.keepMixedCase ? kCp437Case : kAsciiCase;
}

char Upper(char c) { return kAsciiCase.upper[static_cast<unsigned char>(c)]; }
// The same with the CP437 pairs, for the fourth switch.
char UpperCp(char c) { return kCp437Case.upper[static_cast<unsigned char>(c)]; }
char LowerCp(char c) { return kCp437Case.lower[static_cast<unsigned char>(c)]; }

constexpr bool IsSeparator(char c) {
  switch (c) {
    case ',': case '(': case ')': case '?': case '[': case ']': case '.': case '-': case '/': case '"':
      return true;
    default:
      return false;
  }
}

// What the fourth switch asks of a byte, in one look-up, as every byte of
// every name meets it.
enum ByteClass : uint8_t {
  // Words are what blanks and separators leave; the apostrophe belongs to
  // its word (O'Brien).
  kWordByte = 1,
  // Letters of CP437: the ASCII ones, the accented ones from 128 to 154 and
  // 160 to 165, and sharp s.
  kLetterByte = 2,
  kCapitalByte = 4,  // it has a small letter of its own
  kSmallByte = 8,    // it has a capital of its own
};

constexpr std::array<uint8_t, 256> kByteClasses = [] {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const char byte = static_cast<char>(c);
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x80 && c <= 0x9A) ||
                        (c >= 0xA0 && c <= 0xA5) || c == 0xE1;
    table[c] = static_cast<uint8_t>((c != ' ' && !IsSeparator(byte) ? kWordByte : 0) | (letter ? kLetterByte : 0) |
                                    (kCp437Case.lower[c] != byte ? kCapitalByte : 0) |
                                    (kCp437Case.upper[c] != byte ? kSmallByte : 0));
  }
  return table;
}();

bool HasClass(char c, uint8_t byteClass) { return (kByteClasses[static_cast<unsigned char>(c)] & byteClass) != 0; }
bool IsCapital(char c) { return HasClass(c, kCapitalByte); }
bool IsAnyLetter(char c) { return HasClass(c, kLetterByte); }
bool IsWordCharacter(char c) { return HasClass(c, kWordByte); }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// A name's characters, changed in place where they lie (a name field, a
// string's buffer): every rule after the trimming changes case only, so the
// length stays and nothing is allocated.
class NameText {
 public:
  NameText(char* data, size_t size) : data_(data), size_(size) {}
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char& operator[](size_t i) { return data_[i]; }
  char operator[](size_t i) const { return data_[i]; }
  operator std::string_view() const { return std::string_view(data_, size_); }
  size_t find(char c, size_t from = 0) const { return std::string_view(*this).find(c, from); }
  // `text` written over the characters from `at`, as many as it has.
  void Overwrite(size_t at, std::string_view text) { std::memcpy(data_ + at, text.data(), text.size()); }

 private:
  char* data_;
  size_t size_;
};

// `word` begins with a space, which only a space equals: the search need
// only try the places where the text has one. A name is short, so a look
// at each byte costs less than a call to find the next blank.
size_t FindSpacedIgnoringCase(NameText text, std::string_view word) {
  if (word.size() > text.size()) return std::string::npos;
  const size_t last = text.size() - word.size();
  for (size_t i = 0; i <= last; ++i) {
    if (text[i] == ' ' && EqualIgnoringCase(std::string_view(text).substr(i, word.size()), word)) return i;
  }
  return std::string::npos;
}

// The beginning name[0, end) takes the spelling of the first equal line;
// false when no line is equal. `cases` says which letters compare equal.
bool ApplyPrefix(NameText name, size_t end, const PrefixList& prefixes, const CaseMap& cases) {
  const std::string_view beginning = std::string_view(name).substr(0, end);
  char upperBytes[32];
  if (&cases == &kAsciiCase && prefixes.upperLines.size() == prefixes.lines.size() &&
      beginning.size() <= sizeof(upperBytes)) {
    for (size_t i = 0; i < beginning.size(); ++i) upperBytes[i] = Upper(beginning[i]);
    const std::string_view upper(upperBytes, beginning.size());
    for (size_t k = 0; k < prefixes.upperLines.size(); ++k) {
      if (prefixes.upperLines[k] == upper) {
        name.Overwrite(0, prefixes.lines[k]);
        return true;
      }
    }
    return false;
  }
  for (const std::string& line : prefixes.lines) {
    bool equal = line.size() == beginning.size();
    for (size_t i = 0; equal && i < line.size(); ++i) {
      equal = cases.upper[static_cast<unsigned char>(line[i])] ==
              cases.upper[static_cast<unsigned char>(beginning[i])];
    }
    if (equal) {
      name.Overwrite(0, line);
      return true;
    }
  }
  return false;
}

// A "?" between two letters stands for a letter the character set lost
// (K?rei for a long o); it neither starts a word nor raises the next letter.
bool IsLostLetter(std::string_view text, size_t i) {
  return text[i] == '?' && i > 0 && i + 1 < text.size() && IsAnyLetter(text[i - 1]) &&
         IsAnyLetter(text[i + 1]);
}

// Whether `text`, read in capitals, equals `upper`.
bool EqualsInCapitals(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (UpperCp(text[i]) != upper[i]) return false;
  }
  return true;
}

// Whether the Mac of a name's first word is the Gaelic "son of" and not
// merely its first letters. Mac with fewer than three letters after it
// (Mack, Mace, Macy, Macon), or ending as Romance and Slavic names end
// (Machado, Macedonia, Maciejewski, Macek), is a name of its own; the list
// holds the others that genealogists write without the capital.
bool TakesMacPrefix(std::string_view name) {
  size_t end = 0;
  while (end < name.size() && IsAnyLetter(name[end])) ++end;
  const std::string_view word = name.substr(0, end);
  if (word.size() < 6) return false;
  const char last = LowerCp(word.back());
  if (std::string_view("aciozj").find(last) != std::string_view::npos) return false;
  const char beforeLast = LowerCp(word[word.size() - 2]);
  if (last == 'k' && std::string_view("aey").find(beforeLast) != std::string_view::npos) return false;
  static constexpr std::string_view kNotMac[] = {
      "MACAULAY", "MACBETH",  "MACCABEE", "MACCABEES", "MACEDON",  "MACEY",    "MACHAR",
      "MACHAUT",  "MACHEL",   "MACHELL",  "MACHEN",    "MACHER",   "MACHIEL",  "MACHIN",
      "MACHLIN",  "MACHON",   "MACIAS",   "MACIEL",    "MACIN",    "MACIOL",   "MACIULIS",
      "MACEVICIUS", "MACKELL", "MACKEN",  "MACKEY",    "MACKIE",   "MACKINTOSH", "MACKLE",
      "MACKLEM",  "MACKLEY",  "MACKLIN",  "MACKMIN",   "MACKRELL", "MACLIN",   "MACOMB",
      "MACOMBER", "MACQUARIE", "MACARTNEY", "MACREADY", "MACRON"};
  for (const std::string_view notMac : kNotMac) {
    if (EqualsInCapitals(word, notMac)) return false;
  }
  return true;
}

// The user's switches, the separators, the connecting words and the prefix
// list, on a name without trailing spaces. Returns the length of the
// beginning the prefix list spelled, 0 when none. With the fourth switch
// the CP437 letters change case too, a lost letter's "?" is no separator
// and a name that merely begins with Mac keeps its small letter.
size_t ApplyRules(NameText name, const CapitalizationRules& rules, const PrefixList& prefixes) {
  const CaseMap& cases = CasesFor(rules);
  auto upper = [&cases](char& c) { c = cases.upper[static_cast<unsigned char>(c)]; };
  const bool careful = rules.keepMixedCase;
  const size_t n = name.size();
  size_t prefixEnd = 0;

  // Names of one or two characters keep the case they had.
  if (n > 2) {
    for (size_t i = 1; i < n; ++i) name[i] = cases.lower[static_cast<unsigned char>(name[i])];
    if (rules.firstLetter) upper(name[0]);
  }

  // Each space starts a word; the words so far may form a listed beginning.
  for (size_t space = 0; space < n; ++space) {
    if (name[space] != ' ') continue;
    if (space + 1 < n) upper(name[space + 1]);
    if (prefixes.present && ApplyPrefix(name, space, prefixes, cases)) prefixEnd = space;
  }

  // One pass serves every separator: upper-casing changes only letters,
  // and no letter is a separator.
  for (size_t i = 0; i + 1 < n; ++i) {
    if (IsSeparator(name[i]) && !(careful && IsLostLetter(name, i))) upper(name[i + 1]);
  }

  static constexpr std::string_view kConnectingWords[] = {" of ", " or ", " and "};
  for (const std::string_view word : kConnectingWords) {
    const size_t at = FindSpacedIgnoringCase(name, word);
    if (at != std::string::npos) name.Overwrite(at, word);
  }

  if (rules.mc && n > 2 && Upper(name[0]) == 'M' && Upper(name[1]) == 'C') upper(name[2]);
  if (rules.mac && n > 3 && Upper(name[0]) == 'M' && Upper(name[1]) == 'A' && Upper(name[2]) == 'C' &&
      (!careful || TakesMacPrefix(name))) {
    upper(name[3]);
  }
  return prefixEnd;
}

// --- Names typed in one case ----------------------------------------------

}  // namespace

// Typed with care: a capital (an accented one too) and a small ASCII
// letter. A small accented letter alone proves nothing, since Caps Lock
// leaves what was typed with the Alt key small (M\x81LLER). Eight bytes at
// a time for the ASCII letters, the last eight overlapping the ones before
// (a byte seen twice changes nothing); the accented capitals are looked for
// only in a text with small letters, no ASCII capital and some byte above
// 127.
bool HasBothCases(std::string_view text) {
  const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(text.data());
  const size_t size = text.size();
  uint64_t capitals = 0, smalls = 0, high = 0;
  auto take = [&](uint64_t eight) {
    capitals |= AsciiCapitalsEight(eight);
    smalls |= AsciiSmallsEight(eight);
    high |= eight;
  };
  if (size >= 8) {
    for (size_t i = 0; i + 8 < size; i += 8) take(ReadLittle64(bytes + i));
    take(ReadLittle64(bytes + size - 8));
  } else {
    uint64_t few = 0;
    for (size_t k = 0; k < size; ++k) few |= static_cast<uint64_t>(bytes[k]) << 8 * k;
    take(few);
  }
  if (smalls == 0) return false;
  if (capitals != 0) return true;
  if ((high & 0x80 * kEachByte) == 0) return false;
  for (const char c : text) {
    if (IsCapital(c)) return true;
  }
  return false;
}

namespace {

std::string UpperText(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperCp(c);
  return upper;
}

// A word in capitals, in a buffer of its own when it is no longer than a
// name, so that folding it allocates nothing.
class UpperWord {
 public:
  explicit UpperWord(std::string_view word) {
    if (word.size() <= sizeof(buffer_)) {
      for (size_t i = 0; i < word.size(); ++i) buffer_[i] = UpperCp(word[i]);
      view_ = std::string_view(buffer_, word.size());
    } else {
      long_ = UpperText(word);
      view_ = long_;
    }
  }
  UpperWord(const UpperWord&) = delete;
  UpperWord& operator=(const UpperWord&) = delete;
  std::string_view View() const { return view_; }

 private:
  char buffer_[32];
  std::string long_;
  std::string_view view_;
};

struct WordSpan {
  size_t begin, end;
};

// Where the first word at or after `from` begins: text.size() when there
// is none.
size_t SkipToWord(std::string_view text, size_t from) {
  while (from < text.size() && !IsWordCharacter(text[from])) ++from;
  return from;
}

// The first word at or after `from`; it begins at text.size() when there is
// none.
WordSpan NextWord(std::string_view text, size_t from) {
  from = SkipToWord(text, from);
  size_t end = from;
  while (end < text.size() && (IsWordCharacter(text[end]) || IsLostLetter(text, end))) ++end;
  return {from, end};
}

WordSpellings::Place PlaceOf(std::string_view name, WordSpan span, bool first, bool last) {
  if (span.begin > 0 && name[span.begin - 1] == '-' && span.end < name.size() && name[span.end] == '-') {
    return WordSpellings::Place::kBetweenHyphens;
  }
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

// No word below is longer (DELLA, ALIAS); longer words skip the lists.
constexpr size_t kLongestParticle = 5;

// Particles that begin a name in small letters (of Denmark, von Braun,
// the Great, dos Santos; the Welsh ap Gruffydd and ferch Gruffydd, which
// fill a surname field of their own). Le, La, Du, Des, Los and Te are left
// out: places begin with them in capitals (Le Mars, La Porte, Du Page, Des
// Moines, Los Angeles, Te Awamutu).
constexpr std::string_view kLeadingParticles[] = {
    "OF", "THE", "AND", "DE",    "DE'",   "DEL",   "DELLA", "DER", "DEN", "VAN", "VON",
    "ZU", "AV",  "AF",  "AP",    "AB",    "FERCH", "VERCH", "MERCH", "DA", "DI", "DO", "DOS",
    "DAS", "DEI", "DEGLI", "DELLE", "TEN", "TER",  "VOM",   "Y"};

// Words written small after the first word besides the leading particles
// (Isle of Wight, Frankfurt an der Oder, Ortega y Gasset, Pedro de Sousa e
// Melo, von und zu Liechtenstein, Domhnall ua Briain, Brian na Murtha,
// M\xA0ire n\xA1 Bhriain, Cadieux dit Courville, Smith alias Jones, Ahmad
// ibn Hanbal).
constexpr std::string_view kInnerWords[] = {
    "OR", "DU",  "DES", "DEM", "LA",  "LE",  "LES",    "LAS", "LOS",  "ZUR", "ZUM",  "AM",
    "AN", "ET",  "EN",  "SUR", "SOUS", "AUX", "AU",    "IN",  "ON",   "UPON", "AT",  "ATTE",
    "TO", "OB",  "BEI", "L\x8AS", "UND", "UA", "NA",   "N\xA1", "E",  "IM",  "AUF",
    "DIT", "ALIAS", "NEE", "N\x90" "E", "IBN", "BIN", "BINT", "HET"};

// Words between two hyphens of a place besides the inner words
// (Seine-et-Marne, Pont-a-Mousson).
constexpr std::string_view kHyphenWords[] = {"A", "\x85"};

// Particles that may also end a name as names of their own (Lady Di, Tran
// Le); other particles last are ones the next field goes on from.
constexpr std::string_view kParticleNames[] = {"DI", "DA", "DO", "LE", "LA", "DU",
                                               "Y",  "E",  "NA", "NI", "IM", "BIN"};

// Abbreviations kept in capitals whatever their length.
constexpr std::string_view kAbbreviations[] = {"USA", "USSR", "SSR"};

// What a short word in capitals is, from the lists above; a word may be
// several. A leading particle is an inner word and an inner word a hyphen
// word.
enum WordClass : uint8_t {
  kLeading = 1,
  kInner = 2,
  kHyphen = 4,
  kParticleName = 8,
  kAbbreviation = 16,
};

// A word of one to five bytes as one number (its bytes, the first lowest,
// and its length on top), so a lookup compares one number instead of
// strings; `low` is the word's first eight bytes so read, zero-padded.
constexpr uint64_t ShortWordKey(uint64_t low, size_t size) { return low | static_cast<uint64_t>(size) << 56; }
constexpr uint64_t ShortWordKey(std::string_view upper) {
  uint64_t low = 0;
  for (size_t i = 0; i < upper.size(); ++i) low |= static_cast<uint64_t>(static_cast<unsigned char>(upper[i])) << 8 * i;
  return ShortWordKey(low, upper.size());
}

// The lists as one small open-addressed table, looked up once per word;
// over twice as many slots as words, so probes end soon.
struct WordClassEntry {
  uint64_t key = 0;  // 0: free (no word is empty)
  uint8_t classes = 0;
};
constexpr size_t kWordClassSlots = 256;
using WordClassTable = std::array<WordClassEntry, kWordClassSlots>;

constexpr size_t WordClassSlot(uint64_t key) { return (key * 0x9E3779B97F4A7C15ull) >> 56; }

template <size_t N>
constexpr void AddWordClass(WordClassTable& table, const std::string_view (&words)[N], uint8_t classes) {
  for (const std::string_view word : words) {
    const uint64_t key = ShortWordKey(word);
    size_t slot = WordClassSlot(key);
    while (table[slot].key != 0 && table[slot].key != key) slot = (slot + 1) % kWordClassSlots;
    table[slot].key = key;
    table[slot].classes |= classes;
  }
}

constexpr WordClassTable kWordClasses = [] {
  WordClassTable table{};
  AddWordClass(table, kLeadingParticles, kLeading | kInner | kHyphen);
  AddWordClass(table, kInnerWords, kInner | kHyphen);
  AddWordClass(table, kHyphenWords, kHyphen);
  AddWordClass(table, kParticleNames, kParticleName);
  AddWordClass(table, kAbbreviations, kAbbreviation);
  return table;
}();

uint8_t ClassesOfKey(uint64_t key) {
  for (size_t slot = WordClassSlot(key);; slot = (slot + 1) % kWordClassSlots) {
    if (kWordClasses[slot].key == key) return kWordClasses[slot].classes;
    if (kWordClasses[slot].key == 0) return 0;
  }
}
uint8_t ClassesOf(std::string_view upper) {
  if (upper.empty() || upper.size() > kLongestParticle) return 0;
  return ClassesOfKey(ShortWordKey(upper));
}
bool IsHyphenWord(std::string_view upper) { return (ClassesOf(upper) & kHyphen) != 0; }

constexpr size_t kNameField = 16;

// A German place's abbreviated addition after its name: a.M. (am Main),
// a.d. (an der), i.Br. (im Breisgau), v.d.H. (vor der H\x94he), o.d.T. (ob
// der Tauber). The token from `begin` to the next blank must be a, i, o or
// v with its full stop, then optionally d. and a word of one to five
// letters, two pieces at least; its end, or 0 when it is none.
size_t PlaceAbbreviationEnd(std::string_view name, size_t begin) {
  size_t end = begin;
  while (end < name.size() && name[end] != ' ') ++end;
  const std::string_view token = name.substr(begin, end - begin);
  if (token.size() < 3 || std::string_view("AIOVaiov").find(token[0]) == std::string_view::npos ||
      token[1] != '.') {
    return 0;
  }
  size_t i = 2;
  if (i + 1 < token.size() && UpperCp(token[i]) == 'D' && token[i + 1] == '.') i += 2;
  size_t letters = 0;
  while (i + letters < token.size() && IsAnyLetter(token[i + letters])) ++letters;
  if (letters > 5) return 0;
  i += letters;
  if (i < token.size() && token[i] == '.') ++i;
  return i == token.size() && i > 2 ? end : 0;
}

void SpellPlaceAbbreviation(NameText name, size_t begin, size_t end) {
  name[begin] = LowerCp(name[begin]);
  size_t i = begin + 2;
  if (i + 1 < end && UpperCp(name[i]) == 'D' && name[i + 1] == '.') {
    name[i] = 'd';
    i += 2;
  }
  if (i < end) name[i] = UpperCp(name[i]);
  for (++i; i < end; ++i) name[i] = LowerCp(name[i]);
}

// Letters joined by ampersands, a few to a piece (P&P, B&O, AT&T): a
// company or a fortress by its initials, kept in capitals.
bool IsAmpersandInitials(std::string_view upper) {
  if (upper.find('&') == std::string_view::npos) return false;
  size_t piece = 0;
  for (const char c : upper) {
    if (c == '&') {
      if (piece == 0) return false;
      piece = 0;
    } else if (!IsAnyLetter(c) || ++piece > 2) {
      return false;
    }
  }
  return piece > 0;
}

// `word` starts with O', D' or L' and a letter: an Irish or a French name.
bool IsApostropheName(std::string_view upper, char letter) {
  return upper.size() >= 3 && upper[0] == letter && upper[1] == '\'' && IsAnyLetter(upper[2]);
}

// A name typed all in capitals or all in small letters, after the user's
// rules have made what they make of it: each word that real names write
// otherwise is set right. `typedFirst` is the name's first character as
// read; words the prefix list spelled are left as it spelled
// them.
void ApplyRealNames(NameText name, char typedFirst, size_t prefixEnd,
                    const CapitalizationRules& rules, const WordSpellings& spellings) {
  bool firstStaysSmall = false;  // the first word is a particle in small letters
  bool afterParticle = false, afterSmall = false;
  bool first = true;
  for (WordSpan span = NextWord(name, 0); span.begin < name.size(); first = false) {
    const WordSpan next = NextWord(name, span.end);
    const size_t length = span.end - span.begin;
    const UpperWord upperWord(std::string_view(name).substr(span.begin, length));
    const std::string_view upper = upperWord.View();
    const bool more = next.begin < name.size();
    const WordSpellings::Place place = PlaceOf(name, span, first, !more);
    // A particle last is one the next field goes on from (Convent of,
    // Havering atte), or one cut off with its field full (Frankfurt an der);
    // only a few are also names of their own (Lady Di, Tran Le).
    const uint8_t classes = ClassesOf(upper);
    const bool end = !more && name.size() < kNameField && (classes & kParticleName) != 0;
    const bool particle = (first && more && (classes & kLeading) != 0) ||
                          (!first && !end && (classes & kInner) != 0) ||
                          (place == WordSpellings::Place::kBetweenHyphens && (classes & kHyphen) != 0);
    auto write = [&](std::string_view spelled) { spelled.copy(&name[span.begin], length); };
    auto lower = [&] {
      for (size_t i = span.begin; i < span.end; ++i) name[i] = LowerCp(name[i]);
    };
    if (span.end <= prefixEnd) {
      // The prefix list spelled it.
    } else if (const size_t abbreviationEnd = span.begin > 1 && name[span.begin - 1] == ' '
                                                  ? PlaceAbbreviationEnd(name, span.begin)
                                                  : 0;
               abbreviationEnd != 0 && !first) {
      SpellPlaceAbbreviation(name, span.begin, abbreviationEnd);
      afterParticle = afterSmall = false;
      span = NextWord(name, abbreviationEnd);
      continue;
    } else if (particle && afterParticle) {
      // Particles go together: de la, De La.
      lower();
      if (!afterSmall) name[span.begin] = UpperCp(name[span.begin]);
    } else if (length >= 2 && spellings.Respell(upper, &name[span.begin], place, !particle)) {
      // How a particle is written depends on where it stands, so only
      // spellings from the same place count for one.
    } else if (IsRomanNumeral(upper) && (!first || (!more && length >= 3))) {
      write(upper);
    } else if (IsAmpersandInitials(upper)) {
      write(upper);
    } else if (IsApostropheName(upper, 'O')) {
      name[span.begin] = 'O';
      name[span.begin + 2] = UpperCp(name[span.begin + 2]);
    } else if (IsApostropheName(upper, 'L')) {
      // L'Estrange, L'Isle-Adam; inside a name small (de l'Isle).
      name[span.begin] = first ? 'L' : 'l';
      name[span.begin + 2] = UpperCp(name[span.begin + 2]);
    } else if (IsApostropheName(upper, 'D') || (upper == "D'" && more)) {
      // d'Albret, and d' Alencon with a blank after the apostrophe.
      bool known = false;
      const bool small = spellings.SmallD(known);
      name[span.begin] = (known ? small : !first) ? 'd' : 'D';
      if (length > 2) name[span.begin + 2] = UpperCp(name[span.begin + 2]);
    } else if (particle) {
      lower();
    } else if ((classes & kAbbreviation) != 0) {
      write(upper);
    }
    const bool small = name[span.begin] >= 'a' && name[span.begin] <= 'z';
    afterParticle = particle || IsApostropheName(upper, 'D') || upper == "D'";
    afterSmall = small;
    if (first) firstStaysSmall = small && (more || afterParticle) && span.begin == 0;
    span = next;
  }
  // The first-letter switch decides the first character, unless the prefix
  // list spelled it or the name begins with a particle in small letters;
  // off, the character stays as it was typed.
  if (name.empty() || prefixEnd > 0) return;
  if (!rules.firstLetter) {
    name[0] = typedFirst;
  } else if (!firstStaysSmall) {
    name[0] = UpperCp(name[0]);
  }
}
}  // namespace

PrefixList ReadPrefixList(DosFiles& files, const DataFileNames& dataDirectory) {
  PrefixList list;
  const std::string path = dataDirectory.PathOf(kPrefixListFile);
  if (!files.FileExists(path)) return list;
  list.present = true;
  // A list that exists but cannot be read would capitalize every name as if
  // there were none, silently: the caller must stop instead.
  FileHandle file(files, path, OpenMode::kRead, 1);
  if (!file.IsOpen()) {
    list.unreadable = true;
    return list;
  }
  std::string line;
  int result;
  while ((result = file.ReadLine(line)) == 1) list.lines.push_back(line);
  if (result < 0) list.unreadable = true;
  list.upperLines.reserve(list.lines.size());
  for (const std::string& text : list.lines) {
    list.upperLines.push_back(text);
    for (char& c : list.upperLines.back()) c = Upper(c);
  }
  return list;
}

bool WordSpellings::Key::operator==(const Key& other) const {
  return size == other.size && place == other.place && std::memcmp(upper, other.upper, sizeof(upper)) == 0;
}

// The bytes gathered in two numbers: the hash reads them so, and a load of
// eight bytes stored one by one just before would wait for the stores.
void WordSpellings::GatherWord(std::string_view upper, uint64_t& low, uint64_t& high) {
  low = high = 0;
  for (size_t i = 0; i < upper.size(); ++i) {
    const uint64_t byte = static_cast<unsigned char>(upper[i]);
    if (i < 8) {
      low |= byte << 8 * i;
    } else {
      high |= byte << 8 * (i - 8);
    }
  }
}

WordSpellings::Key WordSpellings::MakeKey(uint64_t low, uint64_t high, size_t size, char place) {
  Key key;
  std::memcpy(key.upper, &low, sizeof low);
  std::memcpy(key.upper + 8, &high, sizeof high);
  key.size = static_cast<uint8_t>(size);
  key.place = place;
  return key;
}

// The word's bytes taken eight at a time; the padding is zero.
uint64_t WordSpellings::Hash(const Key& key) {
  uint64_t low, high;
  std::memcpy(&low, key.upper, 8);
  std::memcpy(&high, key.upper + 8, 8);
  return Hash(low, high, key.size, key.place);
}

uint64_t WordSpellings::Hash(uint64_t low, uint64_t high, size_t size, char place) {
  uint64_t h = (low * 0x9E3779B97F4A7C15ull) ^ (high * 0xC2B2AE3D27D4EB4Full) ^
               ((static_cast<uint64_t>(size & 0xFF) << 8 | static_cast<uint8_t>(place)) * 0x165667B19E3779F9ull);
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 32);
}

WordSpellings::WordSpellings(int32_t nameCount)
    : firstSlots_(std::max<size_t>(2048, std::bit_ceil(static_cast<size_t>(std::max(nameCount, 0)) / 2))) {}

const WordSpellings::Word* WordSpellings::FindWord(const Key& key, uint64_t hash) const {
  if (words_.empty()) return nullptr;
  const size_t mask = words_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const Word& word = words_[slot];
    if (word.key.size == 0) return nullptr;
    if (word.key == key) return &word;
  }
}

WordSpellings::Word& WordSpellings::SlotFor(const Key& key, uint64_t hash) {
  const size_t mask = words_.size() - 1;
  size_t slot = hash & mask;
  while (words_[slot].key.size != 0 && !(words_[slot].key == key)) slot = (slot + 1) & mask;
  return words_[slot];
}

void WordSpellings::GrowWords() {
  std::vector<Word> old(words_.empty() ? firstSlots_ : words_.size() * 2, Word{});
  old.swap(words_);
  for (const Word& word : old) {
    if (word.key.size != 0) SlotFor(word.key, Hash(word.key)) = word;
  }
}

void WordSpellings::GrowRivals() {
  std::vector<Rival> old(rivals_.empty() ? 64 : rivals_.size() * 2, Rival{});
  old.swap(rivals_);
  const size_t mask = rivals_.size() - 1;
  for (const Rival& rival : old) {
    if (rival.key.size == 0) continue;
    size_t slot = (Hash(rival.key) ^ rival.spelling * 0x9E3779B97F4A7C15ull) & mask;
    while (rivals_[slot].key.size != 0) slot = (slot + 1) & mask;
    rivals_[slot] = rival;
  }
}

int32_t& WordSpellings::RivalCount(const Key& key, uint64_t hash, SmallLetters spelling) {
  if ((rivalsUsed_ + 1) * 2 > rivals_.size()) GrowRivals();
  const size_t mask = rivals_.size() - 1;
  size_t slot = (hash ^ spelling * 0x9E3779B97F4A7C15ull) & mask;
  for (; rivals_[slot].key.size != 0; slot = (slot + 1) & mask) {
    if (rivals_[slot].spelling == spelling && rivals_[slot].key == key) return rivals_[slot].count;
  }
  ++rivalsUsed_;
  rivals_[slot] = Rival{key, spelling, 0};
  return rivals_[slot].count;
}

void WordSpellings::Vote(const Key& key, uint64_t hash, SmallLetters spelling) {
  // The table grows before the probe, so the slot found stays where it is.
  if ((wordCount_ + 1) * 4 > words_.size() * 3) GrowWords();
  Word& word = SlotFor(key, hash);
  if (word.key.size == 0) {
    word = Word{key, spelling, 1};
    ++wordCount_;
    return;
  }
  if (spelling == word.best) {
    ++word.bestCount;
    return;
  }
  const int32_t count = ++RivalCount(key, hash, spelling);
  // Ties go to the spelling that reached the count first.
  if (count > word.bestCount) {
    RivalCount(key, hash, word.best) = word.bestCount;
    word.best = spelling;
    word.bestCount = count;
  }
}

bool WordSpellings::Learn(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (!HasBothCases(name)) return false;
  // Each word is put in capitals straight into its key, its small letters
  // noted on the way: one look-up a byte.
  const size_t size = name.size();
  size_t begin = SkipToWord(name, 0);
  for (bool first = true; begin < size; first = false) {
    uint64_t low = 0, high = 0;
    SmallLetters small = 0;
    size_t end = begin;
    for (; end < size; ++end) {
      const uint8_t c = static_cast<uint8_t>(name[end]);
      const uint8_t classes = kByteClasses[c];
      if ((classes & kWordByte) == 0 && !IsLostLetter(name, end)) break;
      const size_t at = end - begin;
      const uint64_t upper = static_cast<uint8_t>(kCp437Case.upper[c]);
      if (at < 8) {
        low |= upper << 8 * at;
      } else if (at < kLongestWord) {
        high |= upper << 8 * (at - 8);
      }
      if ((classes & kSmallByte) != 0 && at < kLongestWord) small |= static_cast<SmallLetters>(1u << at);
    }
    const size_t next = SkipToWord(name, end);
    const size_t length = end - begin;
    if (length >= 2 && length <= kLongestWord) {
      const Key key = MakeKey(low, high, length, '*');
      if (IsApostropheName(std::string_view(key.upper, length), 'D')) ++(name[begin] == 'd' ? smallD_ : capitalD_);
      // A word in capitals inside a mixed name is a spelling too: many
      // genealogists write surnames so (de MEDICIS, George WASHINGTON).
      // Only a particle is looked up by its place (see ApplyRealNames).
      if (length <= kLongestParticle && (ClassesOfKey(ShortWordKey(low, length)) & kHyphen) != 0) {
        const char place = static_cast<char>(PlaceOf(name, {begin, end}, first, next >= size));
        Vote(MakeKey(low, high, length, place), Hash(low, high, length, place), small);
      }
      Vote(key, Hash(low, high, length, '*'), small);
    }
    begin = next;
  }
  return true;
}

bool WordSpellings::Respell(std::string_view upper, char* word, Place place, bool anywhere) const {
  if (upper.size() > kLongestWord || wordCount_ == 0) return false;
  uint64_t low, high;
  GatherWord(upper, low, high);
  auto find = [this, low, high, size = upper.size()](char where) {
    return FindWord(MakeKey(low, high, size, where), Hash(low, high, size, where));
  };
  const Word* found = IsHyphenWord(upper) ? find(static_cast<char>(place)) : nullptr;
  if (found == nullptr && anywhere) found = find('*');
  if (found == nullptr) return false;
  const SmallLetters small = found->best;
  for (size_t i = 0; i < upper.size(); ++i) {
    if (IsAnyLetter(upper[i])) word[i] = (small >> i & 1u) ? LowerCp(upper[i]) : upper[i];
  }
  return true;
}

bool WordSpellings::SmallD(bool& known) const {
  known = smallD_ + capitalD_ > 0;
  return smallD_ >= capitalD_;
}

size_t CapitalizeName(char* name, size_t length, const CapitalizationRules& rules, const PrefixList& prefixes,
                      const WordSpellings& spellings) {
  while (length > 0 && name[length - 1] == ' ') --length;
  const NameText text(name, length);
  if (!rules.keepMixedCase) {
    ApplyRules(text, rules, prefixes);
    return length;
  }
  // Capital and small letters together: typed with care, kept.
  if (HasBothCases(text)) return length;
  const char typedFirst = text.empty() ? ' ' : text[0];
  const size_t prefixEnd = ApplyRules(text, rules, prefixes);
  ApplyRealNames(text, typedFirst, prefixEnd, rules, spellings);
  return length;
}

void CapitalizeName(std::string& name, const CapitalizationRules& rules, const PrefixList& prefixes,
                    const WordSpellings& spellings) {
  name.resize(CapitalizeName(name.data(), name.size(), rules, prefixes, spellings));
}

}  // namespace quillo
