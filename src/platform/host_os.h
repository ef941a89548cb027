// The per-system part of the host file services: the calls that differ
// between a POSIX system and Windows, on host paths (UTF-8). Everything
// above them (DOS paths and drives, matching without regard to case,
// wildcards, the record buffers) is the same on both and lives in
// host_files.cpp. Errors are the system's own codes (errno, or Windows'
// GetLastError), so messages can give the system's reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillo::host {

// Codes of the system for the failures the shared part decides itself.
extern const int kErrNotFound;     // no such file or directory
extern const int kErrIsDirectory;  // a directory where a file was wanted
extern const int kErrNotDirectory;  // a file where a directory was wanted
extern const int kErrInvalid;      // an argument that cannot be
extern const int kErrBadHandle;
extern const int kErrExists;       // a rename would replace a file
extern const int kErrNoSpace;      // a write that wrote nothing
extern const int kErrNotFile;      // a device, pipe or the like

// True for the codes that mean "not there" (a file or a directory on the way).
bool IsNotFound(int err);
std::string ErrorText(int err);

enum class EntryKind { kNone, kFile, kDirectory, kOther };
// What the path names, following links. kNone sets `err`.
EntryKind KindOf(const std::string& path, int& err);
// Whether `dir` holds an entry spelt exactly `name`, case included (on a
// file system that ignores case, another spelling does not count).
bool HasExactEntry(const std::string& dir, const std::string& name);
// The names in a directory, without "." and ".."; false when it cannot be read.
bool ListDirectory(const std::string& dir, std::vector<std::string>& names);
// The same, with the system's code when the listing fails.
bool ListDirectory(const std::string& dir, std::vector<std::string>& names, int& err);

// What stands under `name` in `dir`, a link taken as itself, and whether
// this process may remove or rename it: the directory lets it, and the
// entry bears no mark that forbids it (immutable or append-only; on
// Windows, read-only). A missing entry is kNone. False with `err` when the
// system could not tell.
struct EntryFacts {
  EntryKind kind = EntryKind::kNone;  // of the entry itself; a link is kOther
  bool link = false;
  bool removable = false;
  // When it is not, why: the first of these that holds.
  enum class Hold { kNone, kDirectory, kSticky, kMarked, kReadOnly } hold = Hold::kNone;
};
bool ExamineEntry(const std::string& dir, const std::string& name, EntryFacts& facts, int& err);

// The separator of host paths as messages show them.
extern const char kSeparator;
// A path as it can be pasted into the system's shell: quoted when it holds
// blanks or other characters the shell would take apart, else as it is.
std::string QuoteForShell(const std::string& path);
// The same for a path that holds characters the screen cannot show: a form
// of plain ASCII that still names the entry when pasted (on POSIX the
// shell's $'...' quoting with the bytes as \xHH; on Windows the short
// name), or empty when the system has none.
std::string PastableForm(const std::string& path);

// The host directory of a drive letter that QUILLO_DRIVE_X does not map,
// or empty when such a drive does not exist on this system.
std::string UnmappedDriveRoot(char letter);

// An open file of the system; identity tells two handles of one file.
// Size and last write as the file stood when it was opened.
struct OsFile {
  intptr_t handle = -1;
  uint64_t volume = 0;
  uint64_t index = 0;
  uint64_t size = 0;
  uint64_t modified = 0;  // as FileIdentity's
};
// A regular file's size and identity by its path; fails for anything else.
struct FileIdentity {
  uint64_t size = 0;
  uint64_t volume = 0;
  uint64_t index = 0;
  uint64_t modified = 0;  // the time of the last write, in the system's own units
};
bool Identify(const std::string& path, FileIdentity& identity, int& err);

// How a file is opened. A file the program writes is only ever a plain file
// with a single name, so it never writes into a file it did not mean.
enum class OpenHow {
  kRead,       // an existing file, read only; anything but a file refused
  kCreateNew,  // always a new file: an old file or link of the name is removed
               // first (a link, never its target); anything else is refused
  kOwnFile,    // the plain file of that name, created when missing; a link or
               // a non-file in its place is refused
};
// Why a file to write was refused, for a message the user can act on.
enum class Refusal { kNone, kDirectory, kSymbolicLink, kHardLinks, kNotPlain };
// On failure `err` is set, and `refusal` when the entry in the way is why.
bool OpenFile(const std::string& path, OpenHow how, OsFile& file, int& err, Refusal& refusal);
// Reads up to `count` bytes at `offset`; `got` 0 at the end of the file.
bool ReadAt(const OsFile& file, uint64_t offset, uint8_t* buffer, size_t count, size_t& got, int& err);
// Writes all of `count` bytes at `offset`.
bool WriteAt(const OsFile& file, uint64_t offset, const uint8_t* data, size_t count, int& err);
// Starts writing a large run of written bytes out to the disk without
// waiting for it, so that the flush which forces the file to disk later
// finds most of it written while the program went on. Only advice: a system
// without it, or a failure, changes nothing.
void StartWriteBack(const OsFile& file, uint64_t offset, size_t count);
bool SizeOf(const OsFile& file, uint64_t& size, int& err);
bool SyncFile(const OsFile& file, int& err);
bool CloseFile(OsFile& file, int& err);

// Renames without ever replacing an existing entry.
bool RenameNoReplace(const std::string& from, const std::string& to, int& err);
bool RemoveFile(const std::string& path, int& err);
// Forces a directory's entries to disk.
bool SyncDirectory(const std::string& dir, int& err);

}  // namespace quillo::host

namespace quillo::host {

// An advisory lock on a directory, taken without waiting: shared or
// exclusive, held by the process until UnlockDirectory or its end (a killed
// process holds none). `busy` tells a conflicting lock from other failures.
// While it is held, the calls above reach the entries of `dir` (the paths
// `dir` + "/" + name) through the lock's handle on the directory, not by its
// path: on POSIX with the *at calls; on Windows the handle lets no one
// rename or remove the directory, so its path keeps naming it.
bool LockDirectory(const std::string& dir, bool exclusive, intptr_t& lock, bool& busy, int& err);
void UnlockDirectory(intptr_t lock);
// Whether `dir` still names the directory that `lock` holds (nothing there
// counts as not); false with `err` when the system could not tell.
bool StillAtItsPath(const std::string& dir, intptr_t lock, bool& same, int& err);

}  // namespace quillo::host
