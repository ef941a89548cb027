// File services for tests of failures: the host's own, but for the
// operations named in `failing`, which fail with the code and reason given.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/backends.h"
#include "platform/platform.h"

namespace quillo::test {

// Counts what was opened and closed; "push" and "flush" fail apart from
// "write", and a failing close still lets go of the handle.
class ScriptedFiles : public DosFiles {
 public:
  // What a scripted failure returns and the text it reports. Callers take negative codes as
  // failures, so `code` needs to be negative to look like one.
  struct Failure {
    int code;
    std::string reason;
  };
  // Keyed by operation: "open", "read", "write", "flush", "push" or "close". It is looked up at
  // each call, so a test can add or remove an entry between calls; other keys have no effect.
  std::map<std::string, Failure> failing;
  // Handles in the order Close was called, including closes that were made to fail, so a test can
  // match them against `opened`.
  std::vector<int> closed;
  int opened = 0;

  int Open(const std::string& path, OpenMode mode, int recordLength) override {
    // A scripted failure is decided before the host is asked, so no file is opened or created and
    // `opened` does not grow.
    if (Fails("open")) return code_;
    const int handle = inner_->Open(path, mode, recordLength);
    // Only a positive result is a handle; error codes are not counted.
    opened += handle > 0;
    return handle;
  }
  int ReadRecord(int handle, uint32_t record, uint8_t* buffer) override {
    // Fails stores the code before the result is chosen, so code_ is already that of this
    // operation. Records, bytes and lines share "read", just as their writing counterparts share
    // "write".
    return Fails("read") ? code_ : Own(inner_->ReadRecord(handle, record, buffer));
  }
  int WriteRecord(int handle, uint32_t record, const uint8_t* buffer) override {
    return Fails("write") ? code_ : Own(inner_->WriteRecord(handle, record, buffer));
  }
  long ReadBytes(int handle, uint64_t offset, uint8_t* buffer, size_t count) override {
    return Fails("read") ? code_ : Own(inner_->ReadBytes(handle, offset, buffer, count));
  }
  int WriteBytes(int handle, uint64_t offset, const uint8_t* buffer, size_t count) override {
    return Fails("write") ? code_ : Own(inner_->WriteBytes(handle, offset, buffer, count));
  }
  int ReadLine(int handle, std::string& line) override {
    return Fails("read") ? code_ : Own(inner_->ReadLine(handle, line));
  }
  int AppendLine(int handle, const std::string& text) override {
    return Fails("write") ? code_ : Own(inner_->AppendLine(handle, text));
  }
  int Flush(int handle) override { return Fails("flush") ? code_ : Own(inner_->Flush(handle)); }
  int Push(int handle) override { return Fails("push") ? code_ : Own(inner_->Push(handle)); }
  int Close(int handle) override {
    closed.push_back(handle);
    // The host closes first, so the handle is released even when the close is to fail. Own has to
    // run before Fails: the scripted failure is then the last one noted and is the one reported.
    const int code = Own(inner_->Close(handle));
    return Fails("close") ? code_ : code;
  }
  // From here on calls go straight to the host, without a look at `failing`.
  int Rename(const std::string& from, const std::string& to) override { return inner_->Rename(from, to); }
  int Delete(const std::string& path) override { return inner_->Delete(path); }
  int SyncDirectory(const std::string& path) override { return inner_->SyncDirectory(path); }
  long long FileSize(const std::string& path) override { return inner_->FileSize(path); }
  int Identify(const std::string& path, FileIdentity& identity) override { return inner_->Identify(path, identity); }
  int IdentifyAsOpened(int handle, FileIdentity& identity) override {
    return inner_->IdentifyAsOpened(handle, identity);
  }
  bool FileExists(const std::string& path) override { return inner_->FileExists(path); }
  bool DirectoryExists(const std::string& path) override { return inner_->DirectoryExists(path); }
  int Examine(const std::string& path, EntryInfo& info) override { return inner_->Examine(path, info); }
  int MatchingEntries(const std::string& directory, const std::string& name,
                      std::vector<std::string>& entries) override {
    return inner_->MatchingEntries(directory, name, entries);
  }
  int LockDirectory(const std::string& path, LockMode mode) override { return inner_->LockDirectory(path, mode); }
  int UnlockDirectory(int lock) override { return inner_->UnlockDirectory(lock); }
  int StillAtItsPath(int lock) override { return inner_->StillAtItsPath(lock); }
  std::string ShownPath(const std::string& path) const override { return inner_->ShownPath(path); }
  std::string TypedPath(const std::string& typed) const override { return inner_->TypedPath(typed); }
  // Both error queries answer for the same failure: the scripted one while own_ is set, otherwise
  // the host's.
  int LastOsError() const override { return own_ ? osError_ : inner_->LastOsError(); }
  std::string LastErrorText() const override { return own_ ? reason_ : inner_->LastErrorText(); }

 private:
  bool Fails(const std::string& operation) {
    auto it = failing.find(operation);
    if (it == failing.end()) return false;
    own_ = true;
    code_ = it->second.code;
    // The number depends on how many entries `failing` has at that moment, not on the operation:
    // with two entries it is 1002.
    osError_ = 1000 + static_cast<int>(failing.size());
    reason_ = it->second.reason;
    return true;
  }
  // A failure of the host's own is told by the host.
  template <class Code>
  Code Own(Code code) {
    // Success leaves own_ alone. After a scripted write failure and a close that works, the caller
    // can therefore still ask for the reason of the write.
    if (code < 0) own_ = false;
    return code;
  }

  // Does the real work on real files; the object owns it for its whole life.
  std::unique_ptr<DosFiles> inner_ = CreateHostFiles();
  bool own_ = false;
  int code_ = 0;
  int osError_ = 0;
  std::string reason_;
};

}  // namespace quillo::test
