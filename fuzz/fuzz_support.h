// Shared pieces of the fuzz targets: the input cut into files, one scratch
// directory per fuzzing process, and a headless platform whose script is
// used up at once, so a screen that waits for a key ends the input.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "run/run.h"
#include "ui/ui.h"

namespace quillo::fuzz {

// Between the files of one input. Long enough never to turn up by chance,
// short enough for the fuzzer to learn from the comparisons it sees.
inline constexpr std::string_view kFileSeparator = "@FILE@";

// The input after its first byte (the options), cut at each separator. A
// part that is not there stands for a file that is not there.
struct FuzzInput {
  uint8_t options = 0;
  std::vector<std::string> parts;
  std::optional<std::string> Part(size_t i) const {
    if (i < parts.size()) return parts[i];
    return std::nullopt;
  }
};

inline FuzzInput SplitInput(const uint8_t* data, size_t size) {
  FuzzInput input;
  if (size == 0) return input;
  input.options = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t start = 0;
  while (true) {
    const size_t at = rest.find(kFileSeparator, start);
    if (at == std::string_view::npos) {
      input.parts.emplace_back(rest.substr(start));
      break;
    }
    input.parts.emplace_back(rest.substr(start, at - start));
    start = at + kFileSeparator.size();
  }
  return input;
}

// The fuzzer's abort with a reason, so that a broken expectation reads as a
// crash with a message rather than as a silent pass.
[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz expectation broken: %s\n", what.c_str());
  std::abort();
}

// One directory for the whole fuzzing process, emptied before each input
// and removed at exit.
class ScratchDir {
 public:
  ScratchDir() {
    std::error_code ignored;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ignored);
    std::string pattern = (base.empty() ? std::string("/tmp") : base.string()) + "/quillo-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) Fail("cannot create a scratch directory");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // The data directory as the run driver hands it on: ending in a separator.
  std::string AsDataDirectory() const { return path_ + "/"; }

  void Clear() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored)) {
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }

  // Writes the file, or makes sure it is not there when `bytes` is absent.
  void Put(const std::string& name, const std::optional<std::string>& bytes) const {
    if (!bytes) {
      std::error_code ignored;
      std::filesystem::remove(File(name), ignored);
      return;
    }
    std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    if (!out) Fail("cannot write " + File(name));
  }

  // Every entry of the directory with its bytes, for telling whether a run
  // left the directory as it found it.
  std::vector<std::pair<std::string, std::string>> Contents() const {
    std::vector<std::pair<std::string, std::string>> contents;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored)) {
      std::ifstream in(entry.path(), std::ios::binary);
      contents.emplace_back(entry.path().filename().string(),
                            std::string(std::istreambuf_iterator<char>(in), {}));
    }
    std::sort(contents.begin(), contents.end());
    return contents;
  }

 private:
  std::string path_;
};

// Thrown by the platform when its script is used up: the one way out of a
// screen that waits for a key, caught by the target.
struct ScriptUsedUp {};

inline std::unique_ptr<Platform> MakeKeylessPlatform() {
  HeadlessOptions options;
  options.onScriptEnd = [] { throw ScriptUsedUp{}; };
  std::unique_ptr<Platform> platform = CreateHeadlessPlatform(options);
  if (!platform) Fail("no headless platform for an empty script");
  return platform;
}

// A run state as the driver has it when phase 1 begins.
inline void PrepareRun(RunState& run, const ScratchDir& dir) {
  InitScreenContext(run.screen, run.platform);
  FillWindowSpecs(run);
  run.dataDirectory = dir.AsDataDirectory();
  run.directoryAccepted = true;
}

// ASCII letters compare without case; everything else by its byte.
inline bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

}  // namespace quillo::fuzz
