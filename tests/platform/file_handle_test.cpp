#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/backends.h"
#include "platform/file_handle.h"
#include "support/file_size_limit.h"
#include "support/test_support.h"

namespace quillo {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;

// The host's file services, but for the operations named in `failing`,
// which fail with the code and reason given there, and a count of what
// was opened and closed.
class ScriptedFiles : public DosFiles {
 public:
  struct Failure {
    int code;
    std::string reason;
  };
  std::map<std::string, Failure> failing;
  std::vector<int> closed;
  int opened = 0;

  int Open(const std::string& path, OpenMode mode, int recordLength) override {
    if (Fails("open")) return code_;
    const int handle = inner_->Open(path, mode, recordLength);
    opened += handle > 0;
    return handle;
  }
  int ReadRecord(int handle, uint32_t record, uint8_t* buffer) override {
    return Fails("read") ? code_ : Own(inner_->ReadRecord(handle, record, buffer));
  }
  int WriteRecord(int handle, uint32_t record, const uint8_t* buffer) override {
    return Fails("write") ? code_ : Own(inner_->WriteRecord(handle, record, buffer));
  }
  long ReadBytes(int handle, uint64_t offset, uint8_t* buffer, size_t count) override {
    return Fails("read") ? code_ : Own(inner_->ReadBytes(handle, offset, buffer, count));
  }
  int WriteBytes(int handle, uint64_t offset, const uint8_t* buffer, size_t count) override {
    return Fails("write") ? code_ : Own(inner_->WriteBytes(handle, offset, buffer, count));
  }
  int ReadLine(int handle, std::string& line) override {
    return Fails("read") ? code_ : Own(inner_->ReadLine(handle, line));
  }
  int AppendLine(int handle, const std::string& text) override {
    return Fails("write") ? code_ : Own(inner_->AppendLine(handle, text));
  }
  int Flush(int handle) override { return Fails("flush") ? code_ : Own(inner_->Flush(handle)); }
  int Push(int handle) override { return Fails("push") ? code_ : Own(inner_->Push(handle)); }
  int Close(int handle) override {
    closed.push_back(handle);
    const int code = Own(inner_->Close(handle));
    return Fails("close") ? code_ : code;
  }
  int Rename(const std::string& from, const std::string& to) override { return inner_->Rename(from, to); }
  int Delete(const std::string& path) override { return inner_->Delete(path); }
  int SyncDirectory(const std::string& path) override { return inner_->SyncDirectory(path); }
  long long FileSize(const std::string& path) override { return inner_->FileSize(path); }
  int Identify(const std::string& path, FileIdentity& identity) override { return inner_->Identify(path, identity); }
  bool FileExists(const std::string& path) override { return inner_->FileExists(path); }
  bool DirectoryExists(const std::string& path) override { return inner_->DirectoryExists(path); }
  int Examine(const std::string& path, EntryInfo& info) override { return inner_->Examine(path, info); }
  int MatchingEntries(const std::string& directory, const std::string& name,
                      std::vector<std::string>& entries) override {
    return inner_->MatchingEntries(directory, name, entries);
  }
  int LockDirectory(const std::string& path, LockMode mode) override { return inner_->LockDirectory(path, mode); }
  int UnlockDirectory(int lock) override { return inner_->UnlockDirectory(lock); }
  int StillAtItsPath(int lock) override { return inner_->StillAtItsPath(lock); }
  std::string ShownPath(const std::string& path) const override { return inner_->ShownPath(path); }
  std::string TypedPath(const std::string& typed) const override { return inner_->TypedPath(typed); }
  int LastOsError() const override { return own_ ? osError_ : inner_->LastOsError(); }
  std::string LastErrorText() const override { return own_ ? reason_ : inner_->LastErrorText(); }

 private:
  bool Fails(const std::string& operation) {
    auto it = failing.find(operation);
    if (it == failing.end()) return false;
    own_ = true;
    code_ = it->second.code;
    osError_ = 1000 + static_cast<int>(failing.size());
    reason_ = it->second.reason;
    return true;
  }
  // A failure of the host's own is told by the host.
  template <class Code>
  Code Own(Code code) {
    if (code < 0) own_ = false;
    return code;
  }

  std::unique_ptr<DosFiles> inner_ = CreateHostFiles();
  bool own_ = false;
  int code_ = 0;
  int osError_ = 0;
  std::string reason_;
};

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
