// A file of the file services that closes itself and keeps its first
// failure.
#include "platform/file_handle.h"

#include <utility>

namespace quillo {

// Forwards each file operation to `DosFiles` under the stored handle and passes the result through
// `Note`, which records the first negative code. The constructor, the I/O methods and `Close`
// share `handle_`, where 0 means closed, and `error_`, which outlives the open file. `files_` is
// borrowed, so the services must outlive an open handle.
const char* VerbOf(FileOperation operation) {
  switch (operation) {
    case FileOperation::kNone: return "";
    case FileOperation::kOpen: return "open";
    case FileOperation::kCreate: return "create";
    case FileOperation::kRead: return "read";
    case FileOperation::kWrite: return "write";
    case FileOperation::kFlush: return "flush";
    case FileOperation::kClose: return "close";
  }
  return "";
}

FileError LastFileError(const DosFiles& files, int code, FileOperation operation) {
  return {code, operation, files.LastOsError(), files.LastErrorText()};
}

FileHandle::FileHandle(DosFiles& files, const std::string& path, OpenMode mode, int recordLength)
    : files_(&files) {
  const int handle = files.Open(path, mode, recordLength);
  // `Note` ignores codes that are not negative, so a 0 passed on as it is would leave a closed
  // handle with no error.
  if (handle > 0) {
    handle_ = handle;
    return;
  }
  // The file services never give 0; should they, it is no handle either.
  Note(handle < 0 ? handle : kFileOpenFailed,
       mode == OpenMode::kCreate ? FileOperation::kCreate : FileOperation::kOpen);
}

FileHandle::~FileHandle() { Close(); }

FileHandle::FileHandle(FileHandle&& other) noexcept
    : files_(other.files_), handle_(std::exchange(other.handle_, 0)), error_(std::move(other.error_)) {
  // Moving a `FileError` only copies its `code`, so without this reset the emptied source would
  // still report `Failed()`.
  other.error_ = FileError{};
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    // Must come before `files_` and `handle_` are replaced, or the old file would stay open with
    // nothing left to close it.
    Close();
    files_ = other.files_;
    handle_ = std::exchange(other.handle_, 0);
    error_ = std::exchange(other.error_, FileError{});
  }
  return *this;
}

// A template so that the `long` byte count of `ReadBytes` comes back without narrowing.
template <class Code>
Code FileHandle::Note(Code code, FileOperation operation) {
  // If a write fails and then the close does too, `error_` still tells of the write, while `Close`
  // returns its own code.
  if (code < 0 && !error_.Failed()) error_ = LastFileError(*files_, static_cast<int>(code), operation);
  return code;
}

int FileHandle::ReadRecord(uint32_t record, uint8_t* buffer) {
  if (!IsOpen()) return kFileBadHandle;
  return Note(files_->ReadRecord(handle_, record, buffer), FileOperation::kRead);
}

int FileHandle::WriteRecord(uint32_t record, const uint8_t* buffer) {
  if (!IsOpen()) return kFileBadHandle;
  return Note(files_->WriteRecord(handle_, record, buffer), FileOperation::kWrite);
}

long FileHandle::ReadBytes(uint64_t offset, uint8_t* buffer, size_t count) {
  if (!IsOpen()) return kFileBadHandle;
  return Note(files_->ReadBytes(handle_, offset, buffer, count), FileOperation::kRead);
}

int FileHandle::WriteBytes(uint64_t offset, const uint8_t* buffer, size_t count) {
  if (!IsOpen()) return kFileBadHandle;
  return Note(files_->WriteBytes(handle_, offset, buffer, count), FileOperation::kWrite);
}

int FileHandle::ReadLine(std::string& line) {
  if (!IsOpen()) return kFileBadHandle;
  return Note(files_->ReadLine(handle_, line), FileOperation::kRead);
}

int FileHandle::AppendLine(const std::string& text) {
  if (!IsOpen()) return kFileBadHandle;
  return Note(files_->AppendLine(handle_, text), FileOperation::kWrite);
}

int FileHandle::Flush() {
  if (!IsOpen()) return kFileBadHandle;
  return Note(files_->Flush(handle_), FileOperation::kFlush);
}

int FileHandle::Push() {
  if (!IsOpen()) return kFileBadHandle;
  // There is no operation value for a push, so its failure is told as a write.
  return Note(files_->Push(handle_), FileOperation::kWrite);
}

int FileHandle::Close() {
  if (!IsOpen()) return kFileOk;
  // Cleared before the call, so a close that fails is not tried again by the destructor.
  const int handle = std::exchange(handle_, 0);
  return Note(files_->Close(handle), FileOperation::kClose);
}

}  // namespace quillo
