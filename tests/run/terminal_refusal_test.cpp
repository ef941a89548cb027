// A terminal that cannot show the screen is refused before any file is
// read: typed blind, the keys that proceed would otherwise rewrite the
// database.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace quillo::test {
namespace {

namespace fs = std::filesystem;

struct PtyProgram {
  std::string output;  // what the program wrote to its terminal, stderr included
  int status = -1;     // waitpid status
};

// Runs quillo on an 80x25 pseudo-terminal under `term`, typing `input` a
// moment after the start.
PtyProgram RunQuilloInPty(const std::string& term, const std::string& directory, const std::string& input) {
  PtyProgram run;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const std::string program = BinaryDir() + "/quillo";
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    setenv("TERM", term.c_str(), 1);
    setenv("QUILLO_SOUND", "off", 1);
    unsetenv("QUILLO_DISPLAY");
    execl(program.c_str(), program.c_str(), directory.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto start = std::chrono::steady_clock::now();
  bool sent = false;
  for (;;) {
    pollfd fd = {master, POLLIN, 0};
    poll(&fd, 1, 50);
    if (fd.revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[4096];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;  // EIO once the program has gone
      run.output.append(buffer, static_cast<size_t>(n));
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    if (!sent && waited > std::chrono::milliseconds(500)) {
      ssize_t ignored = write(master, input.data(), input.size());
      (void)ignored;
      sent = true;
    }
    if (waited > std::chrono::seconds(10)) {
      kill(pid, SIGKILL);
      break;
    }
  }
  waitpid(pid, &run.status, 0);
  close(master);
  return run;
}

TEST(TerminalRefusal, ADumbTerminalIsRefusedBeforeAnyFileIsRead) {
  TempDir dir{"quillo-dumb"};
  WriteDatabase(dir.Path().string(), {"NAME", "Adams", "Brown"}, {{{2, 3}}}, {});
  const std::string name = ReadFileBytes(dir.File("NAME2.DAT"));
  // F1 on the warning screen, 0 in the rules menu, Esc in the list.
  PtyProgram run = RunQuilloInPty("dumb", dir.Path().string(), "\x1bOP" "0" "\x1b");
  ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
  EXPECT_EQ(WEXITSTATUS(run.status), 2) << run.output;
  EXPECT_NE(run.output.find("quillo: the terminal type \"dumb\" cannot place the cursor"), std::string::npos)
      << run.output;
  EXPECT_EQ(ReadFileBytes(dir.File("NAME2.DAT")), name);
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    const std::string file = entry.path().filename().string();
    EXPECT_TRUE(file == "NAME2.DAT" || file == "INDIV2.DAT" || file == "MARR2.DAT") << file;
  }
}

}  // namespace
}  // namespace quillo::test
