// CHANGES.LST through the one object that holds it for a run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "phase/change_list.h"
#include "support/test_support.h"

namespace quillo::test {
namespace {

std::pair<int, int> At(ChangeList& list, int32_t position) {
  ChangeRecord change;
  EXPECT_EQ(list.Read(position, change), 0) << position;
  return {change.subjectNumber, change.replacementNumber};
}

// The steps of a run on one list: a new list replaces the one an
// interrupted run left; changes written through the buffer read back at
// once (the renumbering reads what the translation just wrote); one written
// now is in the file before anything is closed; a record past the end is
// short; the end of the run removes the file.
TEST(ChangeList, OneListServesEveryStepOfTheRun) {
  auto platform = MakeHeadless("");
  TempDir dir("quillo-changes");
  const std::string directory = dir.Path().string() + "/";
  WriteFileBytes(dir.File("CHANGES.LST"), std::string(12, '\xAA'));

  ChangeList list(platform->Files());
  ASSERT_EQ(list.Create(directory), 0);
  EXPECT_EQ(ReadFileBytes(dir.File("CHANGES.LST")), "");
  ASSERT_EQ(list.Write(1, {3, 2}), 0);
  ASSERT_EQ(list.Write(2, {0x0105, 0}), 0);
  EXPECT_EQ(At(list, 2), (std::pair{0x0105, 0}));
  ASSERT_EQ(list.WriteNow(3, {7, 1}), 0);
  EXPECT_EQ(ReadFileBytes(dir.File("CHANGES.LST")), std::string("\3\0\2\0\5\1\0\0\7\0\1\0", 12));
  ChangeRecord past;
  EXPECT_EQ(list.Read(4, past), kFileShort);

  EXPECT_EQ(list.Close(), 0);
  ASSERT_EQ(list.Open(directory), 0);
  EXPECT_EQ(At(list, 1), (std::pair{3, 2}));
  EXPECT_EQ(list.Remove(directory), 0);
  EXPECT_FALSE(list.IsOpen());
  EXPECT_FALSE(std::filesystem::exists(dir.File("CHANGES.LST")));
}

// A list the run never opened is removed all the same: it is what an
// interrupted run left. Nothing there is no failure.
TEST(ChangeList, RemovesAListItNeverOpened) {
  auto platform = MakeHeadless("");
  TempDir dir("quillo-changes");
  const std::string directory = dir.Path().string() + "/";
  ChangeList list(platform->Files());
  WriteFileBytes(dir.File("CHANGES.LST"), std::string(8, '\1'));
  EXPECT_EQ(list.Remove(directory), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("CHANGES.LST")));
  EXPECT_EQ(list.Remove(directory), 0);
}

// The message of a failure is built from what the list kept, after it was
// closed: the verb of the failed operation and the system's reason.
TEST(ChangeList, AFailureIsToldAfterTheListIsClosed) {
  auto platform = MakeHeadless("");
  TempDir dir("quillo-changes");
  const std::string directory = dir.Path().string() + "/";
  std::filesystem::create_directory(dir.File("CHANGES.LST"));
  ChangeList list(platform->Files());
  EXPECT_LT(list.Create(directory), 0);
  list.Close();
  EXPECT_EQ(FileFailureText(list.Error(), kChangeListFile), "Could not create CHANGES.LST: a directory has that name.");
  EXPECT_EQ(FileFailureText(list.Error(), "write", kChangeListFile),
            "Could not write CHANGES.LST: a directory has that name.");
}

}  // namespace
}  // namespace quillo::test
