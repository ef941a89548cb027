// The real program under faults. Under strace every call it makes on the
// database's files fails in turn (ENOSPC, EIO, EDQUOT), or the process is
// killed just before each call that changes a file; and whole runs go into a
// file system too small for them. Whatever happens the original files
// survive whole as .DAT or .OLD, the .DAT files are untouched until the
// swap, the new data survive the swap, a run that was hurt does not say it
// finished, and a run that says it finished leaves exactly what a run
// without faults leaves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

extern char** environ;

namespace quillo::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kBases[] = {"NAME2", "INDIV2", "MARR2"};

// Every name the program may touch in the data directory. strace counts and
// fails only calls on these and on the directory itself, so the loader, the
// sanitizers and the test's own script and snapshot files are left alone,
// and the numbering is the same in every build.
const char* const kDataFiles[] = {"NAME2.DAT",  "NAME2.NEW",  "NAME2.OLD",   "INDIV2.DAT",
                                  "INDIV2.NEW", "INDIV2.OLD", "MARR2.DAT",   "MARR2.NEW",
                                  "MARR2.OLD",  "CHANGES.LST", "QUILLO.DCT", "QUILLO.PFX",
                                  "QUILLO.SWP", "QUILLO.LCK"};

// The calls failed in turn: those of the file services, in every form a libc
// may use for them, and whatever else the run without faults makes on the
// files.
const char* const kFailedCalls[] = {"openat",  "open",     "creat",     "read",      "pread64",
                                    "readv",   "write",    "pwrite64",  "writev",    "fsync",
                                    "fdatasync", "close",  "rename",    "renameat",  "renameat2",
                                    "unlink",  "unlinkat", "ftruncate", "newfstatat", "getdents64"};

// Calls that change nothing on disk; the kills go before every other call.
// sync_file_range only starts writing out what is written already: the
// fsync after it is what the data rely on.
const std::set<std::string> kReadOnlyCalls = {"read",       "pread64", "readv",  "preadv",
                                              "newfstatat", "fstat",   "stat",   "lstat",
                                              "statx",      "getdents64", "lseek", "access",
                                              "faccessat",  "faccessat2", "readlink", "sync_file_range"};

// An error the call returns, or a signal that arrives as it is made.
struct FaultKind {
  const char* name;
  int error;
  int signal = 0;
  std::string Injection() const {
    return error ? std::string("error=") + name : std::string("signal=") + (name + 3);
  }
};
const FaultKind kKill = {"SIGKILL", 0, SIGKILL};
// The signals the swap holds off: one that arrives inside it takes effect
// only once all three files are in place.
const FaultKind kInterrupts[] = {{"SIGTERM", 0, SIGTERM}, {"SIGHUP", 0, SIGHUP}, {"SIGINT", 0, SIGINT}};
const FaultKind kErrors[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO}, {"EDQUOT", EDQUOT}};

// A sanitizer build makes each run some ten times slower. The three errors
// take the same paths through the program, so there every call fails with
// EIO only; the normal build sweeps all three.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Where a call falls in the run.
enum Group { kReading, kRewriting, kNameTable, kSwap, kEnding, kGroupCount };
const char* const kGroupTitles[] = {
    "phases 1 to 6 (loading, editing, renumbering)", "phases 7 and 8 (INDIV2.NEW, MARR2.NEW)",
    "phases 9 to 12 (NAME2.NEW)", "the swap", "after the swap"};
const char* const kGroupNames[] = {"LoadingAndEditing", "NewIndividualsAndMarriages",
                                   "NewNameTable", "Swap", "AfterTheSwap"};

using Files = std::map<std::string, std::string>;

std::string Get(const Files& files, const std::string& name) {
  auto it = files.find(name);
  return it == files.end() ? std::string("\x01(missing)") : it->second;
}

bool Has(const Files& files, const std::string& name) { return files.count(name) != 0; }

std::string Clip(const std::string& text, size_t length) {
  return text.size() <= length ? text : text.substr(0, length) + "...";
}

// A small table with a prefix list, a dictionary line and a backup of an
// earlier run. Sorted the list reads ADAMS, Brown, Name, Smith, van Dyke,
// Young, Zed; the script replaces Smith by Brown, re-capitalizes Young (a
// dictionary line) and deletes Zed, proceeds, confirms the review,
// then snaps and answers the failure message of a fault late in the run. The
// first snap shows whether the directory test failed and asked to try again.
Files OriginalFiles() {
  Files files;
  files["NAME2.DAT"] = NameTableBytes({"NAME", "adams", "Brown", "Smith", "VAN DYKE", "Young", "Zed"});
  files["INDIV2.DAT"] = IndividualBytes({{{2, 4, 5}}, {{6, 3}}, {{4, 4, 7}, true}, {{1, 5}}, {{7}}});
  files["MARR2.DAT"] = MarriageBytes({{{3, 4, 5, 6, 2}}, {{5, 7}}});
  for (const char* base : kBases) files[std::string(base) + ".OLD"] = "a backup of an earlier run";
  files["QUILLO.DCT"] = "ADAMS\r\n";
  files["QUILLO.PFX"] = "van\r\n";
  return files;
}

constexpr char kEditingScript[] =
    "key F1\nsnap\nkey 0\n"
    "key Down\nkey Down\nkey Down\nkey Enter\ntype Brown\nkey Enter\n"
    "key Down\nkey Down\nkey Enter\ntype YOUNG\nkey Enter\n"
    "key Down\nkey Del\n"
    "key Esc\nkey Esc\nsnap\nkey Enter\n";

// Files larger than the 64 KiB the file services buffer, so that writes
// also fail in the middle of a file and not only when it is flushed: 3400
// names of which every 34th is unused (dropped, so every reference after it
// changes), 826 individuals and 2400 marriages. The user proceeds without
// edits.
Files LargeFiles() {
  std::vector<std::string> names = {"NAME"};
  std::vector<uint16_t> used = {1};
  for (int k = 2; k <= 3400; ++k) {
    std::string name = "Name";
    for (int v = k; v > 0; v /= 26) name += static_cast<char>('a' + v % 26);
    names.push_back(name);
    if (k % 34 != 0) used.push_back(static_cast<uint16_t>(k));
  }
  std::vector<FixtureRecord> individuals, marriages;
  for (size_t i = 0; i < used.size() / 4 + 1; ++i) {
    FixtureRecord record;
    for (size_t f = 0; f < 4; ++f) record.names.push_back(used[(i * 4 + f) % used.size()]);
    individuals.push_back(record);
  }
  for (size_t m = 0; m < 2400; ++m) marriages.push_back({{used[(m * 7) % used.size()]}});
  Files files;
  files["NAME2.DAT"] = NameTableBytes(names);
  files["INDIV2.DAT"] = IndividualBytes(individuals);
  files["MARR2.DAT"] = MarriageBytes(marriages);
  return files;
}

constexpr char kProceedScript[] = "key F1\nsnap\nkey 0\nkey Esc\nsnap\nkey Enter\n";

struct Fixture {
  const char* name;
  Files (*files)();
  const char* script;
};
const Fixture kSmall = {"Small", OriginalFiles, kEditingScript};
const Fixture kLarge = {"Large", LargeFiles, kProceedScript};

// --- Processes -----------------------------------------------------------

// posix_spawn, not fork: the cases run on several threads.
int Spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
          const std::string& outputPath) {
  std::vector<std::string> envStore;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const size_t eq = text.find('=');
    if (eq != std::string::npos && env.count(text.substr(0, eq))) continue;
    envStore.push_back(text);
  }
  for (const auto& [key, value] : env) envStore.push_back(key + "=" + value);
  std::vector<char*> envp, argv;
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStore = args;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

std::string FindStrace() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"})
    if (access(path, X_OK) == 0) return path;
  return "";
}

struct Stamp {
  bool exists = false;
  off_t size = 0;
  timespec mtime{};
};

Stamp StampOf(const std::string& path) {
  struct stat info;
  Stamp stamp;
  if (::stat(path.c_str(), &info) != 0) return stamp;
  stamp.exists = true;
  stamp.size = info.st_size;
  stamp.mtime = info.st_mtim;
  return stamp;
}

bool SameStamp(const Stamp& a, const Stamp& b) {
  return a.exists == b.exists && a.size == b.size && a.mtime.tv_sec == b.mtime.tv_sec &&
         a.mtime.tv_nsec == b.mtime.tv_nsec;
}

Files ReadDirectory(const fs::path& dir) {
  Files files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
  return files;
}

// One run of quillo on a fresh copy of the database, under `strace` unless
// that is empty.
struct RunResult {
  int status = -1;
  std::string log;     // strace's log
  std::string output;  // the program's and strace's own output
  std::vector<Snapshot> snaps;
  Files files;                       // the data directory afterwards
  std::map<std::string, Stamp> before, after;  // of the .DAT files
  std::string dataDir;
};

// Under strace only the calls on the data files count, unless `everyCall`.
RunResult RunOnCopy(const Files& original, const std::string& script, const std::string& strace,
                    const std::vector<std::string>& straceArgs, const fs::path* dataDir = nullptr,
                    bool everyCall = false) {
  TempDir scratch("quillo-faults");
  const fs::path dir = dataDir ? *dataDir : scratch.Path() / "DB";
  fs::create_directories(dir);
  for (const auto& [name, bytes] : original) WriteFileBytes((dir / name).string(), bytes);
  WriteFileBytes(scratch.File("script"), script);

  RunResult run;
  run.dataDir = dir.string();
  for (const char* base : kBases) {
    const std::string dat = std::string(base) + ".DAT";
    run.before[dat] = StampOf((dir / dat).string());
  }
  std::vector<std::string> args;
  if (!strace.empty()) {
    args = {strace, "-f", "-y", "-o", scratch.File("log")};
    for (const std::string& a : straceArgs) args.push_back(a);
    if (!everyCall) {
      args.push_back("-P");
      args.push_back(dir.string());
      for (const char* name : kDataFiles) {
        args.push_back("-P");
        args.push_back((dir / name).string());
      }
    }
  }
  args.push_back(BinaryDir() + "/quillo");
  // A drive letter maps straight onto the directory, so no directory above
  // it is searched.
  args.push_back("Q:\\");
  std::map<std::string, std::string> env = {{"QUILLO_DISPLAY", "headless"},
                                            {"QUILLO_INPUT", scratch.File("script")},
                                            {"QUILLO_SNAPSHOT", scratch.File("snaps")},
                                            {"QUILLO_DRIVE_Q", dir.string()}};
  if (!strace.empty()) {
    // The leak checker of a sanitizer build cannot work under ptrace.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env["ASAN_OPTIONS"] = (asan && *asan ? std::string(asan) + ":" : std::string()) + "detect_leaks=0";
  }
  run.status = Spawn(args, env, scratch.File("out"));
  run.log = ReadFileBytes(scratch.File("log"));
  run.output = ReadFileBytes(scratch.File("out"));
  run.snaps = ParseSnapshots(ReadFileBytes(scratch.File("snaps")));
  run.files = ReadDirectory(dir);
  for (const auto& [dat, stamp] : run.before) run.after[dat] = StampOf((dir / dat).string());
  return run;
}

// --- The run without faults ----------------------------------------------

struct Call {
  std::string name;
  std::string text;
};

std::vector<Call> ParseCalls(const std::string& log) {
  std::vector<Call> calls;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    size_t at = 0;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
    while (at < line.size() && line[at] == ' ') ++at;
    const size_t paren = line.find('(', at);
    if (paren == std::string::npos || line.compare(at, 3, "+++") == 0 || line.compare(at, 3, "---") == 0 ||
        line.find("resumed>") != std::string::npos)
      continue;
    calls.push_back({line.substr(at, paren - at), line.substr(at)});
  }
  return calls;
}

// A path ending in the name, or the name alone beside a directory's
// descriptor, as the *at calls take it.
bool Mentions(const std::string& text, const std::string& name) {
  return text.find("/" + name) != std::string::npos || text.find("\"" + name + "\"") != std::string::npos;
}

// True when the call names no data file but those allowed (a call on the
// directory alone names none).
bool MentionsOnly(const std::string& text, const std::set<std::string>& allowed) {
  for (const char* name : kDataFiles)
    if (!allowed.count(name) && Mentions(text, name)) return false;
  return true;
}

bool ChangesFiles(const Call& call) {
  if (kReadOnlyCalls.count(call.name)) return false;
  if (call.name == "openat" || call.name == "open")
    return call.text.find("O_WRONLY") != std::string::npos || call.text.find("O_RDWR") != std::string::npos ||
           call.text.find("O_CREAT") != std::string::npos || call.text.find("O_TRUNC") != std::string::npos;
  return true;
}

// A failure of this call loses the run's work or the user's data unless the
// run stops: a write, flush, close, rename or delete of the PAF files, or a
// flush of their directory. The program must not carry on as if it had
// worked, even where the data happen to be in place after an injected error.
bool MustStop(const Call& call) {
  if (!ChangesFiles(call)) return false;
  bool onPaf = false, onNew = false;
  for (const char* base : kBases) {
    for (const char* ext : {".DAT", ".OLD", ".NEW"}) onPaf |= Mentions(call.text, std::string(base) + ext);
    onNew |= Mentions(call.text, std::string(base) + ".NEW");
  }
  if (call.name == "fsync" || call.name == "fdatasync") return onPaf || MentionsOnly(call.text, {});
  // Closing a file that was only read loses nothing.
  if (call.name == "close") return onNew;
  return onPaf;
}

// One injection: the `number`-th call of `call` fails or meets a signal.
struct Case {
  std::string call;
  int number = 0;
  Group group = kReading;
  std::string text;  // the call as the run without faults made it
  bool beforeRename = true;  // no file has moved yet
  bool held = false;         // inside the swap's hold on signals
};

struct Reference {
  std::string skip;  // why the tests cannot run here
  std::string strace;
  std::string script;
  Files original, finished;
  // What a run leaves when the prefix list cannot be read: the program then
  // capitalizes as without one.
  Files finishedWithoutPrefixes;
  std::vector<Call> calls;
  std::vector<Group> groups;  // of each call
  std::vector<bool> held;     // made while the program holds signals off
  std::map<std::string, int> counts;
  std::set<std::string> failedCalls;
  std::set<std::string> unknownFiles;  // touched in the data directory, not in kDataFiles
  int finishedStatus = -1;
  std::string finishedOutput;
  std::string checkOutput;
  int checkStatus = -1;

  // Every call of the sweep for one group, in order.
  std::vector<Case> CasesIn(Group group, bool changesOnly) const {
    std::vector<Case> cases;
    std::map<std::string, int> seen;
    bool renamed = false;
    for (size_t i = 0; i < calls.size(); ++i) {
      const int number = ++seen[calls[i].name];
      const bool before = !renamed;
      renamed |= calls[i].name.rfind("rename", 0) == 0;
      const bool held = i < this->held.size() && this->held[i];
      if (groups[i] != group) continue;
      if (changesOnly ? !ChangesFiles(calls[i]) : !failedCalls.count(calls[i].name)) continue;
      cases.push_back({calls[i].name, number, group, calls[i].text, before, held});
    }
    return cases;
  }
};

std::vector<Group> GroupCalls(const std::vector<Call>& calls, std::string& problem) {
  const size_t n = calls.size();
  auto first = [&](auto&& pred, size_t from) {
    for (size_t i = from; i < n; ++i)
      if (pred(calls[i])) return i;
    return n;
  };
  size_t rewriting = first([](const Call& c) { return Mentions(c.text, "INDIV2.NEW"); }, 0);
  // Phase 7 begins by opening INDIV2.DAT, before INDIV2.NEW is named.
  while (rewriting > 0 && rewriting < n && MentionsOnly(calls[rewriting - 1].text, {"INDIV2.DAT"})) --rewriting;
  size_t nameTable = first([](const Call& c) { return Mentions(c.text, "NAME2.NEW"); }, rewriting);
  while (nameTable > rewriting && nameTable < n && MentionsOnly(calls[nameTable - 1].text, {})) --nameTable;
  size_t swap = first([](const Call& c) { return c.name == "close" && c.text.find("NAME2.NEW>") != std::string::npos; },
                      nameTable);
  if (swap < n) ++swap;
  size_t lastRename = n;
  for (size_t i = 0; i < n; ++i)
    if (calls[i].name.rfind("rename", 0) == 0) lastRename = i;
  size_t ending = lastRename;
  if (lastRename < n) {
    // The swap ends when the directory is flushed and closed.
    const size_t flush = first([](const Call& c) { return c.name == "fsync"; }, lastRename);
    ending = first([](const Call& c) { return c.name == "close"; }, flush) + 1;
  }
  if (rewriting >= n || nameTable >= n || swap >= n || lastRename >= n || ending > n)
    problem = "the run without faults did not write and swap the files as expected";
  std::vector<Group> groups(n);
  for (size_t i = 0; i < n; ++i)
    groups[i] = i < rewriting ? kReading : i < nameTable ? kRewriting : i < swap ? kNameTable
                : i < ending ? kSwap : kEnding;
  return groups;
}

Reference BuildReference(const Fixture& fixture) {
  Reference ref;
  ref.strace = FindStrace();
  if (ref.strace.empty()) {
    ref.skip = "strace is not installed, so no fault can be injected";
    return ref;
  }
  ref.original = fixture.files();
  ref.script = fixture.script;
  // A probe: strace may be present but forbidden to trace (no ptrace).
  RunResult probe = RunOnCopy(ref.original, ref.script, ref.strace, {"-e", "inject=openat:error=EIO:when=1"});
  if (probe.log.find("(INJECTED)") == std::string::npos) {
    ref.skip = "strace cannot trace or inject faults here: " + probe.output.substr(0, 300);
    return ref;
  }
  RunResult run = RunOnCopy(ref.original, ref.script, ref.strace, {});
  ref.finishedStatus = run.status;
  ref.finishedOutput = run.output;
  ref.finished = run.files;
  ref.calls = ParseCalls(run.log);
  std::string problem;
  ref.groups = GroupCalls(ref.calls, problem);
  for (const Call& call : ref.calls) ++ref.counts[call.name];
  for (const char* name : kFailedCalls) ref.failedCalls.insert(name);
  for (const auto& [name, count] : ref.counts) ref.failedCalls.insert(name);
  if (!problem.empty()) {
    ref.finishedOutput += "\n" + problem;
    if (ref.finishedStatus == 0) ref.finishedStatus = -2;
  }

  if (Has(ref.original, "QUILLO.PFX")) {
    Files withoutPrefixes = ref.original;
    withoutPrefixes.erase("QUILLO.PFX");
    RunResult plain = RunOnCopy(withoutPrefixes, ref.script, "", {});
    ref.finishedWithoutPrefixes = plain.files;
    ref.finishedWithoutPrefixes["QUILLO.PFX"] = ref.original.at("QUILLO.PFX");
  }

  // Every name the program touches in the data directory must be one the
  // sweeps watch, or calls on it would go unfailed. The same run shows
  // where the program holds signals off, among the calls on the files.
  RunResult everything = RunOnCopy(ref.original, ref.script, ref.strace, {}, nullptr, true);
  bool holding = false;
  for (const Call& call : ParseCalls(everything.log)) {
    if (call.name == "rt_sigprocmask" && call.text.find("TERM") != std::string::npos) {
      if (call.text.find("SIG_BLOCK") != std::string::npos) holding = true;
      if (call.text.find("SIG_UNBLOCK") != std::string::npos) holding = false;
      continue;
    }
    const std::string& t = call.text;
    for (size_t at = t.find(everything.dataDir); at != std::string::npos; at = t.find(everything.dataDir, at + 1)) {
      const char next = at + everything.dataDir.size() < t.size() ? t[at + everything.dataDir.size()] : '\0';
      if (next == '/' || next == '>' || next == '"') {
        ref.held.push_back(holding);
        break;
      }
    }
  }
  if (ref.held.size() != ref.calls.size()) {
    ref.finishedOutput += "\nthe calls on the files of two runs without faults do not match: " +
                          std::to_string(ref.held.size()) + " and " + std::to_string(ref.calls.size());
    if (ref.finishedStatus == 0) ref.finishedStatus = -2;
  }
  const std::string prefix = everything.dataDir + "/";
  for (size_t at = everything.log.find(prefix); at != std::string::npos;
       at = everything.log.find(prefix, at + 1)) {
    size_t end = at + prefix.size();
    while (end < everything.log.size() && (std::isalnum(static_cast<unsigned char>(everything.log[end])) ||
                                           std::strchr("._-$~", everything.log[end])))
      ++end;
    const std::string name = everything.log.substr(at + prefix.size(), end - at - prefix.size());
    if (!name.empty() && std::find_if(std::begin(kDataFiles), std::end(kDataFiles), [&](const char* known) {
                           return name == known;
                         }) == std::end(kDataFiles))
      ref.unknownFiles.insert(name);
  }

  // The finished database, checked where it stands.
  TempDir checked("quillo-faults-check");
  for (const auto& [name, bytes] : ref.finished) WriteFileBytes(checked.File(name), bytes);
  ProcessResult check = RunProgram("quillo-check", {checked.Path().string()});
  ref.checkStatus = check.status;
  ref.checkOutput = check.out + check.err;
  return ref;
}

const Reference& SharedReference(const Fixture& fixture) {
  static const Reference small = BuildReference(kSmall);
  if (&fixture == &kSmall) return small;
  static const Reference large = BuildReference(kLarge);
  return large;
}

// --- Judging one run -----------------------------------------------------

std::string ScreenText(const Snapshot& snap) {
  std::string text;
  for (const std::string& row : snap.rows) text += row;
  return text;
}

// The failure screen a late fault must leave before its key.
std::optional<std::string> FailureScreen(const RunResult& run) {
  for (const Snapshot& snap : run.snaps) {
    std::string text = ScreenText(snap);
    if (text.find("Hit any key to continue.") != std::string::npos) return text;
  }
  return std::nullopt;
}

// Which of the two sets of data the .DAT files hold: all old, all new, or
// a mix that only the swap record can sort out.
enum class DatState { kOld, kNew, kMixed };

DatState DatStateOf(const Files& files, const Files& original, const Files& finished) {
  bool allOld = true, allNew = true;
  for (const char* base : kBases) {
    const std::string dat = std::string(base) + ".DAT";
    allOld &= Get(files, dat) == original.at(dat);
    allNew &= Get(files, dat) == finished.at(dat);
  }
  return allOld ? DatState::kOld : allNew ? DatState::kNew : DatState::kMixed;
}

// After a swap cut short the record of the swap lets quillo-restore bring
// either database back whole: the old one, and with --finish the new one,
// even when the record itself was cut short while it was written.
void JudgeRecovery(const Reference& ref, const RunResult& run, std::vector<std::string>& broken) {
  const bool recorded = Has(run.files, "QUILLO.SWP");
  const DatState state = DatStateOf(run.files, ref.original, ref.finished);
  if (state == DatState::kMixed && !recorded)
    broken.push_back("the .DAT files are part old, part new, and there is no QUILLO.SWP to sort them out");
  const std::string restore = BinaryDir() + "/quillo-restore";
  if (!recorded || access(restore.c_str(), X_OK) != 0) return;
  for (const bool finish : {false, true}) {
    TempDir copy("quillo-faults-restore");
    for (const auto& [name, bytes] : run.files) WriteFileBytes(copy.File(name), bytes);
    std::vector<std::string> args = {restore};
    if (finish) args.push_back("--finish");
    args.push_back(copy.Path().string());
    const int status = Spawn(args, {}, copy.Path().string() + ".out");
    const std::string output = ReadFileBytes(copy.Path().string() + ".out");
    std::remove((copy.Path().string() + ".out").c_str());
    const Files after = ReadDirectory(copy.Path());
    const DatState got = DatStateOf(after, ref.original, ref.finished);
    const char* command = finish ? "quillo-restore --finish" : "quillo-restore";
    if (status != 0 || got != (finish ? DatState::kNew : DatState::kOld) || Has(after, "QUILLO.SWP"))
      broken.push_back(std::string(command) + " (status " + std::to_string(status) + ") did not bring back the " +
                       (finish ? "new" : "old") + " database: " + Clip(output, 300));
  }
}

// The rules of the fault tests; each broken rule is one line.
std::vector<std::string> Judge(const Reference& ref, const RunResult& run, const Case& where,
                               const FaultKind& kind) {
  const Group group = where.group;
  std::vector<std::string> broken;
  const bool signalled = kind.signal != 0;
  // A signal other than SIGKILL lets the call it meets be made first; one
  // that is held off lets the swap finish before it takes effect.
  const bool caught = signalled && kind.signal != SIGKILL;
  const bool held = caught && where.held;
  const bool injected = signalled ? run.log.find(std::string("--- ") + kind.name) != std::string::npos ||
                                   run.log.find(std::string("killed by ") + kind.name) != std::string::npos
                             : run.log.find("(INJECTED)") != std::string::npos;
  if (!injected) broken.push_back("the log shows no injection, so the count of calls is off");
  if (signalled && run.status != 128 + kind.signal)
    broken.push_back("status " + std::to_string(run.status) + ", not ended by " + kind.name);
  if (!signalled && run.status >= 128) broken.push_back("crashed with signal " + std::to_string(run.status - 128));
  // A directory test that failed asks the user to try again and takes a key,
  // so the rest of the script is read as other input than meant.
  bool retried = false;
  for (const Snapshot& snap : run.snaps)
    retried |= ScreenText(snap).find("Hit any key to try again") != std::string::npos;
  if (!signalled && !retried && run.status != 0 && run.status != 2 && run.status < 128)
    broken.push_back("exit status " + std::to_string(run.status) + " where a failure gives 2");
  if (!signalled && run.status == 0 && MustStop({where.call, where.text}))
    broken.push_back("exit 0 although this failure stops the run");

  for (const char* base : kBases) {
    const std::string dat = std::string(base) + ".DAT", old = std::string(base) + ".OLD",
                      fresh = std::string(base) + ".NEW";
    const std::string& h0 = ref.original.at(dat);
    const std::string& h1 = ref.finished.at(dat);
    if (Get(run.files, dat) != h0 && Get(run.files, old) != h0)
      broken.push_back("the original " + dat + " is neither " + dat + " nor " + old);
    if (run.status == 0) continue;  // judged as a whole below
    if (held) {
      if (Get(run.files, dat) != h1 || Get(run.files, old) != h0 || Has(run.files, fresh))
        broken.push_back("a signal held off in the swap, but " + dat + " is not the new data with " + old +
                         " the old");
      continue;
    }
    if (group <= kNameTable || (where.beforeRename && !(caught && where.call.rfind("rename", 0) == 0))) {
      if (Get(run.files, dat) != h0 || !SameStamp(run.before.at(dat), run.after.at(dat)))
        broken.push_back(dat + " was touched before the swap");
    }
    if (group == kSwap) {
      if (Get(run.files, dat) != h1 && Get(run.files, fresh) != h1)
        broken.push_back("the new data of " + dat + " are neither " + dat + " nor " + fresh);
    } else if (group == kEnding && Get(run.files, dat) != h1) {
      broken.push_back(dat + " is not the new data after the swap");
    }
  }

  if (run.status == 0 && !retried) {
    // The program takes a prefix list it cannot read as an empty one.
    const bool onPrefixes = Mentions(where.text, "QUILLO.PFX");
    const Files& expected =
        onPrefixes && Get(run.files, "NAME2.DAT") == Get(ref.finishedWithoutPrefixes, "NAME2.DAT")
            ? ref.finishedWithoutPrefixes
            : ref.finished;
    for (const char* base : kBases)
      for (const char* ext : {".DAT", ".OLD", ".NEW"}) {
        const std::string name = std::string(base) + ext;
        if (Has(run.files, name) != Has(expected, name) || Get(run.files, name) != Get(expected, name))
          broken.push_back("exit 0, but " + name + " is not what the run without faults leaves");
      }
    if (Get(run.files, "QUILLO.DCT") != Get(expected, "QUILLO.DCT"))
      broken.push_back("exit 0, but QUILLO.DCT lacks the capitalization the user made");
  }

  // A failure after the editor has its screen: the system's reason and,
  // inside the swap, where the old and the new data now are.
  if (!signalled && run.status == 2 && group >= kRewriting && group <= kSwap) {
    std::optional<std::string> screen = FailureScreen(run);
    if (!screen) {
      broken.push_back("exit 2 without a failure message");
    } else {
      if (screen->find(std::strerror(kind.error)) == std::string::npos)
        broken.push_back("the message does not give the reason \"" + std::string(std::strerror(kind.error)) +
                         "\": " + *screen);
      static const std::regex kHolds(R"(([A-Z0-9]+\.[A-Z]+) holds the old data, ([A-Z0-9]+\.[A-Z]+) the new\.)");
      int lines = 0;
      for (std::sregex_iterator it(screen->begin(), screen->end(), kHolds), end; it != end; ++it) {
        ++lines;
        const std::string oldHolder = (*it)[1], newHolder = (*it)[2];
        const std::string dat = oldHolder.substr(0, oldHolder.find('.')) + ".DAT";
        if (!ref.original.count(dat)) continue;
        if (Get(run.files, oldHolder) != ref.original.at(dat))
          broken.push_back("the message says " + oldHolder + " holds the old data; it does not");
        if (Get(run.files, newHolder) != ref.finished.at(dat))
          broken.push_back("the message says " + newHolder + " holds the new data; it does not");
      }
      const bool swapBegun = Has(run.files, "NAME2.OLD") && Get(run.files, "NAME2.OLD") == ref.original.at("NAME2.DAT");
      if (swapBegun && lines != 3) broken.push_back("the swap had begun but the message does not say where the data are");
    }
  }
  if (held && Has(run.files, "QUILLO.SWP")) broken.push_back("the swap was done, but QUILLO.SWP is still there");
  if (run.status != 0 && group == kSwap && !held) JudgeRecovery(ref, run, broken);
  return broken;
}

// --- Running many cases ----------------------------------------------------

template <class Work>
void ForEachInParallel(size_t count, Work&& work) {
  const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (size_t i = next++; i < count; i = next++) work(i);
    });
  for (std::thread& thread : pool) thread.join();
}

// Runs every case and reports every broken rule of every case in one
// message, with the call the run without faults made at that point.
void Sweep(const Reference& ref, const std::vector<Case>& cases, const FaultKind& kind, const std::string& what) {
  const auto start = Clock::now();
  std::vector<std::vector<std::string>> broken(cases.size());
  std::vector<int> statuses(cases.size());
  ForEachInParallel(cases.size(), [&](size_t i) {
    const Case& c = cases[i];
    const std::string inject = "inject=" + c.call + ":" + kind.Injection() + ":when=" + std::to_string(c.number);
    std::vector<std::string> straceArgs = {"-e", "trace=" + c.call, "-e", inject};
    // Stopping only at the traced call makes a run several times faster
    // (most of all in a sanitizer build); strace cannot deliver a signal so.
    if (kind.error) straceArgs.insert(straceArgs.begin(), "--seccomp-bpf");
    RunResult run = RunOnCopy(ref.original, ref.script, ref.strace, straceArgs);
    broken[i] = Judge(ref, run, c, kind);
    statuses[i] = run.status;
  });
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::map<int, int> byStatus;
  for (int status : statuses) ++byStatus[status];
  std::string tally;
  for (const auto& [status, count] : byStatus) tally += " " + std::to_string(count) + " x status " + std::to_string(status) + ",";
  tally.pop_back();
  std::printf("[  faults  ] %s, %s: %zu runs in %.1f s:%s\n", what.c_str(), kind.name, cases.size(), seconds,
              tally.c_str());
  // Each run's status beside the call it failed, for reading what the
  // program does at every point.
  if (std::getenv("QUILLO_FAULTS_VERBOSE"))
    for (size_t i = 0; i < cases.size(); ++i)
      std::printf("    status %d: %s #%d at %s\n", statuses[i], cases[i].call.c_str(), cases[i].number,
                  Clip(cases[i].text, 150).c_str());

  std::ostringstream report;
  size_t failing = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    if (broken[i].empty()) continue;
    ++failing;
    report << "\n" << cases[i].call << " #" << cases[i].number << " " << kind.name << " at "
           << Clip(cases[i].text, 110) << ":";
    for (const std::string& line : broken[i]) report << "\n    " << Clip(line, 400);
  }
  if (failing) ADD_FAILURE() << failing << " of " << cases.size() << " runs with " << kind.name << " in " << what
                             << " broke a rule:" << report.str();
}

// A fixture's run without faults and the sweeps over it; skipped, saying
// why, where strace cannot inject.
class FaultRuns : public ::testing::TestWithParam<const Fixture*> {
 protected:
  void SetUp() override {
    if (!SharedReference(*GetParam()).skip.empty()) GTEST_SKIP() << SharedReference(*GetParam()).skip;
  }
};

TEST_P(FaultRuns, WithoutFaultsTheRunFinishesWithASoundNewDatabase) {
  const Reference& ref = SharedReference(*GetParam());
  ASSERT_EQ(ref.finishedStatus, 0) << ref.finishedOutput;
  EXPECT_EQ(ref.checkStatus, 0) << ref.checkOutput;
  for (const char* base : kBases) {
    const std::string dat = std::string(base) + ".DAT";
    EXPECT_EQ(Get(ref.finished, std::string(base) + ".OLD"), ref.original.at(dat)) << base;
    EXPECT_FALSE(Has(ref.finished, std::string(base) + ".NEW")) << base;
    // The faults must have something to lose: every file changes.
    EXPECT_TRUE(Get(ref.finished, dat) != ref.original.at(dat)) << base;
  }
  EXPECT_FALSE(Has(ref.finished, "CHANGES.LST"));
  // The nine steps of the swap, from the first delete or rename of a PAF
  // file to the last rename, run with signals held off.
  size_t first = ref.calls.size(), last = 0;
  for (size_t i = 0; i < ref.calls.size(); ++i) {
    const Call& call = ref.calls[i];
    const bool moves = call.name.rfind("rename", 0) == 0 || call.name.rfind("unlink", 0) == 0;
    if (ref.groups[i] != kSwap || !moves || !MustStop(call)) continue;
    first = std::min(first, i);
    last = i;
  }
  EXPECT_LT(first, ref.calls.size()) << "no file moved in the swap";
  std::string unheld;
  for (size_t i = first; i <= last && i < ref.calls.size(); ++i)
    if (!ref.held[i]) unheld += "\n  " + Clip(ref.calls[i].text, 120);
  EXPECT_TRUE(unheld.empty()) << "calls of the swap made while a signal could stop it:" << unheld;
  std::string unknown;
  for (const std::string& name : ref.unknownFiles) unknown += " " + name;
  EXPECT_TRUE(unknown.empty()) << "the program touches files whose calls the sweeps do not fail:" << unknown;
  if (Has(ref.original, "QUILLO.PFX")) {
    EXPECT_TRUE(Get(ref.finished, "QUILLO.DCT") != Get(ref.original, "QUILLO.DCT"));
    EXPECT_TRUE(Get(ref.finished, "NAME2.DAT") != Get(ref.finishedWithoutPrefixes, "NAME2.DAT"))
        << "the prefix list must show in the result";
  }
}

// Each .NEW file's data reach the disk before its name does: after the last
// write to it and before its rename to .DAT the file is synced, so a power
// cut just after the swap cannot leave a .DAT whose blocks were never
// written.
TEST_P(FaultRuns, EveryNewFileIsSyncedAfterItsLastWriteAndBeforeItsRename) {
  const Reference& ref = SharedReference(*GetParam());
  ASSERT_EQ(ref.finishedStatus, 0) << ref.finishedOutput;
  auto onFile = [](const Call& call, const std::string& name) {
    return call.text.find("/" + name + ">") != std::string::npos;  // a descriptor strace -y names
  };
  for (const char* base : kBases) {
    const std::string fresh = std::string(base) + ".NEW", dat = std::string(base) + ".DAT";
    size_t rename = ref.calls.size();
    for (size_t i = 0; i < ref.calls.size() && rename == ref.calls.size(); ++i) {
      const Call& call = ref.calls[i];
      const size_t from = call.text.find(fresh + "\""), to = call.text.find(dat + "\"");
      if (call.name.rfind("rename", 0) == 0 && from != std::string::npos && to != std::string::npos && from < to)
        rename = i;
    }
    ASSERT_LT(rename, ref.calls.size()) << fresh << " is never renamed to " << dat;
    size_t lastWrite = ref.calls.size(), lastSync = ref.calls.size();
    for (size_t i = 0; i < rename; ++i) {
      const Call& call = ref.calls[i];
      if (!onFile(call, fresh)) continue;
      if (call.name.rfind("write", 0) == 0 || call.name.rfind("pwrite", 0) == 0) lastWrite = i;
      if (call.name == "fsync" || call.name == "fdatasync") lastSync = i;
    }
    ASSERT_LT(lastWrite, ref.calls.size()) << "no write to " << fresh << " seen";
    EXPECT_TRUE(lastSync < ref.calls.size() && lastSync > lastWrite)
        << fresh << " is renamed without a sync after its last write:\n  " << Clip(ref.calls[lastWrite].text, 120)
        << "\n  " << Clip(ref.calls[rename].text, 160);
  }
}

// The name dictionary costs one sync a run, not one a line: each
// re-capitalization's line is written as it is made, and the file is synced
// once, after its last line and before any new file is written.
TEST(NameDictionary, LinesAreWrittenAsMadeAndSyncedOnceBeforeTheNewFiles) {
  const Reference& ref = SharedReference(kSmall);
  if (!ref.skip.empty()) GTEST_SKIP() << ref.skip;
  // Sorted: ADAMS, Brown, Name, Smith, van Dyke, Young, Zed. Brown and Young
  // re-capitalized, Zed deleted after them.
  const std::string script =
      "key F1\nsnap\nkey 0\n"
      "key Down\nkey Enter\ntype BROWN\nkey Enter\n"
      "key Down\nkey Down\nkey Down\nkey Down\nkey Enter\ntype YOUNG\nkey Enter\n"
      "key Down\nkey Del\n"
      "key Esc\nkey Esc\nsnap\nkey Enter\n";
  const RunResult run = RunOnCopy(ref.original, script, ref.strace, {});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Get(run.files, "QUILLO.DCT"), "ADAMS\r\nBROWN\r\nYOUNG\r\n");
  const std::vector<Call> calls = ParseCalls(run.log);
  auto onFile = [](const Call& call, const std::string& name) {
    return call.text.find("/" + name + ">") != std::string::npos;  // a descriptor strace -y names
  };
  auto isWrite = [](const Call& call) {
    return call.name.rfind("write", 0) == 0 || call.name.rfind("pwrite", 0) == 0;
  };
  size_t writes = 0, syncs = 0, lastWrite = calls.size(), sync = calls.size(), firstNew = calls.size();
  for (size_t i = 0; i < calls.size(); ++i) {
    const Call& call = calls[i];
    if (onFile(call, "QUILLO.DCT") && isWrite(call)) ++writes, lastWrite = i;
    if (onFile(call, "QUILLO.DCT") && (call.name == "fsync" || call.name == "fdatasync")) ++syncs, sync = i;
    const bool toNew = onFile(call, "NAME2.NEW") || onFile(call, "INDIV2.NEW") || onFile(call, "MARR2.NEW");
    if (toNew && isWrite(call) && firstNew == calls.size()) firstNew = i;
  }
  EXPECT_EQ(writes, 2u) << "one write a line, as it is made";
  EXPECT_EQ(syncs, 1u);
  ASSERT_LT(lastWrite, calls.size());
  ASSERT_LT(firstNew, calls.size());
  EXPECT_TRUE(sync > lastWrite && sync < firstNew) << "the sync comes after the last line, before the new files";
}

// While the run holds its data directory, the directory is listed once, for
// every lookup of its files without regard to case, and no file in it is
// reached by walking the directory's path again: each is named beside the
// lock's handle on the directory.
TEST_P(FaultRuns, TheDirectoryIsListedOnceAndItsFilesReachedThroughItsLock) {
  const Reference& ref = SharedReference(*GetParam());
  ASSERT_EQ(ref.finishedStatus, 0) << ref.finishedOutput;
  static const std::regex kPathIntoTheDirectory(R"re("/[^"<>]*/DB/[^"]*")re");
  size_t listings = 0;
  std::string walked;
  for (const Call& call : ref.calls) {
    if (call.name == "getdents64" && call.text.find("= 0") != std::string::npos) ++listings;
    if (std::regex_search(call.text, kPathIntoTheDirectory)) walked += "\n" + Clip(call.text, 150);
  }
  EXPECT_EQ(listings, 1u);
  EXPECT_TRUE(walked.empty()) << "files reached by their path:" << walked;
}

// One past the last counted call of each kind the log shows no injection and
// the run finishes as without faults: the sweep missed no call.
TEST_P(FaultRuns, TheSweepReachesEveryCall) {
  const Reference& ref = SharedReference(*GetParam());
  ASSERT_EQ(ref.finishedStatus, 0) << ref.finishedOutput;
  std::vector<std::string> names(ref.failedCalls.begin(), ref.failedCalls.end());
  std::vector<std::string> problems(names.size());
  ForEachInParallel(names.size(), [&](size_t i) {
    const std::string& name = names[i];
    const int beyond = (ref.counts.count(name) ? ref.counts.at(name) : 0) + 1;
    RunResult run = RunOnCopy(ref.original, ref.script, ref.strace,
                              {"--seccomp-bpf", "-e", "trace=" + name, "-e",
                               "inject=" + name + ":error=EIO:when=" + std::to_string(beyond)});
    if (run.log.find("(INJECTED)") != std::string::npos)
      problems[i] = name + " #" + std::to_string(beyond) + " was still made";
    else if (run.status != 0 || run.files != ref.finished)
      problems[i] = name + ": status " + std::to_string(run.status) + " or files differ: " + Clip(run.output, 200);
  });
  std::string report;
  for (const std::string& p : problems)
    if (!p.empty()) report += "\n" + p;
  EXPECT_TRUE(report.empty()) << report;
  std::string counts;
  for (const auto& [name, count] : ref.counts) counts += " " + name + "=" + std::to_string(count);
  std::printf("[  faults  ] %s database, calls on its files:%s\n", GetParam()->name, counts.c_str());
}

INSTANTIATE_TEST_SUITE_P(Databases, FaultRuns, ::testing::Values(&kSmall, &kLarge),
                         [](const ::testing::TestParamInfo<const Fixture*>& info) {
                           return std::string(info.param->name);
                         });

struct SweepCase {
  const Fixture* fixture;
  Group group;
  FaultKind kind;
};

void PrintTo(const SweepCase& c, std::ostream* out) {
  *out << c.fixture->name << " database, " << kGroupTitles[c.group] << ", " << c.kind.name;
}

std::string SweepName(const ::testing::TestParamInfo<SweepCase>& info) {
  return std::string(info.param.fixture->name) + "_" + kGroupNames[info.param.group] + "_" + info.param.kind.name;
}

class Faults : public ::testing::TestWithParam<SweepCase> {
 protected:
  void SetUp() override {
    if (!SharedReference(*GetParam().fixture).skip.empty())
      GTEST_SKIP() << SharedReference(*GetParam().fixture).skip;
  }
  void SweepGroup() {
    const SweepCase& param = GetParam();
    const Reference& ref = SharedReference(*param.fixture);
    ASSERT_EQ(ref.finishedStatus, 0) << ref.finishedOutput;
    const std::vector<Case> cases = ref.CasesIn(param.group, param.kind.signal != 0);
    ASSERT_FALSE(cases.empty());
    Sweep(ref, cases, param.kind, std::string(param.fixture->name) + " database, " + kGroupTitles[param.group]);
  }
};

class FileErrors : public Faults {
 protected:
  void SetUp() override {
    if (kSanitized && GetParam().kind.error != EIO)
      GTEST_SKIP() << "a sanitizer build fails each call with EIO only; the normal build sweeps "
                   << GetParam().kind.name << " too";
    Faults::SetUp();
  }
};
class Kills : public Faults {};

TEST_P(FileErrors, EveryFailingCallKeepsTheDataAndIsReported) { SweepGroup(); }

TEST_P(Kills, AKillBeforeAnyChangeLeavesTheDataWhole) { SweepGroup(); }

class Interrupts : public Faults {
 protected:
  void SetUp() override {
    if (kSanitized && GetParam().kind.signal != SIGTERM)
      GTEST_SKIP() << "a sanitizer build sends SIGTERM only; the normal build sends " << GetParam().kind.name
                   << " too";
    Faults::SetUp();
  }
};

TEST_P(Interrupts, ASignalInTheSwapWaitsForItsEndAndOneBeforeItChangesNothing) { SweepGroup(); }

std::vector<SweepCase> ErrorCases() {
  std::vector<SweepCase> cases;
  for (const Fixture* fixture : {&kSmall, &kLarge})
    for (int g = 0; g < kGroupCount; ++g)
      for (const FaultKind& kind : kErrors) cases.push_back({fixture, static_cast<Group>(g), kind});
  return cases;
}

// Kills before every change from phase 7 on.
std::vector<SweepCase> KillCases() {
  std::vector<SweepCase> cases;
  for (const Fixture* fixture : {&kSmall, &kLarge})
    for (Group g : {kRewriting, kNameTable, kSwap, kEnding}) cases.push_back({fixture, g, kKill});
  return cases;
}

// The signals a user or a closing terminal sends: before every change of
// the swap with each of them, and with SIGTERM before the changes around it.
std::vector<SweepCase> InterruptCases() {
  std::vector<SweepCase> cases;
  for (const Fixture* fixture : {&kSmall, &kLarge}) {
    for (Group g : {kRewriting, kNameTable, kEnding}) cases.push_back({fixture, g, kInterrupts[0]});
    for (const FaultKind& kind : kInterrupts) cases.push_back({fixture, kSwap, kind});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Phases, FileErrors, ::testing::ValuesIn(ErrorCases()), SweepName);
INSTANTIATE_TEST_SUITE_P(Phases, Kills, ::testing::ValuesIn(KillCases()), SweepName);
INSTANTIATE_TEST_SUITE_P(Phases, Interrupts, ::testing::ValuesIn(InterruptCases()), SweepName);

// --- A disk too small ------------------------------------------------------

// A tmpfs of a given size, mounted for the life of the object.
class SmallDisk {
 public:
  explicit SmallDisk(long bytes) {
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", dir_.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
      error_ = errno;
  }
  ~SmallDisk() {
    if (error_ == 0) ::umount2(dir_.Path().c_str(), MNT_DETACH);
  }
  int Error() const { return error_; }
  fs::path Path() const { return dir_.Path(); }

 private:
  TempDir dir_{"quillo-faults-disk"};
  int error_ = 0;
};

constexpr long kPage = 4096;

long PagesOf(const Files& files) {
  long pages = 0;
  for (const auto& [name, bytes] : files) pages += (static_cast<long>(bytes.size()) + kPage - 1) / kPage;
  return pages;
}

// The large database on disks from one just big enough for the original
// files, a page at a time, up to one with room for the new ones.
TEST(DiskFull, EverySizeFromTooSmallToEnoughKeepsTheDataWhole) {
  {
    SmallDisk probe(64 * kPage);
    if (probe.Error() != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(probe.Error())
                   << "); the disk-full runs need the right to mount";
  }
  const Files original = LargeFiles();
  const RunResult plain = RunOnCopy(original, kProceedScript, "", {});
  ASSERT_EQ(plain.status, 0) << plain.output;
  const Files& finished = plain.files;

  const long first = PagesOf(original), last = first + PagesOf(finished) + 4;
  const auto start = Clock::now();
  long finishedAt = 0;
  int runs = 0;
  std::string report;
  for (long pages = first; pages <= last && (finishedAt == 0 || pages < finishedAt + 3); ++pages) {
    SmallDisk disk(pages * kPage);
    ASSERT_EQ(disk.Error(), 0) << std::strerror(disk.Error());
    const fs::path dir = disk.Path() / "DB";
    RunResult run = RunOnCopy(original, kProceedScript, "", {}, &dir);
    ++runs;
    std::vector<std::string> broken;
    if (run.status == 0) {
      if (finishedAt == 0) finishedAt = pages;
      for (const auto& [name, bytes] : finished)
        if (Get(run.files, name) != bytes) broken.push_back("exit 0, but " + name + " is not the new data");
      ProcessResult check = RunProgram("quillo-check", {dir.string()});
      if (check.status != 0) broken.push_back("quillo-check: " + Clip(check.out + check.err, 300));
    } else {
      if (finishedAt != 0) broken.push_back("a larger disk than one where the run finished failed");
      if (run.status != 2) broken.push_back("exit status " + std::to_string(run.status) + " where a failure gives 2");
      const bool swapBegun = Has(run.files, "NAME2.OLD");
      for (const char* base : kBases) {
        const std::string dat = std::string(base) + ".DAT";
        if (Get(run.files, dat) != original.at(dat) && Get(run.files, std::string(base) + ".OLD") != original.at(dat))
          broken.push_back("the original " + dat + " is lost");
        if (!swapBegun && (Get(run.files, dat) != original.at(dat) || !SameStamp(run.before.at(dat), run.after.at(dat))))
          broken.push_back(dat + " was touched before the swap");
        if (swapBegun && Get(run.files, dat) != finished.at(dat) && Get(run.files, std::string(base) + ".NEW") != finished.at(dat))
          broken.push_back("the new data of " + dat + " are lost in the swap");
      }
      std::optional<std::string> screen = FailureScreen(run);
      if (!screen || screen->find(std::strerror(ENOSPC)) == std::string::npos)
        broken.push_back("no message that the disk is full: " + Clip(screen.value_or(run.output), 300));
    }
    if (broken.empty()) continue;
    report += "\n" + std::to_string(pages) + " pages:";
    for (const std::string& line : broken) report += "\n    " + line;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("[  faults  ] disk full: %d runs on %ld to %ld pages in %.1f s, finished from %ld pages\n", runs,
              first, first + runs - 1, seconds, finishedAt);
  EXPECT_NE(finishedAt, 0) << "the run never finished, even with room for the old and the new files";
  EXPECT_GT(finishedAt, first) << "no size was too small";
  EXPECT_TRUE(report.empty()) << report;
}

}  // namespace
}  // namespace quillo::test
