// Unpacking gzip files for paf-sample; the format is described in gunzip.h.
// Huffman codes are decoded a bit at a time from counts per code length,
// as the canonical codes of deflate allow; the samples are a few MB at most.
#include "gedcom/gunzip.h"

#include "base/bytes.h"
#include "gedcom/gedcom.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace gedcom {

namespace {

constexpr int kMaxBits = 15;
constexpr const char* kTooLarge = "the text would unpack to more than 64 MiB, more than any PAF 2 database comes from";

class BitReader {
 public:
  BitReader(const std::string& data, size_t at) : data_(data), at_(at) {}

  // `count` bits, the first one read lowest; 0 with failed() set at the end
  // of the data.
  uint32_t Bits(int count) {
    uint64_t value = buffer_;
    while (held_ < count) {
      if (at_ >= data_.size()) {
        failed_ = true;
        return 0;
      }
      value |= static_cast<uint64_t>(static_cast<uint8_t>(data_[at_++])) << held_;
      held_ += 8;
    }
    buffer_ = static_cast<uint32_t>(value >> count);
    held_ -= count;
    return static_cast<uint32_t>(value & ((uint64_t{1} << count) - 1));
  }
  // Drops the rest of the byte, as before a stored block or the trailer.
  void AlignToByte() { buffer_ = 0, held_ = 0; }
  bool Byte(uint8_t& byte) {
    if (at_ >= data_.size()) return failed_ = true, false;
    byte = static_cast<uint8_t>(data_[at_++]);
    return true;
  }
  size_t At() const { return at_; }
  bool failed() const { return failed_; }

 private:
  const std::string& data_;
  size_t at_;
  uint32_t buffer_ = 0;
  int held_ = 0;
  bool failed_ = false;
};

// A canonical Huffman code: how many codes each length has, and the symbols
// in code order.
struct Code {
  std::array<uint16_t, kMaxBits + 1> count{};
  std::array<uint16_t, 288> symbol{};
};

// Builds a code from the lengths of `n` symbols. Returns 0 for a complete
// code, a positive number for an incomplete one, negative for one with too
// many codes of some length.
int Build(Code& code, const uint8_t* lengths, int n) {
  code.count.fill(0);
  for (int s = 0; s < n; ++s) ++code.count[lengths[s]];
  if (code.count[0] == n) return 0;
  int left = 1;
  for (int len = 1; len <= kMaxBits; ++len) {
    left = (left << 1) - code.count[len];
    if (left < 0) return left;
  }
  std::array<uint16_t, kMaxBits + 1> offsets{};
  for (int len = 1; len < kMaxBits; ++len) offsets[len + 1] = static_cast<uint16_t>(offsets[len] + code.count[len]);
  for (int s = 0; s < n; ++s) {
    if (lengths[s] != 0) code.symbol[offsets[lengths[s]]++] = static_cast<uint16_t>(s);
  }
  return left;
}

// The next symbol, or -1 when the bits are no code.
int Decode(BitReader& in, const Code& code) {
  int value = 0, first = 0, index = 0;
  for (int len = 1; len <= kMaxBits; ++len) {
    value |= static_cast<int>(in.Bits(1));
    const int count = code.count[len];
    if (value - count < first) return code.symbol[index + (value - first)];
    index += count;
    first = (first + count) << 1;
    value <<= 1;
  }
  return -1;
}

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                        33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// One block's symbols up to its end code; `out` holds everything unpacked
// so far, which distances reach back into.
const char* Inflate(BitReader& in, const Code& lengths, const Code& distances, std::string& out) {
  for (;;) {
    const int symbol = Decode(in, lengths);
    if (in.failed()) return "cut short";
    if (symbol < 0) return "a bad code";
    if (symbol < 256) {
      if (out.size() >= kMaxText) return kTooLarge;
      out += static_cast<char>(symbol);
    } else if (symbol == 256) {
      return nullptr;
    } else {
      const int l = symbol - 257;
      if (l >= 29) return "a bad length";
      const size_t length = kLengthBase[l] + in.Bits(kLengthExtra[l]);
      const int d = Decode(in, distances);
      if (d < 0 || d >= 30) return "a bad distance";
      const size_t distance = kDistanceBase[d] + in.Bits(kDistanceExtra[d]);
      if (in.failed()) return "cut short";
      if (distance > out.size()) return "a distance before the start";
      if (out.size() + length > kMaxText) return kTooLarge;
      // Byte by byte: the copy may overlap what it makes.
      for (size_t i = 0, from = out.size() - distance; i < length; ++i) out += out[from + i];
    }
  }
}

const char* Stored(BitReader& in, std::string& out) {
  in.AlignToByte();
  uint8_t b[4];
  for (uint8_t& byte : b) {
    if (!in.Byte(byte)) return "cut short";
  }
  const unsigned length = quillo::ReadLittle16(b), check = quillo::ReadLittle16(b + 2);
  if (length != (~check & 0xFFFF)) return "a stored block's length does not match its check";
  if (out.size() + length > kMaxText) return kTooLarge;
  for (unsigned i = 0; i < length; ++i) {
    uint8_t byte;
    if (!in.Byte(byte)) return "cut short";
    out += static_cast<char>(byte);
  }
  return nullptr;
}

const char* Fixed(BitReader& in, std::string& out) {
  static const auto codes = [] {
    std::array<uint8_t, 288 + 30> lengths{};
    for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    for (int s = 0; s < 30; ++s) lengths[288 + s] = 5;
    std::pair<Code, Code> built;
    Build(built.first, lengths.data(), 288);
    Build(built.second, lengths.data() + 288, 30);
    return built;
  }();
  return Inflate(in, codes.first, codes.second, out);
}

const char* Dynamic(BitReader& in, std::string& out) {
  const int literals = static_cast<int>(in.Bits(5)) + 257;
  const int distances = static_cast<int>(in.Bits(5)) + 1;
  const int codeLengths = static_cast<int>(in.Bits(4)) + 4;
  if (in.failed()) return "cut short";
  if (literals > 286 || distances > 30) return "too many codes";
  static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  std::array<uint8_t, 320> lengths{};
  for (int i = 0; i < codeLengths; ++i) lengths[kOrder[i]] = static_cast<uint8_t>(in.Bits(3));
  Code lengthCode;
  if (Build(lengthCode, lengths.data(), 19) != 0) return "an incomplete code of code lengths";
  lengths.fill(0);
  for (int i = 0; i < literals + distances;) {
    const int symbol = Decode(in, lengthCode);
    if (in.failed()) return "cut short";
    if (symbol < 0) return "a bad code";
    if (symbol < 16) {
      lengths[i++] = static_cast<uint8_t>(symbol);
      continue;
    }
    uint8_t repeated = 0;
    int times;
    if (symbol == 16) {
      if (i == 0) return "a repeat with nothing before it";
      repeated = lengths[i - 1];
      times = 3 + static_cast<int>(in.Bits(2));
    } else if (symbol == 17) {
      times = 3 + static_cast<int>(in.Bits(3));
    } else {
      times = 11 + static_cast<int>(in.Bits(7));
    }
    if (i + times > literals + distances) return "too many code lengths";
    while (times-- > 0) lengths[i++] = repeated;
  }
  if (lengths[256] == 0) return "no end code";
  Code literalCode, distanceCode;
  const int l = Build(literalCode, lengths.data(), literals);
  if (l < 0 || (l > 0 && literals - literalCode.count[0] != 1)) return "a bad literal code";
  const int d = Build(distanceCode, lengths.data() + literals, distances);
  if (d < 0 || (d > 0 && distances - distanceCode.count[0] != 1)) return "a bad distance code";
  return Inflate(in, literalCode, distanceCode, out);
}

uint32_t Crc32(const std::string& data, size_t from) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = from; i < data.size(); ++i) crc = table[(crc ^ static_cast<uint8_t>(data[i])) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// The header of the member at `at`; returns where its data begins, or 0.
size_t SkipHeader(const std::string& file, size_t at, const char*& error) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(file[i]); };
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
  if (file.size() < at + 10) return error = "cut short", 0;
  if (byte(at + 2) != 8) return error = "not deflate data", 0;
  const uint8_t flags = byte(at + 3);
  size_t i = at + 10;
  if (flags & 4) {
    if (file.size() < i + 2) return error = "cut short", 0;
    i += 2 + quillo::ReadLittle16(bytes + i);
  }
  for (const uint8_t text : {uint8_t{8}, uint8_t{16}}) {
    if (!(flags & text)) continue;
    while (i < file.size() && file[i] != '\0') ++i;
    ++i;
  }
  if (flags & 2) i += 2;
  if (i > file.size()) return error = "cut short", 0;
  return i;
}

}  // namespace

bool IsGzip(const std::string& bytes) {
  return bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0x1F && static_cast<uint8_t>(bytes[1]) == 0x8B;
}

bool Gunzip(const std::string& file, std::string& content, std::string& error) {
  content.clear();
  size_t at = 0;
  const char* problem = nullptr;
  // The last member's size (mod 2^32) is the whole content's when there is
  // one member, so the content need not grow by doubling; in a damaged
  // file or a bomb it is anything, so it is only a hint, never past the
  // limit, and never a reason to refuse.
  if (file.size() >= 18) {
    const uint32_t lastSize = quillo::ReadLittle32(reinterpret_cast<const uint8_t*>(file.data()) + file.size() - 4);
    content.reserve(std::min<size_t>(lastSize, kMaxText));
  }
  while (at < file.size() && problem == nullptr) {
    if (!IsGzip(file.substr(at, 2))) {
      problem = "not gzip data";
      break;
    }
    const size_t start = SkipHeader(file, at, problem);
    if (start == 0) break;
    const size_t memberStart = content.size();
    BitReader in(file, start);
    bool last = false;
    while (!last && problem == nullptr) {
      last = in.Bits(1) == 1;
      const uint32_t type = in.Bits(2);
      if (in.failed()) problem = "cut short";
      else if (type == 0) problem = Stored(in, content);
      else if (type == 1) problem = Fixed(in, content);
      else if (type == 2) problem = Dynamic(in, content);
      else problem = "a block of an unknown type";
    }
    if (problem != nullptr) break;
    in.AlignToByte();
    uint8_t t[8];
    for (uint8_t& byte : t) {
      if (!in.Byte(byte)) problem = "cut short";
    }
    if (problem != nullptr) break;
    const uint32_t crc = quillo::ReadLittle32(t), size = quillo::ReadLittle32(t + 4);
    if (crc != Crc32(content, memberStart) || size != static_cast<uint32_t>(content.size() - memberStart)) {
      problem = "its check does not match its content";
    }
    at = in.At();
  }
  if (problem != nullptr) {
    error = problem == kTooLarge ? std::string(problem) : std::string("damaged gzip data: ") + problem;
    return false;
  }
  return true;
}

}  // namespace gedcom
