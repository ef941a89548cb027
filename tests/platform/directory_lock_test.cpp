// Directory locks: two programs on one data directory must see each other's
// locks, and a lock must never outlive its holder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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
  EXPECT_GT(first->LockDirectory(Paf(), LockMode::kExclusive), 0);
  EXPECT_TRUE(fs::is_empty(Paf())) << "locking left a file behind";
  fs::permissions(Paf(), fs::perms::owner_all);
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
