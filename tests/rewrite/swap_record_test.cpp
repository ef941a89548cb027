// The swap record: its hashes, its text and the refusal of a damaged one,
// where a file stands in the swap, and the record SwapInNewFiles leaves
// while the swap runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "rewrite/rewrite.h"
#include "rewrite/rewrite_harness.h"
#include "rewrite/swap_record.h"
#include "support/scripted_files.h"

namespace quillo::test {
namespace {

uint64_t HashOf(const std::string& text, HashKind kind = HashKind::kXxh64) {
  return quillo::DigestOf(reinterpret_cast<const uint8_t*>(text.data()), text.size(), kind).hash;
}

FileDigest DigestOf(const std::string& text, HashKind kind = HashKind::kXxh64) {
  return {text.size(), HashOf(text, kind)};
}

SwapRecord SampleRecord(HashKind kind = HashKind::kXxh64) {
  SwapRecord record;
  record.hash = kind;
  record.files[0] = {{105, 0x0123456789abcdefULL}, {84, 0xfedcba9876543210ULL}};
  record.files[1] = {{0, kFnvOffsetBasis}, {18446744073709551615ULL, 0}};
  record.files[2] = {{7, 1}, {7, 1}};
  return record;
}

// Bytes 0, 7, 14, ... mod 251: no period that a stripe of 32 would hide.
std::string Pattern(size_t length) {
  std::string bytes;
  for (size_t i = 0; i < length; ++i) bytes += static_cast<char>(i * 7 % 251);
  return bytes;
}

TEST(SwapRecordHash, BothHashesGivePublishedValuesWhateverThePieces) {
  std::string allBytes;
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) allBytes += static_cast<char>(b);
  const std::string big = Pattern(200001);
  const struct {
    const char* label;
    HashKind kind;
    std::string bytes;
    uint64_t expected;
  } cases[] = {
      {"FNV-1a, empty", HashKind::kFnv1a, "", 0xcbf29ce484222325ULL},
      {"FNV-1a, a", HashKind::kFnv1a, "a", 0xaf63dc4c8601ec8cULL},
      {"FNV-1a, foobar", HashKind::kFnv1a, "foobar", 0x85944171f73967e8ULL},
      {"XXH64, empty", HashKind::kXxh64, "", 0xef46db3751d8e999ULL},
      {"XXH64, a", HashKind::kXxh64, "a", 0xd24ec4f1a98c6e5bULL},
      {"XXH64, abc", HashKind::kXxh64, "abc", 0x44bc2cf5ad770999ULL},
      {"XXH64, 100 x: stripes and every tail", HashKind::kXxh64, std::string(100, 'x'), 0x92f0de5a88a3c094ULL},
      {"XXH64, every byte value three times", HashKind::kXxh64, allBytes, 0x8e03c838c596036fULL},
      {"XXH64, one read piece", HashKind::kXxh64, big.substr(0, 65536), 0x61c2042c16faaf4eULL},
      {"XXH64, three read pieces and a bit", HashKind::kXxh64, big, 0xbfeee588081ad3b5ULL},
  };
  TempDir dir("quillo-swaprec");
  auto platform = MakeHeadless("");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(HashOf(c.bytes, c.kind), c.expected);
    // In pieces of every size, as a file goes by in blocks.
    for (size_t piece : {1, 3, 8, 31, 32, 33, 100, 4097}) {
      ContentHash hash(c.kind);
      for (size_t at = 0; at < c.bytes.size(); at += piece)
        hash.Add(reinterpret_cast<const uint8_t*>(c.bytes.data()) + at, std::min(piece, c.bytes.size() - at));
      EXPECT_EQ(hash.Digest(), (FileDigest{c.bytes.size(), c.expected})) << "pieces of " << piece;
    }
    WriteFileBytes(dir.File("F"), c.bytes);
    FileDigest digest;
    FileFailure failure;
    ASSERT_EQ(DigestFile(platform->Files(), dir.File("F"), digest, failure, c.kind), kFileOk);
    EXPECT_EQ(digest, (FileDigest{c.bytes.size(), c.expected}));
  }
  FileDigest digest;
  FileFailure failure;
  EXPECT_LT(DigestFile(platform->Files(), dir.File("missing"), digest, failure), 0);
  EXPECT_EQ(failure.operation, "open");
}

// The reason told for a failed record or digest is the one of the
// operation that failed, not that of the close after it, which fails too.
TEST(SwapRecordFailures, TellTheReasonOfTheFirstFailureNotOfTheCloseAfterIt) {
  const struct {
    const char* failing;
    int code;
    const char* operation;  // what the message says
    bool digest;            // DigestFile, else WriteSwapRecord
  } cases[] = {
      {"write", kFileWriteFailed, "write", false},
      {"flush", kFileSyncFailed, "flush", false},
      {"open", kFileOpenFailed, "create", false},
      {"read", kFileReadFailed, "read", true},
      {"open", kFileOpenFailed, "open", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.failing) + (c.digest ? " of a digest" : " of the record"));
    TempDir dir("quillo-swap-failures");
    const std::string directory = dir.Path().string() + "/";
    WriteFileBytes(dir.File("NAME2.DAT"), "some bytes");
    ScriptedFiles files;
    files.failing = {{c.failing, {c.code, "No space left on device"}},
                     {"close", {kFileCloseFailed, "Stale file handle"}}};
    FileFailure failure;
    if (c.digest) {
      FileDigest digest;
      EXPECT_EQ(DigestFile(files, dir.File("NAME2.DAT"), digest, failure), c.code);
    } else {
      EXPECT_EQ(WriteSwapRecord(files, directory, SampleRecord(), failure), c.code);
    }
    EXPECT_EQ(failure.operation, c.operation);
    EXPECT_EQ(failure.error.reason, "No space left on device");
  }
}

TEST(SwapRecordText, RoundTripsAndRefusesEveryCutAndEveryChangedByte) {
  for (HashKind kind : {HashKind::kFnv1a, HashKind::kXxh64}) {
    const bool fnv = kind == HashKind::kFnv1a;
    SCOPED_TRACE(fnv ? "version 1, FNV-1a" : "version 2, XXH64");
    const SwapRecord record = SampleRecord(kind);
    const std::string text = EncodeSwapRecord(record);
    SwapRecord read;
    ASSERT_TRUE(DecodeSwapRecord(text, read)) << text;
    EXPECT_EQ(read, record);
    const std::string opening =
        fnv ? "Quillomatic swap record 1\r\nNAME2 " : "Quillomatic swap record 2\r\nhash xxh64\r\nNAME2 ";
    EXPECT_EQ(text.substr(0, opening.size()), opening);
    EXPECT_NE(text.find("NAME2 old 105 0123456789abcdef new 84 fedcba9876543210\r\n"), std::string::npos)
        << text;

    // A record cut short by a power cut, or with any one byte damaged, or
    // with anything after it, is never taken for a record.
    for (size_t length = 0; length < text.size(); ++length)
      EXPECT_FALSE(DecodeSwapRecord(text.substr(0, length), read)) << "cut at " << length;
    for (size_t at = 0; at < text.size(); ++at) {
      for (int flip : {0x01, 0x20, 0x80}) {
        std::string damaged = text;
        damaged[at] = static_cast<char>(damaged[at] ^ flip);
        EXPECT_FALSE(DecodeSwapRecord(damaged, read)) << "byte " << at << " ^ " << flip;
      }
    }
    EXPECT_FALSE(DecodeSwapRecord(text + "\r\n", read));
    // The numbers only in the encoder's form, even with a check that fits.
    std::string body = text.substr(0, text.find("check "));
    const std::string padded = body.replace(body.find(" 105 "), 5, " 0105 ");
    char check[40];
    std::snprintf(check, sizeof check, "check %016llx\r\n",
                  static_cast<unsigned long long>(HashOf(padded, kind)));
    EXPECT_FALSE(DecodeSwapRecord(padded + check, read));
    // A version 2 body checked with the other hash is no record.
    std::snprintf(check, sizeof check, "check %016llx\r\n",
                  static_cast<unsigned long long>(HashOf(text.substr(0, text.find("check ")),
                                                         fnv ? HashKind::kXxh64 : HashKind::kFnv1a)));
    EXPECT_FALSE(DecodeSwapRecord(text.substr(0, text.find("check ")) + check, read));
  }
}

// A record exactly as the program wrote it before its hash was named is
// still read, and tells which hash it holds.
TEST(SwapRecordText, AVersionOneRecordIsStillRead) {
  const std::string written =
      "Quillomatic swap record 1\r\n"
      "NAME2 old 105 0123456789abcdef new 84 fedcba9876543210\r\n"
      "INDIV2 old 0 cbf29ce484222325 new 18446744073709551615 0000000000000000\r\n"
      "MARR2 old 7 0000000000000001 new 7 0000000000000001\r\n"
      "check 8c35cbfee2e31461\r\n";
  SwapRecord read;
  ASSERT_TRUE(DecodeSwapRecord(written, read));
  EXPECT_EQ(read, SampleRecord(HashKind::kFnv1a));
  EXPECT_EQ(EncodeSwapRecord(read), written);
}

TEST(SwapRecordFile, WrittenReadAndToldDamagedOrAbsent) {
  TempDir dir("quillo-swaprec");
  auto platform = MakeHeadless("");
  DosFiles& files = platform->Files();
  const std::string directory = dir.Path().string() + "/";
  SwapRecord read;
  FileFailure failure;
  EXPECT_EQ(ReadSwapRecord(files, directory, read, failure), SwapRecordStatus::kAbsent);

  ASSERT_EQ(WriteSwapRecord(files, directory, SampleRecord(), failure), kFileOk);
  EXPECT_EQ(ReadFileBytes(dir.File(kSwapRecordFile)), EncodeSwapRecord(SampleRecord()));
  ASSERT_EQ(ReadSwapRecord(files, directory, read, failure), SwapRecordStatus::kFound);
  EXPECT_EQ(read, SampleRecord());

  for (const std::string& damaged : {std::string(""), std::string("x"), std::string(5000, 'Q')}) {
    WriteFileBytes(dir.File(kSwapRecordFile), damaged);
    EXPECT_EQ(ReadSwapRecord(files, directory, read, failure), SwapRecordStatus::kDamaged) << damaged.size();
  }
}

// --- Where a file stands -------------------------------------------------

TEST(LocateSwapFile, TellsTheStageFromTheNamesAndTheContents) {
  const std::string kOld = "old individuals", kNew = "new individuals!";
  const struct {
    const char* label;
    const char* dat;  // contents, or nullptr for no such file
    const char* old;
    const char* fresh;
    SwapStage stage;
    const char* problem;  // part of the problem for kUnknown
  } cases[] = {
      {"before the swap", "O", nullptr, "N", SwapStage::kBefore, ""},
      {"before, with an earlier backup", "O", "an earlier backup", "N", SwapStage::kBefore, ""},
      {"old data renamed", nullptr, "O", "N", SwapStage::kHalfway, ""},
      {"swapped", "N", "O", nullptr, SwapStage::kDone, ""},
      {"the .DAT changed since", "O+", nullptr, "N", SwapStage::kUnknown,
       "INDIV2.DAT does not hold the old data"},
      {"the new data in place of the old", "N", nullptr, "N", SwapStage::kUnknown,
       "INDIV2.DAT does not hold the old data"},
      {"an earlier backup where the old data belong", nullptr, "an earlier backup", "N",
       SwapStage::kUnknown, "INDIV2.OLD does not hold the old data"},
      {"the swapped .DAT edited", "N+", "O", nullptr, SwapStage::kUnknown,
       "INDIV2.DAT does not hold the new data"},
      {"only the old data", nullptr, "O", nullptr, SwapStage::kUnknown, "only INDIV2.OLD is there"},
      {"nothing at all", nullptr, nullptr, nullptr, SwapStage::kUnknown, "none is there"},
  };
  auto contents = [&](const char* code) {
    std::string text = code[0] == 'O' ? kOld : code[0] == 'N' ? kNew : code;
    if (code[1] == '+') text += " edited";
    return text;
  };
  auto platform = MakeHeadless("");
  // The files are hashed as the record's own hash says.
  for (HashKind kind : {HashKind::kFnv1a, HashKind::kXxh64}) {
    const SwapRecord::Entry entry{DigestOf(kOld, kind), DigestOf(kNew, kind)};
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (kind == HashKind::kFnv1a ? ", FNV-1a" : ", XXH64"));
      TempDir dir("quillo-swaprec");
      const SwapFile& file = kSwapFiles[1];
      for (auto [name, code] : {std::pair{file.datName, c.dat}, std::pair{file.oldName, c.old},
                                std::pair{file.newName, c.fresh}})
        if (code) WriteFileBytes(dir.File(name), contents(code));
      SwapFileState state;
      FileFailure failure;
      ASSERT_EQ(LocateSwapFile(platform->Files(), dir.Path().string() + "/", file, entry, kind, state, failure),
                kFileOk);
      EXPECT_EQ(state.stage, c.stage) << state.problem;
      EXPECT_EQ(state.hasOld, c.old != nullptr);
      EXPECT_NE(state.problem.find(c.problem), std::string::npos) << state.problem;
    }
  }
}

// --- The record during the swap -----------------------------------------

const char* const kBases[] = {"NAME2", "INDIV2", "MARR2"};

void PrepareSwap(RewriteHarness& h) {
  for (const char* base : kBases) {
    h.Write(std::string(base) + ".DAT", std::string("old data of ") + base);
    h.Write(std::string(base) + ".NEW", std::string("the new data of ") + base);
    h.Write(std::string(base) + ".OLD", std::string("an earlier backup of ") + base);
  }
  // INDIV2.NEW and MARR2.NEW open and not yet forced to disk, as the
  // rewrite leaves them; what the swap does is counted from here.
  for (int f : {1, 2})
    h.run.unforcedNew[f] = FileHandle(h.run.Files(), h.run.PathOf(kSwapFiles[f].newName), OpenMode::kReadWrite, 1);
  FaultFiles& faults = h.platform->Faults();
  faults.operations = 0;
  faults.log.clear();
}

TEST(SwapInNewFiles, RecordsEveryFileBeforeTheFirstRenameAndRemovesTheRecordAtTheEnd) {
  {
    RewriteHarness h;
    PrepareSwap(h);
    ASSERT_TRUE(SwapInNewFiles(h.run).goOn);
    EXPECT_FALSE(h.Exists(kSwapRecordFile));
    const std::vector<std::string>& log = h.platform->Faults().log;
    auto at = [&](const std::string& entry) {
      return std::find(log.begin(), log.end(), entry) - log.begin();
    };
    const auto firstChange = std::find_if(log.begin(), log.end(), [](const std::string& s) {
      return s.rfind("delete", 0) == 0 || s.rfind("rename", 0) == 0;
    });
    // Written, flushed and the directory synced, all before the earlier
    // backup goes; removed after the last rename, the directory synced last.
    EXPECT_LT(at("open " + h.File(kSwapRecordFile)), firstChange - log.begin());
    // The new files the rewrite left open reach the disk before the record
    // is written.
    EXPECT_EQ(std::count(log.begin(), log.begin() + at("open " + h.File(kSwapRecordFile)), "flush"), 2);
    for (int f : {1, 2}) EXPECT_FALSE(h.run.unforcedNew[f].IsOpen()) << f;
    EXPECT_LT(at("flush"), firstChange - log.begin());
    EXPECT_LT(std::find(log.begin() + at("flush"), log.end(), "sync " + h.run.dataDirectory), firstChange);
    EXPECT_GT(at("delete " + h.File(kSwapRecordFile)),
              at("rename " + h.File("MARR2.NEW") + " " + h.File("MARR2.DAT")));
    EXPECT_EQ(log.back(), "sync " + h.run.dataDirectory);
  }
  // Each operation before the first change of a name fails in turn, then
  // that first change.
  for (int failAt = 1;; ++failAt) {
    SCOPED_TRACE("operation " + std::to_string(failAt) + " fails");
    RewriteHarness h;
    PrepareSwap(h);
    h.platform->Faults().failAt = failAt;
    const PhaseResult result = SwapInNewFiles(h.run);
    const FaultFiles& faults = h.platform->Faults();
    ASSERT_TRUE(faults.failed) << "the swap changed no name while signals were held";
    EXPECT_FALSE(result.goOn) << faults.failedOperation;
    if (!faults.failedInSwap) {
      EXPECT_FALSE(h.Exists(kSwapRecordFile)) << "left after a failed " << faults.failedOperation;
      for (const char* base : kBases)
        EXPECT_EQ(h.Read(std::string(base) + ".DAT"), std::string("old data of ") + base);
      continue;
    }
    SwapRecord record;
    ASSERT_TRUE(DecodeSwapRecord(h.Read(kSwapRecordFile), record));
    for (int f = 0; f < 3; ++f) {
      SCOPED_TRACE(kBases[f]);
      EXPECT_EQ(record.files[f].oldData, DigestOf(std::string("old data of ") + kBases[f]));
      EXPECT_EQ(record.files[f].newData, DigestOf(std::string("the new data of ") + kBases[f]));
    }
    const std::string screen = h.platform->keyScreens.back();
    EXPECT_NE(screen.find("quillo-restore --finish "), std::string::npos) << screen;
    EXPECT_GT(failAt, 12) << "six files hashed and the record written first";
    break;
  }
}

// An old backup the system keeps from being removed (on Windows, one marked
// read-only) stops the swap before anything moves; the message names the
// file and the system's cause, its lines broken between words.
TEST(SwapInNewFiles, AnOldFileThatCannotBeRemovedIsNamedWithItsCause) {
  RewriteHarness h;
  PrepareSwap(h);
  h.platform->Faults().examined = [&](const std::string& path, EntryInfo& info) {
    if (path != h.run.PathOf("INDIV2.OLD")) return;
    info.removable = false;
    info.whyNot = "the file is marked read-only";
  };
  EXPECT_FALSE(SwapInNewFiles(h.run).goOn);
  EXPECT_FALSE(h.Exists(kSwapRecordFile));
  for (const char* base : kBases) EXPECT_EQ(h.Read(std::string(base) + ".DAT"), std::string("old data of ") + base);
  // The screen's rows joined by a blank: a word broken across two rows
  // would not read whole.
  const std::string screen = h.platform->keyScreens.back();
  EXPECT_NE(screen.find("The new files cannot be swapped in: INDIV2.OLD cannot be removed: the file is "
                        "marked read-only."),
            std::string::npos)
      << screen;
}

// What the rewrite hashed on its way is taken as it is: of the six files
// only the one it did not see is read for the record.
TEST(SwapInNewFiles, TakesTheDigestsThePhasesSawAndReadsOnlyTheRest) {
  // Stopped at the first change of a name, so the record stays to be read.
  for (int failAt = 1;; ++failAt) {
    RewriteHarness h;
    PrepareSwap(h);
    SwapRecord expected;
    for (int f = 0; f < 3; ++f) {
      expected.files[f].oldData = DigestOf(std::string("old data of ") + kBases[f]);
      // Digests that differ from the files' own, so a file read shows.
      if (f > 0) expected.files[f].oldData = FileDigest{1000u + f, 7};
      expected.files[f].newData = FileDigest{2000u + f, 9};
      if (f > 0) h.run.datSeen[f] = {true, expected.files[f].oldData};
      h.run.newSeen[f] = {true, expected.files[f].newData};
    }
    h.platform->Faults().failAt = failAt;
    EXPECT_FALSE(SwapInNewFiles(h.run).goOn);
    if (!h.platform->Faults().failedInSwap) continue;
    SwapRecord record;
    ASSERT_TRUE(DecodeSwapRecord(h.Read(kSwapRecordFile), record));
    EXPECT_EQ(record, expected);
    std::vector<std::string> opened;
    for (const std::string& entry : h.platform->Faults().log)
      if (entry.rfind("open ", 0) == 0) opened.push_back(entry.substr(5));
    EXPECT_EQ(opened, (std::vector<std::string>{h.File("NAME2.DAT"), h.File(kSwapRecordFile)}));
    break;
  }
}

}  // namespace
}  // namespace quillo::test
