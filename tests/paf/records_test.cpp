// The record codec of the PAF files: counts, name numbers, name table
// records and headers, deleted records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "paf/paf.h"

namespace quillo {
namespace {

std::string Bytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Prints bytes so that a failing case shows NULs and high bytes.
std::string Shown(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      out += hex;
    }
  }
  return out;
}

struct CountCase {
  std::string field;  // offsets 1..10 of the header
  int32_t count;
};

TEST(ReadRecordCount, ReadsTheCountFieldWithBlanksIgnored) {
  const CountCase cases[] = {
      {"1234      ", 1234},        // left-justified, as the program writes it
      {"      1234", 1234},        // right-justified
      {"  1234    ", 1234},
      {"12 34     ", 1234},        // blanks are ignored wherever they are
      {"         7", 7},           // offset 10 belongs to the field
      {"0         ", 0},
      {"          ", 0},           // an empty field counts nothing
      {"0000000042", 42},
      {"65535     ", 65535},
      {"9999999999", INT32_MAX},   // too big for 32 bits: never satisfiable
      {"12a4      ", -1},
      {"-5        ", -1},
      {"+5        ", -1},
      {std::string("12\0" "4      ", 10), -1},
      {"12\t4      ", -1},
      {"\xB3" "1        ", -1},
  };
  for (const CountCase& c : cases) {
    ASSERT_EQ(c.field.size(), 10u);
    uint8_t header[21];
    std::memset(header, 'x', sizeof header);  // offset 0 and 11.. are not read
    std::memcpy(header + 1, c.field.data(), 10);
    EXPECT_EQ(ReadRecordCount(header), c.count) << "field \"" << Shown(c.field) << "\"";
  }
}

TEST(EncodeNameTableHeader, WritesBlankCountZeroAndBlanks) {
  uint8_t header[21];
  EncodeNameTableHeader(7, header);
  EXPECT_EQ(Bytes(header, 21), std::string(" 7        ") + " 0         ");
  EncodeNameTableHeader(65535, header);
  EXPECT_EQ(Bytes(header, 21), std::string(" 65535    ") + " 0         ");
  for (uint32_t count : {0u, 1u, 8500u, 65535u}) {
    EncodeNameTableHeader(count, header);
    EXPECT_EQ(ReadRecordCount(header), static_cast<int32_t>(count));
  }
}

TEST(NameNumbers, AreLittleEndianWords) {
  struct Case {
    uint8_t low, high;
    uint16_t value;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 256}, {0x34, 0x12, 0x1234}, {0xFF, 0xFF, 65535}};
  for (const Case& c : cases) {
    const uint8_t bytes[2] = {c.low, c.high};
    EXPECT_EQ(DecodeNameNumber(bytes), c.value);
    uint8_t written[2] = {0xAA, 0xAA};
    EncodeWord(c.value, written);
    EXPECT_EQ(written[0], c.low) << c.value;
    EXPECT_EQ(written[1], c.high) << c.value;
  }
}

struct DecodeCase {
  std::string text17;    // the 17 bytes of the text field
  std::string expected;  // the name text read from them
};

TEST(DecodeNameTableRecord, TextEndsAtTheFirstNul) {
  const DecodeCase cases[] = {
      {std::string("Smith\0\0\0\0\0\0\0\0\0\0\0\0", 17), "Smith"},
      {std::string("Smith\0XYZ\0\0\0\0\0\0\0\0", 17), "Smith"},
      {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOPQ"},  // no NUL: all 17 bytes
      {std::string("\0Smith\0\0\0\0\0\0\0\0\0\0\0", 17), ""},
      {std::string("M\x81ller\0\0\0\0\0\0\0\0\0\0\0", 17), "M\x81ller"},
      {std::string("A\x01\x1B\xFF" "B\0\0\0\0\0\0\0\0\0\0\0\0", 17), "A\x01\x1B\xFF" "B"},
      {std::string("van Dyke  \0\0\0\0\0\0\0", 17), "van Dyke  "},
      // The text is read eight bytes at a time: its end on either side of
      // each eighth byte, with bytes after the NUL that are not NUL (a 1
      // just after a NUL, where a borrow could mark one more).
      {std::string("ABCDEFG\0\x01" "BCDEFGHI", 17), "ABCDEFG"},
      {std::string("ABCDEFGH\0\x01" "CDEFGHI", 17), "ABCDEFGH"},
      {std::string("\x01\x01\x01\x01\x01\x01\x01\x01\x01\0\x01\x01\x01\x01\x01\x01\x01", 17),
       std::string(9, '\x01')},
      {std::string("\x80\xFF\x80\xFF\x80\xFF\x80\xFF\x80\xFF\x80\xFF\x80\xFF\x80\0\xFF", 17),
       "\x80\xFF\x80\xFF\x80\xFF\x80\xFF\x80\xFF\x80\xFF\x80\xFF\x80"},
      {std::string("ABCDEFGHIJKLMNOP\0", 17), "ABCDEFGHIJKLMNOP"},
      {std::string("ABCDEFGHIJKLMNOPQ", 17), "ABCDEFGHIJKLMNOPQ"},
  };
  for (const DecodeCase& c : cases) {
    ASSERT_EQ(c.text17.size(), 17u);
    uint8_t record[21] = {0x34, 0x12};
    std::memcpy(record + 2, c.text17.data(), 17);
    record[19] = 0xFF;
    record[20] = 0x01;
    const NameTableRecord decoded = DecodeNameTableRecord(record);
    EXPECT_EQ(decoded.text, c.expected) << Shown(c.text17);
    EXPECT_EQ(decoded.leftLink, 0x1234);
    EXPECT_EQ(decoded.rightLink, 0x01FF);
  }
}

struct EncodeCase {
  std::string name;
  std::string text17;
};

TEST(EncodeNameTableRecord, TrimsAndFillsWithNuls) {
  const EncodeCase cases[] = {
      {"Smith", std::string("Smith\0\0\0\0\0\0\0\0\0\0\0\0", 17)},
      {"Smith           ", std::string("Smith\0\0\0\0\0\0\0\0\0\0\0\0", 17)},
      {"                ", std::string(17, '\0')},
      {"", std::string(17, '\0')},
      {" de la Cruz", std::string(" de la Cruz\0\0\0\0\0\0", 17)},  // leading blanks stay
      {"ABCDEFGHIJKLMNOP", std::string("ABCDEFGHIJKLMNOP\0", 17)},
      // Only 16 characters are kept, so byte 18 is NUL for any input.
      {"ABCDEFGHIJKLMNOPQR", std::string("ABCDEFGHIJKLMNOP\0", 17)},
      {"M\x81ller", std::string("M\x81ller\0\0\0\0\0\0\0\0\0\0\0", 17)},
      // Blanks inside the name stay, on either side of its eighth byte.
      {"ABCDEFG HI      ", std::string("ABCDEFG HI\0\0\0\0\0\0\0", 17)},
      {"ABCDEFGH        ", std::string("ABCDEFGH\0\0\0\0\0\0\0\0\0", 17)},
      {"       X", std::string("       X\0\0\0\0\0\0\0\0\0", 17)},
      {"A              B", std::string("A              B\0", 17)},
      {"ABCDEFGHIJKLMNO ", std::string("ABCDEFGHIJKLMNO\0\0", 17)},
      // Only blanks are trimmed: a NUL or a tab ends nothing.
      {std::string("Ab\0\t   ", 7), std::string("Ab\0\t\0\0\0\0\0\0\0\0\0\0\0\0\0", 17)},
  };
  for (const EncodeCase& c : cases) {
    uint8_t record[21];
    std::memset(record, 0xEE, sizeof record);
    EncodeNameTableRecord(0x0102, c.name, 0xFFFF, record);
    EXPECT_EQ(Bytes(record, 21), std::string("\x02\x01", 2) + c.text17 + "\xFF\xFF")
        << "name \"" << Shown(c.name) << "\" gave " << Shown(Bytes(record, 21));
  }
}

TEST(DeletedRecords, OnlyCapitalDAtTheStatusOffset) {
  struct Case {
    uint8_t status;
    bool deleted;
  } cases[] = {{'D', true}, {'d', false}, {' ', false}, {0, false}, {'X', false}, {0xC4, false}};
  for (const Case& c : cases) {
    uint8_t individual[kIndividualRecordSize];
    uint8_t marriage[kMarriageRecordSize];
    // A D anywhere else in the record means nothing.
    std::memset(individual, 'D', sizeof individual);
    std::memset(marriage, 'D', sizeof marriage);
    individual[kIndividualStatusOffset] = c.status;
    marriage[kMarriageStatusOffset] = c.status;
    EXPECT_EQ(IsDeletedIndividual(individual), c.deleted) << int{c.status};
    EXPECT_EQ(IsDeletedMarriage(marriage), c.deleted) << int{c.status};
  }
}

}  // namespace
}  // namespace quillo
