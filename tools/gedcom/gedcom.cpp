// GEDCOM reading for paf-sample; the format is described in gedcom.h.
#include "gedcom/gedcom.h"

#include <array>
#include <cstdint>
#include <map>
#include <string_view>

#include "base/ascii.h"
#include "platform/cp437.h"

namespace gedcom {

namespace {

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

bool IsControl(char32_t c) { return c < 0x20 || c == 0x7F; }

// Code points (each accent after its letter) as code page 437; a control
// character, no part of a name, becomes a blank and sets `controls`.
std::string ToCp437(const std::u32string& text, bool& controls) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (IsCombining(c)) continue;  // an accent on nothing, or one too many
    if (i + 1 < text.size() && IsCombining(text[i + 1])) {
      const char32_t composed = Compose(c, text[i + 1]);
      if (composed != 0 && quillo::UnicodeToCp437(composed) >= 0) c = composed;
    }
    if (IsControl(c)) {
      out += ' ';
      controls = true;
    } else if (const int byte = quillo::UnicodeToCp437(c); byte >= 0 && !IsControl(static_cast<char32_t>(byte))) {
      // Code page 437 draws symbols such as U+263A with control bytes; a
      // name holds none of them, so those are '?' below.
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

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF, no
// sequence cut short. False at the first byte that breaks a rule.
bool DecodeUtf8(std::string_view bytes, std::u32string& out) {
  out.clear();
  for (size_t i = 0; i < bytes.size();) {
    const uint8_t b = static_cast<uint8_t>(bytes[i]);
    const int extra = b < 0x80 ? 0 : b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2
                                                       : b >= 0xF0 && b <= 0xF4 ? 3 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= bytes.size() + (extra == 0 ? 1 : 0)) return false;
    char32_t code = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const uint8_t c = static_cast<uint8_t>(bytes[i + static_cast<size_t>(k)]);
      if ((c & 0xC0) != 0x80) return false;
      code = code << 6 | (c & 0x3F);
    }
    static constexpr char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
    if (code < kLeast[extra] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    out += code;
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 text (its byte order mark already gone) as UTF-8. A surrogate
// without its partner is no character: it stays as one that strict UTF-8
// refuses (ED A0 80 and the like), so the line it is on is named.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size() / 2 + bytes.size() / 8);
  auto unit = [&](size_t i) -> char32_t {
    const uint8_t a = static_cast<uint8_t>(bytes[i]), b = static_cast<uint8_t>(bytes[i + 1]);
    return bigEndian ? char32_t(a) << 8 | b : char32_t(b) << 8 | a;
  };
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
      out += "\xED\xA0\x80";
      continue;
    }
    AppendUtf8(c, out);
  }
  return out;
}

// A value in code page 437; false when it is not valid in its character set.
// A control character becomes a blank and sets `controls`.
bool DecodeValue(std::string_view bytes, Charset charset, std::string& out, bool& controls) {
  switch (charset) {
    case Charset::kCp437:
      out.assign(bytes);
      for (char& c : out) {
        if (IsControl(static_cast<uint8_t>(c))) c = ' ', controls = true;
      }
      return true;
    case Charset::kAnsel:
      out = ToCp437(DecodeAnsel(bytes), controls);
      return true;
    case Charset::kWindows1252:
      out = ToCp437(DecodeWindows1252(bytes), controls);
      return true;
    case Charset::kUtf8: {
      std::u32string text;
      if (!DecodeUtf8(bytes, text)) return false;
      out = ToCp437(text, controls);
      return true;
    }
  }
  return false;
}

bool CharsetByName(std::string name, Charset& charset) {
  name = quillo::AsciiUpper(std::move(name));
  if (name == "ANSEL" || name == "ASCII") charset = Charset::kAnsel;
  // UNICODE names UTF-16; an 8-bit text that claims it is taken as UTF-8.
  else if (name == "UTF-8" || name == "UTF8" || name == "UNICODE") charset = Charset::kUtf8;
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

// What PAF 2 holds: as many people and families as a record number reaches,
// and each person a child in one family, so children listed past a few
// times the people are no database; a value past any name or place.
constexpr size_t kMaxRecords = 65535;
constexpr size_t kMaxChildLinks = 4 * kMaxRecords;
constexpr size_t kMaxValue = 4096;

enum class LinkTag : uint8_t { kFams, kFamc, kHusb, kWife, kChil };

class Reader {
 public:
  Reader(File& file, std::string& error) : file_(file), error_(error) {}

  bool Run() {
    std::string& bytes = file_.text;
    if (!TakeEncoding(bytes)) return false;
    std::string_view text = bytes;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
      text.remove_prefix(3);
      charset_ = Charset::kUtf8;
      charsetFixed_ = true;
    }
    int number = 0;
    int previousLevel = -1;
    bool trailer = false;
    size_t at = 0;
    while (at < text.size() && !trailer) {
      size_t end = text.find_first_of("\r\n", at);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view lineText = text.substr(at, end - at);
      at = end;
      // CR, LF, CR LF or LF CR end one line.
      if (at < text.size()) {
        const char first = text[at++];
        if (at < text.size() && (text[at] == '\r' || text[at] == '\n') && text[at] != first) ++at;
      }
      ++number;
      if (lineText.find_first_not_of(" \t") == std::string_view::npos) continue;
      Line line;
      line.number = number;
      if (!ParseLine(lineText, line)) return Fail(number, "not a GEDCOM line");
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

  void Warn(int line, const std::string& what) {
    if (file_.warnings.size() < kMaxWarnings) file_.warnings.push_back("line " + std::to_string(line) + ": " + what);
    else ++file_.unlistedWarnings;
  }

  // UTF-16, told by its byte order mark or by the NUL bytes around the
  // first "0", becomes UTF-8 in the same string.
  bool TakeEncoding(std::string& bytes) {
    const std::string_view b = bytes;
    bool bigEndian = false, bom = false;
    if (b.substr(0, 2) == "\xFF\xFE") bom = true;
    else if (b.substr(0, 2) == "\xFE\xFF") bom = bigEndian = true;
    else if (b.size() >= 2 && b[0] != '\0' && b[1] == '\0') bigEndian = false;
    else if (b.size() >= 2 && b[0] == '\0' && b[1] != '\0') bigEndian = true;
    else return true;
    std::string utf8 = Utf16ToUtf8(b.substr(bom ? 2 : 0), bigEndian);
    bytes.swap(utf8);
    charset_ = Charset::kUtf8;
    charsetFixed_ = true;
    utf16_ = true;
    return true;
  }

  // Where a value stands, once it is found valid; the warnings for what
  // Value() will mend are given here, once.
  bool Value(const Line& line, Text& out) {
    std::string_view value = line.value;
    if (value.size() > kMaxValue) {
      size_t cut = kMaxValue;
      // Never inside a UTF-8 sequence.
      while (cut > 0 && charset_ == Charset::kUtf8 && (static_cast<uint8_t>(value[cut]) & 0xC0) == 0x80) --cut;
      Warn(line.number, "a value of " + std::to_string(value.size()) +
                            " bytes, longer than any name or place: its first " + std::to_string(cut) + " kept");
      value = value.substr(0, cut);
    }
    bool controls = false;
    if (!DecodeValue(value, charset_, scratch_, controls)) {
      return Fail(line.number, utf16_ ? "not valid UTF-16" : "not valid UTF-8");
    }
    if (controls) Warn(line.number, "control characters in the " + line.tag + ": each became a blank");
    // A line without a value has no place in the text.
    out.offset = value.empty() ? 0 : static_cast<uint32_t>(value.data() - file_.text.data());
    out.size = static_cast<uint32_t>(value.size());
    return true;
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
        auto& xrefs = person ? personXrefs_ : familyXrefs_;
        if (xrefs.size() >= kMaxRecords) {
          return Fail(line.number, std::string("more than 65535 ") + (person ? "people" : "families") +
                                       ": PAF 2 cannot hold them");
        }
        const int index = static_cast<int>(xrefs.size()) + 1;
        std::string xref = line.xref;
        if (!ids.emplace(xref, index).second) {
          // Pointers to the id go to the first record; this one gets a name
          // of its own.
          for (int n = 2; !ids.emplace(xref = line.xref + "-" + std::to_string(n), index).second; ++n) {
          }
          Warn(line.number, "@" + line.xref + "@ given to a second record: this one renamed @" + xref +
                                "@, pointers to @" + line.xref + "@ go to the first");
        }
        xrefs.push_back(xref);
        if (person) file_.people.emplace_back();
        else file_.families.emplace_back();
        record_ = person ? Record::kPerson : Record::kFamily;
        nameSeen_ = false;
        linkSeen_.fill(false);
      }
      return true;
    }
    if (line.level == 1) event_ = -1;
    switch (record_) {
      case Record::kHead:
        // Values are read in one character set: a HEAD after the records
        // changes nothing.
        if (line.level == 1 && line.tag == "CHAR" && !charsetFixed_ && file_.people.empty() &&
            file_.families.empty()) {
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
      } else if (line.tag == "FAMS") {
        return Link(line, LinkTag::kFams);
      } else if (line.tag == "FAMC") {
        return Link(line, LinkTag::kFamc);
      }
      return true;
    }
    if (line.level == 2 && line.tag == "PLAC" && event_ >= 0 && person.places[event_].size == 0) {
      return Value(line, person.places[event_]);
    }
    return true;
  }

  bool TakeFamilyLine(const Line& line) {
    Family& family = file_.families.back();
    if (line.level == 1) {
      if (line.tag == "MARR") event_ = 0;
      else if (line.tag == "HUSB") return Link(line, LinkTag::kHusb);
      else if (line.tag == "WIFE") return Link(line, LinkTag::kWife);
      else if (line.tag == "CHIL") return Link(line, LinkTag::kChil);
      return true;
    }
    if (line.level == 2 && line.tag == "PLAC" && event_ == 0 && family.marriagePlace.size == 0) {
      return Value(line, family.marriagePlace);
    }
    return true;
  }

  // A record may point forward, so links are resolved at the end; they
  // hold indexes, since the vectors still grow. Of the links a person or
  // family has but once in PAF 2, only the first is kept, so a record of
  // millions of lines holds no more than one of few.
  bool Link(const Line& line, LinkTag tag) {
    const std::string xref = Pointer(line.value);
    if (xref.empty()) return Fail(line.number, line.tag + " needs a pointer such as @I1@");
    if (tag == LinkTag::kChil) {
      if (++childLinks_ > kMaxChildLinks) return Fail(line.number, "more children listed than PAF 2 can keep");
    } else {
      bool& seen = linkSeen_[static_cast<size_t>(tag)];
      if (seen) {
        if (tag == LinkTag::kHusb || tag == LinkTag::kWife) {
          Warn(line.number, "a second " + line.tag + " in one family: PAF 2 keeps one, the first");
        }
        return true;
      }
      seen = true;
    }
    links_.push_back({line.number, static_cast<int>(tag == LinkTag::kFams || tag == LinkTag::kFamc
                                                        ? file_.people.size()
                                                        : file_.families.size()),
                      tag, xref});
    return true;
  }

  struct Pending {
    int line;
    int holder;  // the person (FAMS, FAMC) or family that holds the link, 1-based
    LinkTag tag;
    std::string xref;
  };

  // The index a link points at, 0 when the file has no such record (the
  // link is dropped with a warning).
  int Target(const Pending& link);

  bool Resolve();

  std::string PersonId(int index) const { return "@" + personXrefs_[static_cast<size_t>(index - 1)] + "@"; }
  std::string FamilyId(int index) const { return "@" + familyXrefs_[static_cast<size_t>(index - 1)] + "@"; }

  File& file_;
  std::string& error_;
  std::string scratch_;  // a value decoded to see that it is valid
  Charset charset_ = Charset::kAnsel;
  bool charsetFixed_ = false;  // by a byte order mark, or UTF-16
  bool utf16_ = false;
  Record record_ = Record::kOther;
  int event_ = -1;  // the event whose PLAC is read next; for a family, 0 = MARR
  bool nameSeen_ = false;
  std::array<bool, 4> linkSeen_{};  // FAMS, FAMC, HUSB, WIFE of the record read
  size_t childLinks_ = 0;
  std::map<std::string, int, std::less<>> personIds_, familyIds_;
  std::vector<std::string> personXrefs_, familyXrefs_;
  std::vector<Pending> links_;
};

int Reader::Target(const Pending& link) {
  const bool toFamily = link.tag == LinkTag::kFams || link.tag == LinkTag::kFamc;
  const auto& ids = toFamily ? familyIds_ : personIds_;
  const auto found = ids.find(link.xref);
  if (found != ids.end()) return found->second;
  Warn(link.line, "@" + link.xref + "@ is no record of this file: the pointer dropped");
  return 0;
}

bool Reader::Resolve() {
  // Spouses first, so that children can be told from them.
  std::vector<int> childFamily(file_.people.size() + 1, 0);  // the family whose child a person is
  for (const Pending& link : links_) {
    if (link.tag == LinkTag::kChil) continue;
    const int index = Target(link);
    if (index == 0) continue;
    if (link.tag == LinkTag::kFams) {
      file_.people[static_cast<size_t>(link.holder - 1)].ownFamily = index;
    } else if (link.tag == LinkTag::kFamc) {
      file_.people[static_cast<size_t>(link.holder - 1)].parentFamily = index;
    } else {
      Family& family = file_.families[static_cast<size_t>(link.holder - 1)];
      // One person as both: the husband stays, whichever line came first.
      if (index == (link.tag == LinkTag::kWife ? family.husband : family.wife)) {
        Warn(link.line, PersonId(index) + " is both husband and wife of " + FamilyId(link.holder) +
                            ": left out as the wife");
        family.wife = 0;
      }
      if (link.tag == LinkTag::kHusb) family.husband = index;
      else if (family.husband != index) family.wife = index;
    }
  }
  // PAF 2 chains the children of a family through each child's next
  // sibling: a child listed twice, in two families, or as a spouse of its
  // own parents' family would make the chain run in a circle or astray.
  for (const Pending& link : links_) {
    if (link.tag != LinkTag::kChil) continue;
    const int child = Target(link);
    if (child == 0) continue;
    Family& family = file_.families[static_cast<size_t>(link.holder - 1)];
    const std::string where = PersonId(child) + " ";
    if (child == family.husband || child == family.wife) {
      Warn(link.line, where + "is both spouse and child in " + FamilyId(link.holder) + ": left out of the children");
    } else if (childFamily[static_cast<size_t>(child)] == link.holder) {
      Warn(link.line, where + "listed twice as a child of " + FamilyId(link.holder) + ": kept once");
    } else if (childFamily[static_cast<size_t>(child)] != 0) {
      Warn(link.line, where + "is already a child of " + FamilyId(childFamily[static_cast<size_t>(child)]) +
                          ", and PAF 2 keeps one family a child: left out of " + FamilyId(link.holder));
    } else {
      childFamily[static_cast<size_t>(child)] = link.holder;
      family.children.push_back(child);
    }
  }
  // A child's parents are the family whose chain it is in.
  for (size_t p = 1; p < childFamily.size(); ++p) {
    if (childFamily[p] != 0) file_.people[p - 1].parentFamily = childFamily[p];
  }
  file_.charset = charset_;
  return true;
}

}  // namespace

bool Read(std::string bytes, File& file, std::string& error) {
  file = File{};
  file.text = std::move(bytes);
  Reader reader(file, error);
  return reader.Run();
}

std::string Value(const File& file, Text text) {
  std::string out;
  bool controls = false;
  DecodeValue(std::string_view(file.text).substr(text.offset, text.size), file.charset, out, controls);
  return out;
}

}  // namespace gedcom
