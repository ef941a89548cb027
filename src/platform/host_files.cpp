// DOS file services on a POSIX host. DOS paths with drive letters map onto
// host directories, every component is matched without regard to case, and
// record and line I/O go through per-handle buffers that stay coherent when
// one file is open through several handles.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/backends.h"

namespace quillo {
namespace {

constexpr size_t kReadBufferSize = 64 * 1024;
constexpr size_t kWriteBufferSize = 64 * 1024;

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// DOS wildcards, case-insensitive: `?` one character, `*` any run. As in a
// DOS directory search, "*.*" matches every name and "X.*" also matches X.
bool WildcardMatch(const char* pattern, const char* name) {
  if (*pattern == '\0') return *name == '\0';
  if (*pattern == '*') {
    for (const char* rest = name;; ++rest) {
      if (WildcardMatch(pattern + 1, rest)) return true;
      if (*rest == '\0') return false;
    }
  }
  if (*name == '\0') return std::strcmp(pattern, ".*") == 0;
  if (*pattern == '?' || FoldCase(*pattern) == FoldCase(*name)) return WildcardMatch(pattern + 1, name + 1);
  return false;
}

bool DosWildcardMatch(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*") return true;
  return WildcardMatch(pattern.c_str(), name.c_str());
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
    err = ENOENT;
    return false;
  }
  size_t start = 0;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    std::string variable = "QUILLO_DRIVE_";
    variable += static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    const char* root = std::getenv(variable.c_str());
    if (!root || !*root) {
      err = ENOENT;  // a drive that is not mapped does not exist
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

bool StatPath(const std::string& path, struct stat& info) { return ::stat(path.c_str(), &info) == 0; }

bool IsDirectory(const std::string& path) {
  struct stat info;
  return StatPath(path, info) && S_ISDIR(info.st_mode);
}

// The entry of `dir` that `name` stands for: the exact name when it exists,
// else a name equal but for case (a directory first when one is wanted;
// among several the first in byte order, so the choice is repeatable).
bool MatchEntry(const std::string& dir, const std::string& name, bool wantDirectory, std::string& found) {
  struct stat info;
  if (StatPath(JoinPath(dir, name), info)) {
    found = name;
    return true;
  }
  DIR* listing = ::opendir(dir.c_str());
  if (!listing) return false;
  std::vector<std::string> candidates;
  while (struct dirent* entry = ::readdir(listing))
    if (SameIgnoringCase(entry->d_name, name)) candidates.push_back(entry->d_name);
  ::closedir(listing);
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

// Host directory of the first `count` components, each of which must exist.
bool ResolveDirectories(const SplitResult& split, size_t count, std::string& host, int& err) {
  host = split.base;
  for (size_t i = 0; i < count; ++i) {
    std::string found;
    if (!MatchEntry(host, split.parts[i], true, found)) {
      err = ENOENT;
      return false;
    }
    host = JoinPath(host, found);
  }
  return true;
}

// An existing entry.
bool ResolveExisting(const std::string& path, std::string& host, int& err) {
  SplitResult split;
  if (!SplitPath(path, split, err)) return false;
  if (!ResolveDirectories(split, split.parts.size(), host, err)) return false;
  struct stat info;
  if (!StatPath(host, info)) {
    err = errno;
    return false;
  }
  return true;
}

// A file that may be created: its directories must exist; the last
// component is an existing entry's name when one matches, else as given.
bool ResolveForCreate(const std::string& path, std::string& host, int& err) {
  SplitResult split;
  if (!SplitPath(path, split, err)) return false;
  if (split.parts.empty()) {
    err = EISDIR;
    return false;
  }
  std::string dir;
  if (!ResolveDirectories(split, split.parts.size() - 1, dir, err)) return false;
  std::string found;
  const std::string& last = split.parts.back();
  host = JoinPath(dir, MatchEntry(dir, last, false, found) ? found : last);
  return true;
}

std::string StripTrailingSeparators(std::string path) {
  while (!path.empty() && IsSeparator(path.back())) path.pop_back();
  return path;
}

bool WriteAll(int fd, uint64_t offset, const uint8_t* data, size_t count, int& err) {
  while (count > 0) {
    ssize_t written = ::pwrite(fd, data, count, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    if (written == 0) {
      err = ENOSPC;
      return false;
    }
    data += written;
    count -= static_cast<size_t>(written);
    offset += static_cast<uint64_t>(written);
  }
  return true;
}

// Starts writing a large block out to the disk without waiting for it, so
// that the Flush which forces the file to disk later finds most of it
// written while the program went on. Only advice: a system without it, or
// a failure, changes nothing.
void StartWriteBack(int fd, uint64_t offset, size_t count) {
#if defined(__linux__)
  ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(count), SYNC_FILE_RANGE_WRITE);
#else
  (void)fd, (void)offset, (void)count;
#endif
}

struct OpenFile {
  int fd = -1;
  int recordLength = 0;
  bool writable = false;
  dev_t device = 0;
  ino_t inode = 0;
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

  bool SameFileAs(const OpenFile& other) const {
    return &other != this && other.device == device && other.inode == inode;
  }
};

class HostFiles : public DosFiles {
 public:
  ~HostFiles() override {
    for (OpenFile* file : open_) {
      PushWrites(*file);
      ::close(file->fd);
    }
    for (int fd : locks_)
      if (fd >= 0) ::close(fd);
  }

  int Open(const std::string& path, OpenMode mode, int recordLength) override {
    if (recordLength < 0) return Fail(kFileOpenFailed, EINVAL);
    std::string host;
    int err = 0;
    bool resolved = mode == OpenMode::kRead ? ResolveExisting(path, host, err) : ResolveForCreate(path, host, err);
    if (!resolved) return Fail(err == ENOENT ? kFileNotFound : kFileOpenFailed, err);
    int fd = mode == OpenMode::kRead     ? OpenForReading(host)
             : mode == OpenMode::kCreate ? CreateAnew(host)
                                         : OpenOwnFile(host);
    if (fd < 0) return fd;
    struct stat info;
    if (::fstat(fd, &info) != 0) {
      int code = errno;
      ::close(fd);
      return Fail(kFileOpenFailed, code);
    }
    if (!S_ISREG(info.st_mode)) {
      ::close(fd);
      if (mode == OpenMode::kRead) return Fail(kFileOpenFailed, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
      return RefuseEntry(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, info.st_mode);
    }
    if (mode != OpenMode::kRead && info.st_nlink != 1) {
      ::close(fd);
      return RefuseEntry(EMLINK);
    }
    auto file = std::make_unique<OpenFile>();
    file->fd = fd;
    file->recordLength = recordLength;
    file->writable = mode != OpenMode::kRead;
    file->device = info.st_dev;
    file->inode = info.st_ino;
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
    if (!file) return Fail(kFileBadHandle, EBADF);
    if (record == 0 || file->recordLength <= 0 || !buffer) return Fail(kFileReadFailed, EINVAL);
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
    if (!file) return Fail(kFileBadHandle, EBADF);
    if (record == 0 || file->recordLength <= 0 || !buffer) return Fail(kFileWriteFailed, EINVAL);
    size_t length = static_cast<size_t>(file->recordLength);
    return WriteAt(*file, uint64_t{record - 1} * length, buffer, length);
  }

  int WriteBytes(int handle, uint64_t offset, const uint8_t* buffer, size_t count) override {
    OpenFile* file = Find(handle);
    if (!file) return Fail(kFileBadHandle, EBADF);
    if (count == 0) return kFileOk;
    if (!buffer) return Fail(kFileWriteFailed, EINVAL);
    return WriteAt(*file, offset, buffer, count);
  }

  long ReadBytes(int handle, uint64_t offset, uint8_t* buffer, size_t count) override {
    OpenFile* file = Find(handle);
    if (!file) return Fail(kFileBadHandle, EBADF);
    if (count == 0) return 0;
    if (!buffer) return Fail(kFileReadFailed, EINVAL);
    count = std::min<size_t>(count, LONG_MAX);
    return ReadAt(*file, offset, buffer, count);
  }

  int ReadLine(int handle, std::string& line) override {
    line.clear();
    OpenFile* file = Find(handle);
    if (!file) return Fail(kFileBadHandle, EBADF);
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
    if (!file) return Fail(kFileBadHandle, EBADF);
    if (!file->writable) return Fail(kFileWriteFailed, EBADF);
    // Other handles' pending writes may lengthen the file: push them first.
    BeforeWrite(*file);
    struct stat info;
    if (::fstat(file->fd, &info) != 0) return Fail(kFileWriteFailed, errno);
    uint64_t end = static_cast<uint64_t>(info.st_size);
    if (!file->writeBuffer.empty()) end = std::max<uint64_t>(end, file->writeStart + file->writeBuffer.size());
    std::string bytes = text + "\r\n";
    return WriteAt(*file, end, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }

  int Flush(int handle) override {
    OpenFile* file = Find(handle);
    if (!file) return Fail(kFileBadHandle, EBADF);
    if (!file->writable) return kFileOk;
    if (!PushWrites(*file) || file->failedWriteErrno) return Fail(kFileWriteFailed, file->failedWriteErrno);
    if (::fsync(file->fd) != 0) return Fail(kFileSyncFailed, errno);
    return kFileOk;
  }

  int Close(int handle) override {
    if (!Find(handle)) return Fail(kFileBadHandle, EBADF);
    std::unique_ptr<OpenFile> file = std::move(files_[static_cast<size_t>(handle)]);
    open_.erase(std::find(open_.begin(), open_.end(), file.get()));
    for (OpenFile* other : open_)
      if (file->SameFileAs(*other)) --other->sharers;
    bool written = PushWrites(*file) && file->failedWriteErrno == 0;
    int writeErrno = file->failedWriteErrno;
    int closed = ::close(file->fd);
    int closeErrno = errno;
    if (!written) return Fail(kFileWriteFailed, writeErrno);
    if (closed != 0) return Fail(kFileCloseFailed, closeErrno);
    return kFileOk;
  }

  int Rename(const std::string& from, const std::string& to) override {
    std::string source, target;
    int err = 0;
    if (!ResolveExisting(from, source, err)) return Fail(kFileNotFound, err);
    if (!ResolveForCreate(to, target, err)) return Fail(kFileRenameFailed, err);
    // DOS rename never replaces a file; the program deletes the old one first.
    struct stat info;
    if (::lstat(target.c_str(), &info) == 0) return Fail(kFileRenameFailed, EEXIST);
    if (::rename(source.c_str(), target.c_str()) != 0) return Fail(kFileRenameFailed, errno);
    return kFileOk;
  }

  int Delete(const std::string& path) override {
    std::string host;
    int err = 0;
    if (!ResolveExisting(path, host, err)) return Fail(kFileNotFound, err);
    if (IsDirectory(host)) return Fail(kFileDeleteFailed, EISDIR);
    if (::unlink(host.c_str()) != 0) return Fail(kFileDeleteFailed, errno);
    return kFileOk;
  }

  int SyncDirectory(const std::string& path) override {
    std::string host;
    int err = 0;
    if (!ResolveExisting(path, host, err)) return Fail(kFileNotFound, err);
    // A file names the directory that holds it.
    if (!IsDirectory(host)) {
      size_t slash = host.rfind('/');
      host = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
    }
    int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Fail(kFileSyncFailed, errno);
    int synced = ::fsync(fd);
    int syncErrno = errno;
    ::close(fd);
    if (synced != 0) return Fail(kFileSyncFailed, syncErrno);
    return kFileOk;
  }

  long long FileSize(const std::string& path) override {
    std::string host;
    int err = 0;
    if (!ResolveExisting(path, host, err)) return Fail(kFileNotFound, err);
    struct stat info;
    if (!StatPath(host, info)) return Fail(kFileNotFound, errno);
    if (!S_ISREG(info.st_mode)) return Fail(kFileNotFound, EISDIR);
    // Writes still in a buffer belong to the file's size.
    bool pushed = false;
    for (OpenFile* file : open_) {
      if (file->device == info.st_dev && file->inode == info.st_ino && !file->writeBuffer.empty()) {
        PushWrites(*file);
        pushed = true;
      }
    }
    if (pushed && !StatPath(host, info)) return Fail(kFileNotFound, errno);
    return static_cast<long long>(info.st_size);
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
    auto isFile = [&](const std::string& name) {
      struct stat info;
      return StatPath(JoinPath(dir, name), info) && S_ISREG(info.st_mode);
    };
    if (!HasWildcard(pattern)) {
      if (isFile(pattern)) return true;
      // The exact name may be a directory while another spelling is a file.
      DIR* listing = ::opendir(dir.c_str());
      if (!listing) return false;
      bool any = false;
      while (struct dirent* entry = ::readdir(listing))
        if (SameIgnoringCase(entry->d_name, pattern) && isFile(entry->d_name)) any = true;
      ::closedir(listing);
      return any;
    }
    DIR* listing = ::opendir(dir.c_str());
    if (!listing) return false;
    bool any = false;
    while (!any) {
      struct dirent* entry = ::readdir(listing);
      if (!entry) break;
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (DosWildcardMatch(pattern, name) && isFile(name)) any = true;
    }
    ::closedir(listing);
    return any;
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
    return ResolveExisting(trimmed, host, err) && IsDirectory(host);
  }

  // flock on the directory itself: it needs only read access, leaves no
  // file behind, and the kernel drops it with the last descriptor, so a
  // killed process holds nothing. Each lock opens the directory anew, and
  // flock locks of separate opens conflict even within one process.
  int LockDirectory(const std::string& path, LockMode mode) override {
    std::string host;
    int err = 0;
    std::string trimmed = path.size() > 1 ? StripTrailingSeparators(path) : path;
    if (trimmed.empty() || !ResolveExisting(trimmed, host, err)) return Fail(kFileNotFound, err ? err : ENOENT);
    int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Fail(errno == ENOENT || errno == ENOTDIR ? kFileNotFound : kFileLockFailed, errno);
    int operation = (mode == LockMode::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    int locked;
    do {
      locked = ::flock(fd, operation);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      int code = errno;
      ::close(fd);
      return Fail(code == EWOULDBLOCK ? kFileBusy : kFileLockFailed, code);
    }
    locks_.push_back(fd);
    return static_cast<int>(locks_.size());
  }

  int UnlockDirectory(int lock) override {
    if (lock <= 0 || static_cast<size_t>(lock) > locks_.size() || locks_[static_cast<size_t>(lock) - 1] < 0)
      return Fail(kFileBadHandle, EBADF);
    int& fd = locks_[static_cast<size_t>(lock) - 1];
    // Closing the only descriptor releases the lock, whatever close reports.
    ::close(fd);
    fd = -1;
    return kFileOk;
  }

  int LastOsError() const override { return lastErrno_; }
  std::string LastErrorText() const override {
    if (!lastReason_.empty()) return lastReason_;
    return lastErrno_ ? std::strerror(lastErrno_) : "";
  }

 private:
  int Fail(int code, int osError) {
    lastErrno_ = osError;
    lastReason_.clear();
    return code;
  }

  // A refusal of a file in the place of one the program writes, in words the
  // user can act on.
  int RefuseEntry(int osError, mode_t mode = 0) {
    Fail(kFileNotPlain, osError);
    if (osError == EISDIR || S_ISDIR(mode)) lastReason_ = "a directory has that name";
    else if (osError == ELOOP) lastReason_ = "it is a symbolic link, and the program never writes through one";
    else if (osError == EMLINK) lastReason_ = "it has other names (hard links), and the program never writes through one";
    else lastReason_ = "it is not a plain file";
    return kFileNotPlain;
  }

  // O_NONBLOCK: a pipe in a file's place must be refused, not waited on;
  // regular files ignore the flag.
  int OpenForReading(const std::string& host) {
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Fail(errno == ENOENT ? kFileNotFound : kFileOpenFailed, errno);
    return fd;
  }

  // A file the program creates is always a new file: whatever had the name
  // goes first, and unlinking removes a link, never what it points to. A
  // directory or other non-file in the place is left alone and refused.
  int CreateAnew(const std::string& host) {
    struct stat info;
    if (::lstat(host.c_str(), &info) == 0) {
      if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) return RefuseEntry(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, info.st_mode);
      if (::unlink(host.c_str()) != 0) return Fail(kFileOpenFailed, errno);
    }
    int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return Fail(errno == ENOENT ? kFileNotFound : kFileOpenFailed, errno);
    return fd;
  }

  // A file of the program's own that is kept or added to: written only when
  // it is the plain file of that name and no other; a symbolic link is not
  // followed (Open refuses a second link).
  int OpenOwnFile(const std::string& host) {
    int fd = ::open(host.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT)
      fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0 && (errno == ELOOP || errno == EISDIR)) return RefuseEntry(errno);
    if (fd < 0) return Fail(errno == ENOENT ? kFileNotFound : kFileOpenFailed, errno);
    return fd;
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
    bool ok = WriteAll(file.fd, file.writeStart, file.writeBuffer.data(), file.writeBuffer.size(), err);
    file.writeBuffer.clear();
    if (!ok) {
      file.failedWriteErrno = err;
      lastErrno_ = err;
      lastReason_.clear();
    }
    return ok;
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
        ssize_t got = ::pread(file.fd, buffer + done, count - done, static_cast<off_t>(position));
        if (got < 0) {
          if (errno == EINTR) continue;
          return Fail(kFileReadFailed, errno);
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
        continue;
      }
      file.readBuffer.resize(kReadBufferSize);
      file.readLength = 0;
      ssize_t got = ::pread(file.fd, file.readBuffer.data(), kReadBufferSize, static_cast<off_t>(position));
      if (got < 0) {
        if (errno == EINTR) continue;
        return Fail(kFileReadFailed, errno);
      }
      if (got == 0) break;
      file.readStart = position;
      file.readLength = static_cast<size_t>(got);
    }
    return static_cast<long>(done);
  }

  int WriteAt(OpenFile& file, uint64_t offset, const uint8_t* data, size_t count) {
    if (!file.writable) return Fail(kFileWriteFailed, EBADF);
    if (file.failedWriteErrno) return Fail(kFileWriteFailed, file.failedWriteErrno);
    BeforeWrite(file);
    // Keep this handle's read buffer true to the file.
    uint64_t readEnd = file.readStart + file.readLength;
    uint64_t from = std::max(offset, file.readStart), to = std::min(offset + count, readEnd);
    if (file.readLength > 0 && from < to)
      std::memcpy(file.readBuffer.data() + (from - file.readStart), data + (from - offset), to - from);

    bool continues = !file.writeBuffer.empty() && offset == file.writeStart + file.writeBuffer.size();
    if (continues && file.writeBuffer.size() + count <= kWriteBufferSize) {
      file.writeBuffer.insert(file.writeBuffer.end(), data, data + count);
      return kFileOk;
    }
    if (!PushWrites(file)) return Fail(kFileWriteFailed, file.failedWriteErrno);
    if (count >= kWriteBufferSize) {
      int err = 0;
      if (!WriteAll(file.fd, offset, data, count, err)) {
        file.failedWriteErrno = err;
        return Fail(kFileWriteFailed, err);
      }
      StartWriteBack(file.fd, offset, count);
      return kFileOk;
    }
    file.writeBuffer.reserve(kWriteBufferSize);
    file.writeBuffer.assign(data, data + count);
    file.writeStart = offset;
    return kFileOk;
  }

  // Indexed by handle; slot 0 is never a handle, closed handles stay empty.
  std::vector<std::unique_ptr<OpenFile>> files_ = std::vector<std::unique_ptr<OpenFile>>(1);
  // The open handles' files, in handle order.
  std::vector<OpenFile*> open_;
  // Descriptors of the directory locks, indexed by lock id - 1; -1 once released.
  std::vector<int> locks_;
  int lastErrno_ = 0;
  std::string lastReason_;  // overrides the OS error's text when set
};

}  // namespace

std::unique_ptr<DosFiles> CreateHostFiles() { return std::make_unique<HostFiles>(); }

}  // namespace quillo
