// Name capitalization by the user's rules, the separators, the connecting
// words and the prefix list QUILLO.PFX.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

namespace quillo {

struct CapitalizationRules {
  bool firstLetter = false;  // upper-case the first letter
  bool mc = false;           // upper-case the letter after a leading Mc
  bool mac = false;          // upper-case the letter after a leading Mac
  // Keep a name that holds both capital and small letters as typed, and
  // capitalize the others by what real names look like (the driver turns it
  // on at start; off, the rules above are all there is).
  bool keepMixedCase = false;
};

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
PrefixList ReadPrefixList(DosFiles& files, const std::string& dataDirectory);

// How the table's names typed in mixed case spell their words: there the
// genealogist wrote a word as it should be, so the same word typed in
// capitals elsewhere takes that spelling. Gathered in one pass over the
// table before any name is capitalized; a lookup is one hash probe.
class WordSpellings {
 public:
  // Where a word stands in its name: a particle is written one way at the
  // start and another inside (de la Cruz, De La Pole, Nogent-le-Roi).
  enum class Place : char { kStart = 's', kInside = 'i', kBetweenHyphens = 'h', kEdge = 'e' };

  // A name as read from the table; only a name holding capital and small
  // letters teaches.
  void Learn(std::string_view name);
  // The spelling most names use for the word (compared in capitals): for a
  // particle, where it stands, else (when `anywhere`) in any place; nullptr
  // when no name typed in mixed case holds it.
  const std::string* Find(std::string_view word, Place place, bool anywhere) const;
  // Whether this table writes the particle d' in small letters (d'Albret);
  // `known` is false when it holds no such word.
  bool SmallD(bool& known) const;

 private:
  struct Votes {
    std::vector<std::pair<std::string, int>> spellings;  // in the order first seen
    size_t best = 0;
  };
  void Vote(const std::string& key, std::string_view word);
  const std::string* Best(const std::string& key) const;
  // Keyed by a Place's character, or '*' for anywhere, and the word in capitals.
  std::unordered_map<std::string, Votes> words_;
  int smallD_ = 0, capitalD_ = 0;
};

// Capitalizes `name` in place. Only the removal of trailing spaces changes
// its length. `spellings` matters only with keepMixedCase on.
void CapitalizeName(std::string& name, const CapitalizationRules& rules, const PrefixList& prefixes,
                    const WordSpellings& spellings = WordSpellings());

}  // namespace quillo
