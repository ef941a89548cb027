// The POSIX system calls under the host file services.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host_os.h"
#include "platform/lock_file.h"
#include "platform/platform.h"

namespace quillo::host {

const int kErrNotFound = ENOENT;
const int kErrIsDirectory = EISDIR;
const int kErrNotDirectory = ENOTDIR;
const int kErrInvalid = EINVAL;
const int kErrBadHandle = EBADF;
const int kErrExists = EEXIST;
const int kErrNoSpace = ENOSPC;
const int kErrNotFile = EINVAL;

bool IsNotFound(int err) { return err == ENOENT; }

namespace {

// The directories this process holds locked, each with the descriptor its
// lock holds. Their entries are reached through that descriptor: a
// directory renamed away keeps being the one worked on, and another moved
// into its path is never touched. Process state, as the descriptors are.
struct HeldLock;
struct Anchor {
  std::string dir;
  int fd;
  HeldLock* lock;
};
std::vector<Anchor>& Anchors() {
  static std::vector<Anchor> anchors;
  return anchors;
}

// Where the calls find a path: a directory descriptor and a name in it.
struct Place {
  int dirFd = AT_FDCWD;
  std::string name;
};
Place PlaceOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && slash + 1 < path.size()) {
    for (const Anchor& anchor : Anchors())
      if (path.compare(0, slash, anchor.dir) == 0 && anchor.dir.size() == slash)
        return {anchor.fd, path.substr(slash + 1)};
  }
  return {AT_FDCWD, path};
}

// A descriptor of its own on a directory, through the lock's when it is held.
int OpenDirectory(const std::string& dir) {
  for (const Anchor& anchor : Anchors())
    if (anchor.dir == dir) return ::openat(anchor.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The time of the last write in nanoseconds.
uint64_t ModifiedOf(const struct stat& info) {
  return static_cast<uint64_t>(info.st_mtim.tv_sec) * 1000000000u + static_cast<uint64_t>(info.st_mtim.tv_nsec);
}

// The descriptor the calls on `dir` itself use: the lock's when it is
// held (`owned` false: not to be closed), else one of their own.
int DirectoryFd(const std::string& dir, bool& owned) {
  for (const Anchor& anchor : Anchors()) {
    if (anchor.dir == dir) {
      owned = false;
      return anchor.fd;
    }
  }
  owned = true;
  return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int StatAt(const std::string& path, struct stat& info, int flags) {
  const Place place = PlaceOf(path);
  return ::fstatat(place.dirFd, place.name.c_str(), &info, flags);
}

}  // namespace

std::string ErrorText(int err) { return std::strerror(err); }

EntryKind KindOf(const std::string& path, int& err) {
  struct stat info;
  if (StatAt(path, info, 0) != 0) {
    err = errno;
    return EntryKind::kNone;
  }
  if (S_ISREG(info.st_mode)) return EntryKind::kFile;
  if (S_ISDIR(info.st_mode)) return EntryKind::kDirectory;
  return EntryKind::kOther;
}

bool HasExactEntry(const std::string& dir, const std::string& name) {
  struct stat info;
  std::string path = dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
  return StatAt(path, info, 0) == 0;
}

bool ListDirectory(const std::string& dir, std::vector<std::string>& names) {
  int err = 0;
  return ListDirectory(dir, names, err);
}

bool ListDirectory(const std::string& dir, std::vector<std::string>& names, int& err) {
  const int fd = OpenDirectory(dir);
  DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
  if (!listing) {
    err = errno;
    if (fd >= 0) ::close(fd);
    return false;
  }
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(listing);
    if (!entry) break;
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int listed = errno;
  ::closedir(listing);
  if (listed != 0) {
    err = listed;
    return false;
  }
  return true;
}

namespace {

// Whether unlink or rename of `path`, an entry of the open directory
// `dirFd`, would be let through: write and search rights on the directory
// (for the effective user, so a read-only mount stops root too), the sticky
// bit's owner rule, and no immutable or append-only mark on a plain file.
// 0, or the errno of a call that could not tell.
int MayRemove(int dirFd, const std::string& name, const struct stat& entry, bool& removable,
              EntryFacts::Hold& hold) {
  removable = false;
  hold = EntryFacts::Hold::kDirectory;
  if (::faccessat(dirFd, ".", W_OK | X_OK, AT_EACCESS) != 0)
    return errno == EACCES || errno == EROFS || errno == EPERM ? 0 : errno;
  static const uid_t me = ::geteuid();  // the program never changes its user
  if (me != 0) {
    struct stat parent;
    if (::fstat(dirFd, &parent) != 0) return errno;
    hold = EntryFacts::Hold::kSticky;
    if ((parent.st_mode & S_ISVTX) && me != entry.st_uid && me != parent.st_uid) return 0;
  }
  hold = EntryFacts::Hold::kMarked;
  if (S_ISREG(entry.st_mode)) {
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      // Unreadable to us: its marks cannot be asked, and a rename will tell.
      if (errno != EACCES && errno != EPERM) return errno;
    } else {
      int flags = 0;
      int failed = 0;
      if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        // A file system without such marks has none to stop a rename.
        if (errno != ENOTTY && errno != EINVAL && errno != EOPNOTSUPP && errno != ENOSYS) failed = errno;
        flags = 0;
      }
      if (::close(fd) != 0 && failed == 0) failed = errno;
      if (failed) return failed;
      if (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) return 0;
    }
  }
  removable = true;
  hold = EntryFacts::Hold::kNone;
  return 0;
}

}  // namespace

bool ExamineEntry(const std::string& dir, const std::string& name, EntryFacts& facts, int& err) {
  facts = EntryFacts{};
  bool owned = true;
  const int dirFd = DirectoryFd(dir, owned);
  if (dirFd < 0) {
    err = errno;
    return false;
  }
  struct stat entry;
  int failed = 0;
  if (::fstatat(dirFd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) failed = errno;
  } else {
    facts.link = S_ISLNK(entry.st_mode);
    facts.kind = S_ISREG(entry.st_mode) ? EntryKind::kFile : S_ISDIR(entry.st_mode) ? EntryKind::kDirectory
                                                                                   : EntryKind::kOther;
    failed = MayRemove(dirFd, name, entry, facts.removable, facts.hold);
  }
  if (owned) ::close(dirFd);
  if (failed) {
    err = failed;
    return false;
  }
  return true;
}

// Drives exist only where QUILLO_DRIVE_X maps them.
std::string UnmappedDriveRoot(char) { return ""; }

const char kSeparator = '/';

// Anything but letters, digits and a few marks the shell takes as they are
// gets the path into single quotes; a quote inside is closed, escaped and
// opened again.
std::string QuoteForShell(const std::string& path) {
  bool plain = !path.empty();
  for (unsigned char c : path)
    plain = plain && (std::isalnum(c) || c >= 0x80 || std::strchr("/._-+,:@%=", c) != nullptr);
  if (plain) return path;
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Bash, zsh and ksh take $'...' with \xHH as the bytes themselves, whatever
// the locale.
std::string PastableForm(const std::string& path) {
  static const char kHex[] = "0123456789abcdef";
  std::string quoted = "$'";
  for (unsigned char c : path) {
    if (c == '\'' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      quoted += static_cast<char>(c);
    } else {
      quoted += "\\x";
      quoted += kHex[c >> 4];
      quoted += kHex[c & 15];
    }
  }
  return quoted + "'";
}

bool Identify(const std::string& path, FileIdentity& identity, int& err) {
  struct stat info;
  if (StatAt(path, info, 0) != 0) {
    err = errno;
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    err = EISDIR;
    return false;
  }
  identity.size = static_cast<uint64_t>(info.st_size);
  identity.volume = static_cast<uint64_t>(info.st_dev);
  identity.index = static_cast<uint64_t>(info.st_ino);
  identity.modified = ModifiedOf(info);
  return true;
}

namespace {

Refusal RefusalOf(int err, mode_t mode) {
  if (err == EISDIR || S_ISDIR(mode)) return Refusal::kDirectory;
  if (err == ELOOP || S_ISLNK(mode)) return Refusal::kSymbolicLink;
  if (err == EMLINK) return Refusal::kHardLinks;
  return Refusal::kNotPlain;
}

// O_NONBLOCK everywhere: a pipe in a file's place must be refused, not
// waited on; regular files ignore the flag.
int OpenDescriptor(const std::string& path, OpenHow how, int& err, Refusal& refusal) {
  int fd = -1;
  const Place place = PlaceOf(path);
  const int at = place.dirFd;
  const char* name = place.name.c_str();
  if (how == OpenHow::kRead) {
    fd = ::openat(at, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } else if (how == OpenHow::kCreateNew) {
    // Most often nothing has the name yet. O_EXCL also refuses a link of
    // the name, even a dangling one, so whatever is there is looked at
    // below.
    fd = ::openat(at, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd >= 0 || errno != EEXIST) {
      if (fd < 0) err = errno;
      return fd;
    }
    // Unlinking removes a link, never what it points to.
    struct stat info;
    if (::fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
      if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        err = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        refusal = RefusalOf(err, info.st_mode);
        return -1;
      }
      if (::unlinkat(at, name, 0) != 0) {
        err = errno;
        return -1;
      }
    }
    fd = ::openat(at, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
  } else {
    fd = ::openat(at, name, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT)
      fd = ::openat(at, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0 && (errno == ELOOP || errno == EISDIR)) refusal = RefusalOf(errno, 0);
  }
  if (fd < 0) err = errno;
  return fd;
}

}  // namespace

bool OpenFile(const std::string& path, OpenHow how, OsFile& file, int& err, Refusal& refusal) {
  int fd = OpenDescriptor(path, how, err, refusal);
  if (fd < 0) return false;
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    err = errno;
    ::close(fd);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    err = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    if (how != OpenHow::kRead) refusal = RefusalOf(err, info.st_mode);
    return false;
  }
  if (how != OpenHow::kRead && info.st_nlink != 1) {
    ::close(fd);
    err = EMLINK;
    refusal = Refusal::kHardLinks;
    return false;
  }
  file.handle = fd;
  file.volume = static_cast<uint64_t>(info.st_dev);
  file.index = static_cast<uint64_t>(info.st_ino);
  file.size = static_cast<uint64_t>(info.st_size);
  file.modified = ModifiedOf(info);
  return true;
}

bool ReadAt(const OsFile& file, uint64_t offset, uint8_t* buffer, size_t count, size_t& got, int& err) {
  for (;;) {
    ssize_t n = ::pread(static_cast<int>(file.handle), buffer, count, static_cast<off_t>(offset));
    if (n >= 0) {
      got = static_cast<size_t>(n);
      return true;
    }
    if (errno != EINTR) {
      err = errno;
      return false;
    }
  }
}

bool WriteAt(const OsFile& file, uint64_t offset, const uint8_t* data, size_t count, int& err) {
  while (count > 0) {
    ssize_t written = ::pwrite(static_cast<int>(file.handle), data, count, static_cast<off_t>(offset));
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

void StartWriteBack(const OsFile& file, uint64_t offset, size_t count) {
#if defined(__linux__)
  ::sync_file_range(static_cast<int>(file.handle), static_cast<off_t>(offset), static_cast<off_t>(count),
                    SYNC_FILE_RANGE_WRITE);
#else
  (void)file, (void)offset, (void)count;
#endif
}

bool SizeOf(const OsFile& file, uint64_t& size, int& err) {
  struct stat info;
  if (::fstat(static_cast<int>(file.handle), &info) != 0) {
    err = errno;
    return false;
  }
  size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool SyncFile(const OsFile& file, int& err) {
  if (::fsync(static_cast<int>(file.handle)) == 0) return true;
  err = errno;
  return false;
}

bool CloseFile(OsFile& file, int& err) {
  int closed = ::close(static_cast<int>(file.handle));
  file.handle = -1;
  if (closed == 0) return true;
  err = errno;
  return false;
}

bool RenameNoReplace(const std::string& from, const std::string& to, int& err) {
  // DOS rename never replaces a file; the program deletes the old one first.
  // The kernel refuses to replace in the same step as the rename; a file
  // system that cannot do that is asked first.
  const Place source = PlaceOf(from), target = PlaceOf(to);
#if defined(__linux__)
  if (::renameat2(source.dirFd, source.name.c_str(), target.dirFd, target.name.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) {
    err = errno;
    return false;
  }
#endif
  struct stat info;
  if (StatAt(to, info, AT_SYMLINK_NOFOLLOW) == 0) {
    err = EEXIST;
    return false;
  }
  if (::renameat(source.dirFd, source.name.c_str(), target.dirFd, target.name.c_str()) == 0) return true;
  err = errno;
  return false;
}

bool RemoveFile(const std::string& path, int& err) {
  const Place place = PlaceOf(path);
  if (::unlinkat(place.dirFd, place.name.c_str(), 0) == 0) return true;
  err = errno;
  return false;
}

bool SyncDirectory(const std::string& dir, int& err) {
  bool owned = true;
  int fd = DirectoryFd(dir, owned);
  if (fd < 0) {
    err = errno;
    return false;
  }
  int synced = ::fsync(fd);
  int syncErrno = errno;
  if (owned) ::close(fd);
  if (synced == 0) return true;
  err = syncErrno;
  return false;
}

namespace {

// What one lock holds: the directory, flock-ed (this computer's lock, and
// the handle the entries are reached through), and the lock file in it.
struct HeldLock {
  int dirFd = -1;
  int fileFd = -1;  // QUILLO.LCK, or -1 where it could not be created
  bool exclusive = false;
};

// A record lock on the lock file's first byte, owned by the open file (so
// each lock of this process stands alone, and closing one leaves the
// others); without waiting. 0 or the errno.
int LockRecord(int fd, short type) {
  struct flock region{};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = 0;
  region.l_len = 1;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &region) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// Holds QUILLO.LCK in the locked directory `dirFd`. Returns the descriptor,
// -1 with `busy` when another program holds it, -1 with `err` 0 when it
// cannot be had here (a directory this process may only read), or -1 with
// `err` for another failure.
int HoldLockFile(int dirFd, bool exclusive, bool& busy, int& err) {
  busy = false;
  err = 0;
  // A file removed by its last holder between our open and our lock is no
  // lock: the lock must be on the file that has the name.
  for (int tries = 0; tries < 5; ++tries) {
    int fd = ::openat(dirFd, kLockFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0 && (errno == EACCES || errno == EPERM)) {
      // Another user's file: a reader takes it as it is; a writer may only
      // take the name of one that no program holds.
      fd = ::openat(dirFd, kLockFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
      if (fd >= 0 && exclusive) {
        const int held = LockRecord(fd, F_RDLCK);
        ::close(fd);
        if (held == EAGAIN || held == EACCES) {
          busy = true;
          err = held;
          return -1;
        }
        if (held == 0 && ::unlinkat(dirFd, kLockFileName, 0) == 0) continue;
        return -1;
      }
    }
    if (fd < 0 && !exclusive && errno == EROFS)
      fd = ::openat(dirFd, kLockFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      const int failed = errno;
      if (failed == EACCES || failed == EROFS || failed == EPERM || failed == ENOENT) return -1;
      err = failed;
      return -1;
    }
    const int locked = LockRecord(fd, exclusive ? F_WRLCK : F_RDLCK);
    if (locked != 0) {
      ::close(fd);
      if (locked == EAGAIN || locked == EACCES) {
        busy = true;
        err = locked;
        return -1;
      }
      // A file system without record locks: this computer's lock alone.
      if (locked == ENOLCK || locked == EINVAL || locked == EOPNOTSUPP) return -1;
      err = locked;
      return -1;
    }
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && ::fstatat(dirFd, kLockFileName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino && S_ISREG(held.st_mode)) {
      if (exclusive) {
        char computer[256] = {};
        ::gethostname(computer, sizeof computer - 1);
        const std::string text = LockFileText(computer, static_cast<long>(::getpid()));
        // An empty file is not truncated: on some file systems a file cut
        // to nothing is forced to disk when it is closed, a wait at every
        // run's end for a file that is removed then anyway.
        if (held.st_size == 0 || ::ftruncate(fd, 0) == 0) {
          int ignored = 0;
          OsFile file;
          file.handle = fd;
          WriteAt(file, 0, reinterpret_cast<const uint8_t*>(text.data()), text.size(), ignored);
        }
      }
      return fd;
    }
    ::close(fd);
  }
  err = EAGAIN;
  busy = true;
  return -1;
}

// The last holder removes the file, while it still holds it: a reader only
// when no other reader is left, which an exclusive lock tells. Then the
// directory goes; a lock released once holds nothing more.
void ReleaseLock(HeldLock& held) {
  if (held.fileFd >= 0) {
    if (held.exclusive || LockRecord(held.fileFd, F_WRLCK) == 0) ::unlinkat(held.dirFd, kLockFileName, 0);
    ::close(held.fileFd);
  }
  if (held.dirFd >= 0) ::close(held.dirFd);
  held.fileFd = held.dirFd = -1;
}

}  // namespace

// flock on the directory itself: it needs only read access, and the kernel
// drops it with the last descriptor, so a killed process holds nothing.
// Each lock opens the directory anew, and flock locks of separate opens
// conflict even within one process. The lock file beside it is what other
// computers see.
bool LockDirectory(const std::string& dir, bool exclusive, intptr_t& lock, bool& busy, int& err) {
  busy = false;
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return false;
  }
  int operation = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  int locked;
  do {
    locked = ::flock(fd, operation);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    err = errno;
    busy = err == EWOULDBLOCK;
    ::close(fd);
    return false;
  }
  const int fileFd = HoldLockFile(fd, exclusive, busy, err);
  if (fileFd < 0 && err != 0) {
    ::close(fd);
    return false;
  }
  HeldLock* held = new HeldLock{fd, fileFd, exclusive};
  lock = reinterpret_cast<intptr_t>(held);
  // A program that ends by exit() without giving its locks back leaves no
  // lock file behind. The records stay, for an UnlockDirectory that may
  // still come from an object that outlives the handler.
  static const bool releasedAtExit = std::atexit([] {
    for (Anchor& anchor : Anchors()) ReleaseLock(*anchor.lock);
    Anchors().clear();
  }) == 0;
  (void)releasedAtExit;
  Anchors().push_back({dir, fd, held});
  return true;
}

// Closing the descriptors releases the locks, whatever close reports.
void UnlockDirectory(intptr_t lock) {
  HeldLock* held = reinterpret_cast<HeldLock*>(lock);
  std::vector<Anchor>& anchors = Anchors();
  for (size_t i = 0; i < anchors.size(); ++i) {
    if (anchors[i].lock == held) {
      anchors.erase(anchors.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  ReleaseLock(*held);
  delete held;
}

bool StillAtItsPath(const std::string& dir, intptr_t lock, bool& same, int& err) {
  same = false;
  struct stat named, held;
  if (::fstat(reinterpret_cast<const HeldLock*>(lock)->dirFd, &held) != 0) {
    err = errno;
    return false;
  }
  if (::stat(dir.c_str(), &named) != 0) {
    err = errno;
    return errno == ENOENT || errno == ENOTDIR;
  }
  same = named.st_dev == held.st_dev && named.st_ino == held.st_ino;
  return true;
}

}  // namespace quillo::host

namespace quillo {

void UseExactStandardOutput() {}

bool HostHasManPages() { return true; }

}  // namespace quillo
