// The swap record: hashing files, writing, reading and checking QUILLO.SWP,
// and telling where a file stands in the swap.
#include "rewrite/swap_record.h"

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <vector>

#include "base/bytes.h"

namespace quillo {

namespace {

// The opening of a record, by the hash it holds.
constexpr const char* kFnvOpening = "Quillomatic swap record 1\r\n";
constexpr const char* kXxhOpening = "Quillomatic swap record 2\r\nhash xxh64\r\n";

// XXH64's primes.
constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ULL;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63ULL;
constexpr uint64_t kPrime5 = 0x27D4EB2F165667C5ULL;

uint64_t XxhRound(uint64_t lane, uint64_t input) {
  lane += input * kPrime2;
  return std::rotl(lane, 31) * kPrime1;
}

uint64_t XxhMerge(uint64_t hash, uint64_t lane) {
  hash ^= XxhRound(0, lane);
  return hash * kPrime1 + kPrime4;
}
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
  std::string text = record.hash == HashKind::kFnv1a ? kFnvOpening : kXxhOpening;
  for (int f = 0; f < 3; ++f) {
    text += std::string(kSwapFiles[f].baseName) + " old " + DigestText(record.files[f].oldData) +
            " new " + DigestText(record.files[f].newData) + "\r\n";
  }
  return text;
}

uint64_t HashText(const std::string& text, HashKind kind) {
  return DigestOf(reinterpret_cast<const uint8_t*>(text.data()), text.size(), kind).hash;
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
int Matches(DosFiles& files, const DataFileNames& directory, const char* name,
            const FileDigest& expected, HashKind kind, bool& matches, FileFailure& failure) {
  FileDigest digest;
  const int code = DigestFile(files, directory.PathOf(name), digest, failure, kind);
  if (code < 0) {
    failure.fileName = name;
    return code;
  }
  matches = digest == expected;
  return kFileOk;
}

}  // namespace

ContentHash::ContentHash(HashKind kind)
    : kind_(kind), lanes_{kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1} {}

void ContentHash::Add(const uint8_t* bytes, size_t count) {
  size_ += count;
  if (kind_ == HashKind::kFnv1a) {
    fnv_ = Fnv1a64(bytes, count, fnv_);
    return;
  }
  if (pendingCount_ + count < kStripe) {
    std::memcpy(pending_ + pendingCount_, bytes, count);
    pendingCount_ += count;
    return;
  }
  uint64_t a = lanes_[0], b = lanes_[1], c = lanes_[2], d = lanes_[3];
  auto stripe = [&](const uint8_t* p) {
    a = XxhRound(a, ReadLittle64(p));
    b = XxhRound(b, ReadLittle64(p + 8));
    c = XxhRound(c, ReadLittle64(p + 16));
    d = XxhRound(d, ReadLittle64(p + 24));
  };
  if (pendingCount_ > 0) {
    const size_t take = kStripe - pendingCount_;
    std::memcpy(pending_ + pendingCount_, bytes, take);
    stripe(pending_);
    bytes += take;
    count -= take;
  }
  for (; count >= kStripe; bytes += kStripe, count -= kStripe) stripe(bytes);
  std::memcpy(pending_, bytes, count);
  pendingCount_ = count;
  lanes_[0] = a, lanes_[1] = b, lanes_[2] = c, lanes_[3] = d;
}

FileDigest ContentHash::Digest() const {
  if (kind_ == HashKind::kFnv1a) return {size_, fnv_};
  uint64_t h;
  if (size_ >= kStripe) {
    h = std::rotl(lanes_[0], 1) + std::rotl(lanes_[1], 7) + std::rotl(lanes_[2], 12) +
        std::rotl(lanes_[3], 18);
    for (uint64_t lane : lanes_) h = XxhMerge(h, lane);
  } else {
    h = kPrime5;
  }
  h += size_;
  const uint8_t* p = pending_;
  size_t left = pendingCount_;
  for (; left >= 8; p += 8, left -= 8) {
    h ^= XxhRound(0, ReadLittle64(p));
    h = std::rotl(h, 27) * kPrime1 + kPrime4;
  }
  if (left >= 4) {
    h ^= static_cast<uint64_t>(ReadLittle32(p)) * kPrime1;
    h = std::rotl(h, 23) * kPrime2 + kPrime3;
    p += 4;
    left -= 4;
  }
  for (; left > 0; ++p, --left) {
    h ^= *p * kPrime5;
    h = std::rotl(h, 11) * kPrime1;
  }
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  h ^= h >> 32;
  return {size_, h};
}

FileDigest DigestOf(const uint8_t* bytes, size_t count, HashKind kind) {
  ContentHash hash(kind);
  hash.Add(bytes, count);
  return hash.Digest();
}

int DigestFile(DosFiles& files, const std::string& path, FileDigest& digest, FileFailure& failure,
               HashKind kind) {
  const int handle = files.Open(path, OpenMode::kRead, 1);
  if (handle < 0) {
    failure.operation = "open";
    return handle;
  }
  std::vector<uint8_t> piece(kDigestPiece);
  ContentHash hash(kind);
  for (uint64_t offset = 0;;) {
    const long got = files.ReadBytes(handle, offset, piece.data(), piece.size());
    if (got < 0) {
      failure.operation = "read";
      files.Close(handle);
      return static_cast<int>(got);
    }
    if (got == 0) break;
    hash.Add(piece.data(), static_cast<size_t>(got));
    offset += static_cast<uint64_t>(got);
  }
  digest = hash.Digest();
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
  return body + "check " + Hex16(HashText(body, record.hash)) + "\r\n";
}

bool DecodeSwapRecord(const std::string& text, SwapRecord& record) {
  SwapRecord read;
  Scanner scan(text);
  if (scan.Skip(kFnvOpening)) {
    read.hash = HashKind::kFnv1a;
  } else if (scan.Skip(kXxhOpening)) {
    read.hash = HashKind::kXxh64;
  } else {
    return false;
  }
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

int DigestSwap(DosFiles& files, const DataFileNames& directory, const FileSeen* datSeen,
               const FileSeen* newSeen, SwapRecord& record, FileFailure& failure) {
  record.hash = HashKind::kXxh64;
  for (int f = 0; f < 3; ++f) {
    const SwapFile& file = kSwapFiles[f];
    for (auto [name, seen, digest] :
         {std::tuple{file.datName, datSeen ? &datSeen[f] : nullptr, &record.files[f].oldData},
          std::tuple{file.newName, newSeen ? &newSeen[f] : nullptr, &record.files[f].newData}}) {
      if (seen != nullptr && seen->taken) {
        *digest = seen->digest;
        continue;
      }
      const int code = DigestFile(files, directory.PathOf(name), *digest, failure);
      if (code < 0) {
        failure.fileName = name;
        return code;
      }
    }
  }
  return kFileOk;
}

int WriteSwapRecord(DosFiles& files, const DataFileNames& directory, const SwapRecord& record,
                    FileFailure& failure) {
  const std::string text = EncodeSwapRecord(record);
  failure.fileName = kSwapRecordFile;
  const int handle = files.Open(directory.PathOf(kSwapRecordFile), OpenMode::kCreate, static_cast<int>(text.size()));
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
  code = files.SyncDirectory(directory.Directory());
  if (code < 0) {
    failure.operation = "flush the directory";
    failure.fileName.clear();
    return code;
  }
  return kFileOk;
}

int FindSwapObstacle(DosFiles& files, const DataFileNames& directory, std::string& obstacle,
                     FileFailure& failure) {
  obstacle.clear();
  auto describe = [](const std::string& name, const EntryInfo& entry, bool mayBeAbsent) -> std::string {
    switch (entry.kind) {
      case EntryKind::kAbsent:
        return mayBeAbsent ? std::string() : name + " is missing";
      case EntryKind::kDirectory:
        return name + " is a directory, not a file";
      case EntryKind::kLink:
        return name + " is a symbolic link, not a file";
      case EntryKind::kOther:
        return name + " is not a plain file";
      case EntryKind::kPlainFile:
        break;
    }
    if (entry.namesakes > 1) return name + " is there under more than one spelling (capitals and small letters)";
    if (!entry.removable)
      return name + (mayBeAbsent ? " cannot be removed" : " cannot be renamed") +
             " (the directory does not allow it, or the file is marked immutable)";
    return std::string();
  };
  for (const SwapFile& file : kSwapFiles) {
    for (const auto& [name, mayBeAbsent] :
         {std::pair{file.oldName, true}, std::pair{file.datName, false}, std::pair{file.newName, false}}) {
      EntryInfo entry;
      const int code = files.Examine(directory.PathOf(name), entry);
      if (code < 0) {
        failure = {"examine", name};
        return code;
      }
      obstacle = describe(name, entry, mayBeAbsent);
      if (!obstacle.empty()) return kFileOk;
    }
  }
  return kFileOk;
}

SwapRecordStatus ReadSwapRecord(DosFiles& files, const DataFileNames& directory, SwapRecord& record,
                                FileFailure& failure) {
  const std::string path = directory.PathOf(kSwapRecordFile);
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

namespace {

// Which of a file's three names are there; `state` starts afresh from them.
struct SwapFilesThere {
  bool dat = false, old = false, fresh = false;
};
SwapFilesThere LookForSwapFiles(DosFiles& files, const DataFileNames& directory, const SwapFile& file,
                                SwapFileState& state) {
  SwapFilesThere there;
  there.dat = files.FileExists(directory.PathOf(file.datName));
  there.old = files.FileExists(directory.PathOf(file.oldName));
  there.fresh = files.FileExists(directory.PathOf(file.newName));
  state = SwapFileState{};
  state.hasOld = there.old;
  return there;
}

}  // namespace

int LocateSwapFile(DosFiles& files, const DataFileNames& directory, const SwapFile& file,
                   const SwapRecord::Entry& entry, HashKind hash, SwapFileState& state,
                   FileFailure& failure) {
  const auto [dat, old, fresh] = LookForSwapFiles(files, directory, file, state);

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
    const int code = Matches(files, directory, expect.name, *expect.digest, hash, matches, failure);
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

int LocateForReturn(DosFiles& files, const DataFileNames& directory, const SwapFile& file,
                    const SwapRecord::Entry& entry, HashKind hash, SwapFileState& state,
                    FileFailure& failure) {
  const auto [dat, old, fresh] = LookForSwapFiles(files, directory, file, state);
  auto digestOf = [&](const char* name, FileDigest& digest) {
    const int code = DigestFile(files, directory.PathOf(name), digest, failure, hash);
    if (code < 0) failure.fileName = name;
    return code;
  };
  auto notHolding = [&](const char* name, const char* what) {
    state.problem = std::string(name) + " does not hold the " + what + " data the record names";
    return kFileOk;
  };
  FileDigest datData, oldData;
  if (dat)
    if (const int code = digestOf(file.datName, datData); code < 0) return code;
  if (old)
    if (const int code = digestOf(file.oldName, oldData); code < 0) return code;
  // The swap done for this file comes first: where a run left a file's
  // data as they were, X.DAT holds the old data too, and the swap is taken
  // back all the same.
  if (dat && old && !fresh && datData == entry.newData && oldData == entry.oldData) {
    state.stage = SwapStage::kDone;
  } else if (dat) {
    if (datData != entry.oldData) return notHolding(file.datName, "old");
    state.stage = SwapStage::kBefore;
  } else if (old) {
    if (oldData != entry.oldData) return notHolding(file.oldName, "old");
    state.stage = SwapStage::kHalfway;
  } else {
    state.problem = std::string("neither ") + file.datName + " nor " + file.oldName + " is there to hold the old data";
  }
  return kFileOk;
}

}  // namespace quillo
