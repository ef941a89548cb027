// What the helper programs that read a PAF data directory (quillo-check,
// quillo-report) share: a path put together from a directory and a file
// name, and data records read whole through the file services. Each program
// words its own failure messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_handle.h"
#include "platform/platform.h"

namespace quillo_tools {

// A directory given with or without its closing separator, either kind.
inline std::string JoinPath(const std::string& directory, const char* fileName) {
  if (!directory.empty() && (directory.back() == '/' || directory.back() == '\\')) {
    return directory + fileName;
  }
  return directory + "/" + fileName;
}

enum class RecordsRead {
  kRead,
  kFailed,     // the read failed; the file's Error() says why
  kCutShort,   // fewer bytes came than asked: the file grew shorter while read
};

// Data records first..first+count-1 of an open file of `recordSize`-byte
// records (record 0 is the header) into `bytes`, resized to hold them.
inline RecordsRead ReadRecords(quillo::FileHandle& file, int32_t recordSize, int64_t first, int64_t count,
                               std::vector<uint8_t>& bytes) {
  bytes.resize(static_cast<size_t>(count) * static_cast<size_t>(recordSize));
  const uint64_t offset = static_cast<uint64_t>(first) * static_cast<uint64_t>(recordSize);
  const long got = file.ReadBytes(offset, bytes.data(), bytes.size());
  if (got < 0) return RecordsRead::kFailed;
  return static_cast<size_t>(got) < bytes.size() ? RecordsRead::kCutShort : RecordsRead::kRead;
}

}  // namespace quillo_tools
