/*
 * Gives the tests scratch directories, raw file access, fixture databases and headless runs of the
 * program. A run hands the child a script and the names of its output files through the
 * environment, waits for it, and turns the snapshot file into rows, attributes and a cursor.
 * Fixtures are built up from a header and records laid out by a RecordLayout, and the same layouts
 * are used to read a database back. Output is read while its TempDir still lives, since the
 * directory is deleted with the object.
 */
#include "support/test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <random>
#include <sstream>

namespace quillo::test {

namespace fs = std::filesystem;

// The name joins the tag, the process id and a random number, so tests running side by side seldom
// pick the same one.
TempDir::TempDir(const std::string& tag) {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() /
                         (tag + "-" + std::to_string(getpid()) + "-" + std::to_string(rd() % 1000000));
    std::error_code ec;
    // create_directory returns false when the directory already exists, so a name in use is never
    // shared; another number is tried instead, up to 100 times.
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  std::abort();
}

TempDir::~TempDir() {
  // With an error code, remove_all reports trouble without throwing, which a destructor must not
  // do.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string ReadFileBytes(const std::string& path) {
  // Binary mode keeps line ends as they are. A file that cannot be opened gives an empty string,
  // the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Rows and columns count from 1. Each attribute is two hex digits, so column 72 is read from index
// 142.
int Snapshot::AttrAt(int row, int col) const {
  const std::string& hex = attrs.at(row - 1);
  return std::stoi(hex.substr((col - 1) * 2, 2), nullptr, 16);
}

std::string Snapshot::Text(int row, int col, int length) const {
  const std::string& line = rows.at(row - 1);
  // Walk UTF-8 characters.
  std::string out;
  // Columns are counted in characters, not bytes, so a box-drawing character of three bytes still
  // takes one column.
  int index = 1;
  for (size_t i = 0; i < line.size();) {
    unsigned char b = static_cast<unsigned char>(line[i]);
    // The lead byte tells the length: 0xC3 >> 5 is 6, so two bytes, and 0xE2 >> 4 is 14, so three.
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
    if (index >= col && index < col + length) out += line.substr(i, n);
    ++index;
    i += n;
  }
  return out;
}

std::string KeyScreenPlatform::ScreenText() {
  std::string text;
  for (int r = 0; r < kScreenRows; ++r) {
    std::string row;
    for (int c = 0; c < kScreenCols; ++c) row += static_cast<char>(Screen().At(r, c).ch);
    // Trailing blanks are cut and rows are joined by one blank, so blank rows add nothing. Blanks
    // at the start of a row or inside it remain.
    text += row.substr(0, row.find_last_not_of(' ') + 1);
    if (!text.empty() && text.back() != ' ') text += ' ';
  }
  return text;
}

bool KeyScreenPlatform::PeekKey(KeyEvent& key) {
  // The same key may be peeked at many times before it is taken. The flag, cleared by TakeKey,
  // keeps it to one recorded screen for each key waited for.
  if (!peeking_) keyScreens.push_back(ScreenText());
  peeking_ = true;
  return inner_->PeekKey(key);
}

void KeyScreenPlatform::TakeKey() {
  peeking_ = false;
  inner_->TakeKey();
}

std::string ScreenWords(const Snapshot& snap) {
  std::string words;
  for (const std::string& row : snap.rows) {
    // The added blank parts the last word of a row from the first of the next. Runs of blanks
    // shrink to one, so a sentence wrapped over two rows can be found as a single string.
    for (char c : row + " ") {
      if (c == ' ' && (words.empty() || words.back() == ' ')) continue;
      words += c;
    }
  }
  if (!words.empty() && words.back() == ' ') words.pop_back();
  return words;
}

// Expects a "=== snap" line, 25 text rows, a separator, 25 attribute rows and a cursor line. Lines
// before a snap heading are skipped, and a snapshot cut short is kept with the rows it has.
std::vector<Snapshot> ParseSnapshots(const std::string& text) {
  std::vector<Snapshot> snaps;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("=== snap", 0) != 0) continue;
    Snapshot snap;
    for (int r = 0; r < 25 && std::getline(in, line); ++r) snap.rows.push_back(line);
    std::getline(in, line);  // --- attr
    for (int r = 0; r < 25 && std::getline(in, line); ++r) snap.attrs.push_back(line);
    if (std::getline(in, line)) {
      std::istringstream c(line);
      std::string dashes, word, visible;
      c >> dashes >> word >> snap.cursorRow >> snap.cursorCol >> visible;
      snap.cursorVisible = visible == "visible";
    }
    snaps.push_back(std::move(snap));
  }
  return snaps;
}

std::unique_ptr<Platform> MakeHeadless(const std::string& script, int mouseButtons, bool monochrome) {
  HeadlessOptions options;
  options.script = script;
  options.mouseButtons = mouseButtons;
  options.monochrome = monochrome;
  // Throwing hands control back to the test when the script runs out, from however deep in the
  // program the next key was asked for.
  options.onScriptEnd = [] { throw ScriptEnded{}; };
  return CreateHeadlessPlatform(options);
}

std::string BinaryDir() { return QUILLO_BINARY_DIR; }
std::string SourceDir() { return QUILLO_SOURCE_DIR; }

HeadlessRun RunQuilloHeadless(const std::string& script, const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& env) {
  TempDir scratch("quillo-run");
  WriteFileBytes(scratch.File("script"), script);
  std::map<std::string, std::string> fullEnv = {
      {"QUILLO_DISPLAY", "headless"},
      {"QUILLO_INPUT", scratch.File("script")},
      {"QUILLO_SNAPSHOT", scratch.File("snaps")},
      {"QUILLO_SOUND_LOG", scratch.File("sound")},
  };
  // Laid over the defaults last, so a test can replace any of them, even the display or the input
  // script.
  for (const auto& [key, value] : env) fullEnv[key] = value;
  ProcessResult p = RunProgram("quillo", args, fullEnv);
  HeadlessRun run;
  run.status = p.status;
  run.err = p.err;
  // The child has ended by now, so the file is complete. If it wrote none, the list of snapshots
  // is empty, which is why tests check for that first.
  run.snaps = ParseSnapshots(ReadFileBytes(scratch.File("snaps")));
  run.soundLog = ReadFileBytes(scratch.File("sound"));
  return run;
}

}  // namespace quillo::test

namespace quillo::test {

// Record size, offset of the status byte, then the offsets of the two-byte name references in the
// order in which a FixtureRecord lists its names.
const RecordLayout kIndividualLayout = {
    92, 10, {0, 2, 4, 6, 8, 15, 17, 19, 21, 27, 29, 31, 33, 39, 41, 43, 45, 51, 53, 55, 57, 62, 67, 72}};
const RecordLayout kMarriageLayout = {28, 27, {10, 12, 14, 16, 21}};

namespace {

std::string RecordsBytes(const std::vector<FixtureRecord>& records, const RecordLayout& layout) {
  std::string out = HeaderBytes(layout.size, static_cast<uint32_t>(records.size()));
  for (const auto& r : records) {
    std::string rec(static_cast<size_t>(layout.size), '\0');
    // Stops at the shorter of the two lists: names not given stay 0, meaning no name, and surplus
    // ones are ignored. Numbers go in low byte first, so 300 becomes 2C 01.
    for (size_t f = 0; f < layout.nameFields.size() && f < r.names.size(); ++f) {
      rec[static_cast<size_t>(layout.nameFields[f])] = static_cast<char>(r.names[f] & 0xFF);
      rec[static_cast<size_t>(layout.nameFields[f]) + 1] = static_cast<char>(r.names[f] >> 8);
    }
    rec[static_cast<size_t>(layout.statusOffset)] = r.deleted ? 'D' : ' ';
    out += rec;
  }
  return out;
}

}  // namespace

// The header is as long as a record, filled with blanks, with the count in decimal from offset 1.
// For 3 names it is a blank, "3", nine blanks, "0" and blanks to the end.
std::string HeaderBytes(int recordSize, uint32_t count) {
  std::string header(static_cast<size_t>(recordSize), ' ');
  std::string digits = std::to_string(count);
  header.replace(1, digits.size(), digits);
  if (recordSize > 11) header[11] = '0';
  return header;
}

std::string NameTableBytes(const std::vector<std::string>& names) {
  std::string out = HeaderBytes(21, static_cast<uint32_t>(names.size()));
  for (const auto& name : names) {
    std::string rec(21, '\0');
    // Text is cut to the 17 bytes between the two links, which are left at 0.
    rec.replace(2, std::min<size_t>(name.size(), 17), name.substr(0, 17));
    out += rec;
  }
  return out;
}

std::string IndividualBytes(const std::vector<FixtureRecord>& individuals) {
  return RecordsBytes(individuals, kIndividualLayout);
}

std::string MarriageBytes(const std::vector<FixtureRecord>& marriages) {
  return RecordsBytes(marriages, kMarriageLayout);
}

// Lists the names that live records refer to, as text and not as numbers, so databases can be
// compared across a renumbering. Case and trailing blanks are levelled out first.
std::vector<std::string> ReferencedNames(const std::string& dir) {
  auto word = [](const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
  };
  auto count = [](const std::string& bytes) {
    return bytes.size() < 11 ? 0u : static_cast<uint32_t>(std::strtoul(bytes.substr(1, 10).c_str(), nullptr, 10));
  };
  const std::string table = ReadFileBytes(dir + "/NAME2.DAT");
  const uint32_t names = count(table);
  // Index 0 holds an empty text, so a reference of 0 reads as no name and NameNumber k is found at
  // index k.
  std::vector<std::string> texts(1);
  // Record k ends at (k + 1) * 21, so a count larger than the file can hold does not lead to
  // reading past its end.
  for (uint32_t k = 1; k <= names && (k + 1) * 21 <= table.size(); ++k) {
    std::string text = table.substr(k * 21 + 2, 17);
    text = text.substr(0, text.find('\0'));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    for (char& c : text)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    texts.push_back(text);
  }
  std::vector<std::string> referenced;
  auto walk = [&](const std::string& file, const RecordLayout& layout) {
    const std::string bytes = ReadFileBytes(dir + "/" + file);
    const uint32_t records = count(bytes);
    const size_t size = static_cast<size_t>(layout.size);
    for (uint32_t r = 1; r <= records && (r + 1) * size <= bytes.size(); ++r) {
      const size_t at = r * size;
      if (bytes[at + static_cast<size_t>(layout.statusOffset)] == 'D') continue;
      for (int field : layout.nameFields) {
        const uint16_t number = word(bytes, at + static_cast<size_t>(field));
        // Empty references are listed too, so the position in the result still tells which field
        // of which live record it came from.
        referenced.push_back(number < texts.size() ? texts[number] : "");
      }
    }
  };
  walk("INDIV2.DAT", kIndividualLayout);
  walk("MARR2.DAT", kMarriageLayout);
  return referenced;
}

// References in the records are positions in `names` counted from 1: with {"NAME", "Adams"}, an
// individual {{2}} is called Adams.
void WriteDatabase(const std::string& dir, const std::vector<std::string>& names,
                   const std::vector<FixtureRecord>& individuals,
                   const std::vector<FixtureRecord>& marriages) {
  WriteFileBytes(dir + "/NAME2.DAT", NameTableBytes(names));
  WriteFileBytes(dir + "/INDIV2.DAT", IndividualBytes(individuals));
  WriteFileBytes(dir + "/MARR2.DAT", MarriageBytes(marriages));
}

}  // namespace quillo::test
