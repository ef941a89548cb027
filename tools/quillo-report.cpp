// quillo-report: reads a PAF 2 database directory and prints, for every
// name, how often live individuals and marriages use it and in which roles,
// then the groups of names a user will likely want to merge: names equal
// apart from case, and names that look alike (the rule of the name list's
// F2 key). It only reads the directory.
//
// Counts are never trusted for allocation: a file must really hold the
// records its header announces before any is read, and records are read in
// chunks. Work is linear in the file sizes plus two sorts of the names.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "names/names.h"
#include "paf/paf.h"
#include "phase/phase.h"
#include "platform/backends.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "rewrite/swap_record.h"
#include "run/run.h"
#include "tool_files.h"
#include "variants/variants.h"

namespace {

using quillo::DosFiles;
using quillo_tools::JoinPath;
using quillo_tools::RecordsRead;

constexpr const char* kUsage =
    "usage: quillo-report [--csv] DIR\n"
    "Reads the PAF 2 database in DIR (NAME2.DAT, INDIV2.DAT and MARR2.DAT) and\n"
    "prints, for every name, its NameNumber, its text, how often live records use\n"
    "it (Uses: name fields that refer to it; Records: live individuals and\n"
    "marriages that refer to it at least once) and the uses by role:\n"
    "  Surname  individual field 1\n"
    "  Given    individual fields 2 to 4\n"
    "  Title    individual field 5\n"
    "  Place    individual fields 6 to 21, marriage fields 1 to 4\n"
    "  Other    individual fields 22 to 24, marriage field 5\n"
    "Then the groups of names equal apart from case, the most used first, and\n"
    "the groups of names that look alike (spelled alike, one letter apart, or\n"
    "sounding alike word by word; the names quillo's F2 key offers), the\n"
    "largest first, each name with its uses. Deleted records are not\n"
    "counted; NameNumbers beyond the name count are ignored and counted in the\n"
    "summary line. Names are shown in UTF-8, translated from code page 437.\n"
    "\n"
    "  --csv      write only the name list, as CSV (RFC 4180, UTF-8), with the\n"
    "             number of each name's look-alike group (empty for none)\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "Exit status: 0 reported, 2 the database could not be read, holds an interrupted\n"
    "run, or another Quillomatic program is changing it.\n";

constexpr int kExitReported = 0;
constexpr int kExitUnreadable = 2;

// Records read at a time from INDIV2.DAT and MARR2.DAT.
constexpr int64_t kRecordsPerRead = 4096;

enum Role { kSurname, kGivenName, kTitle, kPlace, kOther, kRoleCount };
constexpr std::array<const char*, kRoleCount> kRoleHeadings = {"Surname", "Given", "Title",
                                                               "Place", "Other"};
constexpr std::array<const char*, kRoleCount> kRoleCsvHeadings = {"Surname", "Given name",
                                                                  "Title", "Place", "Other"};

// Field k (0-based, in IndividualNameFields order) of an individual.
constexpr Role IndividualFieldRole(size_t field) {
  if (field == 0) return kSurname;
  if (field <= 3) return kGivenName;
  if (field == 4) return kTitle;
  if (field <= 20) return kPlace;
  return kOther;
}

// Field k (0-based, in MarriageNameFields order) of a marriage.
constexpr Role MarriageFieldRole(size_t field) { return field <= 3 ? kPlace : kOther; }

std::string Counted(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// --- American Soundex ----------------------------------------------------

// The plain letters of a CP437 byte, upper case: A to Z themselves, the
// accented Latin letters of the code page as their base letters (Müller
// sounds like Muller), nothing for any other byte.
const char* SoundexLetters(uint8_t byte) {
  static const std::array<const char*, 256> kLetters = [] {
    std::array<const char*, 256> table{};
    table.fill("");
    static const char* kAlphabet[26] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                        "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                        "S", "T", "U", "V", "W", "X", "Y", "Z"};
    for (int i = 0; i < 26; ++i) {
      table['A' + i] = kAlphabet[i];
      table['a' + i] = kAlphabet[i];
    }
    const std::pair<uint8_t, const char*> accented[] = {
        {0x80, "C"},  {0x81, "U"},  {0x82, "E"}, {0x83, "A"}, {0x84, "A"}, {0x85, "A"},
        {0x86, "A"},  {0x87, "C"},  {0x88, "E"}, {0x89, "E"}, {0x8A, "E"}, {0x8B, "I"},
        {0x8C, "I"},  {0x8D, "I"},  {0x8E, "A"}, {0x8F, "A"}, {0x90, "E"}, {0x91, "AE"},
        {0x92, "AE"}, {0x93, "O"},  {0x94, "O"}, {0x95, "O"}, {0x96, "U"}, {0x97, "U"},
        {0x98, "Y"},  {0x99, "O"},  {0x9A, "U"}, {0xA0, "A"}, {0xA1, "I"}, {0xA2, "O"},
        {0xA3, "U"},  {0xA4, "N"},  {0xA5, "N"}, {0xE1, "SS"}};
    for (const auto& [byte, letters] : accented) table[byte] = letters;
    return table;
  }();
  return kLetters[byte];
}

// The American Soundex code of the letters of a name ("R163" for Robert),
// or empty when the name has no letters. Vowels and Y separate equal codes,
// H and W do not, and the first letter's own code merges with a following
// equal one (Pfister P236).
std::string Soundex(const std::string& name) {
  //                                   ABCDEFGHIJKLMNOPQRSTUVWXYZ
  static constexpr const char kCodes[] = "01230120022455012623010202";
  std::string code;
  char previous = 0;
  for (const char byte : name) {
    for (const char* letter = SoundexLetters(static_cast<uint8_t>(byte)); *letter; ++letter) {
      const char digit = kCodes[*letter - 'A'];
      if (code.empty()) {
        code += *letter;
        previous = digit;
        continue;
      }
      if (*letter == 'H' || *letter == 'W') continue;
      if (digit != '0' && digit != previous) {
        code += digit;
        if (code.size() == 4) return code;
      }
      previous = digit;
    }
  }
  if (!code.empty()) code.resize(4, '0');
  return code;
}

// --- Reading the database --------------------------------------------------

struct Name {
  std::string text;  // 16 characters, blank-padded, CP437
  std::string key;   // the text with a..z as A..Z
  std::string soundex;
  std::array<uint64_t, kRoleCount> roles{};
  uint64_t uses = 0;
  uint64_t records = 0;
  uint64_t lastRecord = 0;  // the record that counted last, so each counts once
};

struct Totals {
  int64_t individuals = 0, deletedIndividuals = 0;
  int64_t marriages = 0, deletedMarriages = 0;
  uint64_t ignoredReferences = 0;
};

class Reader {
 public:
  Reader(DosFiles& files, const std::string& directory) : files_(files), directory_(directory) {}
  ~Reader() {
    if (lock_ > 0) files_.UnlockDirectory(lock_);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Reads the three files; false with `error` set when the database cannot
  // be read. `names` gets element 0 unused and element k for NameNumber k.
  bool Read(std::vector<Name>& names, Totals& totals, std::string& error) {
    if (!files_.DirectoryExists(directory_)) {
      error = directory_ + ": no such directory";
      return false;
    }
    // Files that a run of quillo is rewriting, or that an interrupted swap
    // left mixed, are no database to report on.
    std::string refusal;
    lock_ = quillo::LockDataDirectory(files_, directory_, quillo::LockMode::kShared, refusal);
    if (lock_ < 0) {
      error = directory_ + ": " + refusal;
      return false;
    }
    // The files under the names they have in the directory, whatever their case.
    if (!quillo::FindDataFiles(files_, JoinPath(directory_, ""),
                               {quillo::kNameFile, quillo::kIndividualFile, quillo::kMarriageFile,
                                quillo::kSwapRecordFile},
                               dataFiles_, refusal)) {
      error = directory_ + ": " + refusal;
      return false;
    }
    if (files_.FileExists(dataFiles_.PathOf(quillo::kSwapRecordFile))) {
      error = directory_ + ": this directory holds an interrupted run: " + quillo::kSwapRecordFile +
              " is there, the record of a swap of the files that did not finish, so its files may be a mix "
              "of the old and the new database. quillo-restore takes the run back or completes it.";
      return false;
    }
    File nameFile{quillo::kNameFile, quillo::kNameTableRecordSize};
    File individualFile{quillo::kIndividualFile, quillo::kIndividualRecordSize};
    File marriageFile{quillo::kMarriageFile, quillo::kMarriageRecordSize};
    // All three are checked before any record is read, so that the message
    // names the first fault and no work is wasted.
    if (!Open(nameFile, quillo::kMaxNameCount, error) ||
        !Open(individualFile, INT32_MAX, error) || !Open(marriageFile, INT32_MAX, error)) {
      return false;
    }
    if (!ReadNames(nameFile, names, error)) return false;
    totals.individuals = individualFile.count;
    totals.marriages = marriageFile.count;
    return CountUses(individualFile, 0, names, totals.deletedIndividuals, totals, error) &&
           CountUses(marriageFile, static_cast<uint64_t>(individualFile.count), names,
                     totals.deletedMarriages, totals, error);
  }

 private:
  struct File {
    File(const char* fileName, int size) : name(fileName), recordSize(size) {}
    const char* name;
    int recordSize;
    std::string path;
    // Open from the check of its header to the end of Read.
    quillo::FileHandle handle;
    int32_t count = 0;
  };

  // After a failure of the file's handle, with the reason it kept; else
  // with the file services' last error.
  bool Failed(const File& file, const char* what, std::string& error) {
    const std::string reason = file.handle.Error().Failed() ? file.handle.Error().reason : files_.LastErrorText();
    error = "cannot " + std::string(what) + " " + file.path + ": " + reason;
    return false;
  }

  bool EndsInHeader(const File& file, long long size, std::string& error) {
    error = file.path + " ends inside its header record: it holds " +
            Counted(static_cast<uint64_t>(size), "byte", "bytes") + ", a header record takes " +
            std::to_string(file.recordSize);
    return false;
  }

  // Opens the file and checks that its header holds a count no larger than
  // `maxCount` and that the records it announces are there.
  bool Open(File& file, int64_t maxCount, std::string& error) {
    file.path = dataFiles_.PathOf(file.name);
    // The size is judged before the file is opened: a FIFO or device in the
    // file's place has none and so is refused without an open that blocks.
    const long long size = files_.FileSize(file.path);
    if (size < 0) return Failed(file, "open", error);
    if (size < file.recordSize) return EndsInHeader(file, size, error);
    file.handle = quillo::FileHandle(files_, file.path, quillo::OpenMode::kRead, file.recordSize);
    if (!file.handle.IsOpen()) return Failed(file, "open", error);

    uint8_t header[quillo::kHeaderReadSize];
    const long got = file.handle.ReadBytes(0, header, sizeof header);
    if (got < 0) return Failed(file, "read", error);
    if (got < quillo::kHeaderReadSize) return EndsInHeader(file, got, error);
    const int32_t count = quillo::ReadRecordCount(header);
    if (count < 0) {
      error = file.path +
              " has a bad header: its count field (offsets 1 to 10) holds characters other "
              "than blanks and digits";
      return false;
    }
    if (count > maxCount) {
      error = file.path + " has a bad header: it announces " + std::to_string(count) +
              " names, but a name table holds at most " + std::to_string(maxCount);
      return false;
    }
    const long long present = size / file.recordSize - 1;
    if (present < count) {
      error = file.path + " is shorter than its header says: the header announces " +
              Counted(static_cast<uint64_t>(count), "record", "records") + ", only " +
              std::to_string(present) + (present == 1 ? " is" : " are") + " there";
      return false;
    }
    file.count = count;
    return true;
  }

  // Data records first..first+count-1 of the file into `bytes`.
  bool ReadRecords(File& file, int64_t first, int64_t count, std::vector<uint8_t>& bytes, std::string& error) {
    const RecordsRead read = quillo_tools::ReadRecords(file.handle, file.recordSize, first, count, bytes);
    if (read == RecordsRead::kFailed) return Failed(file, "read", error);
    if (read == RecordsRead::kCutShort) {
      error = "cannot read " + file.path + ": it grew shorter while being read";
      return false;
    }
    return true;
  }

  bool ReadNames(File& file, std::vector<Name>& names, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!ReadRecords(file, 1, file.count, bytes, error)) return false;
    names.assign(static_cast<size_t>(file.count) + 1, Name{});
    for (size_t k = 1; k < names.size(); ++k) {
      Name& name = names[k];
      name.text = quillo::PadName(
          quillo::DecodeNameTableRecord(bytes.data() + (k - 1) * quillo::kNameTableRecordSize).text);
      name.key = quillo::AsciiUpper(name.text);
      name.soundex = Soundex(name.text);
    }
    return true;
  }

  // Adds the uses by the live records of INDIV2.DAT or MARR2.DAT. Records
  // are numbered from `firstTag` + 1 on across both files, so that a name's
  // `lastRecord` tells whether this record has counted it already.
  bool CountUses(File& file, uint64_t firstTag, std::vector<Name>& names, int64_t& deleted,
                 Totals& totals, std::string& error) {
    const bool individuals = file.recordSize == quillo::kIndividualRecordSize;
    const uint64_t nameCount = names.size() - 1;
    std::vector<uint8_t> bytes;
    for (int64_t first = 1; first <= file.count; first += kRecordsPerRead) {
      const int64_t count = std::min<int64_t>(kRecordsPerRead, file.count - first + 1);
      if (!ReadRecords(file, first, count, bytes, error)) return false;
      for (int64_t i = 0; i < count; ++i) {
        const uint8_t* record = bytes.data() + i * file.recordSize;
        if (individuals ? quillo::IsDeletedIndividual(record) : quillo::IsDeletedMarriage(record)) {
          ++deleted;
          continue;
        }
        const uint64_t tag = firstTag + static_cast<uint64_t>(first + i);
        auto count1 = [&](uint16_t value, Role role) {
          if (value == 0) return;
          if (value > nameCount) {
            ++totals.ignoredReferences;
            return;
          }
          Name& name = names[value];
          ++name.roles[role];
          ++name.uses;
          if (name.lastRecord != tag) {
            name.lastRecord = tag;
            ++name.records;
          }
        };
        if (individuals) {
          for (size_t f = 0; f < quillo::IndividualNameFields.size(); ++f) {
            count1(quillo::DecodeNameNumber(record + quillo::IndividualNameFields[f]),
                   IndividualFieldRole(f));
          }
        } else {
          for (size_t f = 0; f < quillo::MarriageNameFields.size(); ++f) {
            count1(quillo::DecodeNameNumber(record + quillo::MarriageNameFields[f]),
                   MarriageFieldRole(f));
          }
        }
      }
    }
    return true;
  }

  DosFiles& files_;
  std::string directory_;
  quillo::DataFileNames dataFiles_;
  int lock_ = 0;
};

// --- Groups ----------------------------------------------------------------

struct Group {
  std::string key;  // what the members share
  std::vector<uint32_t> members;
  uint64_t uses = 0;
};

// The groups of two or more names that share `keyOf` (names whose key is
// empty belong to none), the most used first, then the larger, then by key;
// in a group the most used name first, then by NameNumber.
template <typename KeyOf>
std::vector<Group> GroupNames(const std::vector<Name>& names, KeyOf keyOf) {
  std::vector<uint32_t> order;
  order.reserve(names.size());
  for (uint32_t k = 1; k < names.size(); ++k) {
    if (!keyOf(names[k]).empty()) order.push_back(k);
  }
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const int c = keyOf(names[a]).compare(keyOf(names[b]));
    return c < 0 || (c == 0 && a < b);
  });
  std::vector<Group> groups;
  for (size_t start = 0; start < order.size();) {
    size_t end = start + 1;
    while (end < order.size() && keyOf(names[order[end]]) == keyOf(names[order[start]])) ++end;
    if (end - start >= 2) {
      Group group;
      group.key = keyOf(names[order[start]]);
      group.members.assign(order.begin() + static_cast<long>(start),
                           order.begin() + static_cast<long>(end));
      for (const uint32_t k : group.members) group.uses += names[k].uses;
      std::stable_sort(group.members.begin(), group.members.end(),
                       [&](uint32_t a, uint32_t b) { return names[a].uses > names[b].uses; });
      groups.push_back(std::move(group));
    }
    start = end;
  }
  std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
    if (a.uses != b.uses) return a.uses > b.uses;
    if (a.members.size() != b.members.size()) return a.members.size() > b.members.size();
    return a.key < b.key;
  });
  return groups;
}

// The groups of names that look alike: each name in one group at most,
// the largest group first; in `groupOf`, each name's group number from 1
// in that order, 0 for none.
std::vector<Group> LookAlikeGroupsOf(const std::vector<Name>& names, std::vector<size_t>& groupOf) {
  groupOf.assign(names.size(), 0);
  std::unique_ptr<quillo::Memory> memory = quillo::CreateBudgetMemory();
  quillo::StoreSet stores(*memory);
  const uint8_t zero[quillo::kNameRecordSize] = {};
  int store = stores.CreateStore(static_cast<int64_t>(names.size()), quillo::kNameRecordSize,
                                 quillo::Placement::kExpanded, zero);
  if (store <= 0)
    store = stores.CreateStore(static_cast<int64_t>(names.size()), quillo::kNameRecordSize,
                               quillo::Placement::kConventional, zero);
  if (store <= 0) {
    // Said, not hidden behind "0 groups": the budgets of QUILLO_EMS_KB and
    // QUILLO_CONV_KB hold the names for the comparison too.
    std::fprintf(stderr, "quillo-report: no memory to compare the names; no look-alike groups\n");
    return {};
  }
  for (size_t k = 1; k < names.size(); ++k) {
    quillo::NameRecord record;
    record.name = names[k].text;
    record.useCount = static_cast<int32_t>(std::min<uint64_t>(names[k].uses, INT32_MAX));
    stores.PutName(store, static_cast<int64_t>(k), record);
  }
  const quillo::VariantIndex index(stores, store, static_cast<int32_t>(names.size() - 1));
  std::vector<Group> groups;
  for (const std::vector<int32_t>& found : quillo::LookAlikeGroups(index, stores, store)) {
    Group group;
    for (const int32_t k : found) {
      group.members.push_back(static_cast<uint32_t>(k));
      group.uses += names[static_cast<size_t>(k)].uses;
      groupOf[static_cast<size_t>(k)] = groups.size() + 1;
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

// --- Output ----------------------------------------------------------------

void AppendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(std::string& out, const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n > 0) out.append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

// A name for a group line: its text without trailing blanks, in UTF-8.
std::string Shown(const Name& name) {
  const std::string trimmed = quillo::TrimTrailingSpaces(name.text);
  return trimmed.empty() ? "(blank)" : quillo::Cp437ToUtf8(trimmed);
}

// A member spelled byte for byte as one before it in its group is marked
// "(identical)": it differs in nothing, not even in case.
void AppendGroups(std::string& out, const std::vector<Name>& names,
                  const std::vector<Group>& groups, bool showKey) {
  if (groups.empty()) out += "  none\n";
  for (const Group& group : groups) {
    out += "  ";
    if (showKey) out += group.key + "  ";
    for (size_t i = 0; i < group.members.size(); ++i) {
      const Name& name = names[group.members[i]];
      if (i > 0) out += ", ";
      out += Shown(name) + " " + std::to_string(name.uses);
      const auto earlier = group.members.begin() + static_cast<long>(i);
      if (std::any_of(group.members.begin(), earlier, [&](uint32_t k) { return names[k].text == name.text; })) {
        out += " (identical)";
      }
    }
    out += "\n";
  }
}

std::string ScreenReport(const std::string& directory, const std::vector<Name>& names,
                         const Totals& totals) {
  std::string out;
  AppendFormat(out, "%10s  %-16s %9s %9s", "NameNumber", "Name", "Uses", "Records");
  for (const char* heading : kRoleHeadings) AppendFormat(out, " %9s", heading);
  out += "\n";
  for (size_t k = 1; k < names.size(); ++k) {
    const Name& name = names[k];
    // Padded while still one byte a character, so the columns line up.
    AppendFormat(out, "%10zu  ", k);
    out += quillo::Cp437ToUtf8(name.text);
    AppendFormat(out, " %9" PRIu64 " %9" PRIu64, name.uses, name.records);
    for (const uint64_t n : name.roles) AppendFormat(out, " %9" PRIu64, n);
    out += "\n";
  }

  const std::vector<Group> caseGroups =
      GroupNames(names, [](const Name& n) -> const std::string& { return n.key; });
  out += "\nNames equal apart from case: " + Counted(caseGroups.size(), "group", "groups") + "\n";
  AppendGroups(out, names, caseGroups, false);

  std::vector<size_t> groupOf;
  const std::vector<Group> lookAlikeGroups = LookAlikeGroupsOf(names, groupOf);
  out += "\nNames that look alike: " + Counted(lookAlikeGroups.size(), "group", "groups") + "\n";
  AppendGroups(out, names, lookAlikeGroups, false);

  out += "\nquillo-report: " + directory + ": " +
         Counted(names.size() - 1, "name", "names") + ", " +
         Counted(static_cast<uint64_t>(totals.individuals), "individual", "individuals") + " (" +
         std::to_string(totals.deletedIndividuals) + " deleted), " +
         Counted(static_cast<uint64_t>(totals.marriages), "marriage", "marriages") + " (" +
         std::to_string(totals.deletedMarriages) + " deleted); " +
         Counted(totals.ignoredReferences, "reference", "references") +
         " beyond the name count ignored\n";
  return out;
}

// One CSV field: quoted when it holds a comma, a quote, CR or LF, with the
// quotes inside doubled.
void AppendCsvField(std::string& out, const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string CsvReport(const std::vector<Name>& names) {
  std::string out = "NameNumber,Name,Uses,Records";
  for (const char* heading : kRoleCsvHeadings) out += std::string(",") + heading;
  out += ",Soundex,Look-alike group\r\n";
  std::vector<size_t> groupOf;
  LookAlikeGroupsOf(names, groupOf);
  for (size_t k = 1; k < names.size(); ++k) {
    const Name& name = names[k];
    out += std::to_string(k) + ",";
    AppendCsvField(out, quillo::Cp437ToUtf8(quillo::TrimTrailingSpaces(name.text)));
    out += "," + std::to_string(name.uses) + "," + std::to_string(name.records);
    for (const uint64_t n : name.roles) out += "," + std::to_string(n);
    out += "," + name.soundex + "," + (groupOf[k] != 0 ? std::to_string(groupOf[k]) : std::string()) + "\r\n";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  quillo::UseExactStandardOutput();
  const int answered = quillo::AnswerInfoOptions(argc, argv, "quillo-report", kUsage);
  if (answered >= 0) return answered;
  bool csv = false;
  const char* directory = nullptr;
  bool usable = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--csv") == 0 && !csv) {
      csv = true;
    } else if (argv[i][0] != '-' && directory == nullptr) {
      directory = argv[i];
    } else {
      usable = false;
    }
  }
  if (!usable || directory == nullptr) {
    std::fputs(kUsage, stderr);
    return kExitUnreadable;
  }

  std::unique_ptr<DosFiles> files = quillo::CreateHostFiles();
  std::vector<Name> names;
  Totals totals;
  std::string error;
  {
    Reader reader(*files, directory);
    if (!reader.Read(names, totals, error)) {
      std::fprintf(stderr, "quillo-report: %s\n", error.c_str());
      return kExitUnreadable;
    }
  }

  const std::string out = csv ? CsvReport(names) : ScreenReport(directory, names, totals);
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "quillo-report: cannot write the report: %s\n", std::strerror(errno));
    return kExitUnreadable;
  }
  if (csv && totals.ignoredReferences > 0) {
    std::fprintf(stderr, "quillo-report: %s: %s beyond the name count ignored\n", directory,
                 Counted(totals.ignoredReferences, "reference", "references").c_str());
  }
  return kExitReported;
}
