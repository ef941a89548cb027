// FNV-1a, the byte-at-a-time hash: each byte is mixed in by an exclusive or
// and then a multiplication by the prime. Callers that skip or reorder
// bytes (a text with a letter left out) feed it one byte at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillo {

inline constexpr uint32_t kFnv32OffsetBasis = 2166136261u;
inline constexpr uint32_t kFnv32Prime = 16777619u;
inline constexpr uint64_t kFnv64OffsetBasis = 0xcbf29ce484222325ULL;
inline constexpr uint64_t kFnv64Prime = 0x100000001b3ULL;

inline uint32_t Fnv1aStep(uint32_t hash, uint8_t byte) { return (hash ^ byte) * kFnv32Prime; }
inline uint64_t Fnv1aStep(uint64_t hash, uint8_t byte) { return (hash ^ byte) * kFnv64Prime; }

// The 64-bit hash continued over `count` bytes; a whole text starts from
// kFnv64OffsetBasis.
inline uint64_t Fnv1a64(const uint8_t* bytes, size_t count, uint64_t hash = kFnv64OffsetBasis) {
  for (size_t i = 0; i < count; ++i) hash = Fnv1aStep(hash, bytes[i]);
  return hash;
}

}  // namespace quillo
