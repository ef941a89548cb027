// Name capitalization by the user's rules, the separators, the connecting
// words and the prefix list QUILLO.PFX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "paf/data_directory.h"
#include "platform/platform.h"

namespace quillo {

struct CapitalizationRules {
  bool firstLetter = false;  // upper-case the first letter
  bool mc = false;           // upper-case the letter after a leading Mc
  bool mac = false;          // upper-case the letter after a leading Mac
  // Keep a name that holds both a capital and a small letter as typed, and
  // capitalize the others as genealogists write names and as the table
  // spells its words, the accented capitals of CP437 included (the driver
  // turns it on at start; off, the rules above are all there is).
  bool keepMixedCase = false;
};

// One switch of the rules as the user sees it: its line in the rules menu,
// where its position is the digit that toggles it, and the status rows
// below the menu that say what it does while on and while off (most say it
// in one row; an unused second row is null). The rules menu, its status
// rows and the run's starting rules all come from kCapitalizationSwitches,
// so a new switch is a field above and a row there.
struct CapitalizationSwitch {
  bool CapitalizationRules::*field;
  bool atStart;  // its state when the run begins
  int menuItem;  // the menu's line and digit; items 4 and 0 are the menu's own
  const char* menuLine;
  const char* whenOn[2];
  const char* whenOff[2];
};

// The first switch's texts are spelled right where the DOS program wrote
// "capitialize".
inline constexpr CapitalizationSwitch kCapitalizationSwitches[] = {
    {&CapitalizationRules::firstLetter, false, 1, "1.  Always capitalize the first letter",
     {"First letter ALWAYS capitalized", nullptr}, {"First letter case remains as is", nullptr}},
    {&CapitalizationRules::mc, false, 2, "2.  Capitalize after Mc ",
     {"The letter following Mc is capitalized", nullptr}, {"The letter following Mc is NOT capitalized", nullptr}},
    {&CapitalizationRules::mac, false, 3, "3.  Capitalize after Mac     ",
     {"The letter following Mac is capitalized", nullptr}, {"The letter following Mac is NOT capitalized", nullptr}},
    // A name typed with care is worth more than any rule: kept unless the
    // user asks otherwise. It does more than one row can say.
    {&CapitalizationRules::keepMixedCase, true, 5, "5.  Capitalize as genealogists write",
     {"Names typed with care kept; others as genealogists write them:",
      "numerals, particles, O', Mac, accents and the table's spellings"},
     {"Every name re-capitalized by the three rules above alone:",
      "no numerals, particles, O' or accents (Henry Viii, Of Denmark)"}},
};

// The rules every switch of which stands as the run begins.
constexpr CapitalizationRules StartingRules() {
  CapitalizationRules rules;
  for (const CapitalizationSwitch& option : kCapitalizationSwitches) rules.*option.field = option.atStart;
  return rules;
}

// The prefix list, read once per run; `present` is false when the data
// directory has no QUILLO.PFX, and then no lookup is made.
struct PrefixList {
  bool present = false;
  bool unreadable = false;  // it exists but could not be read whole
  std::vector<std::string> lines;
  // `lines` in capitals, made by ReadPrefixList so that a lookup raises only
  // the name; a list whose count differs from `lines` is not used.
  std::vector<std::string> upperLines;
};

inline constexpr const char* kPrefixListFile = "QUILLO.PFX";

// Reads DataDirectory + "QUILLO.PFX" when it exists; `unreadable` tells a
// failure, with the file services' last error still describing it.
PrefixList ReadPrefixList(DosFiles& files, const DataFileNames& dataDirectory);

// How the table's names typed in mixed case spell their words: there the
// genealogist wrote a word as it should be, so the same word typed in
// capitals elsewhere takes that spelling. Gathered in one pass over the
// table before any name is capitalized; a lookup is one hash probe.
//
// A spelling differs from its word in capitals only in which letters are
// small, so it is kept as a mask of them, and each word with its best
// spelling is one fixed-size slot of a flat table: no allocation per word,
// and a whole table of 65535 names needs well under a megabyte. Words
// longer than a name field are neither learned nor found.
class WordSpellings {
 public:
  // Where a word stands in its name: a particle is written one way at the
  // start and another inside (de la Cruz, De La Pole, Nogent-le-Roi).
  enum class Place : char { kStart = 's', kInside = 'i', kBetweenHyphens = 'h', kEdge = 'e' };
  static constexpr size_t kLongestWord = 16;

  // For a table of about `nameCount` names: the words' table starts at a
  // size that most tables of that many names never outgrow (at 65535 names,
  // 32768 slots, 768 KB), instead of growing there from 2048.
  explicit WordSpellings(int32_t nameCount = 0);

  // A name as read from the table; only a name holding capital and small
  // letters teaches, and then the result is true (see HasBothCases).
  bool Learn(std::string_view name);
  // Writes over `word` the spelling most names use for `upper`, the same
  // word in capitals (as many bytes): for a particle, where it stands, else
  // (when `anywhere`) in any place; false, with `word` untouched, when no
  // name typed in mixed case holds it.
  bool Respell(std::string_view upper, char* word, Place place, bool anywhere) const;
  // Whether this table writes the particle d' in small letters (d'Albret);
  // `known` is false when it holds no such word.
  bool SmallD(bool& known) const;

 private:
  using SmallLetters = uint16_t;  // bit i: the word's byte i is a small letter
  // A word in capitals, zero-padded, with the place it is counted for (a
  // Place's character, or '*' for anywhere).
  struct Key {
    char upper[kLongestWord];
    uint8_t size;
    char place;
    bool operator==(const Key& other) const;
  };
  // A word with its best spelling, held in its slot of the table itself,
  // so that a probe waits on memory once; a slot whose key has size 0 is
  // free (no word shorter than 2 is learned).
  struct Word {
    Key key;
    SmallLetters best;  // the spelling most names use; ties go to the one seen first
    int32_t bestCount;
  };
  // The count of a spelling other than its word's best (while it is the
  // best, the word's own count is the one kept up to date). Few words are
  // spelled more than one way, so a rival names its word by the key.
  struct Rival {
    Key key;  // size 0 marks a free slot
    SmallLetters spelling;
    int32_t count;
  };
  // A word of at most kLongestWord bytes as its first eight bytes and the
  // next eight, the first lowest, zero-padded.
  static void GatherWord(std::string_view upper, uint64_t& low, uint64_t& high);
  // From the word's two numbers as GatherWord makes them.
  static Key MakeKey(uint64_t low, uint64_t high, size_t size, char place);
  static uint64_t Hash(const Key& key);
  // The same from the key's parts as MakeKey takes them, without reading
  // back bytes just stored one by one.
  static uint64_t Hash(uint64_t low, uint64_t high, size_t size, char place);
  // `key`'s word, or null; `hash` is Hash(key).
  const Word* FindWord(const Key& key, uint64_t hash) const;
  // The slot that holds `key`'s word, or the free one where it belongs.
  Word& SlotFor(const Key& key, uint64_t hash);
  // A word's vote for a spelling; votes count in the order given. `hash`
  // is Hash(key).
  void Vote(const Key& key, uint64_t hash, SmallLetters spelling);
  int32_t& RivalCount(const Key& key, uint64_t hash, SmallLetters spelling);
  void GrowWords();
  void GrowRivals();

  size_t firstSlots_;  // the words' table's size when its first word comes
  std::vector<Word> words_;  // open addressing, at most three quarters full
  size_t wordCount_ = 0;
  std::vector<Rival> rivals_;  // open addressing, at most half full
  size_t rivalsUsed_ = 0;
  int smallD_ = 0, capitalD_ = 0;
};

// Whether `text` holds a capital (an accented one of CP437 too) and a small
// ASCII letter: a name the fourth switch keeps as it was typed.
bool HasBothCases(std::string_view text);

// Capitalizes `name` in place. Only the removal of trailing spaces changes
// its length. `spellings` matters only with keepMixedCase on.
void CapitalizeName(std::string& name, const CapitalizationRules& rules, const PrefixList& prefixes,
                    const WordSpellings& spellings = WordSpellings());
// The same on the `length` characters at `name`, where they lie; returns
// the length without the trailing spaces (the characters after it are left
// as they were).
size_t CapitalizeName(char* name, size_t length, const CapitalizationRules& rules, const PrefixList& prefixes,
                      const WordSpellings& spellings);

}  // namespace quillo
