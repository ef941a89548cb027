// The terminal backend on a pseudo-terminal: the bytes it sends (glyphs,
// colours, cursor shapes, bells, what it leaves behind) and the keys it
// makes of the bytes a terminal sends, under several TERM values.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "platform/backends.h"
#include "platform/cp437.h"
#include "platform/keymap.h"

namespace quillo {
namespace {

struct PtyRun {
  std::string output;  // everything the program wrote to the terminal
  std::string report;  // what the child wrote to its report pipe
  int status = -1;     // waitpid status
};

using Env = std::map<std::string, std::string>;
using ChildBody = std::function<void(Platform&, int reportFd)>;

void Report(int fd, const std::string& text) {
  ssize_t ignored = write(fd, text.data(), text.size());
  (void)ignored;
}

// Runs `body` in a child on a new 80x25 pseudo-terminal with the terminal
// backend, then shuts the backend down. `input` is typed once the backend
// has started.
PtyRun RunInPty(const Env& env, const ChildBody& body, const std::string& input = "") {
  PtyRun run;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return run;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    close(pipeFds[0]);
    int reportFd = pipeFds[1];
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    for (const char* name : {"NO_COLOR", "ESCDELAY", "QUILLO_SOUND", "QUILLO_MOUSE", "LANG", "LC_CTYPE", "TMPDIR"})
      unsetenv(name);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::string error;
    auto platform = CreateTerminalPlatform("", error);
    if (!platform) {
      Report(reportFd, "error: " + error);
      _exit(99);
    }
    Report(reportFd, "ready\n");
    body(*platform, reportFd);
    platform->Shutdown();
    _exit(0);
  }
  close(pipeFds[1]);
  bool inputSent = input.empty();
  bool masterOpen = true, pipeOpen = true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((masterOpen || pipeOpen) && std::chrono::steady_clock::now() < deadline) {
    pollfd fds[2] = {{masterOpen ? master : -1, POLLIN, 0}, {pipeOpen ? pipeFds[0] : -1, POLLIN, 0}};
    if (poll(fds, 2, 100) < 0) break;
    char buffer[4096];
    if (masterOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) run.output.append(buffer, static_cast<size_t>(n));
      else masterOpen = false;  // EIO once the child has gone
    }
    if (pipeOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
      if (n > 0) run.report.append(buffer, static_cast<size_t>(n));
      else pipeOpen = false;
    }
    if (!inputSent && run.report.find("ready\n") != std::string::npos) {
      ssize_t ignored = write(master, input.data(), input.size());
      (void)ignored;
      inputSent = true;
    }
  }
  if (masterOpen || pipeOpen) kill(pid, SIGKILL);
  waitpid(pid, &run.status, 0);
  close(master);
  close(pipeFds[0]);
  return run;
}

// Where the program left the alternate screen (xterm's rmcup).
size_t LeavePosition(const std::string& output) { return output.find("\x1b[?1049l"); }

// The text the program wrote with escape sequences taken out; controls
// that terminfo itself uses are dropped too, so any control character left
// must have come from the screen's data. (Data bytes that leaked as one of
// those instead would be missing their glyph.)
std::string VisibleText(const std::string& raw, std::string& strayControls) {
  std::string text;
  for (size_t i = 0; i < raw.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    if (c == 0x1b && i + 1 < raw.size()) {
      char kind = raw[i + 1];
      if (kind == '[') {
        i += 2;
        while (i < raw.size() && !(raw[i] >= 0x40 && raw[i] <= 0x7E)) ++i;
      } else if (kind == ']') {
        while (i < raw.size() && raw[i] != '\a' && raw.compare(i, 2, "\x1b\\") != 0) ++i;
      } else if (kind == '(' || kind == ')') {
        i += 2;
      } else {
        i += 1;
      }
      continue;
    }
    // Cursor motion, and the shifts between character sets (SI/SO) that
    // terminfo's sgr0 and line drawing use.
    if (c == '\r' || c == '\n' || c == '\b' || c == '\t' || c == 0x0E || c == 0x0F) continue;
    if (c < 0x20 || c == 0x7F) {
      strayControls += "byte " + std::to_string(c) + " ";
      continue;
    }
    text += static_cast<char>(c);
  }
  for (char32_t code : DecodeUtf8(text))
    if (code >= 0x80 && code < 0xA0) strayControls += "U+" + std::to_string(code) + " ";
  return text;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string AllBytesRow(int row) {
  std::string bytes;
  for (int col = 0; col < kScreenCols; ++col) bytes += static_cast<char>((row * kScreenCols + col) % 256);
  return bytes;
}

void FillWithAllBytes(Platform& p) {
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < kScreenCols; ++col)
      p.Screen().Put(row, col, Cell{static_cast<uint8_t>(AllBytesRow(row)[col]), static_cast<uint8_t>(0x07 + row * 0x10)});
}

TEST(TerminalPtyTest, EveryByteReachesTheTerminalAsItsGlyphAndNeverAsAControl) {
  for (const char* term : {"xterm-256color", "tmux-256color", "screen", "linux"}) {
    PtyRun run = RunInPty({{"TERM", term}}, [](Platform& p, int) {
      FillWithAllBytes(p);
      p.Present(true);
    });
    ASSERT_EQ(run.status, 0) << term << ": " << run.report;
    std::string screenPart = run.output;
    size_t leave = LeavePosition(run.output);
    if (leave != std::string::npos) screenPart = run.output.substr(0, leave);
    std::string stray;
    std::string text = VisibleText(screenPart, stray);
    EXPECT_EQ(stray, "") << term << ": control characters from the screen's data";
    for (int b = 1; b < 256; ++b) {
      if (b == ' ' || b == 0xFF) continue;
      std::string glyph;
      AppendUtf8(glyph, Cp437ToUnicode(static_cast<uint8_t>(b)));
      EXPECT_NE(text.find(glyph), std::string::npos) << term << ": no glyph for byte " << b;
    }
  }
}

TEST(TerminalPtyTest, WithoutUnicodeEveryByteBecomesAsciiOrLineDrawing) {
  for (const char* term : {"xterm-256color", "linux"}) {
    PtyRun run = RunInPty({{"TERM", term}, {"LC_ALL", "C"}}, [](Platform& p, int) {
      FillWithAllBytes(p);
      p.Present(true);
    });
    ASSERT_EQ(run.status, 0) << term << ": " << run.report;
    size_t leave = LeavePosition(run.output);
    std::string stray;
    std::string text = VisibleText(run.output.substr(0, leave), stray);
    EXPECT_EQ(stray, "") << term << ": control characters from the screen's data";
    EXPECT_EQ(std::count_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }), 0)
        << term << ": bytes a C locale cannot show";
    // The frame pieces through the line-drawing set: SO, or ESC ( 0.
    EXPECT_TRUE(run.output.find('\x0e') != std::string::npos || run.output.find("\x1b(0") != std::string::npos) << term;
  }
}

TEST(TerminalPtyTest, ShutdownRestoresTheTerminalThenRepeatsTheLastScreen) {
  PtyRun run = RunInPty({}, [](Platform& p, int) {
    FillWithAllBytes(p);
    p.Screen().cursorVisible = true;
    p.Present(true);
    std::fputs("a stray message\n", stderr);
    p.Shutdown();
    p.Shutdown();  // a second time does nothing
  });
  ASSERT_EQ(run.status, 0) << run.report;
  size_t leave = LeavePosition(run.output);
  ASSERT_NE(leave, std::string::npos);
  EXPECT_EQ(Count(run.output, "\x1b[?1049l"), 1u);
  std::string before = run.output.substr(0, leave), after = run.output.substr(leave);
  EXPECT_NE(before.find("\x1b[?1002h"), std::string::npos) << "drag reports not switched on";
  EXPECT_NE(before.find("\x1b[?1002l"), std::string::npos) << "drag reports left on";
  EXPECT_NE(before.find("\x1b[0 q"), std::string::npos) << "cursor shape not given back";
  // The last screen, as text on the user's screen: row 2 holds bytes
  // 80..159, all visible glyphs.
  std::string row2 = Cp437ToUtf8(AllBytesRow(1));
  EXPECT_NE(after.find(row2), std::string::npos);
  // Output to stderr waited until the screen was given back.
  EXPECT_EQ(before.find("a stray message"), std::string::npos);
  EXPECT_NE(after.find("a stray message"), std::string::npos);
}

TEST(TerminalPtyTest, CursorShapesAndOneBellPerSound) {
  struct Case {
    const char* sound;
    size_t bells;
  };
  for (Case c : {Case{"on", 2}, Case{"off", 0}}) {
    PtyRun run = RunInPty({{"QUILLO_SOUND", c.sound}}, [](Platform& p, int) {
      ScreenBuffer& s = p.Screen();
      s.cursorVisible = true;
      s.cursorStart = 6;
      s.cursorEnd = 7;
      p.Present(true);
      s.cursorStart = 1;
      p.Present(true);
      // Notes far longer than the run: the bell must not wait for them.
      p.Sound({{440, 200}, {880, 200}});
      p.Sound({{999, 1}});
      p.Present(true);
    });
    ASSERT_EQ(run.status, 0) << run.report;
    std::string before = run.output.substr(0, LeavePosition(run.output));
    size_t thin = before.find("\x1b[6 q"), block = before.find("\x1b[2 q");
    ASSERT_NE(thin, std::string::npos) << "no thin cursor for scan lines 6..7";
    ASSERT_NE(block, std::string::npos) << "no block cursor for scan lines 1..7";
    EXPECT_LT(thin, block);
    EXPECT_EQ(Count(before, "\a"), c.bells) << "QUILLO_SOUND=" << c.sound;
  }
}

TEST(TerminalPtyTest, ColoursBrightAndBlink) {
  struct Case {
    Env env;
    std::vector<std::string> expected;  // sequences that must be sent
    std::vector<std::string> absent;
    const char* video;                  // mode and segment Video() reports
  };
  const Case cases[] = {
      // Yellow on blue: 16 colours as ANSI 11 on 4.
      {{{"TERM", "xterm-256color"}}, {"\x1b[93m", "\x1b[44m", "\x1b[5m"}, {}, "3 b800"},
      // Eight colours: yellow is bold brown.
      {{{"TERM", "screen"}}, {"\x1b[33m", "\x1b[44m", "\x1b[1m", "\x1b[5m"}, {}, "3 b800"},
      {{{"NO_COLOR", "1"}}, {"\x1b[5m"}, {"\x1b[93m", "\x1b[44m"}, "7 b000"},
      {{{"NO_COLOR", ""}}, {"\x1b[93m"}, {}, "3 b800"},
  };
  for (const Case& c : cases) {
    PtyRun run = RunInPty(c.env, [](Platform& p, int reportFd) {
      p.Screen().Put(0, 0, Cell{'Y', 0x1E});
      p.Screen().Put(0, 1, Cell{'B', 0x87});
      p.Present(true);
      VideoInfo v = p.Video();
      char text[32];
      std::snprintf(text, sizeof text, "%d %x", v.mode, v.segment);
      Report(reportFd, text);
    });
    ASSERT_EQ(run.status, 0) << run.report;
    std::string label = c.env.begin()->first + "=" + c.env.begin()->second;
    EXPECT_NE(run.report.find(c.video), std::string::npos) << label << ": " << run.report;
    // ncurses may join SGR parameters; look for each one in any form.
    std::string before = run.output.substr(0, LeavePosition(run.output));
    auto sends = [&](const std::string& seq) {
      std::string number = seq.substr(2, seq.size() - 3);
      return before.find(seq) != std::string::npos || before.find(";" + number + "m") != std::string::npos ||
             before.find("[" + number + ";") != std::string::npos || before.find(";" + number + ";") != std::string::npos;
    };
    for (const auto& seq : c.expected) EXPECT_TRUE(sends(seq)) << label << ": missing " << seq.substr(1);
    for (const auto& seq : c.absent) EXPECT_FALSE(sends(seq)) << label << ": sent " << seq.substr(1);
  }
}

// Long work calls Present(false) often; it sends only when 30 ms have
// passed since the last time, and then sends what changed.
TEST(TerminalPtyTest, PresentWithoutForceWaitsForItsInterval) {
  PtyRun run = RunInPty({}, [](Platform& p, int reportFd) {
    auto mark = [](const char* text) {
      ssize_t ignored = write(STDOUT_FILENO, text, std::strlen(text));
      (void)ignored;
    };
    p.Screen().Put(0, 0, Cell{'A', 7});
    p.Present(true);
    auto drawn = std::chrono::steady_clock::now();
    p.Screen().Put(0, 1, Cell{0x15, 7});  // §
    p.Present(false);
    // Only meaningful when the two calls really came within the interval.
    if (std::chrono::steady_clock::now() - drawn < std::chrono::milliseconds(20)) Report(reportFd, "soon\n");
    mark("<first>");
    usleep(40000);
    p.Present(false);
    mark("<second>");
  });
  ASSERT_EQ(run.status, 0) << run.report;
  size_t first = run.output.find("<first>"), second = run.output.find("<second>");
  ASSERT_NE(second, std::string::npos);
  size_t q = run.output.find("\xc2\xa7");
  EXPECT_LT(q, second) << "not sent once the interval had passed";
  if (run.report.find("soon") != std::string::npos) {
    EXPECT_GT(q, first) << "sent within the interval";
  }
}

// The keys the child saw: "scan char shift" per key, until `count` keys
// came or two seconds passed.
ChildBody ReportKeys(int count) {
  return [count](Platform& p, int reportFd) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int seen = 0;
    while (seen < count && std::chrono::steady_clock::now() < until) {
      KeyEvent key;
      if (!p.PeekKey(key)) continue;
      Report(reportFd, std::to_string(key.scan) + " " + std::to_string(key.ch) + " " + std::to_string(p.ShiftFlags()) + "\n");
      p.TakeKey();
      ++seen;
    }
  };
}

TEST(TerminalPtyTest, KeysTerminfoLacksStillArrive) {
  struct Case {
    const char* term;
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"xterm-256color", "\x1b[15;3~\x1b[1;5D\x1bOM", "108 0 8\n115 0 4\n224 13 0\n"},
      {"tmux-256color", "\x1bOM\x1b[1;5C\x1b" "3", "224 13 0\n116 0 4\n122 0 8\n"},
      {"screen", "\x1b[15;3~\x1b[1;5D\x1b[1;5C", "108 0 8\n115 0 4\n116 0 4\n"},
      {"linux", "\x1bOP\x1b[15;3~\x1bOd", "59 0 0\n108 0 8\n115 0 4\n"},
      {"xterm-256color", "\xc3\xa4\xe2\x82\xac" "b", "0 132 0\n48 98 0\n"},  // ä, € refused, b
  };
  for (const Case& c : cases) {
    int keys = static_cast<int>(Count(c.expected, "\n"));
    PtyRun run = RunInPty({{"TERM", c.term}}, ReportKeys(keys), c.input);
    ASSERT_EQ(run.status, 0) << c.term << ": " << run.report;
    EXPECT_EQ(run.report, std::string("ready\n") + c.expected) << c.term;
  }
}

// A paste or keys typed while the program was busy: more than the backend
// takes in at once, Alt+letters (two items each) among them, and all of
// them reach the program in order.
TEST(TerminalPtyTest, TypedAheadBurstArrivesWholeAndInOrder) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string input, expected;
  auto expect = [&](const NamedKey& k) {
    expected += std::to_string(k.key.scan) + " " + std::to_string(k.key.ch) + " " + std::to_string(k.shift) + "\n";
  };
  const int kKeys = 5000;
  for (int i = 0; i < kKeys; ++i) {
    if (i % 9 == 4) {
      input += "\x1bx";
      expect(*KeyByName("Alt+x"));
    } else {
      char c = letters[static_cast<size_t>(i) % letters.size()];
      input += c;
      expect(CharacterKey(static_cast<uint8_t>(c)));
    }
  }
  ChildBody busyThenRead = [](Platform& p, int reportFd) {
    usleep(300000);  // busy while the keys come
    ReportKeys(kKeys)(p, reportFd);
  };
  PtyRun run = RunInPty({}, busyThenRead, input);
  ASSERT_EQ(run.status, 0) << run.report.substr(0, 200);
  ASSERT_EQ(run.report.rfind("ready\n", 0), 0u);
  std::string got = run.report.substr(6);
  EXPECT_EQ(Count(got, "\n"), static_cast<size_t>(kKeys));
  EXPECT_TRUE(got == expected) << "keys lost or out of order; first difference at byte "
                               << std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first - got.begin();
}

TEST(TerminalPtyTest, EscArrivesWithoutTheCursesDelay) {
  PtyRun run = RunInPty({}, [](Platform& p, int reportFd) {
    auto start = std::chrono::steady_clock::now();
    KeyEvent key;
    while (!p.PeekKey(key) && std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    Report(reportFd, std::to_string(key.scan) + " " + std::to_string(key.ch) + " after " + std::to_string(ms) + "\n");
  }, "\x1b");
  ASSERT_EQ(run.status, 0) << run.report;
  int ms = -1, scan = -1, ch = -1;
  ASSERT_EQ(std::sscanf(run.report.c_str(), "ready\n%d %d after %d", &scan, &ch, &ms), 3) << run.report;
  EXPECT_EQ(scan, 1);
  EXPECT_EQ(ch, 27);
  // ncurses' own default would hold it back for a whole second.
  EXPECT_LT(ms, 600);
}

TEST(TerminalPtyTest, MouseReportsBecomeThePolledState) {
  PtyRun run = RunInPty({}, [](Platform& p, int reportFd) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::string seen;
    while (std::chrono::steady_clock::now() < until && std::count(seen.begin(), seen.end(), '\n') < 3) {
      MouseState m = p.ReadMouse();
      std::string line = std::to_string(m.x) + "," + std::to_string(m.y) + " " + std::to_string(m.buttonBits) + "\n";
      size_t lastStart = seen.rfind('\n', seen.size() >= 2 ? seen.size() - 2 : 0);
      std::string last = seen.empty() ? "" : seen.substr(lastStart == std::string::npos ? 0 : lastStart + 1);
      if (line != last && !(seen.empty() && m.buttonBits == 0)) seen += line;
    }
    Report(reportFd, seen);
  }, "\x1b[<0;11;6M\x1b[<32;15;6M\x1b[<0;15;6m");  // press, drag, release (SGR)
  ASSERT_EQ(run.status, 0) << run.report;
  EXPECT_EQ(run.report, "ready\n80,40 1\n112,40 1\n112,40 0\n");
}

TEST(TerminalPtyTest, SignalsEndTheProgramWithTheTerminalRestored) {
  struct Case {
    int sig;
    bool held;
  };
  for (Case c : {Case{SIGTERM, false}, Case{SIGHUP, false}, Case{SIGINT, false}, Case{SIGQUIT, false},
                 Case{SIGILL, false}, Case{SIGTERM, true}, Case{SIGQUIT, true}}) {
    PtyRun run = RunInPty({}, [c](Platform& p, int) {
      p.Screen().Put(0, 0, Cell{'X', 7});
      p.Present(true);
      if (c.held) p.HoldSignals(true);
      raise(c.sig);
      ssize_t ignored = write(STDOUT_FILENO, "still here", 10);
      (void)ignored;
      if (c.held) p.HoldSignals(false);
      ignored = write(STDOUT_FILENO, "not dead", 8);
    });
    std::string label = std::string(strsignal(c.sig)) + (c.held ? " (held)" : "");
    ASSERT_TRUE(WIFSIGNALED(run.status)) << label << " status " << run.status;
    EXPECT_EQ(WTERMSIG(run.status), c.sig) << label;
    size_t leave = LeavePosition(run.output);
    ASSERT_NE(leave, std::string::npos) << label << ": the alternate screen was not left";
    EXPECT_NE(run.output.find("\x1b[?1002l"), std::string::npos) << label << ": drag reports left on";
    EXPECT_EQ(run.output.find("not dead"), std::string::npos) << label;
    // A held signal waits for the release.
    EXPECT_EQ(run.output.find("still here") != std::string::npos, c.held) << label;
  }
}

}  // namespace
}  // namespace quillo
