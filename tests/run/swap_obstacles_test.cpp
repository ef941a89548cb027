// What stands in the way of the swap is found before its record is
// written: the run stops naming it, with nothing moved and no record of a
// swap that would make the next run refuse the directory. What no run
// could change (a directory or a link where a file must be moved) is found
// as soon as the directory is chosen, before the user's editing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "support/test_support.h"

namespace quillo::test {
namespace {

namespace fs = std::filesystem;

// Sets or clears a mark of the file system (immutable, append-only); false
// where the file system has none.
bool MarkFile(const std::string& path, int mark, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | mark) : (flags & ~mark);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

TEST(SwapObstacles, AreFoundBeforeAnythingMoves) {
  struct Case {
    const char* label;
    const char* named;  // the entry the message must name
    bool whenChosen;    // refused as the directory is chosen, not at the swap
    // Puts the obstacle in the directory; false when this system cannot.
    std::function<bool(const fs::path& dir, const fs::path& outside)> place;
  };
  const Case cases[] = {
      {"a directory named MARR2.OLD", "MARR2.OLD", true,
       [](const fs::path& dir, const fs::path&) { return fs::create_directory(dir / "MARR2.OLD"); }},
      {"a dangling symbolic link INDIV2.OLD", "INDIV2.OLD", true,
       [](const fs::path& dir, const fs::path& outside) {
         fs::create_symlink(outside / "gone", dir / "INDIV2.OLD");
         return true;
       }},
      {"a symbolic link INDIV2.OLD to a file elsewhere", "INDIV2.OLD", true,
       [](const fs::path& dir, const fs::path& outside) {
         WriteFileBytes((outside / "kept").string(), "a file of the user's");
         fs::create_symlink(outside / "kept", dir / "INDIV2.OLD");
         return true;
       }},
      {"a NAME2.OLD that is a directory with files in it", "NAME2.OLD", true,
       [](const fs::path& dir, const fs::path&) {
         fs::create_directory(dir / "NAME2.OLD");
         WriteFileBytes((dir / "NAME2.OLD" / "notes.txt").string(), "notes");
         return true;
       }},
      {"a NAME2.OLD marked immutable", "NAME2.OLD", false,
       [](const fs::path& dir, const fs::path&) {
         WriteFileBytes((dir / "NAME2.OLD").string(), "an earlier backup");
         return MarkFile((dir / "NAME2.OLD").string(), FS_IMMUTABLE_FL, true);
       }},
      {"a NAME2.OLD marked append-only", "NAME2.OLD", false,
       [](const fs::path& dir, const fs::path&) {
         WriteFileBytes((dir / "NAME2.OLD").string(), "an earlier backup");
         return MarkFile((dir / "NAME2.OLD").string(), FS_APPEND_FL, true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir("quillo-obstacle"), outside("quillo-outside");
    WriteDatabase(dir.Path().string(), {"NAME", "Adams", "Brown"}, {{{2, 3}}}, {{{0, 0, 0, 0, 2}}});
    if (!c.place(dir.Path(), outside.Path())) {
      std::printf("skipped %s: not possible on this file system\n", c.label);
      continue;
    }
    std::map<std::string, std::string> before;
    for (const char* name : {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT"}) before[name] = ReadFileBytes(dir.File(name));
    const std::string outsideBefore = ReadFileBytes(outside.File("kept"));

    const HeadlessRun run = RunQuilloHeadless(c.whenChosen ? "key F1\nsnap\nkey Esc\n" : "key F1\nkey 0\nkey Esc\nsnap\nkey x\n",
                                              {dir.Path().string()});
    if (fs::exists(dir.Path() / "NAME2.OLD") && fs::is_regular_file(fs::symlink_status(dir.Path() / "NAME2.OLD")))
      MarkFile(dir.File("NAME2.OLD"), FS_IMMUTABLE_FL | FS_APPEND_FL, false);  // so the directory can be removed

    EXPECT_EQ(run.status, c.whenChosen ? 1 : 2) << run.err;
    ASSERT_FALSE(run.snaps.empty()) << run.err;
    const std::string screen = ScreenWords(run.snaps.front());
    if (c.whenChosen) {
      EXPECT_NE(screen.find(std::string(c.named) + " is a "), std::string::npos) << screen;
      EXPECT_NE(screen.find("Nothing has been read or changed"), std::string::npos) << screen;
    } else {
      EXPECT_NE(screen.find("The new files cannot be swapped in: " + std::string(c.named)), std::string::npos) << screen;
      EXPECT_NE(screen.find("have not been changed"), std::string::npos) << screen;
    }
    EXPECT_FALSE(fs::exists(dir.Path() / "QUILLO.SWP"));
    for (const auto& [name, bytes] : before) EXPECT_EQ(ReadFileBytes(dir.File(name)), bytes) << name;
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir.Path() / c.named))) << "the obstacle is left as it was";
    EXPECT_EQ(ReadFileBytes(outside.File("kept")), outsideBefore);
  }
}

}  // namespace
}  // namespace quillo::test
