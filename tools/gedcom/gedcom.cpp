// GEDCOM reading for paf-sample; the format is described in gedcom.h.
#include "gedcom/gedcom.h"

#include <cstdint>
#include <map>
#include <string_view>

#include "platform/cp437.h"

namespace gedcom {

namespace {

enum class Charset { kAnsel, kUtf8, kCp437, kWindows1252 };

// --- Characters ----------------------------------------------------------

constexpr char32_t kGrave = 0x300, kAcute = 0x301, kCircumflex = 0x302, kTilde = 0x303,
                   kDiaeresis = 0x308, kRing = 0x30A, kCedilla = 0x327;

bool IsCombining(char32_t c) { return c >= 0x300 && c <= 0x36F; }

// The precomposed letter of a base and an accent, for the accents that code
// page 437 has letters with; 0 when there is none.
char32_t Compose(char32_t base, char32_t mark) {
  struct Row {
    char32_t mark;
    std::u32string_view bases, letters;
  };
  static constexpr Row kRows[] = {
      {kGrave, U"AEIOUaeiou", U"\u00C0\u00C8\u00CC\u00D2\u00D9\u00E0\u00E8\u00EC\u00F2\u00F9"},
      {kAcute, U"AEIOUYaeiouy",
       U"\u00C1\u00C9\u00CD\u00D3\u00DA\u00DD\u00E1\u00E9\u00ED\u00F3\u00FA\u00FD"},
      {kCircumflex, U"AEIOUaeiou", U"\u00C2\u00CA\u00CE\u00D4\u00DB\u00E2\u00EA\u00EE\u00F4\u00FB"},
      {kTilde, U"ANOano", U"\u00C3\u00D1\u00D5\u00E3\u00F1\u00F5"},
      {kDiaeresis, U"AEIOUaeiouy", U"\u00C4\u00CB\u00CF\u00D6\u00DC\u00E4\u00EB\u00EF\u00F6\u00FC\u00FF"},
      {kRing, U"Aa", U"\u00C5\u00E5"},
      {kCedilla, U"Cc", U"\u00C7\u00E7"},
  };
  for (const Row& row : kRows) {
    if (row.mark != mark) continue;
    const size_t at = row.bases.find(base);
    return at == std::u32string_view::npos ? 0 : row.letters[at];
  }
  return 0;
}

// The plain letter of a Latin letter with an accent (U+00C0 to U+017F), for
// letters that code page 437 lacks; 0 outside that range.
char FoldLatin(char32_t c) {
  static constexpr std::string_view kLatin1 =  // U+00C0 .. U+00FF
      "AAAAAAACEEEEIIIIDNOOOOO?OUUUUYTsaaaaaaaceeeeiiiidnooooo?ouuuuyty";
  static constexpr std::string_view kExtendedA =  // U+0100 .. U+017F
      "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiJjJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
  static_assert(kLatin1.size() == 64 && kExtendedA.size() == 128);
  if (c >= 0xC0 && c <= 0xFF) return kLatin1[c - 0xC0];
  if (c >= 0x100 && c <= 0x17F) return kExtendedA[c - 0x100];
  return 0;
}

// Code points (each accent after its letter) as code page 437.
std::string ToCp437(const std::u32string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (IsCombining(c)) continue;  // an accent on nothing, or one too many
    if (i + 1 < text.size() && IsCombining(text[i + 1])) {
      const char32_t composed = Compose(c, text[i + 1]);
      if (composed != 0 && quillo::UnicodeToCp437(composed) >= 0) c = composed;
    }
    if (c < 0x20) {
      out += ' ';  // a control character in a value is no part of a name
    } else if (const int byte = quillo::UnicodeToCp437(c); byte >= 0) {
      out += static_cast<char>(byte);
    } else if (const char plain = FoldLatin(c); plain != 0) {
      out += plain;
    } else {
      out += '?';
    }
  }
  return out;
}

// ANSEL (ANSI/NISO Z39.47): ASCII below 128, special letters from A1, and
// accents from E0 that come before the letter they stand on.
std::u32string DecodeAnsel(std::string_view bytes) {
  static const std::map<uint8_t, char32_t> kSpecial = {
      {0xA1, 0x141}, {0xA2, 0xD8}, {0xA3, 0x110}, {0xA4, 0xDE}, {0xA5, 0xC6}, {0xA6, 0x152},
      {0xA7, 0x2B9}, {0xA8, 0xB7}, {0xA9, 0x266D}, {0xAA, 0xAE}, {0xAB, 0xB1}, {0xAC, 0x1A0},
      {0xAD, 0x1AF}, {0xAE, 0x2BC}, {0xB0, 0x2BB}, {0xB1, 0x142}, {0xB2, 0xF8}, {0xB3, 0x111},
      {0xB4, 0xFE}, {0xB5, 0xE6}, {0xB6, 0x153}, {0xB7, 0x2BA}, {0xB8, 0x131}, {0xB9, 0xA3},
      {0xBA, 0xF0}, {0xBC, 0x1A1}, {0xBD, 0x1B0}, {0xC0, 0xB0}, {0xC1, 0x2113}, {0xC2, 0x2117},
      {0xC3, 0xA9}, {0xC4, 0x266F}, {0xC5, 0xBF}, {0xC6, 0xA1}, {0xC7, 0xDF}, {0xC8, 0x20AC},
  };
  static const std::map<uint8_t, char32_t> kAccents = {
      {0xE1, kGrave}, {0xE2, kAcute}, {0xE3, kCircumflex}, {0xE4, kTilde}, {0xE5, 0x304},
      {0xE6, 0x306},  {0xE7, 0x307},  {0xE8, kDiaeresis},  {0xE9, 0x30C},  {0xEA, kRing},
      {0xEB, 0x361},  {0xED, 0x315},  {0xEE, 0x30B},       {0xEF, 0x310},  {0xF0, kCedilla},
      {0xF1, 0x328},  {0xF2, 0x323},  {0xF3, 0x324},       {0xF4, 0x325},  {0xF5, 0x333},
      {0xF6, 0x332},  {0xF7, 0x326},  {0xF8, 0x31C},       {0xF9, 0x32E},  {0xFE, 0x313},
  };
  std::u32string out;
  std::u32string pending;  // accents waiting for their letter
  for (const char ch : bytes) {
    const uint8_t b = static_cast<uint8_t>(ch);
    if (const auto accent = kAccents.find(b); accent != kAccents.end()) {
      pending += accent->second;
      continue;
    }
    char32_t c = b < 0x80 ? b : U'?';
    if (const auto special = kSpecial.find(b); special != kSpecial.end()) c = special->second;
    out += c;
    out += pending;
    pending.clear();
  }
  return out;
}

std::u32string DecodeWindows1252(std::string_view bytes) {
  // 80 .. 9F; 0 where the code page has no character.
  static constexpr char32_t kHigh[32] = {
      0x20AC, 0, 0x201A, 0x192, 0x201E, 0x2026, 0x2020, 0x2021, 0x2C6, 0x2030, 0x160,
      0x2039, 0x152, 0, 0x17D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013,
      0x2014, 0x2DC, 0x2122, 0x161, 0x203A, 0x153, 0, 0x17E, 0x178};
  std::u32string out;
  for (const char ch : bytes) {
    const uint8_t b = static_cast<uint8_t>(ch);
    const char32_t c = b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b;
    out += c == 0 ? U'?' : c;
  }
  return out;
}

// A value in code page 437; false when it is not valid in its character set.
bool DecodeValue(std::string_view bytes, Charset charset, std::string& out) {
  switch (charset) {
    case Charset::kCp437:
      out.assign(bytes);
      return true;
    case Charset::kAnsel:
      out = ToCp437(DecodeAnsel(bytes));
      return true;
    case Charset::kWindows1252:
      out = ToCp437(DecodeWindows1252(bytes));
      return true;
    case Charset::kUtf8: {
      const std::vector<char32_t> codes = quillo::DecodeUtf8(std::string(bytes));
      std::u32string text(codes.begin(), codes.end());
      if (text.find(0xFFFD) != std::u32string::npos) return false;
      out = ToCp437(text);
      return true;
    }
  }
  return false;
}

bool CharsetByName(std::string name, Charset& charset) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (name == "ANSEL" || name == "ASCII") charset = Charset::kAnsel;
  else if (name == "UTF-8" || name == "UTF8") charset = Charset::kUtf8;
  else if (name == "IBMPC" || name == "IBM PC" || name == "IBM-PC") charset = Charset::kCp437;
  else if (name == "ANSI" || name == "WINDOWS-1252" || name == "CP1252") charset = Charset::kWindows1252;
  else return false;
  return true;
}

// --- Lines -----------------------------------------------------------------

struct Line {
  int number = 0;  // 1-based, for messages
  int level = 0;
  std::string xref;  // without the @s
  std::string tag;
  std::string_view value;  // still in the file's character set
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One line's fields; false when it has no level or no tag.
bool ParseLine(std::string_view text, Line& line) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string_view::npos || !IsDigit(text[i])) return false;
  int level = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    level = level * 10 + (text[i] - '0');
    if (level > 99) return false;
  }
  if (i >= text.size() || text[i] != ' ') return false;
  i = text.find_first_not_of(' ', i);
  if (i == std::string_view::npos) return false;
  line.xref.clear();
  if (text[i] == '@') {
    const size_t close = text.find('@', i + 1);
    if (close == std::string_view::npos || close == i + 1) return false;
    line.xref.assign(text.substr(i + 1, close - i - 1));
    i = text.find_first_not_of(' ', close + 1);
    if (i == std::string_view::npos) return false;
  }
  const size_t tagEnd = std::min(text.find(' ', i), text.size());
  line.tag.assign(text.substr(i, tagEnd - i));
  for (const char c : line.tag) {
    if (!(IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')) return false;
  }
  line.level = level;
  line.value = tagEnd < text.size() ? text.substr(tagEnd + 1) : std::string_view();
  return true;
}

// A pointer value such as @I12@, without the @s; "" when it is not one.
std::string Pointer(std::string_view value) {
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  if (value.size() < 3 || value.front() != '@' || value.back() != '@') return {};
  return std::string(value.substr(1, value.size() - 2));
}

std::string Trimmed(std::string text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

class Reader {
 public:
  Reader(File& file, std::string& error) : file_(file), error_(error) {}

  bool Run(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
      bytes.remove_prefix(3);
      charset_ = Charset::kUtf8;
      bomSet_ = true;
    }
    int number = 0;
    int previousLevel = -1;
    bool trailer = false;
    size_t at = 0;
    while (at < bytes.size() && !trailer) {
      size_t end = bytes.find_first_of("\r\n", at);
      if (end == std::string_view::npos) end = bytes.size();
      const std::string_view text = bytes.substr(at, end - at);
      at = end;
      if (at < bytes.size() && bytes[at] == '\r') ++at;
      if (at < bytes.size() && bytes[at] == '\n') ++at;
      ++number;
      if (text.find_first_not_of(" \t") == std::string_view::npos) continue;
      Line line;
      line.number = number;
      if (!ParseLine(text, line)) return Fail(number, "not a GEDCOM line");
      if (previousLevel < 0 && (line.level != 0 || line.tag != "HEAD")) {
        return Fail(number, "a GEDCOM file begins with 0 HEAD");
      }
      if (line.level > previousLevel + 1) return Fail(number, "a level skipped");
      previousLevel = line.level;
      if (!Take(line)) return false;
      trailer = line.level == 0 && line.tag == "TRLR";
    }
    if (number == 0) return Fail(0, "the file is empty");
    if (!trailer) return Fail(0, "no 0 TRLR line: the file is cut short");
    return Resolve();
  }

 private:
  enum class Record { kOther, kHead, kPerson, kFamily };

  bool Fail(int line, const std::string& what) {
    error_ = line > 0 ? "line " + std::to_string(line) + ": " + what : what;
    return false;
  }

  bool Value(const Line& line, std::string& out) {
    if (DecodeValue(line.value, charset_, out)) return true;
    return Fail(line.number, "not valid UTF-8");
  }

  bool Take(const Line& line) {
    if (line.level == 0) {
      record_ = Record::kOther;
      event_ = -1;
      if (line.tag == "HEAD") {
        record_ = Record::kHead;
      } else if (line.tag == "INDI" || line.tag == "FAM") {
        if (line.xref.empty()) return Fail(line.number, line.tag + " without its @id@");
        const bool person = line.tag == "INDI";
        auto& ids = person ? personIds_ : familyIds_;
        const int index = static_cast<int>(person ? file_.people.size() : file_.families.size()) + 1;
        if (!ids.emplace(line.xref, index).second) return Fail(line.number, "@" + line.xref + "@ twice");
        if (person) file_.people.emplace_back();
        else file_.families.emplace_back();
        record_ = person ? Record::kPerson : Record::kFamily;
        nameSeen_ = false;
      }
      return true;
    }
    if (line.level == 1) event_ = -1;
    switch (record_) {
      case Record::kHead:
        if (line.level == 1 && line.tag == "CHAR" && !bomSet_) {
          const std::string name = Trimmed(std::string(line.value));
          if (!CharsetByName(name, charset_)) return Fail(line.number, "unknown character set " + name);
        }
        return true;
      case Record::kPerson: return TakePersonLine(line);
      case Record::kFamily: return TakeFamilyLine(line);
      case Record::kOther: return true;
    }
    return true;
  }

  bool TakePersonLine(const Line& line) {
    Person& person = file_.people.back();
    if (line.level == 1) {
      static const std::map<std::string, int, std::less<>> kEvents = {
          {"BIRT", kBirth}, {"CHR", kChristening}, {"DEAT", kDeath}, {"BURI", kBurial}};
      if (const auto event = kEvents.find(line.tag); event != kEvents.end()) {
        event_ = event->second;
      } else if (line.tag == "NAME" && !nameSeen_) {
        nameSeen_ = true;
        return Value(line, person.name);
      } else if (line.tag == "TITL") {
        return Value(line, person.title);
      } else if (line.tag == "SEX") {
        const std::string sex = Trimmed(std::string(line.value));
        person.sex = sex == "M" || sex == "F" ? sex[0] : ' ';
      } else if (line.tag == "FAMS" || line.tag == "FAMC") {
        return Link(line, true);
      }
      return true;
    }
    if (line.level == 2 && line.tag == "PLAC" && event_ >= 0 && person.places[event_].empty()) {
      return Value(line, person.places[event_]);
    }
    return true;
  }

  bool TakeFamilyLine(const Line& line) {
    Family& family = file_.families.back();
    if (line.level == 1) {
      if (line.tag == "MARR") event_ = 0;
      else if (line.tag == "HUSB" || line.tag == "WIFE" || line.tag == "CHIL") return Link(line, false);
      return true;
    }
    if (line.level == 2 && line.tag == "PLAC" && event_ == 0 && family.marriagePlace.empty()) {
      return Value(line, family.marriagePlace);
    }
    return true;
  }

  // A record may point forward, so links are resolved at the end; they
  // hold indexes, since the vectors still grow.
  bool Link(const Line& line, bool toFamily) {
    const std::string xref = Pointer(line.value);
    if (xref.empty()) return Fail(line.number, line.tag + " needs a pointer such as @I1@");
    links_.push_back({line.number, xref, static_cast<int>(file_.people.size()),
                      static_cast<int>(file_.families.size()), toFamily, line.tag});
    return true;
  }

  bool Resolve() {
    for (const Pending& link : links_) {
      const auto& ids = link.toFamily ? familyIds_ : personIds_;
      const auto found = ids.find(link.xref);
      if (found == ids.end()) return Fail(link.line, "@" + link.xref + "@ is no record of this file");
      const int index = found->second;
      Person* person = link.toFamily ? &file_.people[link.person - 1] : nullptr;
      if (link.tag == "FAMS") {
        if (person->ownFamily == 0) person->ownFamily = index;
      } else if (link.tag == "FAMC") {
        if (person->parentFamily == 0) person->parentFamily = index;
      }
      else if (link.tag == "HUSB") file_.families[link.family - 1].husband = index;
      else if (link.tag == "WIFE") file_.families[link.family - 1].wife = index;
      else file_.families[link.family - 1].children.push_back(index);
    }
    return true;
  }

  struct Pending {
    int line;
    std::string xref;
    int person, family;  // the record that holds the link, 1-based
    bool toFamily;       // FAMS, FAMC
    std::string tag;
  };

  File& file_;
  std::string& error_;
  Charset charset_ = Charset::kAnsel;
  bool bomSet_ = false;
  Record record_ = Record::kOther;
  int event_ = -1;  // the event whose PLAC is read next; for a family, 0 = MARR
  bool nameSeen_ = false;
  std::map<std::string, int, std::less<>> personIds_, familyIds_;
  std::vector<Pending> links_;
};

}  // namespace

bool Read(const std::string& bytes, File& file, std::string& error) {
  file = File{};
  Reader reader(file, error);
  return reader.Run(bytes);
}

}  // namespace gedcom
