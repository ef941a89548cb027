#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "variants/variants.h"

namespace quillo {
namespace {

TEST(FoldName, IgnoresCaseAccentsPunctuationAndRepeatedBlanks) {
  struct Case {
    std::string text;
    std::string folded;
  };
  const Case cases[] = {
      {"SMITH", "smith"},
      {"  O'Brien  ", "obrien"},
      {"Royal   Mausoleum", "royal mausoleum"},
      {"M\x81ller", "muller"},           // u with diaeresis
      {"\x92gidius", "aegidius"},        // the ligature as two letters
      {"Smith-Jones", "smithjones"},
      {"St. John", "st john"},
      {"Henry VIII", "henry viii"},
      {"Smith2", "smith2"},
      {"?", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FoldName(c.text), c.folded) << c.text;
}

// Codes from the published examples of the coding chart and from the
// chart's rows that give two readings: the primary reading first, the
// others in any order.
TEST(DaitchMokotoffCodes, FollowTheCodingChart) {
  struct Case {
    std::string word;
    std::vector<uint32_t> codes;
  };
  const Case cases[] = {
      {"peters", {739400, 734000}},    // RS reads 94 or 4
      {"moskowitz", {645740}},
      {"moskovitz", {645740}},
      {"auerbach", {97500, 97400}},   // 097500: AU at the start is 0
      {"ohrbach", {97500, 97400}},
      {"lipshitz", {874400}},
      {"lippszyc", {874500, 874400}},
      {"lewinsky", {876450}},
      {"levinsky", {876450}},
      {"szlachter", {485390, 484390}},
      {"jackson", {154600, 145460, 454600, 445460}},
      {"schmidt", {463000}},
      {"smith", {463000}},
      {"a", {0}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> codes = DaitchMokotoffCodes(c.word);
    std::vector<uint32_t> expected = c.codes;
    ASSERT_FALSE(codes.empty()) << c.word;
    EXPECT_EQ(codes.front(), expected.front()) << c.word;
    std::sort(codes.begin(), codes.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(codes, expected) << c.word;
  }
}

TEST(LookAlikeEdits, PairsThatLookAlikeAndPairsThatMustNot) {
  struct Case {
    std::string a, b;
    int edits;  // -1: must not look alike
  };
  const Case cases[] = {
      // The same text folded.
      {"SMITH", "Smith", 0},
      {"O'Brien", "OBrien", 0},
      {"M\x81ller", "Muller", 0},
      // One edit, four letters or more.
      {"Royal Masoleum", "Royal Mausoleum", 1},
      {"Willaim I", "William I", 1},
      {"Agustus", "Augustus", 1},
      {"Abess", "Abbess", 1},
      {"Johnson", "Jonhson", 1},            // neighbours swapped
      {"Hansen", "Hanson", 1},
      {"Marie", "Maria", 1},
      // Too short for one edit to count, and sounding different.
      {"Ann", "Ian", -1},
      {"Bo", "Bob", -1},
      // Words that sound alike by the phonetic key.
      {"Schmidt", "Smith", 4},
      {"Moskowitz", "Moskovitz", 1},
      {"Philipp", "Filip", 3},
      {"Katharina", "Catharina", 1},
      {"Jeanne Dubois", "Jean Dubuis", 3},
      {"Szlachter", "Schlachter", 2},
      // Other languages' spellings of one name.
      {"Jansen", "Janssen", 1},             // Dutch
      {"Ohlsson", "Olsson", 1},             // Swedish
      {"Mikkelsen", "Mikkelson", 1},        // Danish, -sen for -son
      {"Giovanni", "Giovani", 1},           // Italian
      {"Guti\x82rrez", "Gutierres", 1},     // Spanish, the accent and a letter
      {"Fran\x87ois", "Francois", 0},       // French, the cedilla folded
      {"Gro\xe1" "e", "Grosse", 0},          // German sharp s as ss
      {"Kowalski", "Kowalsky", 1},          // Polish, y for i
      {"Nowak", "Novak", 1},                // Polish and Czech
      {"Wojciechowski", "Wojciehowski", 1},
      {"Ivanov", "Ivanova", 1},             // Russian
      {"van der Berg", "van den Berg", 1},
      {"de la Cruz", "de la Crux", 1},
      {"Leopold II", "Leopold III", -1},
      {"Nguyen", "Nguyen Van", -1},
      // Alike by the key alone, but beginning differently.
      {"Jane", "Caen", -1},
      {"France", "Prince", -1},
      {"John", "Son", -1},
      // Alike by the key alone, but too far apart in spelling.
      {"Janet", "Jansmith", -1},
      {"Carey", "Sarah", -1},
      // Numbers and numerals keep names apart.
      {"Henry VII", "Henry VIII", -1},
      {"Louis XIV", "Louis XV", -1},
      {"Smith1", "Smith2", -1},
      {"Smith", "Smith1", -1},
      {"George I", "George", -1},
      // Different words, a different count of words.
      {"King of France", "King of Scotland", -1},
      {"King of France", "Konigsberg", -1},
      {"Mary Ann", "Maryann", 1},
      {"Maria Theresa", "Maria", -1},
      // The root name and names of punctuation only look like nothing.
      {"NAME", "Name", -1},
      {"NAME", "Nami", -1},
      {"?", "-", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LookAlikeEdits(c.a, c.b), c.edits) << c.a << " / " << c.b;
    EXPECT_EQ(LookAlikeEdits(c.b, c.a), c.edits) << c.b << " / " << c.a;
  }
}

TEST(EditCount, CountsChangesAdditionsDropsAndSwaps) {
  EXPECT_EQ(EditCount("smith", "smith"), 0);
  EXPECT_EQ(EditCount("smith", "smyth"), 1);
  EXPECT_EQ(EditCount("smith", "smithe"), 1);
  EXPECT_EQ(EditCount("smith", "mith"), 1);
  EXPECT_EQ(EditCount("smith", "smiht"), 1);
  EXPECT_EQ(EditCount("schmidt", "smith"), 4);
  EXPECT_EQ(EditCount("", "abc"), 3);
}

}  // namespace
}  // namespace quillo
