// Runs a program of the build as a child process, on Windows.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "support/test_support.h"

namespace quillo::test {
namespace {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return L"";
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

// One argument as the C runtime's command-line parser reads it back.
std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
    else out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// The environment of this process with `env` laid over it.
std::wstring EnvironmentBlock(const std::map<std::string, std::string>& env) {
  std::map<std::wstring, std::wstring> merged;
  wchar_t* current = GetEnvironmentStringsW();
  for (const wchar_t* entry = current; *entry; entry += wcslen(entry) + 1) {
    std::wstring text = entry;
    size_t equals = text.find(L'=', 1);
    if (equals != std::wstring::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
  }
  FreeEnvironmentStringsW(current);
  for (const auto& [key, value] : env) merged[Wide(key)] = Wide(value);
  std::wstring block;
  for (const auto& [key, value] : merged) block += key + L"=" + value + L'\0';
  return block + L'\0';
}

HANDLE Inheritable(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::string ProgramFile(const std::string& program) { return BinaryDir() + "/" + program + ".exe"; }

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env) {
  TempDir scratch("quillo-proc");
  std::string outPath = scratch.File("out"), errPath = scratch.File("err");
  std::string path = program.find('/') == std::string::npos ? BinaryDir() + "/" + program : program;
  std::wstring commandLine = Quoted(Wide(path));
  for (const auto& a : args) commandLine += L" " + Quoted(Wide(a));
  std::wstring environment = EnvironmentBlock(env);

  HANDLE in = Inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = Inheritable(Wide(outPath), GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = Inheritable(Wide(errPath), GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION child{};
  ProcessResult result;
  // Under Wine on a loaded machine a start now and then fails for want of
  // the server's time; a program of the build that is there starts on a
  // second try.
  bool started = false;
  DWORD startError = 0;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) Sleep(200 * attempt);
    started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                             environment.data(), nullptr, &startup, &child);
    if (!started) startError = GetLastError();
  }
  if (started) {
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    result.status = static_cast<int>(code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
  } else {
    result.status = 127;
  }
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  // The programs write the bytes the Linux build writes, so the tests
  // compare them as they are.
  result.out = ReadFileBytes(outPath);
  result.err = ReadFileBytes(errPath);
  if (!started) result.err += "CreateProcessW failed with Windows error " + std::to_string(startError) + "\n";
  return result;
}

}  // namespace quillo::test
