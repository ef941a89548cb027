// One program at a time on a data directory: quillo and quillo-restore hold
// it alone, quillo-check and quillo-report share it with each other, and a
// program that finds it held says so, exits 2 and changes nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "support/test_support.h"

namespace quillo::test {
namespace {

namespace fs = std::filesystem;

// A sanitizer build runs some ten times slower; fewer tries there.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kTogetherTries = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kTogetherTries = 4;
#else
constexpr int kTogetherTries = 20;
#endif
#else
constexpr int kTogetherTries = 20;
#endif

constexpr const char* kBusy = "Another Quillomatic program is working on this directory.";

std::map<std::string, std::string> Listing(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir))
    files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
  return files;
}

std::string ScreenText(const Snapshot& snap) {
  std::string text;
  for (const std::string& row : snap.rows) text += row + "\n";
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The lock another program would hold, taken straight from the system so
// the programs are tested against the real thing.
class HeldLock {
 public:
  HeldLock(const fs::path& dir, int operation) : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::flock(fd_, operation | LOCK_NB), 0);
  }
  ~HeldLock() { ::close(fd_); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int fd_;
};

// A directory after a finished run, so that quillo-restore would move files
// and quillo would delete the stale change list, were they let in.
struct FinishedRun {
  TempDir dir{"quillo-locked"};
  FinishedRun() {
    WriteDatabase(dir.Path().string(), {"NAME", "Adams", "Brown"}, {{{2, 3}}}, {{{0, 0, 0, 0, 2}}});
    for (const char* base : {"NAME2", "INDIV2", "MARR2"})
      fs::copy_file(dir.File(std::string(base) + ".DAT"), dir.File(std::string(base) + ".OLD"));
    WriteFileBytes(dir.File("CHANGES.LST"), std::string(8, '\1'));
  }
  std::string Path() const { return dir.Path().string(); }
};

TEST(DirectoryLock, AProgramFindingTheDirectoryHeldSaysSoAndChangesNothing) {
  struct Case {
    const char* program;
    std::vector<std::string> options;
    int heldAs;   // LOCK_EX or LOCK_SH
    bool refused;
  };
  const Case cases[] = {
      {"quillo", {}, LOCK_EX, true},
      {"quillo", {}, LOCK_SH, true},
      {"quillo-restore", {}, LOCK_EX, true},
      {"quillo-restore", {}, LOCK_SH, true},
      {"quillo-restore", {"--finish"}, LOCK_EX, true},
      {"quillo-check", {}, LOCK_EX, true},
      {"quillo-check", {}, LOCK_SH, false},
      {"quillo-report", {}, LOCK_EX, true},
      {"quillo-report", {"--csv"}, LOCK_SH, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + (c.heldAs == LOCK_EX ? " against an exclusive lock" : " against a shared lock"));
    FinishedRun db;
    const auto before = Listing(db.dir.Path());
    HeldLock held(db.dir.Path(), c.heldAs);
    std::vector<std::string> args = c.options;
    args.push_back(db.Path());
    if (std::string(c.program) == "quillo") {
      const HeadlessRun run = RunQuilloHeadless("key F1\nsnap\nkey x\n", args);
      EXPECT_EQ(run.status, 2) << run.err;
      ASSERT_FALSE(run.snaps.empty()) << run.err;
      const std::string screen = ScreenText(run.snaps[0]);
      EXPECT_NE(screen.find(kBusy), std::string::npos) << screen;
      EXPECT_NE(Upper(screen).find(Upper(db.Path())), std::string::npos) << "names the directory\n" << screen;
      EXPECT_NE(screen.find("Nothing has been changed."), std::string::npos) << screen;
    } else {
      const ProcessResult run = RunProgram(c.program, args);
      if (c.refused) {
        EXPECT_EQ(run.status, 2) << run.out << run.err;
        EXPECT_NE(run.err.find(kBusy), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(db.Path()), std::string::npos) << run.err;
      } else {
        // Let in: the check's own verdict on the small fixture does not matter.
        EXPECT_NE(run.status, 2) << run.out << run.err;
        EXPECT_EQ(run.err.find(kBusy), std::string::npos) << run.err;
      }
    }
    EXPECT_EQ(Listing(db.dir.Path()), before);
  }
}

TEST(DirectoryLock, TheLockIsGoneWhenTheProgramEnds) {
  // Two runs one after the other: the first's lock does not outlive it.
  FinishedRun db;
  for (int run = 0; run < 2; ++run) {
    const HeadlessRun result = RunQuilloHeadless("key F1\nkey 0\nkey Esc\n", {db.Path()});
    EXPECT_EQ(result.status, 0) << "run " << run << ": " << result.err;
  }
  EXPECT_EQ(RunProgram("quillo-check", {db.Path()}).status, 0);
}

// Two runs started at the same moment on a full name table: one finishes,
// the other is refused (or, when the first is over before the second
// looks, runs after it). Either way the database is sound and every
// reference names what it named before.
TEST(DirectoryLock, TwoRunsStartedTogetherNeverMixTheirFiles) {
  constexpr int kTries = kTogetherTries;
  int overlapped = 0;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    TempDir dir("quillo-together");
    const std::string path = dir.Path().string();
    ASSERT_EQ(RunProgram("paf-sample", {"--names", "65535", "--seed", std::to_string(attempt + 1), path}).status, 0);
    const std::vector<std::string> before = ReferencedNames(path);
    const std::string originalNames = ReadFileBytes(dir.File("NAME2.DAT"));

    // Esc in the list, then in the review of the names merged as spelled alike.
    const std::string script = "key F1\nkey 0\nkey Esc\nkey Esc\n";
    HeadlessRun runs[2];
    std::thread second([&] { runs[1] = RunQuilloHeadless(script, {path}); });
    runs[0] = RunQuilloHeadless(script, {path});
    second.join();

    int statuses[2] = {runs[0].status, runs[1].status};
    std::sort(statuses, statuses + 2);
    ASSERT_EQ(statuses[0], 0) << runs[0].err << runs[1].err;
    ASSERT_TRUE(statuses[1] == 0 || statuses[1] == 2) << statuses[1] << runs[0].err << runs[1].err;
    if (statuses[1] == 2) {
      ++overlapped;
      // The one run that worked kept the original table as its backup.
      EXPECT_EQ(ReadFileBytes(dir.File("NAME2.OLD")), originalNames);
    }
    const ProcessResult check = RunProgram("quillo-check", {path});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_FALSE(fs::exists(dir.Path() / "QUILLO.SWP"));
    EXPECT_TRUE(ReferencedNames(path) == before) << "a reference names another name than before";
  }
  std::printf("%d of %d tries had the second run refused\n", overlapped, kTries);
}

}  // namespace
}  // namespace quillo::test
