#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/backends.h"
#include "platform/file_handle.h"
#include "support/file_size_limit.h"
#include "support/scripted_files.h"
#include "support/test_support.h"

namespace quillo {
namespace {

using test::ReadFileBytes;
using test::ScriptedFiles;
using test::WriteFileBytes;

class FileHandleTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) { return (dir.Path() / name).string(); }
  test::TempDir dir{"quillo-handle"};
  ScriptedFiles files;
};

// The reason of the first failure outlives the file: a close that fails
// after it, with a reason of its own, changes neither the code, the
// operation nor the reason kept.
TEST_F(FileHandleTest, TheFirstFailureIsKeptThroughAFailedClose) {
  WriteFileBytes(Path("A.DAT"), "abcdefgh");
  struct Case {
    const char* operation;  // the one that fails first
    int code;
    FileOperation kept;
    const char* verb;
  };
  const Case cases[] = {
      {"read", kFileReadFailed, FileOperation::kRead, "read"},
      {"write", kFileWriteFailed, FileOperation::kWrite, "write"},
      {"push", kFileWriteFailed, FileOperation::kWrite, "write"},
      {"flush", kFileSyncFailed, FileOperation::kFlush, "flush"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    files.failing = {{c.operation, {c.code, "Input/output error"}}, {"close", {kFileCloseFailed, "Stale file handle"}}};
    FileError kept;
    {
      FileHandle file(files, Path("A.DAT"), OpenMode::kReadWrite, 4);
      ASSERT_TRUE(file.IsOpen());
      uint8_t record[4] = {'w', 'x', 'y', 'z'};
      file.ReadRecord(1, record);
      file.WriteRecord(2, record);
      file.Push();
      file.Flush();
      EXPECT_EQ(file.Close(), kFileCloseFailed);
      EXPECT_FALSE(file.IsOpen());
      kept = file.Error();
    }
    EXPECT_EQ(kept.code, c.code);
    EXPECT_EQ(kept.operation, c.kept);
    EXPECT_STREQ(VerbOf(kept.operation), c.verb);
    EXPECT_EQ(kept.reason, "Input/output error");
  }
}

// A handle closes its file once, whichever way it goes: out of scope, an
// early Close, moved to another handle (the moved-from one closes
// nothing), or replaced by an assignment (the old file closed then).
TEST_F(FileHandleTest, EachFileIsClosedExactlyOnce) {
  WriteFileBytes(Path("A.DAT"), "aaaa");
  WriteFileBytes(Path("B.DAT"), "bbbb");
  int first = 0, second = 0;
  {
    FileHandle a(files, Path("A.DAT"), OpenMode::kRead, 4);
    first = a.Id();
    FileHandle moved(std::move(a));
    EXPECT_FALSE(a.IsOpen());
    EXPECT_EQ(a.ReadRecord(1, nullptr), kFileBadHandle);
    EXPECT_EQ(moved.Id(), first);
    EXPECT_EQ(files.closed, std::vector<int>{});

    FileHandle b(files, Path("B.DAT"), OpenMode::kRead, 4);
    second = b.Id();
    moved = std::move(b);  // A.DAT's handle goes now
    EXPECT_EQ(files.closed, std::vector<int>{first});
    uint8_t record[4];
    ASSERT_EQ(moved.ReadRecord(1, record), kFileOk);
    EXPECT_EQ(std::string(record, record + 4), "bbbb");
    EXPECT_EQ(moved.Close(), kFileOk);
    EXPECT_EQ(moved.Close(), kFileOk);  // closed already: nothing more
  }
  EXPECT_EQ(files.closed, (std::vector<int>{first, second}));
  EXPECT_EQ(files.opened, 2);
}

// What a failed open keeps: create for a file made new, open for the
// others; the handle asks the file services nothing more.
TEST_F(FileHandleTest, AFailedOpenSaysWhetherItCreated) {
  std::filesystem::create_directory(Path("NAME2.NEW"));
  FileHandle created(files, Path("NAME2.NEW"), OpenMode::kCreate, 21);
  EXPECT_FALSE(created.IsOpen());
  EXPECT_EQ(created.Error().code, kFileNotPlain);
  EXPECT_EQ(created.Error().operation, FileOperation::kCreate);
  EXPECT_FALSE(created.Error().reason.empty());

  FileHandle read(files, Path("MISSING.DAT"), OpenMode::kRead, 21);
  EXPECT_FALSE(read.IsOpen());
  EXPECT_EQ(read.Error().code, kFileNotFound);
  EXPECT_EQ(read.Error().operation, FileOperation::kOpen);
  uint8_t record[21];
  EXPECT_EQ(read.ReadRecord(1, record), kFileBadHandle);
  EXPECT_EQ(read.Error().code, kFileNotFound);
  EXPECT_EQ(files.closed, std::vector<int>{});
}

// A write the file system refuses is kept with the system's own reason,
// and what was written before it reaches the file when the handle closes
// itself.
TEST_F(FileHandleTest, AHostWriteFailureKeepsTheSystemsReason) {
  {
    FileHandle file(files, Path("CHANGES.LST"), OpenMode::kCreate, 4);
    ASSERT_TRUE(file.IsOpen());
    const uint8_t record[4] = {1, 0, 2, 0};
    ASSERT_EQ(file.WriteRecord(1, record), kFileOk);
    ASSERT_EQ(file.Push(), kFileOk);
    test::FileSizeLimit limit(4);
    const std::vector<uint8_t> more(70000, 7);
    EXPECT_LT(file.WriteBytes(4, more.data(), more.size()) < 0 ? -1 : file.Push(), 0);
    EXPECT_EQ(file.Error().operation, FileOperation::kWrite);
    EXPECT_EQ(file.Error().reason, "File too large");
  }
  EXPECT_EQ(ReadFileBytes(Path("CHANGES.LST")).substr(0, 4), std::string("\1\0\2\0", 4));
}

}  // namespace
}  // namespace quillo
