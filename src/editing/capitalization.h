// Name capitalization by the user's rules, the separators, the connecting
// words and the prefix list QUILLO.PFX.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace quillo {

struct CapitalizationRules {
  bool firstLetter = false;  // upper-case the first letter
  bool mc = false;           // upper-case the letter after a leading Mc
  bool mac = false;          // upper-case the letter after a leading Mac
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

// Capitalizes `name` in place. Only the removal of trailing spaces changes
// its length.
void CapitalizeName(std::string& name, const CapitalizationRules& rules, const PrefixList& prefixes);

}  // namespace quillo
