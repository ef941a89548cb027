// GEDCOM 5.x lineage files as paf-sample reads them; the only code that
// knows the format.
//
// A file is lines of `LEVEL [@XREF@] TAG [VALUE]`, ended by CR, LF or CR LF,
// leading blanks allowed; a line's level is at most one more than the one
// before. The first line is `0 HEAD`, the last one read is `0 TRLR` (a file
// without it was cut short). Records read:
//   0 HEAD         1 CHAR gives the character set of every value: ANSEL (the
//                  default, and what PAF 2 exports), UTF-8, ASCII, IBMPC
//                  (code page 437 as it stands) or ANSI (Windows-1252). A
//                  UTF-8 byte order mark wins over CHAR.
//   0 @I1@ INDI    1 NAME  given names /surname/ suffix  (the first NAME only)
//                  1 TITL  the title;  1 SEX  M or F
//                  1 BIRT, 1 CHR, 1 DEAT, 1 BURI, each with 2 PLAC: the place,
//                  its levels separated by commas
//   0 @F1@ FAM     1 HUSB @I..@, 1 WIFE @I..@, 1 CHIL @I..@ (in order)
//                  1 MARR with 2 PLAC
// Everything else is skipped, CONT and CONC included. Values come back in
// code page 437: ANSEL's and Unicode's accented letters that code page 437
// has keep their accent, others lose it, anything else becomes '?'.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace gedcom {

enum Event { kBirth, kChristening, kDeath, kBurial, kEventCount };

struct Person {
  std::string name;   // the NAME value, slashes and all
  std::string title;  // TITL
  char sex = ' ';     // 'M', 'F' or ' '
  std::array<std::string, kEventCount> places;  // PLAC of each event, "" when none
  int ownFamily = 0;      // the first family the person is a spouse in, 1-based; 0 = none
  int parentFamily = 0;   // the family the person is a child in, 1-based; 0 = none
};

struct Family {
  int husband = 0, wife = 0;  // people, 1-based; 0 = none
  std::vector<int> children;  // people, 1-based, in the file's order
  std::string marriagePlace;
};

struct File {
  std::vector<Person> people;    // in the file's order
  std::vector<Family> families;  // in the file's order
};

// Reads a whole GEDCOM file. On bad input returns false and says why in
// `error`, with the line number where there is one.
bool Read(const std::string& bytes, File& file, std::string& error);

}  // namespace gedcom
