// Inside the variants folder only: what the look-alike rule needs to know of
// one name, worked out once, and the rule over two such descriptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "variants/variants.h"

namespace quillo {

constexpr int kLettersForOneEdit = 4;
// Names whose words sound alike look alike when fewer than 3 in 5 of the
// longer one's characters must be edited.
constexpr int kSoundEditsNumerator = 3;
constexpr int kSoundEditsDenominator = 5;
// Ways of reading a name's words together; more are dropped.
constexpr size_t kMaxSoundKeys = 16;

struct NameShape {
  std::string folded;
  uint32_t numerals = 0;            // a hash of its numbers and Roman numerals
  std::vector<uint32_t> soundKeys;  // sorted; equal keys: as many words, sounding alike
  bool excluded = false;            // the root name, or no letter or digit at all
};

// A description as the index keeps it, without owning anything.
struct ShapeView {
  std::string_view folded;
  uint32_t numerals = 0;
  const uint32_t* keys = nullptr;
  size_t keyCount = 0;
  bool excluded = true;
};

NameShape DescribeName(const std::string& text);
ShapeView ViewOf(const NameShape& shape);
// The edits between two look-alikes, or -1 when they do not look alike.
int CompareShapes(const ShapeView& a, const ShapeView& b);
// The same but for their numbers and numerals, which it leaves to the
// caller (the index works them out only for the few names that need them).
int CompareSpelling(const ShapeView& a, const ShapeView& b);
// A hash of the numbers and Roman numerals of a name, in order; `folded` is
// FoldName of `text`.
uint32_t NumeralsOf(const std::string& text, std::string_view folded);
bool OneEditApart(std::string_view a, std::string_view b);
int LetterCount(std::string_view folded);

}  // namespace quillo
