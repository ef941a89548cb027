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

// Eight bytes at once, for loops that fold long runs of text: each byte of
// `v` with A..Z made a..z (AsciiLowerEight) or a..z made A..Z
// (AsciiUpperEight), every other byte kept.
constexpr uint64_t kEachByte = 0x0101010101010101ull;
constexpr uint64_t AsciiLowerEight(uint64_t v) {
  const uint64_t low = v & (0x7F * kEachByte);
  const uint64_t atLeastA = low + (0x80 - 'A') * kEachByte;     // top bit: >= 'A'
  const uint64_t beyondZ = low + (0x80 - 'Z' - 1) * kEachByte;  // top bit: > 'Z'
  const uint64_t upper = atLeastA & ~beyondZ & ~v & (0x80 * kEachByte);
  return v | (upper >> 2);
}
constexpr uint64_t AsciiUpperEight(uint64_t v) {
  const uint64_t low = v & (0x7F * kEachByte);
  const uint64_t atLeastA = low + (0x80 - 'a') * kEachByte;     // top bit: >= 'a'
  const uint64_t beyondZ = low + (0x80 - 'z' - 1) * kEachByte;  // top bit: > 'z'
  const uint64_t lower = atLeastA & ~beyondZ & ~v & (0x80 * kEachByte);
  return v & ~(lower >> 2);
}
static_assert(AsciiLowerEight(0x5A5B40417A7FC1C0ull) == 0x7A5B40617A7FC1C0ull);
static_assert(AsciiUpperEight(0x7A7B60617AFFE1E0ull) == 0x5A7B60415AFFE1E0ull);

}  // namespace quillo
