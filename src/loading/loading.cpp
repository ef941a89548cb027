// Phases 1 to 3: loading the names of NAME2.DAT into the name store and
// counting how often individuals and marriages refer to each of them.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "loading/loading.h"

#include "base/bytes.h"
#include "capitalization/capitalization.h"
#include "names/names.h"
#include "paf/paf.h"
#include "phase/phase.h"
#include "ui/ui.h"

namespace quillo {

namespace {

// One of the three files, checked and (for NAME2.DAT) left open, with its
// header record and what the file was when it was opened.
struct CheckedFile {
  FileHandle file;
  int32_t count = 0;
  std::vector<uint8_t> header;
  FileIdentity identity;
};

// Loading's own reads must have come from the file it first checked.
bool CheckedAsRead(RunState& run, int at, const char* fileName, PhaseResult& ending) {
  bool same = false;
  if (CheckAsRead(run, at, fileName, same) < 0) {
    ending = ShowFailure(run, {DescribeFileFailure(run, "examine", fileName)});
    return false;
  }
  if (!same) ending = ShowChangedMeanwhile(run, fileName);
  return same;
}

std::string Records(long long n) {
  return std::to_string(n) + (n == 1 ? " record" : " records");
}

// Checks a PAF file before anything is created: it opens and reads, its
// header holds a count, the count is addressable, and the file really holds
// the header and that many records (the rewrite reads every one of them).
// On success the file is open in `checked`, with its count, and the result
// is empty; on failure it says what is wrong and nothing is left open.
std::vector<std::string> CheckFile(RunState& run, const char* fileName, int recordSize, int64_t maxCount,
                                   CheckedFile& checked) {
  const std::string path = run.PathOf(fileName);
  const std::string shown = run.Shown(fileName);
  FileHandle file(run.Files(), path, OpenMode::kRead, recordSize);
  if (!file.IsOpen()) return {DescribeFileFailure(run, file.Error(), fileName)};

  // The file opened, as it stood before the first read, so that whatever
  // was read comes from it; a later write changes the identity.
  if (run.Files().IdentifyAsOpened(file.Id(), checked.identity) < 0) return {DescribeFileFailure(run, "read", fileName)};
  std::vector<uint8_t> header(static_cast<size_t>(recordSize));
  const long got = file.ReadBytes(0, header.data(), header.size());
  if (got < 0) return {DescribeFileFailure(run, file.Error(), fileName)};
  const long long size = static_cast<long long>(checked.identity.size);
  const long long wholeRecords = size / recordSize;
  if (got < recordSize || wholeRecords < 1) {
    return {shown + " ends inside its header record:",
            "the file holds " + std::to_string(size) + " bytes, a header record takes " +
                std::to_string(recordSize) + "."};
  }

  const int32_t count = ReadRecordCount(header.data());
  if (count < 0) {
    return {"The header of " + shown + " holds no record count:",
            "its count field holds characters other than blanks and digits."};
  }
  if (count > maxCount) {
    return {shown + " announces " + std::to_string(count) + " names,",
            "but a name table can hold at most " + std::to_string(maxCount) + "."};
  }

  const long long present = wholeRecords - 1;
  if (present < count) {
    const std::string there = present == 0   ? "none is there."
                              : present == 1 ? "only 1 is there."
                                             : "only " + std::to_string(present) + " are there.";
    return {shown + " is shorter than its header says:",
            "the header announces " + Records(count) + ", but " + there};
  }
  checked.file = std::move(file);
  checked.count = count;
  checked.header = std::move(header);
  return {};
}

// More uses in a name record's count: four bytes, lowest first, raised with
// one load and one store.
void AddUses(uint8_t* count, uint32_t more) {
  WriteLittle32(ReadLittle32(count) + more, count);
}

// Adds up the uses of each name by the live records of INDIV2.DAT or
// MARR2.DAT. A record marked deleted is skipped, and a NameNumber that names
// no loaded name (0, or above nameCount) is no reference at all.
// The whole file is hashed on the way, header and what lies beyond the
// count included, for the proof before the swap.
// The layout is the template's own, so each record's fields are read at
// fixed offsets in a loop the compiler unrolls.
template <int recordSize, int statusOffset, const auto& fields>
PhaseResult CountNameUses(RunState& run, const std::string& title, const char* fileName, int at,
                          int32_t recordCount) {
  constexpr size_t FieldCount = fields.size();
  BeginPhase(run, title);
  // Only read: a failed close loses nothing.
  FileHandle file(run.Files(), run.PathOf(fileName), OpenMode::kRead, recordSize);
  if (!file.IsOpen()) return ShowFailure(run, {DescribeFileFailure(run, file.Error(), fileName)});
  ShowProgressScale(run);
  ContentHash hash;
  std::vector<uint8_t> header(static_cast<size_t>(recordSize));
  if (file.ReadRecord(1, header.data()) < 0) return ShowFailure(run, {DescribeFileFailure(run, file.Error(), fileName)});
  hash.Add(header.data(), header.size());

  // The uses are added up in a table of their own, four bytes a name, small
  // enough to stay in the processor's cache, and added to the name records
  // once at the end: raising the counts in the store itself, 38 bytes a
  // name, waited on memory for most of the phase. The table has an entry
  // for every value a field can hold, so a number that names no loaded name
  // (0, or above nameCount) is counted where nobody looks instead of being
  // tested; a deleted record adds 0 to each of its names. The progress row
  // follows once a block.
  // Most fields are empty, and adding to the one entry of 0 again and again
  // would make each addition wait for the one before: each field adds its
  // empty ones to an entry of its own past the 65536.
  constexpr size_t kValues = size_t{1} << 16;
  std::vector<uint32_t> uses(kValues + FieldCount, 0);
  const uint32_t nameCount = static_cast<uint32_t>(std::max(run.nameCount, 0));
  const size_t size = static_cast<size_t>(recordSize);
  RecordBlocks blocks(file, recordSize, recordCount);
  uint8_t* records = nullptr;
  int32_t first = 0;
  int got = 0;
  while ((got = blocks.Next(records, first)) > 0) {
    hash.Add(records, static_cast<size_t>(got) * size);
    for (int32_t n = 0; n < got; ++n) {
      const uint8_t* record = records + static_cast<size_t>(n) * size;
      const uint32_t live = record[statusOffset] != kDeletedStatus;
#pragma GCC unroll 24
      for (size_t f = 0; f < FieldCount; ++f) {
        const uint32_t value = DecodeNameNumber(record + fields[f]);
        uses[value != 0 ? value : kValues + f] += live;
      }
    }
    ShowBlockProgress(run, first, first + got - 1, recordCount);
  }
  if (got >= 0) got = HashRestOfFile(file, (static_cast<uint64_t>(recordCount) + 1) * size, hash);
  if (got < 0) return ShowFailure(run, {DescribeFileFailure(run, "read", file.Error(), fileName)});
  run.datRead[at].digest = hash.Digest();
  // Counted from the file loading checked, or not at all.
  PhaseResult ending;
  if (!CheckedAsRead(run, at, fileName, ending)) return ending;
  uint8_t* const names = run.stores.RecordBytes(run.nameStore, 0);
  for (uint32_t v = 1; v <= nameCount; ++v)
    if (uses[v] != 0) AddUses(names + static_cast<size_t>(v) * kNameRecordSize + kUseCountOffset, uses[v]);
  return PhaseResult::Continue();
}

}  // namespace

PhaseResult LoadNames(RunState& run) {
  BeginPhase(run, "Gathering information");

  // All three files are checked before the store exists, so that a bad
  // database ends the run with its message and with nothing changed.
  // NAME2.DAT stays open for the loading; the other two are only checked
  // here and read again by the counting. Each is only read: a failed close
  // loses nothing.
  CheckedFile names, individuals, marriages;
  std::vector<std::string> message = CheckFile(run, kNameFile, kNameTableRecordSize, kMaxNameCount, names);
  if (!message.empty()) return ShowFailure(run, message);

  message = CheckFile(run, kIndividualFile, kIndividualRecordSize, INT32_MAX, individuals);
  if (message.empty()) {
    individuals.file.Close();
    run.datRead[kIndividualsAt] = {true, individuals.identity, {}};
    message = CheckFile(run, kMarriageFile, kMarriageRecordSize, INT32_MAX, marriages);
    if (message.empty()) {
      marriages.file.Close();
      run.datRead[kMarriagesAt] = {true, marriages.identity, {}};
    }
  }
  if (!message.empty()) return ShowFailure(run, message);

  run.nameCount = names.count;
  std::vector<std::string> storeMessage;
  const CreateResult store = CreateNameStore(run.stores, run.nameCount, storeMessage);
  if (!store.Made()) {
    // The DOS program ended at once here; the last screen stays readable.
    ClearScreen(run.screen);
    for (const std::string& line : storeMessage) PrintLine(run.screen, line);
    return PhaseResult::EndAtOnce(kExitFailed);
  }
  run.nameStore = store.handle;

  ShowProgressScale(run);
  ContentHash hash;
  hash.Add(names.header.data(), names.header.size());
  RecordBlocks blocks(names.file, kNameTableRecordSize, run.nameCount);
  uint8_t* records = nullptr;
  int32_t first = 0;
  int got = 0;
  WordSpellings spellings(run.nameCount);
  // With the fourth switch, the names it capitalizes: those in one case
  // (the others teach their spellings and are kept).
  std::vector<int32_t> inOneCase;
  // The store's records lie one after the other in one block.
  uint8_t* const storeFirst = run.stores.RecordBytes(run.nameStore, 0);
  auto recordAt = [storeFirst](int32_t k) { return storeFirst + static_cast<size_t>(k) * kNameRecordSize; };
  // Each name goes straight into its record in the store, the other fields
  // zero, without a string between.
  while ((got = blocks.Next(records, first)) > 0) {
    hash.Add(records, static_cast<size_t>(got) * kNameTableRecordSize);
    for (int32_t n = 0; n < got; ++n) {
      const int32_t k = first + n;
      uint8_t* const to = recordAt(k);
      const std::string_view field = NameTableText(records + static_cast<size_t>(n) * kNameTableRecordSize);
      std::memset(to, 0, kNameRecordSize);
      WriteLittle32(static_cast<uint32_t>(k), to + kOldNumberOffset);
      // Kept names teach the spellings of their words before any name is
      // capitalized, so the capitals wait for a second pass over the store.
      if (run.rules.keepMixedCase) {
        bool kept = spellings.Learn(field);
        PadNameField(field, to + kNameOffset);
        // What is capitalized is the name as the store holds it, which may
        // have lost its 17th character.
        if (field.size() > static_cast<size_t>(kNameLength))
          kept = HasBothCases(std::string_view(reinterpret_cast<const char*>(to + kNameOffset), kNameLength));
        if (!kept) inOneCase.push_back(k);
        continue;
      }
      char text[kNameTableRecordSize];
      field.copy(text, field.size());
      const size_t length = CapitalizeName(text, field.size(), run.rules, run.prefixList, spellings);
      uint8_t read[kNameLength];
      PadNameField(field, read);
      PadNameField(std::string_view(text, length), to + kNameOffset);
      if (std::memcmp(read, to + kNameOffset, kNameLength) != 0) ++run.summary.changedByRules;
    }
    ShowBlockProgress(run, first, first + got - 1, run.nameCount);
  }
  if (got >= 0)
    got = HashRestOfFile(names.file, (static_cast<uint64_t>(run.nameCount) + 1) * kNameTableRecordSize, hash);
  if (got < 0) return ShowFailure(run, {DescribeFileFailure(run, "read", names.file.Error(), kNameFile)});
  run.datRead[kNamesAt] = {true, names.identity, hash.Digest()};
  PhaseResult ending;
  if (!CheckedAsRead(run, kNamesAt, kNameFile, ending)) return ending;
  for (const int32_t k : inOneCase) {
    uint8_t* const field = recordAt(k) + kNameOffset;
    // The root name is the table's own; the editor refuses to change it,
    // so no rule may either.
    if (IsRootName(field)) continue;
    char* const name = reinterpret_cast<char*>(field);
    char read[kNameLength];
    std::memcpy(read, name, kNameLength);
    // Capitalized where it lies; what trimming leaves behind is blanks.
    CapitalizeName(name, kNameLength, run.rules, run.prefixList, spellings);
    if (std::memcmp(read, name, kNameLength) != 0) ++run.summary.changedByRules;
  }

  run.individualCount = individuals.count;
  run.marriageCount = marriages.count;
  return PhaseResult::Continue();
}

PhaseResult CountIndividualUses(RunState& run) {
  return CountNameUses<kIndividualRecordSize, kIndividualStatusOffset, IndividualNameFields>(
      run, "Search each individual and count the names", kIndividualFile, kIndividualsAt, run.individualCount);
}

PhaseResult CountMarriageUses(RunState& run) {
  return CountNameUses<kMarriageRecordSize, kMarriageStatusOffset, MarriageNameFields>(
      run, "Search the marriages and count the names", kMarriageFile, kMarriagesAt, run.marriageCount);
}

}  // namespace quillo
