// The texts a user hands the program: the prefix list QUILLO.PFX read and
// used by the capitalization of names, and the name dictionary QUILLO.DCT
// applied to a small store sorted by name. The first byte chooses the
// capitalization switches; then come the names (one a line), the prefix
// list and the dictionary, each file present only when the input holds
// its part.
//
// Beyond not crashing: lines read as the text's lines, capitalization
// changes only the case of ASCII letters (and drops trailing blanks) and
// gives the same name when applied again, and the dictionary re-spells
// exactly the first name of each equal-key run, leaving the order intact.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capitalization/capitalization.h"
#include "editing/editing.h"
#include "fuzz/fuzz_support.h"
#include "alphabetizing/alphabetizing.h"
#include "names/names.h"
#include "run/run.h"

namespace {

using namespace quillo;
using quillo::fuzz::Fail;

constexpr size_t kMaxNames = 200;
constexpr size_t kMaxNameLength = 40;

// The lines of a text file as the DOS program reads them: ended by LF, a CR
// before the LF dropped, a last line without LF counts, and a lone
// end-of-file mark (Ctrl-Z) after the last line is not a line.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t newline = text.find('\n', start);
    const bool ended = newline != std::string::npos;
    std::string line = text.substr(start, ended ? newline - start : std::string::npos);
    start = ended ? newline + 1 : text.size();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!ended && line == "\x1A") break;
    lines.push_back(line);
  }
  return lines;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The order of the name key: 16 bytes, A..Z as a..z (so [ \ ] ^ _ ` sort
// before the letters), every byte by its unsigned code.
int CompareKeys(const std::string& a, const std::string& b) {
  for (size_t i = 0; i < kNameLength; ++i) {
    const auto x = static_cast<uint8_t>(Lower(a[i])), y = static_cast<uint8_t>(Lower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::vector<NameRecord> StoreNames(const RunState& run) {
  std::vector<NameRecord> names(static_cast<size_t>(run.nameCount) + 1);
  for (int32_t k = 1; k <= run.nameCount; ++k) {
    run.stores.GetName(run.nameStore, k, names[static_cast<size_t>(k)]);
  }
  return names;
}

void CheckCapitalization(const std::string& original, const CapitalizationRules& rules,
                         const PrefixList& prefixes) {
  std::string once = original;
  CapitalizeName(once, rules, prefixes);
  if (!fuzz::EqualIgnoringCase(once, TrimTrailingSpaces(original))) {
    Fail("capitalizing \"" + original + "\" gave \"" + once + "\"");
  }
  std::string twice = once;
  CapitalizeName(twice, rules, prefixes);
  if (twice != once) Fail("capitalizing \"" + once + "\" again gave \"" + twice + "\"");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchDir dir;
  const fuzz::FuzzInput input = fuzz::SplitInput(data, size);
  const std::optional<std::string> prefixBytes = input.Part(1), dictionaryBytes = input.Part(2);
  dir.Clear();
  dir.Put("QUILLO.PFX", prefixBytes);
  dir.Put(kNameDictionaryFile, dictionaryBytes);

  std::unique_ptr<Platform> platform = fuzz::MakeKeylessPlatform();
  RunState run(*platform);
  fuzz::PrepareRun(run, dir);
  // Bit i of the options is switch i of the rules.
  unsigned bit = 1;
  for (const CapitalizationSwitch& option : kCapitalizationSwitches) {
    run.rules.*option.field = (input.options & bit) != 0;
    bit <<= 1;
  }

  run.prefixList = ReadPrefixList(run.Files(), run.dataDirectory);
  if (run.prefixList.present != prefixBytes.has_value()) Fail("prefix list presence");
  if (prefixBytes && run.prefixList.lines != TextLines(*prefixBytes)) Fail("prefix list lines");

  std::vector<std::string> names = TextLines(input.Part(0).value_or(""));
  if (names.size() > kMaxNames) names.resize(kMaxNames);
  for (std::string& name : names) {
    if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
    CheckCapitalization(name, run.rules, run.prefixList);
    CapitalizeName(name, run.rules, run.prefixList);
  }

  // The store as phase 4 has it: loaded in file order, then sorted by name.
  run.nameCount = static_cast<int32_t>(names.size());
  std::vector<std::string> lines;
  run.nameStore = CreateNameStore(run.stores, run.nameCount, lines).handle;
  if (run.nameStore <= 0) Fail("no name store for a few names");
  for (int32_t k = 1; k <= run.nameCount; ++k) {
    NameRecord record;
    record.name = PadName(names[static_cast<size_t>(k) - 1]);
    record.oldNumber = k;
    run.stores.PutName(run.nameStore, k, record);
  }
  // An empty range is a bounds error to the sort, and the run says so.
  const SortResult sorted = run.stores.SortRecords(run.nameStore, NameKey(run.nameCount));
  if (sorted != (run.nameCount == 0 ? SortResult::kBoundsError : SortResult::kSorted))
    Fail("sort gave " + std::to_string(static_cast<int>(sorted)));
  std::vector<NameRecord> expected = StoreNames(run);
  for (int32_t k = 2; k <= run.nameCount; ++k) {
    if (CompareKeys(expected[static_cast<size_t>(k) - 1].name, expected[static_cast<size_t>(k)].name) > 0) {
      Fail("the sort left name " + std::to_string(k) + " out of order");
    }
  }

  // Each dictionary line re-spells the first name of its key, as a scan
  // from the top of the list would find it.
  if (dictionaryBytes) {
    for (const std::string& line : TextLines(*dictionaryBytes)) {
      if (line.empty()) continue;
      const std::string text = PadName(line);
      for (int32_t k = 1; k <= run.nameCount; ++k) {
        if (CompareKeys(expected[static_cast<size_t>(k)].name, text) == 0) {
          expected[static_cast<size_t>(k)].name = text;
          break;
        }
      }
    }
  }
  std::string failure;
  if (ApplyNameDictionary(run, failure) != 0) Fail("dictionary not applied: " + failure);
  const std::vector<NameRecord> got = StoreNames(run);
  for (int32_t k = 1; k <= run.nameCount; ++k) {
    const NameRecord& want = expected[static_cast<size_t>(k)];
    const NameRecord& have = got[static_cast<size_t>(k)];
    if (have.name != want.name || have.oldNumber != want.oldNumber) {
      Fail("after the dictionary element " + std::to_string(k) + " is \"" + have.name + "\", not \"" +
           want.name + "\"");
    }
  }
  return 0;
}
