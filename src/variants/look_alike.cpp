// The look-alike rule itself: folding, edits, numbers and numerals, sound.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "variants/look_alike_shape.h"

namespace quillo {

std::string FoldName(const std::string& text) {
  std::string folded;
  bool gap = false;
  for (char c : text) {
    const uint8_t byte = static_cast<uint8_t>(c);
    if (byte == ' ') {
      gap = !folded.empty();
      continue;
    }
    uint8_t first = 0, second = 0;
    FiledLetters(byte, first, second);
    const bool letter = first >= 'a' && first <= 'z';
    const bool digit = byte >= '0' && byte <= '9';
    if (!letter && !digit) continue;  // punctuation
    if (gap) folded.push_back(' ');
    gap = false;
    folded.push_back(static_cast<char>(letter ? first : byte));
    if (letter && second != 0) folded.push_back(static_cast<char>(second));
  }
  return folded;
}

int EditCount(const std::string& a, const std::string& b) {
  // Optimal string alignment over two short texts: three rows suffice.
  const size_t n = b.size();
  std::vector<int> before(n + 1), previous(n + 1), current(n + 1);
  for (size_t j = 0; j <= n; ++j) previous[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = static_cast<int>(i);
    for (size_t j = 1; j <= n; ++j) {
      const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      int best = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        best = std::min(best, before[j - 2] + 1);
      current[j] = best;
    }
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return previous[n];
}

int LetterCount(std::string_view folded) {
  int letters = 0;
  for (char c : folded) letters += c >= 'a' && c <= 'z' ? 1 : 0;
  return letters;
}

bool OneEditApart(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  size_t head = 0;
  while (head < a.size() && a[head] == b[head]) ++head;
  if (a.size() == b.size()) {
    if (head == a.size()) return false;  // equal
    if (a.substr(head + 1) == b.substr(head + 1)) return true;  // one letter changed
    return head + 1 < a.size() && a[head] == b[head + 1] && a[head + 1] == b[head] &&
           a.substr(head + 2) == b.substr(head + 2);  // neighbours swapped
  }
  return a.substr(head) == b.substr(head + 1);  // one letter added
}

namespace {

// A Roman numeral written the usual way (up to MMMM...), lower case.
bool IsRomanNumeral(std::string_view word) {
  if (word.empty()) return false;
  size_t at = 0;
  auto run = [&](char c, size_t most) {
    size_t n = 0;
    while (at < word.size() && word[at] == c && n < most) ++at, ++n;
  };
  auto place = [&](char one, char five, char ten) {
    // one..nine in a decimal place: i ii iii iv v vi vii viii ix
    if (at + 1 < word.size() && word[at] == one && (word[at + 1] == five || word[at + 1] == ten)) {
      at += 2;
      return;
    }
    if (at < word.size() && word[at] == five) ++at;
    run(one, 3);
  };
  run('m', 4);
  place('c', 'd', 'm');
  place('x', 'l', 'c');
  place('i', 'v', 'x');
  return at == word.size();
}

uint32_t Mix(uint32_t hash, uint32_t value) {
  hash ^= value + 0x9E3779B9u + (hash << 6) + (hash >> 2);
  return hash;
}

std::vector<std::string_view> WordsOf(std::string_view folded) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < folded.size()) {
    size_t end = folded.find(' ', at);
    if (end == std::string_view::npos) end = folded.size();
    words.push_back(folded.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// A first word is a name even when it reads as a numeral (Dix), unless it
// stands alone in capitals (XIII, a name of its own).
bool IsNumeralWord(const std::string& text, const std::vector<std::string_view>& words, size_t w) {
  if (!IsRomanNumeral(words[w])) return false;
  if (w > 0) return true;
  if (words.size() != 1) return false;
  for (char c : text)
    if (c != ' ' && (c < 'A' || c > 'Z')) return false;
  return true;
}

}  // namespace

uint32_t NumeralsOf(const std::string& text, std::string_view folded) {
  const std::vector<std::string_view> words = WordsOf(folded);
  uint32_t numerals = 0;
  for (size_t w = 0; w < words.size(); ++w) {
    bool digits = false;
    for (char c : words[w]) {
      if (c < '0' || c > '9') continue;
      numerals = Mix(numerals, static_cast<uint8_t>(c));
      digits = true;
    }
    if (digits) numerals = Mix(numerals, '#');
    if (IsNumeralWord(text, words, w)) {
      for (char c : words[w]) numerals = Mix(numerals, static_cast<uint8_t>(c));
      numerals = Mix(numerals, '|');
    }
  }
  return numerals;
}

NameShape DescribeName(const std::string& text) {
  NameShape shape;
  shape.folded = FoldName(text);
  if (shape.folded.empty() || IsRootName(text)) {
    shape.excluded = true;
    return shape;
  }
  const std::vector<std::string_view> words = WordsOf(shape.folded);
  const uint8_t wordCount = static_cast<uint8_t>(std::min<size_t>(words.size(), 255));

  const uint32_t numerals = NumeralsOf(text, shape.folded);
  std::vector<std::vector<uint32_t>> sounds;
  for (size_t w = 0; w < words.size(); ++w) {
    // A numeral's own sound is its spelling, already in `numerals`.
    sounds.push_back(IsNumeralWord(text, words, w) ? std::vector<uint32_t>{0}
                                                   : DaitchMokotoffCodes(std::string(words[w])));
  }
  shape.numerals = numerals;

  // One key for each way of reading the words together, numbers included.
  std::vector<uint32_t> keys{Mix(numerals, wordCount)};
  for (const std::vector<uint32_t>& codes : sounds) {
    std::vector<uint32_t> grown;
    for (uint32_t key : keys)
      for (uint32_t code : codes)
        if (grown.size() < kMaxSoundKeys) grown.push_back(Mix(key, code));
    keys = std::move(grown);
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  shape.soundKeys = std::move(keys);
  return shape;
}

namespace {

// The classes of first letters that names written two ways start with
// (Catherine and Katherine, Philipp and Filip, Isabel and Ysabel, Wilhelm
// and Vilhelm, Zofia and Sofia); other first letters must be the same.
int OnsetClass(std::string_view word) {
  if (word.empty()) return 0;
  const char c = word[0];
  if (c == 'c' || c == 'k' || c == 'q') return 'k';
  if (c == 'f' || (c == 'p' && word.size() > 1 && word[1] == 'h')) return 'f';
  if (c == 'i' || c == 'y' || c == 'j') return 'i';
  if (c == 'v' || c == 'w') return 'v';
  if (c == 's' || c == 'z') return 's';
  return c;
}

// Word by word, partners begin alike: the phonetic key alone hears Jane in
// Caen and Prince in France.
bool WordsBeginAlike(std::string_view a, std::string_view b) {
  const std::vector<std::string_view> x = WordsOf(a);
  const std::vector<std::string_view> y = WordsOf(b);
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i)
    if (OnsetClass(x[i]) != OnsetClass(y[i])) return false;
  return true;
}

}  // namespace

int CompareShapes(const ShapeView& a, const ShapeView& b) {
  if (a.numerals != b.numerals) return -1;
  return CompareSpelling(a, b);
}

int CompareSpelling(const ShapeView& a, const ShapeView& b) {
  if (a.excluded || b.excluded) return -1;
  if (a.folded == b.folded) return 0;
  if (OneEditApart(a.folded, b.folded) && LetterCount(a.folded) >= kLettersForOneEdit &&
      LetterCount(b.folded) >= kLettersForOneEdit)
    return 1;
  // Both key lists are sorted; a key holds the count of words.
  size_t i = 0, j = 0;
  while (i < a.keyCount && j < b.keyCount) {
    if (a.keys[i] == b.keys[j]) {
      // The key hears M as N and B as W: alone it finds Janet in Smith.
      // Names it joins must also share most of their spelling.
      if (!WordsBeginAlike(a.folded, b.folded)) return -1;
      const int edits = EditCount(std::string(a.folded), std::string(b.folded));
      const size_t longer = std::max(a.folded.size(), b.folded.size());
      return edits * kSoundEditsDenominator < static_cast<int>(longer) * kSoundEditsNumerator ? edits : -1;
    }
    if (a.keys[i] < b.keys[j]) ++i;
    else ++j;
  }
  return -1;
}

ShapeView ViewOf(const NameShape& shape) {
  ShapeView view;
  view.folded = shape.folded;
  view.numerals = shape.numerals;
  view.keys = shape.soundKeys.data();
  view.keyCount = shape.soundKeys.size();
  view.excluded = shape.excluded;
  return view;
}

int LookAlikeEdits(const std::string& a, const std::string& b) {
  const NameShape x = DescribeName(a);
  const NameShape y = DescribeName(b);
  return CompareShapes(ViewOf(x), ViewOf(y));
}

}  // namespace quillo
