// Directory locks: two programs on one data directory must see each other's
// locks, and a lock must never outlive its holder.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/backends.h"
#include "support/test_support.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

const char* ModeName(LockMode mode) { return mode == LockMode::kExclusive ? "exclusive" : "shared"; }

class DirectoryLockTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.Path() / "Paf");
    setenv("QUILLO_DRIVE_C", dir.Path().c_str(), 1);
  }
  void TearDown() override { unsetenv("QUILLO_DRIVE_C"); }

  std::string Paf() const { return (dir.Path() / "Paf").string(); }

  // A child process that takes a lock on the directory, reports the result
  // through a pipe and then waits to be killed.
  pid_t StartHolder(LockMode mode) {
    int report[2];
    EXPECT_EQ(pipe(report), 0);
    pid_t child = fork();
    if (child == 0) {
      ::close(report[0]);
      std::unique_ptr<DosFiles> files = CreateHostFiles();
      char result = files->LockDirectory(Paf(), mode) > 0 ? 'y' : 'n';
      if (::write(report[1], &result, 1) != 1) _exit(1);
      for (;;) pause();
    }
    ::close(report[1]);
    char result = 0;
    EXPECT_EQ(::read(report[0], &result, 1), 1);
    ::close(report[0]);
    EXPECT_EQ(result, 'y') << "the holder could not take its " << ModeName(mode) << " lock";
    return child;
  }
  void Kill(pid_t child) {
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
  }

  test::TempDir dir{"quillo-lock"};
  std::unique_ptr<DosFiles> first = CreateHostFiles();
  std::unique_ptr<DosFiles> second = CreateHostFiles();
};

struct LockCase {
  LockMode held;
  LockMode wanted;
  bool granted;
};

const LockCase kLockCases[] = {
    {LockMode::kExclusive, LockMode::kExclusive, false},
    {LockMode::kExclusive, LockMode::kShared, false},
    {LockMode::kShared, LockMode::kExclusive, false},
    {LockMode::kShared, LockMode::kShared, true},
};

TEST_F(DirectoryLockTest, OnlyReadersShareADirectoryWithinOneProcessAndAcrossProcesses) {
  for (const LockCase& c : kLockCases) {
    SCOPED_TRACE(std::string(ModeName(c.held)) + " held, " + ModeName(c.wanted) + " wanted");
    int held = first->LockDirectory(Paf(), c.held);
    ASSERT_GT(held, 0);
    int wanted = second->LockDirectory(Paf(), c.wanted);
    if (c.granted) {
      EXPECT_GT(wanted, 0);
      EXPECT_EQ(second->UnlockDirectory(wanted), kFileOk);
    } else {
      EXPECT_EQ(wanted, kFileBusy);
      // Each lock stands alone: the holder's own services conflict too.
      EXPECT_EQ(first->LockDirectory(Paf(), c.wanted), kFileBusy);
    }
    EXPECT_EQ(first->UnlockDirectory(held), kFileOk);
    int after = second->LockDirectory(Paf(), LockMode::kExclusive);
    EXPECT_GT(after, 0) << "an unlocked directory stays locked";
    EXPECT_EQ(second->UnlockDirectory(after), kFileOk);

    pid_t holder = StartHolder(c.held);
    wanted = first->LockDirectory(Paf(), c.wanted);
    if (c.granted) {
      EXPECT_GT(wanted, 0);
      EXPECT_EQ(first->UnlockDirectory(wanted), kFileOk);
    } else {
      EXPECT_EQ(wanted, kFileBusy);
    }
    Kill(holder);
    after = first->LockDirectory(Paf(), LockMode::kExclusive);
    EXPECT_GT(after, 0) << "a killed holder left its lock behind";
    EXPECT_EQ(first->UnlockDirectory(after), kFileOk);
  }
}

// What a program on another computer holds in a shared folder: a record
// lock on QUILLO.LCK, which the network file system passes on, and no lock
// of this computer's own. Taken straight from the system.
int HoldAsAnotherComputer(const std::string& dir, LockMode mode) {
  const int fd = ::open((dir + "/QUILLO.LCK").c_str(), O_RDWR | O_CREAT, 0644);
  if (fd < 0) return -1;
  struct flock region{};
  region.l_type = mode == LockMode::kExclusive ? F_WRLCK : F_RDLCK;
  region.l_whence = SEEK_SET;
  region.l_len = 1;
  if (::fcntl(fd, F_OFD_SETLK, &region) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST_F(DirectoryLockTest, ALockFileInTheDirectoryKeepsOutProgramsOfOtherComputers) {
  for (const LockCase& c : kLockCases) {
    SCOPED_TRACE(std::string(ModeName(c.held)) + " held elsewhere, " + ModeName(c.wanted) + " wanted");
    const int elsewhere = HoldAsAnotherComputer(Paf(), c.held);
    ASSERT_GE(elsewhere, 0);
    const int wanted = first->LockDirectory(Paf(), c.wanted);
    if (c.granted) {
      EXPECT_GT(wanted, 0);
      EXPECT_EQ(first->UnlockDirectory(wanted), kFileOk);
    } else {
      EXPECT_EQ(wanted, kFileBusy);
    }
    ::close(elsewhere);
    ::unlink((Paf() + "/QUILLO.LCK").c_str());

    // And the other way round: this computer's lock is seen there.
    const int held = first->LockDirectory(Paf(), c.held);
    ASSERT_GT(held, 0);
    const int there = HoldAsAnotherComputer(Paf(), c.wanted);
    EXPECT_EQ(there >= 0, c.granted);
    if (there >= 0) ::close(there);
    EXPECT_EQ(first->UnlockDirectory(held), kFileOk);
    ::unlink((Paf() + "/QUILLO.LCK").c_str());
  }
}

// The lock file is there while a lock is held, says who holds it when that
// one changes the directory, and goes with the last lock; one left behind
// by a killed program holds nothing and is taken.
TEST_F(DirectoryLockTest, TheLockFileSaysWhoHoldsItAndGoesWithTheLastLock) {
  const std::string file = Paf() + "/QUILLO.LCK";
  int writer = first->LockDirectory(Paf(), LockMode::kExclusive);
  ASSERT_GT(writer, 0);
  const std::string text = test::ReadFileBytes(file);
  const std::string holder = "Quillomatic lock 1\r\nheld by process " + std::to_string(getpid()) + " on ";
  EXPECT_EQ(text.substr(0, holder.size()), holder);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_EQ(first->UnlockDirectory(writer), kFileOk);
  EXPECT_FALSE(fs::exists(file));

  const int reader = first->LockDirectory(Paf(), LockMode::kShared);
  const int another = second->LockDirectory(Paf(), LockMode::kShared);
  ASSERT_GT(reader, 0);
  ASSERT_GT(another, 0);
  EXPECT_EQ(first->UnlockDirectory(reader), kFileOk);
  EXPECT_TRUE(fs::exists(file)) << "removed while a reader still holds it";
  EXPECT_EQ(second->LockDirectory(Paf(), LockMode::kExclusive), kFileBusy);
  EXPECT_EQ(second->UnlockDirectory(another), kFileOk);
  EXPECT_FALSE(fs::exists(file));

  pid_t killed = StartHolder(LockMode::kExclusive);
  Kill(killed);
  ASSERT_TRUE(fs::exists(file)) << "a killed holder cannot remove its file";
  // Whatever the left file held, longer than a holder's text, goes.
  test::WriteFileBytes(file, test::ReadFileBytes(file) + std::string(300, 'x'));
  writer = first->LockDirectory(Paf(), LockMode::kExclusive);
  EXPECT_GT(writer, 0) << "the file of a killed holder is taken";
  EXPECT_EQ(test::ReadFileBytes(file), text) << "the taken file says who holds it now, and nothing more";
  EXPECT_EQ(first->UnlockDirectory(writer), kFileOk);
  EXPECT_TRUE(fs::is_empty(Paf()));
}

TEST_F(DirectoryLockTest, ReleasedWhenTheFileServicesEnd) {
  ASSERT_GT(first->LockDirectory(Paf(), LockMode::kExclusive), 0);
  EXPECT_EQ(second->LockDirectory(Paf(), LockMode::kShared), kFileBusy);
  first.reset();
  EXPECT_GT(second->LockDirectory(Paf(), LockMode::kExclusive), 0);
}

TEST_F(DirectoryLockTest, ADosPathAndItsHostDirectoryAreOneDirectory) {
  ASSERT_GT(first->LockDirectory("C:\\PAF\\", LockMode::kExclusive), 0);
  EXPECT_EQ(second->LockDirectory(Paf() + "/", LockMode::kShared), kFileBusy);
}

TEST_F(DirectoryLockTest, AReadOnlyDirectoryCanBeLocked) {
  fs::permissions(Paf(), fs::perms::owner_read | fs::perms::owner_exec);
  int shared = first->LockDirectory(Paf(), LockMode::kShared);
  EXPECT_GT(shared, 0);
  EXPECT_EQ(first->UnlockDirectory(shared), kFileOk);
  const int exclusive = first->LockDirectory(Paf(), LockMode::kExclusive);
  EXPECT_GT(exclusive, 0);
  EXPECT_EQ(first->UnlockDirectory(exclusive), kFileOk);
  EXPECT_TRUE(fs::is_empty(Paf())) << "locking left a file behind";
  fs::permissions(Paf(), fs::perms::owner_all);
}

// Once locked, a directory is the one worked on under the path it was
// locked by, even after another program moved it away and put another in
// its place: reads, new files, renames and deletes all land in the locked
// one, and only StillAtItsPath tells the path names another now.
TEST_F(DirectoryLockTest, ALockedDirectoryIsWorkedOnThroughItsLockWhereverItGoes) {
  const fs::path moved = dir.Path() / "Moved";
  test::WriteFileBytes((dir.Path() / "Paf" / "NAME2.DAT").string(), "locked");
  const int lock = first->LockDirectory("C:\\PAF\\", LockMode::kExclusive);
  ASSERT_GT(lock, 0);
  EXPECT_EQ(first->StillAtItsPath(lock), 1);
  fs::rename(dir.Path() / "Paf", moved);
  fs::create_directories(dir.Path() / "Paf");
  test::WriteFileBytes((dir.Path() / "Paf" / "NAME2.DAT").string(), "another");
  EXPECT_EQ(first->StillAtItsPath(lock), 0);

  const int read = first->Open("C:\\PAF\\NAME2.DAT", OpenMode::kRead, 6);
  ASSERT_GT(read, 0);
  uint8_t bytes[6] = {};
  EXPECT_EQ(first->ReadRecord(read, 1, bytes), kFileOk);
  EXPECT_EQ(std::string(bytes, bytes + 6), "locked");
  EXPECT_EQ(first->Close(read), kFileOk);
  const int made = first->Open("C:\\PAF\\NAME2.NEW", OpenMode::kCreate, 1);
  ASSERT_GT(made, 0);
  EXPECT_EQ(first->Close(made), kFileOk);
  EXPECT_EQ(first->Rename("C:\\PAF\\NAME2.DAT", "C:\\PAF\\NAME2.OLD"), kFileOk);
  EXPECT_EQ(first->Delete("C:\\PAF\\NAME2.OLD"), kFileOk);
  EXPECT_TRUE(fs::exists(moved / "NAME2.NEW"));
  EXPECT_FALSE(fs::exists(moved / "NAME2.DAT"));
  EXPECT_FALSE(fs::exists(moved / "NAME2.OLD"));
  EXPECT_EQ(test::ReadFileBytes((dir.Path() / "Paf" / "NAME2.DAT").string()), "another");
  EXPECT_FALSE(fs::exists(dir.Path() / "Paf" / "NAME2.NEW"));
  EXPECT_EQ(first->UnlockDirectory(lock), kFileOk);
}

// A locked directory's entries are listed once; what this program creates,
// renames and deletes there keeps that listing true, so the lookups without
// regard to case and the counts of namesakes never answer from a directory
// as it was.
TEST_F(DirectoryLockTest, TheListingOfALockedDirectoryFollowsTheProgramsOwnChanges) {
  const std::string paf = "C:\\PAF\\";
  test::WriteFileBytes((dir.Path() / "Paf" / "name2.dat").string(), "x");
  const int lock = first->LockDirectory(paf, LockMode::kExclusive);
  ASSERT_GT(lock, 0);
  auto matching = [&](const char* name) {
    std::vector<std::string> entries;
    EXPECT_EQ(first->MatchingEntries(paf, name, entries), kFileOk) << name;
    std::string joined;
    for (const std::string& entry : entries) joined += (joined.empty() ? "" : " ") + entry;
    return joined;
  };
  auto namesakes = [&](const std::string& name) {
    EntryInfo info;
    EXPECT_EQ(first->Examine(paf + name, info), kFileOk) << name;
    return info.namesakes;
  };
  EXPECT_EQ(matching("NAME2.DAT"), "name2.dat");
  EXPECT_EQ(matching("NAME2.NEW"), "");

  const int made = first->Open(paf + "name2.new", OpenMode::kCreate, 1);
  ASSERT_GT(made, 0);
  EXPECT_EQ(first->Close(made), kFileOk);
  EXPECT_EQ(matching("NAME2.NEW"), "name2.new");
  EXPECT_EQ(namesakes("name2.new"), 1);
  // On a drive a name is found whatever its case.
  EXPECT_TRUE(first->FileExists(paf + "NAME2.NEW"));

  EXPECT_EQ(first->Rename(paf + "name2.dat", paf + "NAME2.OLD"), kFileOk);
  EXPECT_EQ(matching("NAME2.DAT"), "");
  EXPECT_EQ(matching("name2.old"), "NAME2.OLD");
  EXPECT_FALSE(first->FileExists(paf + "NAME2.DAT"));

  EXPECT_EQ(first->Delete(paf + "NAME2.OLD"), kFileOk);
  EXPECT_EQ(matching("NAME2.OLD"), "");
  EXPECT_EQ(namesakes("NAME2.OLD"), 0);

  // An entry another program makes under the exact name is seen by the
  // calls that name it.
  test::WriteFileBytes((dir.Path() / "Paf" / "MARR2.OLD").string(), "x");
  EntryInfo info;
  EXPECT_EQ(first->Examine(paf + "MARR2.OLD", info), kFileOk);
  EXPECT_EQ(info.kind, EntryKind::kPlainFile);
  EXPECT_EQ(info.namesakes, 1);
  EXPECT_TRUE(first->FileExists(paf + "MARR2.OLD"));
  EXPECT_EQ(first->UnlockDirectory(lock), kFileOk);
}

TEST_F(DirectoryLockTest, MissingDirectoriesAndBadLockIdsAreRefused) {
  test::WriteFileBytes((dir.Path() / "Paf" / "NAME2.DAT").string(), "x");
  for (const std::string& path : {Paf() + "/nope", Paf() + "/NAME2.DAT", std::string("Q:\\PAF"), std::string()})
    EXPECT_EQ(first->LockDirectory(path, LockMode::kShared), kFileNotFound) << '"' << path << '"';
  int lock = first->LockDirectory(Paf(), LockMode::kShared);
  ASSERT_GT(lock, 0);
  EXPECT_EQ(first->UnlockDirectory(lock), kFileOk);
  for (int id : {lock, 0, -1, 99}) EXPECT_EQ(first->UnlockDirectory(id), kFileBadHandle) << id;
}

}  // namespace
}  // namespace quillo
