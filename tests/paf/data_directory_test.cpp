#include "paf/data_directory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backends.h"
#include "support/test_support.h"

namespace quillo {
namespace {

// A file found is named as it is spelled; one not there is spelled as a
// fellow of its family is (Name2.Dat, so Name2.New), else in small letters
// when the first name found has no capitals, else as fixed.
TEST(DataFileNames, NamesFollowTheSpellingOfTheFilesFound) {
  struct Case {
    const char* what;
    std::vector<std::string> present;
    std::vector<std::pair<std::string, std::string>> spelled;  // fixed name, name used
  } cases[] = {
      {"as fixed", {"NAME2.DAT"}, {{"NAME2.DAT", "NAME2.DAT"}, {"NAME2.NEW", "NAME2.NEW"}, {"CHANGES.LST", "CHANGES.LST"}}},
      {"small letters", {"name2.dat", "indiv2.dat"},
       {{"NAME2.DAT", "name2.dat"}, {"NAME2.OLD", "name2.old"}, {"INDIV2.NEW", "indiv2.new"},
        {"MARR2.NEW", "marr2.new"}, {"QUILLO.SWP", "quillo.swp"}}},
      {"a capital first", {"Name2.Dat", "indiv2.dat"},
       {{"NAME2.NEW", "Name2.New"}, {"INDIV2.OLD", "indiv2.old"}, {"CHANGES.LST", "CHANGES.LST"}}},
      {"one found in capitals among small ones", {"name2.dat", "MARR2.DAT", "QUILLO.DCT"},
       {{"MARR2.DAT", "MARR2.DAT"}, {"MARR2.NEW", "MARR2.NEW"}, {"QUILLO.DCT", "QUILLO.DCT"},
        {"QUILLO.PFX", "QUILLO.PFX"}, {"CHANGES.LST", "changes.lst"}}},
      {"nothing found", {}, {{"NAME2.DAT", "NAME2.DAT"}, {"CHANGES.LST", "CHANGES.LST"}}},
  };
  auto files = CreateHostFiles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir("quillo-spelling");
    for (const std::string& name : c.present) test::WriteFileBytes(dir.File(name), "x");
    DataFileNames names(dir.Path().string() + "/");
    std::string clash;
    ASSERT_EQ(names.Find(*files, {"NAME2.DAT", "INDIV2.DAT", "MARR2.DAT", "QUILLO.DCT"}, clash), kFileOk);
    EXPECT_EQ(clash, "");
    for (const auto& [fixed, used] : c.spelled) EXPECT_EQ(names.Spelling(fixed), used) << fixed;
  }
}

}  // namespace
}  // namespace quillo
