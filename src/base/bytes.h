// Little-endian words read from and written to byte arrays, as the PAF
// files and the program's own files hold them, each in one load or store
// whatever the host's byte order. Lowest of all the layers: it knows nothing
// of the program.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace quillo {

// Bytes p[0..7] with p[0] lowest.
inline uint64_t ReadLittle64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// Bytes p[0..3] with p[0] lowest.
inline uint32_t ReadLittle32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

// Bytes p[0..1] with p[0] lowest.
inline uint16_t ReadLittle16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline void WriteLittle16(uint16_t v, uint8_t* p) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void WriteLittle32(uint32_t v, uint8_t* p) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, sizeof v);
}

inline void WriteLittle64(uint64_t v, uint8_t* p) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  std::memcpy(p, &v, sizeof v);
}

}  // namespace quillo
