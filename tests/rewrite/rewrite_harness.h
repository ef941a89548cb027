// A run state over a scratch data directory for the rewrite phases, on a
// platform that can make the N-th file operation fail and that watches the
// swap: renames and deletes must happen while signals are held.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "names/names.h"
#include "phase/phase.h"
#include "support/test_support.h"
#include "ui/ui.h"

namespace quillo::test {

// File services that pass everything on, except that operation number
// `failAt` (counted from 1 over everything but the directory searches and
// the error queries) fails without doing anything.
class FaultFiles : public DosFiles {
 public:
  FaultFiles(DosFiles& inner, const bool& signalsHeld) : inner_(inner), signalsHeld_(signalsHeld) {}

  int failAt = 0;           // 0 = never
  int operations = 0;       // counted so far
  bool failed = false;      // the injected failure happened
  std::string failedOperation;
  bool failedInSwap = false;  // ... while signals were held
  bool unheldChange = false;  // a rename or delete ran with signals not held
  std::vector<std::string> log;  // "rename A B", "delete A", "sync D", "open P" ...
  // Changes what Examine tells, as another system would tell it.
  std::function<void(const std::string& path, EntryInfo& info)> examined;

  int Open(const std::string& path, OpenMode mode, int recordLength) override {
    if (Fail("open")) return kFileOpenFailed;
    log.push_back("open " + path);
    const int handle = Pass(inner_.Open(path, mode, recordLength));
    if (handle > 0) readOnly_[handle] = mode == OpenMode::kRead;
    return handle;
  }
  int ReadRecord(int handle, uint32_t record, uint8_t* buffer) override {
    if (Fail("read")) return kFileReadFailed;
    return Pass(inner_.ReadRecord(handle, record, buffer));
  }
  int WriteRecord(int handle, uint32_t record, const uint8_t* buffer) override {
    if (Fail("write")) return kFileWriteFailed;
    return Pass(inner_.WriteRecord(handle, record, buffer));
  }
  int WriteBytes(int handle, uint64_t offset, const uint8_t* buffer, size_t count) override {
    if (Fail("write")) return kFileWriteFailed;
    return Pass(inner_.WriteBytes(handle, offset, buffer, count));
  }
  long ReadBytes(int handle, uint64_t offset, uint8_t* buffer, size_t count) override {
    if (Fail("read")) return kFileReadFailed;
    injected_ = false;
    return inner_.ReadBytes(handle, offset, buffer, count);
  }
  int ReadLine(int handle, std::string& line) override {
    if (Fail("read")) return kFileReadFailed;
    return Pass(inner_.ReadLine(handle, line));
  }
  int AppendLine(int handle, const std::string& text) override {
    if (Fail("write")) return kFileWriteFailed;
    return Pass(inner_.AppendLine(handle, text));
  }
  int Flush(int handle) override {
    if (Fail("flush")) return kFileSyncFailed;
    log.push_back("flush");
    return Pass(inner_.Flush(handle));
  }
  int Push(int handle) override {
    if (Fail("push")) return kFileWriteFailed;
    log.push_back("push");
    return Pass(inner_.Push(handle));
  }
  int Close(int handle) override {
    // A failed close still lets go of the handle, as close(2) does.
    if (Fail(readOnly_[handle] ? "close of a file only read" : "close")) {
      inner_.Close(handle);
      return kFileCloseFailed;
    }
    return Pass(inner_.Close(handle));
  }
  int Rename(const std::string& from, const std::string& to) override {
    if (!signalsHeld_) unheldChange = true;
    if (Fail("rename")) return kFileRenameFailed;
    log.push_back("rename " + from + " " + to);
    return Pass(inner_.Rename(from, to));
  }
  int Delete(const std::string& path) override {
    if (!signalsHeld_) unheldChange = true;
    if (Fail("delete")) return kFileDeleteFailed;
    log.push_back("delete " + path);
    return Pass(inner_.Delete(path));
  }
  int SyncDirectory(const std::string& path) override {
    if (Fail("sync")) return kFileSyncFailed;
    log.push_back("sync " + path);
    return Pass(inner_.SyncDirectory(path));
  }
  long long FileSize(const std::string& path) override { return inner_.FileSize(path); }
  int Identify(const std::string& path, FileIdentity& identity) override { return inner_.Identify(path, identity); }
  int IdentifyAsOpened(int handle, FileIdentity& identity) override {
    return inner_.IdentifyAsOpened(handle, identity);
  }
  bool FileExists(const std::string& path) override { return inner_.FileExists(path); }
  bool DirectoryExists(const std::string& path) override { return inner_.DirectoryExists(path); }
  int Examine(const std::string& path, EntryInfo& info) override {
    const int code = inner_.Examine(path, info);
    if (code == kFileOk && examined) examined(path, info);
    return code;
  }
  int MatchingEntries(const std::string& directory, const std::string& name,
                      std::vector<std::string>& entries) override {
    return inner_.MatchingEntries(directory, name, entries);
  }
  std::string ShownPath(const std::string& path) const override { return inner_.ShownPath(path); }
  std::string TypedPath(const std::string& typed) const override { return inner_.TypedPath(typed); }
  // Locks are passed on and not counted: they change no file.
  int LockDirectory(const std::string& path, LockMode mode) override { return inner_.LockDirectory(path, mode); }
  int UnlockDirectory(int lock) override { return inner_.UnlockDirectory(lock); }
  int StillAtItsPath(int lock) override { return inner_.StillAtItsPath(lock); }
  int LastOsError() const override { return injected_ ? 5 : inner_.LastOsError(); }
  std::string LastErrorText() const override {
    return injected_ ? "Injected failure" : inner_.LastErrorText();
  }

 private:
  bool Fail(const char* operation) {
    ++operations;
    if (operations != failAt) return false;
    failed = true;
    failedOperation = operation;
    failedInSwap = signalsHeld_;
    injected_ = true;
    return true;
  }
  int Pass(int code) {
    if (code < 0) injected_ = false;
    return code;
  }

  DosFiles& inner_;
  const bool& signalsHeld_;
  bool injected_ = false;
  std::map<int, bool> readOnly_;
};

// A platform over a headless one: its own screen (which the tests read), the
// inner keyboard, memory and files behind FaultFiles, and the screen kept at
// each first look for a key.
class WatchedPlatform : public KeyScreenPlatform {
 public:
  explicit WatchedPlatform(std::unique_ptr<Platform> inner)
      : KeyScreenPlatform(std::move(inner)), files_(inner_->Files(), signalsHeld_) {}

  FaultFiles& Faults() { return files_; }
  bool SignalsHeld() const { return signalsHeld_; }
  int holdCalls = 0;
  std::vector<std::string> presented;  // the screen text at every Present

  // The text of a 1-based row, trailing blanks removed.
  std::string Row(int row) {
    std::string text;
    for (int c = 0; c < kScreenCols; ++c) text += static_cast<char>(Screen().At(row - 1, c).ch);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  void Present(bool) override { presented.push_back(ScreenText()); }
  DosFiles& Files() override { return files_; }
  void HoldSignals(bool hold) override {
    ++holdCalls;
    signalsHeld_ = hold;
  }

 private:
  bool signalsHeld_ = false;
  FaultFiles files_;
};

// A name as the renumbering leaves it.
struct StoredName {
  std::string name;
  int32_t useCount;
  int32_t newNumber;
};

// A scratch data directory, a watched platform (keys from `script`) and a
// run state set up as the driver leaves it before phase 7.
class RewriteHarness {
 public:
  explicit RewriteHarness(const std::string& script = "key Enter\n")
      : platform(std::make_unique<WatchedPlatform>(MakeHeadless(script))), run(*platform) {
    run.dataDirectory = dir.Path().string() + "/";
    run.directoryAccepted = true;
    EXPECT_TRUE(InitScreenContext(run.screen, *platform));
    FillWindowSpecs(run);
  }

  // The store in oldNumber order, element k for NameNumber k.
  void LoadStore(const std::vector<StoredName>& names) {
    const uint8_t blank[kNameRecordSize] = {};
    run.nameCount = static_cast<int32_t>(names.size());
    run.nameStore = run.stores.CreateStore(run.nameCount + 1, kNameRecordSize,
                                           Placement::kConventional, blank).handle;
    ASSERT_GT(run.nameStore, 0);
    for (size_t k = 0; k < names.size(); ++k) {
      NameRecord record;
      record.name = PadName(names[k].name);
      record.useCount = names[k].useCount;
      record.oldNumber = static_cast<int32_t>(k + 1);
      record.newNumber = names[k].newNumber;
      run.stores.PutName(run.nameStore, static_cast<int64_t>(k + 1), record);
    }
  }

  NameRecord At(int64_t position) {
    NameRecord record;
    run.stores.GetName(run.nameStore, position, record);
    return record;
  }

  std::string File(const std::string& name) const { return dir.File(name); }
  std::string Read(const std::string& name) const { return ReadFileBytes(dir.File(name)); }
  void Write(const std::string& name, const std::string& bytes) const {
    WriteFileBytes(dir.File(name), bytes);
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir.File(name)); }

  TempDir dir{"quillo-rewrite"};
  std::unique_ptr<WatchedPlatform> platform;
  RunState run;
};

// Walks a search tree in order from node `root`; nodes are numbered 1 to
// count and `links` gives a node's left and right links (0 = none). Fails on
// a link out of range or a node reached twice.
inline ::testing::AssertionResult WalkInOrder(int root, int count,
                                              const std::function<std::pair<int, int>(int)>& links,
                                              std::vector<int>& order) {
  std::vector<bool> seen(static_cast<size_t>(count) + 1, false);
  std::string error;
  std::function<void(int)> visit = [&](int node) {
    if (!error.empty()) return;
    if (node < 1 || node > count) {
      error = "link to " + std::to_string(node) + " is out of range";
      return;
    }
    if (seen[node]) {
      error = "node " + std::to_string(node) + " is reached twice";
      return;
    }
    seen[node] = true;
    const auto [left, right] = links(node);
    if (left != 0) visit(left);
    order.push_back(node);
    if (right != 0) visit(right);
  };
  visit(root);
  if (!error.empty()) return ::testing::AssertionFailure() << error;
  if (static_cast<int>(order.size()) != count)
    return ::testing::AssertionFailure() << order.size() << " of " << count << " nodes reached";
  return ::testing::AssertionSuccess();
}

}  // namespace quillo::test
