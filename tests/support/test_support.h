// Shared helpers for the tests: scratch directories, headless platforms in
// the test process, and whole runs of the real binaries.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quillo::test {

// A fresh empty directory under the system's temporary directory, removed
// when the object goes.
class TempDir {
 public:
  explicit TempDir(const std::string& tag = "quillo");
  ~TempDir();
  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
 private:
  std::filesystem::path path_;
};

// A platform over another, usually a headless one, that hands every call
// to it; a test derives from it and overrides what it watches or changes.
// The screen the program draws is this platform's own.
class ForwardingPlatform : public Platform {
 public:
  explicit ForwardingPlatform(std::unique_ptr<Platform> inner, const std::string& tail = "")
      : inner_(std::move(inner)) {
    commandTail_ = tail;
  }
  VideoInfo Video() const override { return inner_->Video(); }
  void Present(bool force) override { inner_->Present(force); }
  bool PeekKey(KeyEvent& key) override { return inner_->PeekKey(key); }
  void TakeKey() override { inner_->TakeKey(); }
  uint8_t ShiftFlags() override { return inner_->ShiftFlags(); }
  int MouseButtons() override { return inner_->MouseButtons(); }
  MouseState ReadMouse() override { return inner_->ReadMouse(); }
  MouseState ReadMouseButtons() override { return inner_->ReadMouseButtons(); }
  void SetPointerVisible(bool visible) override { inner_->SetPointerVisible(visible); }
  void ConfinePointer(int xMin, int xMax, int yMin, int yMax) override {
    inner_->ConfinePointer(xMin, xMax, yMin, yMax);
  }
  void Sound(const std::vector<Note>& notes) override { inner_->Sound(notes); }
  uint32_t Ticks() override { return inner_->Ticks(); }
  double SecondsOfDay() override { return inner_->SecondsOfDay(); }
  DosFiles& Files() override { return inner_->Files(); }
  Memory& Mem() override { return inner_->Mem(); }
  void HoldSignals(bool hold) override { inner_->HoldSignals(hold); }
  void Shutdown() override { inner_->Shutdown(); }

 protected:
  std::unique_ptr<Platform> inner_;
};

// A forwarding platform that keeps its screen's text each time a key is
// first looked for, so a message cleared after its key can still be read.
class KeyScreenPlatform : public ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;
  std::vector<std::string> keyScreens;

  // The rows one after the other, each row's end (and the blanks before
  // it) as one blank, so a line broken at a blank onto the next row reads
  // whole, even when the blank fell just past the row's last column.
  std::string ScreenText();

  bool PeekKey(KeyEvent& key) override;
  void TakeKey() override;

 private:
  bool peeking_ = false;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// One screen as the headless backend's `snap` writes it.
struct Snapshot {
  std::vector<std::string> rows;   // 25 rows as UTF-8 text
  std::vector<std::string> attrs;  // 25 rows of 160 hex digits
  int cursorRow = 0;               // 1-based, as written
  int cursorCol = 0;
  bool cursorVisible = false;
  // The attribute byte of a 1-based cell.
  int AttrAt(int row, int col) const;
  // Text of a 1-based row from a column, `length` characters (UTF-8 aware).
  std::string Text(int row, int col, int length) const;
};
std::vector<Snapshot> ParseSnapshots(const std::string& text);
// The screen's text with each run of blanks and each row's end as one
// blank: a message reads the same however its lines were broken.
std::string ScreenWords(const Snapshot& snap);

// Thrown by the in-process headless platform when its script runs out, so a
// test never hangs on a key that will not come.
struct ScriptEnded {};

// A headless platform in this process with the script's text.
std::unique_ptr<Platform> MakeHeadless(const std::string& script, int mouseButtons = 2,
                                       bool monochrome = false);

// Runs a program of the build (quillo, paf-sample, ...) with arguments and
// extra environment, standard input from /dev/null.
struct ProcessResult {
  int status = -1;
  std::string out;
  std::string err;
};
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env = {});
// The file of a program of the build ("paf-sample", with ".exe" on Windows).
std::string ProgramFile(const std::string& program);

// A headless run of quillo: the script goes to a file, the snapshots and
// the sound log are read back.
struct HeadlessRun {
  int status = -1;
  std::vector<Snapshot> snaps;
  std::string err;
  std::string soundLog;
};
HeadlessRun RunQuilloHeadless(const std::string& script, const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& env = {});

std::string BinaryDir();
std::string SourceDir();

}  // namespace quillo::test

namespace quillo::test {

// The PAF 2 record layouts as the tests write them down, apart from the
// program's own tables in src/paf, so that an offset wrong there fails the
// tests instead of shaping their fixtures.
struct RecordLayout {
  int size;
  int statusOffset;
  std::vector<int> nameFields;  // offsets of the NameNumber fields, in field order
};
extern const RecordLayout kIndividualLayout;  // INDIV2.DAT
extern const RecordLayout kMarriageLayout;    // MARR2.DAT
inline constexpr int kNameTableRecordBytes = 21;

// A small PAF database for tests. Each individual or marriage lists the
// values of its name fields in field order (missing fields are 0);
// `deleted` marks status D. Headers hold the counts; links are 0.
struct FixtureRecord {
  std::vector<uint16_t> names;
  bool deleted = false;
};
std::string HeaderBytes(int recordSize, uint32_t count);
std::string NameTableBytes(const std::vector<std::string>& names);
std::string IndividualBytes(const std::vector<FixtureRecord>& individuals);
std::string MarriageBytes(const std::vector<FixtureRecord>& marriages);
void WriteDatabase(const std::string& dir, const std::vector<std::string>& names,
                   const std::vector<FixtureRecord>& individuals,
                   const std::vector<FixtureRecord>& marriages);

// What every name field of every live individual and then marriage record
// in `dir` refers to: the name's text with trailing blanks removed and a to
// z raised, "" for no name. Two databases whose lists are equal tell the
// same people by the same names, whatever their NameNumbers.
std::vector<std::string> ReferencedNames(const std::string& dir);

}  // namespace quillo::test
