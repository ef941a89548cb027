// gzip files (RFC 1952) as paf-sample reads them; the only code that knows
// the format.
//
// A file is one or more members, each:
//   1F 8B, method 08 (deflate), flags, 4 bytes of time, extra flags, system;
//   with flag 04 a 2-byte length and that many extra bytes, with flag 08 a
//   name ended by 00, with flag 10 a comment ended by 00, with flag 02 a
//   2-byte header check;
//   the data compressed with deflate (RFC 1951): blocks stored, with the
//   fixed codes or with codes of their own;
//   the CRC-32 of the data and its length mod 2^32, little-endian.
// The members' data, one after the other, is the file's content.
#pragma once

#include <string>

namespace gedcom {

// Whether the bytes begin as a gzip file does.
bool IsGzip(const std::string& bytes);

// The content of a whole gzip file; false with the reason in `error` when
// the file is damaged, cut short or would unpack to more than kMaxText
// bytes; unpacking stops there, before more is held.
bool Gunzip(const std::string& file, std::string& content, std::string& error);

}  // namespace gedcom
