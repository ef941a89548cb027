// Rewriting INDIV2.DAT and MARR2.DAT into their .NEW files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "rewrite/rewrite.h"
#include "rewrite/rewrite_harness.h"
#include "rewrite/swap_record.h"

namespace quillo::test {
namespace {

// NameNumbers 1..5 as the renumbering leaves them: the root, a deleted
// name, a name replaced by Brown, Brown, and a kept name.
const std::vector<StoredName> kRenumbered = {
    {"NAME", 1, 1}, {"Gone", -1, 0}, {"Smith", -2, 2}, {"Brown", 4, 2}, {"Young", 1, 3}};

// Field values and what they become.
const struct {
  uint16_t value;
  uint16_t mapped;
} kMappings[] = {
    {0, 0},      // no name stays no name
    {1, 1},      // the root
    {2, 0},      // deleted
    {3, 2},      // replaced: the replacement's number
    {4, 2},      // kept
    {5, 3},      // the last name
    {6, 0},      // above the name count
    {32768, 0},  // would be negative as a signed 16-bit number
    {65535, 0},
};

TEST(MapNameNumber, GivesTheNewNumberOrNoName) {
  RewriteHarness h;
  h.LoadStore(kRenumbered);
  for (const auto& m : kMappings)
    EXPECT_EQ(MapNameNumber(h.run.stores, h.run.nameStore, h.run.nameCount, m.value), m.mapped)
        << "value " << m.value;
}

TEST(NormalizePackedField, ClearsOnlyAFinalTwoAfterZeros) {
  const struct {
    std::vector<uint8_t> in, out;
  } cases[] = {
      {{0, 0, 0, 2}, {0, 0, 0, 0}}, {{0, 0, 2}, {0, 0, 0}},       {{0, 0, 2, 0}, {0, 0, 2, 0}},
      {{0, 0, 0, 1}, {0, 0, 0, 1}}, {{1, 0, 0, 2}, {1, 0, 0, 2}}, {{0, 2, 0, 2}, {0, 2, 0, 2}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}}, {{0, 0, 0, 0x82}, {0, 0, 0, 0x82}}, {{0, 1, 2}, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = c.in;
    NormalizePackedField(bytes.data(), static_cast<int>(bytes.size()));
    std::string shown;
    for (uint8_t b : c.in) shown += std::to_string(b) + " ";
    EXPECT_EQ(bytes, c.out) << shown;
  }
}

FileDigest DigestOfBytes(const std::string& bytes) {
  return DigestOf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

struct FileCase {
  const char* label;
  PhaseResult (*phase)(RunState&);
  int seen;  // where the run state keeps the file's digests
  const char* source;
  const char* target;
  int size;
  std::vector<int> nameFields;
  std::vector<std::pair<int, int>> packedFields;  // offset, width
  int statusOffset;
  int32_t RunState::*count;
};

const std::vector<FileCase> kFiles = {
    {"individuals", RewriteIndividuals, 1, "INDIV2.DAT", "INDIV2.NEW", 92,
     {0, 2, 4, 6, 8, 15, 17, 19, 21, 27, 29, 31, 33, 39, 41, 43, 45, 51, 53, 55, 57, 62, 67, 72},
     {{11, 4}, {23, 4}, {35, 4}, {47, 4}, {59, 3}, {64, 3}, {69, 3}}, 10, &RunState::individualCount},
    {"marriages", RewriteMarriages, 2, "MARR2.DAT", "MARR2.NEW", 28, {10, 12, 14, 16, 21},
     {{6, 4}, {18, 3}}, 27, &RunState::marriageCount},
    // A layout of no PAF file: the two PAF layouts have loops of their own,
    // and this one is worked on by the loop that reads the layout.
    {"another layout",
     [](RunState& run) {
       static constexpr int kNames[] = {0, 5, 9};
       static constexpr PackedFieldSpec kPacked[] = {{2, 3}, {11, 4}};
       const RewriteSpec layout{"Establishing", kIndividualFile, kIndividualNewFile, 16, run.individualCount,
                                kNames, 15, kPacked};
       return RewriteFile(run, layout, run.datSeen[1], run.newSeen[1]);
     },
     1, "INDIV2.DAT", "INDIV2.NEW", 16, {0, 5, 9}, {{2, 3}, {11, 4}}, 15, &RunState::individualCount},
};

std::string Header(const FileCase& f, uint32_t count) {
  std::string header = HeaderBytes(f.size, count);
  // Header bytes beyond the count are opaque and must come along.
  for (int i = 12; i < f.size; ++i) header[i] = static_cast<char>('a' + i % 26);
  return header;
}

// A live record: opaque bytes that are never 0 or 2, the name values of
// kMappings in turn (starting at `shift`), and packed fields alternating
// between the one value that is cleared and values that are not.
std::string LiveRecord(const FileCase& f, int shift, char status) {
  std::string record(static_cast<size_t>(f.size), '\0');
  for (int i = 0; i < f.size; ++i) record[i] = static_cast<char>(0x80 + (i * 7) % 100);
  for (size_t k = 0; k < f.nameFields.size(); ++k) {
    const uint16_t value = kMappings[(k + shift) % std::size(kMappings)].value;
    record[f.nameFields[k]] = static_cast<char>(value & 0xFF);
    record[f.nameFields[k] + 1] = static_cast<char>(value >> 8);
  }
  for (size_t k = 0; k < f.packedFields.size(); ++k) {
    const auto [offset, width] = f.packedFields[k];
    if (k % 3 == 2) continue;  // opaque pattern, copied
    std::memset(&record[offset], 0, width);
    // 00 .. 02 is cleared; 00 .. 02 00 is not.
    record[offset + width - (k % 3 == 0 ? 1 : 2)] = 2;
  }
  record[f.statusOffset] = status;
  return record;
}

std::string Expected(const FileCase& f, const std::string& source, int shift) {
  std::string record = source;
  for (size_t k = 0; k < f.nameFields.size(); ++k) {
    const uint16_t mapped = kMappings[(k + shift) % std::size(kMappings)].mapped;
    record[f.nameFields[k]] = static_cast<char>(mapped & 0xFF);
    record[f.nameFields[k] + 1] = static_cast<char>(mapped >> 8);
  }
  for (size_t k = 0; k < f.packedFields.size(); k += 3) {
    const auto [offset, width] = f.packedFields[k];
    std::memset(&record[offset], 0, width);
  }
  return record;
}

TEST(RewriteFile, RenumbersLiveRecordsAndCarriesTheRest) {
  for (const FileCase& f : kFiles) {
    SCOPED_TRACE(f.label);
    RewriteHarness h;
    h.LoadStore(kRenumbered);
    const std::string live1 = LiveRecord(f, 0, ' ');
    std::string deleted = LiveRecord(f, 3, 'D');
    const std::string live2 = LiveRecord(f, 5, 'd');  // only upper-case D deletes
    const std::string extra = LiveRecord(f, 1, ' ');
    const std::string source = Header(f, 3) + live1 + deleted + live2 + extra;
    h.Write(f.source, source);
    // A longer leftover from an earlier run must not survive behind the end.
    h.Write(f.target, std::string(static_cast<size_t>(f.size) * 10, 'X'));
    h.run.*f.count = 3;

    const PhaseResult result = f.phase(h.run);
    EXPECT_TRUE(result.goOn);
    const std::string target = h.Read(f.target);
    ASSERT_EQ(target.size(), static_cast<size_t>(f.size) * 4) << "header and three records";
    EXPECT_EQ(target.substr(0, f.size), Header(f, 3));
    EXPECT_EQ(target.substr(f.size, f.size), Expected(f, live1, 0));
    EXPECT_EQ(target.substr(2 * f.size, f.size), deleted) << "deleted: byte for byte";
    EXPECT_EQ(target.substr(3 * f.size, f.size), Expected(f, live2, 5));
    EXPECT_EQ(h.Read(f.source), source) << "the source is only read";
    // The new file reaches the disk now, or, when the phase leaves it open
    // for the swap, it is all written and not yet forced.
    const std::vector<std::string>& log = h.platform->Faults().log;
    const bool flushed = std::find(log.begin(), log.end(), "flush") != log.end();
    EXPECT_NE(flushed, h.run.unforcedNew[f.seen].IsOpen());
    if (!flushed) {
      EXPECT_EQ(log.back(), "push");
    }
    // Hashed on the way for the record of the swap: the source with the
    // record beyond its count, the target as written.
    EXPECT_TRUE(h.run.datSeen[f.seen].taken);
    EXPECT_EQ(h.run.datSeen[f.seen].digest, DigestOfBytes(source));
    EXPECT_TRUE(h.run.newSeen[f.seen].taken);
    EXPECT_EQ(h.run.newSeen[f.seen].digest, DigestOfBytes(target));
  }
}

// Thousands of records cross several blocks of the rewrite, and a source
// with a long tail beyond its count: every record in its place, the tail
// left out of the new file but in the source's digest.
TEST(RewriteFile, ManyRecordsAcrossBlocks) {
  for (const FileCase& f : kFiles) {
    SCOPED_TRACE(f.label);
    RewriteHarness h;
    h.LoadStore(kRenumbered);
    constexpr int kCount = 9001;
    std::string source = Header(f, kCount), expected = Header(f, kCount);
    for (int i = 0; i < kCount; ++i) {
      const int shift = i % 9;
      const bool deleted = i % 7 == 3;
      const std::string record = LiveRecord(f, shift, deleted ? 'D' : ' ');
      source += record;
      expected += deleted ? record : Expected(f, record, shift);
    }
    const std::string tail(100000, 'T');
    h.Write(f.source, source + tail);
    h.run.*f.count = kCount;
    ASSERT_TRUE(f.phase(h.run).goOn);
    const std::string target = h.Read(f.target);
    ASSERT_EQ(target.size(), expected.size());
    for (int r = 0; r <= kCount; ++r) {
      ASSERT_EQ(target.substr(static_cast<size_t>(r) * f.size, f.size),
                expected.substr(static_cast<size_t>(r) * f.size, f.size))
          << "file record " << r + 1;
    }
    EXPECT_EQ(h.run.datSeen[f.seen].digest, DigestOfBytes(source + tail));
    EXPECT_EQ(h.run.newSeen[f.seen].digest, DigestOfBytes(target));
  }
}

TEST(RewriteFile, ACountOfZeroGivesTheHeaderAlone) {
  for (const FileCase& f : kFiles) {
    SCOPED_TRACE(f.label);
    RewriteHarness h;
    h.LoadStore(kRenumbered);
    h.Write(f.source, Header(f, 0) + LiveRecord(f, 0, ' '));
    h.Write(f.target, std::string(static_cast<size_t>(f.size) * 3, 'X'));
    h.run.*f.count = 0;
    EXPECT_TRUE(f.phase(h.run).goOn);
    EXPECT_EQ(h.Read(f.target), Header(f, 0));
  }
}

TEST(RewriteFile, ASourceShorterThanItsCountIsAFailure) {
  for (const FileCase& f : kFiles) {
    SCOPED_TRACE(f.label);
    RewriteHarness h;
    h.LoadStore(kRenumbered);
    const std::string source = Header(f, 3) + LiveRecord(f, 0, ' ') + LiveRecord(f, 1, ' ');
    h.Write(f.source, source);
    h.run.*f.count = 3;
    const PhaseResult result = f.phase(h.run);
    EXPECT_FALSE(result.goOn);
    EXPECT_EQ(result.exitStatus, kExitFailed);
    ASSERT_FALSE(h.platform->keyScreens.empty()) << "the message waits for a key";
    const std::string& screen = h.platform->keyScreens.back();
    EXPECT_NE(screen.find("Could not read " + h.run.PathOf(f.source)), std::string::npos) << screen;
    EXPECT_NE(screen.find("record 3 of the 3"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Hit any key to continue."), std::string::npos) << screen;
    EXPECT_EQ(h.Read(f.source), source);
    EXPECT_FALSE(h.run.datSeen[f.seen].taken || h.run.newSeen[f.seen].taken) << "no digest of a failed rewrite";
  }
}

TEST(RewriteFile, AMissingSourceIsNamedInTheMessage) {
  RewriteHarness h;
  h.LoadStore(kRenumbered);
  h.run.individualCount = 1;
  const PhaseResult result = RewriteIndividuals(h.run);
  EXPECT_FALSE(result.goOn);
  EXPECT_EQ(result.exitStatus, kExitFailed);
  ASSERT_FALSE(h.platform->keyScreens.empty());
  const std::string& screen = h.platform->keyScreens.back();
  EXPECT_NE(screen.find("Could not open " + h.run.PathOf("INDIV2.DAT")), std::string::npos) << screen;
  EXPECT_NE(screen.find("have not been changed"), std::string::npos) << screen;
}

}  // namespace
}  // namespace quillo::test
