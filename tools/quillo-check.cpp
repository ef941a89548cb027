// quillo-check: reads a PAF 2 database directory (NAME2.DAT, INDIV2.DAT,
// MARR2.DAT) and reports everything that is wrong with it, one line per
// finding, then a summary line. It only reads.
//
// Every input may be hostile: counts are never trusted for allocation, the
// name search tree is walked without recursion and each name is entered at
// most once, so cycles, huge counts and garbage end in findings, not in a
// crash or a hang. Work is linear in the file sizes apart from one sort of
// the names for the case-variant notes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "names/names.h"
#include "paf/paf.h"
#include "phase/phase.h"
#include "platform/backends.h"
#include "platform/cp437.h"
#include "platform/platform.h"
#include "rewrite/swap_record.h"
#include "run/run.h"
#include "tool_files.h"

namespace {

using quillo::DosFiles;
using quillo_tools::JoinPath;
using quillo_tools::RecordsRead;

constexpr const char* kUsage =
    "usage: quillo-check DIR\n"
    "Checks the PAF 2 database in DIR (NAME2.DAT, INDIV2.DAT and MARR2.DAT) and\n"
    "reports, one line per finding, everything wrong with it, then a summary line.\n"
    "It checks that the files are as long as their headers say, that the NAME2.DAT\n"
    "header is in the form Quillomatic writes, that name 1 is the root name NAME,\n"
    "that the links of the name table form its search tree, and that every name\n"
    "reference of a live individual or marriage is within the name table. Names no\n"
    "live record uses, names equal apart from case and names spelled alike are\n"
    "reported as notes.\n"
    "Records are counted from 1 after the header: NAME2.DAT record k is name k.\n"
    "Exit status: 0 sound, 1 faults found, 2 the database could not be read or another\n"
    "Quillomatic program is changing it.\n";

constexpr int kExitSound = 0;
constexpr int kExitFaults = 1;
constexpr int kExitUnreadable = 2;

// An unfinished swap of the files leaves its record in the directory.
using quillo::kSwapRecordFile;

// Lines printed per kind of finding; the summary has the full counts.
constexpr size_t kLinesPerKind = 20;
// Members named in one line of case variants.
constexpr size_t kMembersPerGroup = 10;
// Records read at a time from INDIV2.DAT and MARR2.DAT.
constexpr uint32_t kRecordsPerRead = 4096;

enum Kind {
  kInterruptedRun,
  kFileLength,
  kNoRecordCount,
  kTooManyNames,
  kHeaderForm,
  kRootName,
  kLinkRange,
  kReachedTwice,
  kUnreached,
  kOutOfOrder,
  kIndividualReference,
  kMarriageReference,
  kUnusedName,
  kCaseVariants,
  kSpelledAlike,
  kKindCount
};

struct KindText {
  const char* one;
  const char* many;
  bool fault;
};

constexpr KindText kKindTexts[kKindCount] = {
    {"interrupted run", "interrupted runs", true},
    {"file shorter than its header says", "files shorter than their headers say", true},
    {"header without a record count", "headers without a record count", true},
    {"name count above 65535", "name counts above 65535", true},
    {"NAME2.DAT header not in the program's form", "NAME2.DAT headers not in the program's form", true},
    {"root name fault", "root name faults", true},
    {"link beyond the name count", "links beyond the name count", true},
    {"name reached twice", "names reached twice", true},
    {"name not reached from the root", "names not reached from the root", true},
    {"name out of order", "names out of order", true},
    {"individual reference beyond the name count", "individual references beyond the name count", true},
    {"marriage reference beyond the name count", "marriage references beyond the name count", true},
    {"unused name", "unused names", false},
    {"group of case variants", "groups of case variants", false},
    {"group of names spelled alike", "groups of names spelled alike", false},
};

std::string Counted(uint64_t n, Kind kind) {
  return std::to_string(n) + " " + (n == 1 ? kKindTexts[kind].one : kKindTexts[kind].many);
}

std::string Counted(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The findings of one check, kept per kind so that a flood of one kind
// cannot hide the others.
class Findings {
 public:
  // `describe` builds the line; it is only called while the kind still has
  // lines to print, so millions of bad references stay cheap.
  template <typename Describe>
  void Add(Kind kind, Describe&& describe) {
    PerKind& k = kinds_[kind];
    if (k.lines.size() < kLinesPerKind) k.lines.push_back(describe());
    ++k.count;
  }

  uint64_t Count(Kind kind) const { return kinds_[kind].count; }

  // Total and list ("2 unused names, 1 group of case variants") of faults or notes.
  uint64_t Total(bool faults, std::string& list) const {
    uint64_t total = 0;
    for (int kind = 0; kind < kKindCount; ++kind) {
      if (kKindTexts[kind].fault != faults || kinds_[kind].count == 0) continue;
      if (total > 0) list += ", ";
      list += Counted(kinds_[kind].count, static_cast<Kind>(kind));
      total += kinds_[kind].count;
    }
    return total;
  }

  void Print(std::string& out) const {
    for (int kind = 0; kind < kKindCount; ++kind) {
      const PerKind& k = kinds_[kind];
      const char* prefix = kKindTexts[kind].fault ? "fault: " : "note: ";
      for (const std::string& line : k.lines) out += prefix + line + "\n";
      if (k.count > k.lines.size()) {
        out += prefix + std::string("... and ") +
               Counted(k.count - k.lines.size(), "more", "more") + " (" +
               kKindTexts[kind].many + ")\n";
      }
    }
  }

 private:
  struct PerKind {
    std::vector<std::string> lines;
    uint64_t count = 0;
  };
  PerKind kinds_[kKindCount];
};

// A name as a reader sees it, for messages: CP437 shown as Unicode, in quotes.
std::string Quoted(const std::string& name) {
  return "\"" + quillo::Cp437ToUtf8(quillo::TrimTrailingSpaces(name)) + "\"";
}

// Header bytes for a message: printable ASCII as it is, anything else as \xNN.
std::string ShownBytes(const uint8_t* bytes, size_t count) {
  std::string shown = "\"";
  for (size_t i = 0; i < count; ++i) {
    const uint8_t c = bytes[i];
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    }
  }
  return shown + "\"";
}

// One of the three PAF files, opened and its header judged.
struct PafFile {
  const char* name = nullptr;
  int recordSize = 0;
  quillo::FileHandle handle{};
  long long size = 0;
  uint8_t header[quillo::kHeaderReadSize] = {};
  bool headerRead = false;
  int32_t count = -1;     // the header's RecordCount, -1 when it has none
  int64_t examined = 0;   // data records that are there and announced
};

class Checker {
 public:
  Checker(DosFiles& files, const std::string& directory) : files_(files), directory_(directory) {}

  // The findings and the verdict go to `out`; why the directory could not
  // be checked goes to `err` alone, so it is told once.
  int Run(std::string& out, std::string& err) {
    if (!files_.DirectoryExists(directory_)) {
      err += "quillo-check: " + directory_ + ": no such directory\n";
      out += "quillo-check: " + directory_ + ": not checked\n";
      return kExitUnreadable;
    }
    // Files that a run of quillo is rewriting are no database to judge.
    std::string refusal;
    const int lock = quillo::LockDataDirectory(files_, directory_, quillo::LockMode::kShared, refusal);
    if (lock < 0) {
      err += "quillo-check: " + directory_ + ": " + refusal + "\n";
      out += "quillo-check: " + directory_ + ": not checked\n";
      return kExitUnreadable;
    }
    // The files under the names they have in the directory, whatever their case.
    if (!quillo::FindDataFiles(files_, JoinPath(directory_, ""),
                               {quillo::kNameFile, quillo::kIndividualFile, quillo::kMarriageFile, kSwapRecordFile},
                               dataFiles_, refusal)) {
      files_.UnlockDirectory(lock);
      err += "quillo-check: " + directory_ + ": " + refusal + "\n";
      out += "quillo-check: " + directory_ + ": not checked: " + refusal + "\n";
      return kExitUnreadable;
    }
    const int status = RunLocked(out, err);
    files_.UnlockDirectory(lock);
    return status;
  }

 private:
  int RunLocked(std::string& out, std::string& err) {
    if (files_.FileExists(dataFiles_.PathOf(kSwapRecordFile))) {
      findings_.Add(kInterruptedRun, [] {
        return std::string("interrupted run: ") + kSwapRecordFile +
               " is there, the record of a swap of the files that did not finish";
      });
    }
    nameFile_ = {quillo::kNameFile, quillo::kNameTableRecordSize};
    individualFile_ = {quillo::kIndividualFile, quillo::kIndividualRecordSize};
    marriageFile_ = {quillo::kMarriageFile, quillo::kMarriageRecordSize};
    bool readable = true;
    for (PafFile* file : {&nameFile_, &individualFile_, &marriageFile_}) readable = Open(*file) && readable;
    if (readable) readable = CheckNameTable() && CheckReferences(individualFile_) && CheckReferences(marriageFile_);
    for (PafFile* file : {&nameFile_, &individualFile_, &marriageFile_}) file->handle.Close();

    if (!readable) {
      // What was found before (an interrupted run, say) explains the missing file.
      findings_.Print(out);
      err += "quillo-check: " + directory_ + ": " + unreadable_ + "\n";
      out += "quillo-check: " + directory_ + ": not checked\n";
      return kExitUnreadable;
    }
    NoteUnusedNames();
    NoteCaseVariants();
    findings_.Print(out);

    std::string faultList, noteList;
    const uint64_t faults = findings_.Total(true, faultList);
    const uint64_t notes = findings_.Total(false, noteList);
    std::string summary = "quillo-check: " + directory_ + ": ";
    summary += faults == 0 ? "sound" : Counted(faults, "fault", "faults") + ": " + faultList;
    summary += " (" + Counted(static_cast<uint64_t>(nameFile_.examined), "name", "names") + ", " +
               Counted(static_cast<uint64_t>(individualFile_.examined), "individual", "individuals") +
               ", " + Counted(static_cast<uint64_t>(marriageFile_.examined), "marriage", "marriages") +
               ")";
    if (notes > 0) summary += "; " + Counted(notes, "note", "notes") + ": " + noteList;
    out += summary + "\n";
    return faults == 0 ? kExitSound : kExitFaults;
  }

 private:
  struct Name {
    std::string text;  // 16 characters, blank-padded
    std::string key;   // the text with a..z as A..Z: the tree's order
    uint16_t leftLink = 0;
    uint16_t rightLink = 0;
  };

  // After a failure of the file's handle, with the reason it kept; else
  // with the file services' last error.
  bool Unreadable(const PafFile& file, const std::string& what) {
    if (!unreadable_.empty()) unreadable_ += "; ";
    const std::string reason = file.handle.Error().Failed() ? file.handle.Error().reason : files_.LastErrorText();
    unreadable_ += "cannot " + what + " " + file.name + ": " + reason;
    return false;
  }

  // Opens the file and judges its length and header; false when it cannot
  // be read at all.
  bool Open(PafFile& file) {
    const std::string path = dataFiles_.PathOf(file.name);
    file.size = files_.FileSize(path);
    if (file.size < 0) return Unreadable(file, "read");
    file.handle = quillo::FileHandle(files_, path, quillo::OpenMode::kRead, file.recordSize);
    if (!file.handle.IsOpen()) return Unreadable(file, "open");

    const long got = file.handle.ReadBytes(0, file.header, sizeof file.header);
    if (got < 0) return Unreadable(file, "read");
    if (got < quillo::kHeaderReadSize || file.size < file.recordSize) {
      findings_.Add(kFileLength, [&] {
        return std::string(file.name) + " ends inside its header: it holds " +
               Counted(static_cast<uint64_t>(file.size), "byte", "bytes") +
               ", the header record takes " + std::to_string(file.recordSize);
      });
    }
    if (got < quillo::kHeaderReadSize) return true;
    file.headerRead = true;

    file.count = quillo::ReadRecordCount(file.header);
    if (file.count < 0) {
      findings_.Add(kNoRecordCount, [&] {
        return std::string(file.name) + " header holds no record count: offsets 1 to 10 hold " +
               ShownBytes(file.header + 1, 10);
      });
    }
    const int64_t present = std::max<int64_t>(0, file.size / file.recordSize - 1);
    if (file.count >= 0 && present < file.count) {
      findings_.Add(kFileLength, [&] {
        return std::string(file.name) + " is shorter than its header says: the header announces " +
               Counted(static_cast<uint64_t>(file.count), "record", "records") + ", only " +
               std::to_string(present) + (present == 1 ? " is" : " are") + " there";
      });
    }
    // Without a count, the records that are there are checked all the same.
    file.examined = file.count < 0 ? present : std::min<int64_t>(file.count, present);
    return true;
  }

  bool ReadRecords(PafFile& file, int64_t first, int64_t count, std::vector<uint8_t>& bytes) {
    const RecordsRead read = quillo_tools::ReadRecords(file.handle, file.recordSize, first, count, bytes);
    if (read == RecordsRead::kFailed) return Unreadable(file, "read");
    if (read == RecordsRead::kCutShort) {
      if (!unreadable_.empty()) unreadable_ += "; ";
      unreadable_ += std::string("cannot read ") + file.name + ": it grew shorter while being read";
      return false;
    }
    return true;
  }

  std::string NameAt(uint32_t k) const {
    return std::string(quillo::kNameFile) + " record " + std::to_string(k) + " " +
           Quoted(names_[k].text);
  }

  bool CheckNameTable() {
    PafFile& file = nameFile_;
    if (file.count > static_cast<int32_t>(quillo::kMaxNameCount)) {
      findings_.Add(kTooManyNames, [&] {
        return std::string(file.name) + " announces " + std::to_string(file.count) +
               " names; a NameNumber reaches at most " + std::to_string(quillo::kMaxNameCount);
      });
    }
    file.examined = std::min<int64_t>(file.examined, quillo::kMaxNameCount);
    if (file.count >= 0) {
      uint8_t expected[quillo::kHeaderReadSize];
      quillo::EncodeNameTableHeader(static_cast<uint32_t>(file.count), expected);
      if (std::memcmp(expected, file.header, sizeof expected) != 0) {
        findings_.Add(kHeaderForm, [&] {
          return std::string(file.name) + " header " + ShownBytes(file.header, sizeof file.header) +
                 " is not in the form the program writes, " + ShownBytes(expected, sizeof expected);
        });
      }
    }

    std::vector<uint8_t> bytes;
    if (!ReadRecords(file, 1, file.examined, bytes)) return false;
    const uint32_t n = static_cast<uint32_t>(file.examined);
    names_.assign(n + 1, Name{});
    for (uint32_t k = 1; k <= n; ++k) {
      const quillo::NameTableRecord record =
          quillo::DecodeNameTableRecord(bytes.data() + (k - 1) * quillo::kNameTableRecordSize);
      Name& name = names_[k];
      name.text = quillo::PadName(record.text);
      name.key = quillo::AsciiUpper(name.text);
      name.leftLink = record.leftLink;
      name.rightLink = record.rightLink;
    }

    CheckRootName();
    CheckLinkRange();
    WalkTree();
    return true;
  }

  void CheckRootName() {
    const uint32_t n = static_cast<uint32_t>(nameFile_.examined);
    if (n == 0) {
      findings_.Add(kRootName, [] {
        return std::string(quillo::kNameFile) + " holds no names, not even the root name NAME";
      });
      return;
    }
    if (quillo::IsRootName(names_[1].text)) return;
    uint32_t elsewhere = 0;
    for (uint32_t k = 2; k <= n && elsewhere == 0; ++k) {
      if (quillo::IsRootName(names_[k].text)) elsewhere = k;
    }
    findings_.Add(kRootName, [&] {
      return NameAt(1) + " is not the root name NAME" +
             (elsewhere ? "; the root name is record " + std::to_string(elsewhere)
                        : std::string("; no record holds it"));
    });
  }

  void CheckLinkRange() {
    const uint32_t n = static_cast<uint32_t>(nameFile_.examined);
    for (uint32_t k = 1; k <= n; ++k) {
      // Plain variables, not a structured binding: clang 14 cannot capture
      // a binding in the lambda below.
      for (const auto& entry : {std::pair{names_[k].leftLink, "LeftLink"},
                                std::pair{names_[k].rightLink, "RightLink"}}) {
        const uint16_t link = entry.first;
        const char* linkName = entry.second;
        if (link <= n) continue;
        findings_.Add(kLinkRange, [&] {
          return NameAt(k) + ": " + linkName + " " + std::to_string(link) + " is beyond the " +
                 Counted(n, "name", "names");
        });
      }
    }
  }

  // An in-order walk from the root with an explicit stack. A name is entered
  // once; a link that reaches it again is a cycle or a shared subtree and is
  // not followed, so the walk ends on any input.
  void WalkTree() {
    const uint32_t n = static_cast<uint32_t>(nameFile_.examined);
    std::vector<uint8_t> reached(n + 1, 0);
    std::vector<uint32_t> stack;
    // Enters `node` and the chain of left links below it. `from` and
    // `linkName` tell where the link came from (0 for the root).
    auto descend = [&](uint32_t from, const char* linkName, uint32_t node) {
      while (node != 0 && node <= n) {
        if (reached[node]) {
          findings_.Add(kReachedTwice, [&] {
            return NameAt(from) + ": " + linkName + " " + std::to_string(node) + " reaches " +
                   NameAt(node) + " a second time (a cycle or a shared subtree)";
          });
          return;
        }
        reached[node] = 1;
        stack.push_back(node);
        from = node;
        linkName = "LeftLink";
        node = names_[node].leftLink;
      }
    };
    if (n >= 1) descend(0, "", 1);
    uint32_t previous = 0;
    while (!stack.empty()) {
      const uint32_t node = stack.back();
      stack.pop_back();
      if (previous != 0 && names_[node].key < names_[previous].key) {
        findings_.Add(kOutOfOrder, [&] {
          return NameAt(node) + " is out of order: the tree puts it after " + NameAt(previous);
        });
      }
      previous = node;
      descend(node, "RightLink", names_[node].rightLink);
    }
    for (uint32_t k = 1; k <= n; ++k) {
      if (!reached[k]) findings_.Add(kUnreached, [&] { return NameAt(k) + " is not reached from the root"; });
    }
  }

  bool CheckReferences(PafFile& file) {
    const bool individuals = &file == &individualFile_;
    const Kind kind = individuals ? kIndividualReference : kMarriageReference;
    const int* fields = individuals ? quillo::IndividualNameFields.data() : quillo::MarriageNameFields.data();
    const size_t fieldCount = individuals ? quillo::IndividualNameFields.size() : quillo::MarriageNameFields.size();
    const uint32_t n = static_cast<uint32_t>(nameFile_.examined);
    used_.resize(n + 1, 0);
    std::vector<uint8_t> bytes;
    for (int64_t first = 1; first <= file.examined; first += kRecordsPerRead) {
      const int64_t count = std::min<int64_t>(kRecordsPerRead, file.examined - first + 1);
      if (!ReadRecords(file, first, count, bytes)) return false;
      for (int64_t i = 0; i < count; ++i) {
        const uint8_t* record = bytes.data() + i * file.recordSize;
        if (individuals ? quillo::IsDeletedIndividual(record) : quillo::IsDeletedMarriage(record)) continue;
        for (size_t f = 0; f < fieldCount; ++f) {
          const uint16_t value = quillo::DecodeNameNumber(record + fields[f]);
          if (value <= n) {
            used_[value] = 1;
            continue;
          }
          findings_.Add(kind, [&] {
            return std::string(file.name) + " record " + std::to_string(first + i) + " field " +
                   std::to_string(f + 1) + ": NameNumber " + std::to_string(value) +
                   " is beyond the " + Counted(n, "name", "names");
          });
        }
      }
    }
    return true;
  }

  // The root name is kept by every run whether used or not, so it is never
  // reported as unused.
  void NoteUnusedNames() {
    const uint32_t n = static_cast<uint32_t>(nameFile_.examined);
    for (uint32_t k = 1; k <= n; ++k) {
      if (used_[k] || quillo::IsRootName(names_[k].text)) continue;
      findings_.Add(kUnusedName, [&] { return NameAt(k) + " is used by no live record"; });
    }
  }

  void NoteCaseVariants() {
    const uint32_t n = static_cast<uint32_t>(nameFile_.examined);
    std::vector<uint32_t> order(n);
    for (uint32_t k = 1; k <= n; ++k) order[k - 1] = k;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      const int c = names_[a].key.compare(names_[b].key);
      return c < 0 || (c == 0 && a < b);
    });
    for (size_t start = 0; start < order.size();) {
      size_t end = start + 1;
      while (end < order.size() && names_[order[end]].key == names_[order[start]].key) ++end;
      if (end - start > 1) {
        // A group whose texts are all the same bytes differs in nothing,
        // not in case: it is told as such.
        bool alike = true;
        for (size_t i = start + 1; i < end && alike; ++i) alike = names_[order[i]].text == names_[order[start]].text;
        findings_.Add(alike ? kSpelledAlike : kCaseVariants, [&] {
          std::string line = std::string(alike ? "names spelled alike in " : "names equal apart from case in ") +
                             quillo::kNameFile + ":";
          for (size_t i = start; i < end && i < start + kMembersPerGroup; ++i) {
            line += (i == start ? " record " : ", record ") + std::to_string(order[i]) + " " +
                    Quoted(names_[order[i]].text);
          }
          if (end - start > kMembersPerGroup) {
            line += " and " + std::to_string(end - start - kMembersPerGroup) + " more";
          }
          return line;
        });
      }
      start = end;
    }
  }

  DosFiles& files_;
  std::string directory_;
  quillo::DataFileNames dataFiles_;
  Findings findings_;
  std::string unreadable_;
  PafFile nameFile_, individualFile_, marriageFile_;
  std::vector<Name> names_;
  std::vector<uint8_t> used_;
};

}  // namespace

// A fuzz target defines QUILLO_CHECK_NO_MAIN, includes this file and runs a
// Checker over its own directory.
#ifndef QUILLO_CHECK_NO_MAIN
int main(int argc, char** argv) {
  quillo::UseExactStandardOutput();
  const int answered = quillo::AnswerInfoOptions(argc, argv, "quillo-check", kUsage);
  if (answered >= 0) return answered;
  if (argc != 2 || (argv[1][0] == '-' && argv[1][1] != '\0')) {
    std::fputs(kUsage, stderr);
    return kExitUnreadable;
  }
  std::unique_ptr<DosFiles> files = quillo::CreateHostFiles();
  std::string out, err;
  const int status = Checker(*files, argv[1]).Run(out, err);
  // The reason before the verdict, as a terminal shows both.
  std::fputs(out.substr(0, out.rfind('\n', out.size() - 2) + 1).c_str(), stdout);
  std::fflush(stdout);
  std::fputs(err.c_str(), stderr);
  std::fputs(out.substr(out.rfind('\n', out.size() - 2) + 1).c_str(), stdout);
  return status;
}
#endif
