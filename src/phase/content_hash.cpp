// The content hashes of files, taken as they are read or written: XXH64,
// and FNV-1a for the oldest swap records.
#include "phase/content_hash.h"

#include <bit>
#include <cstring>

#include "base/bytes.h"

namespace quillo {

namespace {

// XXH64's primes.
constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ULL;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63ULL;
constexpr uint64_t kPrime5 = 0x27D4EB2F165667C5ULL;

// The sums and products wrap modulo 2^64, which XXH64 counts on; the types must stay unsigned and
// 64 bits wide.
uint64_t XxhRound(uint64_t lane, uint64_t input) {
  lane += input * kPrime2;
  return std::rotl(lane, 31) * kPrime1;
}

uint64_t XxhMerge(uint64_t hash, uint64_t lane) {
  hash ^= XxhRound(0, lane);
  return hash * kPrime1 + kPrime4;
}

}  // namespace

// The lanes start as XXH64 sets them for seed 0; the last one, 0 - kPrime1, wraps on purpose.
ContentHash::ContentHash(HashKind kind)
    : kind_(kind), lanes_{kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1} {}

void ContentHash::Add(const uint8_t* bytes, size_t count) {
  size_ += count;
  if (kind_ == HashKind::kFnv1a) {
    // The hash so far goes in as the basis, so pieces chain into the hash of the whole.
    fnv_ = Fnv1a64(bytes, count, fnv_);
    return;
  }
  // Between calls fewer than 32 bytes are pending. With 20 pending, 11 more are just stored; 12
  // more complete a stripe and go on below.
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
    // With 20 bytes pending and 40 added, 12 complete the old stripe and the other 28 become the
    // new pending bytes.
    const size_t take = kStripe - pendingCount_;
    std::memcpy(pending_ + pendingCount_, bytes, take);
    stripe(pending_);
    bytes += take;
    count -= take;
  }
  for (; count >= kStripe; bytes += kStripe, count -= kStripe) stripe(bytes);
  // The old pending bytes have been hashed by now, so the buffer can be overwritten with the 0 to
  // 31 left over.
  std::memcpy(pending_, bytes, count);
  pendingCount_ = count;
  lanes_[0] = a, lanes_[1] = b, lanes_[2] = c, lanes_[3] = d;
}

// Works on copies and leaves the members alone, so more can be added after a digest is taken.
FileDigest ContentHash::Digest() const {
  if (kind_ == HashKind::kFnv1a) return {size_, fnv_};
  uint64_t h;
  // Below 32 bytes no stripe has gone through the lanes, and XXH64 starts from kPrime5 instead.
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
  // The leftover bytes go in the order 8, 4, 1: 15 of them make one word of eight, one of four and
  // three single bytes.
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

}  // namespace quillo
