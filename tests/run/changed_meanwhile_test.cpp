// A run works on the files it read. When another program changes one of the
// PAF files while the run goes on (most often while the user edits), or
// puts another database where the data directory was, the run stops before
// anything moves, removes what it wrote, says which file changed and exits
// 2; the files it finds, the changed one included, stay as they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "run/run.h"
#include "support/test_support.h"

namespace quillo::test {
namespace {

namespace fs = std::filesystem;

// A headless platform that lets another program act once, at the first
// moment the screen shows `when`: as the program shows it or waits for a
// key there.
class ActingPlatform : public KeyScreenPlatform {
 public:
  ActingPlatform(std::unique_ptr<Platform> inner, const std::string& tail, std::string when,
                 std::function<void()> act)
      : KeyScreenPlatform(std::move(inner), tail), when_(std::move(when)), act_(std::move(act)) {}
  bool acted = false;

  void Present(bool force) override {
    ActWhenShown();
    inner_->Present(force);
  }
  bool PeekKey(KeyEvent& key) override {
    ActWhenShown();
    return KeyScreenPlatform::PeekKey(key);
  }

 private:
  void ActWhenShown() {
    if (acted || ScreenText().find(when_) == std::string::npos) return;
    acted = true;
    act_();
  }

  std::string when_;
  std::function<void()> act_;
};

// The PAF files of a directory; whatever else the run left there is named
// with no contents.
std::map<std::string, std::string> Listing(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    const bool paf = name.size() > 4 && name.compare(name.size() - 4, 4, ".DAT") == 0;
    files[name] = paf ? ReadFileBytes(entry.path().string()) : "(left by the run)";
  }
  return files;
}

std::map<std::string, std::string> PafFilesOf(std::map<std::string, std::string> listing) {
  std::erase_if(listing, [](const auto& entry) { return entry.second == "(left by the run)"; });
  return listing;
}

// The name list is on the screen, waiting for the user.
constexpr const char* kInTheList = "Smith";
// The rewrite is done and the name table is being rebuilt.
constexpr const char* kAfterTheRewrite = "Clearing names no longer required";

struct Meddling {
  const char* what;
  const char* when;
  // What the other program does to the directory `db` (whose parent is free
  // to use); the file the run must name.
  std::function<void(const fs::path& db)> act;
  const char* changedFile;
};

TEST(ChangedMeanwhile, TheRunStopsBeforeTheSwapAndChangesNothing) {
  const std::vector<std::string> names = {"NAME", "Smith", "Jones", "Unused"};
  const std::vector<FixtureRecord> individuals = {{{1, 2}}, {{1, 3}}, {{2}}};
  const std::vector<FixtureRecord> marriages = {{{0, 0, 0, 0, 2}}};
  const Meddling cases[] = {
      {"an individual appended who uses the unused name", kInTheList,
       [&](const fs::path& db) {
         std::vector<FixtureRecord> more = individuals;
         more.push_back({{4}});
         WriteFileBytes((db / "INDIV2.DAT").string(), IndividualBytes(more));
       },
       "INDIV2.DAT"},
      {"a name re-spelled in place, the file's size the same", kInTheList,
       [](const fs::path& db) {
         std::string table = ReadFileBytes((db / "NAME2.DAT").string());
         table.replace(21 * 3 + 2, 5, "Jonas");
         WriteFileBytes((db / "NAME2.DAT").string(), table);
       },
       "NAME2.DAT"},
      {"a marriage appended after the rewrite read the file", kAfterTheRewrite,
       [&](const fs::path& db) {
         std::vector<FixtureRecord> more = marriages;
         more.push_back({{3}});
         WriteFileBytes((db / "MARR2.DAT").string(), MarriageBytes(more));
       },
       "MARR2.DAT"},
#ifndef _WIN32
      // On Windows a directory a run holds cannot be renamed at all.
      {"the directory renamed away and another database moved into its path", kInTheList,
       [](const fs::path& db) {
         fs::rename(db, db.parent_path() / "moved");
         fs::create_directory(db);
         WriteDatabase(db.string(), {"NAME", "Other"}, {{{2}}, {{2}}}, {});
       },
       // The first file the run looks at again.
       "INDIV2.DAT"},
#endif
  };
  for (const Meddling& meddling : cases) {
    SCOPED_TRACE(meddling.what);
    TempDir parent("quillo-meddled");
    const fs::path db = parent.Path() / "DB", moved = parent.Path() / "moved";
    fs::create_directory(db);
    WriteDatabase(db.string(), names, individuals, marriages);

    HeadlessOptions options;
    // Into the list, then Esc twice: leave the editor, and the run goes on
    // to the rewrite and the swap.
    options.script = "key F1\nkey 0\nkey Esc\nkey Esc\nkey Enter\n";
    options.onScriptEnd = [] { throw ScriptEnded{}; };
    std::map<std::string, std::string> meddled, movedAway;
    ActingPlatform platform(CreateHeadlessPlatform(options), db.string(), meddling.when, [&] {
      meddling.act(db);
      meddled = PafFilesOf(Listing(db));
      if (fs::exists(moved)) movedAway = PafFilesOf(Listing(moved));
    });
    int status = -1;
    ASSERT_NO_THROW(status = RunQuillo(platform));
    ASSERT_TRUE(platform.acted) << "the screen never showed: " << meddling.when;
    EXPECT_EQ(status, kExitFailed);
    const std::string expected = std::string(meddling.changedFile) +
                                 " was changed by another program while QUILLO was running.";
    bool told = false;
    for (const std::string& screen : platform.keyScreens)
      told |= screen.find(expected) != std::string::npos &&
              screen.find("Nothing has been changed; run QUILLO again.") != std::string::npos;
    EXPECT_TRUE(told) << "no screen says: " << expected << "\nlast screen:\n" << platform.keyScreens.back();
    // Nothing of the run is left, the meddler's files are as it left them.
    EXPECT_EQ(Listing(db), meddled);
    if (!movedAway.empty()) {
      EXPECT_EQ(Listing(moved), movedAway) << "the moved directory";
    }
  }
}

}  // namespace
}  // namespace quillo::test
