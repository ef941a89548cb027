// paf-sample: writes a made-up but realistic PAF 2 database (NAME2.DAT,
// INDIV2.DAT, MARR2.DAT) into a directory, the same bytes for the same seed.
//
// The name table reads like one that grew over years of data entry: names in
// entry order, case variants and misspellings of the same name, Mc and Mac
// names, particles, hyphens, apostrophes and code page 437 letters, the root
// name NAME as record 1 and names that nothing refers to any more. The
// individuals and marriages refer to names by role, and a few of them carry
// what an old database carries: deleted records, packed fields holding
// 00 00 00 02, and references of 0 or beyond the name table.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <iterator>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/ascii.h"
#include "gedcom/gedcom.h"
#include "gedcom/gunzip.h"
#include "paf/paf.h"
#include "platform/platform.h"

namespace {

using quillo::EncodeNameTableHeader;
using quillo::EncodeNameTableRecord;
using quillo::EncodeWord;

constexpr const char* kVersion = "7.0";
constexpr int kExitUsage = 2;

// splitmix64: the same sequence on every platform and library, which
// std:: distributions do not promise.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n-1; n > 0.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
  // True with the given chance in a thousand.
  bool PerMille(uint32_t chance) { return Below(1000) < chance; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) { return items[Below(static_cast<uint32_t>(items.size()))]; }

 private:
  uint64_t state_;
};

enum class Kind { kSurname, kGiven, kTitle, kPlace, kOther };

// --- Word lists --------------------------------------------------------

const std::vector<std::string> kSurnames = {
    "Smith", "Johnson", "Williams", "Brown", "Jones", "Miller", "Davis", "Wilson", "Anderson",
    "Taylor", "Thomas", "Moore", "Martin", "Jackson", "Thompson", "White", "Harris", "Clark",
    "Lewis", "Robinson", "Walker", "Young", "Allen", "King", "Wright", "Scott", "Hill", "Green",
    "Adams", "Baker", "Nelson", "Carter", "Mitchell", "Roberts", "Turner", "Phillips", "Campbell",
    "Parker", "Evans", "Edwards", "Collins", "Stewart", "Morris", "Murphy", "Cook", "Rogers",
    "Morgan", "Peterson", "Cooper", "Reed", "Bailey", "Bell", "Kelly", "Howard", "Ward", "Cox",
    "Richardson", "Wood", "Watson", "Brooks", "Bennett", "Gray", "Hughes", "Price", "Jensen",
    "Larsen", "Nielsen", "Hansen", "Olsen", "Christensen", "Sorensen", "Pratt", "Kimball",
    "Snow", "Richards", "Woodruff", "Fletcher", "Chamberlain", "Whitaker", "Ashby", "Holbrook",
    "Pendleton", "Fairbanks", "Lindquist", "Bergstrom", "Schmidt", "Schneider", "Fischer",
    "Weber", "Wagner", "Becker", "Hoffmann", "Koch", "Richter", "Klein", "Wolf", "Jansen",
    "de Vries", "Bakker", "Visser", "Dubois", "Lefebvre", "Moreau", "Laurent", "Rossi",
    "Romano", "Garcia", "Martinez", "Lopez", "Gonzalez", "Hernandez", "Perez", "Sanchez",
    "Evans", "Llewellyn", "Pugh", "Griffiths", "Vaughan", "Cadwallader", "Ferguson", "Murray",
    "Cameron", "Fraser", "Sinclair", "Ogilvie", "Gallagher", "Sullivan", "Fitzgerald",
};

// Names whose spelling shows the cases the capitalization rules care about.
const std::vector<std::string> kShapedSurnames = {
    "Smith", "SMITH", "Smyth", "Smythe", "smith", "Jonson", "JOHNSON", "Thomsen",
    "McDonald", "MCDONALD", "Mcdonald", "mcdonald", "McKay", "Mckay", "McBride", "McIntosh",
    "McLaughlin", "McNeil", "MacKenzie", "Mackenzie", "MacDonald", "Macdonald", "MacLeod",
    "Macleod", "MacArthur", "MACARTHUR", "MacGregor", "Machado", "Mackey", "Macy",
    "van Dyke", "Van Dyke", "VAN DYKE", "van der Berg", "Van Buren", "van Houten",
    "de la Cruz", "De La Cruz", "de la Mare", "de la Torre", "von Braun", "Von Trapp",
    "le Blanc", "LeBlanc", "du Pont", "DuPont", "di Stefano", "St. John", "St. Clair",
    "O'Brien", "O'BRIEN", "o'brien", "O'Neil", "O'Neill", "D'Arcy", "d'Arcy", "O'Connor",
    "Smith-Jones", "Bowes-Lyon", "Lloyd-George", "Parry-Williams", "Fox-Strangways",
    "ap Rhys", "Fitz-Hugh", "Mac Donald", "Mc Kay",
    "M\x81ller", "MUELLER", "Mueller", "Muller", "Schr\x94" "der", "Schroeder", "J\x84ger",
    "Jaeger", "Mu\xA4oz", "Pe\xA4" "a", "Ib\xA0\xA4" "ez", "L\x94vgren", "Bj\x94rk",
    "\x8Fngstr\x94m", "Ekstr\x94m", "D\x81rr", "Gr\x81n", "K\x94hler", "Fran\x87ois",
    "Lef\x8Avre", "B\x82langer", "Th\x82riault", "C\x93t\x82", "Garc\xA1" "a",
};

const std::vector<std::string> kGivenNames = {
    "John", "Mary", "William", "Elizabeth", "James", "Sarah", "Thomas", "Ann", "George",
    "Margaret", "Joseph", "Hannah", "Charles", "Martha", "Samuel", "Jane", "Henry", "Emma",
    "Robert", "Catherine", "Edward", "Alice", "Richard", "Susannah", "Peter", "Maria", "Hans",
    "Anna", "Karl", "Johanna", "Lars", "Kirsten", "Niels", "Ingrid", "Pierre", "Marie", "Jean",
    "Louise", "Giovanni", "Lucia", "Juan", "Rosa", "Heinrich", "Wilhelmina", "Eliza", "Lydia",
    "Ezra", "Hyrum", "Parley", "Orson", "Heber", "Lorenzo", "Abigail", "Rebecca", "Rachel",
    "Benjamin", "Daniel", "David", "Isaac", "Jacob", "Nathaniel", "Zebedee", "Amos", "Caleb",
    "Moses", "Esther", "Ruth", "Naomi", "Phoebe", "Clarissa", "Harriet", "Lucinda", "Matilda",
    "Christian", "Frederik", "Mette", "Karen", "Sophie", "Greta", "Olaf", "Sven", "Astrid",
    "Francis", "Agnes", "Bridget", "Patrick", "Michael", "Ellen", "Nora", "Owen", "Gwen",
    "Rhys", "Dafydd", "Angus", "Duncan", "Isobel", "Flora", "Hamish", "Archibald", "Effie",
    "Mary Ann", "Sarah Jane", "John Henry", "Anna Maria", "Jean-Baptiste", "Marie-Louise",
    "J\x81rgen", "Bj\x94rn", "Ren\x82", "Ren\x82" "e", "Jos\x82", "Andr\x82", "Z\x94" "e",
    "Ang\x82lique", "Hel\x82ne", "S\x94ren", "Mar\xA1" "a", "Jes\xA3s", "In\x82s",
};

const std::vector<std::string> kTitles = {
    "Jr.", "Sr.", "Dr.", "Rev.", "Capt.", "Col.", "Sir", "Lady", "II", "III", "IV", "Esq.",
    "Prof.", "Gen.", "Lt.", "Sgt.", "Bishop", "Elder", "Hon.", "JR", "jr.", "SR", "Judge",
    "Major", "Deacon", "Dame", "Lord", "Count", "Baron", "Mrs.",
};

const std::vector<std::string> kPlaces = {
    "Salt Lake City", "Provo", "Ogden", "Logan", "St. George", "Nauvoo", "Kirtland", "Boston",
    "Philadelphia", "New York", "Baltimore", "Richmond", "Charleston", "London", "Liverpool",
    "Manchester", "Birmingham", "Bristol", "Cardiff", "Swansea", "Glasgow", "Edinburgh",
    "Aberdeen", "Dublin", "Cork", "Belfast", "Copenhagen", "Aarhus", "Odense", "Aalborg",
    "Oslo", "Bergen", "Trondheim", "Stockholm", "G\x94teborg", "Malm\x94", "Uppsala",
    "Hamburg", "Bremen", "M\x81nchen", "K\x94ln", "D\x81sseldorf", "Z\x81rich", "Bern",
    "Gen\x8Ave", "Amsterdam", "Rotterdam", "Utrecht", "Antwerpen", "Li\x8Age", "Paris",
    "Lyon", "Qu\x82" "bec", "Montr\x82" "al", "Toronto", "Sydney", "Auckland", "Utah",
    "Idaho", "Arizona", "Nevada", "Wyoming", "Ohio", "Illinois", "Missouri", "Iowa",
    "Massachusetts", "Pennsylvania", "Virginia", "New Jersey", "Vermont", "Yorkshire",
    "Lancashire", "Kent", "Devon", "Cornwall", "Norfolk", "Suffolk", "Essex", "Sussex",
    "Glamorgan", "Lanarkshire", "Fife", "County Cork", "Sj\x91lland", "Fyn", "Jylland",
    "Sk\x86ne", "Bayern", "Baden", "Hessen", "Salt Lake", "Utah Co.", "Cache", "Weber",
    "Davis", "Sanpete", "Sevier", "Iron", "Washington", "England", "Wales", "Scotland",
    "Ireland", "Denmark", "Norway", "Sweden", "Germany", "Switzerland", "Netherlands",
    "France", "Canada", "USA", "U.S.A.", "ENGLAND", "england", "Engalnd", "Denamrk",
    "Pensylvania", "Massachusets", "Fort Wayne", "Council Bluffs", "Winter Quarters",
    "Spanish Fork", "American Fork", "Pleasant Grove", "Cedar City", "Manti",
};

const std::vector<std::string> kOthers = {
    "Farmer", "Blacksmith", "Carpenter", "Miner", "Merchant", "Weaver", "Tailor", "Cooper",
    "Laborer", "Schoolteacher", "Shoemaker", "Sea Captain", "Stillborn", "Twin", "Adopted",
    "Infant", "Unknown", "Living", "Deceased", "Of Record", "Census 1850", "Census 1880",
    "Parish Register", "Family Bible", "Pioneer 1847", "Handcart Co.", "Emigrant",
    "FARMER", "farmer", "Farmar",
};

// Pieces of made-up surnames and places for tables larger than the lists.
const std::vector<std::string> kStems = {
    "Ash", "Black", "Brad", "Brook", "Bur", "Cal", "Car", "Chad", "Dal", "Dun", "El", "Fair",
    "Fen", "Gar", "Glen", "Hal", "Har", "Hart", "Hol", "Kings", "Lang", "Lind", "Mar", "Mil",
    "Mor", "New", "Nor", "Oak", "Pen", "Ren", "Ros", "Rut", "Sal", "Shel", "Stan", "Stock",
    "Thorn", "Wal", "War", "Wes", "Whit", "Win", "Wood", "Bing", "Cran", "Dray", "Ell", "Farn",
    "Gold", "Hamp", "Ing", "Kel", "Lock", "Mad", "Nash", "Pem", "Quin", "Rad", "Sher", "Tal",
    "Upt", "Ver", "Wick", "York", "Ald", "Bel", "Cor", "Dor", "Ever", "Frank", "Gil", "Hen",
    "Ives", "Jar", "Kim", "Lam", "Mont", "Nel", "Orm", "Pell", "Ship", "Stone", "Hather",
    "Bram", "Crom", "Sut", "Trow", "Ux", "Yar",
};
const std::vector<std::string> kEndings = {
    "ford", "ley", "ton", "wood", "field", "well", "worth", "by", "ham", "stead", "bury",
    "man", "son", "sen", "er", "ing", "more", "dale", "hurst", "combe", "ridge", "brook",
    "croft", "shaw", "wick", "land", "ow", "ard", "ell", "ett", "ins", "ock", "mer", "sley",
    "don", "cott", "bridge", "thorpe", "gate", "holm", "stone", "ville", "burg",
};
const std::vector<std::string> kPlaceForms = {"%", "%", "%", "% Creek", "Fort %", "% Co.",
                                              "%port", "% Fork", "St. %", "% Valley", "North %",
                                              "East %", "% Hill"};

// --- Making names ------------------------------------------------------

std::string Upper(std::string text) { return quillo::AsciiUpper(std::move(text)); }

std::string Lower(std::string text) { return quillo::AsciiLower(std::move(text)); }

// A plausible slip of the pen: a doubled, dropped or swapped letter, or one
// of the spellings that clerks mixed up.
std::string Misspell(const std::string& text, Random& random) {
  static const std::vector<std::pair<std::string, std::string>> swaps = {
      {"i", "y"}, {"y", "i"}, {"ph", "f"}, {"ck", "k"}, {"s", "z"}, {"z", "s"}, {"e", "a"},
      {"sen", "son"}, {"son", "sen"}, {"th", "t"}, {"c", "k"}, {"ie", "ei"}, {"ll", "l"}};
  std::string out = text;
  if (out.size() < 3) return out + out.back();
  switch (random.Below(5)) {
    case 0:
    case 4: {
      const auto& [from, to] = random.Pick(swaps);
      const size_t at = out.find(from, 1);
      if (at != std::string::npos) return out.replace(at, from.size(), to);
      [[fallthrough]];
    }
    case 1: {
      // A doubled letter, but never a third one in a row.
      const size_t at = 1 + random.Below(static_cast<uint32_t>(out.size() - 1));
      const bool doubled = out[at] == out[at - 1] || (at + 1 < out.size() && out[at] == out[at + 1]);
      return doubled ? out.erase(at, 1) : out.insert(at, 1, out[at]);
    }
    case 2: {
      const size_t at = 1 + random.Below(static_cast<uint32_t>(out.size() - 1));
      return out.erase(at, 1);
    }
    default: {
      const size_t at = 1 + random.Below(static_cast<uint32_t>(out.size() - 2));
      std::swap(out[at], out[at + 1]);
      return out;
    }
  }
}

// Case as it was typed: mostly as written, often all capitals, now and then
// all small letters.
std::string TypedCase(const std::string& text, Random& random) {
  const uint32_t roll = random.Below(100);
  if (roll < 18) return Upper(text);
  if (roll < 23) return Lower(text);
  return text;
}

std::string MadeUpSurname(Random& random) {
  std::string name = random.Pick(kStems) + random.Pick(kEndings);
  switch (random.Below(12)) {
    case 0: return "Mc" + name;
    case 1: return "Mac" + name;
    case 2: return "O'" + name;
    case 3: return name + "-" + random.Pick(kStems) + random.Pick(kEndings);
    case 4: return "van " + name;
    default: return name;
  }
}

std::string MakeName(Kind kind, Random& random) {
  switch (kind) {
    case Kind::kSurname: {
      const uint32_t roll = random.Below(100);
      if (roll < 40) return TypedCase(random.Pick(kSurnames), random);
      if (roll < 52) return random.Pick(kShapedSurnames);
      if (roll < 62) return TypedCase(Misspell(random.Pick(kSurnames), random), random);
      return TypedCase(MadeUpSurname(random), random);
    }
    case Kind::kGiven: {
      const uint32_t roll = random.Below(100);
      if (roll < 65) return TypedCase(random.Pick(kGivenNames), random);
      if (roll < 78) return TypedCase(Misspell(random.Pick(kGivenNames), random), random);
      // Given names made of a first name and a second one.
      const std::string first = random.Pick(kGivenNames);
      const std::string second = random.Pick(kGivenNames);
      return first == second ? first : first + " " + second;
    }
    case Kind::kTitle:
      return random.Pick(kTitles);
    case Kind::kPlace: {
      const uint32_t roll = random.Below(100);
      if (roll < 45) return TypedCase(random.Pick(kPlaces), random);
      if (roll < 52) return Misspell(random.Pick(kPlaces), random);
      std::string form = random.Pick(kPlaceForms);
      const std::string stem = random.Pick(kStems) + random.Pick(kEndings);
      return TypedCase(form.replace(form.find('%'), 1, stem), random);
    }
    case Kind::kOther:
      return random.PerMille(800) ? random.Pick(kOthers)
                                  : Misspell(random.Pick(kOthers), random);
  }
  return {};
}

struct Name {
  std::string text;
  Kind kind;
};

// Compares as the name search tree does: 16 blank-padded characters, a..z
// as A..Z, every other byte by its code.
std::string TreeKey(const std::string& text) {
  std::string key = Upper(text.substr(0, 16));
  key.resize(16, ' ');
  return key;
}

// Names 2..count in entry order; record 1 is the root name.
std::vector<Name> MakeNameTable(uint32_t count, Random& random) {
  std::vector<Name> table;
  if (count == 0) return table;
  table.push_back({"NAME", Kind::kOther});
  std::unordered_set<std::string> seen = {"NAME"};
  const std::string rootKey = TreeKey("NAME");
  auto add = [&](const std::string& text, Kind kind) {
    if (text.empty() || text.size() > 16 || TreeKey(text) == rootKey) return;
    if (seen.insert(text).second) table.push_back({text, kind});
  };
  // Every shaped surname appears when there is room, so even a small table
  // shows all the cases.
  for (const std::string& text : kShapedSurnames) {
    if (table.size() >= count / 5 + 1) break;
    add(text, Kind::kSurname);
  }
  // A mix by role, roughly as a family file has them.
  uint32_t misses = 0;
  while (table.size() < count && misses < 200000) {
    const uint32_t roll = random.Below(100);
    const Kind kind = roll < 45   ? Kind::kSurname
                      : roll < 70 ? Kind::kGiven
                      : roll < 92 ? Kind::kPlace
                      : roll < 96 ? Kind::kTitle
                                  : Kind::kOther;
    const size_t before = table.size();
    add(MakeName(kind, random), kind);
    misses = table.size() == before ? misses + 1 : 0;
  }
  // The random mix repeats itself in huge tables; made-up double-barrelled
  // surnames are enough to fill any table.
  for (size_t a = 0; table.size() < count && a < kStems.size() * kEndings.size(); ++a) {
    for (size_t b = 0; table.size() < count && b < kStems.size(); ++b) {
      add(kStems[a % kStems.size()] + kEndings[a / kStems.size()] + "-" + kStems[b],
          Kind::kSurname);
    }
  }
  // Entry order: the root first, everything else as it came over the years.
  for (size_t i = table.size() - 1; i > 1; --i) {
    std::swap(table[i], table[1 + random.Below(static_cast<uint32_t>(i))]);
  }
  return table;
}

// Links of a balanced search tree rooted at record 1 (the root name). Names
// are numbered from 1; links[k] = {left, right}.
std::vector<std::pair<uint16_t, uint16_t>> BuildTree(const std::vector<Name>& table) {
  std::vector<std::pair<uint16_t, uint16_t>> links(table.size() + 1, {0, 0});
  if (table.empty()) return links;
  std::vector<std::string> keys(table.size() + 1);
  for (size_t k = 1; k <= table.size(); ++k) keys[k] = TreeKey(table[k - 1].text);
  std::vector<uint32_t> before, after;
  for (uint32_t k = 2; k <= table.size(); ++k) (keys[k] < keys[1] ? before : after).push_back(k);
  auto byKey = [&](uint32_t a, uint32_t b) { return keys[a] < keys[b] || (keys[a] == keys[b] && a < b); };
  std::sort(before.begin(), before.end(), byKey);
  std::sort(after.begin(), after.end(), byKey);
  // The middle of each range becomes the subtree's top.
  auto build = [&](auto& self, const std::vector<uint32_t>& sorted, size_t lo, size_t hi) -> uint16_t {
    if (lo >= hi) return 0;
    const size_t mid = lo + (hi - lo) / 2;
    const uint32_t node = sorted[mid];
    links[node].first = self(self, sorted, lo, mid);
    links[node].second = self(self, sorted, mid + 1, hi);
    return static_cast<uint16_t>(node);
  };
  links[1].first = build(build, before, 0, before.size());
  links[1].second = build(build, after, 0, after.size());
  return links;
}

// --- Records -------------------------------------------------------------

struct Options {
  uint64_t seed = 1;
  uint32_t names = 300;
  uint32_t individuals = 400;
  uint32_t marriages = 150;
  bool countsGiven = false;
  std::string gedcomFile;  // empty: a made-up database
  double capitals = 0;     // the share of names written in capitals
  std::string directory;
};

// The names that records may refer to, by role; unused names are in none.
struct UsedNames {
  std::vector<uint16_t> byKind[5];
  uint32_t nameCount = 0;
};

UsedNames ChooseUsedNames(const std::vector<Name>& table, Random& random) {
  UsedNames used;
  used.nameCount = static_cast<uint32_t>(table.size());
  // The root and about one name in twelve are left without any use.
  for (uint32_t k = 2; k <= table.size(); ++k) {
    if (random.Below(12) == 0) continue;
    used.byKind[static_cast<int>(table[k - 1].kind)].push_back(static_cast<uint16_t>(k));
  }
  return used;
}

// A reference to a name of the role, or sometimes the damage an old file
// shows: a NameNumber beyond the table.
uint16_t Reference(const UsedNames& used, Kind kind, Random& random) {
  const auto& pool = used.byKind[static_cast<int>(kind)];
  if (used.nameCount < 65535 && random.PerMille(4)) {
    switch (random.Below(3)) {
      case 0: return static_cast<uint16_t>(used.nameCount + 1);
      case 1: return 0xFFFF;
      default: return static_cast<uint16_t>(used.nameCount + 1 + random.Below(65535 - used.nameCount));
    }
  }
  return pool.empty() ? 0 : random.Pick(pool);
}

void PutReference(uint8_t* record, int offset, uint16_t value) { EncodeWord(value, record + offset); }

// A packed field: mostly a date-like value or zeros, and now and then the
// values that the rewrite has to tell apart.
void PutPacked(uint8_t* record, int offset, int width, bool present, Random& random) {
  uint8_t* field = record + offset;
  std::memset(field, 0, static_cast<size_t>(width));
  const uint32_t roll = random.Below(1000);
  if (roll < 50) {
    field[width - 1] = 2;
  } else if (roll < 65) {
    field[width - 2] = 2;  // 00 00 02 00: not the special value
  } else if (roll < 80) {
    field[width - 1] = 1;
  } else if (present) {
    for (int i = 0; i < width; ++i) field[i] = static_cast<uint8_t>(random.Below(256));
  }
}

void PutHeader(uint32_t count, uint8_t* record, int size) {
  std::memset(record, ' ', static_cast<size_t>(size));
  EncodeNameTableHeader(count, record);
  // Bytes the program only carries through: give them something to carry.
  if (size > 24) {
    EncodeWord(count, record + 21);
    record[23] = 0x01;
  }
}

std::vector<uint8_t> MakeIndividuals(const Options& options, const UsedNames& used, Random& random) {
  const int size = quillo::kIndividualRecordSize;
  std::vector<uint8_t> file(static_cast<size_t>(size) * (options.individuals + 1), 0);
  PutHeader(options.individuals, file.data(), size);
  for (uint32_t i = 1; i <= options.individuals; ++i) {
    uint8_t* r = file.data() + static_cast<size_t>(i) * size;
    const auto& f = quillo::IndividualNameFields;
    if (!random.PerMille(30)) PutReference(r, f[0], Reference(used, Kind::kSurname, random));
    if (!random.PerMille(40)) PutReference(r, f[1], Reference(used, Kind::kGiven, random));
    if (random.PerMille(450)) PutReference(r, f[2], Reference(used, Kind::kGiven, random));
    if (random.PerMille(80)) PutReference(r, f[3], Reference(used, Kind::kGiven, random));
    if (random.PerMille(50)) PutReference(r, f[4], Reference(used, Kind::kTitle, random));
    // Four events (birth, christening, death, burial), each with a town,
    // county, state and country; each event has its date in a packed field.
    static constexpr uint32_t kEventChance[4] = {800, 400, 500, 350};
    for (int event = 0; event < 4; ++event) {
      const bool present = random.PerMille(kEventChance[event]);
      if (present) {
        for (int level = 0; level < 4; ++level) {
          if (level == 0 || random.PerMille(700)) {
            PutReference(r, f[5 + event * 4 + level], Reference(used, Kind::kPlace, random));
          }
        }
      }
      PutPacked(r, quillo::IndividualPackedFields[event].offset,
                quillo::IndividualPackedFields[event].width, present, random);
    }
    static constexpr uint32_t kOtherChance[3] = {100, 30, 10};
    for (int k = 0; k < 3; ++k) {
      const bool present = random.PerMille(kOtherChance[k]);
      if (present) PutReference(r, f[21 + k], Reference(used, Kind::kOther, random));
      PutPacked(r, quillo::IndividualPackedFields[4 + k].offset,
                quillo::IndividualPackedFields[4 + k].width, present, random);
    }
    // The family links, an identifier and the sex: opaque to the program.
    if (options.marriages > 0) {
      EncodeWord(random.Below(options.marriages + 1), r + 74);
      EncodeWord(random.PerMille(500) ? random.Below(options.marriages + 1) : 0, r + 76);
    }
    EncodeWord(random.PerMille(600) ? random.Below(options.individuals + 1) : 0, r + 78);
    std::snprintf(reinterpret_cast<char*>(r + 80), 11, "%-10u", 10000 + random.Below(90000));
    r[90] = random.Below(2) ? 'M' : 'F';
    r[91] = 0;
    r[quillo::kIndividualStatusOffset] = random.PerMille(30) ? quillo::kDeletedStatus : 0;
  }
  return file;
}

std::vector<uint8_t> MakeMarriages(const Options& options, const UsedNames& used, Random& random) {
  const int size = quillo::kMarriageRecordSize;
  std::vector<uint8_t> file(static_cast<size_t>(size) * (options.marriages + 1), 0);
  PutHeader(options.marriages, file.data(), size);
  const uint32_t people = options.individuals + 1;
  for (uint32_t m = 1; m <= options.marriages; ++m) {
    uint8_t* r = file.data() + static_cast<size_t>(m) * size;
    EncodeWord(random.Below(people), r + 0);  // husband
    EncodeWord(random.Below(people), r + 2);  // wife
    EncodeWord(random.PerMille(700) ? random.Below(people) : 0, r + 4);  // first child
    const bool married = random.PerMille(600);
    PutPacked(r, quillo::MarriagePackedFields[0].offset, quillo::MarriagePackedFields[0].width,
              married, random);
    const auto& f = quillo::MarriageNameFields;
    if (married) {
      for (int level = 0; level < 4; ++level) {
        if (level == 0 || random.PerMille(650)) PutReference(r, f[level], Reference(used, Kind::kPlace, random));
      }
    }
    const bool other = random.PerMille(60);
    if (other) PutReference(r, f[4], Reference(used, Kind::kOther, random));
    PutPacked(r, quillo::MarriagePackedFields[1].offset, quillo::MarriagePackedFields[1].width,
              other, random);
    EncodeWord(random.PerMille(200) ? random.Below(options.marriages + 1) : 0, r + 23);
    EncodeWord(random.PerMille(200) ? random.Below(options.marriages + 1) : 0, r + 25);
    r[quillo::kMarriageStatusOffset] = random.PerMille(30) ? quillo::kDeletedStatus : 0;
  }
  return file;
}

std::vector<uint8_t> MakeNameFile(const std::vector<Name>& table) {
  const int size = quillo::kNameTableRecordSize;
  std::vector<uint8_t> file(static_cast<size_t>(size) * (table.size() + 1), 0);
  EncodeNameTableHeader(static_cast<uint32_t>(table.size()), file.data());
  const auto links = BuildTree(table);
  for (size_t k = 1; k <= table.size(); ++k) {
    EncodeNameTableRecord(links[k].first, table[k - 1].text, links[k].second,
                          file.data() + k * size);
  }
  return file;
}

// --- A database from a GEDCOM file --------------------------------------------

// How PAF 2 keeps a person: field 1 the surname, 2 to 4 the given names, 5
// the title, then four places of four levels each (town, county, state,
// country) for birth, christening, death and burial; a marriage keeps its
// place in fields 1 to 4. A field holds one name record's text of at most 16
// characters.
constexpr size_t kNameLength = 16;
constexpr int kGivenFields = 3;
constexpr int kPlaceLevels = 4;

// A PAF 2.2 export joins the words of one field with an underscore, as in
// Edward_VII; blanks around a field's text are no part of it.
std::string FieldText(std::string text) {
  std::replace(text.begin(), text.end(), '_', ' ');
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  // Blanks inside stay single, as a PAF user typed them.
  std::string out;
  for (char c : text) {
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  }
  out.resize(std::min(out.size(), kNameLength));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Given names word by word; a nickname in quotes or brackets, such as
// (Rose Marie), stays one field.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  size_t at = 0;
  while ((at = text.find_first_not_of(' ', at)) != std::string::npos) {
    size_t end = std::min(text.find(' ', at), text.size());
    const char open = text[at];
    const char close = open == '(' ? ')' : open == '"' ? '"' : 0;
    if (close != 0 && text.find(close, at + 1) != std::string::npos && text[end - 1] != close) {
      end = std::min(text.find(' ', text.find(close, at + 1)), text.size());
    }
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

struct PafPerson {
  std::string surname, title;
  std::string given[kGivenFields];
};

// "given names /surname/ suffix": one given name a field, the rest in the
// last one; the suffix (Jr., III) is the title, else TITL is.
PafPerson SplitName(const std::string& name, const std::string& title) {
  PafPerson out;
  const size_t open = name.find('/');
  const size_t close = open == std::string::npos ? std::string::npos : name.find('/', open + 1);
  const std::string given = name.substr(0, open);
  if (open != std::string::npos) {
    out.surname = FieldText(name.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
  }
  const std::string suffix = close == std::string::npos ? std::string() : FieldText(name.substr(close + 1));
  out.title = suffix.empty() ? FieldText(title) : suffix;
  const std::vector<std::string> words = Words(given);
  for (size_t w = 0; w < words.size(); ++w) {
    std::string& field = out.given[std::min<size_t>(w, kGivenFields - 1)];
    field += (field.empty() ? "" : " ") + words[w];
  }
  for (std::string& field : out.given) field = FieldText(field);
  return out;
}

// Levels separated by commas. More than four: empty levels go first, then
// the leading ones share the town's field, so the country stays last. Two
// passes over the text and no list of its levels, so a place of millions
// of commas costs no more than its length.
std::array<std::string, kPlaceLevels> SplitPlace(const std::string& place) {
  auto forEachLevel = [&](auto&& visit) {
    for (size_t at = 0;;) {
      const size_t comma = place.find(',', at);
      visit(std::string_view(place).substr(at, comma == std::string::npos ? std::string::npos : comma - at));
      if (comma == std::string::npos) return;
      at = comma + 1;
    }
  };
  auto isEmpty = [](std::string_view level) { return level.find_first_not_of(" _") == std::string_view::npos; };
  size_t levels = 0, empty = 0;
  forEachLevel([&](std::string_view level) {
    ++levels;
    empty += isEmpty(level);
  });
  // The empty levels dropped, from the first on, while there are too many.
  size_t toDrop = levels > kPlaceLevels ? std::min(empty, levels - kPlaceLevels) : 0;
  const size_t kept = levels - toDrop;
  const size_t shared = kept > kPlaceLevels ? kept - kPlaceLevels + 1 : 1;  // levels in the first field
  std::array<std::string, kPlaceLevels> out;
  size_t index = 0;
  forEachLevel([&](std::string_view level) {
    if (toDrop > 0 && isEmpty(level)) {
      --toDrop;
      return;
    }
    const std::string text = FieldText(std::string(level));
    if (index < shared) {
      out[0] = index == 0 ? text : FieldText(out[0] + ", " + text);
    } else {
      out[index - shared + 1] = text;
    }
    ++index;
  });
  return out;
}

// The name table in the order texts first appear; record 1 is the root.
class NameTable {
 public:
  NameTable() { Number("NAME", Kind::kOther); }
  // The NameNumber of a text, added when new; 0 for an empty text.
  uint32_t Number(const std::string& text, Kind kind) {
    if (text.empty()) return 0;
    const auto [at, added] = numbers_.emplace(text, static_cast<uint32_t>(names_.size() + 1));
    if (added) names_.push_back({text, kind});
    return at->second;
  }
  const std::vector<Name>& Names() const { return names_; }
  std::vector<Name>& Names() { return names_; }

 private:
  std::vector<Name> names_;
  std::unordered_map<std::string, uint32_t> numbers_;
};

struct Database {
  std::vector<Name> names;
  std::vector<uint8_t> individuals, marriages;
};

bool BuildFromGedcom(const gedcom::File& file, Database& out, std::string& error) {
  const uint32_t people = static_cast<uint32_t>(file.people.size());
  const uint32_t families = static_cast<uint32_t>(file.families.size());
  if (people > quillo::kMaxNameCount || families > quillo::kMaxNameCount) {
    error = "more than 65535 people or families: PAF 2 cannot hold them";
    return false;
  }
  NameTable table;
  // References are kept as numbers until the table is complete: a number
  // beyond 65535 means the file has too many distinct texts.
  bool tooMany = false;
  auto put = [&](uint8_t* record, int offset, const std::string& text, Kind kind) {
    const uint32_t number = table.Number(text, kind);
    if (number > quillo::kMaxNameCount) tooMany = true;
    else EncodeWord(number, record + offset);
  };

  const int isize = quillo::kIndividualRecordSize;
  out.individuals.assign(static_cast<size_t>(isize) * (people + 1), 0);
  PutHeader(people, out.individuals.data(), isize);
  // The next child of the same parents, for each person.
  std::vector<uint32_t> nextSibling(people + 1, 0);
  for (const gedcom::Family& family : file.families) {
    for (size_t c = 0; c + 1 < family.children.size(); ++c) {
      nextSibling[static_cast<size_t>(family.children[c])] = static_cast<uint32_t>(family.children[c + 1]);
    }
  }
  const auto& f = quillo::IndividualNameFields;
  for (uint32_t i = 1; i <= people; ++i) {
    const gedcom::Person& person = file.people[i - 1];
    uint8_t* r = out.individuals.data() + static_cast<size_t>(i) * isize;
    // Each value is decoded where it is used and not kept.
    const PafPerson name = SplitName(gedcom::Value(file, person.name), gedcom::Value(file, person.title));
    put(r, f[0], name.surname, Kind::kSurname);
    for (int g = 0; g < kGivenFields; ++g) put(r, f[1 + g], name.given[g], Kind::kGiven);
    put(r, f[4], name.title, Kind::kTitle);
    for (int event = 0; event < gedcom::kEventCount; ++event) {
      const auto levels = SplitPlace(gedcom::Value(file, person.places[static_cast<size_t>(event)]));
      for (int level = 0; level < kPlaceLevels; ++level) {
        put(r, f[5 + event * kPlaceLevels + level], levels[static_cast<size_t>(level)], Kind::kPlace);
      }
    }
    EncodeWord(static_cast<uint32_t>(person.ownFamily), r + 74);
    EncodeWord(static_cast<uint32_t>(person.parentFamily), r + 76);
    EncodeWord(nextSibling[i], r + 78);
    std::snprintf(reinterpret_cast<char*>(r + 80), 11, "%-10u", i);
    r[90] = static_cast<uint8_t>(person.sex);
    r[91] = 0;
  }

  const int msize = quillo::kMarriageRecordSize;
  out.marriages.assign(static_cast<size_t>(msize) * (families + 1), 0);
  PutHeader(families, out.marriages.data(), msize);
  for (uint32_t m = 1; m <= families; ++m) {
    const gedcom::Family& family = file.families[m - 1];
    uint8_t* r = out.marriages.data() + static_cast<size_t>(m) * msize;
    EncodeWord(static_cast<uint32_t>(family.husband), r + 0);
    EncodeWord(static_cast<uint32_t>(family.wife), r + 2);
    EncodeWord(family.children.empty() ? 0 : static_cast<uint32_t>(family.children.front()), r + 4);
    const auto levels = SplitPlace(gedcom::Value(file, family.marriagePlace));
    for (int level = 0; level < kPlaceLevels; ++level) {
      put(r, quillo::MarriageNameFields[static_cast<size_t>(level)], levels[static_cast<size_t>(level)],
          Kind::kPlace);
    }
  }
  if (tooMany) {
    error = "more than 65535 distinct names: PAF 2 cannot hold them";
    return false;
  }
  out.names = table.Names();
  return true;
}

// Writes the given share of the names, the root aside, in capitals, as many
// users typed them; the random sequence picks the names.
void TypeInCapitals(std::vector<Name>& names, double share, Random& random) {
  if (names.size() < 2) return;
  std::vector<size_t> order;
  for (size_t k = 1; k < names.size(); ++k) order.push_back(k);
  const size_t chosen = static_cast<size_t>(share * static_cast<double>(order.size()) + 0.5);
  for (size_t i = 0; i < chosen; ++i) {
    std::swap(order[i], order[i + random.Below(static_cast<uint32_t>(order.size() - i))]);
    names[order[i]].text = Upper(names[order[i]].text);
  }
}

// --- Command line ------------------------------------------------------------

void PrintUsage(FILE* to) {
  std::fprintf(to,
               "usage: paf-sample [options] DIR\n"
               "       paf-sample --gedcom FILE [--capitals SHARE] [--seed N] DIR\n"
               "Writes a made-up PAF 2 database (NAME2.DAT, INDIV2.DAT, MARR2.DAT) into DIR,\n"
               "which is created when missing. Existing files of those names are replaced.\n"
               "\n"
               "  --seed N          the same seed writes the same bytes (default 1)\n"
               "  --names N         records in NAME2.DAT, the root name NAME included,\n"
               "                    0 to 65535 (default 300)\n"
               "  --individuals N   records in INDIV2.DAT, 0 to 65535 (default 400)\n"
               "  --marriages N     records in MARR2.DAT, 0 to 65535 (default 150)\n"
               "  --gedcom FILE     the database of a GEDCOM file (gzipped or not) instead:\n"
               "                    one individual per person, one marriage per family,\n"
               "                    one name per text\n"
               "  --capitals SHARE  write that share of the names, 0 to 1, in capitals;\n"
               "                    --seed picks the names (default 0)\n"
               "  --help            this text\n"
               "  --version         the version\n");
}

bool ParseNumber(const std::string& text, uint64_t max, uint64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (n > (max - digit) / 10) return false;
    n = n * 10 + digit;
  }
  value = n;
  return true;
}

// A share from 0 to 1 written as a decimal: 0.5, .25, 1.
bool ParseShare(const std::string& text, double& share) {
  if (text.empty() || text.size() > 20 || text == ".") return false;
  double value = 0, scale = 1;
  bool point = false;
  for (char c : text) {
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      if (point) value += (scale /= 10) * (c - '0');
      else value = value * 10 + (c - '0');
    } else {
      return false;
    }
  }
  if (value > 1) return false;
  share = value;
  return true;
}

// The file whole; one larger than any GEDCOM text read is refused before
// more of it is held, whether its size is known (a file) or not (a pipe, a
// device that never ends).
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = path + " is a directory";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  // A gzip file stores its text at worst a little larger than it is.
  constexpr size_t kMaxFile = gedcom::kMaxText + gedcom::kMaxText / 64;
  const std::string tooLarge = path + ": more than 64 MiB, more than any PAF 2 database comes from";
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (!ec && size > kMaxFile) {
    error = tooLarge;
    return false;
  }
  char chunk[1 << 16];
  bytes.clear();
  // Room once, so the text never grows by doubling; unknown, up to the limit.
  bytes.reserve(ec ? kMaxFile + sizeof chunk : static_cast<size_t>(size));
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.append(chunk, static_cast<size_t>(in.gcount()));
    if (bytes.size() > kMaxFile) {
      error = tooLarge;
      return false;
    }
  }
  if (in.bad()) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "paf-sample: %s\n", message.c_str());
  return kExitUsage;
}

// A mistyped option is never taken for a directory, nor its value for one.
int FailOption(const std::string& option) {
  std::fprintf(stderr, "paf-sample: unknown option %s\nusage: paf-sample [options] DIR (see --help)\n",
               option.c_str());
  return kExitUsage;
}

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (out) out.close();
  if (!out) {
    error = "cannot write " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// The three files are written beside the old ones and renamed in only when
// all three are whole, so a full disk leaves the directory as it was.
bool WriteDatabase(const std::filesystem::path& directory, const Database& database, std::string& error) {
  const std::filesystem::path finals[3] = {directory / quillo::kNameFile, directory / quillo::kIndividualFile,
                                           directory / quillo::kMarriageFile};
  const std::vector<uint8_t> nameFile = MakeNameFile(database.names);
  const std::vector<uint8_t>* contents[3] = {&nameFile, &database.individuals, &database.marriages};
  std::filesystem::path parts[3];
  std::error_code ec;
  auto removeParts = [&] {
    for (const auto& part : parts) {
      if (!part.empty()) std::filesystem::remove(part, ec);
    }
  };
  for (int i = 0; i < 3; ++i) {
    parts[i] = finals[i];
    parts[i] += ".part";
    if (!WriteFile(parts[i], *contents[i], error)) {
      removeParts();
      return false;
    }
  }
  for (int i = 0; i < 3; ++i) {
    std::filesystem::rename(parts[i], finals[i], ec);
    if (ec) {
      error = "cannot rename " + parts[i].string() + " to " + finals[i].string() + ": " + ec.message();
      removeParts();
      return false;
    }
    parts[i].clear();
  }
  return true;
}

int Main(int argc, char** argv) {
  Options options;
  bool haveDirectory = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("paf-sample %s\n", kVersion);
      return 0;
    }
    if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
      std::string value;
      const size_t equals = arg.find('=');
      if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
        arg.resize(equals);
      }
      static const char* const kValueOptions[] = {"--seed", "--names", "--individuals", "--marriages",
                                                  "--gedcom", "--capitals"};
      if (std::find(std::begin(kValueOptions), std::end(kValueOptions), arg) == std::end(kValueOptions))
        return FailOption(arg);
      if (equals == std::string::npos) {
        if (i + 1 >= argc) return Fail("option " + arg + " needs a value");
        value = argv[++i];
      }
      uint64_t number = 0;
      if (arg == "--seed") {
        if (!ParseNumber(value, UINT64_MAX, number)) return Fail("bad --seed: " + value);
        options.seed = number;
      } else if (arg == "--names" || arg == "--individuals" || arg == "--marriages") {
        if (!ParseNumber(value, 65535, number)) {
          return Fail("bad " + arg + ": " + value + " (a number from 0 to 65535)");
        }
        (arg == "--names" ? options.names : arg == "--individuals" ? options.individuals
                                                                  : options.marriages) =
            static_cast<uint32_t>(number);
        options.countsGiven = true;
      } else if (arg == "--gedcom") {
        if (value.empty()) return Fail("--gedcom needs a file");
        options.gedcomFile = value;
      } else if (arg == "--capitals") {
        if (!ParseShare(value, options.capitals)) return Fail("bad --capitals: " + value + " (a share from 0 to 1)");
      } else {
        return FailOption(arg);
      }
      continue;
    }
    if (arg[0] == '-') return FailOption(arg);
    if (haveDirectory) return Fail("only one directory, please (see --help)");
    options.directory = arg;
    haveDirectory = true;
  }
  if (!haveDirectory || options.directory.empty()) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  if (!options.gedcomFile.empty() && options.countsGiven) {
    return Fail("--gedcom takes the numbers of names and records from the file");
  }
  // The file is read and checked before anything is created.
  Database database;
  if (!options.gedcomFile.empty()) {
    std::string bytes, error;
    if (!ReadWholeFile(options.gedcomFile, bytes, error)) return Fail(error);
    if (gedcom::IsGzip(bytes)) {
      std::string content;
      if (!gedcom::Gunzip(bytes, content, error)) return Fail(options.gedcomFile + ": " + error);
      bytes.swap(content);
    }
    gedcom::File file;
    const bool read = gedcom::Read(std::move(bytes), file, error);
    // What was mended is told even when the file is refused later.
    for (const std::string& warning : file.warnings) {
      std::fprintf(stderr, "paf-sample: %s: warning: %s\n", options.gedcomFile.c_str(), warning.c_str());
    }
    if (file.unlistedWarnings > 0) {
      std::fprintf(stderr, "paf-sample: %s: warning: %zu more flaws like these mended\n",
                   options.gedcomFile.c_str(), file.unlistedWarnings);
    }
    if (!read || !BuildFromGedcom(file, database, error)) return Fail(options.gedcomFile + ": " + error);
  }

  std::error_code ec;
  const std::filesystem::path directory(options.directory);
  std::filesystem::create_directories(directory, ec);
  if (!std::filesystem::is_directory(directory, ec)) {
    return Fail("cannot use directory " + options.directory + (ec ? ": " + ec.message() : ""));
  }

  // The name table has a stream of its own, so the same seed gives the same
  // names whatever the record counts.
  Random nameRandom(options.seed * 3 + 0);
  Random useRandom(options.seed * 3 + 1);
  Random recordRandom(options.seed * 3 + 2);
  if (options.gedcomFile.empty()) {
    database.names = MakeNameTable(options.names, nameRandom);
    const UsedNames used = ChooseUsedNames(database.names, useRandom);
    database.individuals = MakeIndividuals(options, used, recordRandom);
    database.marriages = MakeMarriages(options, used, recordRandom);
  }
  // A stream of its own, so the capitals do not change the rest.
  Random capitalsRandom(options.seed ^ 0xCA917A15CA917A15ull);
  TypeInCapitals(database.names, options.capitals, capitalsRandom);

  std::string error;
  if (!WriteDatabase(directory, database, error)) return Fail(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  quillo::UseExactStandardOutput();
  // Memory runs out only on a machine far smaller than the files PAF 2 can
  // hold need; it is told, never a crash.
  try {
    return Main(argc, argv);
  } catch (const std::bad_alloc&) {
    return Fail("out of memory");
  } catch (const std::length_error&) {
    return Fail("out of memory");
  }
}
