// Name capitalization: the user's three switches, then fixed rules for
// words, separators and connecting words, with name beginnings such as
// "van" or "de la" taken from the prefix list QUILLO.PFX. With the fourth
// switch, a name typed in mixed case is kept, and one typed in a single case
// is set right word by word from what real names look like and from how the
// same table spells its words elsewhere.
#include "capitalization/capitalization.h"

#include <array>
#include <cstring>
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

constexpr bool IsSeparator(char c) {
  switch (c) {
    case ',': case '(': case ')': case '?': case '[': case ']': case '.': case '-': case '/': case '"':
      return true;
    default:
      return false;
  }
}

// Words are what blanks and separators leave; the apostrophe belongs to
// its word (O'Brien). A table, as every byte of every name meets it.
constexpr std::array<bool, 256> kWordCharacters = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = c != ' ' && !IsSeparator(static_cast<char>(c));
  return table;
}();

bool IsWordCharacter(char c) { return kWordCharacters[static_cast<unsigned char>(c)]; }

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

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string UpperText(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = Upper(c);
  return upper;
}

// A word in capitals, in a buffer of its own when it is no longer than a
// name, so that folding it allocates nothing.
class UpperWord {
 public:
  explicit UpperWord(std::string_view word) {
    if (word.size() <= sizeof(buffer_)) {
      for (size_t i = 0; i < word.size(); ++i) buffer_[i] = Upper(word[i]);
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

// The first word at or after `from`; it begins at text.size() when there is
// none.
WordSpan NextWord(std::string_view text, size_t from) {
  while (from < text.size() && !IsWordCharacter(text[from])) ++from;
  size_t end = from;
  while (end < text.size() && IsWordCharacter(text[end])) ++end;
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

bool Among(std::string_view upper, std::initializer_list<std::string_view> words) {
  for (const std::string_view w : words) {
    if (upper == w) return true;
  }
  return false;
}

// No particle below is longer (DELLA); longer words skip the lists.
constexpr size_t kLongestParticle = 5;

// Particles that begin a name in small letters (of Denmark, von Braun,
// the Great). Le, La, Du, Des, Los are left out: American places begin with
// them in capitals (Le Mars, La Porte, Du Page, Des Moines, Los Angeles).
bool IsLeadingParticle(std::string_view upper) {
  return upper.size() <= kLongestParticle &&
         Among(upper, {"OF", "THE", "AND", "DE", "DE'", "DEL", "DELLA", "DER", "DEN", "VAN", "VON",
                       "ZU", "AV", "AF", "AP", "DA", "DI", "TEN", "TER", "Y"});
}

// Words written small after the first word (Isle of Wight, Frankfurt an
// der Oder, Ortega y Gasset).
bool IsInnerWord(std::string_view upper) {
  if (upper.size() > kLongestParticle) return false;
  return IsLeadingParticle(upper) ||
         Among(upper, {"OR", "DU", "DES", "DEM", "LA", "LE", "LES", "LAS", "LOS", "ZUR", "ZUM", "AM",
                       "AN", "ET", "EN", "SUR", "SOUS", "AUX", "AU", "IN", "ON", "UPON", "AT", "ATTE",
                       "TO", "OB", "BEI", "L\x8AS"});
}

// Words between two hyphens of a place (Seine-et-Marne, Pont-a-Mousson).
bool IsHyphenWord(std::string_view upper) {
  return upper.size() <= kLongestParticle && (IsInnerWord(upper) || Among(upper, {"A", "\x85"}));
}

constexpr size_t kNameField = 16;

// Abbreviations kept in capitals whatever their length.
bool IsAbbreviation(std::string_view upper) { return Among(upper, {"USA", "USSR", "SSR"}); }

// `word` starts with O' or D' and a letter: an Irish or a French name.
bool IsApostropheName(std::string_view upper, char letter) {
  return upper.size() >= 3 && upper[0] == letter && upper[1] == '\'' && IsLetter(upper[2]);
}

// A name typed all in capitals or all in small letters, after the user's
// rules have made what they make of it: each word that real names write
// otherwise is set right. `typedFirst` is the name's first character as
// read; words the prefix list spelled are left as it spelled
// them.
void ApplyRealNames(std::string& name, char typedFirst, size_t prefixEnd,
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
    const bool end = !more && name.size() < kNameField && Among(upper, {"DI", "DA", "LE", "LA", "DU", "Y"});
    const bool particle = (first && more && IsLeadingParticle(upper)) ||
                          (!first && !end && IsInnerWord(upper)) ||
                          (place == WordSpellings::Place::kBetweenHyphens && IsHyphenWord(upper));
    auto write = [&](std::string_view spelled) { spelled.copy(&name[span.begin], length); };
    auto lower = [&] {
      for (size_t i = span.begin; i < span.end; ++i) name[i] = Lower(name[i]);
    };
    if (span.end <= prefixEnd) {
      // The prefix list spelled it.
    } else if (particle && afterParticle) {
      // Particles go together: de la, De La.
      lower();
      if (!afterSmall) name[span.begin] = Upper(name[span.begin]);
    } else if (length >= 2 && spellings.Respell(upper, &name[span.begin], place, !particle)) {
      // How a particle is written depends on where it stands, so only
      // spellings from the same place count for one.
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
    span = next;
  }
  // The first-letter switch decides the first character, unless the prefix
  // list spelled it or the name begins with a particle in small letters;
  // off, the character stays as it was typed.
  if (name.empty() || prefixEnd > 0) return;
  if (!rules.firstLetter) {
    name[0] = typedFirst;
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

bool WordSpellings::Key::operator==(const Key& other) const {
  return size == other.size && place == other.place && std::memcmp(upper, other.upper, sizeof(upper)) == 0;
}

WordSpellings::Key WordSpellings::MakeKey(std::string_view upper, char place) {
  Key key{};
  std::memcpy(key.upper, upper.data(), upper.size());
  key.size = static_cast<uint8_t>(upper.size());
  key.place = place;
  return key;
}

// The word's bytes taken eight at a time; the padding is zero.
uint64_t WordSpellings::Hash(const Key& key) {
  uint64_t low, high;
  std::memcpy(&low, key.upper, 8);
  std::memcpy(&high, key.upper + 8, 8);
  uint64_t h = (low * 0x9E3779B97F4A7C15ull) ^ (high * 0xC2B2AE3D27D4EB4Full) ^
               ((static_cast<uint64_t>(key.size) << 8 | static_cast<uint8_t>(key.place)) * 0x165667B19E3779F9ull);
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 32);
}

size_t WordSpellings::FindWord(const Key& key) const {
  if (slots_.empty()) return std::string::npos;
  const uint64_t hash = Hash(key);
  const size_t mask = slots_.size() - 1;
  const uint32_t tag = SlotTag(hash);
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const uint32_t entry = slots_[slot];
    if (entry == 0) return std::string::npos;
    // The tag spares a look at words that only share the slot's chain.
    if ((entry & ~kSlotIndex) == tag && WordAt((entry & kSlotIndex) - 1).key == key) {
      return (entry & kSlotIndex) - 1;
    }
  }
}

void WordSpellings::Seat(uint32_t index, uint64_t hash) {
  const size_t mask = slots_.size() - 1;
  size_t slot = hash & mask;
  while (slots_[slot] != 0) slot = (slot + 1) & mask;
  slots_[slot] = SlotTag(hash) | (index + 1);
}

// The slots stay at most three quarters full, so a probe ends soon.
void WordSpellings::GrowWords() {
  slots_.assign(slots_.empty() ? 2048 : slots_.size() * 2, 0);
  for (size_t k = 0; k < wordCount_; ++k) Seat(static_cast<uint32_t>(k), Hash(WordAt(k).key));
}

void WordSpellings::GrowRivals() {
  std::vector<Rival> old(rivals_.empty() ? 64 : rivals_.size() * 2, Rival{0, 0, 0});
  old.swap(rivals_);
  const size_t mask = rivals_.size() - 1;
  for (const Rival& rival : old) {
    if (rival.word == 0) continue;
    size_t slot = (rival.word * 0x9E3779B97F4A7C15ull ^ rival.spelling) & mask;
    while (rivals_[slot].word != 0) slot = (slot + 1) & mask;
    rivals_[slot] = rival;
  }
}

int32_t& WordSpellings::RivalCount(uint32_t word, SmallLetters spelling) {
  if ((rivalsUsed_ + 1) * 2 > rivals_.size()) GrowRivals();
  const size_t mask = rivals_.size() - 1;
  size_t slot = (word * 0x9E3779B97F4A7C15ull ^ spelling) & mask;
  for (; rivals_[slot].word != 0; slot = (slot + 1) & mask) {
    if (rivals_[slot].word == word && rivals_[slot].spelling == spelling) return rivals_[slot].count;
  }
  ++rivalsUsed_;
  rivals_[slot] = Rival{word, spelling, 0};
  return rivals_[slot].count;
}

void WordSpellings::Vote(const Key& key, SmallLetters spelling) {
  const size_t at = FindWord(key);
  if (at == std::string::npos) {
    // More words than a table of 65535 names can hold: the rest teach nothing.
    if (wordCount_ >= kSlotIndex - 1) return;
    if ((wordCount_ + 1) * 4 > slots_.size() * 3) GrowWords();
    if (wordCount_ % kBlockWords == 0) blocks_.push_back(std::unique_ptr<Word[]>(new Word[kBlockWords]));
    WordAt(wordCount_) = Word{key, spelling, 1};
    Seat(static_cast<uint32_t>(wordCount_), Hash(key));
    ++wordCount_;
    return;
  }
  Word& word = WordAt(at);
  if (spelling == word.best) {
    ++word.bestCount;
    return;
  }
  const uint32_t id = static_cast<uint32_t>(at + 1);
  const int32_t count = ++RivalCount(id, spelling);
  // Ties go to the spelling that reached the count first.
  if (count > word.bestCount) {
    RivalCount(id, word.best) = word.bestCount;
    word.best = spelling;
    word.bestCount = count;
  }
}

void WordSpellings::Learn(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (!HasBothCases(name)) return;
  bool first = true;
  for (WordSpan span = NextWord(name, 0); span.begin < name.size(); first = false) {
    const WordSpan here = span, next = NextWord(name, span.end);
    const std::string_view word = name.substr(here.begin, here.end - here.begin);
    span = next;
    if (word.size() < 2 || word.size() > kLongestWord) continue;
    char upperBytes[kLongestWord];
    SmallLetters small = 0;
    for (size_t i = 0; i < word.size(); ++i) {
      const bool isSmall = word[i] >= 'a' && word[i] <= 'z';
      small |= static_cast<SmallLetters>(isSmall ? 1u << i : 0u);
      upperBytes[i] = isSmall ? static_cast<char>(word[i] - 'a' + 'A') : word[i];
    }
    const std::string_view upper(upperBytes, word.size());
    if (IsApostropheName(upper, 'D')) ++(word[0] == 'd' ? smallD_ : capitalD_);
    // A long word in capitals inside a mixed name is more likely a surname
    // shouted than a spelling (John SMITH); short ones are abbreviations
    // and numbers (USA, VII).
    if (small == 0 && word.size() > 3) continue;
    // Only a particle is looked up by its place (see ApplyRealNames).
    if (IsHyphenWord(upper)) {
      Vote(MakeKey(upper, static_cast<char>(PlaceOf(name, here, first, next.begin >= name.size()))), small);
    }
    Vote(MakeKey(upper, '*'), small);
  }
}

bool WordSpellings::Respell(std::string_view upper, char* word, Place place, bool anywhere) const {
  if (upper.size() > kLongestWord || wordCount_ == 0) return false;
  size_t at = IsHyphenWord(upper) ? FindWord(MakeKey(upper, static_cast<char>(place))) : std::string::npos;
  if (at == std::string::npos && anywhere) at = FindWord(MakeKey(upper, '*'));
  if (at == std::string::npos) return false;
  const SmallLetters small = WordAt(at).best;
  for (size_t i = 0; i < upper.size(); ++i) {
    if (IsLetter(upper[i])) word[i] = (small >> i & 1u) ? Lower(upper[i]) : upper[i];
  }
  return true;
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
  const char typedFirst = name.empty() ? ' ' : name[0];
  const size_t prefixEnd = ApplyRules(name, rules, prefixes);
  ApplyRealNames(name, typedFirst, prefixEnd, rules, spellings);
}

}  // namespace quillo
