// DOS file services on the host, the same on every system: DOS paths with
// drive letters map onto host directories and their components are matched
// without regard to case; other paths are host paths, taken exactly as
// spelled. Record and line I/O go through per-handle buffers that stay
// coherent when one file is open through several handles.
// The system calls themselves are in host_files_posix.cpp or host_files_win.cpp.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/ascii.h"
#include "platform/backends.h"
#include "platform/cp437.h"
#include "platform/host_os.h"

namespace quillo {
namespace {

constexpr size_t kReadBufferSize = 64 * 1024;
// Sequential writes reach the system in pieces that start and end on
// multiples of this size, whatever the sizes the caller writes in: the
// system's cache then takes each piece in large pages of its own, instead
// of small ones shared by two writes (measured: a third less time in the
// kernel for a file written in blocks of whole 92-byte records).
constexpr size_t kWriteBufferSize = 256 * 1024;
// Written data are handed to the disk's write-back a megabyte at a time:
// the flush that forces the file to disk then finds most of it written,
// and each start costs about as much as a larger one (measured: starting
// every 128 KB spent more in those calls than the flush saved).
constexpr uint64_t kWriteBackRun = 1024 * 1024;

bool SameIgnoringCase(const std::string& a, const std::string& b) { return SameIgnoringAsciiCase(a, b); }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// DOS wildcards: `?` one character, `*` any run; without regard to case on
// a drive. As in a DOS directory search, "*.*" matches every name and "X.*"
// also matches X.
bool WildcardMatch(const char* pattern, const char* name, bool anyCase) {
  if (*pattern == '\0') return *name == '\0';
  if (*pattern == '*') {
    for (const char* rest = name;; ++rest) {
      if (WildcardMatch(pattern + 1, rest, anyCase)) return true;
      if (*rest == '\0') return false;
    }
  }
  if (*name == '\0') return std::strcmp(pattern, ".*") == 0;
  const bool same = anyCase ? AsciiLower(*pattern) == AsciiLower(*name) : *pattern == *name;
  if (*pattern == '?' || same) return WildcardMatch(pattern + 1, name + 1, anyCase);
  return false;
}

bool DosWildcardMatch(const std::string& pattern, const std::string& name, bool anyCase) {
  if (pattern == "*.*") return true;
  return WildcardMatch(pattern.c_str(), name.c_str(), anyCase);
}

bool HasWildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// A DOS or host path taken apart: the host directory it starts from and the
// components below it.
struct SplitResult {
  std::string base;
  std::vector<std::string> parts;
  bool onDrive = false;
};

bool SplitPath(const std::string& path, SplitResult& split, int& err) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    err = host::kErrNotFound;
    return false;
  }
  size_t start = 0;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    std::string variable = "QUILLO_DRIVE_";
    variable += static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    const char* mapped = std::getenv(variable.c_str());
    std::string root = mapped && *mapped ? mapped : host::UnmappedDriveRoot(variable.back());
    if (root.empty()) {
      err = host::kErrNotFound;  // a drive that is not mapped does not exist
      return false;
    }
    split.base = root;
    split.onDrive = true;
    start = 2;
  } else {
    split.base = IsSeparator(path[0]) ? "/" : ".";
  }
  size_t i = start;
  while (i < path.size()) {
    while (i < path.size() && IsSeparator(path[i])) ++i;
    size_t begin = i;
    while (i < path.size() && !IsSeparator(path[i])) ++i;
    if (i == begin) continue;
    std::string part = path.substr(begin, i - begin);
    if (part == ".") continue;
    // On a drive ".." stops at the drive's root, as DOS does.
    if (part == ".." && split.onDrive) {
      if (!split.parts.empty()) split.parts.pop_back();
      continue;
    }
    split.parts.push_back(part);
  }
  return true;
}

host::EntryKind KindOf(const std::string& path) {
  int err = 0;
  return host::KindOf(path, err);
}

bool IsDirectory(const std::string& path) { return KindOf(path) == host::EntryKind::kDirectory; }

std::string StripTrailingSeparators(std::string path) {
  while (!path.empty() && IsSeparator(path.back())) path.pop_back();
  return path;
}

struct OpenFile {
  host::OsFile os;
  int recordLength = 0;
  bool writable = false;
  // Bytes [readStart, readStart + readLength) as they stand in the file,
  // this handle's own buffered writes included.
  std::vector<uint8_t> readBuffer;
  uint64_t readStart = 0;
  size_t readLength = 0;
  // Sequential writes not yet in the file, starting at writeStart.
  std::vector<uint8_t> writeBuffer;
  uint64_t writeStart = 0;
  uint64_t linePosition = 0;
  // A buffered write that failed when it was pushed out for another handle;
  // reported by this handle's next write, Flush and Close.
  int failedWriteErrno = 0;
  // Other open handles on the same file; with none, reads and writes need
  // not look at the other handles at all.
  int sharers = 0;
  // Bytes [backFrom, backTo) written one after the other and not yet handed
  // to the write-back.
  uint64_t backFrom = 0;
  uint64_t backTo = 0;

  bool SameFileAs(const OpenFile& other) const {
    return &other != this && other.os.volume == os.volume && other.os.index == os.index;
  }
};

// A lock id whose lock has been given back.
constexpr intptr_t kNoLock = -1;

// A directory these services hold locked: the path it was locked by, taken
// apart, and the host directory that path named then. While the lock is
// held a path into it is not walked again (the system calls reach its
// entries through the lock's handle anyway), and the names of its entries
// are listed once, when first asked for, and kept true to this program's
// own creates, renames and deletes: lookups without regard to case and the
// counts of namesakes answer from that listing. An entry another program
// makes there meanwhile is seen only by the calls that name it exactly.
struct LockedDirectory {
  intptr_t lock = kNoLock;
  SplitResult split;
  std::string host;
  bool listed = false;
  std::vector<std::string> names;
};

class HostFiles : public DosFiles {
 public:
  ~HostFiles() override {
    int err = 0;
    for (OpenFile* file : open_) {
      PushWrites(*file);
      host::CloseFile(file->os, err);
    }
    for (const LockedDirectory& held : locked_)
      if (held.lock != kNoLock) host::UnlockDirectory(held.lock);
  }

  int Open(const std::string& path, OpenMode mode, int recordLength) override {
    if (recordLength < 0) return Fail(kFileOpenFailed, host::kErrInvalid);
    std::string host;
    int err = 0;
    // A missing file is told by the open itself.
    if (!ResolvePath(path, mode != OpenMode::kRead, host, err))
      return Fail(host::IsNotFound(err) ? kFileNotFound : kFileOpenFailed, err);
    auto file = std::make_unique<OpenFile>();
    host::OpenHow how = mode == OpenMode::kRead     ? host::OpenHow::kRead
                        : mode == OpenMode::kCreate ? host::OpenHow::kCreateNew
                                                    : host::OpenHow::kOwnFile;
    host::Refusal refusal = host::Refusal::kNone;
    if (!host::OpenFile(host, how, file->os, err, refusal)) {
      if (refusal != host::Refusal::kNone) return RefuseEntry(refusal, err);
      return Fail(host::IsNotFound(err) ? kFileNotFound : kFileOpenFailed, err);
    }
    if (mode != OpenMode::kRead) NoteEntry(host, true);
    file->recordLength = recordLength;
    file->writable = mode != OpenMode::kRead;
    for (OpenFile* other : open_) {
      if (file->SameFileAs(*other)) {
        ++file->sharers;
        ++other->sharers;
      }
    }
    // Handles are never reused, so they index the table directly and the
    // open list stays in handle order.
    int handle = static_cast<int>(files_.size());
    open_.push_back(file.get());
    files_.push_back(std::move(file));
    return handle;
  }

  int ReadRecord(int handle, uint32_t record, uint8_t* buffer) override {
    OpenFile* file = Find(handle);
    if (!file) return Fail(kFileBadHandle, host::kErrBadHandle);
    if (record == 0 || file->recordLength <= 0 || !buffer) return Fail(kFileReadFailed, host::kErrInvalid);
    size_t length = static_cast<size_t>(file->recordLength);
    long got = ReadAt(*file, uint64_t{record - 1} * length, buffer, length);
    if (got < 0) return static_cast<int>(got);
    if (static_cast<size_t>(got) < length) {
      std::memset(buffer + got, 0, length - static_cast<size_t>(got));
      return kFileShort;
    }
    return kFileOk;
  }

  int WriteRecord(int handle, uint32_t record, const uint8_t* buffer) override {
    OpenFile* file = Find(handle);
    if (!file) return Fail(kFileBadHandle, host::kErrBadHandle);
    if (record == 0 || file->recordLength <= 0 || !buffer) return Fail(kFileWriteFailed, host::kErrInvalid);
    size_t length = static_cast<size_t>(file->recordLength);
    return WriteAt(*file, uint64_t{record - 1} * length, buffer, length);
  }

  int WriteBytes(int handle, uint64_t offset, const uint8_t* buffer, size_t count) override {
    OpenFile* file = Find(handle);
    if (!file) return Fail(kFileBadHandle, host::kErrBadHandle);
    if (count == 0) return kFileOk;
    if (!buffer) return Fail(kFileWriteFailed, host::kErrInvalid);
    return WriteAt(*file, offset, buffer, count);
  }

  long ReadBytes(int handle, uint64_t offset, uint8_t* buffer, size_t count) override {
    OpenFile* file = Find(handle);
    if (!file) return Fail(kFileBadHandle, host::kErrBadHandle);
    if (count == 0) return 0;
    if (!buffer) return Fail(kFileReadFailed, host::kErrInvalid);
    count = std::min<size_t>(count, LONG_MAX);
    return ReadAt(*file, offset, buffer, count);
  }

  int ReadLine(int handle, std::string& line) override {
    line.clear();
    OpenFile* file = Find(handle);
    if (!file) return Fail(kFileBadHandle, host::kErrBadHandle);
    uint8_t chunk[512];
    uint64_t position = file->linePosition;
    bool any = false;
    for (;;) {
      long got = ReadAt(*file, position, chunk, sizeof chunk);
      if (got < 0) return static_cast<int>(got);
      if (got == 0) break;
      any = true;
      auto* end = chunk + got;
      auto* newline = std::find(chunk, end, '\n');
      line.append(reinterpret_cast<char*>(chunk), reinterpret_cast<char*>(newline));
      if (newline != end) {
        position += static_cast<uint64_t>(newline - chunk) + 1;
        file->linePosition = position;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return 1;
      }
      position += static_cast<uint64_t>(got);
    }
    file->linePosition = position;
    if (!any) return 0;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A DOS editor's end-of-file mark after the last line is not a line.
    if (line == "\x1A") return 0;
    return 1;
  }

  int AppendLine(int handle, const std::string& text) override {
    OpenFile* file = Find(handle);
    if (!file) return Fail(kFileBadHandle, host::kErrBadHandle);
    if (!file->writable) return Fail(kFileWriteFailed, host::kErrBadHandle);
    // Other handles' pending writes may lengthen the file: push them first.
    BeforeWrite(*file);
    uint64_t end = 0;
    int err = 0;
    if (!host::SizeOf(file->os, end, err)) return Fail(kFileWriteFailed, err);
    if (!file->writeBuffer.empty()) end = std::max<uint64_t>(end, file->writeStart + file->writeBuffer.size());
    std::string bytes = text + "\r\n";
    return WriteAt(*file, end, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }

  int Flush(int handle) override {
    OpenFile* file = Find(handle);
    if (!file) return Fail(kFileBadHandle, host::kErrBadHandle);
    if (!file->writable) return kFileOk;
    if (!PushWrites(*file) || file->failedWriteErrno) return Fail(kFileWriteFailed, file->failedWriteErrno);
    int err = 0;
    if (!host::SyncFile(file->os, err)) return Fail(kFileSyncFailed, err);
    return kFileOk;
  }

  int Push(int handle) override {
    OpenFile* file = Find(handle);
    if (!file) return Fail(kFileBadHandle, host::kErrBadHandle);
    if (!file->writable) return kFileOk;
    if (!PushWrites(*file) || file->failedWriteErrno) return Fail(kFileWriteFailed, file->failedWriteErrno);
    // The few bytes a line adds are left to the system: a start for each
    // would cost more than it saves.
    if (file->backTo - file->backFrom >= kWriteBufferSize) {
      host::StartWriteBack(file->os, file->backFrom, static_cast<size_t>(file->backTo - file->backFrom));
      file->backFrom = file->backTo;
    }
    return kFileOk;
  }

  int Close(int handle) override {
    if (!Find(handle)) return Fail(kFileBadHandle, host::kErrBadHandle);
    std::unique_ptr<OpenFile> file = std::move(files_[static_cast<size_t>(handle)]);
    open_.erase(std::find(open_.begin(), open_.end(), file.get()));
    for (OpenFile* other : open_)
      if (file->SameFileAs(*other)) --other->sharers;
    bool written = PushWrites(*file) && file->failedWriteErrno == 0;
    int writeErrno = file->failedWriteErrno;
    int closeErrno = 0;
    bool closed = host::CloseFile(file->os, closeErrno);
    if (!written) return Fail(kFileWriteFailed, writeErrno);
    if (!closed) return Fail(kFileCloseFailed, closeErrno);
    return kFileOk;
  }

  int Rename(const std::string& from, const std::string& to) override {
    std::string source, target;
    int err = 0;
    if (!ResolvePath(from, false, source, err)) return Fail(kFileNotFound, err);
    if (!ResolvePath(to, true, target, err)) return Fail(kFileRenameFailed, err);
    // DOS rename never replaces a file; the program deletes the old one first.
    if (!host::RenameNoReplace(source, target, err))
      return Fail(host::IsNotFound(err) ? kFileNotFound : kFileRenameFailed, err);
    NoteEntry(source, false);
    NoteEntry(target, true);
    return kFileOk;
  }

  // Removing an entry never removes a directory on either system, so only a
  // failure asks what stood there.
  int Delete(const std::string& path) override {
    std::string host;
    int err = 0;
    if (!ResolvePath(path, false, host, err)) return Fail(kFileNotFound, err);
    if (!host::RemoveFile(host, err)) {
      if (host::IsNotFound(err)) return Fail(kFileNotFound, err);
      if (IsDirectory(host)) return Fail(kFileDeleteFailed, host::kErrIsDirectory);
      return Fail(kFileDeleteFailed, err);
    }
    NoteEntry(host, false);
    return kFileOk;
  }

  int SyncDirectory(const std::string& path) override {
    std::string host;
    int err = 0;
    host::EntryKind kind = host::EntryKind::kNone;
    if (!ResolveExisting(path, host, err, kind)) return Fail(kFileNotFound, err);
    // A file names the directory that holds it.
    if (kind != host::EntryKind::kDirectory) {
      size_t slash = host.rfind('/');
      host = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
    }
    if (!host::SyncDirectory(host, err)) return Fail(kFileSyncFailed, err);
    return kFileOk;
  }

  long long FileSize(const std::string& path) override {
    std::string host;
    int err = 0;
    host::FileIdentity identity;
    if (!ResolvePath(path, false, host, err) || !IdentifyHost(host, identity, err)) return Fail(kFileNotFound, err);
    return static_cast<long long>(identity.size);
  }

  int Identify(const std::string& path, FileIdentity& identity) override {
    std::string host;
    int err = 0;
    host::FileIdentity found;
    if (!ResolvePath(path, false, host, err) || !IdentifyHost(host, found, err))
      return Fail(host::IsNotFound(err) ? kFileNotFound : kFileReadFailed, err);
    identity = {found.size, found.volume, found.index, found.modified};
    return kFileOk;
  }

  int IdentifyAsOpened(int handle, FileIdentity& identity) override {
    OpenFile* file = Find(handle);
    if (!file) return Fail(kFileBadHandle, host::kErrBadHandle);
    identity = {file->os.size, file->os.volume, file->os.index, file->os.modified};
    return kFileOk;
  }

  bool FileExists(const std::string& path) override {
    std::string trimmed = StripTrailingSeparators(path);
    if (trimmed.empty()) return false;
    SplitResult split;
    int err = 0;
    if (!SplitPath(trimmed, split, err) || split.parts.empty()) return false;
    std::string dir;
    if (!ResolveDirectories(split, split.parts.size() - 1, dir, err)) return false;
    const std::string& pattern = split.parts.back();
    auto isFile = [&](const std::string& name) { return KindOf(JoinPath(dir, name)) == host::EntryKind::kFile; };
    if (!HasWildcard(pattern) && isFile(pattern)) return true;
    if (!HasWildcard(pattern) && !split.onDrive) return false;
    // On a drive the exact name may be a directory while another spelling
    // is a file.
    std::vector<std::string> scratch;
    const std::vector<std::string>* names = Entries(dir, scratch, err);
    if (!names) return false;
    for (const std::string& name : *names) {
      bool matches = HasWildcard(pattern) ? DosWildcardMatch(pattern, name, split.onDrive) : SameIgnoringCase(name, pattern);
      if (matches && isFile(name)) return true;
    }
    return false;
  }

  bool DirectoryExists(const std::string& path) override {
    if (path.empty()) return false;
    if (path.size() == 1 && IsSeparator(path[0])) return IsDirectory("/");
    if (path.size() == 3 && path[1] == ':') {
      SplitResult split;
      int err = 0;
      return SplitPath(path.substr(0, 2), split, err) && IsDirectory(split.base);
    }
    std::string trimmed = path;
    if (IsSeparator(trimmed.back())) trimmed.pop_back();
    std::string host;
    int err = 0;
    host::EntryKind kind = host::EntryKind::kNone;
    return ResolveExisting(trimmed, host, err, kind) && kind == host::EntryKind::kDirectory;
  }

  int Examine(const std::string& path, EntryInfo& info) override {
    info = EntryInfo{};
    SplitResult split;
    int err = 0;
    if (!SplitPath(StripTrailingSeparators(path), split, err) || split.parts.empty())
      return Fail(kFileNotFound, err ? err : host::kErrNotFound);
    std::string dir;
    if (!ResolveDirectories(split, split.parts.size() - 1, dir, err)) return Fail(kFileNotFound, err);
    const std::string& name = split.parts.back();
    // One listing tells the namesakes and which of them the other services
    // take: the exact spelling, else the first in byte order.
    std::vector<std::string> scratch, candidates;
    const std::vector<std::string>* names = Entries(dir, scratch, err);
    if (!names) return Fail(kFileReadFailed, err);
    for (const std::string& entry : *names)
      if (SameIgnoringCase(entry, name)) candidates.push_back(entry);
    std::sort(candidates.begin(), candidates.end());
    const bool exact = std::find(candidates.begin(), candidates.end(), name) != candidates.end();
    // A kept listing does not see what another program made since, so the
    // name itself is always asked after there.
    const bool kept = names != &scratch;
    if (candidates.empty() && !kept) return kFileOk;
    const std::string& chosen = exact || candidates.empty() ? name : candidates.front();
    host::EntryFacts facts;
    if (!host::ExamineEntry(dir, chosen, facts, err)) return Fail(kFileReadFailed, err);
    const bool listed = exact || !candidates.empty();
    info.namesakes = static_cast<int>(candidates.size());
    if (facts.kind == host::EntryKind::kNone && listed) --info.namesakes;
    if (facts.kind != host::EntryKind::kNone && !listed) ++info.namesakes;
    info.kind = facts.link                                      ? EntryKind::kLink
                : facts.kind == host::EntryKind::kFile          ? EntryKind::kPlainFile
                : facts.kind == host::EntryKind::kDirectory     ? EntryKind::kDirectory
                : facts.kind == host::EntryKind::kNone          ? EntryKind::kAbsent
                                                                : EntryKind::kOther;
    info.removable = facts.removable;
    switch (facts.hold) {
      case host::EntryFacts::Hold::kNone: break;
      case host::EntryFacts::Hold::kDirectory: info.whyNot = "the directory does not let this program change it"; break;
      case host::EntryFacts::Hold::kSticky: info.whyNot = "the directory keeps its files for their owners"; break;
      case host::EntryFacts::Hold::kMarked: info.whyNot = "the file is marked immutable or append-only"; break;
      case host::EntryFacts::Hold::kReadOnly: info.whyNot = "the file is marked read-only"; break;
    }
    return kFileOk;
  }

  int MatchingEntries(const std::string& directory, const std::string& name,
                      std::vector<std::string>& entries) override {
    entries.clear();
    std::string host;
    int err = 0;
    host::EntryKind kind = host::EntryKind::kNone;
    const std::string trimmed = directory.size() > 1 ? StripTrailingSeparators(directory) : directory;
    if (trimmed.empty() || !ResolveExisting(trimmed, host, err, kind) || kind != host::EntryKind::kDirectory)
      return Fail(kFileNotFound, err ? err : host::kErrNotFound);
    std::vector<std::string> scratch;
    const std::vector<std::string>* names = Entries(host, scratch, err);
    if (!names) return Fail(kFileReadFailed, err);
    for (const std::string& entry : *names)
      if (SameIgnoringCase(entry, name)) entries.push_back(entry);
    std::sort(entries.begin(), entries.end());
    return kFileOk;
  }

  int LockDirectory(const std::string& path, LockMode mode) override {
    std::string host;
    int err = 0;
    host::EntryKind kind = host::EntryKind::kNone;
    std::string trimmed = path.size() > 1 ? StripTrailingSeparators(path) : path;
    SplitResult split;
    if (trimmed.empty() || !SplitPath(trimmed, split, err) || !ResolveExisting(trimmed, host, err, kind))
      return Fail(kFileNotFound, err ? err : host::kErrNotFound);
    if (kind != host::EntryKind::kDirectory) return Fail(kFileNotFound, host::kErrNotDirectory);
    intptr_t lock = kNoLock;
    bool busy = false;
    if (!host::LockDirectory(host, mode == LockMode::kExclusive, lock, busy, err))
      return Fail(busy ? kFileBusy : host::IsNotFound(err) ? kFileNotFound : kFileLockFailed, err);
    LockedDirectory held;
    held.lock = lock;
    held.split = std::move(split);
    held.host = host;
    locked_.push_back(std::move(held));
    return static_cast<int>(locked_.size());
  }

  int StillAtItsPath(int lock) override {
    LockedDirectory* held = Held(lock);
    if (!held) return Fail(kFileBadHandle, host::kErrBadHandle);
    bool same = false;
    int err = 0;
    if (!host::StillAtItsPath(held->host, held->lock, same, err)) return Fail(kFileReadFailed, err);
    return same ? 1 : 0;
  }

  int UnlockDirectory(int lock) override {
    LockedDirectory* held = Held(lock);
    if (!held) return Fail(kFileBadHandle, host::kErrBadHandle);
    host::UnlockDirectory(held->lock);
    *held = LockedDirectory{};
    return kFileOk;
  }

  // One host separator between components however the path was written;
  // host text to CP437 screen characters ('?' for what the screen cannot
  // show), quoted as the host's shell wants it.
  std::string ShownPath(const std::string& path) const override {
    std::string host;
    for (char c : path) {
      if (IsSeparator(c) && !host.empty() && host.back() == host::kSeparator) continue;
      host += IsSeparator(c) ? host::kSeparator : c;
    }
    if (host.size() > 1 && host.back() == host::kSeparator) host.pop_back();
    std::string shown;
    bool whole = true;
    for (char32_t code : DecodeUtf8(host::QuoteForShell(host))) {
      const int byte = UnicodeToCp437(code);
      whole = whole && byte >= 0;
      shown += static_cast<char>(byte < 0 ? '?' : byte);
    }
    if (whole) return shown;
    // A '?' would name nothing the user could paste back.
    const std::string pastable = host::PastableForm(host);
    return pastable.empty() ? shown : pastable;
  }

  std::string TypedPath(const std::string& typed) const override { return Cp437ToUtf8(typed); }

  int LastOsError() const override { return lastErrno_; }
  std::string LastErrorText() const override {
    if (!lastReason_.empty()) return lastReason_;
    return lastErrno_ ? host::ErrorText(lastErrno_) : "";
  }

 private:
  int Fail(int code, int osError) {
    lastErrno_ = osError;
    lastReason_.clear();
    return code;
  }

  // A refusal of a file in the place of one the program writes, in words the
  // user can act on.
  int RefuseEntry(host::Refusal refusal, int osError) {
    Fail(kFileNotPlain, osError);
    switch (refusal) {
      case host::Refusal::kDirectory: lastReason_ = "a directory has that name"; break;
      case host::Refusal::kSymbolicLink: lastReason_ = "it is a symbolic link, and the program never writes through one"; break;
      case host::Refusal::kHardLinks: lastReason_ = "it has other names (hard links), and the program never writes through one"; break;
      default: lastReason_ = "it is not a plain file"; break;
    }
    return kFileNotPlain;
  }

  LockedDirectory* Held(int lock) {
    if (lock <= 0 || static_cast<size_t>(lock) > locked_.size()) return nullptr;
    LockedDirectory& held = locked_[static_cast<size_t>(lock) - 1];
    return held.lock == kNoLock ? nullptr : &held;
  }

  // The held lock whose path named the directory of `split`'s first
  // `count` components, spelled as they are; null when none did.
  const LockedDirectory* LockedAt(const SplitResult& split, size_t count) const {
    for (const LockedDirectory& held : locked_) {
      if (held.lock == kNoLock || held.split.onDrive != split.onDrive || held.split.base != split.base ||
          held.split.parts.size() != count)
        continue;
      if (std::equal(held.split.parts.begin(), held.split.parts.end(), split.parts.begin())) return &held;
    }
    return nullptr;
  }

  LockedDirectory* LockedHost(const std::string& dir) {
    for (LockedDirectory& held : locked_)
      if (held.lock != kNoLock && held.host == dir) return &held;
    return nullptr;
  }

  // The names in host directory `dir`: the kept listing of a locked one
  // (listed now the first time), else read now into `scratch`. Null when
  // the directory cannot be listed.
  const std::vector<std::string>* Entries(const std::string& dir, std::vector<std::string>& scratch, int& err) {
    LockedDirectory* held = LockedHost(dir);
    if (held && held->listed) return &held->names;
    scratch.clear();
    if (!host::ListDirectory(dir, scratch, err)) return nullptr;
    if (!held) return &scratch;
    held->names = std::move(scratch);
    held->listed = true;
    return &held->names;
  }

  // Keeps a locked directory's listing true to an entry this program made
  // (`present`) or removed at `hostPath`.
  void NoteEntry(const std::string& hostPath, bool present) {
    const size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos) return;
    LockedDirectory* held = LockedHost(slash == 0 ? "/" : hostPath.substr(0, slash));
    if (!held || !held->listed) return;
    const std::string name = hostPath.substr(slash + 1);
    auto at = std::find(held->names.begin(), held->names.end(), name);
    if (present && at == held->names.end()) held->names.push_back(name);
    if (!present && at != held->names.end()) held->names.erase(at);
  }

  // The entry of `dir` that `name` stands for: the exact name when it exists,
  // else, on a drive, a name equal but for case (a directory first when one
  // is wanted; among several the first in byte order, so the choice is
  // repeatable). A host path names exactly the entries it spells.
  bool MatchEntry(const std::string& dir, const std::string& name, bool wantDirectory, bool anyCase,
                  std::string& found) {
    if (host::HasExactEntry(dir, name)) {
      found = name;
      return true;
    }
    if (!anyCase) return false;
    std::vector<std::string> scratch, candidates;
    int err = 0;
    const std::vector<std::string>* names = Entries(dir, scratch, err);
    if (!names) return false;
    for (const std::string& entry : *names)
      if (SameIgnoringCase(entry, name)) candidates.push_back(entry);
    if (candidates.empty()) return false;
    std::sort(candidates.begin(), candidates.end());
    if (wantDirectory) {
      for (const std::string& candidate : candidates) {
        if (IsDirectory(JoinPath(dir, candidate))) {
          found = candidate;
          return true;
        }
      }
    }
    found = candidates.front();
    return true;
  }

  // Host directory of the first `count` components, each of which must
  // exist; a locked directory by its lock's path is not walked again.
  bool ResolveDirectories(const SplitResult& split, size_t count, std::string& host, int& err) {
    if (const LockedDirectory* held = LockedAt(split, count)) {
      host = held->host;
      return true;
    }
    host = split.base;
    for (size_t i = 0; i < count; ++i) {
      std::string found;
      if (!MatchEntry(host, split.parts[i], true, split.onDrive, found)) {
        err = host::kErrNotFound;
        return false;
      }
      host = JoinPath(host, found);
    }
    return true;
  }

  // An existing entry, and what it is.
  bool ResolveExisting(const std::string& path, std::string& host, int& err, host::EntryKind& kind) {
    SplitResult split;
    if (!SplitPath(path, split, err)) return false;
    if (LockedAt(split, split.parts.size())) {
      ResolveDirectories(split, split.parts.size(), host, err);
      kind = host::EntryKind::kDirectory;
      return true;
    }
    if (split.parts.empty()) {
      host = split.base;
      kind = host::KindOf(host, err);
      return kind != host::EntryKind::kNone;
    }
    std::string dir;
    if (!ResolveDirectories(split, split.parts.size() - 1, dir, err)) return false;
    // The exact name asked once tells both that it is there and what it is.
    const std::string& last = split.parts.back();
    host = JoinPath(dir, last);
    kind = host::KindOf(host, err);
    if (kind != host::EntryKind::kNone || !split.onDrive) return kind != host::EntryKind::kNone;
    std::string found;
    if (!MatchEntry(dir, last, true, true, found)) return false;
    host = JoinPath(dir, found);
    kind = host::KindOf(host, err);
    return kind != host::EntryKind::kNone;
  }

  // The host path the services take `path` for, its directories there;
  // whether the entry itself is there is left to the call that uses it. On
  // a drive the last component is an existing entry's name when one
  // matches without regard to case (for a file to create, else as given);
  // a host path names exactly what it spells.
  bool ResolvePath(const std::string& path, bool forCreate, std::string& host, int& err) {
    SplitResult split;
    if (!SplitPath(path, split, err)) return false;
    if (split.parts.empty()) {
      if (forCreate) {
        err = host::kErrIsDirectory;
        return false;
      }
      host = split.base;
      return true;
    }
    std::string dir;
    if (!ResolveDirectories(split, split.parts.size() - 1, dir, err)) return false;
    const std::string& last = split.parts.back();
    std::string found;
    host = JoinPath(dir, split.onDrive && MatchEntry(dir, last, !forCreate, true, found) ? found : last);
    return true;
  }

  // A regular file's identity by its host path, this program's own writes
  // still in a buffer included in its size.
  bool IdentifyHost(const std::string& host, host::FileIdentity& identity, int& err) {
    if (!host::Identify(host, identity, err)) return false;
    bool pushed = false;
    for (OpenFile* file : open_) {
      if (file->os.volume == identity.volume && file->os.index == identity.index && !file->writeBuffer.empty()) {
        PushWrites(*file);
        pushed = true;
      }
    }
    return !pushed || host::Identify(host, identity, err);
  }

  OpenFile* Find(int handle) {
    if (handle <= 0 || static_cast<size_t>(handle) >= files_.size()) return nullptr;
    return files_[static_cast<size_t>(handle)].get();
  }

  // Puts the handle's buffered writes into the file. A failure is kept on the
  // handle so that it is reported even when another handle caused the push.
  bool PushWrites(OpenFile& file) {
    if (file.writeBuffer.empty()) return true;
    int err = 0;
    bool ok = host::WriteAt(file.os, file.writeStart, file.writeBuffer.data(), file.writeBuffer.size(), err);
    if (ok) Written(file, file.writeStart, file.writeBuffer.size());
    file.writeBuffer.clear();
    if (!ok) {
      file.failedWriteErrno = err;
      lastErrno_ = err;
      lastReason_.clear();
    }
    return ok;
  }

  // Starts the write-back of a megabyte written one piece after the other;
  // a write elsewhere (a header written last) is left to the flush.
  void Written(OpenFile& file, uint64_t offset, size_t count) {
    if (offset != file.backTo) file.backFrom = offset;
    file.backTo = offset + count;
    if (file.backTo - file.backFrom < kWriteBackRun) return;
    host::StartWriteBack(file.os, file.backFrom, static_cast<size_t>(file.backTo - file.backFrom));
    file.backFrom = file.backTo;
  }

  // Another handle's writes must be in the file before this one reads it.
  void BeforeRead(OpenFile& file) {
    if (file.sharers == 0) return;
    for (OpenFile* other : open_)
      if (file.SameFileAs(*other)) PushWrites(*other);
  }

  // Other handles' earlier writes go first, and their read buffers may hold
  // what this write replaces.
  void BeforeWrite(OpenFile& file) {
    if (file.sharers == 0) return;
    for (OpenFile* other : open_) {
      if (!file.SameFileAs(*other)) continue;
      PushWrites(*other);
      other->readLength = 0;
    }
  }

  long ReadAt(OpenFile& file, uint64_t offset, uint8_t* buffer, size_t count) {
    // Most reads of a record lie wholly in the buffer of an unshared file.
    if (file.sharers == 0 && file.readLength > 0 && offset >= file.readStart &&
        offset - file.readStart + count <= file.readLength && count <= LONG_MAX) {
      std::memcpy(buffer, file.readBuffer.data() + (offset - file.readStart), count);
      return static_cast<long>(count);
    }
    BeforeRead(file);
    size_t done = 0;
    while (done < count) {
      uint64_t position = offset + done;
      if (file.readLength > 0 && position >= file.readStart && position < file.readStart + file.readLength) {
        size_t from = static_cast<size_t>(position - file.readStart);
        size_t take = std::min(count - done, file.readLength - from);
        std::memcpy(buffer + done, file.readBuffer.data() + from, take);
        done += take;
        continue;
      }
      // The file itself must hold this handle's own writes before it is read.
      if (!PushWrites(file)) return Fail(kFileReadFailed, file.failedWriteErrno);
      if (count - done >= kReadBufferSize) {
        size_t got = 0;
        int err = 0;
        if (!host::ReadAt(file.os, position, buffer + done, count - done, got, err)) return Fail(kFileReadFailed, err);
        if (got == 0) break;
        done += got;
        continue;
      }
      file.readBuffer.resize(kReadBufferSize);
      file.readLength = 0;
      size_t got = 0;
      int err = 0;
      if (!host::ReadAt(file.os, position, file.readBuffer.data(), kReadBufferSize, got, err))
        return Fail(kFileReadFailed, err);
      if (got == 0) break;
      file.readStart = position;
      file.readLength = got;
    }
    return static_cast<long>(done);
  }

  int WriteAt(OpenFile& file, uint64_t offset, const uint8_t* data, size_t count) {
    if (!file.writable) return Fail(kFileWriteFailed, host::kErrBadHandle);
    if (file.failedWriteErrno) return Fail(kFileWriteFailed, file.failedWriteErrno);
    BeforeWrite(file);
    // Keep this handle's read buffer true to the file.
    uint64_t readEnd = file.readStart + file.readLength;
    uint64_t from = std::max(offset, file.readStart), to = std::min(offset + count, readEnd);
    if (file.readLength > 0 && from < to)
      std::memcpy(file.readBuffer.data() + (from - file.readStart), data + (from - offset), to - from);

    const bool continues = !file.writeBuffer.empty() && offset == file.writeStart + file.writeBuffer.size();
    if (!continues) {
      if (!PushWrites(file)) return Fail(kFileWriteFailed, file.failedWriteErrno);
      file.writeStart = offset;
    }
    while (count > 0) {
      const uint64_t end = file.writeStart + file.writeBuffer.size();
      const size_t room = kWriteBufferSize - static_cast<size_t>(end % kWriteBufferSize);
      if (file.writeBuffer.empty() && room == kWriteBufferSize && count >= kWriteBufferSize) {
        // Whole aligned pieces of the caller's own go out as they are.
        const size_t whole = count / kWriteBufferSize * kWriteBufferSize;
        int err = 0;
        if (!host::WriteAt(file.os, end, data, whole, err)) {
          file.failedWriteErrno = err;
          return Fail(kFileWriteFailed, err);
        }
        Written(file, end, whole);
        data += whole;
        count -= whole;
        file.writeStart = end + whole;
        continue;
      }
      const size_t take = std::min(room, count);
      if (file.writeBuffer.capacity() < kWriteBufferSize && file.writeBuffer.size() + take > file.writeBuffer.capacity())
        file.writeBuffer.reserve(kWriteBufferSize);
      file.writeBuffer.insert(file.writeBuffer.end(), data, data + take);
      data += take;
      count -= take;
      if (take < room) break;
      // The piece reached a boundary: out it goes, and the next begins there.
      if (!PushWrites(file)) return Fail(kFileWriteFailed, file.failedWriteErrno);
      file.writeStart = end + take;
    }
    return kFileOk;
  }

  // Indexed by handle; slot 0 is never a handle, closed handles stay empty.
  std::vector<std::unique_ptr<OpenFile>> files_ = std::vector<std::unique_ptr<OpenFile>>(1);
  // The open handles' files, in handle order.
  std::vector<OpenFile*> open_;
  // The directory locks, indexed by lock id - 1; kNoLock once released.
  std::vector<LockedDirectory> locked_;
  int lastErrno_ = 0;
  std::string lastReason_;  // overrides the OS error's text when set
};

}  // namespace

std::unique_ptr<DosFiles> CreateHostFiles() { return std::make_unique<HostFiles>(); }

}  // namespace quillo
