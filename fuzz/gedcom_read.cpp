// paf-sample's reading of a GEDCOM file, gzipped or not, and the database
// it builds from it. The tool's source is compiled into this target with
// its main() renamed.
//
// Beyond not crashing or hanging: a file read holds no more people or
// families than PAF 2 does, no pointer outside them, no child twice, in two
// families, or in its own parents' marriage as a spouse; the database built
// has whole records, names of at most 16 characters with no control byte,
// and each marriage's chain of children ends.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

#define main PafSampleMain
#include "tools/paf-sample.cpp"
#undef main
#include "tools/gedcom/gedcom.cpp"
#include "tools/gedcom/gunzip.cpp"

namespace {



void CheckFile(const gedcom::File& file) {
  const int people = static_cast<int>(file.people.size());
  const int families = static_cast<int>(file.families.size());
  if (people > 65535 || families > 65535) quillo::fuzz::Fail("more records than PAF 2 holds");
  if (file.warnings.size() > gedcom::kMaxWarnings) quillo::fuzz::Fail("more warnings listed than the limit");
  std::vector<int> childOf(static_cast<size_t>(people) + 1, 0);
  for (int f = 1; f <= families; ++f) {
    const gedcom::Family& family = file.families[static_cast<size_t>(f - 1)];
    for (const int spouse : {family.husband, family.wife}) {
      if (spouse < 0 || spouse > people) quillo::fuzz::Fail("a spouse outside the people");
    }
    if (family.husband != 0 && family.husband == family.wife) quillo::fuzz::Fail("husband and wife are one person");
    for (const int child : family.children) {
      if (child < 1 || child > people) quillo::fuzz::Fail("a child outside the people");
      if (child == family.husband || child == family.wife) quillo::fuzz::Fail("a spouse is a child of the same family");
      if (childOf[static_cast<size_t>(child)] != 0) quillo::fuzz::Fail("a child listed twice");
      childOf[static_cast<size_t>(child)] = f;
    }
  }
  for (const gedcom::Person& person : file.people) {
    if (person.ownFamily < 0 || person.ownFamily > families || person.parentFamily < 0 ||
        person.parentFamily > families) {
      quillo::fuzz::Fail("a family link outside the families");
    }
    for (const gedcom::Text text : {person.name, person.title}) {
      if (uint64_t{text.offset} + text.size > file.text.size()) quillo::fuzz::Fail("a value outside the text");
    }
  }
}

void CheckDatabase(const Database& database) {
  const std::vector<uint8_t> names = MakeNameFile(database.names);
  if (names.size() % quillo::kNameTableRecordSize != 0 ||
      database.individuals.size() % quillo::kIndividualRecordSize != 0 ||
      database.marriages.size() % quillo::kMarriageRecordSize != 0) {
    quillo::fuzz::Fail("a file of broken records");
  }
  for (const Name& name : database.names) {
    if (name.text.empty() || name.text.size() > 16) quillo::fuzz::Fail("a name of " + std::to_string(name.text.size()) + " bytes");
    for (const char c : name.text) {
      if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) quillo::fuzz::Fail("a control byte in a name");
    }
  }
  const size_t people = database.individuals.size() / quillo::kIndividualRecordSize;
  for (size_t m = 1; m * quillo::kMarriageRecordSize < database.marriages.size(); ++m) {
    uint32_t next = quillo::DecodeNameNumber(database.marriages.data() + m * quillo::kMarriageRecordSize + 4);
    for (size_t steps = 0; next != 0; ++steps) {
      if (steps > people || next >= people) quillo::fuzz::Fail("a chain of children that does not end");
      next = quillo::DecodeNameNumber(database.individuals.data() + next * quillo::kIndividualRecordSize + 78);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  if (gedcom::IsGzip(bytes)) {
    std::string content;
    if (!gedcom::Gunzip(bytes, content, error)) return 0;
    bytes.swap(content);
  }
  gedcom::File file;
  if (!gedcom::Read(std::move(bytes), file, error)) {
    if (error.empty()) quillo::fuzz::Fail("a refusal without a reason");
    return 0;
  }
  CheckFile(file);
  Database database;
  if (BuildFromGedcom(file, database, error)) CheckDatabase(database);
  return 0;
}
