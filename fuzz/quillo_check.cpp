// quillo-check on a database directory made from the input: NAME2.DAT,
// INDIV2.DAT and MARR2.DAT, each present only when the input holds its
// part; bit 0 of the first byte leaves the record of an unfinished swap
// (QUILLO.SWP) beside them. The tool's source is compiled into this target
// with its main() renamed, so its checker runs in this process.
//
// Beyond not crashing or hanging: the exit status is 2 exactly when a file
// is missing, the report is finding lines and then one summary line, the
// status says faults exactly when a fault line is there, and a database the
// checker calls sound is one the program loads.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "loading/loading.h"
#include "paf/paf.h"
#include "platform/backends.h"
#include "run/run.h"

#define main QuilloCheckMain
#include "tools/quillo-check.cpp"
#undef main

namespace {

using quillo::fuzz::Fail;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t newline = text.find('\n', start);
    if (newline == std::string::npos) Fail("report does not end its last line: " + text.substr(start));
    lines.push_back(text.substr(start, newline - start));
    start = newline + 1;
  }
  return lines;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The program's own verdict on the directory: phases 1 to 3 go through.
bool ProgramLoads(const quillo::fuzz::ScratchDir& dir) {
  std::unique_ptr<quillo::Platform> platform = quillo::fuzz::MakeKeylessPlatform();
  quillo::RunState run(*platform);
  quillo::fuzz::PrepareRun(run, dir);
  try {
    return quillo::LoadNames(run).goOn && quillo::CountIndividualUses(run).goOn &&
           quillo::CountMarriageUses(run).goOn;
  } catch (const quillo::fuzz::ScriptUsedUp&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static quillo::fuzz::ScratchDir dir;
  static std::unique_ptr<quillo::DosFiles> files = quillo::CreateHostFiles();
  const quillo::fuzz::FuzzInput input = quillo::fuzz::SplitInput(data, size);
  const std::optional<std::string> nameBytes = input.Part(0), individualBytes = input.Part(1),
                                   marriageBytes = input.Part(2);
  dir.Clear();
  dir.Put(quillo::kNameFile, nameBytes);
  dir.Put(quillo::kIndividualFile, individualBytes);
  dir.Put(quillo::kMarriageFile, marriageBytes);
  const bool swapRecord = input.options & 1;
  if (swapRecord) dir.Put(kSwapRecordFile, std::string("NAME2.DAT\r\n"));

  std::string out, err;
  const int status = Checker(*files, dir.Path()).Run(out, err);
  const bool missing = !nameBytes || !individualBytes || !marriageBytes;
  if (status != kExitSound && status != kExitFaults && status != kExitUnreadable) {
    Fail("exit status " + std::to_string(status));
  }
  if ((status == kExitUnreadable) != missing) {
    Fail("exit status " + std::to_string(status) + (missing ? " with a file missing" : " with every file there"));
  }

  const std::vector<std::string> lines = Lines(out);
  if (lines.empty() || !StartsWith(lines.back(), "quillo-check: ")) Fail("no summary line: " + out);
  bool faultLine = false;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (StartsWith(lines[i], "fault: ")) {
      faultLine = true;
    } else if (!StartsWith(lines[i], "note: ")) {
      Fail("neither a fault nor a note: " + lines[i]);
    }
  }
  if (status != kExitUnreadable && faultLine != (status == kExitFaults)) {
    Fail("exit status " + std::to_string(status) + (faultLine ? " with" : " without") + " fault lines");
  }
  if (swapRecord && status == kExitSound) Fail("an unfinished swap called sound");
  if (status == kExitUnreadable && err.empty()) Fail("an unreadable database without a message");

  if (status == kExitSound && !ProgramLoads(dir)) Fail("a database called sound that the program refuses");
  return 0;
}
