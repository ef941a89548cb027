// The swap record: hashing files, writing, reading and checking QUILLO.SWP,
// and telling where a file stands in the swap.
#include "rewrite/swap_record.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

namespace quillo {

namespace {

constexpr const char* kFirstLine = "Quillomatic swap record 1";
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr size_t kDigestPiece = 64 * 1024;
// Far more than a record takes; anything longer is not one.
constexpr long long kLongestRecord = 1024;

std::string Hex16(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

std::string DigestText(const FileDigest& digest) {
  return std::to_string(digest.size) + " " + Hex16(digest.hash);
}

std::string RecordBody(const SwapRecord& record) {
  std::string text = std::string(kFirstLine) + "\r\n";
  for (int f = 0; f < 3; ++f) {
    text += std::string(kSwapFiles[f].baseName) + " old " + DigestText(record.files[f].oldData) +
            " new " + DigestText(record.files[f].newData) + "\r\n";
  }
  return text;
}

uint64_t HashText(const std::string& text) {
  return HashBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Reads the numbers back; the caller compares the text with what the
// encoder makes of them, so only the encoder's own form is accepted.
class Scanner {
 public:
  explicit Scanner(const std::string& text) : text_(text) {}
  bool Skip(const std::string& literal) {
    if (text_.compare(at_, literal.size(), literal) != 0) return false;
    at_ += literal.size();
    return true;
  }
  bool Decimal(uint64_t& value) {
    value = 0;
    size_t digits = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9' && digits < 20) {
      const uint64_t digit = static_cast<uint64_t>(text_[at_] - '0');
      if (value > (UINT64_MAX - digit) / 10) return false;
      value = value * 10 + digit;
      ++at_;
      ++digits;
    }
    return digits > 0;
  }
  bool Hex(uint64_t& value) {
    value = 0;
    for (int i = 0; i < 16; ++i, ++at_) {
      if (at_ >= text_.size()) return false;
      const char c = text_[at_];
      uint64_t nibble;
      if (c >= '0' && c <= '9') nibble = static_cast<uint64_t>(c - '0');
      else if (c >= 'a' && c <= 'f') nibble = static_cast<uint64_t>(c - 'a' + 10);
      else return false;
      value = value << 4 | nibble;
    }
    return true;
  }
  bool Digest(FileDigest& digest) { return Decimal(digest.size) && Skip(" ") && Hex(digest.hash); }
  bool AtEnd() const { return at_ == text_.size(); }

 private:
  const std::string& text_;
  size_t at_ = 0;
};

// Compares a file with a recorded digest; a file that cannot be read is a
// failure, not a mismatch.
int Matches(DosFiles& files, const std::string& directory, const char* name,
            const FileDigest& expected, bool& matches, FileFailure& failure) {
  FileDigest digest;
  const int code = DigestFile(files, directory + name, digest, failure);
  if (code < 0) {
    failure.fileName = name;
    return code;
  }
  matches = digest == expected;
  return kFileOk;
}

}  // namespace

uint64_t HashBytes(const uint8_t* bytes, size_t count, uint64_t hash) {
  for (size_t i = 0; i < count; ++i) {
    hash ^= bytes[i];
    hash *= kFnvPrime;
  }
  return hash;
}

int DigestFile(DosFiles& files, const std::string& path, FileDigest& digest, FileFailure& failure) {
  const int handle = files.Open(path, OpenMode::kRead, 1);
  if (handle < 0) {
    failure.operation = "open";
    return handle;
  }
  std::vector<uint8_t> piece(kDigestPiece);
  digest = FileDigest{};
  digest.hash = kFnvOffsetBasis;
  for (;;) {
    const long got = files.ReadBytes(handle, digest.size, piece.data(), piece.size());
    if (got < 0) {
      failure.operation = "read";
      files.Close(handle);
      return static_cast<int>(got);
    }
    if (got == 0) break;
    digest.hash = HashBytes(piece.data(), static_cast<size_t>(got), digest.hash);
    digest.size += static_cast<uint64_t>(got);
  }
  // A close that fails may stand for a write of the file that never reached
  // the disk, so it is not passed over even for a file only read.
  const int closed = files.Close(handle);
  if (closed < 0) {
    failure.operation = "close";
    return closed;
  }
  return kFileOk;
}

std::string EncodeSwapRecord(const SwapRecord& record) {
  const std::string body = RecordBody(record);
  return body + "check " + Hex16(HashText(body)) + "\r\n";
}

bool DecodeSwapRecord(const std::string& text, SwapRecord& record) {
  SwapRecord read;
  Scanner scan(text);
  if (!scan.Skip(std::string(kFirstLine) + "\r\n")) return false;
  for (int f = 0; f < 3; ++f) {
    if (!scan.Skip(std::string(kSwapFiles[f].baseName) + " old ") || !scan.Digest(read.files[f].oldData) ||
        !scan.Skip(" new ") || !scan.Digest(read.files[f].newData) || !scan.Skip("\r\n"))
      return false;
  }
  uint64_t check = 0;
  if (!scan.Skip("check ") || !scan.Hex(check) || !scan.Skip("\r\n") || !scan.AtEnd()) return false;
  if (EncodeSwapRecord(read) != text) return false;  // leading zeros and the like, or a wrong check
  record = read;
  return true;
}

int DigestSwap(DosFiles& files, const std::string& directory, SwapRecord& record,
               FileFailure& failure) {
  for (int f = 0; f < 3; ++f) {
    const SwapFile& file = kSwapFiles[f];
    for (auto [name, digest] : {std::pair{file.datName, &record.files[f].oldData},
                                std::pair{file.newName, &record.files[f].newData}}) {
      const int code = DigestFile(files, directory + name, *digest, failure);
      if (code < 0) {
        failure.fileName = name;
        return code;
      }
    }
  }
  return kFileOk;
}

int WriteSwapRecord(DosFiles& files, const std::string& directory, const SwapRecord& record,
                    FileFailure& failure) {
  const std::string text = EncodeSwapRecord(record);
  failure.fileName = kSwapRecordFile;
  const int handle = files.Open(directory + kSwapRecordFile, OpenMode::kCreate, static_cast<int>(text.size()));
  if (handle < 0) {
    failure.operation = "create";
    return handle;
  }
  int code = files.WriteRecord(handle, 1, reinterpret_cast<const uint8_t*>(text.data()));
  if (code < 0) failure.operation = "write";
  if (code >= 0) {
    code = files.Flush(handle);
    if (code < 0) failure.operation = "flush";
  }
  const int closed = files.Close(handle);
  if (code < 0) return code;
  if (closed < 0) {
    failure.operation = "close";
    return closed;
  }
  code = files.SyncDirectory(directory);
  if (code < 0) {
    failure.operation = "flush the directory";
    failure.fileName.clear();
    return code;
  }
  return kFileOk;
}

SwapRecordStatus ReadSwapRecord(DosFiles& files, const std::string& directory, SwapRecord& record,
                                FileFailure& failure) {
  const std::string path = directory + kSwapRecordFile;
  if (!files.FileExists(path)) return SwapRecordStatus::kAbsent;
  failure.fileName = kSwapRecordFile;
  const long long size = files.FileSize(path);
  if (size < 0) {
    failure.operation = "read";
    return SwapRecordStatus::kUnreadable;
  }
  if (size > kLongestRecord) return SwapRecordStatus::kDamaged;
  const int handle = files.Open(path, OpenMode::kRead, 1);
  if (handle < 0) {
    failure.operation = "open";
    return SwapRecordStatus::kUnreadable;
  }
  std::string text(static_cast<size_t>(size), '\0');
  const long got = files.ReadBytes(handle, 0, reinterpret_cast<uint8_t*>(text.data()), text.size());
  if (got < 0) {
    failure.operation = "read";
    files.Close(handle);
    return SwapRecordStatus::kUnreadable;
  }
  files.Close(handle);
  text.resize(static_cast<size_t>(got));
  return DecodeSwapRecord(text, record) ? SwapRecordStatus::kFound : SwapRecordStatus::kDamaged;
}

int LocateSwapFile(DosFiles& files, const std::string& directory, const SwapFile& file,
                   const SwapRecord::Entry& entry, SwapFileState& state, FileFailure& failure) {
  const bool dat = files.FileExists(directory + file.datName);
  const bool old = files.FileExists(directory + file.oldName);
  const bool fresh = files.FileExists(directory + file.newName);
  state = SwapFileState{};
  state.hasOld = old;

  struct Expect {
    const char* name;
    const FileDigest* digest;
    const char* what;
  };
  SwapStage stage;
  Expect first, second;
  if (dat && fresh) {
    stage = SwapStage::kBefore;
    first = {file.datName, &entry.oldData, "old"};
    second = {file.newName, &entry.newData, "new"};
  } else if (!dat && old && fresh) {
    stage = SwapStage::kHalfway;
    first = {file.oldName, &entry.oldData, "old"};
    second = {file.newName, &entry.newData, "new"};
  } else if (dat && old && !fresh) {
    stage = SwapStage::kDone;
    first = {file.oldName, &entry.oldData, "old"};
    second = {file.datName, &entry.newData, "new"};
  } else {
    std::vector<const char*> present;
    for (auto [there, name] : {std::pair{dat, file.datName}, std::pair{old, file.oldName},
                               std::pair{fresh, file.newName}})
      if (there) present.push_back(name);
    state.problem = std::string("of ") + file.datName + ", " + file.oldName + " and " + file.newName + " ";
    state.problem += present.empty() ? std::string("none is there")
                                     : std::string("only ") + present.front() + " is there";
    return kFileOk;
  }
  for (const Expect& expect : {first, second}) {
    bool matches = false;
    const int code = Matches(files, directory, expect.name, *expect.digest, matches, failure);
    if (code < 0) return code;
    if (!matches) {
      state.problem = std::string(expect.name) + " does not hold the " + expect.what +
                      " data the record names";
      return kFileOk;
    }
  }
  state.stage = stage;
  return kFileOk;
}

}  // namespace quillo
