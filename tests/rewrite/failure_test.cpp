// Every file operation of phases 7 to 12 failing in turn: the old data and,
// once the swap has begun, the new data must survive, and the message must
// say where they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rewrite/rewrite.h"
#include "rewrite/rewrite_harness.h"
#include "rewrite/swap_record.h"

namespace quillo::test {
namespace {

const char* const kBases[] = {"NAME2", "INDIV2", "MARR2"};

// The database and store of the renumbering example: Smith replaced by
// Brown, Young deleted, Adams used nowhere.
void Prepare(RewriteHarness& h) {
  WriteDatabase(h.dir.Path().string(), {"NAME", "Adams", "Brown", "Smith", "Young"},
                {{{1, 3, 4}}, {{5, 4, 0, 7}, true}, {{4, 5}}},
                {{{3, 4, 5, 1, 9}}, {{4}}});
  for (const char* base : kBases) h.Write(std::string(base) + ".OLD", std::string("backup of ") + base);
  h.LoadStore({{"NAME", 1, 1}, {"Adams", 0, 0}, {"Brown", 5, 2}, {"Smith", -2, 2}, {"Young", -1, 0}});
  h.run.individualCount = 3;
  h.run.marriageCount = 2;
}

PhaseResult RunPhases(RunState& run) {
  for (auto phase : {RewriteIndividuals, RewriteMarriages, RebuildNameTable}) {
    const PhaseResult result = phase(run);
    if (!result.goOn) return result;
  }
  return PhaseResult::Continue();
}

struct Contents {
  std::string dat[3], old[3], fresh[3];  // old and new data of each file
};

TEST(FileFailures, LeaveTheOldAndTheNewDataWhereTheMessageSays) {
  Contents before;
  Contents after;
  int operations = 0;
  {
    RewriteHarness h;
    Prepare(h);
    for (int f = 0; f < 3; ++f) {
      before.dat[f] = h.Read(std::string(kBases[f]) + ".DAT");
      before.old[f] = h.Read(std::string(kBases[f]) + ".OLD");
    }
    ASSERT_TRUE(RunPhases(h.run).goOn);
    operations = h.platform->Faults().operations;
    for (int f = 0; f < 3; ++f) {
      after.fresh[f] = h.Read(std::string(kBases[f]) + ".DAT");
      ASSERT_EQ(h.Read(std::string(kBases[f]) + ".OLD"), before.dat[f]);
    }
  }
  ASSERT_GT(operations, 20);

  int inSwap = 0;
  for (int failAt = 1; failAt <= operations; ++failAt) {
    SCOPED_TRACE("operation " + std::to_string(failAt) + " fails");
    RewriteHarness h;
    Prepare(h);
    h.platform->Faults().failAt = failAt;
    const PhaseResult result = RunPhases(h.run);
    const FaultFiles& files = h.platform->Faults();
    ASSERT_TRUE(files.failed);
    SCOPED_TRACE("the failed operation: " + files.failedOperation);
    EXPECT_FALSE(files.unheldChange);
    if (result.goOn) {
      // Only a file that was merely read may fail to close: nothing of the
      // run's work is in it.
      EXPECT_EQ(files.failedOperation, "close of a file only read");
      for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(h.Read(std::string(kBases[f]) + ".DAT"), after.fresh[f]) << kBases[f];
        EXPECT_EQ(h.Read(std::string(kBases[f]) + ".OLD"), before.dat[f]) << kBases[f];
      }
      continue;
    }
    EXPECT_EQ(result.exitStatus, kExitFailed);
    EXPECT_FALSE(h.platform->SignalsHeld()) << "signals are let go after a failure";
    ASSERT_FALSE(h.platform->keyScreens.empty()) << "the message waits for a key";
    const std::string screen = h.platform->keyScreens.back();
    EXPECT_NE(screen.find("Could not "), std::string::npos) << screen;
    EXPECT_NE(screen.find("Injected failure"), std::string::npos) << "the system's reason\n" << screen;
    EXPECT_NE(screen.find("Hit any key to continue."), std::string::npos) << screen;

    if (!files.failedInSwap) {
      for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(h.Read(std::string(kBases[f]) + ".DAT"), before.dat[f]) << kBases[f];
        EXPECT_EQ(h.Read(std::string(kBases[f]) + ".OLD"), before.old[f]) << kBases[f];
      }
      EXPECT_NE(screen.find("have not been changed"), std::string::npos) << screen;
      EXPECT_FALSE(h.Exists(kSwapRecordFile)) << "no swap began, so no record of one is left";
      continue;
    }
    ++inSwap;
    // Only the last flush of the directory comes after the record is gone;
    // up to then the record names every file's old and new data.
    if (files.failedOperation == "sync") {
      EXPECT_FALSE(h.Exists(kSwapRecordFile));
    } else {
      SwapRecord record;
      ASSERT_TRUE(DecodeSwapRecord(h.Read(kSwapRecordFile), record));
      for (int f = 0; f < 3; ++f) {
        const auto digest = [](const std::string& bytes) {
          return DigestOf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        };
        EXPECT_EQ(record.files[f].oldData, digest(before.dat[f])) << kBases[f];
        EXPECT_EQ(record.files[f].newData, digest(after.fresh[f])) << kBases[f];
      }
      EXPECT_NE(screen.find("quillo-restore --finish"), std::string::npos) << screen;
    }
    for (int f = 0; f < 3; ++f) {
      const std::string base = kBases[f];
      SCOPED_TRACE(base);
      // The message names one file for the old and one for the new data.
      int named = 0;
      for (const char* oldSuffix : {".DAT", ".OLD"}) {
        for (const char* newSuffix : {".DAT", ".NEW"}) {
          const std::string line =
              "  " + base + oldSuffix + " holds the old data, " + base + newSuffix + " the new.";
          if (screen.find(line) == std::string::npos) continue;
          ++named;
          EXPECT_EQ(h.Read(base + oldSuffix), before.dat[f]) << "old data in " << oldSuffix;
          EXPECT_EQ(h.Read(base + newSuffix), after.fresh[f]) << "new data in " << newSuffix;
        }
      }
      EXPECT_EQ(named, 1) << screen;
    }
  }
  EXPECT_GE(inSwap, 9) << "each step of the swap failed once";
}

}  // namespace
}  // namespace quillo::test
