// Runs a program of the build as a child process, on a POSIX system.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support/test_support.h"

namespace quillo::test {

std::string ProgramFile(const std::string& program) { return BinaryDir() + "/" + program; }

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env) {
  TempDir scratch("quillo-proc");
  std::string outPath = scratch.File("out"), errPath = scratch.File("err");
  // Everything the child needs is made before the fork: tests start
  // programs from two threads at once, and a child that allocated could
  // wait forever on a lock the other thread held at the fork.
  std::vector<std::string> argvStore;
  argvStore.push_back(program.find('/') == std::string::npos ? BinaryDir() + "/" + program : program);
  for (const auto& a : args) argvStore.push_back(a);
  std::vector<char*> argv;
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (!env.count(entry.substr(0, entry.find('=')))) envStore.push_back(entry);
  }
  for (const auto& [key, value] : env) envStore.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    for (const int fd : {in, out, err})
      if (fd > 2) close(fd);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ProcessResult result;
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.out = ReadFileBytes(outPath);
  result.err = ReadFileBytes(errPath);
  return result;
}

}  // namespace quillo::test
