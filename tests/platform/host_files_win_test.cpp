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
  EXPECT_EQ(files->Open(Host("PAF"), OpenMode::kRead, 4), kFileOpenFailed);
  EXPECT_EQ(files->Open(Host("PAF"), OpenMode::kReadWrite, 4), kFileNotPlain);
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
  EXPECT_TRUE(files->DirectoryExists(Host("")));
}

// A hard link is the one kind of link that needs no privilege on Windows.
TEST_F(WindowsFilesTest, AFileToWriteIsNeverReachedThroughAHardLink) {
  test::WriteFileBytes(Host("NAME2.DAT"), "the original table");
  ASSERT_TRUE(CreateHardLinkW((dir.Path() / "NAME2.NEW").wstring().c_str(),
                              (dir.Path() / "NAME2.DAT").wstring().c_str(), nullptr));
  EXPECT_EQ(files->Open(Host("NAME2.NEW"), OpenMode::kReadWrite, 4), kFileNotPlain);
  EXPECT_EQ(files->LastErrorText(), "it has other names (hard links), and the program never writes through one");
  int created = files->Open(Host("NAME2.NEW"), OpenMode::kCreate, 4);
  ASSERT_GT(created, 0);
  const uint8_t record[] = {'n', 'e', 'w', '!'};
  EXPECT_EQ(files->WriteRecord(created, 1, record), kFileOk);
  EXPECT_EQ(files->Close(created), kFileOk);
  EXPECT_EQ(test::ReadFileBytes(Host("NAME2.DAT")), "the original table");
  EXPECT_EQ(test::ReadFileBytes(Host("NAME2.NEW")), "new!");
}

// Creating a file anew while a handle still holds the old one: the name goes
// to the new file at once, the old handle keeps the old file.
TEST_F(WindowsFilesTest, AFileCreatedAnewUnderAnOpenHandleGetsTheName) {
  test::WriteFileBytes(Host("CHANGES.LST"), "old!");
  int old = files->Open(Host("CHANGES.LST"), OpenMode::kRead, 4);
  ASSERT_GT(old, 0);
  int fresh = files->Open(Host("changes.lst"), OpenMode::kCreate, 4);
  ASSERT_GT(fresh, 0) << files->LastErrorText();
  EXPECT_EQ(files->Close(fresh), kFileOk);
  uint8_t record[4];
  EXPECT_EQ(files->ReadRecord(old, 1, record), kFileOk);
  EXPECT_EQ(std::string(record, record + 4), "old!");
  EXPECT_EQ(files->Close(old), kFileOk);
  // The existing spelling stays, and nothing is left beside it.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.Path())) names.push_back(Utf8(entry.path().filename()));
  EXPECT_EQ(names, std::vector<std::string>{"CHANGES.LST"});
  EXPECT_EQ(fs::file_size(dir.Path() / "CHANGES.LST"), 0u);
}

// A read-only file cannot be deleted: the swap is told so, in those words.
TEST_F(WindowsFilesTest, AReadOnlyFileIsNotRemovableAndSaysWhy) {
  test::WriteFileBytes(Host("NAME2.OLD"), "an earlier backup");
  ASSERT_TRUE(SetFileAttributesW((dir.Path() / "NAME2.OLD").c_str(), FILE_ATTRIBUTE_READONLY));
  EntryInfo info;
  EXPECT_EQ(files->Examine(Host("NAME2.OLD"), info), kFileOk);
  EXPECT_EQ(info.kind, EntryKind::kPlainFile);
  EXPECT_FALSE(info.removable);
  EXPECT_EQ(info.whyNot, "the file is marked read-only");
  SetFileAttributesW((dir.Path() / "NAME2.OLD").c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(files->Examine(Host("NAME2.OLD"), info), kFileOk);
  EXPECT_TRUE(info.removable);
  EXPECT_EQ(info.whyNot, "");
}

// What a program on another computer holds in a shared folder: QUILLO.LCK
// open with no sharing (a writer) or read sharing (a reader), which the file
// server keeps; its own computer's lock is not seen here. Taken straight
// from the system.
HANDLE HoldAsAnotherComputer(const fs::path& dir, LockMode mode) {
  const bool writer = mode == LockMode::kExclusive;
  return CreateFileW((dir / "QUILLO.LCK").c_str(), writer ? GENERIC_READ | GENERIC_WRITE | DELETE : GENERIC_READ | DELETE,
                     writer ? 0 : FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

TEST_F(WindowsFilesTest, ALockFileInTheDirectoryKeepsOutProgramsOfOtherComputers) {
  const struct {
    LockMode held, wanted;
    bool granted;
  } cases[] = {{LockMode::kExclusive, LockMode::kExclusive, false},
               {LockMode::kExclusive, LockMode::kShared, false},
               {LockMode::kShared, LockMode::kExclusive, false},
               {LockMode::kShared, LockMode::kShared, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.held == LockMode::kExclusive ? "writer" : "reader") + " elsewhere, " +
                 (c.wanted == LockMode::kExclusive ? "writer" : "reader") + " here");
    HANDLE elsewhere = HoldAsAnotherComputer(dir.Path(), c.held);
    ASSERT_NE(elsewhere, INVALID_HANDLE_VALUE);
    const int wanted = files->LockDirectory(Host(""), c.wanted);
    EXPECT_EQ(wanted > 0, c.granted) << wanted;
    if (wanted > 0) {
      EXPECT_EQ(files->UnlockDirectory(wanted), kFileOk);
    }
    CloseHandle(elsewhere);

    const int held = files->LockDirectory(Host(""), c.held);
    ASSERT_GT(held, 0);
    HANDLE there = HoldAsAnotherComputer(dir.Path(), c.wanted);
    EXPECT_EQ(there != INVALID_HANDLE_VALUE, c.granted);
    if (there != INVALID_HANDLE_VALUE) CloseHandle(there);
    EXPECT_EQ(files->UnlockDirectory(held), kFileOk);
    EXPECT_FALSE(fs::exists(dir.Path() / "QUILLO.LCK")) << "the lock file outlives its holders";
  }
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
