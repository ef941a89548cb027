// What the file services promise on Windows in Windows' own terms: its
// error codes and texts, UTF-8 names on a UTF-16 file system, real drives,
// and directory locks between handles.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/backends.h"
#include "support/test_support.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;

// The program's paths are UTF-8 in std::string; the file system library's
// are its own.
fs::path FromUtf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }
std::string Utf8(const fs::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

class WindowsFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    _putenv_s("QUILLO_DRIVE_C", "");
    files = CreateHostFiles();
  }
  std::string Host(const std::string& name) const { return Utf8(dir.Path() / FromUtf8(name)); }

  test::TempDir dir{"quillo-winfiles"};
  std::unique_ptr<DosFiles> files;
};

TEST_F(WindowsFilesTest, FailuresCarryTheWindowsCodeAndItsText) {
  EXPECT_EQ(files->Open(Host("NAME2.DAT"), OpenMode::kRead, 4), kFileNotFound);
  EXPECT_EQ(files->LastOsError(), ERROR_FILE_NOT_FOUND);
  std::string text = files->LastErrorText();
  EXPECT_FALSE(text.empty());
  // One line, as strerror gives it: no line end, no full stop.
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_NE(text.back(), '.') << text;

  fs::create_directory(dir.Path() / "PAF");
  EXPECT_EQ(files->Open(Host("PAF"), OpenMode::kReadWrite, 4), kFileOpenFailed);
  EXPECT_EQ(files->Open(Host("NOWHERE/NAME2.DAT"), OpenMode::kRead, 4), kFileNotFound);
}

TEST_F(WindowsFilesTest, RenameNeverReplacesAnExistingFile) {
  test::WriteFileBytes(Host("NAME2.NEW"), "new");
  test::WriteFileBytes(Host("NAME2.DAT"), "old");
  EXPECT_EQ(files->Rename(Host("NAME2.NEW"), Host("NAME2.DAT")), kFileRenameFailed);
  EXPECT_EQ(files->LastOsError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(test::ReadFileBytes(Host("NAME2.DAT")), "old");
  EXPECT_EQ(files->Delete(Host("NAME2.DAT")), kFileOk);
  EXPECT_EQ(files->Rename(Host("NAME2.NEW"), Host("NAME2.DAT")), kFileOk);
  EXPECT_EQ(test::ReadFileBytes(Host("NAME2.DAT")), "new");
  EXPECT_EQ(files->SyncDirectory(Utf8(dir.Path())), kFileOk);
}

TEST_F(WindowsFilesTest, NamesOutsideAsciiReachTheFileSystemAsUtf16) {
  fs::create_directory(dir.Path() / FromUtf8("Müller"));
  const std::string path = Host("Müller/NAME2.DAT");
  int handle = files->Open(path, OpenMode::kCreate, 3);
  ASSERT_GT(handle, 0);
  const uint8_t record[] = {'a', 'b', 'c'};
  EXPECT_EQ(files->WriteRecord(handle, 2, record), kFileOk);
  EXPECT_EQ(files->Close(handle), kFileOk);
  EXPECT_EQ(fs::file_size(dir.Path() / FromUtf8("Müller") / "NAME2.DAT"), 6u);
  EXPECT_EQ(files->FileSize(path), 6);
  EXPECT_TRUE(files->FileExists(Host("Müller/*.DAT")));
  EXPECT_TRUE(files->DirectoryExists(Host("müller")));
}

TEST_F(WindowsFilesTest, AnUnmappedDriveLetterIsTheRealDrive) {
  EXPECT_TRUE(files->DirectoryExists("C:\\"));
  std::string drive = Utf8(dir.Path()).substr(0, 2);
  EXPECT_TRUE(files->DirectoryExists(Host("")));
  EXPECT_EQ(drive[1], ':');
}

TEST_F(WindowsFilesTest, DirectoryLocksConflictAsReadersAndWriters) {
  const std::string data = Host("");
  int writer = files->LockDirectory(data, LockMode::kExclusive);
  ASSERT_GT(writer, 0);
  // Every other lock is in the way, whatever spelling names the directory.
  EXPECT_EQ(files->LockDirectory(data, LockMode::kShared), kFileBusy);
  std::string upper = data;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(files->LockDirectory(upper + "\\", LockMode::kExclusive), kFileBusy);
  EXPECT_EQ(files->UnlockDirectory(writer), kFileOk);

  int reader = files->LockDirectory(data, LockMode::kShared);
  int second = files->LockDirectory(data, LockMode::kShared);
  EXPECT_GT(reader, 0);
  EXPECT_GT(second, 0);
  EXPECT_EQ(files->LockDirectory(data, LockMode::kExclusive), kFileBusy);
  EXPECT_EQ(files->UnlockDirectory(reader), kFileOk);
  EXPECT_EQ(files->UnlockDirectory(second), kFileOk);
  EXPECT_EQ(files->UnlockDirectory(second), kFileBadHandle);
  // Locking leaves nothing in the directory itself.
  EXPECT_TRUE(fs::is_empty(dir.Path()));
  EXPECT_EQ(files->LockDirectory(Host("missing"), LockMode::kShared), kFileNotFound);
}

}  // namespace
}  // namespace quillo
