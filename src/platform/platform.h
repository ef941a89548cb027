// The platform layer: everything the DOS program reached through the BIOS,
// the mouse driver, the speaker and DOS itself. Nothing outside src/platform
// knows whether a terminal or the headless in-memory screen is behind it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillo {

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;

// One text-screen cell: a code page 437 character and a PC attribute byte
// (background * 16 + foreground, bit 7 = blink).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

// The neutral 25x80 text screen. Rows remember whether they changed since the
// backend last showed them, so only those reach the terminal. Rows and
// columns are 0-based here; the screen primitives above convert.
class ScreenBuffer {
 public:
  ScreenBuffer();
  const Cell& At(int row, int col) const { return cells_[row][col]; }
  void Put(int row, int col, Cell cell);
  // The characters of `text` into the cells of `row` from `col` on, in the
  // colours `attr`, or in the colours the cells have when `keepAttr`; what
  // falls outside the screen is left out. The run's way of writing a text,
  // instead of a call per cell.
  void PutRun(int row, int col, const char* text, int count, uint8_t attr, bool keepAttr);
  void Clear(uint8_t attr);
  bool RowDirty(int row) const { return dirty_[row]; }
  void MarkClean(int row) { dirty_[row] = false; }
  void MarkAllDirty();

  // Text cursor, 0-based; shape as PC scan lines (6..7 thin, 1..7 block).
  int cursorRow = 0;
  int cursorCol = 0;
  int cursorStart = 6;
  int cursorEnd = 7;
  bool cursorVisible = true;

 private:
  Cell cells_[kScreenRows][kScreenCols];
  bool dirty_[kScreenRows];
};

// What the video BIOS would report.
struct VideoInfo {
  int mode = 3;            // 3 colour text, 7 monochrome text
  int columns = kScreenCols;
  int rows = kScreenRows;
  uint16_t segment = 0xB800;  // B000h for monochrome
  bool snow = false;          // never: no CGA here
};

// A key as the keyboard BIOS gives it: scan code and character.
// Extended keys have character 0 (or 224 on the enhanced keyboard).
struct KeyEvent {
  uint8_t scan = 0;
  uint8_t ch = 0;
};

// The mouse driver's view: position in pixels (8 by 8 to a text cell).
struct MouseState {
  int x = 0;
  int y = 0;
  int buttonBits = 0;  // bit 0 left, bit 1 right, bit 2 middle
};

struct Note {
  int frequency;
  int ticks;  // 18.2 Hz clock ticks
};

// Result codes of the file services. Every failure also keeps the OS error
// (errno) so messages can give the system's reason.
enum FileCode : int {
  kFileOk = 0,
  kFileNotFound = -1,
  kFileOpenFailed = -2,
  kFileReadFailed = -3,
  kFileWriteFailed = -4,
  kFileShort = -5,       // fewer bytes than a whole record were there
  kFileBadHandle = -6,
  kFileCloseFailed = -7,
  kFileRenameFailed = -8,
  kFileDeleteFailed = -9,
  kFileSyncFailed = -10,
  kFileBusy = -11,        // another program holds a directory lock in the way
  kFileLockFailed = -12,  // the lock could not be taken for another reason
  kFileNotPlain = -13,    // a link, directory or other non-file has the name of a file to write
};

// A file opened to write is only ever a plain file with a single name, so
// the program never writes into a file it did not mean: a symbolic or hard
// link, a directory or a device in its place gives kFileNotPlain, except
// that kCreate removes an old file or link of the name (never its target).
enum class OpenMode {
  kRead,          // existing file, read only
  kReadWrite,     // existing file, or created empty when missing
  kCreate,        // always a new, empty file
  kAppend,        // text lines appended; created when missing
};

// What stands under a name in a directory, a symbolic link taken as itself.
enum class EntryKind { kAbsent, kPlainFile, kDirectory, kLink, kOther };
struct EntryInfo {
  EntryKind kind = EntryKind::kAbsent;
  // Entries whose names equal the name but for case; more than one means a
  // rename to the name would find one of them in its way.
  int namesakes = 0;
  // This process may remove or rename the entry: the directory lets it, and
  // the entry is not marked immutable or append-only.
  bool removable = false;
  // When it may not, why, as the end of a sentence ("the file is marked
  // read-only").
  std::string whyNot;
};

// A plain file told apart from every other on the system, with its size
// and the time of its last write: equal identities taken at two moments
// mean the file was not replaced nor, as far as the system tells, written.
struct FileIdentity {
  uint64_t size = 0;
  uint64_t volume = 0;
  uint64_t index = 0;
  uint64_t modified = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A program that changes a data directory holds it exclusively; one that
// only reads it shares it with other readers.
enum class LockMode { kShared, kExclusive };

// DOS file services. Paths are DOS paths ("C:\PAF\DATA\NAME2.DAT"): a drive
// letter X maps to the host directory in QUILLO_DRIVE_X, unmapped drives do
// not exist, both separators work, and each component is matched without
// regard to case (an exact match wins). Other paths are host paths, in the
// host's own characters, and name exactly the entries they spell.
// Handles are positive; failures are negative FileCodes.
class DosFiles {
 public:
  virtual ~DosFiles() = default;
  virtual int Open(const std::string& path, OpenMode mode, int recordLength) = 0;
  // Record numbers count from 1, at byte offset (record - 1) * recordLength.
  // A read past the end, or of part of a record, gives kFileShort.
  virtual int ReadRecord(int handle, uint32_t record, uint8_t* buffer) = 0;
  virtual int WriteRecord(int handle, uint32_t record, const uint8_t* buffer) = 0;
  // Reads up to `count` bytes at `offset`; returns the number read or a code.
  virtual long ReadBytes(int handle, uint64_t offset, uint8_t* buffer, size_t count) = 0;
  // Writes `count` bytes at `offset` as WriteRecord writes one record, so
  // many records can go in one call.
  virtual int WriteBytes(int handle, uint64_t offset, const uint8_t* buffer, size_t count) = 0;
  // Next text line without its CR LF or LF: 1 = a line, 0 = end of file.
  virtual int ReadLine(int handle, std::string& line) = 0;
  // Appends the text and CR LF.
  virtual int AppendLine(int handle, const std::string& text) = 0;
  // Writes buffered data and forces it to disk.
  virtual int Flush(int handle) = 0;
  // Writes buffered data into the file without waiting for the disk, so a
  // full disk is told now; for a file that lives only while the program
  // runs, or one forced to disk later by Flush. A large run of written data
  // that has not yet been sent on its way to the disk is sent now, so that
  // Flush later finds it there.
  virtual int Push(int handle) = 0;
  virtual int Close(int handle) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Delete(const std::string& path) = 0;
  // Forces the directory's entries (after renames) to disk.
  virtual int SyncDirectory(const std::string& path) = 0;
  // Size in bytes, or a negative code.
  virtual long long FileSize(const std::string& path) = 0;
  // The identity and size of the plain file at `path`; kFileOk, or a code.
  virtual int Identify(const std::string& path, FileIdentity& identity) = 0;
  // The identity and size of the file an open handle holds, as it stood when
  // the handle opened it: of that very file, whatever has its name since.
  virtual int IdentifyAsOpened(int handle, FileIdentity& identity) = 0;
  // The directory searches of the DOS program (wildcards allowed, a trailing
  // backslash ignored).
  virtual bool FileExists(const std::string& path) = 0;
  virtual bool DirectoryExists(const std::string& path) = 0;
  // The entry that the other services would take for `path` (its last
  // component matched as they match it), without following a link. A
  // missing entry is kAbsent; kFileOk, or a code when the system could not
  // tell (LastErrorText says why).
  virtual int Examine(const std::string& path, EntryInfo& info) = 0;
  // The entries of `directory` (found as the other services find it) whose
  // names equal `name` but for the case of the letters A to Z, in byte
  // order; whatever their kind. kFileOk, kFileNotFound for a directory that
  // is not there, or kFileReadFailed when it cannot be listed.
  virtual int MatchingEntries(const std::string& directory, const std::string& name,
                              std::vector<std::string>& entries) = 0;
  // An advisory lock on a directory, taken without waiting. Returns a lock
  // id (positive), kFileBusy when a lock held elsewhere conflicts (another
  // process, or another lock of this one: each lock stands alone), or
  // kFileNotFound / kFileLockFailed. Held until UnlockDirectory, the end of
  // these file services or of the process; a killed process holds none.
  // Needs no write access, so a read-only copy can be locked too.
  // While a lock is held, the files in its directory are reached through
  // the lock's handle on the directory, never by walking its path again, so
  // another directory moved into that path is not worked on.
  virtual int LockDirectory(const std::string& path, LockMode mode) = 0;
  virtual int UnlockDirectory(int lock) = 0;
  // Whether the path a lock was taken on still names the directory it
  // holds: 1 yes, 0 once that directory was renamed away or replaced, or a
  // negative code when the system could not tell.
  virtual int StillAtItsPath(int lock) = 0;
  // A path as messages show it: as the user gave it, with the host's
  // separator, quoted as the host's shell wants it when it holds blanks or
  // the like, in CP437 screen characters. A trailing separator is dropped.
  virtual std::string ShownPath(const std::string& path) const = 0;
  // A path typed on the screen (CP437 characters) in the host's characters.
  virtual std::string TypedPath(const std::string& typed) const = 0;
  // The OS error of the last failure, and its text ("No space left on device").
  virtual int LastOsError() const = 0;
  virtual std::string LastErrorText() const = 0;
};

// Standard output and error take exactly the bytes a program writes, in
// UTF-8, as on Linux: Windows adds no CR before each LF, and its console
// shows UTF-8 as the characters meant (its own code page is put back when
// the program ends). Called first thing by every program.
void UseExactStandardOutput();

// Whether the manual is read with man; where not (Windows), it comes as
// text in the package, in manual\quillo.txt.
bool HostHasManPages();

enum class Placement { kExpanded, kConventional };

// The two memory placements of the DOS program, each with a budget
// (QUILLO_EMS_KB, default 16384; QUILLO_CONV_KB, default 320).
class Memory {
 public:
  virtual ~Memory() = default;
  // A block of zero bytes; nullptr when the placement's budget cannot hold
  // `bytes` more.
  virtual uint8_t* Allocate(Placement placement, size_t bytes) = 0;
  virtual void Release(Placement placement, uint8_t* block, size_t bytes) = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Display.
  ScreenBuffer& Screen() { return screen_; }
  virtual VideoInfo Video() const = 0;
  // Shows what changed on the screen. With force false it only does so when
  // about 30 ms have passed since the last time (for long work).
  virtual void Present(bool force) = 0;

  // Keyboard: look at the next key without taking it, take it, shift flags
  // (1 right Shift, 2 left Shift, 4 Ctrl, 8 Alt) of that key or of now.
  virtual bool PeekKey(KeyEvent& key) = 0;
  virtual void TakeKey() = 0;
  virtual uint8_t ShiftFlags() = 0;

  // Mouse: 0 buttons when there is none.
  virtual int MouseButtons() = 0;
  virtual MouseState ReadMouse() = 0;
  // A read made only to wait until the buttons are up.
  virtual MouseState ReadMouseButtons() { return ReadMouse(); }
  virtual void SetPointerVisible(bool visible) = 0;
  // Limits for a pointer the backend can hold. Neither backend here can (the
  // pointer is the terminal's), and none moves a report into the limits: a
  // click outside them is reported where it was made.
  virtual void ConfinePointer(int xMin, int xMax, int yMin, int yMax) = 0;

  // Speaker: one sound effect or tone, as a list of notes. Never holds the
  // program for the notes' length on a real terminal.
  virtual void Sound(const std::vector<Note>& notes) = 0;

  // Clock: ticks of the 18.2 Hz PC clock since start, and the time of day in
  // seconds from a monotonic source (a wait across midnight still ends).
  virtual uint32_t Ticks() = 0;
  virtual double SecondsOfDay() = 0;

  virtual DosFiles& Files() = 0;
  virtual Memory& Mem() = 0;

  // The arguments after the program name, joined by single blanks.
  const std::string& CommandTail() const { return commandTail_; }

  // SIGINT, SIGTERM, SIGHUP and SIGQUIT are held off while `hold` is true and
  // delivered when it becomes false again.
  virtual void HoldSignals(bool hold) = 0;

  // Restores the terminal (or writes the last snapshot) before the program
  // ends. Safe to call more than once.
  virtual void Shutdown() = 0;

 protected:
  ScreenBuffer screen_;
  std::string commandTail_;
};

// The headless backend, for tests and automation. Input comes from a script
// (one event a line, see the README); the clock is virtual.
struct HeadlessOptions {
  std::string script;        // the script's text
  std::string snapshotPath;  // where `snap` appends; empty = nowhere
  std::string soundLogPath;  // where notes are logged; empty = nowhere
  int mouseButtons = 2;      // 0 = no mouse
  bool monochrome = false;
  std::string commandTail;
  // Called when the script is used up and the program waits for input.
  // Empty: take a last snapshot, say so on stderr and exit with status 3.
  std::function<void()> onScriptEnd;
};
std::unique_ptr<Platform> CreateHeadlessPlatform(const HeadlessOptions& options);

// Chooses the backend from the environment (QUILLO_DISPLAY=headless or the
// terminal) and builds it. On failure returns nullptr and sets `error`.
std::unique_ptr<Platform> CreatePlatform(int argc, char** argv, std::string& error);

// Exits the process after Shutdown(); for endings that the DOS program
// reached by terminating at once.
[[noreturn]] void EndProgram(Platform& platform, int status);

}  // namespace quillo
