// A sorted name store, a data directory and a headless screen driven by a
// script, for the tests of the name list editor and the change review.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "editing/editing.h"
#include "alphabetizing/alphabetizing.h"
#include "support/test_support.h"

namespace quillo::test {

struct FixtureName {
  std::string text;
  int32_t uses = 0;
  int16_t mark = 0;
};

// A message to expect in the area below the list: text at row and column.
struct MessageText {
  int row;
  int col;
  std::string text;
};

class NameEditingHarness {
 public:
  NameEditingHarness(const std::vector<FixtureName>& names, const std::string& script) {
    HeadlessOptions options;
    options.script = script;
    options.snapshotPath = dir_.File("snaps");
    options.soundLogPath = dir_.File("sound");
    options.onScriptEnd = [] { throw ScriptEnded{}; };
    platform_ = CreateHeadlessPlatform(options);
    if (!InitScreenContext(context, *platform_)) ADD_FAILURE() << "no screen context";
    changes_ = std::make_unique<ChangeList>(platform_->Files());
    PrepareListScreen(context);

    stores_ = std::make_unique<StoreSet>(platform_->Mem());
    uint8_t zero[kNameRecordSize] = {};
    store = stores_->CreateStore(static_cast<int64_t>(names.size()) + 1, kNameRecordSize,
                                 Placement::kConventional, zero);
    for (size_t i = 0; i < names.size(); ++i) {
      NameRecord record;
      record.name = PadName(names[i].text);
      record.useCount = names[i].uses;
      record.mark = names[i].mark;
      record.oldNumber = static_cast<int32_t>(i) + 1;
      stores_->PutName(store, static_cast<int64_t>(i) + 1, record);
    }
  }

  StoreSet& Stores() { return *stores_; }
  std::string DataDirectory() const { return dir_.Path().string() + "/"; }
  // CHANGES.LST as the run holds it: made by the editor, or opened here
  // (OpenChanges) when the test wrote it, as the editor leaves it.
  ChangeList& Changes() { return *changes_; }
  ChangeList& OpenChanges() {
    if (!changes_->IsOpen()) {
      EXPECT_EQ(changes_->Open(DataDirectory()), 0);
    }
    return *changes_;
  }
  std::string File(const std::string& name) const { return dir_.File(name); }

  NameRecord Name(int32_t k) const {
    NameRecord record;
    stores_->GetName(store, k, record);
    return record;
  }

  std::vector<Snapshot> Snaps() const { return ParseSnapshots(ReadFileBytes(dir_.File("snaps"))); }

  std::vector<std::string> Tones() const {
    std::vector<std::string> tones;
    std::istringstream in(ReadFileBytes(dir_.File("sound")));
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) tones.push_back(line);
    return tones;
  }

  ScreenContext context;
  int store = 0;

 private:
  TempDir dir_{"quillo-editing"};
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<StoreSet> stores_;
  // Closed before the platform whose file services it uses goes.
  std::unique_ptr<ChangeList> changes_;
};

// Rows 21 to 24 as they should read: blank but for the texts given.
inline std::vector<std::string> ExpectedMessages(const std::vector<MessageText>& texts) {
  std::vector<std::string> rows(4, std::string(80, ' '));
  for (const MessageText& t : texts) rows[t.row - 21].replace(t.col - 1, t.text.size(), t.text);
  return rows;
}

// Rows 21 to 24 as the editor leaves them after an action: blank but for
// the hint of the look-alike keys.
inline std::vector<std::string> ClearedMessages() {
  return ExpectedMessages({{24, 35, "F2 names like this   F3 next with look-alikes"}});
}

// Rows 21 to 24 of a snapshot, each 80 characters.
inline std::vector<std::string> ShownMessages(const Snapshot& snap) {
  std::vector<std::string> rows;
  for (int row = 21; row <= 24; ++row) {
    std::string text = snap.Text(row, 1, 80);
    text.resize(80, ' ');
    rows.push_back(text);
  }
  return rows;
}

// A byte string from numbers 0..255, for file contents with NUL bytes.
inline std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

inline const std::vector<std::string> kEffect1Tones = {"tone 300 3", "tone 250 1", "tone 200 3",
                                                       "tone 300 5"};
inline const std::vector<std::string> kEffect11Tones = {"tone 884 1", "tone 702 1"};

}  // namespace quillo::test
