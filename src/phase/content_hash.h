// The content hashes of files, taken while a file is read or written
// anyway, so the run can tell later whether a file still holds what it held.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/fnv.h"

namespace quillo {

// A file's contents told apart from another's: its size and a 64-bit hash.
struct FileDigest {
  uint64_t size = 0;
  uint64_t hash = 0;
  bool operator==(const FileDigest&) const = default;
};

// The hashes a swap record can hold.
enum class HashKind { kFnv1a, kXxh64 };

// Version 1 swap records hold 64-bit FNV-1a hashes (base/fnv.h), started
// from this basis.
inline constexpr uint64_t kFnvOffsetBasis = kFnv64OffsetBasis;

// The hash and size of contents that arrive in pieces of any size, as a
// file is read or written.
class ContentHash {
 public:
  explicit ContentHash(HashKind kind = HashKind::kXxh64);
  void Add(const uint8_t* bytes, size_t count);
  // Of everything added so far.
  FileDigest Digest() const;

 private:
  static constexpr size_t kStripe = 32;
  HashKind kind_;
  uint64_t size_ = 0;
  uint64_t fnv_ = kFnvOffsetBasis;
  uint64_t lanes_[4];
  uint8_t pending_[kStripe];  // the bytes of an unfinished stripe
  size_t pendingCount_ = 0;
};

// The digest of a whole text.
FileDigest DigestOf(const uint8_t* bytes, size_t count, HashKind kind = HashKind::kXxh64);

}  // namespace quillo
