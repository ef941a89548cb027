// The Daitch-Mokotoff Soundex, written from its published coding chart: a
// word becomes six digits; letter groups are coded by whether they start
// the word, stand before a vowel or elsewhere; a group with two readings
// (C, CH, CK, J, RS, RZ) gives the word a code for each.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "variants/variants.h"

namespace quillo {
namespace {

// One row of the chart. Each column is the digits of that position, "" for
// none; a '|' separates the two readings of a group that has two.
struct Group {
  const char* letters;
  const char* start;
  const char* beforeVowel;
  const char* other;
};

// Longest groups first, so that the first row that matches is the longest.
constexpr Group kChart[] = {
    {"schtsch", "2", "4", "4"},
    {"schtsh", "2", "4", "4"},  {"schtch", "2", "4", "4"},
    {"shtch", "2", "4", "4"},   {"shtsh", "2", "4", "4"},   {"stsch", "2", "4", "4"},
    {"ttsch", "4", "4", "4"},   {"zhdzh", "2", "4", "4"},
    {"shch", "2", "4", "4"},    {"scht", "2", "43", "43"},  {"schd", "2", "43", "43"},
    {"stch", "2", "4", "4"},    {"strz", "2", "4", "4"},    {"strs", "2", "4", "4"},
    {"stsh", "2", "4", "4"},    {"szcz", "2", "4", "4"},    {"szcs", "2", "4", "4"},
    {"ttch", "4", "4", "4"},    {"tsch", "4", "4", "4"},    {"ttsz", "4", "4", "4"},
    {"zdzh", "2", "4", "4"},    {"zsch", "4", "4", "4"},
    {"chs", "5", "54", "54"},   {"csz", "4", "4", "4"},     {"czs", "4", "4", "4"},
    {"drz", "4", "4", "4"},     {"drs", "4", "4", "4"},     {"dsh", "4", "4", "4"},
    {"dsz", "4", "4", "4"},     {"dzh", "4", "4", "4"},     {"dzs", "4", "4", "4"},
    {"sch", "4", "4", "4"},     {"sht", "2", "43", "43"},   {"szt", "2", "43", "43"},
    {"shd", "2", "43", "43"},   {"szd", "2", "43", "43"},   {"tch", "4", "4", "4"},
    {"trz", "4", "4", "4"},     {"trs", "4", "4", "4"},     {"tsh", "4", "4", "4"},
    {"tts", "4", "4", "4"},     {"ttz", "4", "4", "4"},     {"tzs", "4", "4", "4"},
    {"tsz", "4", "4", "4"},     {"zdz", "2", "4", "4"},     {"zhd", "2", "43", "43"},
    {"zsh", "4", "4", "4"},
    {"ai", "0", "1", ""},       {"aj", "0", "1", ""},       {"ay", "0", "1", ""},
    {"au", "0", "7", ""},       {"ch", "5|4", "5|4", "5|4"}, {"ck", "5|45", "5|45", "5|45"},
    {"cz", "4", "4", "4"},      {"cs", "4", "4", "4"},      {"ds", "4", "4", "4"},
    {"dt", "3", "3", "3"},      {"dz", "4", "4", "4"},      {"ei", "0", "1", ""},
    {"ej", "0", "1", ""},       {"ey", "0", "1", ""},       {"eu", "1", "1", ""},
    {"fb", "7", "7", "7"},      {"ia", "1", "", ""},        {"ie", "1", "", ""},
    {"io", "1", "", ""},        {"iu", "1", "", ""},        {"kh", "5", "5", "5"},
    {"ks", "5", "54", "54"},    {"mn", "66", "66", "66"},   {"nm", "66", "66", "66"},
    {"oi", "0", "1", ""},       {"oj", "0", "1", ""},       {"oy", "0", "1", ""},
    {"pf", "7", "7", "7"},      {"ph", "7", "7", "7"},      {"rz", "94|4", "94|4", "94|4"},
    {"rs", "94|4", "94|4", "94|4"}, {"sc", "2", "4", "4"},  {"sd", "2", "43", "43"},
    {"sh", "4", "4", "4"},      {"st", "2", "43", "43"},    {"sz", "4", "4", "4"},
    {"tc", "4", "4", "4"},      {"th", "3", "3", "3"},      {"ts", "4", "4", "4"},
    {"tz", "4", "4", "4"},      {"ue", "0", "", ""},        {"ui", "0", "1", ""},
    {"uj", "0", "1", ""},       {"uy", "0", "1", ""},       {"zd", "2", "43", "43"},
    {"zh", "4", "4", "4"},      {"zs", "4", "4", "4"},
    {"a", "0", "", ""},         {"b", "7", "7", "7"},       {"c", "5|4", "5|4", "5|4"},
    {"d", "3", "3", "3"},       {"e", "0", "", ""},         {"f", "7", "7", "7"},
    {"g", "5", "5", "5"},       {"h", "5", "5", ""},        {"i", "0", "", ""},
    {"j", "1|4", "1|4", "1|4"}, {"k", "5", "5", "5"},       {"l", "8", "8", "8"},
    {"m", "6", "6", "6"},       {"n", "6", "6", "6"},       {"o", "0", "", ""},
    {"p", "7", "7", "7"},       {"q", "5", "5", "5"},       {"r", "9", "9", "9"},
    {"s", "4", "4", "4"},       {"t", "3", "3", "3"},       {"u", "0", "", ""},
    {"v", "7", "7", "7"},       {"w", "7", "7", "7"},       {"x", "5", "54", "54"},
    {"y", "1", "", ""},         {"z", "4", "4", "4"},
};

constexpr size_t kCodeLength = 6;
// Enough for every reading of a 16-letter name; more are dropped.
constexpr size_t kMaxReadings = 16;

bool IsVowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }

// A column of the chart taken apart: up to two readings of up to two digits.
struct Column {
  int count = 0;  // 0: the group gives no code here
  std::string codes[2];
};

struct PreparedGroup {
  std::string letters;
  Column columns[3];  // start, before a vowel, other
};

Column Parse(const char* column) {
  Column parsed;
  for (const char* p = column; *p != '\0';) {
    const char* bar = std::strchr(p, '|');
    const size_t length = bar ? static_cast<size_t>(bar - p) : std::strlen(p);
    parsed.codes[parsed.count++].assign(p, length);
    if (!bar) break;
    p = bar + 1;
  }
  return parsed;
}

// The chart's rows by their first letter, longest first: a word is read
// without walking the whole chart at every letter.
const std::vector<PreparedGroup>& GroupsStartingWith(char letter) {
  static const std::vector<std::vector<PreparedGroup>> byLetter = [] {
    std::vector<std::vector<PreparedGroup>> table(26);
    for (const Group& group : kChart) {
      PreparedGroup prepared{group.letters, {Parse(group.start), Parse(group.beforeVowel), Parse(group.other)}};
      table[static_cast<size_t>(group.letters[0] - 'a')].push_back(std::move(prepared));
    }
    return table;
  }();
  return byLetter[static_cast<size_t>(letter - 'a')];
}

const PreparedGroup& GroupAt(const std::string& letters, size_t at) {
  const std::vector<PreparedGroup>& groups = GroupsStartingWith(letters[at]);
  for (const PreparedGroup& group : groups)
    if (letters.compare(at, group.letters.size(), group.letters) == 0) return group;
  return groups.back();  // the letter alone, always there
}

// A reading under way: its digits so far and the digits of the last group
// that gave any, which a neighbouring group with the same digits repeats.
struct Reading {
  std::string digits;
  const std::string* last = nullptr;
};

void Extend(std::vector<Reading>& readings, const Column& column) {
  if (column.count == 0) {
    // A group without a code parts its neighbours: both are coded.
    for (Reading& reading : readings) reading.last = nullptr;
    return;
  }
  if (column.count == 2) {
    const size_t before = readings.size();
    for (size_t i = 0; i < before && readings.size() < kMaxReadings; ++i) {
      Reading other = readings[i];
      if (!other.last || *other.last != column.codes[1]) other.digits += column.codes[1];
      other.last = &column.codes[1];
      readings.push_back(std::move(other));
    }
    for (size_t i = 0; i < before; ++i) {
      Reading& reading = readings[i];
      if (!reading.last || *reading.last != column.codes[0]) reading.digits += column.codes[0];
      reading.last = &column.codes[0];
    }
    return;
  }
  for (Reading& reading : readings) {
    if (!reading.last || *reading.last != column.codes[0]) reading.digits += column.codes[0];
    reading.last = &column.codes[0];
  }
}

}  // namespace

std::vector<uint32_t> DaitchMokotoffCodes(const std::string& word) {
  std::string letters;
  for (char c : word)
    if (c >= 'a' && c <= 'z') letters.push_back(c);
  std::vector<Reading> readings(1);
  size_t at = 0;
  while (at < letters.size()) {
    const PreparedGroup& group = GroupAt(letters, at);
    const size_t next = at + group.letters.size();
    const int place = at == 0 ? 0 : next < letters.size() && IsVowel(letters[next]) ? 1 : 2;
    Extend(readings, group.columns[place]);
    at = next;
  }
  std::vector<uint32_t> codes;
  for (Reading& reading : readings) {
    reading.digits.resize(kCodeLength, '0');
    uint32_t code = 0;
    for (char digit : reading.digits) code = code * 10 + static_cast<uint32_t>(digit - '0');
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
  }
  return codes;
}

}  // namespace quillo
