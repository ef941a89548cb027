// QUILLO.DCT, the name dictionary: one name a line, as the user
// re-capitalized it. The name list editor appends to it; the alphabetizing
// phase gives each name of the table whose letters match a line that line's
// spelling, in later runs too.
#pragma once

namespace quillo {

inline constexpr const char* kNameDictionaryFile = "QUILLO.DCT";

}  // namespace quillo
