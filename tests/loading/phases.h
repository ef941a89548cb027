// A run state for calling phases 1 to 3 directly on a directory, as the
// driver would hand it to them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "names/names.h"
#include "loading/loading.h"
#include "paf/paf.h"
#include "phase/phase.h"
#include "support/test_support.h"
#include "ui/ui.h"

namespace quillo::test {

struct Phases {
  explicit Phases(const TempDir& dir, const std::string& script = "")
      : platform(test::MakeHeadless(script)), run(*platform) {
    InitScreenContext(run.screen, *platform);
    FillWindowSpecs(run);
    run.dataDirectory = dir.Path().string() + "/";
    run.directoryAccepted = true;
  }

  // The screen as one line of text: rows joined, runs of blanks as one, so a
  // message wrapped at the edge still reads whole.
  std::string ScreenText() const {
    std::string text;
    for (int row = 0; row < kScreenRows; ++row) {
      for (int col = 0; col < kScreenCols; ++col) {
        const char c = static_cast<char>(platform->Screen().At(row, col).ch);
        if (c == ' ' && (text.empty() || text.back() == ' ')) continue;
        text += c;
      }
    }
    return text;
  }

  std::vector<NameRecord> Names() const {
    std::vector<NameRecord> names(static_cast<size_t>(run.nameCount) + 1);
    for (int32_t k = 0; k <= run.nameCount; ++k) {
      run.stores.GetName(run.nameStore, k, names[static_cast<size_t>(k)]);
    }
    return names;
  }

  std::vector<int32_t> UseCounts() const {
    std::vector<int32_t> counts;
    for (const NameRecord& name : Names()) counts.push_back(name.useCount);
    return counts;
  }

  void LoadAndCount() {
    ASSERT_TRUE(LoadNames(run).goOn) << ScreenText();
    ASSERT_TRUE(CountIndividualUses(run).goOn) << ScreenText();
    ASSERT_TRUE(CountMarriageUses(run).goOn) << ScreenText();
  }

  std::unique_ptr<Platform> platform;
  RunState run;
};

}  // namespace quillo::test
