// Code page 437 translation, used only where bytes meet the outside world.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillo {

char32_t Cp437ToUnicode(uint8_t byte);
// The CP437 byte for a Unicode character, or -1 when it has none.
int UnicodeToCp437(char32_t code);
void AppendUtf8(std::string& out, char32_t code);
std::string Cp437ToUtf8(const std::string& bytes);
// Invalid sequences become U+FFFD, one per bad byte.
std::vector<char32_t> DecodeUtf8(const std::string& text);

}  // namespace quillo
