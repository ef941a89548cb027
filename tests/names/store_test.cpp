#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "names/names.h"

namespace quillo {
namespace {

// A memory with a byte budget per placement, so tests can refuse either.
class BudgetMemory : public Memory {
 public:
  BudgetMemory(size_t expanded, size_t conventional) : budget_{expanded, conventional} {}
  uint8_t* Allocate(Placement placement, size_t bytes) override {
    size_t& left = budget_[Index(placement)];
    if (bytes > left) return nullptr;
    left -= bytes;
    ++live_;
    ++allocations_;
    return new uint8_t[bytes]();
  }
  void Release(Placement placement, uint8_t* block, size_t bytes) override {
    budget_[Index(placement)] += bytes;
    --live_;
    delete[] block;
  }
  int live() const { return live_; }
  int allocations() const { return allocations_; }

 private:
  static int Index(Placement p) { return p == Placement::kExpanded ? 0 : 1; }
  size_t budget_[2];
  int live_ = 0;
  int allocations_ = 0;
};

constexpr size_t kPlenty = 64u << 20;

// A creation's result as one number: the handle, or the failure's code.
int Code(const CreateResult& result) { return result.Made() ? result.handle : static_cast<int>(result.failure); }

// A search's result as one number, -1 for none.
constexpr int32_t kNone = -1;
int32_t Found(std::optional<int32_t> result) { return result.value_or(kNone); }

NameRecord Named(const std::string& text, int32_t oldNumber = 0) {
  NameRecord record;
  record.name = PadName(text);
  record.oldNumber = oldNumber;
  return record;
}

// A name store holding the texts in elements 1.., oldNumber = element number.
int MakeNames(StoreSet& stores, const std::vector<std::string>& texts) {
  const uint8_t zero[kNameRecordSize] = {};
  const int handle = stores.CreateStore(static_cast<int64_t>(texts.size()) + 1, kNameRecordSize,
                                        Placement::kConventional, zero).handle;
  for (size_t i = 0; i < texts.size(); ++i) {
    stores.PutName(handle, static_cast<int64_t>(i) + 1, Named(texts[i], static_cast<int32_t>(i) + 1));
  }
  return handle;
}

std::vector<std::string> Names(const StoreSet& stores, int handle, int32_t count) {
  std::vector<std::string> out;
  for (int32_t i = 1; i <= count; ++i) {
    NameRecord record;
    stores.GetName(handle, i, record);
    out.push_back(TrimTrailingSpaces(record.name));
  }
  return out;
}

TEST(NameRecordCodec, LayoutIsLittleEndianWithoutGaps) {
  NameRecord record;
  record.name = PadName("Smith");
  record.useCount = -2;
  record.oldNumber = 0x01020304;
  record.leftLink = 5;
  record.rightLink = 0x7FFFFFFF;
  record.newNumber = 65535;
  record.mark = -1;
  uint8_t bytes[kNameRecordSize];
  EncodeNameRecord(record, bytes);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 16), "Smith           ");
  const uint8_t expected[22] = {0xFE, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1, 5, 0, 0, 0,
                                0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF};
  EXPECT_EQ(0, std::memcmp(bytes + 16, expected, sizeof expected));
  const NameRecord back = DecodeNameRecord(bytes);
  EXPECT_EQ(back.name, record.name);
  EXPECT_EQ(back.useCount, -2);
  EXPECT_EQ(back.oldNumber, 0x01020304);
  EXPECT_EQ(back.rightLink, 0x7FFFFFFF);
  EXPECT_EQ(back.newNumber, 65535);
  EXPECT_EQ(back.mark, -1);
}

TEST(NameText, PadTrimAndRoot) {
  EXPECT_EQ(PadName(""), std::string(16, ' '));
  EXPECT_EQ(PadName("ABCDEFGHIJKLMNOPQRS"), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(PadName("  de la"), "  de la         ");
  EXPECT_EQ(TrimTrailingSpaces("   "), "");
  EXPECT_EQ(TrimTrailingSpaces(" a b  "), " a b");
  struct Case {
    const char* text;
    bool root;
  } cases[] = {{"NAME", true},  {"name            ", true}, {"NaMe", true},
               {" NAME", false}, {"NAMES", false},          {"NAM", false},
               {"", false},      {"NAME           x", false}, {"NAM\xC5", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsRootName(c.text), c.root) << '"' << c.text << '"';
    // The same answer for the name field where it lies in a record.
    const std::string field = PadName(c.text);
    EXPECT_EQ(IsRootName(reinterpret_cast<const uint8_t*>(field.data())), c.root) << '"' << c.text << '"';
  }
}

// Only A..Z are taken as a..z: the bytes beside them in the code table, and
// the same letters with the top bit set, are themselves, wherever they lie
// in the text and whatever its length.
TEST(NameText, SameLettersFoldsOnlyTheLettersAToZ) {
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {"Plantagenet Tudor", "PLANTAGENET TUDOR", true},
      {"de la Pole      ", "De La Pole      ", true},
      {"AZaz", "azAZ", true},
      {"", "", true},
      {"@[`{", "`{@[", false},
      {"abcdefgh@", "abcdefgh`", false},
      {"abcdefgh[", "abcdefgh{", false},
      {"\xC1\xDA", "\xE1\xFA", false},
      {"Smith   \x8E", "smith   \x84", false},
      {"abcdefgHIJKLMNOPq", "ABCDEFGhijklmnopQ", true},
      {"abcdefgHIJKLMNOPq", "ABCDEFGhijklmnopR", false},
      {"abc", "abd", false},
      // Bytes a 0x20 bit apart that are no letters A to Z, within the first eight.
      {"\xC1mith   Tudor", "\xE1mith   Tudor", false},
      {"[mith @ Tudor", "{mith ` tudor", false},
      // Words that differ in case only beside words that differ otherwise.
      {"Smith   Jones   ", "SMITH   Jonas   ", false},
      {"Smith   Jones   ", "smith   JONES   ", true},
      {"Smith   Jones  @", "SMITH   Jones  `", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameLetters(c.a, c.b), c.same) << '"' << c.a << "\" \"" << c.b << '"';
    EXPECT_EQ(SameLetters(c.b, c.a), c.same) << '"' << c.b << "\" \"" << c.a << '"';
  }
  EXPECT_FALSE(SameLetters(std::string("abc"), std::string("abcd")));
}

// The letters hash takes A..Z as a..z and nothing else: texts of the same
// letters hash alike, at any length; one differing byte, at the edges of
// the alphabet or above 127, tells them apart (for these texts).
TEST(NameText, LettersHashFoldsOnlyTheLettersAToZ) {
  const struct {
    std::string a, b;
    bool alike;
  } cases[] = {
      {"Smith           ", "SMITH           ", true}, {"MacDonald", "macdonald", true},
      {"AbCdEfGhIjKlMnOpQ", "abcdefghijklmnopq", true}, {"", "", true},
      {"Smith", "Smyth", false}, {"@Z[", "`z{", false}, {"M\x81ller", "M\x9aller", false},
      {"Smith           ", "Smith          x", false}, {"Smith", "Smith ", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LettersHash(c.a.data(), c.a.size()) == LettersHash(c.b.data(), c.b.size()), c.alike)
        << c.a << " / " << c.b;
    EXPECT_EQ(BytesHash(c.a.data(), c.a.size()) == BytesHash(c.b.data(), c.b.size()), c.a == c.b)
        << c.a << " / " << c.b;
    // A name field's two hashes taken at once are the same two hashes.
    for (const std::string& text : {c.a, c.b}) {
      const std::string field = PadName(text);
      uint32_t bytes = 0, letters = 0;
      NameFieldHashes(reinterpret_cast<const uint8_t*>(field.data()), bytes, letters);
      EXPECT_EQ(bytes, BytesHash(field.data(), field.size())) << field;
      EXPECT_EQ(letters, LettersHash(field.data(), field.size())) << field;
    }
  }
}

TEST(Store, CreationFillsEveryElementWithTheTemplate) {
  BudgetMemory memory(kPlenty, kPlenty);
  StoreSet stores(memory);
  const uint8_t tmpl[5] = {1, 2, 3, 4, 5};
  const int handle = stores.CreateStore(4, 5, Placement::kExpanded, tmpl).handle;
  ASSERT_GT(handle, 0);
  for (int i = 0; i < 4; ++i) {
    uint8_t buffer[5] = {};
    stores.GetRecord(handle, i, buffer);
    EXPECT_EQ(0, std::memcmp(buffer, tmpl, 5)) << "element " << i;
  }
  EXPECT_EQ(stores.StoreElementCount(handle), 4);
  EXPECT_EQ(stores.RecordLength(handle), 5);
}

TEST(Store, CreationFailuresLeaveNothingAllocated) {
  BudgetMemory memory(100, kPlenty);
  StoreSet stores(memory);
  const std::vector<uint8_t> tmpl(40000, 0);
  struct Case {
    int64_t elements;
    int32_t length;
    Placement placement;
    int expected;
  } cases[] = {
      {1, 0, Placement::kConventional, -2},
      {1, 32769, Placement::kConventional, -2},
      {1, 32768, Placement::kConventional, 1},  // the largest record length works
      {3, 38, Placement::kExpanded, -1},        // 114 bytes over a budget of 100
      {int64_t{1} << 30, 8, Placement::kConventional, -1},  // elements times record length beyond 32 bits
      {-1, 8, Placement::kConventional, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Code(stores.CreateStore(c.elements, c.length, c.placement, tmpl.data())), c.expected)
        << c.elements << " x " << c.length;
  }
  EXPECT_EQ(memory.live(), 1);
}

TEST(Store, HandlesRunOut) {
  BudgetMemory memory(kPlenty, kPlenty);
  StoreSet stores(memory);
  const uint8_t tmpl[1] = {0};
  std::vector<int> handles;
  for (;;) {
    const CreateResult created = stores.CreateStore(1, 1, Placement::kConventional, tmpl);
    if (!created.Made()) {
      EXPECT_EQ(created.failure, CreateFailure::kNoFreeHandle);
      break;
    }
    const int handle = created.handle;
    handles.push_back(handle);
    ASSERT_LT(handles.size(), 100u);
  }
  EXPECT_FALSE(handles.empty());
  EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end());
  EXPECT_EQ(memory.live(), static_cast<int>(handles.size()));
}

#ifndef NDEBUG
// A handle CreateStore never gave and an index outside the store are the
// caller's fault: a debug build stops at once instead of reading or writing
// beside the store.
TEST(StoreDeathTest, AccessOutsideTheStoreStops) {
  BudgetMemory memory(kPlenty, kPlenty);
  StoreSet stores(memory);
  const uint8_t tmpl[3] = {7, 7, 7};
  const int handle = stores.CreateStore(2, 3, Placement::kConventional, tmpl).handle;
  struct Case {
    int handle;
    int64_t index;
  } cases[] = {{handle, 2}, {handle, -1}, {0, 0}, {handle + 1, 0}, {-5, 0}};
  for (const Case& c : cases) {
    uint8_t buffer[3] = {1, 2, 3};
    EXPECT_DEATH(stores.GetRecord(c.handle, c.index, buffer), "") << c.handle << "/" << c.index;
    EXPECT_DEATH(stores.PutRecord(c.handle, c.index, buffer), "") << c.handle << "/" << c.index;
  }
  NameRecord record;
  EXPECT_DEATH(stores.GetName(handle, 0, record), "") << "not a store of name records";
}
#endif

TEST(Store, NameStoreElementZeroReadsZero) {
  BudgetMemory memory(kPlenty, kPlenty);
  StoreSet stores(memory);
  const int handle = MakeNames(stores, {"Smith"});
  NameRecord zero;
  zero.oldNumber = 99;
  zero.newNumber = 99;
  stores.GetName(handle, 0, zero);
  EXPECT_EQ(zero.oldNumber, 0);
  EXPECT_EQ(zero.newNumber, 0);
  EXPECT_EQ(zero.name, std::string(16, '\0'));
}

TEST(Store, FindRecordByName) {
  BudgetMemory memory(kPlenty, kPlenty);
  StoreSet stores(memory);
  const int handle = MakeNames(stores, {"SMITH", "Brown", "smith", "Young"});
  uint8_t key[kNameRecordSize];
  EncodeNameRecord(Named("smith"), key);
  struct Case {
    int32_t first, last;
    bool exactCase;
    int32_t expected;
  } cases[] = {
      {1, 4, false, 1},    // the lowest of two matches
      {1, 4, true, 3},     // SMITH no longer matches
      {2, 4, false, 3},
      {1, 1, false, 1},    // a range of one
      {2, 2, false, kNone},
      {4, 4, false, kNone},
      {-9, 99, false, 1},  // ends clamped to the store
      {3, 2, false, kNone},  // last before first
      {4, 99, true, kNone},
  };
  for (const Case& c : cases) {
    KeySpec keySpec = NameKey(4);
    keySpec.first = c.first;
    keySpec.last = c.last;
    keySpec.exactCase = c.exactCase;
    keySpec.descending = true;  // ignored by the search
    EXPECT_EQ(Found(stores.FindRecord(handle, key, keySpec)), c.expected)
        << c.first << ".." << c.last << " exact " << c.exactCase;
  }

  // Names alike in their first eight letters differ in the rest.
  const int longer = MakeNames(stores, {"Fitzgerald-Smyth", "FITZGERALD-SMITH", "Fitzgerald-Smit"});
  EncodeNameRecord(Named("fitzgerald-Smith"), key);
  EXPECT_EQ(Found(stores.FindRecord(longer, key, NameKey(3))), 2);
  EncodeNameRecord(Named("Fitzgerald-Smitt"), key);
  EXPECT_EQ(Found(stores.FindRecord(longer, key, NameKey(3))), kNone);

  // Names that differ in an accent stand together but are not the same name.
  const int accented = MakeNames(stores, {"M\x81ller", "MULLER"});
  EncodeNameRecord(Named("muller"), key);
  EXPECT_EQ(Found(stores.FindRecord(accented, key, NameKey(2))), 2);
  EncodeNameRecord(Named("M\x9Aller"), key);
  EXPECT_EQ(Found(stores.FindRecord(accented, key, NameKey(2))), kNone);
}

TEST(Store, UnusableKeys) {
  BudgetMemory memory(kPlenty, kPlenty);
  StoreSet stores(memory);
  const int handle = MakeNames(stores, {"B", "A"});
  uint8_t key[kNameRecordSize] = {};
  struct Case {
    int32_t offset, length;
    KeyType type;
  } cases[] = {
      {38, 0, KeyType::kText},     // offset at the end of the record
      {-1, 4, KeyType::kText},
      {30, 10, KeyType::kText},    // beyond the record
      {20, 3, KeyType::kInteger},
      {20, 0, KeyType::kInteger},  // the whole record, 38 bytes
      {36, 4, KeyType::kInteger},
  };
  for (const Case& c : cases) {
    KeySpec keySpec = NameKey(2);
    keySpec.offset = c.offset;
    keySpec.length = c.length;
    keySpec.type = c.type;
    EXPECT_EQ(Found(stores.FindRecord(handle, key, keySpec)), kNone) << c.offset << "/" << c.length;
    EXPECT_EQ(stores.SortRecords(handle, keySpec), SortResult::kUnsuitable) << c.offset << "/" << c.length;
  }
  EXPECT_EQ(Names(stores, handle, 2), (std::vector<std::string>{"B", "A"}));
}

TEST(Store, SortByNameKey) {
  struct Case {
    std::vector<std::string> input;
    std::vector<std::string> sorted;
  } cases[] = {
      {{"Smithe", "MacDonald", "Smith", "Mac Donald"}, {"Mac Donald", "MacDonald", "Smith", "Smithe"}},
      {{"apple", "_pple", "Zed", "{x", "~y", "0nil"}, {"0nil", "_pple", "apple", "Zed", "{x", "~y"}},
      {{"b", "A", "c", "B"}, {"A", "b", "B", "c"}},  // b and B equal: either order (checked below)
      {{"Only"}, {"Only"}},
  };
  for (const Case& c : cases) {
    BudgetMemory memory(kPlenty, kPlenty);
    StoreSet stores(memory);
    const int32_t n = static_cast<int32_t>(c.input.size());
    const int handle = MakeNames(stores, c.input);
    ASSERT_EQ(stores.SortRecords(handle, NameKey(n)), SortResult::kSorted);
    std::vector<std::string> got = Names(stores, handle, n);
    std::vector<std::string> want = c.sorted;
    for (auto* v : {&got, &want}) {
      for (auto& s : *v) {
        for (char& ch : s) {
          if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        }
      }
    }
    EXPECT_EQ(got, want) << c.input.front();
    NameRecord zero;
    stores.GetName(handle, 0, zero);
    EXPECT_EQ(zero.oldNumber, 0) << "element 0 is outside the range";
  }
}

// A text key longer than sixteen bytes: keys alike in their first sixteen
// are ordered by the rest, case folded unless it counts, descending too;
// equal keys keep their order.
TEST(Store, LongTextKeysAreOrderedBeyondTheirSixteenthByte) {
  constexpr int32_t kRecord = 26;
  const std::string head = "Fitzwilliam-Smyt";  // 16 bytes
  const std::vector<std::string> texts = {head + "hE-Jones", head + "he-jones", head + "H", head + "he-Jones",
                                          "fitzwilliam-smyth", head + "a"};
  struct Case {
    bool exactCase;
    bool descending;
    std::vector<int> order;  // indexes into texts
  } cases[] = {
      {false, false, {5, 2, 4, 0, 1, 3}},
      {true, false, {2, 5, 0, 3, 1, 4}},
      {false, true, {0, 1, 3, 2, 4, 5}},
  };
  for (const Case& c : cases) {
    BudgetMemory memory(kPlenty, kPlenty);
    StoreSet stores(memory);
    const uint8_t blank[kRecord] = {};
    const int handle = stores.CreateStore(static_cast<int64_t>(texts.size()), kRecord, Placement::kExpanded, blank).handle;
    for (size_t i = 0; i < texts.size(); ++i) {
      uint8_t record[kRecord];
      std::memset(record, ' ', kRecord);
      std::memcpy(record + 1, texts[i].data(), texts[i].size());
      record[0] = static_cast<uint8_t>(i);
      stores.PutRecord(handle, static_cast<int64_t>(i), record);
    }
    const KeySpec key{0, static_cast<int32_t>(texts.size()) - 1, 1, 24, KeyType::kText, c.descending, c.exactCase};
    ASSERT_EQ(stores.SortRecords(handle, key), SortResult::kSorted);
    std::vector<int> got;
    for (size_t i = 0; i < texts.size(); ++i) got.push_back(stores.RecordBytes(handle, static_cast<int64_t>(i))[0]);
    EXPECT_EQ(got, c.order) << "exact case " << c.exactCase << ", descending " << c.descending;
  }
}

TEST(Store, SortRangeEnds) {
  BudgetMemory memory(kPlenty, kPlenty);
  StoreSet stores(memory);
  const int handle = MakeNames(stores, {"D", "C", "B", "A"});
  KeySpec keySpec = NameKey(4);
  keySpec.first = 3;
  keySpec.last = 2;
  EXPECT_EQ(stores.SortRecords(handle, keySpec), SortResult::kBoundsError);
  keySpec.first = 2;
  keySpec.last = 2;
  EXPECT_EQ(stores.SortRecords(handle, keySpec), SortResult::kSorted);
  EXPECT_EQ(Names(stores, handle, 4), (std::vector<std::string>{"D", "C", "B", "A"}));
  keySpec.first = 2;
  keySpec.last = 3;
  EXPECT_EQ(stores.SortRecords(handle, keySpec), SortResult::kSorted);
  EXPECT_EQ(Names(stores, handle, 4), (std::vector<std::string>{"D", "B", "C", "A"}));
  // An empty name list: the range 1..0.
  const int empty = MakeNames(stores, {});
  EXPECT_EQ(stores.SortRecords(empty, NameKey(0)), SortResult::kBoundsError);
}

// Many records, many equal keys, both directions, all integer widths: the
// result must be an ordered permutation of the input, the outside untouched.
TEST(Store, SortLargeRangesAgainstReference) {
  struct Case {
    int32_t offset;
    int32_t length;
    KeyType type;
    bool descending;
    int distinct;  // how many different key values
  } cases[] = {
      {0, 2, KeyType::kInteger, false, 5},     {0, 4, KeyType::kInteger, true, 1000000},
      {2, 8, KeyType::kInteger, false, 3},     {4, 0, KeyType::kText, false, 1 << 30},
      {4, 0, KeyType::kText, true, 2},         {0, 2, KeyType::kInteger, false, 1},
      {1, 11, KeyType::kText, false, 1 << 30},  // a text key that is no whole number of words
  };
  std::mt19937 random(12345);
  constexpr int kRecord = 12;
  constexpr int kCount = 5000;
  for (const Case& c : cases) {
    for (int shape = 0; shape < 3; ++shape) {  // random, ascending, descending input
      std::vector<uint8_t> input(kRecord * (kCount + 2));
      for (int i = 0; i < kCount + 2; ++i) {
        uint64_t v = random() % static_cast<uint64_t>(c.distinct);
        if (shape == 1) v = static_cast<uint64_t>(i);
        if (shape == 2) v = static_cast<uint64_t>(kCount - i);
        if (random() % 2 && c.type == KeyType::kInteger) v = ~v;  // negatives too
        for (int b = 0; b < kRecord; ++b) input[i * kRecord + b] = static_cast<uint8_t>(v >> (8 * (b % 8)));
        input[i * kRecord + 11] = static_cast<uint8_t>(i);  // tells records apart
      }
      BudgetMemory memory(kPlenty, kPlenty);
      StoreSet stores(memory);
      const int handle = stores.CreateStore(kCount + 2, kRecord, Placement::kExpanded, input.data()).handle;
      for (int i = 0; i < kCount + 2; ++i) stores.PutRecord(handle, i, &input[i * kRecord]);
      KeySpec keySpec{1, kCount, c.offset, c.length, c.type, c.descending, false};
      ASSERT_EQ(stores.SortRecords(handle, keySpec), SortResult::kSorted);

      std::vector<std::vector<uint8_t>> got, want;
      for (int i = 1; i <= kCount; ++i) {
        std::vector<uint8_t> r(kRecord);
        stores.GetRecord(handle, i, r.data());
        got.push_back(r);
        want.emplace_back(&input[i * kRecord], &input[i * kRecord] + kRecord);
      }
      for (int i : {0, kCount + 1}) {
        std::vector<uint8_t> r(kRecord);
        stores.GetRecord(handle, i, r.data());
        EXPECT_EQ(0, std::memcmp(r.data(), &input[i * kRecord], kRecord)) << "outside touched";
      }
      auto keyOf = [&](const std::vector<uint8_t>& r) {
        if (c.type == KeyType::kText) {
          std::string s(r.begin() + c.offset, r.end());
          for (char& ch : s) {
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
          }
          return s;
        }
        // Signed value mapped to an order-preserving string.
        uint64_t v = 0;
        for (int b = 0; b < c.length; ++b) v |= uint64_t{r[c.offset + b]} << (8 * b);
        v ^= uint64_t{1} << (8 * c.length - 1);
        std::string s;
        for (int b = c.length - 1; b >= 0; --b) s += static_cast<char>(v >> (8 * b));
        return s;
      };
      for (size_t i = 1; i < got.size(); ++i) {
        const std::string a = keyOf(got[i - 1]), b = keyOf(got[i]);
        ASSERT_TRUE(c.descending ? a >= b : a <= b)
            << "position " << i << " offset " << c.offset << " shape " << shape;
      }
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(got, want) << "not a permutation";
    }
  }
}

// The binary search must give the scan's answer on a sorted range: the
// lowest of equal keys, -2 between keys and beyond both ends.
TEST(Store, SortedSearchAgreesWithTheScan) {
  BudgetMemory memory(kPlenty, kPlenty);
  StoreSet stores(memory);
  std::mt19937 random(7);
  std::vector<std::string> texts;
  for (int i = 0; i < 600; ++i) {
    std::string text;
    for (int k = 0; k < 2; ++k) text += static_cast<char>("aBcDe"[random() % 5]);
    texts.push_back(text);
  }
  const int handle = MakeNames(stores, texts);
  for (bool descending : {false, true}) {
    KeySpec keySpec = NameKey(600);
    keySpec.descending = descending;
    ASSERT_EQ(stores.SortRecords(handle, keySpec), SortResult::kSorted);
    for (const char* probe : {"ab", "AB", "Ee", "cc", "a", "aaa", "", "zz", "\x01"}) {
      uint8_t key[kNameRecordSize];
      EncodeNameRecord(Named(probe), key);
      for (auto [first, last] : {std::pair{1, 600}, std::pair{1, 1}, std::pair{100, 350},
                                 std::pair{600, 600}, std::pair{1, 9999}, std::pair{5, 4}}) {
        keySpec.first = first;
        keySpec.last = last;
        EXPECT_EQ(Found(stores.FindSortedRecord(handle, key, keySpec)), Found(stores.FindRecord(handle, key, keySpec)))
            << probe << " in " << first << ".." << last << (descending ? " descending" : "");
      }
    }
  }
}

// CP437 letters with accents are filed beside their base letters; texts with
// the same letters are then ordered by their bytes, A..Z as a..z.
TEST(Store, NameKeyFilesAccentedLettersBesideTheirBase) {
  struct Case {
    const char* what;
    std::vector<std::string> input;
    std::vector<std::string> sorted;
  } cases[] = {
      {"u umlaut", {"Mzz", "M\x81ller", "Mueller", "Muller", "Mad"},
       {"Mad", "Mueller", "Muller", "M\x81ller", "Mzz"}},
      {"e acute, capital too", {"Zoe", "\x90lise", "Eve", "Elise", "\x82lise"},
       {"Elise", "\x82lise", "\x90lise", "Eve", "Zoe"}},
      {"ae ligature as two letters", {"Af", "\x92" "ble", "Adam", "Aeble", "\x91" "bler"},
       {"Adam", "Aeble", "\x92" "ble", "\x91" "bler", "Af"}},
      {"sharp s as ss", {"Strat", "Strasser", "Stra\xE1" "e", "Strasse"},
       {"Strasse", "Stra\xE1" "e", "Strasser", "Strat"}},
      {"n tilde", {"Nv", "\xA5u\xA4" "ez", "Nunez"}, {"Nunez", "\xA5u\xA4" "ez", "Nv"}},
      {"other high bytes after z", {"\x9B" "x", "Zed", "\xAB"}, {"Zed", "\x9B" "x", "\xAB"}},
      // Sixteen bytes spelling more than sixteen letters: the first sixteen
      // alike, the later ones decide.
      {"letters beyond the sixteenth",
       {"\x91\x91\x91\x91\x91\x91\x91\x91" "b", "\x91\x91\x91\x91\x91\x91\x91\x91" "a", "aeaeaeaeaeaeaeae"},
       {"aeaeaeaeaeaeaeae", "\x91\x91\x91\x91\x91\x91\x91\x91" "a", "\x91\x91\x91\x91\x91\x91\x91\x91" "b"}},
      {"sixteen letters alike, then the bytes", {"Plantagenet Tud\x93", "Plantagenet Tudo"},
       {"Plantagenet Tudo", "Plantagenet Tud\x93"}},
  };
  for (const Case& c : cases) {
    BudgetMemory memory(kPlenty, kPlenty);
    StoreSet stores(memory);
    const int32_t n = static_cast<int32_t>(c.input.size());
    const int handle = MakeNames(stores, c.input);
    ASSERT_EQ(stores.SortRecords(handle, NameKey(n)), SortResult::kSorted);
    EXPECT_EQ(Names(stores, handle, n), c.sorted) << c.what;
  }
}

// The order of the name key spelled out the slow way: letters first (the
// accented ones as their base, blank-padded), then the bytes, a..z for A..Z.
std::string Lowered(std::string text) {
  for (char& ch : text)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return text;
}

std::string Letters(const std::string& text, bool padded = true) {
  static const std::pair<char, const char*> kAccented[] = {
      {'\x81', "u"}, {'\x82', "e"}, {'\x90', "e"}, {'\x91', "ae"}, {'\x92', "ae"}, {'\xA4', "n"}, {'\xE1', "ss"}};
  std::string letters;
  for (char ch : Lowered(text)) {
    const char* spelled = nullptr;
    for (auto [code, base] : kAccented)
      if (ch == code) spelled = base;
    if (spelled != nullptr) letters += spelled;
    else letters += ch;
  }
  if (padded) letters.resize(40, ' ');
  return letters;
}

bool NameKeyBefore(const std::string& a, const std::string& b) {
  const std::string x = Letters(PadName(a)), y = Letters(PadName(b));
  if (x != y) return x < y;
  return Lowered(PadName(a)) < Lowered(PadName(b));
}

// Random names over letters with and without accents: the sort must order
// them as spelled out above, and the binary searches, for whole names and
// for beginnings, must find what a scan finds.
TEST(Store, AccentOrderIsOneOrderForSortAndSearches) {
  BudgetMemory memory(kPlenty, kPlenty);
  StoreSet stores(memory);
  std::mt19937 random(11);
  const std::string alphabet = "aAeEsu\x81\x82\x90\x91\x92\xA4\xE1 ";
  std::vector<std::string> texts;
  for (int i = 0; i < 800; ++i) {
    std::string text;
    const int length = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  const int32_t n = static_cast<int32_t>(texts.size());
  const int handle = MakeNames(stores, texts);
  ASSERT_EQ(stores.SortRecords(handle, NameKey(n)), SortResult::kSorted);
  const std::vector<std::string> sorted = Names(stores, handle, n);
  for (int32_t i = 1; i < n; ++i)
    ASSERT_FALSE(NameKeyBefore(sorted[i], sorted[i - 1])) << i << ": " << sorted[i - 1] << " / " << sorted[i];

  const KeySpec key = NameKey(n);
  for (const std::string& probe : {std::string("ae"), std::string("\x91"), std::string("E\x82"),
                                   std::string("su"), std::string("ss"), std::string("\xE1"),
                                   std::string("\x81s"), std::string("a "), std::string("zz")}) {
    uint8_t keyRecord[kNameRecordSize];
    EncodeNameRecord(Named(probe), keyRecord);
    EXPECT_EQ(Found(stores.FindSortedRecord(handle, keyRecord, key)), Found(stores.FindRecord(handle, keyRecord, key)))
        << probe;

    const std::string wanted = Letters(probe, false);
    int32_t firstMatch = kNone;
    for (int32_t i = n; i >= 1; --i)
      if (Letters(PadName(sorted[i - 1])).compare(0, wanted.size(), wanted) == 0) firstMatch = i;
    EXPECT_EQ(Found(stores.FindPrefix(handle, probe, key)), firstMatch) << probe;
  }
}

// The first name, in the order the range is in, that begins with the typed
// letters as the name key compares them.
TEST(Store, PrefixSearch) {
  BudgetMemory memory(kPlenty, kPlenty);
  StoreSet stores(memory);
  const int handle = MakeNames(stores, {"Vincent", "Mac Donald", "MacDonald", "MACKAY", "Mackenzie", "M\x81ller",
                                        "Muller", "Victoria"});
  const KeySpec key = NameKey(8);
  struct Case {
    std::string prefix;
    int32_t first;
  } cases[] = {
      {"Mac", 2}, {"mack", 4},  {"Mac ", 2},  {"mu", 6},    {"M\x81", 6},      {"Vic", 8},
      {"V", 1},   {"", 1},      {"Mb", kNone}, {"Z", kNone}, {"Victorias", kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(Found(stores.FindPrefix(handle, c.prefix, key)), c.first) << c.prefix;
  KeySpec range = key;
  range.first = 6;
  range.last = 6;
  EXPECT_EQ(Found(stores.FindPrefix(handle, "Mu", range)), 6);
  range.last = 5;
  EXPECT_EQ(Found(stores.FindPrefix(handle, "Mu", range)), kNone);
  EXPECT_EQ(Found(stores.FindPrefix(handle, "Mu", OldNumberKey(8))), kNone) << "not a text key";
}

// Users see the order of equal names, and the first of names spelled alike
// is the one kept: the sort is stable, equal keys keep their element order,
// in every key shape (consecutive integers, a key twice, few keys, texts
// equal but for case, longer than the compact key or not). Without working
// memory it reports -2 and leaves the store as it was.
TEST(Store, SortIsStableAndNeedsItsWorkingMemory) {
  constexpr int32_t kCount = 3000;
  using Keys = std::vector<int64_t>;
  auto shuffled = [](int64_t from, uint32_t seed) {
    Keys keys(kCount);
    for (int32_t i = 0; i < kCount; ++i) keys[i] = from + i;
    std::shuffle(keys.begin(), keys.end(), std::mt19937(seed));
    return keys;
  };
  Keys twice = shuffled(1, 3);
  twice[10] = twice[20];
  Keys gap = shuffled(1, 4);
  gap[10] = kCount + 1;
  Keys few(kCount);
  for (int32_t i = 0; i < kCount; ++i) few[i] = (i * 7919) % 5 - 2;
  const std::vector<Keys> keyLists = {shuffled(1, 1), shuffled(-1500, 2),
                                      shuffled(INT64_MAX - kCount + 1, 5), twice, gap, few, {}};
  struct Case {
    const char* what;
    size_t keys;  // into keyLists; the empty list leaves the integer field random
    int32_t length;
    KeyType type;
    bool descending;
    bool exactCase;
    const char* head = "";  // the same first letters for every name
  } cases[] = {
      {"permutation of 1..n", 0, 4, KeyType::kInteger, false, false},
      {"permutation, descending", 0, 4, KeyType::kInteger, true, false},
      {"permutation with negatives", 1, 4, KeyType::kInteger, false, false},
      {"permutation at the top of 8 bytes", 2, 8, KeyType::kInteger, false, false},
      {"one key twice", 3, 4, KeyType::kInteger, false, false},
      {"one key beyond the run", 4, 4, KeyType::kInteger, false, false},
      {"five keys", 5, 2, KeyType::kInteger, true, false},
      {"names ignoring case", 6, kNameLength, KeyType::kText, false, false},
      {"names ignoring case, descending", 6, kNameLength, KeyType::kText, true, false},
      {"names, exact case", 6, kNameLength, KeyType::kText, false, true},
      // Alike beyond the first eight letters, where the records decide.
      {"long names ignoring case", 6, kNameLength, KeyType::kText, false, false, "Plantagenet"},
      {"long names, descending", 6, kNameLength, KeyType::kText, true, false, "Plantagenet"},
  };
  std::mt19937 random(99);
  for (const Case& c : cases) {
    // Short names over a, A, b, B and blank: most are equal to many others
    // but for case. The other fields tell the records apart.
    std::vector<std::vector<uint8_t>> input(kCount + 2, std::vector<uint8_t>(kNameRecordSize));
    for (int32_t i = 0; i < kCount + 2; ++i) {
      for (uint8_t& b : input[i]) b = static_cast<uint8_t>(random());
      const int head = static_cast<int>(std::strlen(c.head));
      const int length = head + static_cast<int>(random() % 4);
      for (int k = 0; k < kNameLength; ++k)
        input[i][k] = k < head ? c.head[k] : k < length ? "aAbB "[random() % 5] : ' ';
      const Keys& keys = keyLists[c.keys];
      if (!keys.empty() && i >= 1 && i <= kCount) {
        for (int b = 0; b < c.length; ++b)
          input[i][kOldNumberOffset + b] = static_cast<uint8_t>(static_cast<uint64_t>(keys[i - 1]) >> (8 * b));
      }
    }
    const KeySpec keySpec{1,          kCount, c.type == KeyType::kText ? kNameOffset : kOldNumberOffset,
                       c.length,   c.type, c.descending, c.exactCase};
    // The reference: the key compared as the store compares it, stably.
    auto keyLess = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
      int order = 0;
      if (c.type == KeyType::kInteger) {
        auto value = [&](const std::vector<uint8_t>& r) {
          uint64_t v = 0;
          for (int i = 0; i < c.length; ++i) v |= uint64_t{r[kOldNumberOffset + i]} << (8 * i);
          if (c.length < 8 && (v >> (8 * c.length - 1)) & 1) v |= ~uint64_t{0} << (8 * c.length);
          return static_cast<int64_t>(v);
        };
        order = value(a) < value(b) ? -1 : (value(a) > value(b) ? 1 : 0);
      } else {
        for (int i = 0; i < kNameLength && order == 0; ++i) {
          auto fold = [&](uint8_t ch) { return !c.exactCase && ch >= 'A' && ch <= 'Z' ? ch + 32 : ch; };
          order = fold(a[kNameOffset + i]) - fold(b[kNameOffset + i]);
        }
      }
      return c.descending ? order > 0 : order < 0;
    };
    std::vector<std::vector<uint8_t>> expected(input.begin() + 1, input.begin() + 1 + kCount);
    std::stable_sort(expected.begin(), expected.end(), keyLess);
    expected.insert(expected.begin(), input.front());
    expected.push_back(input.back());

    const size_t storeBytes = static_cast<size_t>(kCount + 2) * kNameRecordSize;
    // No working memory at all; only the 8 bytes an element (and the
    // scratch room and a record) of the slower way; plenty.
    const size_t budgets[] = {storeBytes, storeBytes + 2 * kCount * sizeof(uint64_t) + kNameRecordSize, kPlenty};
    std::vector<uint8_t> results[3];
    for (int m = 0; m < 3; ++m) {
      BudgetMemory memory(budgets[m], 0);
      StoreSet stores(memory);
      const int handle =
          stores.CreateStore(kCount + 2, kNameRecordSize, Placement::kExpanded, input[0].data()).handle;
      ASSERT_GT(handle, 0);
      for (int32_t i = 0; i < kCount + 2; ++i) stores.PutRecord(handle, i, input[i].data());
      ASSERT_EQ(stores.SortRecords(handle, keySpec), m > 0 ? SortResult::kSorted : SortResult::kNoMemory) << c.what;
      EXPECT_EQ(memory.allocations(), m > 0 ? 2 : 1) << c.what;
      EXPECT_EQ(memory.live(), 1) << c.what << ": working memory given back";
      for (int32_t i = 0; i < kCount + 2; ++i) {
        const uint8_t* bytes = stores.RecordBytes(handle, i);
        results[m].insert(results[m].end(), bytes, bytes + kNameRecordSize);
      }
    }
    std::vector<uint8_t> sorted;
    for (const auto& record : expected) sorted.insert(sorted.end(), record.begin(), record.end());
    EXPECT_TRUE(results[2] == sorted) << c.what << ": not the stable order";
    EXPECT_TRUE(results[1] == sorted) << c.what << ": not the stable order with little working memory";
    std::vector<uint8_t> before;
    for (const auto& record : input) before.insert(before.end(), record.begin(), record.end());
    EXPECT_TRUE(results[0] == before) << c.what << ": changed without working memory";
    EXPECT_FALSE(results[2] == before) << c.what << ": nothing was sorted";
  }
}

// A range longer than the sort's scratch room is first split by its highest
// differing byte, which leaves each part out of its order of places: equal
// keys must still keep their element order, for text and integer keys.
TEST(Store, SortBeyondTheScratchRoomIsStable) {
  constexpr int32_t kCount = 30000;
  std::mt19937 random(5);
  std::vector<std::string> texts;
  for (int32_t i = 0; i < kCount; ++i) {
    // Mostly one first letter, so one part is longer than the room again.
    std::string text(1, random() % 8 ? 'S' : "aBcD"[random() % 4]);
    for (int k = 0; k < 9; ++k) text += "aAbB "[random() % 5];
    texts.push_back(text);
  }
  for (KeyType type : {KeyType::kText, KeyType::kInteger}) {
    BudgetMemory memory(kPlenty, kPlenty);
    StoreSet stores(memory);
    const int handle = MakeNames(stores, texts);
    std::vector<int32_t> numbers(kCount);
    for (int32_t k = 1; k <= kCount; ++k) {
      NameRecord record;
      stores.GetName(handle, k, record);
      numbers[k - 1] = static_cast<int32_t>(random() % 40000) - 20000;  // many alike
      record.useCount = numbers[k - 1];
      stores.PutName(handle, k, record);
    }
    KeySpec key = NameKey(kCount);
    if (type == KeyType::kInteger) key = KeySpec{1, kCount, kUseCountOffset, 4, KeyType::kInteger, false, false};
    std::vector<int32_t> expected(kCount);  // old numbers in the stable order
    for (int32_t i = 0; i < kCount; ++i) expected[i] = i + 1;
    std::stable_sort(expected.begin(), expected.end(), [&](int32_t a, int32_t b) {
      if (type == KeyType::kInteger) return numbers[a - 1] < numbers[b - 1];
      return Lowered(PadName(texts[a - 1])) < Lowered(PadName(texts[b - 1]));
    });
    ASSERT_EQ(stores.SortRecords(handle, key), SortResult::kSorted);
    std::vector<int32_t> got(kCount);
    for (int32_t k = 1; k <= kCount; ++k) {
      NameRecord record;
      stores.GetName(handle, k, record);
      got[k - 1] = record.oldNumber;
    }
    EXPECT_TRUE(got == expected) << (type == KeyType::kText ? "text key" : "integer key");
  }
}

// Numbers that are the positions of their range, each once, go straight to
// their places, as the sort would put them; any other numbers, or a key that
// cannot be placed so, leave the store as it was for the sort to order.
TEST(Store, PlaceByNumberPutsEachElementAtItsNumber) {
  auto shuffled = [](int32_t first, int32_t last, uint32_t seed) {
    std::vector<int32_t> numbers;
    for (int32_t v = first; v <= last; ++v) numbers.push_back(v);
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(seed));
    return numbers;
  };
  std::vector<int32_t> twice = shuffled(1, 300, 2);
  twice[7] = twice[8];
  std::vector<int32_t> beyond = shuffled(1, 300, 3);
  beyond[5] = 301;
  std::vector<int32_t> zero = shuffled(1, 300, 4);
  zero[9] = 0;
  struct Case {
    const char* what;
    int32_t first, last;           // the range given
    std::vector<int32_t> numbers;  // the old numbers of elements first..
    bool descending;
    bool placed;
  } cases[] = {
      {"a permutation of 1..n", 1, 300, shuffled(1, 300, 1), false, true},
      {"of a range inside the store", 3, 6, {5, 3, 6, 4}, false, true},
      {"in place already", 1, 4, {1, 2, 3, 4}, false, true},
      {"one number twice", 1, 300, twice, false, false},
      {"a number beyond the range", 1, 300, beyond, false, false},
      {"a number 0", 1, 300, zero, false, false},
      {"positions of another range", 3, 6, {1, 2, 3, 4}, false, false},
      {"descending", 1, 4, {4, 3, 1, 2}, true, false},
      {"last before first", 4, 3, {}, false, false},
  };
  for (const Case& c : cases) {
    BudgetMemory memory(kPlenty, kPlenty);
    StoreSet stores(memory);
    std::vector<std::string> texts;
    for (int32_t k = 1; k <= 302; ++k) texts.push_back("N" + std::to_string(k));
    const int handle = MakeNames(stores, texts);
    for (size_t i = 0; i < c.numbers.size(); ++i) {
      NameRecord record;
      stores.GetName(handle, c.first + static_cast<int64_t>(i), record);
      record.oldNumber = c.numbers[i];
      stores.PutName(handle, c.first + static_cast<int64_t>(i), record);
    }
    const std::vector<uint8_t> before(stores.RecordBytes(handle, 0), stores.RecordBytes(handle, 0) + 303 * kNameRecordSize);
    KeySpec key = OldNumberKey(302);
    key.first = c.first;
    key.last = c.last;
    key.descending = c.descending;
    ASSERT_EQ(stores.PlaceByNumber(handle, key), c.placed) << c.what;
    const std::vector<uint8_t> after(stores.RecordBytes(handle, 0), stores.RecordBytes(handle, 0) + before.size());
    if (!c.placed) {
      EXPECT_TRUE(after == before) << c.what << ": changed";
      continue;
    }
    std::memcpy(stores.RecordBytes(handle, 0), before.data(), before.size());
    ASSERT_EQ(stores.SortRecords(handle, key), SortResult::kSorted);
    const std::vector<uint8_t> sorted(stores.RecordBytes(handle, 0), stores.RecordBytes(handle, 0) + before.size());
    EXPECT_TRUE(after == sorted) << c.what << ": not the sort's order";
    EXPECT_EQ(memory.live(), 1) << c.what << ": working memory given back";
  }

  // Not an integer key, or no working memory: nothing placed, nothing changed.
  BudgetMemory memory(0, 4 * kNameRecordSize);  // the store's four records, no more
  StoreSet stores(memory);
  const int handle = MakeNames(stores, {"C", "A", "B"});
  ASSERT_GT(handle, 0);
  NameRecord record;
  for (int32_t k = 1; k <= 3; ++k) {
    stores.GetName(handle, k, record);
    record.oldNumber = 4 - k;
    stores.PutName(handle, k, record);
  }
  EXPECT_FALSE(stores.PlaceByNumber(handle, NameKey(3)));
  EXPECT_FALSE(stores.PlaceByNumber(handle, OldNumberKey(3)));
  EXPECT_EQ(Names(stores, handle, 3), (std::vector<std::string>{"C", "A", "B"}));
  EXPECT_EQ(memory.live(), 1);
}

TEST(Store, RemoveRecords) {
  struct Case {
    int32_t first, last, n;
    RemoveResult expected;
    std::vector<std::string> after;
  } cases[] = {
      {3, 5, 1, RemoveResult::kRemoved, {"1", "2", "4", "5", "5", "6"}},
      {2, 6, 2, RemoveResult::kRemoved, {"1", "4", "5", "6", "5", "6"}},
      {2, 4, 9, RemoveResult::kRemoved, {"1", "4", "3", "4", "5", "6"}},   // n cut to last - first
      {5, 5, 1, RemoveResult::kNothingToMove, {"1", "2", "3", "4", "5", "6"}},
      {5, 4, 1, RemoveResult::kNothingToMove, {"1", "2", "3", "4", "5", "6"}},
      {2, 4, 0, RemoveResult::kNothingToMove, {"1", "2", "3", "4", "5", "6"}},
      {5, 99, 1, RemoveResult::kRemoved, {"1", "2", "3", "4", "6", "6"}},  // last clamped to the store
  };
  for (const Case& c : cases) {
    BudgetMemory memory(kPlenty, kPlenty);
    StoreSet stores(memory);
    const int handle = MakeNames(stores, {"1", "2", "3", "4", "5", "6"});
    EXPECT_EQ(stores.RemoveRecords(handle, c.first, c.last, c.n), c.expected)
        << c.first << ".." << c.last << " n " << c.n;
    EXPECT_EQ(Names(stores, handle, 6), c.after) << c.first << ".." << c.last << " n " << c.n;
  }
}

TEST(NameStoreCreation, FallsBackToConventionalMemory) {
  BudgetMemory memory(10, kPlenty);
  StoreSet stores(memory);
  std::vector<std::string> lines{"stale"};
  const int handle = CreateNameStore(stores, 100, lines).handle;
  ASSERT_GT(handle, 0);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(stores.StoreElementCount(handle), 101);
  EXPECT_EQ(stores.RecordLength(handle), kNameRecordSize);
}

TEST(NameStoreCreation, LackOfMemoryMessages) {
  const std::vector<std::string> head = {"An error occurred while creating the array for names.",
                                         "Error was lack of memory.", ""};
  const std::vector<std::string> sufficient = {
      "You did not have sufficient memory for Quillomatic to load all your names.",
      "In 640K of RAM, you should be able to handle approximately 8500 names.",
      "You need to made more memory available to Quillomatic.",
      "Remove TSR's or other programs from memory and run again."};
  struct Case {
    int32_t nameCount;
    bool tooMany;
  } cases[] = {{9000, true}, {8501, true}, {8500, false}, {8000, false}};
  for (const Case& c : cases) {
    BudgetMemory memory(0, 0);
    StoreSet stores(memory);
    std::vector<std::string> lines;
    EXPECT_EQ(Code(CreateNameStore(stores, c.nameCount, lines)), -1);
    ASSERT_GE(lines.size(), head.size() + 1);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), head);
    const std::vector<std::string> rest(lines.begin() + 3, lines.end());
    if (c.tooMany) {
      ASSERT_GT(rest.size(), 3u) << c.nameCount;
      EXPECT_EQ(rest[0], "You have too many names in the NAME2.DAT file for Quillomatic!");
      EXPECT_EQ(rest[1], "Contact the author for help:");
      EXPECT_EQ(rest[2], "");
    } else {
      EXPECT_EQ(rest, sufficient) << c.nameCount;
    }
    EXPECT_EQ(memory.live(), 0);
  }
}

TEST(NameStoreCreation, OtherCodesAreShownAsNumbers) {
  BudgetMemory memory(kPlenty, kPlenty);
  StoreSet stores(memory);
  const uint8_t tmpl[1] = {0};
  while (stores.CreateStore(1, 1, Placement::kConventional, tmpl).Made()) {
  }
  std::vector<std::string> lines;
  EXPECT_EQ(Code(CreateNameStore(stores, 10, lines)), -4);
  EXPECT_EQ(lines, (std::vector<std::string>{"An error occurred while creating the array for names.",
                                             "Error was-4"}));
}

}  // namespace
}  // namespace quillo
