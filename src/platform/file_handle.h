// A file of the file services that closes itself, and that keeps the reason
// of its first failure, so the message about it can be built after the
// file is closed (a close of its own may fail and give the file services
// another last error).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace quillo {

// What a handle was doing when it failed.
enum class FileOperation { kNone, kOpen, kCreate, kRead, kWrite, kFlush, kClose };

// "open", "create", "read", "write", "flush", "close" ("" for kNone): the
// verb the messages use.
const char* VerbOf(FileOperation operation);

// The first failure of a handle, as the file services told it then: the
// result code, the operation, the OS error and its text.
struct FileError {
  int code = kFileOk;
  FileOperation operation = FileOperation::kNone;
  int osError = 0;
  std::string reason;  // LastErrorText(); may be empty
  bool Failed() const { return code < 0; }
};

// The file services' last failure, for an operation made outside a handle
// (a rename, a directory search), taken at once like a handle's.
FileError LastFileError(const DosFiles& files, int code, FileOperation operation = FileOperation::kNone);

// One open file, move-only; closed when it goes out of scope, a failure of
// that close kept like any other. Every operation returns what the file
// services return. A handle that is not open answers kFileBadHandle
// without asking them.
class FileHandle {
 public:
  FileHandle() = default;
  // Opens `path` as DosFiles::Open does; IsOpen() tells whether it did and
  // Error() why not (kOpen, or kCreate for OpenMode::kCreate).
  FileHandle(DosFiles& files, const std::string& path, OpenMode mode, int recordLength);
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  bool IsOpen() const { return handle_ > 0; }
  // The file services' handle, for helpers that take one; 0 when not open.
  int Id() const { return handle_; }
  DosFiles* Files() const { return files_; }

  int ReadRecord(uint32_t record, uint8_t* buffer);
  int WriteRecord(uint32_t record, const uint8_t* buffer);
  long ReadBytes(uint64_t offset, uint8_t* buffer, size_t count);
  int WriteBytes(uint64_t offset, const uint8_t* buffer, size_t count);
  int ReadLine(std::string& line);
  int AppendLine(const std::string& text);
  int Flush();
  int Push();
  // Closes the file now: 0, or the code of the failed close. A handle not
  // open gives 0, so a file closed early is not closed twice.
  int Close();

  // The first failure since the file was opened (an open that failed
  // included); Failed() is false while there was none.
  const FileError& Error() const { return error_; }

 private:
  // Keeps `code`'s reason when it is the first failure; returns `code`.
  template <class Code>
  Code Note(Code code, FileOperation operation);

  DosFiles* files_ = nullptr;
  int handle_ = 0;
  FileError error_;
};

}  // namespace quillo
