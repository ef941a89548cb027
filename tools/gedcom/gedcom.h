// GEDCOM 5.x lineage files as paf-sample reads them; the only code that
// knows the format.
//
// A file is lines of `LEVEL [@XREF@] TAG [VALUE]`, ended by CR, LF or CR LF
// (or LF CR), leading blanks allowed; a line's level is at most one more
// than the one before. The first line is `0 HEAD`, the last one read is
// `0 TRLR` (a file without it was cut short). The text is 8-bit, or UTF-16
// little- or big-endian, told by its byte order mark or, without one, by
// the NUL bytes of its first characters. Records read:
//   0 HEAD         1 CHAR gives the character set of every value of an 8-bit
//                  text: ANSEL (the default, and what PAF 2 exports), UTF-8
//                  (or UNICODE), ASCII, IBMPC (code page 437 as it stands)
//                  or ANSI (Windows-1252). A byte order mark wins over CHAR.
//   0 @I1@ INDI    1 NAME  given names /surname/ suffix  (the first NAME only)
//                  1 TITL  the title;  1 SEX  M or F
//                  1 BIRT, 1 CHR, 1 DEAT, 1 BURI, each with 2 PLAC: the place,
//                  its levels separated by commas
//                  1 FAMS, 1 FAMC: the first of each
//   0 @F1@ FAM     1 HUSB @I..@, 1 WIFE @I..@ (the first of each),
//                  1 CHIL @I..@ (in order), 1 MARR with 2 PLAC
// Everything else is skipped, CONT and CONC included. Value() gives a
// value in code page 437: ANSEL's and Unicode's accented letters that code page 437
// has keep their accent, others lose it, anything else becomes '?'.
//
// What real programs write and PAF 2 cannot keep is mended, each flaw with a
// warning: an id given to a second record (that record is renamed), a
// pointer to a record the file lacks (dropped), a child listed twice or in
// a second family, a spouse listed as a child of the same family (left out),
// control characters in a value (blanks), a value longer than any name or
// place (cut). What is no GEDCOM, or more than PAF 2 can hold, is refused.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gedcom {

enum Event { kBirth, kChristening, kDeath, kBurial, kEventCount };

enum class Charset { kAnsel, kUtf8, kCp437, kWindows1252 };

// A value where it stands in File::text, in the file's character set: the
// values are not copied, so what the reader holds besides the text stays
// small whatever the text holds. Value() gives it in code page 437.
struct Text {
  uint32_t offset = 0;
  uint32_t size = 0;  // 0: none, or empty
};

struct Person {
  Text name;   // the NAME value, slashes and all
  Text title;  // TITL
  char sex = ' ';  // 'M', 'F' or ' '
  std::array<Text, kEventCount> places;  // PLAC of each event
  int ownFamily = 0;      // the first family the person is a spouse in, 1-based; 0 = none
  int parentFamily = 0;   // the family the person is a child in, 1-based; 0 = none
};

struct Family {
  int husband = 0, wife = 0;  // people, 1-based; 0 = none
  std::vector<int> children;  // people, 1-based, in the file's order
  Text marriagePlace;
};

struct File {
  std::vector<Person> people;    // in the file's order
  std::vector<Family> families;  // in the file's order
  // "line N: what was wrong: what was done", in the file's order; past
  // kMaxWarnings only counted.
  std::vector<std::string> warnings;
  size_t unlistedWarnings = 0;
  std::string text;  // the file's text (UTF-16 as UTF-8), which Text points into
  Charset charset = Charset::kAnsel;
};

// A value in code page 437, each control character as a blank; it was
// found valid when the file was read.
std::string Value(const File& file, Text text);

// The largest text read, unpacked: well beyond what 65535 people take, and
// far below a machine's memory.
constexpr size_t kMaxText = size_t{64} << 20;
constexpr size_t kMaxWarnings = 100;

// Reads a whole GEDCOM file, given its bytes (which it may reuse). On bad
// input returns false and says why in `error`, with the line number where
// there is one.
bool Read(std::string bytes, File& file, std::string& error);

}  // namespace gedcom
