// The Windows calls under the host file services. Paths are UTF-8 in the
// program and UTF-16 from here on; errors are GetLastError codes and their
// text comes from FormatMessageW.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/cp437.h"
#include "platform/host_os.h"
#include "platform/lock_file.h"
#include "platform/platform.h"

namespace quillo::host {

const int kErrNotFound = ERROR_FILE_NOT_FOUND;
const int kErrIsDirectory = 336;  // ERROR_DIRECTORY_NOT_SUPPORTED, not in every SDK
const int kErrNotDirectory = ERROR_DIRECTORY;
const int kErrInvalid = ERROR_INVALID_PARAMETER;
const int kErrBadHandle = ERROR_INVALID_HANDLE;
const int kErrExists = ERROR_ALREADY_EXISTS;
const int kErrNoSpace = ERROR_DISK_FULL;
const int kErrNotFile = ERROR_NOT_SUPPORTED;

namespace {

// One read or write call moves at most this much; larger ones loop.
constexpr DWORD kLargestTransfer = 1u << 30;

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return L"";
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(std::max(length, 0)), L'\0');
  if (length > 0)
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

std::string Narrow(const wchar_t* wide) {
  int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return "";
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), length, nullptr, nullptr);
  utf8.pop_back();  // the terminating zero
  return utf8;
}

int LastError() {
  DWORD code = GetLastError();
  return code ? static_cast<int>(code) : ERROR_GEN_FAILURE;
}

OVERLAPPED At(uint64_t offset) {
  OVERLAPPED place{};
  place.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  place.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return place;
}

// A handle for asking about an entry (a directory too), not for its data.
HANDLE OpenForQuery(const std::string& path) {
  return CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

HANDLE Native(const OsFile& file) { return reinterpret_cast<HANDLE>(file.handle); }

}  // namespace

bool IsNotFound(int err) {
  return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_INVALID_DRIVE ||
         err == ERROR_BAD_NETPATH;
}

std::string ErrorText(int err) {
  // English where the system has it, so the text is the one the manual and
  // a search know; CP437 for the screen, which shows it.
  wchar_t* text = nullptr;
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER;
  DWORD length = FormatMessageW(flags, nullptr, static_cast<DWORD>(err), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  if (length == 0)
    length = FormatMessageW(flags, nullptr, static_cast<DWORD>(err), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  // "There is not enough space on the disk.\r\n" reads as strerror does.
  while (length > 0 && (text[length - 1] == L'\n' || text[length - 1] == L'\r' || text[length - 1] == L' ' ||
                        text[length - 1] == L'.'))
    --length;
  std::string message;
  for (DWORD i = 0; i < length; ++i) {
    int byte = UnicodeToCp437(text[i]);
    message += byte > 0 ? static_cast<char>(byte) : ' ';
  }
  if (text) LocalFree(text);
  if (message.empty()) message = "Windows error " + std::to_string(err);
  return message;
}

EntryKind KindOf(const std::string& path, int& err) {
  DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    err = LastError();
    return EntryKind::kNone;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::kDirectory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::kOther;
  return EntryKind::kFile;
}

bool HasExactEntry(const std::string& dir, const std::string& name) {
  if (name.find_first_of("*?") != std::string::npos) return false;
  std::string path = dir;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '\\';
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Wide(path + name).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  // The search ignores case; the name it found is the entry's own spelling.
  return Narrow(found.cFileName) == name;
}

bool ListDirectory(const std::string& dir, std::vector<std::string>& names) {
  int err = 0;
  return ListDirectory(dir, names, err);
}

bool ListDirectory(const std::string& dir, std::vector<std::string>& names, int& err) {
  WIN32_FIND_DATAW found;
  std::string pattern = dir;
  if (!pattern.empty() && pattern.back() != '/' && pattern.back() != '\\') pattern += '\\';
  HANDLE search = FindFirstFileW(Wide(pattern + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    err = LastError();
    return false;
  }
  do {
    std::string name = Narrow(found.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return true;
}

bool ExamineEntry(const std::string& dir, const std::string& name, EntryFacts& facts, int& err) {
  facts = EntryFacts{};
  std::string path = dir;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '\\';
  const DWORD attributes = GetFileAttributesW(Wide(path + name).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const int code = LastError();
    if (IsNotFound(code)) return true;
    err = code;
    return false;
  }
  facts.link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  facts.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::kDirectory
               : (attributes & FILE_ATTRIBUTE_DEVICE)  ? EntryKind::kOther
                                                       : EntryKind::kFile;
  // A read-only file can be neither deleted nor, on some shares, renamed.
  facts.removable = !(attributes & FILE_ATTRIBUTE_READONLY);
  if (!facts.removable) facts.hold = EntryFacts::Hold::kReadOnly;
  return true;
}

const char kSeparator = '\\';

// cmd and PowerShell both take a path in double quotes whole; a Windows path
// never holds a double quote itself.
std::string QuoteForShell(const std::string& path) {
  if (!path.empty() && path.find_first_of(" \t&|<>^%,;=()!'`$@{}[]#~") == std::string::npos) return path;
  return "\"" + path + "\"";
}

// The short (8.3) name is plain ASCII where the volume keeps short names.
std::string PastableForm(const std::string& path) {
  const std::wstring wide = Wide(path);
  const DWORD length = GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (length == 0) return "";
  std::wstring shortName(length, L'\0');
  const DWORD got = GetShortPathNameW(wide.c_str(), shortName.data(), length);
  if (got == 0 || got >= length) return "";
  shortName.resize(got);
  for (wchar_t c : shortName)
    if (c < 0x20 || c >= 0x7F) return "";
  return QuoteForShell(Narrow(shortName.c_str()));
}

// Windows has drives of its own: an unmapped letter is the real drive.
std::string UnmappedDriveRoot(char letter) {
  std::string root = std::string(1, letter) + ":\\";
  if (GetDriveTypeW(Wide(root).c_str()) == DRIVE_NO_ROOT_DIR) return "";
  return std::string(1, letter) + ":/";
}

bool Identify(const std::string& path, FileIdentity& identity, int& err) {
  HANDLE handle = OpenForQuery(path);
  if (handle == INVALID_HANDLE_VALUE) {
    err = LastError();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = GetFileInformationByHandle(handle, &info);
  if (!ok) err = LastError();
  CloseHandle(handle);
  if (!ok) return false;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    err = kErrIsDirectory;
    return false;
  }
  identity.size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  identity.volume = info.dwVolumeSerialNumber;
  identity.index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  identity.modified = (uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
  return true;
}

namespace {

// Windows' symbolic links and junctions are reparse points.
bool IsLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// Frees a name for a new file. A file still open somewhere keeps its name
// until the last handle goes, even once deleted, so the old entry is first
// moved to a name of its own and deleted there. Deleting a link removes the
// link, never what it points to.
bool RemoveOldEntry(const std::wstring& path, DWORD attributes, int& err) {
  static unsigned counter = 0;
  std::wstring aside = path + L".~" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
  const std::wstring& doomed = MoveFileExW(path.c_str(), aside.c_str(), 0) ? aside : path;
  BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(doomed.c_str()) : DeleteFileW(doomed.c_str());
  // A file moved aside but still open is deleted when its last handle closes.
  if (removed || &doomed == &aside) return true;
  err = LastError();
  return false;
}

HANDLE OpenHandle(const std::string& path, OpenHow how, int& err, Refusal& refusal) {
  const std::wstring wide = Wide(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(how == OpenHow::kCreateNew && IsLink(attributes))) {
    err = kErrIsDirectory;
    if (how != OpenHow::kRead) refusal = Refusal::kDirectory;
    return INVALID_HANDLE_VALUE;
  }
  if (how == OpenHow::kOwnFile && exists && IsLink(attributes)) {
    err = ERROR_CANT_ACCESS_FILE;
    refusal = Refusal::kSymbolicLink;
    return INVALID_HANDLE_VALUE;
  }
  if (how == OpenHow::kCreateNew && exists && !RemoveOldEntry(wide, attributes, err)) return INVALID_HANDLE_VALUE;
  // Shared for reading, writing and deleting, as a POSIX file is: the
  // program opens one file through several handles.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const DWORD access = GENERIC_READ | (how == OpenHow::kRead ? 0 : GENERIC_WRITE);
  const DWORD disposition = how == OpenHow::kRead ? OPEN_EXISTING : how == OpenHow::kCreateNew ? CREATE_NEW : OPEN_ALWAYS;
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (how == OpenHow::kRead ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE handle = CreateFileW(wide.c_str(), access, share, nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) err = LastError();
  return handle;
}

}  // namespace

bool OpenFile(const std::string& path, OpenHow how, OsFile& file, int& err, Refusal& refusal) {
  HANDLE handle = OpenHandle(path, how, err, refusal);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    err = kErrNotFile;
    if (how != OpenHow::kRead) refusal = Refusal::kNotPlain;
    CloseHandle(handle);
    return false;
  }
  if (how != OpenHow::kRead && info.nNumberOfLinks != 1) {
    err = ERROR_TOO_MANY_LINKS;
    refusal = Refusal::kHardLinks;
    CloseHandle(handle);
    return false;
  }
  file.handle = reinterpret_cast<intptr_t>(handle);
  file.volume = info.dwVolumeSerialNumber;
  file.index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  file.size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  file.modified = (uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
  return true;
}

bool ReadAt(const OsFile& file, uint64_t offset, uint8_t* buffer, size_t count, size_t& got, int& err) {
  OVERLAPPED place = At(offset);
  DWORD read = 0;
  DWORD wanted = static_cast<DWORD>(std::min<size_t>(count, kLargestTransfer));
  if (!ReadFile(Native(file), buffer, wanted, &read, &place)) {
    if (GetLastError() != ERROR_HANDLE_EOF) {
      err = LastError();
      return false;
    }
    read = 0;
  }
  got = read;
  return true;
}

bool WriteAt(const OsFile& file, uint64_t offset, const uint8_t* data, size_t count, int& err) {
  while (count > 0) {
    OVERLAPPED place = At(offset);
    DWORD written = 0;
    DWORD wanted = static_cast<DWORD>(std::min<size_t>(count, kLargestTransfer));
    if (!WriteFile(Native(file), data, wanted, &written, &place)) {
      err = LastError();
      return false;
    }
    if (written == 0) {
      err = kErrNoSpace;
      return false;
    }
    data += written;
    count -= written;
    offset += written;
  }
  return true;
}

// Windows writes back on its own; a flush is what waits.
void StartWriteBack(const OsFile&, uint64_t, size_t) {}

bool SizeOf(const OsFile& file, uint64_t& size, int& err) {
  LARGE_INTEGER length;
  if (!GetFileSizeEx(Native(file), &length)) {
    err = LastError();
    return false;
  }
  size = static_cast<uint64_t>(length.QuadPart);
  return true;
}

bool SyncFile(const OsFile& file, int& err) {
  if (FlushFileBuffers(Native(file))) return true;
  err = LastError();
  return false;
}

bool CloseFile(OsFile& file, int& err) {
  bool closed = CloseHandle(Native(file));
  if (!closed) err = LastError();
  file.handle = -1;
  return closed;
}

bool RenameNoReplace(const std::string& from, const std::string& to, int& err) {
  // Without MOVEFILE_REPLACE_EXISTING an existing target is never replaced;
  // write-through returns only once the new entry is on the disk.
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  err = LastError();
  return false;
}

bool RemoveFile(const std::string& path, int& err) {
  if (DeleteFileW(Wide(path).c_str())) return true;
  err = LastError();
  return false;
}

// Renames are written through already; what is left is to be sure the
// directory is still there to be named.
bool SyncDirectory(const std::string& dir, int& err) {
  HANDLE handle = OpenForQuery(dir);
  if (handle == INVALID_HANDLE_VALUE) {
    err = LastError();
    return false;
  }
  CloseHandle(handle);
  return true;
}

namespace {

// Where the lock files live: a folder every user may create files in, so
// that two users' programs on one directory see each other's locks.
std::string LockFolder() {
  for (const char* variable : {"ProgramData", "TEMP", "TMP"}) {
    const char* value = std::getenv(variable);
    if (!value || !*value) continue;
    std::string folder = std::string(value) + "\\Quillomatic";
    CreateDirectoryW(Wide(folder).c_str(), nullptr);
    folder += "\\locks";
    CreateDirectoryW(Wide(folder).c_str(), nullptr);
    if (GetFileAttributesW(Wide(folder).c_str()) != INVALID_FILE_ATTRIBUTES) return folder;
  }
  return "";
}

}  // namespace

namespace {

// What one lock holds: the byte-range lock on its file in the lock folder,
// and a handle on the directory itself that shares no delete, so that while
// the lock is held the directory can be neither renamed nor removed and its
// path keeps naming the directory the run works on (the nearest Windows has
// to opening files relative to a directory handle).
struct HeldLock {
  HANDLE lockFile = INVALID_HANDLE_VALUE;
  HANDLE directory = INVALID_HANDLE_VALUE;
  HANDLE inDirectory = INVALID_HANDLE_VALUE;  // QUILLO.LCK, where it could be had
};

bool IdentityOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) { return GetFileInformationByHandle(handle, &info); }

// Holds QUILLO.LCK in the directory. Its being there is what every
// computer sees, whatever the file server does with sharing: a program that
// changes the directory creates it anew (and is kept out when it is there),
// with no sharing, and writes who holds it; programs that only read share
// one empty file, and are kept out by one with text in it. Deleted when its
// last handle closes. INVALID_HANDLE_VALUE with `busy` when another program
// has it, with `err` 0 when it cannot be had here (a folder this program may
// only read), or with `err` for another failure.
HANDLE HoldLockFile(const std::string& dir, bool exclusive, bool& busy, int& err) {
  busy = false;
  err = 0;
  std::string path = dir;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '\\';
  path += kLockFileName;
  const std::wstring wide = Wide(path);
  const bool there = GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
  auto refused = [&](int code) {
    busy = true;
    err = code;
    return INVALID_HANDLE_VALUE;
  };
  if (exclusive) {
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const int code = LastError();
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS || code == ERROR_SHARING_VIOLATION || there)
        return refused(code);
      if (code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT) return INVALID_HANDLE_VALUE;
      err = code;
      return INVALID_HANDLE_VALUE;
    }
    char computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = sizeof computer;
    GetComputerNameA(computer, &length);
    const std::string text = LockFileText(computer, static_cast<long>(GetCurrentProcessId()));
    DWORD written = 0;
    WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return handle;
  }
  for (int tries = 0; tries < 5; ++tries) {
    // Looked at first without taking part in its deletion: a writer's file
    // must never go with a reader's handle.
    HANDLE look = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (look != INVALID_HANDLE_VALUE) {
      LARGE_INTEGER size{};
      const bool sized = GetFileSizeEx(look, &size);
      CloseHandle(look);
      if (!sized || size.QuadPart > 0) return refused(ERROR_SHARING_VIOLATION);
      HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
      if (handle != INVALID_HANDLE_VALUE) return handle;
    } else {
      const int code = LastError();
      if (code == ERROR_SHARING_VIOLATION) return refused(code);
      if (code == ERROR_FILE_NOT_FOUND) {
        HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return handle;
        const int created = LastError();
        if (created == ERROR_ACCESS_DENIED || created == ERROR_WRITE_PROTECT) return INVALID_HANDLE_VALUE;
      } else if (code != ERROR_ACCESS_DENIED) {
        err = code;
        return INVALID_HANDLE_VALUE;
      }
    }
    // Created or deleted by another program in between, or being deleted:
    // look again.
    Sleep(20);
  }
  // Held by readers, one of them letting go while another reads on: a
  // reader reads beside them under its computer's lock.
  return INVALID_HANDLE_VALUE;
}

}  // namespace

// A directory cannot carry a byte-range lock itself. The lock is taken on a
// file named after the directory's identity (volume and file index, so every
// spelling and every link of the directory meets the same file), outside the
// directory: a read-only copy can be locked too and nothing is left in it.
// Windows drops the lock with the handle, so a killed process holds none.
bool LockDirectory(const std::string& dir, bool exclusive, intptr_t& lock, bool& busy, int& err) {
  busy = false;
  HANDLE directory = CreateFileW(Wide(dir).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (directory == INVALID_HANDLE_VALUE) {
    err = LastError();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!IdentityOf(directory, info)) {
    err = LastError();
    CloseHandle(directory);
    return false;
  }
  std::string folder = LockFolder();
  if (folder.empty()) {
    err = ERROR_PATH_NOT_FOUND;
    CloseHandle(directory);
    return false;
  }
  char name[64];
  std::snprintf(name, sizeof name, "\\%08lx-%08lx%08lx.lck", static_cast<unsigned long>(info.dwVolumeSerialNumber),
                static_cast<unsigned long>(info.nFileIndexHigh), static_cast<unsigned long>(info.nFileIndexLow));
  HANDLE handle = CreateFileW(Wide(folder + name).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    err = LastError();
    CloseHandle(directory);
    return false;
  }
  OVERLAPPED place{};
  DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (!LockFileEx(handle, flags, 0, 1, 0, &place)) {
    err = LastError();
    busy = err == ERROR_LOCK_VIOLATION || err == ERROR_SHARING_VIOLATION || err == ERROR_IO_PENDING;
    CloseHandle(handle);
    CloseHandle(directory);
    return false;
  }
  // What other computers sharing the folder see.
  HANDLE inDirectory = HoldLockFile(dir, exclusive, busy, err);
  if (inDirectory == INVALID_HANDLE_VALUE && err != 0) {
    CloseHandle(handle);
    CloseHandle(directory);
    return false;
  }
  lock = reinterpret_cast<intptr_t>(new HeldLock{handle, directory, inDirectory});
  return true;
}

void UnlockDirectory(intptr_t lock) {
  HeldLock* held = reinterpret_cast<HeldLock*>(lock);
  if (held->inDirectory != INVALID_HANDLE_VALUE) CloseHandle(held->inDirectory);
  CloseHandle(held->lockFile);
  CloseHandle(held->directory);
  delete held;
}

bool StillAtItsPath(const std::string& dir, intptr_t lock, bool& same, int& err) {
  same = false;
  const HeldLock* held = reinterpret_cast<const HeldLock*>(lock);
  HANDLE named = OpenForQuery(dir);
  if (named == INVALID_HANDLE_VALUE) {
    err = LastError();
    return IsNotFound(err) || err == ERROR_PATH_NOT_FOUND;
  }
  BY_HANDLE_FILE_INFORMATION now, then;
  const bool known = IdentityOf(named, now) && IdentityOf(held->directory, then);
  if (!known) err = LastError();
  CloseHandle(named);
  if (!known) return false;
  same = now.dwVolumeSerialNumber == then.dwVolumeSerialNumber && now.nFileIndexHigh == then.nFileIndexHigh &&
         now.nFileIndexLow == then.nFileIndexLow;
  return true;
}

}  // namespace quillo::host

namespace quillo {

void UseExactStandardOutput() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  static const UINT saved = GetConsoleOutputCP();
  if (saved != 0 && saved != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    std::atexit([] { SetConsoleOutputCP(saved); });
  }
}

bool HostHasManPages() { return false; }

}  // namespace quillo
