// Phases 1 to 3 on a database directory made from the input: NAME2.DAT,
// INDIV2.DAT, MARR2.DAT and QUILLO.PFX, each present only when the input
// holds its part. The first byte chooses the capitalization switches and a
// memory budget.
//
// Beyond not crashing, a run must refuse exactly the databases that are not
// sound, count every live reference to a loaded name, keep name k as element
// k, change nothing but the case of a name's letters, and leave the
// directory as it found it.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "capitalization/capitalization.h"
#include "fuzz/fuzz_support.h"
#include "loading/loading.h"
#include "names/names.h"
#include "paf/paf.h"
#include "run/run.h"

namespace {

using namespace quillo;
using quillo::fuzz::Fail;

struct Budget {
  const char* expandedKb;   // nullptr: the default
  const char* conventionalKb;
};
// The default budgets hold any name table; the others fail the name store
// for all but the smallest tables, in one placement or both.
constexpr Budget kBudgets[4] = {{nullptr, nullptr}, {"0", "1"}, {"1", "0"}, {"0", "0"}};

void SetBudget(const char* variable, const char* kb) {
  if (kb) {
    setenv(variable, kb, 1);
  } else {
    unsetenv(variable);
  }
}

// The record count a file announces when it is sound: long enough for its
// header, a count of blanks and digits within `maxCount`, and all the
// records it announces really there.
std::optional<int64_t> SoundCount(const std::optional<std::string>& bytes, int recordSize,
                                  int64_t maxCount) {
  if (!bytes || bytes->size() < static_cast<size_t>(recordSize)) return std::nullopt;
  int64_t count = 0;
  for (size_t i = 1; i <= 10; ++i) {
    const char c = (*bytes)[i];
    if (c == ' ') continue;
    if (c < '0' || c > '9') return std::nullopt;
    count = count * 10 + (c - '0');
  }
  if (count > maxCount) return std::nullopt;
  if (static_cast<int64_t>(bytes->size() / static_cast<size_t>(recordSize)) - 1 < count) return std::nullopt;
  return count;
}

template <size_t FieldCount>
void AddUses(const std::string& bytes, int recordSize, int statusOffset, int64_t records,
             const std::array<int, FieldCount>& fields, std::vector<int32_t>& uses) {
  const int64_t names = static_cast<int64_t>(uses.size()) - 1;
  for (int64_t i = 1; i <= records; ++i) {
    const auto* record = reinterpret_cast<const uint8_t*>(bytes.data()) + i * recordSize;
    if (record[statusOffset] == 'D') continue;
    for (int offset : fields) {
      const int v = record[offset] | record[offset + 1] << 8;
      if (v >= 1 && v <= names) ++uses[static_cast<size_t>(v)];
    }
  }
}

void CheckLoadedStore(const RunState& run, const std::string& nameBytes,
                      const std::vector<int32_t>& uses) {
  NameRecord record;
  if (run.stores.StoreElementCount(run.nameStore) != int64_t{run.nameCount} + 1) Fail("the name store's size");
  run.stores.GetName(run.nameStore, 0, record);
  if (record.useCount != 0 || record.oldNumber != 0) {
    Fail("element 0 of the name store is not empty");
  }
  for (int32_t k = 1; k <= run.nameCount; ++k) {
    run.stores.GetName(run.nameStore, k, record);
    if (record.oldNumber != k) Fail("element " + std::to_string(k) + " holds old number " + std::to_string(record.oldNumber));
    if (record.useCount != uses[static_cast<size_t>(k)]) {
      Fail("name " + std::to_string(k) + " counted " + std::to_string(record.useCount) + " uses, not " +
           std::to_string(uses[static_cast<size_t>(k)]));
    }
    const char* text = nameBytes.data() + static_cast<size_t>(k) * kNameTableRecordSize + 2;
    std::string raw(text, 17);
    raw.resize(raw.find('\0') == std::string::npos ? 17 : raw.find('\0'));
    if (record.name.size() != kNameLength || !fuzz::EqualIgnoringCase(record.name, PadName(TrimTrailingSpaces(raw)))) {
      Fail("name " + std::to_string(k) + " \"" + record.name + "\" is not \"" + raw + "\" in other case");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchDir dir;
  const fuzz::FuzzInput input = fuzz::SplitInput(data, size);
  const std::optional<std::string> nameBytes = input.Part(0), individualBytes = input.Part(1),
                                   marriageBytes = input.Part(2), prefixBytes = input.Part(3);
  dir.Clear();
  dir.Put(kNameFile, nameBytes);
  dir.Put(kIndividualFile, individualBytes);
  dir.Put(kMarriageFile, marriageBytes);
  dir.Put("QUILLO.PFX", prefixBytes);
  const auto before = dir.Contents();

  const Budget& budget = kBudgets[(input.options >> 3) & 3];
  SetBudget("QUILLO_EMS_KB", budget.expandedKb);
  SetBudget("QUILLO_CONV_KB", budget.conventionalKb);
  std::unique_ptr<Platform> platform = fuzz::MakeKeylessPlatform();
  RunState run(*platform);
  fuzz::PrepareRun(run, dir);
  run.rules.firstLetter = input.options & 1;
  run.rules.mc = input.options & 2;
  run.rules.mac = input.options & 4;
  run.prefixList = ReadPrefixList(run.Files(), run.dataDirectory);

  bool loaded = false;
  try {
    loaded = LoadNames(run).goOn && CountIndividualUses(run).goOn && CountMarriageUses(run).goOn;
  } catch (const fuzz::ScriptUsedUp&) {
    // A failure message waited for a key.
  }

  if (dir.Contents() != before) Fail("the phases changed the data directory");

  const std::optional<int64_t> names = SoundCount(nameBytes, kNameTableRecordSize, kMaxNameCount);
  const std::optional<int64_t> individuals = SoundCount(individualBytes, kIndividualRecordSize, INT32_MAX);
  const std::optional<int64_t> marriages = SoundCount(marriageBytes, kMarriageRecordSize, INT32_MAX);
  const bool sound = names && individuals && marriages;
  if (loaded && !sound) Fail("a database that is not sound was loaded");
  // Under the small budgets the name store may fail on a sound database.
  if (!loaded && sound && budget.expandedKb == nullptr) Fail("a sound database was refused");
  if (!loaded) return 0;

  if (run.nameCount != *names || run.individualCount != *individuals || run.marriageCount != *marriages) {
    Fail("the run counts are not the headers' counts");
  }
  std::vector<int32_t> uses(static_cast<size_t>(*names) + 1, 0);
  AddUses(*individualBytes, kIndividualRecordSize, kIndividualStatusOffset, *individuals, IndividualNameFields, uses);
  AddUses(*marriageBytes, kMarriageRecordSize, kMarriageStatusOffset, *marriages, MarriageNameFields, uses);
  CheckLoadedStore(run, *nameBytes, uses);
  return 0;
}
