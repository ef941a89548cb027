/*
 * Runs the DosFiles object from CreateHostFiles against a scratch directory on the real file
 * system. Paths on a DOS drive are matched without regard to case, while host paths must be
 * spelled exactly. Open gives a handle above zero or an error code, and the handle then serves
 * records, byte ranges or lines. Writes are buffered, so many tests compare what a handle reads
 * back with what the host file holds before and after Push, Flush or Close. The rest cover names:
 * renaming, searching, identity, links standing in a file's place, and how paths are shown.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/backends.h"
#include "support/file_size_limit.h"
#include "support/test_support.h"

namespace quillo {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::WriteFileBytes;

// Drive C: mapped to a scratch directory for the test's life.
class HostFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    // The mapping is set before the object is created, so it is in place whenever the environment
    // gets read.
    setenv("QUILLO_DRIVE_C", dir.Path().string().c_str(), 1);
    // A drive Q: inherited from the environment would make the unmapped-drive cases find a real
    // directory.
    unsetenv("QUILLO_DRIVE_Q");
    files = CreateHostFiles();
  }
  void TearDown() override { unsetenv("QUILLO_DRIVE_C"); }

  std::string Host(const std::string& relative) { return (dir.Path() / relative).string(); }
  void Make(const std::string& relative, const std::string& bytes = "") {
    // Parent directories are made as needed, so a test can name a deep path in an empty scratch
    // directory.
    fs::create_directories(fs::path(Host(relative)).parent_path());
    WriteFileBytes(Host(relative), bytes);
  }
  std::vector<uint8_t> Record(const std::string& text) { return {text.begin(), text.end()}; }
  std::string Read(int handle, uint32_t record, int length, int* code = nullptr) {
    // ReadRecord is given no length and uses the one passed to Open, so length here must not be
    // smaller or the buffer is overrun. The '?' filling shows up wherever the call leaves bytes
    // untouched.
    std::vector<uint8_t> buffer(length, '?');
    int result = files->ReadRecord(handle, record, buffer.data());
    if (code) *code = result;
    return {buffer.begin(), buffer.end()};
  }
  int Write(int handle, uint32_t record, const std::string& text) {
    // The number of bytes written is likewise the record length given to Open, so text must hold
    // at least that many.
    return files->WriteRecord(handle, record, reinterpret_cast<const uint8_t*>(text.data()));
  }

  // Declared before files and so destroyed after it: the object is gone before the directory is
  // removed.
  test::TempDir dir{"quillo-files"};
  std::unique_ptr<DosFiles> files;
};

TEST_F(HostFilesTest, DosPathsFindHostFilesWhateverTheCase) {
  Make("paf/Data/name2.dat", "lower");
  // The spellings also cover a drive without a leading separator, doubled separators, a ".." that
  // cannot climb above the root, and a directory X that does not exist but is cancelled by the
  // ".." after it.
  for (const char* path : {"C:\\PAF\\DATA\\NAME2.DAT", "c:/paf/data/name2.dat", "C:PAF\\Data\\Name2.Dat",
                           "C:\\PAF\\\\DATA\\.\\NAME2.DAT", "C:\\..\\PAF\\X\\..\\DATA\\NAME2.DAT"}) {
    int handle = files->Open(path, OpenMode::kRead, 5);
    ASSERT_GT(handle, 0) << path;
    EXPECT_EQ(Read(handle, 1, 5), "lower") << path;
    EXPECT_EQ(files->Close(handle), kFileOk);
  }
  // A host path names exactly what it spells.
  EXPECT_EQ(files->Open(dir.Path().string() + "/PAF/DATA/NAME2.DAT", OpenMode::kRead, 5), kFileNotFound);
  int handle = files->Open(dir.Path().string() + "/paf/Data/name2.dat", OpenMode::kRead, 5);
  ASSERT_GT(handle, 0);
  files->Close(handle);
}

// Directories spelled alike but for case: a host path never stands for
// another spelling, whichever of them exist, and a file created on one keeps
// the name given; only a drive path looks at the other spellings.
TEST_F(HostFilesTest, AHostPathNamesExactlyTheEntriesItSpells) {
  struct Case {
    std::vector<std::string> present;  // directories below the scratch directory
    const char* path;                  // below the scratch directory
    const char* found;                 // the directory that holds the created file; "" none
  };
  // With only data/PAF present, data/paf finds nothing and creating a file there fails. With both
  // present, each spelling reaches its own directory.
  const Case cases[] = {
      {{"data/paf", "data/PAF"}, "data/paf", "data/paf"},
      {{"data/paf", "data/PAF"}, "data/PAF", "data/PAF"},
      {{"data/PAF"}, "data/paf", ""},
      {{"Data/paf"}, "data/paf", ""},
      {{"data/paf"}, "data/Paf", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // On a case-sensitive host data and Data are separate directories, so both have to go or one
    // case would leak into the next.
    fs::remove_all(Host("data"));
    fs::remove_all(Host("Data"));
    for (const std::string& present : c.present) Make(present + "/NAME2.DAT", present);
    const std::string path = Host(c.path);
    EXPECT_EQ(files->DirectoryExists(path + "/"), *c.found != '\0');
    EXPECT_EQ(files->FileExists(path + "/NAME2.DAT"), *c.found != '\0');
    EXPECT_EQ(files->FileExists(path + "/name2.dat"), false);
    int handle = files->Open(path + "/NAME2.NEW", OpenMode::kCreate, 4);
    if (*c.found == '\0') {
      EXPECT_EQ(handle, kFileNotFound);
      continue;
    }
    ASSERT_GT(handle, 0);
    EXPECT_EQ(files->Close(handle), kFileOk);
    EXPECT_TRUE(fs::exists(Host(std::string(c.found) + "/NAME2.NEW")));
    // The new file must be in the directory that was spelled and must not turn up in its namesake.
    for (const std::string& present : c.present)
      EXPECT_EQ(fs::exists(Host(present + "/NAME2.NEW")), present == c.found) << present;
  }
  // On a drive the other spelling is found.
  fs::remove_all(Host("data"));
  // The directory is stored as data/PAF and asked for as DATA\paf, so both parts have to be
  // matched without their case.
  Make("data/PAF/NAME2.DAT", "x");
  EXPECT_TRUE(files->DirectoryExists("C:\\DATA\\paf"));
  EXPECT_TRUE(files->FileExists("C:\\data\\paf\\name2.dat"));
}

TEST_F(HostFilesTest, UnmappedDriveAndMissingFilesAreNotFound) {
  Make("paf/name2.dat", "x");
  // An unmapped drive, a missing file, a missing directory and an empty path all give the same
  // code and the same system error, so callers need not tell them apart.
  for (const char* path : {"Q:\\PAF\\NAME2.DAT", "C:\\PAF\\INDIV2.DAT", "C:\\NOPE\\NAME2.DAT", ""}) {
    EXPECT_EQ(files->Open(path, OpenMode::kRead, 1), kFileNotFound) << path;
    EXPECT_EQ(files->LastOsError(), ENOENT) << path;
    EXPECT_EQ(files->LastErrorText(), "No such file or directory");
  }
  // Creating needs the directories to be there.
  EXPECT_EQ(files->Open("C:\\NOPE\\NAME2.NEW", OpenMode::kCreate, 1), kFileNotFound);
  EXPECT_EQ(files->Open("Q:\\NAME2.NEW", OpenMode::kCreate, 1), kFileNotFound);
  // A directory does exist, so opening it to read is a failed open and not a missing file.
  EXPECT_EQ(files->Open("C:\\PAF", OpenMode::kRead, 1), kFileOpenFailed);
}

TEST_F(HostFilesTest, ExactSpellingWinsOverOtherCases) {
  Make("abc.txt", "lower");
  Make("ABC.TXT", "UPPER");
  // Either path could match either file when case is ignored; the contents show which one was
  // picked.
  int lower = files->Open("C:\\abc.txt", OpenMode::kRead, 5);
  int upper = files->Open("C:\\ABC.TXT", OpenMode::kRead, 5);
  EXPECT_EQ(Read(lower, 1, 5), "lower");
  EXPECT_EQ(Read(upper, 1, 5), "UPPER");
}

TEST_F(HostFilesTest, CreatedFileKeepsTheGivenNameButReusesAnExistingSpelling) {
  Make("paf/data/changes.lst", "old contents");
  int created = files->Open("C:\\PAF\\DATA\\NAME2.NEW", OpenMode::kCreate, 4);
  ASSERT_GT(created, 0);
  EXPECT_EQ(Write(created, 1, "abcd"), kFileOk);
  EXPECT_EQ(files->Close(created), kFileOk);
  EXPECT_EQ(ReadFileBytes(Host("paf/data/NAME2.NEW")), "abcd");

  // The same name in other case is the same file, truncated.
  int again = files->Open("C:\\PAF\\DATA\\CHANGES.LST", OpenMode::kCreate, 4);
  ASSERT_GT(again, 0);
  EXPECT_EQ(files->Close(again), kFileOk);
  std::set<std::string> names;
  // Listing the directory shows that no CHANGES.LST was put beside changes.lst, which checking the
  // contents alone would miss.
  for (const auto& entry : fs::directory_iterator(Host("paf/data"))) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"NAME2.NEW", "changes.lst"}));
  // Nothing was written through the second handle, so creating alone has to empty the file.
  EXPECT_EQ(ReadFileBytes(Host("paf/data/changes.lst")), "");
}

TEST_F(HostFilesTest, RecordsAtTheirPositionsAndShortReads) {
  int handle = files->Open("C:\\REC.DAT", OpenMode::kCreate, 4);
  ASSERT_GT(handle, 0);
  // Records count from 1 and record n starts at (n - 1) * length, so record 3 starts at byte 8.
  // Writing it first leaves a hole where records 1 and 2 belong.
  EXPECT_EQ(Write(handle, 3, "cccc"), kFileOk);
  EXPECT_EQ(Write(handle, 1, "aaaa"), kFileOk);
  int code = 0;
  EXPECT_EQ(Read(handle, 3, 4, &code), "cccc");
  EXPECT_EQ(code, kFileOk);
  EXPECT_EQ(Read(handle, 2, 4, &code), std::string(4, '\0'));  // the hole
  EXPECT_EQ(code, kFileOk);
  // The file ends at byte 12, exactly where record 4 would begin, so not one byte of it is there.
  Read(handle, 4, 4, &code);
  EXPECT_EQ(code, kFileShort);
  EXPECT_EQ(files->Close(handle), kFileOk);
  // The length is given because the text holds zero bytes, at which a plain literal would stop.
  EXPECT_EQ(ReadFileBytes(Host("REC.DAT")), std::string("aaaa\0\0\0\0cccc", 12));

  // Half a record at the end is short too, and what was there is kept.
  WriteFileBytes(Host("HALF.DAT"), "abcdef");
  int half = files->Open("C:\\HALF.DAT", OpenMode::kRead, 4);
  // Record 2 starts at byte 4 of six, so two bytes are found and the rest is set to zero; the '?'
  // filling does not survive.
  EXPECT_EQ(Read(half, 2, 4, &code), std::string("ef\0\0", 4));
  EXPECT_EQ(code, kFileShort);
  // There is no record 0; it must give an error and not a position before the file.
  Read(half, 0, 4, &code);
  EXPECT_LT(code, 0);
  EXPECT_EQ(Write(half, 1, "zzzz"), kFileWriteFailed);  // opened for reading
}

TEST_F(HostFilesTest, LongSequentialWritesAndReadsCrossTheBuffers) {
  // 38-byte records, as the name store's, over several buffer lengths.
  const int kLength = 38, kCount = 6000;
  // The number in each record makes it unlike the others, so a record read from the wrong place is
  // noticed.
  auto recordText = [](int n) {
    std::string text = "record " + std::to_string(n);
    text.resize(kLength, '.');
    return text;
  };
  int out = files->Open("C:\\BIG.DAT", OpenMode::kCreate, kLength);
  for (int n = 1; n <= kCount; ++n) ASSERT_EQ(Write(out, n, recordText(n)), kFileOk);
  EXPECT_EQ(files->FileSize("C:\\BIG.DAT"), kLength * kCount);  // buffered writes count
  EXPECT_EQ(files->Close(out), kFileOk);

  int in = files->Open("C:\\big.dat", OpenMode::kRead, kLength);
  for (int n = 1; n <= kCount; ++n) ASSERT_EQ(Read(in, n, kLength), recordText(n)) << n;
  std::vector<uint8_t> bytes(300000);
  // The twenty bytes run from 65530 to 65549, across the 65536 mark.
  EXPECT_EQ(files->ReadBytes(in, 65530, bytes.data(), 20), 20);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 20), ReadFileBytes(Host("BIG.DAT")).substr(65530, 20));
  // More is asked for than the 38 * 6000 = 228000 bytes in the file, and the result is the number
  // that was there.
  EXPECT_EQ(files->ReadBytes(in, 0, bytes.data(), bytes.size()), kLength * kCount);
  // Starting past the end reads nothing and is not an error.
  EXPECT_EQ(files->ReadBytes(in, kLength * kCount + 5, bytes.data(), 10), 0);
}

// Blocks of records written in one call, shorter and longer than the
// buffer, between single records: the file holds them all in order, and a
// read through the same handle sees what is still buffered.
TEST_F(HostFilesTest, BlocksOfRecordsWrittenInOneCall) {
  const int kLength = 92;
  std::string expected;
  // The numbering goes on from the size of expected, so the text of a block depends on when the
  // lambda is called.
  auto block = [&](int records) {
    std::string text;
    for (int n = 0; n < records; ++n) {
      std::string record = "rec " + std::to_string(expected.size() / kLength + n);
      record.resize(kLength, '-');
      text += record;
    }
    return text;
  };
  int out = files->Open("C:\\BLOCKS.DAT", OpenMode::kCreate, kLength);
  ASSERT_GT(out, 0);
  // At 92 bytes a record, 700 records make 64400 bytes and 2000 make 184000. The 0 checks that an
  // empty write succeeds and moves nothing.
  for (int records : {1, 3, 700, 1, 2000, 5, 0, 1500}) {
    const std::string text = block(records);
    // Single records go by number and blocks by byte offset, and the two must agree: with 4
    // records written, the next is record 5, at byte 368.
    const int code = records == 1 ? Write(out, static_cast<uint32_t>(expected.size() / kLength) + 1, text)
                                  : files->WriteBytes(out, expected.size(),
                                                      reinterpret_cast<const uint8_t*>(text.data()), text.size());
    ASSERT_EQ(code, kFileOk) << records;
    expected += text;
    std::vector<uint8_t> back(text.size());
    ASSERT_EQ(files->ReadBytes(out, expected.size() - text.size(), back.data(), back.size()),
              static_cast<long>(text.size()));
    EXPECT_EQ(std::string(back.begin(), back.end()), text) << records;
  }
  // A push puts what is buffered into the file, where others read it.
  ASSERT_EQ(Write(out, static_cast<uint32_t>(expected.size() / kLength) + 1, block(1)), kFileOk);
  // expected has not grown since the write above, so this call builds the same record again.
  expected += block(1);
  // The host file must still lack the last record. Otherwise the checks after Push would pass
  // without Push having done anything.
  EXPECT_NE(ReadFileBytes(Host("BLOCKS.DAT")), expected) << "the last record is still buffered";
  EXPECT_EQ(files->Push(out), kFileOk);
  EXPECT_EQ(ReadFileBytes(Host("BLOCKS.DAT")), expected);
  EXPECT_EQ(files->Close(out), kFileOk);
  EXPECT_EQ(ReadFileBytes(Host("BLOCKS.DAT")), expected);

  int in = files->Open("C:\\BLOCKS.DAT", OpenMode::kRead, kLength);
  EXPECT_EQ(files->WriteBytes(in, 0, reinterpret_cast<const uint8_t*>("x"), 1), kFileWriteFailed);
  EXPECT_EQ(files->Close(in), kFileOk);
}

// Writes are gathered and handed on in pieces of their own; whatever the
// pieces, every byte lands where it was written, once: writes ending on and
// beyond the pieces' bounds, long ones from the start of a piece, one back
// at the start of the file (a header written last), and one past the end.
TEST_F(HostFilesTest, WritesOfAnyLengthLandWhereTheyWereWritten) {
  struct Piece {
    uint64_t offset;
    size_t count;
  };
  constexpr size_t K = 1024;
  // In most rows a piece starts where the one before it ended, as 92 + 131100 = 131192. The last
  // row leaves gaps, the first from byte 100 to 5000, and then goes back to byte 40, over bytes
  // already written.
  const std::vector<std::vector<Piece>> cases = {
      {{0, 92}, {92, 131100}, {131192, 131100}, {262292, 131100}, {393392, 7}},
      {{0, 262144}, {262144, 600 * K}, {876544, 1}, {876545, 262143}},
      {{0, 1}, {1, 262143}, {262144, 262144}, {524288, 300 * K}},
      {{21, 86016}, {86037, 86016}, {172053, 200 * K}, {0, 21}},
      {{0, 100}, {5000, 300 * K}, {700 * K, 10}, {40, 9000}},
  };
  int number = 0;
  for (const std::vector<Piece>& pieces : cases) {
    const std::string name = "C:\\PIECES" + std::to_string(++number) + ".NEW";
    int out = files->Open(name, OpenMode::kCreate, 1);
    ASSERT_GT(out, 0);
    std::string expected;
    for (size_t p = 0; p < pieces.size(); ++p) {
      std::string bytes(pieces[p].count, '\0');
      // The letter changes every 4093 bytes, out of step with lengths that are powers of two, and
      // starts seven letters further on for each piece. Byte 4093 of piece 1 is 'a' + 8, an 'i'.
      // Bytes that land in the wrong place are then likely to differ from what is expected.
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + (p * 7 + i / 4093) % 26);
      ASSERT_EQ(files->WriteBytes(out, pieces[p].offset, reinterpret_cast<const uint8_t*>(bytes.data()),
                                  bytes.size()),
                kFileOk)
          << number << "/" << p;
      // The model of the file grows with zero bytes, as a gap in the file reads, and the piece is
      // laid over it, so where pieces overlap the later one wins.
      if (expected.size() < pieces[p].offset + bytes.size()) expected.resize(pieces[p].offset + bytes.size(), '\0');
      expected.replace(pieces[p].offset, bytes.size(), bytes);
    }
    // The handle reads what it wrote before it is closed, and the file holds it after.
    std::vector<uint8_t> back(expected.size() + 10);
    // Ten bytes more than the file holds are asked for, so the count also shows where the file
    // ends.
    EXPECT_EQ(files->ReadBytes(out, 0, back.data(), back.size()), static_cast<long>(expected.size())) << number;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), back.begin())) << number;
    EXPECT_EQ(files->Close(out), kFileOk) << number;
    EXPECT_EQ(ReadFileBytes(Host("PIECES" + std::to_string(number) + ".NEW")), expected) << number;
  }
}

TEST_F(HostFilesTest, TwoHandlesOnOneFileSeeEachOthersWrites) {
  Make("changes.lst", "1111222233334444");
  // Different spellings of one file: the handles know it is the same.
  int first = files->Open("C:\\CHANGES.LST", OpenMode::kReadWrite, 4);
  int second = files->Open("c:/changes.lst", OpenMode::kReadWrite, 4);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_EQ(Read(first, 2, 4), "2222");   // first now holds the file in its buffer
  EXPECT_EQ(Read(second, 3, 4), "3333");
  EXPECT_EQ(Write(second, 2, "bbbb"), kFileOk);
  EXPECT_EQ(Read(first, 2, 4), "bbbb");   // no stale buffer
  // Record 5 starts at byte 16, the old end of the file, so the second handle has to learn of the
  // new length as well as the new bytes.
  EXPECT_EQ(Write(first, 5, "eeee"), kFileOk);  // extends the file, still buffered
  EXPECT_EQ(Read(second, 5, 4), "eeee");
  // Writes to one record through both handles land in the order made.
  EXPECT_EQ(Write(first, 1, "xxxx"), kFileOk);
  // If each handle kept its own write until it was closed, the order of closing would decide the
  // result; here the first handle closes last and its "xxxx" would win.
  EXPECT_EQ(Write(second, 1, "yyyy"), kFileOk);
  EXPECT_EQ(Read(first, 1, 4), "yyyy");
  EXPECT_EQ(files->Close(second), kFileOk);
  EXPECT_EQ(files->Close(first), kFileOk);
  EXPECT_EQ(ReadFileBytes(Host("changes.lst")), "yyyybbbb33334444eeee");
}

TEST_F(HostFilesTest, HandlesOpenedAndClosedInTurnStayCoherent) {
  Make("changes.lst", "1111222233334444");
  int first = files->Open("C:\\CHANGES.LST", OpenMode::kReadWrite, 4);
  int other = files->Open("C:\\OTHER.LST", OpenMode::kCreate, 4);  // another file: no sharing
  int second = files->Open("C:\\changes.lst", OpenMode::kRead, 4);
  ASSERT_GT(first, 0);
  ASSERT_GT(other, 0);
  ASSERT_GT(second, 0);
  EXPECT_EQ(Read(first, 1, 4), "1111");  // buffers the whole file
  // Closing one handle must not undo the sharing for those still open, nor for those opened later.
  EXPECT_EQ(files->Close(second), kFileOk);
  // A handle opened after another closed shares the file all the same.
  int third = files->Open("C:\\CHANGES.LST", OpenMode::kReadWrite, 4);
  ASSERT_GT(third, 0);
  EXPECT_EQ(Write(third, 3, "cccc"), kFileOk);
  EXPECT_EQ(Read(first, 3, 4), "cccc");
  // A write to the other file must leave what the first handle reads unchanged.
  EXPECT_EQ(Write(other, 1, "oooo"), kFileOk);
  EXPECT_EQ(Read(first, 3, 4), "cccc");
  // Creating the file anew gives the name to a new, empty file; the handles
  // open before keep the old one, which no longer shares with the new.
  int fourth = files->Open("C:\\CHANGES.LST", OpenMode::kCreate, 4);
  ASSERT_GT(fourth, 0);
  EXPECT_EQ(Write(fourth, 1, "nnnn"), kFileOk);
  EXPECT_EQ(Read(first, 1, 4), "1111");
  EXPECT_EQ(Read(first, 3, 4), "cccc");
  // The third handle still writes to the old file, which no longer has a name, so the fourth must
  // not see it.
  EXPECT_EQ(Write(third, 1, "tttt"), kFileOk);
  EXPECT_EQ(Read(fourth, 1, 4), "nnnn");
  for (int handle : {fourth, third, other, first}) EXPECT_EQ(files->Close(handle), kFileOk);
  // The old file goes with its last handle, and nothing buffered for it may end up under the name
  // it once had.
  EXPECT_EQ(ReadFileBytes(Host("changes.lst")), "nnnn");
  EXPECT_EQ(ReadFileBytes(Host("OTHER.LST")), "oooo");
}

TEST_F(HostFilesTest, ReadLineTakesCrLfAndLfAndALastLineWithoutNewline) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"one\r\ntwo\nthree", {"one", "two", "three"}},
      {"one\r\n\r\n\nlast\r\n", {"one", "", "", "last"}},
      {"", {}},
      {"\r\n", {""}},
      {"only", {"only"}},
      {"van\r\nde la\r\n\x1A", {"van", "de la"}},
      {std::string(70000, 'n') + "\r\nshort", {std::string(70000, 'n'), "short"}},
  };
  for (const Case& c : cases) {
    WriteFileBytes(Host("QUILLO.PFX"), c.bytes);
    // Line access has no use for records, so the record length is 0.
    int handle = files->Open("C:\\QUILLO.PFX", OpenMode::kRead, 0);
    ASSERT_GT(handle, 0);
    std::vector<std::string> lines;
    std::string line;
    int code;
    while ((code = files->ReadLine(handle, line)) == 1 && lines.size() < 10) lines.push_back(line);
    // ReadLine gives 1 for each line and 0 at the end. An empty file has no lines, while a lone
    // line break is one empty line. A 0x1A byte, the DOS end-of-file mark, ends the text without
    // counting as a line. The loop stops after ten lines, so a reader that never reaches the end
    // cannot hang the test.
    EXPECT_EQ(code, 0);
    EXPECT_EQ(lines, c.lines) << c.bytes.substr(0, 40);
    EXPECT_EQ(files->ReadLine(handle, line), 0);  // and stays at the end
    files->Close(handle);
  }
}

TEST_F(HostFilesTest, AppendedLinesEndInCrLfAndReachAReaderOfTheSameFile) {
  Make("quillo.dct", "Smith\r\nno newline");
  int reader = files->Open("C:\\QUILLO.DCT", OpenMode::kRead, 0);
  std::string line;
  // Reading the first line may already bring the rest of the file into the reader's buffer, which
  // the appends below then make out of date.
  ASSERT_EQ(files->ReadLine(reader, line), 1);
  EXPECT_EQ(line, "Smith");
  int appender = files->Open("C:\\QUILLO.DCT", OpenMode::kAppend, 0);
  ASSERT_GT(appender, 0);
  EXPECT_EQ(files->AppendLine(appender, "McDonald"), kFileOk);
  EXPECT_EQ(files->AppendLine(appender, ""), kFileOk);
  ASSERT_EQ(files->ReadLine(reader, line), 1);
  // AppendLine writes its text straight after the last byte and adds a line break only behind it,
  // so a last line without one is joined to the new text.
  EXPECT_EQ(line, "no newlineMcDonald");
  ASSERT_EQ(files->ReadLine(reader, line), 1);
  EXPECT_EQ(line, "");
  EXPECT_EQ(files->ReadLine(reader, line), 0);
  EXPECT_EQ(files->Flush(appender), kFileOk);
  EXPECT_EQ(files->Close(appender), kFileOk);
  EXPECT_EQ(ReadFileBytes(Host("quillo.dct")), "Smith\r\nno newlineMcDonald\r\n\r\n");

  // Opening to append also creates a file that is not there yet.
  int fresh = files->Open("C:\\NEW.DCT", OpenMode::kAppend, 0);
  ASSERT_GT(fresh, 0);
  EXPECT_EQ(files->AppendLine(fresh, "Mac"), kFileOk);
  EXPECT_EQ(files->Close(fresh), kFileOk);
  EXPECT_EQ(ReadFileBytes(Host("NEW.DCT")), "Mac\r\n");
}

// Writes beyond a file size limit fail with EFBIG, which shows the buffered
// data's failure coming back at Flush and Close.
TEST_F(HostFilesTest, BufferedWriteFailuresAreReportedAtFlushAndClose) {
  int flushed = files->Open("C:\\FLUSH.NEW", OpenMode::kCreate, 100);
  int closed = files->Open("C:\\CLOSE.NEW", OpenMode::kCreate, 100);
  int other = files->Open("C:\\CLOSE.NEW", OpenMode::kRead, 100);
  {
    // One record of 100 bytes fits below 150 and the second ends at 200, so the failure comes from
    // the second. The limit is lifted when the block ends.
    test::FileSizeLimit limit(150);
    std::string record(100, 'r');
    EXPECT_EQ(Write(flushed, 1, record), kFileOk);
    // The write itself still reports success, so a caller knows that the data arrived only from
    // Flush or Close.
    EXPECT_EQ(Write(flushed, 2, record), kFileOk);  // still in the buffer
    EXPECT_EQ(files->Flush(flushed), kFileWriteFailed);
    EXPECT_EQ(files->LastOsError(), EFBIG);
    // Close reports the failure again even though Flush already did, so a caller that checks only
    // Close still learns of it.
    EXPECT_EQ(files->Close(flushed), kFileWriteFailed);

    EXPECT_EQ(Write(closed, 1, record), kFileOk);
    EXPECT_EQ(Write(closed, 2, record), kFileOk);
    // Another handle's read pushes the data out; the failure stays with the
    // writer and is not lost.
    Read(other, 1, 100);
    // The earlier failure is reported at the writer's next call, though it happened during a read
    // through the other handle.
    EXPECT_EQ(Write(closed, 3, record), kFileWriteFailed);
    EXPECT_EQ(files->Close(closed), kFileWriteFailed);
    EXPECT_FALSE(files->LastErrorText().empty());
  }
  // The reader pushed out the data that failed, but the failure is not charged to it.
  EXPECT_EQ(files->Close(other), kFileOk);
}

TEST_F(HostFilesTest, BadHandlesAreRefused) {
  uint8_t buffer[8];
  std::string line;
  // Zero, a negative number, as a failed Open might leave behind, and a number that was never
  // given out.
  for (int handle : {0, -1, 99}) {
    EXPECT_EQ(files->ReadRecord(handle, 1, buffer), kFileBadHandle);
    EXPECT_EQ(files->WriteRecord(handle, 1, buffer), kFileBadHandle);
    EXPECT_EQ(files->ReadBytes(handle, 0, buffer, 8), kFileBadHandle);
    EXPECT_EQ(files->WriteBytes(handle, 0, buffer, 8), kFileBadHandle);
    EXPECT_EQ(files->Push(handle), kFileBadHandle);
    EXPECT_EQ(files->ReadLine(handle, line), kFileBadHandle);
    EXPECT_EQ(files->AppendLine(handle, "x"), kFileBadHandle);
    EXPECT_EQ(files->Flush(handle), kFileBadHandle);
    EXPECT_EQ(files->Close(handle), kFileBadHandle);
  }
  int handle = files->Open("C:\\X.DAT", OpenMode::kCreate, 8);
  EXPECT_EQ(files->Close(handle), kFileOk);
  // The number is refused once closed, so a late second Close does not reach a file.
  EXPECT_EQ(files->Close(handle), kFileBadHandle);  // closed twice
}

TEST_F(HostFilesTest, APipeOrADirectoryInAFilesPlaceIsRefusedAtOnce) {
  // A plain open of a pipe for reading waits until some program opens it for writing, so a missing
  // check would show as a test that hangs.
  ASSERT_EQ(mkfifo(Host("NAME2.DAT").c_str(), 0600), 0);
  fs::create_directories(Host("INDIV2.DAT"));
  for (const char* name : {"C:\\NAME2.DAT", "C:\\INDIV2.DAT"}) {
    EXPECT_EQ(files->Open(name, OpenMode::kRead, 21), kFileOpenFailed) << name;
    EXPECT_EQ(files->Open(name, OpenMode::kReadWrite, 21), kFileNotPlain) << name;
  }
}

TEST_F(HostFilesTest, RenameNeverReplacesAndDeleteRemoves) {
  Make("paf/name2.new", "new");
  Make("paf/name2.dat", "old");
  // The rename call of the system replaces an existing target without a word. Here the target
  // exists only as name2.dat, so the check has to ignore case as well.
  EXPECT_EQ(files->Rename("C:\\PAF\\NAME2.NEW", "C:\\PAF\\NAME2.DAT"), kFileRenameFailed);
  EXPECT_EQ(files->LastOsError(), EEXIST);
  // The way to replace a file: the old one is moved aside first, then the new one takes the freed
  // name.
  EXPECT_EQ(files->Rename("C:\\PAF\\NAME2.DAT", "C:\\PAF\\NAME2.OLD"), kFileOk);
  EXPECT_EQ(files->Rename("C:\\PAF\\NAME2.NEW", "C:\\PAF\\NAME2.DAT"), kFileOk);
  // The source was stored as name2.new, but the result carries the target's spelling as it was
  // given.
  EXPECT_EQ(ReadFileBytes(Host("paf/NAME2.DAT")), "new");
  EXPECT_EQ(ReadFileBytes(Host("paf/NAME2.OLD")), "old");
  EXPECT_EQ(files->SyncDirectory("C:\\PAF\\"), kFileOk);
  // A missing source and a missing target directory give different codes.
  EXPECT_EQ(files->Rename("C:\\PAF\\NAME2.NEW", "C:\\PAF\\X.DAT"), kFileNotFound);
  EXPECT_EQ(files->Rename("C:\\PAF\\NAME2.DAT", "C:\\NOPE\\X.DAT"), kFileRenameFailed);

  EXPECT_EQ(files->Delete("C:\\PAF\\name2.old"), kFileOk);
  EXPECT_FALSE(fs::exists(Host("paf/NAME2.OLD")));
  EXPECT_EQ(files->Delete("C:\\PAF\\NAME2.OLD"), kFileNotFound);
  EXPECT_EQ(files->Delete("C:\\PAF"), kFileDeleteFailed);
  EXPECT_EQ(files->SyncDirectory("C:\\NOPE\\"), kFileNotFound);
}

// Loading takes a file's identity from the handle it reads through: what
// happens to the name afterwards (the file replaced, or written to) does not
// change the identity of the file that was read, while the name's own
// identity tells the difference.
TEST_F(HostFilesTest, AnOpenedFilesIdentityIsThatOfTheFileAsItWasOpened) {
  struct Case {
    const char* what;
    void (*meddle)(const std::string& path);
  } cases[] = {
      {"appended to", [](const std::string& path) { WriteFileBytes(path, ReadFileBytes(path) + "more"); }},
      {"moved away, another file put in its place", [](const std::string& path) {
         // The open handle stays with the file that was moved, while the name now leads to another
         // one.
         fs::rename(path, path + ".aside");
         // The replacement is five bytes long like "names", so size alone cannot tell the two
         // files apart.
         WriteFileBytes(path, "other");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file moved aside by an earlier run of the loop would otherwise still be there.
    fs::remove(Host("paf/NAME2.DAT.aside"));
    Make("paf/NAME2.DAT", "names");
    const int handle = files->Open("C:\\PAF\\NAME2.DAT", OpenMode::kRead, 5);
    ASSERT_GT(handle, 0);
    FileIdentity opened, named;
    // Taken before the file is touched, this is what the handle's identity must still equal
    // afterwards.
    ASSERT_EQ(files->Identify("C:\\PAF\\NAME2.DAT", named), kFileOk);
    c.meddle(Host("paf/NAME2.DAT"));
    FileIdentity asOpened;
    EXPECT_EQ(files->IdentifyAsOpened(handle, asOpened), kFileOk);
    EXPECT_EQ(asOpened, named);
    // In the first case the same file now holds "namesmore", nine bytes. A size of 5 can only come
    // from what was noted when it was opened.
    EXPECT_EQ(asOpened.size, 5u);
    FileIdentity now;
    ASSERT_EQ(files->Identify("C:\\PAF\\NAME2.DAT", now), kFileOk);
    EXPECT_NE(now, asOpened);
    EXPECT_EQ(files->Close(handle), kFileOk);
    EXPECT_EQ(files->IdentifyAsOpened(handle, asOpened), kFileBadHandle);
  }
}

TEST_F(HostFilesTest, FileSizeOfFilesOnly) {
  Make("paf/name2.dat", std::string(1234, 'x'));
  EXPECT_EQ(files->FileSize("C:\\PAF\\NAME2.DAT"), 1234);
  EXPECT_EQ(files->FileSize("C:\\PAF\\MARR2.DAT"), kFileNotFound);
  // A directory has no size to give and counts as not found.
  EXPECT_EQ(files->FileSize("C:\\PAF"), kFileNotFound);
}

TEST_F(HostFilesTest, FileAndDirectorySearches) {
  Make("paf/NAME2.DAT", "x");
  Make("paf/readme", "x");
  Make("paf/.hidden", "x");
  fs::create_directories(Host("paf/Sub"));
  // A directory whose name matches *.DAT, so that only its kind keeps it out of the file searches.
  fs::create_directories(Host("paf/dir.dat"));
  // A path may hold wildcards in its last part. As under DOS, *.* and README.* also match a name
  // without an extension. A bare "C:" stands for the root of the drive, and a separator after a
  // file name does no harm. FileExists answers for files only, so S*, which fits only the
  // directory Sub, finds nothing.
  struct Case {
    const char* path;
    bool file;
    bool directory;
  } cases[] = {
      {"", false, false},
      {"\\", false, true},
      {"C:\\", false, true},
      {"C:", false, true},
      {"Q:\\", false, false},
      {"C:\\PAF\\NAME2.DAT", true, false},
      {"c:/paf/name2.dat", true, false},
      {"C:\\PAF\\NAME2.DAT\\", true, false},
      {"C:\\PAF\\*.DAT", true, false},
      {"C:\\PAF\\N?ME2.*", true, false},
      {"C:\\PAF\\*.*", true, false},
      {"C:\\PAF\\README.*", true, false},
      {"C:\\PAF\\*.LST", false, false},
      {"C:\\PAF\\.HIDDEN", true, false},
      {"C:\\PAF\\S*", false, false},  // only a directory matches
      {"C:\\PAF\\DIR.DAT", false, true},
      {"C:\\PAF", false, true},
      {"C:\\PAF\\", false, true},
      {"c:\\paf\\sub\\", false, true},
      {"C:\\PAF\\NOPE", false, false},
      {"C:\\NOPE\\NAME2.DAT", false, false},
      {"Q:\\PAF\\NAME2.DAT", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(files->FileExists(c.path), c.file) << c.path;
    EXPECT_EQ(files->DirectoryExists(c.path), c.directory) << c.path;
  }
  // A host directory path works without a drive, spelled as it is.
  EXPECT_TRUE(files->DirectoryExists(dir.Path().string() + "/paf/"));
  EXPECT_FALSE(files->DirectoryExists(dir.Path().string() + "/PAF/"));
}

}  // namespace
}  // namespace quillo

namespace quillo {
namespace {

// What stands in the place of a file the program opens to write.
enum class Obstacle { kSymlink, kDanglingSymlink, kHardLink, kDirectory, kPipe };

// In the cases below, creating succeeds over a link because the link is replaced by a new file.
// Appending and updating need the contents already there, so they refuse links. A directory or a
// pipe is refused in each mode it is tried with.
struct WriteThroughCase {
  Obstacle obstacle;
  OpenMode mode;
  bool opens;  // else kFileNotPlain
};

const char* ObstacleName(Obstacle obstacle) {
  switch (obstacle) {
    case Obstacle::kSymlink: return "symbolic link";
    case Obstacle::kDanglingSymlink: return "dangling symbolic link";
    case Obstacle::kHardLink: return "hard link";
    case Obstacle::kDirectory: return "directory";
    case Obstacle::kPipe: return "pipe";
  }
  return "?";
}

TEST_F(HostFilesTest, FilesOpenedToWriteNeverReachThroughALink) {
  const WriteThroughCase cases[] = {
      {Obstacle::kSymlink, OpenMode::kCreate, true},
      {Obstacle::kDanglingSymlink, OpenMode::kCreate, true},
      {Obstacle::kHardLink, OpenMode::kCreate, true},
      {Obstacle::kDirectory, OpenMode::kCreate, false},
      {Obstacle::kPipe, OpenMode::kCreate, false},
      {Obstacle::kSymlink, OpenMode::kAppend, false},
      {Obstacle::kDanglingSymlink, OpenMode::kAppend, false},
      {Obstacle::kHardLink, OpenMode::kAppend, false},
      {Obstacle::kDirectory, OpenMode::kAppend, false},
      {Obstacle::kSymlink, OpenMode::kReadWrite, false},
      {Obstacle::kHardLink, OpenMode::kReadWrite, false},
      {Obstacle::kPipe, OpenMode::kReadWrite, false},
  };
  for (const WriteThroughCase& c : cases) {
    SCOPED_TRACE(std::string(ObstacleName(c.obstacle)) + ", mode " + std::to_string(static_cast<int>(c.mode)));
    // Each case starts from a fresh directory, since the one before may have left a link, a pipe
    // or a written file under the name.
    fs::remove_all(Host("d"));
    Make("d/TARGET.DAT", "target");
    const std::string entry = Host("d/OUT.NEW");
    switch (c.obstacle) {
      // The link's target is relative and is looked up from the directory that holds the link, so
      // it leads to d/TARGET.DAT.
      case Obstacle::kSymlink: fs::create_symlink("TARGET.DAT", entry); break;
      // MADE.DAT does not exist. Creating through the link would bring it into being, which the
      // last check of the loop looks for.
      case Obstacle::kDanglingSymlink: fs::create_symlink(Host("d/MADE.DAT"), entry); break;
      case Obstacle::kHardLink: fs::create_hard_link(Host("d/TARGET.DAT"), entry); break;
      case Obstacle::kDirectory: fs::create_directory(entry); break;
      case Obstacle::kPipe: ASSERT_EQ(mkfifo(entry.c_str(), 0600), 0); break;
    }
    // The record length of 6 fits "mine!!" exactly.
    int handle = files->Open("C:\\D\\OUT.NEW", c.mode, 6);
    if (c.opens) {
      ASSERT_GT(handle, 0);
      EXPECT_EQ(Write(handle, 1, "mine!!"), kFileOk);
      EXPECT_EQ(files->Close(handle), kFileOk);
      EXPECT_FALSE(fs::is_symlink(entry));
      EXPECT_EQ(ReadFileBytes(entry), "mine!!");
    } else {
      EXPECT_EQ(handle, kFileNotPlain);
      EXPECT_FALSE(files->LastErrorText().empty());
      // Refusing must not clear the way first: a directory is still there afterwards.
      EXPECT_EQ(fs::is_directory(entry), c.obstacle == Obstacle::kDirectory) << "the obstacle was removed";
    }
    // Checked for each obstacle, and it is what matters for the hard link: the entry holds
    // "mine!!" while the other name of the old file keeps its contents.
    EXPECT_EQ(ReadFileBytes(Host("d/TARGET.DAT")), "target");
    EXPECT_FALSE(fs::exists(Host("d/MADE.DAT")));
  }
}

TEST_F(HostFilesTest, RefusalsSayWhatStandsInThePlace) {
  Make("d/TARGET.DAT", "target");
  fs::create_symlink("TARGET.DAT", Host("d/LINK.DCT"));
  fs::create_hard_link(Host("d/TARGET.DAT"), Host("d/HARD.DCT"));
  fs::create_directories(Host("d/DIR.NEW"));
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\D\\LINK.DCT", "symbolic link"}, {"C:\\D\\HARD.DCT", "hard link"}, {"C:\\D\\DIR.NEW", "directory"}};
  for (const auto& [path, words] : cases) {
    // The code is the same for each obstacle, so only the text can tell the user what is in the
    // way.
    EXPECT_EQ(files->Open(path, OpenMode::kAppend, 0), kFileNotPlain) << path;
    EXPECT_NE(files->LastErrorText().find(words), std::string::npos) << path << ": " << files->LastErrorText();
  }
  // A later failure of another kind gives the system's own words again.
  EXPECT_EQ(files->Open("C:\\D\\NONE.DAT", OpenMode::kRead, 0), kFileNotFound);
  // The words kept for the refusal must not linger and be shown for an unrelated error.
  EXPECT_EQ(files->LastErrorText(), std::strerror(ENOENT));
}

}  // namespace
}  // namespace quillo

namespace quillo {
namespace {

TEST_F(HostFilesTest, ExamineTellsWhatStandsUnderANameWithoutFollowingLinks) {
  Make("d/plain", "x");
  Make("d/lower.old", "x");
  // Two entries differ only in case, so the single DOS name C:\D\TWICE has two namesakes.
  Make("d/twice", "x");
  Make("d/TWICE", "x");
  // SUB is not empty and yet counts as removable, so the flag does not promise that Delete will
  // work; Delete refuses a directory.
  fs::create_directories(Host("d/sub/inner"));
  fs::create_symlink(Host("d/plain"), Host("d/link"));
  fs::create_symlink(Host("d/gone"), Host("d/dangling"));
  ASSERT_EQ(::mkfifo(Host("d/fifo").c_str(), 0600), 0);
  // A name that is absent from an existing directory is a good answer, kFileOk with kAbsent and no
  // namesakes. Only when the directory itself is missing does the call give kFileNotFound.
  struct Case {
    const char* path;
    int code;
    EntryKind kind;
    int namesakes;
    bool removable;
  } cases[] = {
      {"C:\\D\\PLAIN", kFileOk, EntryKind::kPlainFile, 1, true},
      {"C:\\D\\LOWER.OLD", kFileOk, EntryKind::kPlainFile, 1, true},
      {"C:\\D\\TWICE", kFileOk, EntryKind::kPlainFile, 2, true},
      {"C:\\D\\SUB", kFileOk, EntryKind::kDirectory, 1, true},
      {"C:\\D\\LINK", kFileOk, EntryKind::kLink, 1, true},
      {"C:\\D\\DANGLING", kFileOk, EntryKind::kLink, 1, true},
      {"C:\\D\\FIFO", kFileOk, EntryKind::kOther, 1, true},
      {"C:\\D\\NONE", kFileOk, EntryKind::kAbsent, 0, false},
      {"C:\\NOWHERE\\PLAIN", kFileNotFound, EntryKind::kAbsent, 0, false},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so nothing found for an earlier path can pass for an answer to this
    // one.
    EntryInfo info;
    EXPECT_EQ(files->Examine(c.path, info), c.code) << c.path;
    EXPECT_EQ(info.kind, c.kind) << c.path;
    EXPECT_EQ(info.namesakes, c.namesakes) << c.path;
    EXPECT_EQ(info.removable, c.removable) << c.path;
  }
}

// What the screen shows of a path it cannot show as it is names that path
// when pasted into the shell.
TEST(HostPaths, APathTheScreenCannotShowIsShownAsTheShellTakesItBack) {
  // The $'...' quoting is understood by bash but not by every shell, so the test needs bash
  // itself.
  if (std::system("command -v bash >/dev/null 2>&1") != 0) GTEST_SKIP() << "no bash";
  test::TempDir root("quillo-shown");
  // The name mixes characters outside code page 437 with a blank and an apostrophe, so escaping
  // and quoting have to work together.
  const std::string dir = (root.Path() / "\xE6\x97\xA5\xE6\x9C\xAC it's").string();
  std::filesystem::create_directory(dir);
  std::unique_ptr<DosFiles> files = CreateHostFiles();
  const std::string shown = files->ShownPath(dir + "/");
  EXPECT_EQ(shown.find('?'), std::string::npos) << shown;
  // The outer shell leaves $'...' alone inside double quotes, so bash receives it as shown and
  // decodes it. The status is 0 only if the decoded path is the directory made above.
  EXPECT_EQ(std::system(("bash -c \"test -d " + shown + "\"").c_str()), 0) << shown;
}

TEST(HostPaths, ShownAsGivenWithTheHostSeparatorAndQuotedForTheShell) {
  std::unique_ptr<DosFiles> files = CreateHostFiles();
  // Backslashes become slashes, doubled separators shrink to one, and a trailing one goes unless
  // it is the whole path. Blanks, $, ; and apostrophes call for quotes; an apostrophe inside them
  // becomes '\'', which closes the quotes, adds an escaped apostrophe and opens them again.
  // Literals are split before "alogie" because its a would otherwise be read as another hex digit.
  const std::pair<std::string, std::string> cases[] = {
      {"/data/paf\\NAME2.NEW", "/data/paf/NAME2.NEW"},
      {"/data/paf/\\INDIV2.NEW", "/data/paf/INDIV2.NEW"},
      {"/data/Paf\\", "/data/Paf"},
      {"C:\\PAF\\DATA\\", "C:/PAF/DATA"},
      {"A:\\", "A:"},
      {"/", "/"},
      {"paf\\NAME2.DAT", "paf/NAME2.DAT"},
      {"/data/my paf\\NAME2.DAT", "'/data/my paf/NAME2.DAT'"},
      {"/data/it's\\", "'/data/it'\\''s'"},
      {"/data/$HOME;x", "'/data/$HOME;x'"},
      {"/data/g\xC3\xA9n\xC3\xA9" "alogie", "/data/g\x82n\x82" "alogie"},   // CP437 for the screen
      // No CP437 for the euro sign or for Japanese: the bytes in the shell's
      // $'...' quoting, all of the path in it.
      {"/data/\xE2\x82\xAC", "$'/data/\\xe2\\x82\\xac'"},
      {"/data/it's \xE6\x97\xA5\xE6\x9C\xAC\\", "$'/data/it\\'s \\xe6\\x97\\xa5\\xe6\\x9c\\xac'"},
  };
  for (const auto& [path, shown] : cases) EXPECT_EQ(files->ShownPath(path), shown) << path;
  // TypedPath goes the other way, turning the screen's byte 0x82 back into the two UTF-8 bytes of
  // the host name. It leaves backslashes as they are, so it does not undo everything ShownPath
  // does.
  EXPECT_EQ(files->TypedPath("/data/g\x82n\x82" "alogie"), "/data/g\xC3\xA9n\xC3\xA9" "alogie");
  EXPECT_EQ(files->TypedPath("C:\\PAF"), "C:\\PAF");
}

}  // namespace
}  // namespace quillo
