// The case of the ASCII letters alone: bytes above 127 (the accented
// letters of CP437) and every other byte pass unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillo {

constexpr bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool IsAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr char AsciiUpper(char c) { return IsAsciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char AsciiLower(char c) { return IsAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string AsciiUpper(std::string text) {
  for (char& c : text) c = AsciiUpper(c);
  return text;
}

inline std::string AsciiLower(std::string text) {
  for (char& c : text) c = AsciiLower(c);
  return text;
}

// Whether a and b are the same text when the ASCII letters' case is set aside.
inline bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// Eight bytes at once, for loops that fold long runs of text: the top bit
// of each byte of `v` that is A..Z (AsciiCapitalsEight) or a..z
// (AsciiSmallsEight), every other bit clear; each byte of `v` with A..Z
// made a..z (AsciiLowerEight) or a..z made A..Z (AsciiUpperEight), every
// other byte kept.
constexpr uint64_t kEachByte = 0x0101010101010101ull;
constexpr uint64_t AsciiRangeEight(uint64_t v, char first, char last) {
  const uint64_t low = v & (0x7F * kEachByte);
  const uint64_t atLeastFirst = low + static_cast<uint64_t>(0x80 - first) * kEachByte;  // top bit: >= first
  const uint64_t beyondLast = low + static_cast<uint64_t>(0x80 - last - 1) * kEachByte;  // top bit: > last
  return atLeastFirst & ~beyondLast & ~v & (0x80 * kEachByte);
}
constexpr uint64_t AsciiCapitalsEight(uint64_t v) { return AsciiRangeEight(v, 'A', 'Z'); }
constexpr uint64_t AsciiSmallsEight(uint64_t v) { return AsciiRangeEight(v, 'a', 'z'); }
constexpr uint64_t AsciiLowerEight(uint64_t v) { return v | (AsciiCapitalsEight(v) >> 2); }
constexpr uint64_t AsciiUpperEight(uint64_t v) { return v & ~(AsciiSmallsEight(v) >> 2); }
static_assert(AsciiLowerEight(0x5A5B40417A7FC1C0ull) == 0x7A5B40617A7FC1C0ull);
static_assert(AsciiUpperEight(0x7A7B60617AFFE1E0ull) == 0x5A7B60415AFFE1E0ull);
static_assert(AsciiCapitalsEight(0xC15B5A41407A61C1ull) == 0x0000808000000000ull);
static_assert(AsciiSmallsEight(0xE17B7A61607A41E1ull) == 0x0000808000800000ull);

}  // namespace quillo
