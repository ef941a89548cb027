// Phases 4 to 6 with each file operation failing in turn: the run either
// ends with a message that names the file, or goes on with the right
// numbers; it never goes on with wrong ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "alphabetizing/alphabetizing.h"
#include "rewrite/rewrite_harness.h"

namespace quillo {
namespace {

// The worked example: Smith replaced by Brown, Young deleted, a dictionary
// line for Adams; then the keys for any failure message.
constexpr const char* kScript =
    "key Down\nkey Down\nkey Down\nkey Enter\ntype Brown\nkey Enter\n"
    "key Down\nkey Del\nkey Esc\nkey Esc\nkey Space\nkey Space\nkey Space\n";

struct Outcome {
  bool injected = false;
  std::string operation;
  PhaseResult result;
  std::vector<int32_t> newNumbers;
  std::vector<std::string> keyScreens;
};

Outcome RunPhases(int failAt) {
  test::RewriteHarness h(kScript);
  h.LoadStore({{"NAME", 3, 0}, {"ADAMS", 0, 0}, {"Brown", 5, 0}, {"Smith", 2, 0}, {"Young", 1, 0}});
  h.Write("QUILLO.DCT", "Adams\r\n");
  h.platform->Faults().failAt = failAt;
  Outcome outcome;
  for (auto phase : {AlphabetizeNames, ReorderNames, EstablishNewOrder}) {
    outcome.result = phase(h.run);
    if (!outcome.result.goOn) break;
  }
  outcome.injected = h.platform->Faults().failed;
  outcome.operation = h.platform->Faults().failedOperation;
  for (int32_t k = 1; k <= h.run.nameCount; ++k) outcome.newNumbers.push_back(h.At(k).newNumber);
  outcome.keyScreens = h.platform->keyScreens;
  h.platform->Faults().failAt = 0;  // the ending itself is not under test
  EndRun(h.run, outcome.result.exitStatus);
  EXPECT_FALSE(h.Exists("CHANGES.LST")) << "left behind after failure " << failAt;
  return outcome;
}

TEST(RenumberingFailures, EveryFileOperationFailingInTurn) {
  const std::vector<int32_t> expected = {1, 0, 2, 2, 0};
  const Outcome clean = RunPhases(0);
  ASSERT_TRUE(clean.result.goOn);
  ASSERT_EQ(clean.newNumbers, expected);

  int failAt = 1;
  for (;; ++failAt) {
    SCOPED_TRACE("operation " + std::to_string(failAt));
    const Outcome outcome = RunPhases(failAt);
    if (!outcome.injected) break;
    SCOPED_TRACE(outcome.operation);
    if (outcome.result.goOn) {
      EXPECT_EQ(outcome.newNumbers, expected);
      continue;
    }
    EXPECT_EQ(outcome.result.exitStatus, kExitFailed);
    bool told = false;
    for (const std::string& screen : outcome.keyScreens) {
      if (screen.find("Injected failure") != std::string::npos &&
          (screen.find("CHANGES.LST") != std::string::npos ||
           screen.find("QUILLO.DCT") != std::string::npos)) {
        told = true;
      }
    }
    EXPECT_TRUE(told) << "no message naming the file and the reason";
  }
  EXPECT_GT(failAt, 8) << "the phases use the files more than this";
}

// A table with many names spelled alike: the merges go to the change list
// with one push into the file for all of them, and that push failing ends
// the phase with a message before the editor opens.
TEST(MergeFailures, ManyMergesArePushedOnceAndAFailedPushIsTold) {
  auto makeHarness = [] {
    auto h = std::make_unique<test::RewriteHarness>();
    std::vector<test::StoredName> names = {{"NAME", 1, 0}};
    for (int i = 0; i < 40; ++i) names.push_back({i % 2 ? "Smith" : "Jones", 1, 0});
    h->LoadStore(names);
    EXPECT_EQ(h->run.stores.SortRecords(h->run.nameStore, NameKey(h->run.nameCount)), SortResult::kSorted);
    return h;
  };
  {
    auto h = makeHarness();
    std::string failure;
    EXPECT_EQ(MergeIdenticalNames(h->run, failure), 38) << failure;
    const auto& log = h->platform->Faults().log;
    EXPECT_EQ(std::count(log.begin(), log.end(), "push"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "flush"), 0) << "the list lives for this run only";
  }
  for (int failAt = 1;; ++failAt) {
    auto h = makeHarness();
    h->platform->Faults().failAt = failAt;
    std::string failure;
    const int32_t merged = MergeIdenticalNames(h->run, failure);
    ASSERT_TRUE(h->platform->Faults().failed) << "no push among the operations";
    EXPECT_LT(merged, 0) << h->platform->Faults().failedOperation;
    EXPECT_NE(failure.find("CHANGES.LST"), std::string::npos) << failure;
    if (h->platform->Faults().failedOperation == "push") break;
  }
}

}  // namespace
}  // namespace quillo
