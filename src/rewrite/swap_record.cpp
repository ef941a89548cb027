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
// The two openings part at the version digit, so a text can start with at most one of them and the
// order in which the decoder tries them does not matter.
constexpr const char* kXxhOpening = "Quillomatic swap record 2\r\nhash xxh64\r\n";
// The most one read asks for. With full reads a file of 150,000 bytes comes as 65,536, 65,536 and
// 18,928 bytes, and a fourth read that returns 0 ends it.
constexpr size_t kDigestPiece = 64 * 1024;
// Far more than a record takes; anything longer is not one.
constexpr long long kLongestRecord = 1024;

// The zero padding gives every hash the same width, which Scanner::Hex counts on: 255 becomes
// 00000000000000ff. The buffer holds the 16 digits and the terminating zero.
std::string Hex16(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

// Scanner::Digest reads this form back, so the two must change together. The size has no padding:
// 1200 bytes with hash 255 give "1200 00000000000000ff".
std::string DigestText(const FileDigest& digest) {
  return std::to_string(digest.size) + " " + Hex16(digest.hash);
}

// Builds everything the check hash covers. The opening has to name the hash the digests were made
// with, and the files go in the order of kSwapFiles, which the decoder walks in the same way.
std::string RecordBody(const SwapRecord& record) {
  std::string text = record.hash == HashKind::kFnv1a ? kFnvOpening : kXxhOpening;
  for (int f = 0; f < 3; ++f) {
    text += std::string(kSwapFiles[f].baseName) + " old " + DigestText(record.files[f].oldData) +
            " new " + DigestText(record.files[f].newData) + "\r\n";
  }
  return text;
}

// Takes the record's own hash kind, so a version 1 text is checked with the hash its digests use.
uint64_t HashText(const std::string& text, HashKind kind) {
  return DigestOf(reinterpret_cast<const uint8_t*>(text.data()), text.size(), kind).hash;
}

// Reads the numbers back; the caller compares the text with what the
// encoder makes of them, so only the encoder's own form is accepted.
class Scanner {
 public:
  // Only a reference is kept, so the string must outlive the scanner.
  explicit Scanner(const std::string& text) : text_(text) {}
  // Moves on only when the whole literal is there. After a failure the position is unchanged,
  // which lets DecodeSwapRecord try the second opening at the same place. The position never
  // passes the end of the text, so the comparison is valid even there.
  bool Skip(const std::string& literal) {
    if (text_.compare(at_, literal.size(), literal) != 0) return false;
    at_ += literal.size();
    return true;
  }
  // Stops at the first character that is no digit and leaves it for the next Skip. Leading zeros
  // pass here: "007" reads as 7 and is refused later, when the encoder writes "7".
  bool Decimal(uint64_t& value) {
    value = 0;
    size_t digits = 0;
    // The largest 64-bit value has 20 digits. A 21st is left unread, and the literal expected next
    // then fails to match.
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9' && digits < 20) {
      const uint64_t digit = static_cast<uint64_t>(text_[at_] - '0');
      // Tested before the multiplication, which would wrap round unnoticed. With
      // 1844674407370955161 read so far, a 5 gives exactly UINT64_MAX and passes; for a 6 the
      // limit is 1844674407370955160, so the number is refused.
      if (value > (UINT64_MAX - digit) / 10) return false;
      value = value * 10 + digit;
      ++at_;
      ++digits;
    }
    return digits > 0;
  }
  // Wants exactly 16 digits and refuses capitals. A failure can leave the position in the middle
  // of the number, so the caller has to give up the text rather than try something else there.
  bool Hex(uint64_t& value) {
    value = 0;
    for (int i = 0; i < 16; ++i, ++at_) {
      if (at_ >= text_.size()) return false;
      const char c = text_[at_];
      uint64_t nibble;
      if (c >= '0' && c <= '9') nibble = static_cast<uint64_t>(c - '0');
      else if (c >= 'a' && c <= 'f') nibble = static_cast<uint64_t>(c - 'a' + 10);
      else return false;
      // Each digit moves the earlier ones up four bits: 1 and then f give 1 * 16 + 15 = 31.
      // Sixteen digits fill the 64 bits, so none is pushed out.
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
    // DigestFile knows only a path and leaves the name alone; the message needs the name within
    // the directory.
    failure.fileName = name;
    return code;
  }
  matches = digest == expected;
  return kFileOk;
}

}  // namespace

// Fills the operation and the error of a failure, while the file name is left to the caller. After
// a failed close `digest` is already set, so only the return code tells whether it may be used.
int DigestFile(DosFiles& files, const std::string& path, FileDigest& digest, FileFailure& failure,
               HashKind kind) {
  FileHandle file(files, path, OpenMode::kRead, 1);
  if (!file.IsOpen()) {
    failure.operation = "open";
    failure.error = file.Error();
    return failure.error.code;
  }
  std::vector<uint8_t> piece(kDigestPiece);
  ContentHash hash(kind);
  // The end is found by a read of no bytes, not by a size asked beforehand. An empty file ends at
  // the first read and gets the digest of no data.
  for (uint64_t offset = 0;;) {
    const long got = file.ReadBytes(offset, piece.data(), piece.size());
    if (got < 0) {
      failure.operation = "read";
      failure.error = file.Error();
      return static_cast<int>(got);
    }
    if (got == 0) break;
    hash.Add(piece.data(), static_cast<size_t>(got));
    // Advances by what came, not by what was asked for, so after a short read the next one leaves
    // no gap.
    offset += static_cast<uint64_t>(got);
  }
  digest = hash.Digest();
  // A close that fails may stand for a write of the file that never reached
  // the disk, so it is not passed over even for a file only read.
  if (const int closed = file.Close(); closed < 0) {
    failure.operation = "close";
    failure.error = file.Error();
    return closed;
  }
  return kFileOk;
}

std::string EncodeSwapRecord(const SwapRecord& record) {
  const std::string body = RecordBody(record);
  return body + "check " + Hex16(HashText(body, record.hash)) + "\r\n";
}

// Parses into a local record, then encodes that and compares the whole text. `record` is assigned
// only at the very end, so a refused text leaves the caller's copy as it was.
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
  // Read only for its form and then not used: the comparison below works out the check hash afresh
  // from the parsed fields, and a wrong one makes the texts differ.
  uint64_t check = 0;
  if (!scan.Skip("check ") || !scan.Hex(check) || !scan.Skip("\r\n") || !scan.AtEnd()) return false;
  if (EncodeSwapRecord(read) != text) return false;  // leading zeros and the like, or a wrong check
  record = read;
  return true;
}

int DigestSwap(DosFiles& files, const DataFileNames& directory, const FileSeen* datSeen,
               const FileSeen* newSeen, SwapRecord& record, FileFailure& failure) {
  // Has to agree with the default kind of DigestFile, which is called below without one. Digests
  // taken from the phases go in under this name too, so they must be of the same kind.
  record.hash = HashKind::kXxh64;
  for (int f = 0; f < 3; ++f) {
    const SwapFile& file = kSwapFiles[f];
    // Pairs each name with what a phase may have seen of it and with the field to fill. The
    // digests go straight into `record`, so after a failure it is partly filled and must not be
    // used.
    for (auto [name, seen, digest] :
         {std::tuple{file.datName, datSeen ? &datSeen[f] : nullptr, &record.files[f].oldData},
          std::tuple{file.newName, newSeen ? &newSeen[f] : nullptr, &record.files[f].newData}}) {
      // Decided file by file: an array may be given while one of its entries was not taken, and
      // that file alone is then read.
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
  // Set before the file is opened, so a failure at any of the four steps below carries the name.
  failure.fileName = kSwapRecordFile;
  // The record length is the length of the whole text, so the single WriteRecord of record 1
  // writes all of it.
  FileHandle file(files, directory.PathOf(kSwapRecordFile), OpenMode::kCreate, static_cast<int>(text.size()));
  // The first failure is the one told; the file is closed on the way out,
  // before the caller removes what was written of it.
  if (!file.IsOpen() || file.WriteRecord(1, reinterpret_cast<const uint8_t*>(text.data())) < 0 || file.Flush() < 0 ||
      file.Close() < 0) {
    failure.operation = VerbOf(file.Error().operation);
    failure.error = file.Error();
    return failure.error.code;
  }
  // Flushing the file secures its contents, while its name is in the directory. Without this step
  // a power cut could leave files moved and no record to tell of it.
  if (const int code = files.SyncDirectory(directory.Directory()); code < 0) {
    failure.operation = "flush the directory";
    failure.fileName.clear();
    failure.error = LastFileError(files, code);
    return code;
  }
  return kFileOk;
}

// An obstacle is a finding, not a failure: the result is kFileOk then too, and the caller must
// look at `obstacle`. The search ends at the first one.
int FindSwapObstacle(DosFiles& files, const DataFileNames& directory, std::string& obstacle,
                     FileFailure& failure, SwapCheck check) {
  obstacle.clear();
  const bool early = check == SwapCheck::kBeforeReading;
  // `written`: the run writes the file anew, in place of a link that has
  // its name, so only a swap after the writing finds a link there wrong.
  auto describe = [early](const std::string& name, const EntryInfo& entry, bool mayBeAbsent,
                          bool written) -> std::string {
    switch (entry.kind) {
      case EntryKind::kAbsent:
        return mayBeAbsent || early ? std::string() : name + " is missing";
      case EntryKind::kDirectory:
        return name + " is a directory, not a file";
      case EntryKind::kLink:
        if (early && written) return std::string();
        return name + " is a symbolic link, not a file";
      case EntryKind::kOther:
        return name + " is not a plain file";
      case EntryKind::kPlainFile:
        break;
    }
    // Asked in both checks, since with two entries answering to one name it is not settled which
    // of them a step would move.
    if (entry.namesakes > 1) return name + " is there under more than one spelling (capitals and small letters)";
    if (early) return std::string();
    // Only X.OLD may be absent, and it is the one the swap deletes while the others are renamed,
    // so `mayBeAbsent` also picks the verb.
    if (!entry.removable)
      return name + (mayBeAbsent ? " cannot be removed" : " cannot be renamed") + ": " +
             (entry.whyNot.empty() ? std::string("the system does not allow it") : entry.whyNot);
    return std::string();
  };
  for (const SwapFile& file : kSwapFiles) {
    // The flags follow the name: X.OLD may be absent, X.DAT must be there and is not written by
    // the run, X.NEW must be there by the time of the swap and is written by it.
    for (const auto& [name, mayBeAbsent, written] :
         {std::tuple{file.oldName, true, false}, std::tuple{file.datName, false, false},
          std::tuple{file.newName, false, true}}) {
      // A directory just chosen was listed as it was looked up: a name not
      // there then needs no examination of its own.
      if (early) {
        std::vector<std::string> spellings;
        const int listed = files.MatchingEntries(directory.Directory(), directory.Spelling(name), spellings);
        if (listed < 0) {
          failure = {"examine", name, LastFileError(files, listed)};
          return listed;
        }
        if (spellings.empty()) continue;
      }
      EntryInfo entry;
      const int code = files.Examine(directory.PathOf(name), entry);
      if (code < 0) {
        failure = {"examine", name, LastFileError(files, code)};
        return code;
      }
      obstacle = describe(name, entry, mayBeAbsent, written);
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
  // Asked before the buffer is made, which keeps it to 1024 bytes at most. A negative size is the
  // error code itself.
  const long long size = files.FileSize(path);
  if (size < 0) {
    failure.operation = "read";
    failure.error = LastFileError(files, static_cast<int>(size));
    return SwapRecordStatus::kUnreadable;
  }
  if (size > kLongestRecord) return SwapRecordStatus::kDamaged;
  // Only read: a failed close loses nothing.
  FileHandle file(files, path, OpenMode::kRead, 1);
  if (!file.IsOpen()) {
    failure.operation = "open";
    failure.error = file.Error();
    return SwapRecordStatus::kUnreadable;
  }
  std::string text(static_cast<size_t>(size), '\0');
  const long got = file.ReadBytes(0, reinterpret_cast<uint8_t*>(text.data()), text.size());
  if (got < 0) {
    failure.operation = "read";
    failure.error = file.Error();
    return SwapRecordStatus::kUnreadable;
  }
  // Drops the zero bytes a short read leaves at the end, so the decoder sees only what was read.
  // An empty file gives an empty text and counts as damaged.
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
  // Puts the stage at kUnknown and clears an earlier problem. The callers set a stage only once
  // the contents bear it out, so each early return leaves kUnknown.
  state = SwapFileState{};
  state.hasOld = there.old;
  return there;
}

}  // namespace

// The names that exist leave one possible stage, and two digests then confirm or refuse it. A file
// with the wrong contents gives kFileOk with kUnknown and a problem; a negative code means a file
// could not be read.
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
    // X.OLD is not hashed here, whether it exists or not, as an earlier backup may hold anything.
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
    // Of the eight combinations of three names the branches above take four. Left are none at all
    // or a single one, so the first name present is the only one.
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
  // Reached only when both files hold the recorded data.
  state.stage = stage;
  return kFileOk;
}

// Hashes X.DAT and X.OLD where they exist, then decides by contents. X.NEW is never read; its
// presence matters only for telling a finished swap.
int LocateForReturn(DosFiles& files, const DataFileNames& directory, const SwapFile& file,
                    const SwapRecord::Entry& entry, HashKind hash, SwapFileState& state,
                    FileFailure& failure) {
  const auto [dat, old, fresh] = LookForSwapFiles(files, directory, file, state);
  auto digestOf = [&](const char* name, FileDigest& digest) {
    const int code = DigestFile(files, directory.PathOf(name), digest, failure, hash);
    if (code < 0) failure.fileName = name;
    return code;
  };
  // Returns kFileOk because wrong contents are an answer, not a failed operation; the stage stays
  // kUnknown.
  auto notHolding = [&](const char* name, const char* what) {
    state.problem = std::string(name) + " does not hold the " + what + " data the record names";
    return kFileOk;
  };
  // Each is filled only if its file exists, so the tests below ask for `dat` or `old` before they
  // look at the digest.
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
    // Also reached when X.OLD is there and X.NEW is not, but the contents do not fit a finished
    // swap. If X.DAT then holds the new data and X.OLD something else, X.DAT fails here and is the
    // file named.
    if (datData != entry.oldData) return notHolding(file.datName, "old");
    state.stage = SwapStage::kBefore;
  } else if (old) {
    // With no X.DAT, X.OLD alone decides, since renaming it back is all that is needed.
    if (oldData != entry.oldData) return notHolding(file.oldName, "old");
    state.stage = SwapStage::kHalfway;
  } else {
    state.problem = std::string("neither ") + file.datName + " nor " + file.oldName + " is there to hold the old data";
  }
  return kFileOk;
}

}  // namespace quillo
