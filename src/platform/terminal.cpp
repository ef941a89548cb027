// The terminal backend, on ncursesw: the 80x25 screen at the top left of
// the terminal, keys and mouse through the decoders of terminal_input, and
// the user's terminal given back on every way out, signals included.
#include "platform/backends.h"
#include "platform/terminal_input.h"
#include "platform/terminal_output.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <deque>
#include <optional>
#include <vector>

// term.h defines macros named after terminfo capabilities (lines, columns,
// bell...) that would clash with ordinary names below.
#undef lines
#undef columns
#undef bell

namespace quillo {
namespace {

using Clock = std::chrono::steady_clock;

// A look that finds nothing waits this long for input, so that a polling
// loop sleeps instead of spinning.
constexpr int kIdleWaitMs = 15;
// How long the rest of an escape sequence may take to arrive.
constexpr int kSequenceWaitMs = 25;
constexpr auto kPresentInterval = std::chrono::milliseconds(30);
// Keys read ahead of the program. The BIOS buffer held 15, but a paste
// brings many; what does not fit waits in the terminal, so none is lost.
constexpr size_t kKeyBufferSize = 4096;
// How long the too-small screen waits for a resize in one look.
constexpr int kTooSmallWaitMs = 200;
// Codes this program gives to sequences that terminfo lacks; far above the
// codes ncurses hands out itself.
constexpr int kFirstOwnKeyCode = 0x4000;
// Alt+F5 as the keyboard BIOS gives it, and the shift flag of Alt.
constexpr uint8_t kAltF5Scan = 108;
constexpr uint8_t kAltShift = 8;

const char* const kTooSmallMessage = "The screen needs at least 80 columns and 25 rows; make the window larger, or press Esc to quit.";

// What a signal handler needs to give the terminal back. A handler cannot
// reach any object, so this one record is process-wide; it holds only
// plain data prepared before the screen is taken over.
struct EmergencyRestore {
  volatile sig_atomic_t active = 0;
  int ttyFd = -1;
  char text[512] = {};
  size_t length = 0;
  termios savedTermios{};
  bool haveTermios = false;
  int stderrCopy = -1;  // the user's stderr while ours goes to captureFd
  int captureFd = -1;
  // A termination signal that came while the program waited for input (the
  // user at a screen, or a terminal that went away): the program is asked
  // to quit as the user would, so it can tidy up, instead of dying at once.
  volatile sig_atomic_t waitingForInput = 0;
  volatile sig_atomic_t pendingSignal = 0;
};
EmergencyRestore gRestore;

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction gPreviousActions[NSIG];

void WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
}

// Hands stderr back and shows what was written to it meanwhile. Only
// async-signal-safe calls.
void ReleaseStderr() {
  if (gRestore.stderrCopy < 0) return;
  dup2(gRestore.stderrCopy, STDERR_FILENO);
  close(gRestore.stderrCopy);
  gRestore.stderrCopy = -1;
  if (gRestore.captureFd >= 0) {
    char buffer[4096];
    lseek(gRestore.captureFd, 0, SEEK_SET);
    ssize_t n;
    while ((n = read(gRestore.captureFd, buffer, sizeof buffer)) > 0)
      WriteAll(STDERR_FILENO, buffer, static_cast<size_t>(n));
    close(gRestore.captureFd);
    gRestore.captureFd = -1;
  }
}

void EmergencyRestoreTerminal() {
  if (!gRestore.active) return;
  gRestore.active = 0;
  WriteAll(gRestore.ttyFd, gRestore.text, gRestore.length);
  if (gRestore.haveTermios) tcsetattr(gRestore.ttyFd, TCSANOW, &gRestore.savedTermios);
  ReleaseStderr();
}

// Ends the program as `sig` would have ended it, so the caller sees the
// signal; only calls a signal handler may make.
[[noreturn]] void EndAsTheSignalWould(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

void OnSignal(int sig, siginfo_t* info, void*) {
  int savedErrno = errno;
  bool termination = false;
  for (int s : kTerminationSignals) termination = termination || s == sig;
  if (termination && gRestore.active && gRestore.waitingForInput && gRestore.pendingSignal == 0) {
    gRestore.pendingSignal = sig;
    errno = savedErrno;
    return;
  }
  EmergencyRestoreTerminal();
  if (termination) EndAsTheSignalWould(sig);
  // A crash: put back whoever handled it before (the default, or a
  // sanitizer's report) and let the fault happen again on return.
  struct sigaction previous = gPreviousActions[sig];
  if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) previous.sa_handler = SIG_DFL;
  sigaction(sig, &previous, nullptr);
  if (info == nullptr || info->si_code <= 0) raise(sig);  // sent, not a fault
  errno = savedErrno;
}

void InstallSignalHandlers() {
  struct sigaction action{};
  action.sa_sigaction = OnSignal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (int s : kTerminationSignals) {
    // A signal the user's shell ignored (nohup) stays ignored.
    sigaction(s, nullptr, &gPreviousActions[s]);
    if (!(gPreviousActions[s].sa_flags & SA_SIGINFO) && gPreviousActions[s].sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
  for (int s : kCrashSignals) sigaction(s, &action, &gPreviousActions[s]);
}

void RemoveSignalHandlers() {
  for (int s : kTerminationSignals) sigaction(s, &gPreviousActions[s], nullptr);
  for (int s : kCrashSignals) sigaction(s, &gPreviousActions[s], nullptr);
}

bool Capability(const char* name, std::string& value) {
  char* text = tigetstr(const_cast<char*>(name));
  if (text == nullptr || text == reinterpret_cast<char*>(-1)) return false;
  value = text;
  return true;
}

std::string EnvText(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Why the terminal type on `fd` cannot show the 80x25 screen, or empty when
// it can. Without cursor addressing (TERM=dumb, a printer) nothing would be
// seen while the keys still ran the program. An unknown type is left to
// newterm, which tells it.
std::string WhyNoScreen(int fd) {
  int err = 0;
  if (setupterm(nullptr, fd, &err) != OK) return "";
  std::string cursorAddress;
  const bool addressable = Capability("cup", cursorAddress);
  const bool hardcopy = tigetflag(const_cast<char*>("hc")) > 0;
  const bool generic = tigetflag(const_cast<char*>("gn")) > 0;
  del_curterm(cur_term);
  if (hardcopy) return "prints on paper";
  if (!addressable || generic) return "cannot place the cursor";
  return "";
}

class TerminalPlatform;
TerminalPlatform* gActivePlatform = nullptr;  // for the atexit hook only
void ShutdownAtExit();

class TerminalPlatform final : public InteractiveBackend {
 public:
  TerminalPlatform(const std::string& commandTail) { commandTail_ = commandTail; }
  ~TerminalPlatform() override { Shutdown(); }

  bool Start(std::string& error);

  void Present(bool force) override;
  bool PeekKey(KeyEvent& key) override;
  void TakeKey() override {
    if (quitOffered_) {
      quitTaken_ = true;
      return;
    }
    intake_.TakeKey();
  }
  uint8_t ShiftFlags() override {
    if (quitOffered_) return kAltShift;
    return intake_.Keys().empty() ? 0 : intake_.Keys().front().shift;
  }

  int MouseButtons() override { return mouseButtons_; }
  MouseState ReadMouse() override;
  MouseState ReadMouseButtons() override;
  // The terminal draws its own pointer, always; nothing to show or hide.
  void SetPointerVisible(bool) override {}
  // The terminal's pointer is the user's and cannot be held in a rectangle;
  // moving a report into it would turn a click outside a menu into a choice.
  // Reports stay where the user clicked, for the program to ignore.
  void ConfinePointer(int, int, int, int) override {}

  void HoldSignals(bool hold) override { HoldTerminationSignals(hold); }
  void Shutdown() override;

 private:
  void Bell() override { beep(); }
  void SetUpColours();
  void SetUpGlyphs();
  void SetUpKeys();
  void PrepareEmergencyRestore();
  void CaptureStderr();
  const cchar_t& PreparedCell(Cell cell);
  void DrawRow(int row);
  void ShowCursor();
  // Sends what ncurses has no call for (cursor shape, drag mode) straight
  // to the terminal; ncurses' own output must have been flushed first.
  void SendRaw() {
    if (pendingRaw_.empty()) return;
    WriteAll(fileno(out_), pendingRaw_.data(), pendingRaw_.size());
    pendingRaw_.clear();
  }
  // One item from ncurses, waiting up to `waitMs` for it.
  std::optional<InputItem> ReadItem(int waitMs);
  // One look for input: takes in what is there and, when `mayWait` and
  // nothing came, waits a little for more.
  void Pump(bool mayWait);
  // Acts on what the last look brought besides keys and mouse reports.
  void AfterLook();
  // After a termination signal that came while the program waited: Alt+F5,
  // which quits every screen where quitting can lose something, once; when
  // the program asks for a key again, it ends as the signal would end it.
  bool OfferQuit(KeyEvent& key);
  [[noreturn]] void EndBySignal();
  void CheckSize();
  void HandleResize();
  void WaitWhileTooSmall();

  SCREEN* term_ = nullptr;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  bool ownTty_ = false;  // in_/out_ are /dev/tty, opened here
  bool unicode_ = true;
  bool shapes_ = false;
  bool altScreen_ = false;
  bool tooSmall_ = false;
  std::string mouseOn_, mouseOff_, shapeSet_;
  ColourDepth depth_ = ColourDepth::kMono;
  GlyphTable glyphs_{};
  attr_t attrs_[256] = {};
  short pairs_[256] = {};
  // Cells made ready for ncurses, by attribute, then character: making one
  // costs more than drawing it, and a screen uses few attributes.
  std::unique_ptr<cchar_t[]> prepared_[256];
  InputIntake intake_{[this](int waitMs) { return ReadItem(waitMs); }, kKeyBufferSize};
  int mouseButtons_ = 0;
  // What the terminal shows of the cursor, to send only changes.
  int shownRow_ = -1, shownCol_ = -1, shownVisible_ = -1, shownThin_ = -1;
  Clock::time_point lastPresent_{};
  bool mouseModeSent_ = false;
  bool shapeSent_ = false;
  bool quitOffered_ = false;  // OfferQuit gave the program its Alt+F5
  bool quitTaken_ = false;
  std::string pendingRaw_;
};

void ShutdownAtExit() {
  if (gActivePlatform) gActivePlatform->Shutdown();
}

bool TerminalPlatform::Start(std::string& error) {
  if (EnvText("TERM").empty()) {
    error = "TERM is not set, so the terminal cannot be used; set QUILLO_DISPLAY=headless to run without one";
    return false;
  }
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    in_ = stdin;
    out_ = stdout;
  } else {
    // Output redirected: the screen still goes to the terminal.
    in_ = std::fopen("/dev/tty", "r");
    out_ = in_ ? std::fopen("/dev/tty", "w") : nullptr;
    if (!out_) {
      if (in_) std::fclose(in_);
      in_ = nullptr;
      error = "no terminal to show the screen on; set QUILLO_DISPLAY=headless to run without one";
      return false;
    }
    ownTty_ = true;
  }
  if (std::string why = WhyNoScreen(fileno(out_)); !why.empty()) {
    error = "the terminal type \"" + EnvText("TERM") + "\" " + why +
            ", so it cannot show the screen; use a full-screen terminal, or set QUILLO_DISPLAY=headless to run without one";
    if (ownTty_) {
      std::fclose(in_);
      std::fclose(out_);
    }
    return false;
  }
  setlocale(LC_CTYPE, "");
  gRestore.ttyFd = fileno(out_);
  gRestore.haveTermios = tcgetattr(fileno(in_), &gRestore.savedTermios) == 0;
  // Ours before ncurses' own: ncurses only catches signals still at default.
  InstallSignalHandlers();

  term_ = newterm(nullptr, out_, in_);
  if (!term_) {
    RemoveSignalHandlers();
    error = "the terminal type \"" + EnvText("TERM") + "\" is not known here; set QUILLO_DISPLAY=headless to run without one";
    if (ownTty_) {
      std::fclose(in_);
      std::fclose(out_);
    }
    return false;
  }
  set_term(term_);
  active_ = true;
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  // ncurses waits a whole second after Esc by default.
  if (EnvText("ESCDELAY").empty()) set_escdelay(kSequenceWaitMs);

  SetUpColours();
  SetUpGlyphs();
  SetUpKeys();

  std::string mouseSetting = EnvText("QUILLO_MOUSE");
  std::string mouseReport;
  if (mouseSetting != "0" && Capability("kmous", mouseReport)) {
    // The reports are decoded here, not by ncurses: its queue merges a
    // press with the moves and the release that came in the same read, and
    // a quick click would be lost. So the report prefixes must reach us as
    // characters. Drags need mode 1002; SGR reports (1006) have no column
    // limit, and terminals without them send the old form, decoded too.
    define_key(mouseReport.c_str(), 0);
    define_key("\x1b[M", 0);
    define_key("\x1b[<", 0);
    mouseOn_ = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
    mouseOff_ = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
    mouseButtons_ = (mouseSetting == "1" || mouseSetting == "3") ? mouseSetting[0] - '0' : 2;
  }
  intake_.EnableMouse(mouseButtons_ > 0);
  soundOn_ = EnvText("QUILLO_SOUND") != "off";
  std::string term = EnvText("TERM");
  // The Linux console reads "ESC [ n q" as its LED control, not a shape.
  shapes_ = Capability("Ss", shapeSet_) || (term.rfind("linux", 0) != 0 && term != "dumb");
  if (shapeSet_.empty() && shapes_) shapeSet_ = "\x1b[%p1%d q";
  std::string unused;
  altScreen_ = Capability("smcup", unused);

  PrepareEmergencyRestore();
  CaptureStderr();
  gRestore.active = 1;
  gActivePlatform = this;
  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    std::atexit(ShutdownAtExit);
    atExitRegistered = true;
  }

  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  StartClock(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);

  erase();
  screen_.MarkAllDirty();
  CheckSize();
  if (tooSmall_) WaitWhileTooSmall();
  return true;
}

void TerminalPlatform::SetUpColours() {
  bool noColour = !EnvText("NO_COLOR").empty();
  depth_ = ColourDepth::kMono;
  if (!noColour && has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS >= 129) {
      depth_ = ColourDepth::kSixteen;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      depth_ = ColourDepth::kEight;
      assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    }
  }
  monochrome_ = depth_ == ColourDepth::kMono;
  for (const ColourPair& p : ColourPairs(depth_))
    init_pair(static_cast<short>(p.pair), static_cast<short>(p.foreground), static_cast<short>(p.background));
  for (int a = 0; a < 256; ++a) {
    CellStyle style = StyleForAttribute(static_cast<uint8_t>(a), depth_);
    attr_t attrs = A_NORMAL;
    if (style.bold) attrs |= A_BOLD;
    if (style.blink) attrs |= A_BLINK;
    if (style.reverse) attrs |= A_REVERSE;
    if (style.underline) attrs |= A_UNDERLINE;
    attrs_[a] = attrs;
    pairs_[a] = static_cast<short>(style.pair);
  }
}

void TerminalPlatform::SetUpGlyphs() {
  const char* codeset = nl_langinfo(CODESET);
  unicode_ = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  auto representable = [](char32_t code) {
    char buffer[MB_LEN_MAX];
    std::mbstate_t state{};
    return std::wcrtomb(buffer, static_cast<wchar_t>(code), &state) != static_cast<size_t>(-1) &&
           wcwidth(static_cast<wchar_t>(code)) == 1;
  };
  glyphs_ = BuildGlyphTable(unicode_, representable);
  // A glyph the locale thinks is not one cell wide would shift the row.
  for (int b = 0; b < 256; ++b) {
    Glyph& g = glyphs_[b];
    if (!g.lineDrawing && g.code >= 0x80 && wcwidth(static_cast<wchar_t>(g.code)) != 1)
      g = {static_cast<char32_t>(AsciiStandIn(static_cast<uint8_t>(b))), false};
  }
}

void TerminalPlatform::SetUpKeys() {
  // The codes of extended keys change with TERM: ask ncurses for the code
  // of each sequence, and define the ones it does not know.
  int nextCode = kFirstOwnKeyCode;
  KeyCodeNames extraCodes;
  for (const auto& [sequence, name] : ExtraKeySequences()) {
    int code = key_defined(sequence.c_str());
    if (code == 0) {
      code = nextCode++;
      if (define_key(sequence.c_str(), code) != OK) continue;
    }
    // Standard codes keep their standard names; a sequence that is the
    // prefix of another (negative) cannot be used.
    if (code > KEY_MAX) extraCodes.emplace(code, name);
  }
  intake_.SetExtraCodes(std::move(extraCodes));
}

void TerminalPlatform::PrepareEmergencyRestore() {
  std::string text = mouseOff_;
  if (shapes_) text += "\x1b[0 q";
  std::string cap;
  // The cursor is shown again after leaving the alternate screen: tmux
  // gives the main screen back with the visibility it had saved.
  for (const char* name : {"sgr0", "rmkx", "rmcup", "cnorm"})
    if (Capability(name, cap)) text += cap;
  // Delay padding ("$<5>") means nothing to a terminal of today.
  std::string clean;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '<') {
      size_t end = text.find('>', i);
      if (end != std::string::npos) {
        i = end;
        continue;
      }
    }
    clean += text[i];
  }
  gRestore.length = std::min(clean.size(), sizeof gRestore.text);
  std::memcpy(gRestore.text, clean.data(), gRestore.length);
}

void TerminalPlatform::CaptureStderr() {
  // Messages written to stderr while the screen is ours would land in the
  // middle of it; keep them and show them afterwards.
  if (!isatty(STDERR_FILENO)) return;
  std::string dir = EnvText("TMPDIR");
  if (dir.empty()) dir = "/tmp";
  std::string path = dir + "/quillo-stderr-XXXXXX";
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return;
  unlink(name.data());
  int copy = dup(STDERR_FILENO);
  if (copy < 0 || dup2(fd, STDERR_FILENO) < 0) {
    if (copy >= 0) close(copy);
    close(fd);
    return;
  }
  gRestore.stderrCopy = copy;
  gRestore.captureFd = fd;
}

void TerminalPlatform::CheckSize() {
  int rows, cols;
  getmaxyx(stdscr, rows, cols);
  tooSmall_ = rows < kScreenRows || cols < kScreenCols;
  if (!tooSmall_) return;
  erase();
  std::string message = kTooSmallMessage;
  if (static_cast<int>(message.size()) > cols) message.resize(cols > 0 ? cols : 0);
  mvaddstr(0, 0, message.c_str());
  curs_set(0);
  shownVisible_ = 0;
  refresh();
}

void TerminalPlatform::HandleResize() {
  // ncurses has the new size already; draw everything again.
  erase();
  clearok(stdscr, TRUE);
  screen_.MarkAllDirty();
  shownRow_ = shownCol_ = shownVisible_ = shownThin_ = -1;
  CheckSize();
  Present(true);
}

void TerminalPlatform::WaitWhileTooSmall() {
  // Nothing typed or clicked at the message reaches the program, apart
  // from the Esc that ends it; keys typed before it still do.
  std::deque<NamedKey>& keys = intake_.Keys();
  const size_t keptKeys = keys.size();
  const MouseTracker keptMouse = intake_.Mouse();
  while (tooSmall_ && active_) {
    if (gRestore.pendingSignal) EndBySignal();
    intake_.Pump(true, kTooSmallWaitMs);
    for (size_t i = keptKeys; i < keys.size(); ++i) {
      if (keys[i].key.scan == 1 && keys[i].key.ch == 27) {
        Shutdown();
        std::fprintf(stderr, "%s\n", "The screen was smaller than 80 columns and 25 rows.");
        std::exit(1);
      }
    }
    keys.resize(std::min(keys.size(), keptKeys));
    intake_.Mouse() = keptMouse;
    if (intake_.TakeResize()) HandleResize();
  }
}

const cchar_t& TerminalPlatform::PreparedCell(Cell cell) {
  std::unique_ptr<cchar_t[]>& cells = prepared_[cell.attr];
  if (!cells) {
    cells = std::make_unique<cchar_t[]>(256);
    for (int ch = 0; ch < 256; ++ch) {
      const Glyph& glyph = glyphs_[ch];
      wchar_t text[2] = {static_cast<wchar_t>(glyph.code), 0};
      attr_t attrs = attrs_[cell.attr];
      if (glyph.lineDrawing) {
        // The terminal's line-drawing character, or ncurses' ASCII
        // fallback when it has none.
        chtype acs = NCURSES_ACS(static_cast<unsigned char>(glyph.code));
        text[0] = static_cast<wchar_t>(acs & A_CHARTEXT);
        attrs |= acs & A_ATTRIBUTES;
      }
      setcchar(&cells[ch], text, attrs, pairs_[cell.attr], nullptr);
    }
  }
  return cells[cell.ch];
}

void TerminalPlatform::DrawRow(int row) {
  cchar_t cells[kScreenCols];
  for (int col = 0; col < kScreenCols; ++col) cells[col] = PreparedCell(screen_.At(row, col));
  mvadd_wchnstr(row, 0, cells, kScreenCols);
}

void TerminalPlatform::ShowCursor() {
  const ScreenBuffer& s = screen_;
  int row = std::clamp(s.cursorRow, 0, kScreenRows - 1);
  int col = std::clamp(s.cursorCol, 0, kScreenCols - 1);
  int visible = s.cursorVisible ? 1 : 0;
  int thin = s.cursorStart >= 4 ? 1 : 0;
  if (visible != shownVisible_) {
    curs_set(visible);
    shownVisible_ = visible;
    shownThin_ = -1;  // some terminals reset the shape with the visibility
  }
  if (shapes_ && visible && thin != shownThin_) {
    pendingRaw_ += tiparm(shapeSet_.c_str(), thin ? 6 : 2);
    shownThin_ = thin;
    shapeSent_ = true;
  }
  move(row, col);
  shownRow_ = row;
  shownCol_ = col;
}

void TerminalPlatform::Present(bool force) {
  if (!active_ || tooSmall_) return;
  Clock::time_point now = Clock::now();
  if (!force && now - lastPresent_ < kPresentInterval) return;
  bool changed = false;
  for (int row = 0; row < kScreenRows; ++row) {
    if (!screen_.RowDirty(row)) continue;
    DrawRow(row);
    screen_.MarkClean(row);
    changed = true;
  }
  const ScreenBuffer& s = screen_;
  int visible = s.cursorVisible ? 1 : 0;
  if (std::clamp(s.cursorRow, 0, kScreenRows - 1) != shownRow_ ||
      std::clamp(s.cursorCol, 0, kScreenCols - 1) != shownCol_ || visible != shownVisible_ ||
      (visible && shapes_ && (s.cursorStart >= 4 ? 1 : 0) != shownThin_))
    changed = true;
  if (!changed) return;
  ShowCursor();
  refresh();
  if (!mouseOn_.empty() && !mouseModeSent_) {
    pendingRaw_ += mouseOn_;
    mouseModeSent_ = true;
  }
  SendRaw();
  lastPresent_ = now;
}

std::optional<InputItem> TerminalPlatform::ReadItem(int waitMs) {
  if (gRestore.pendingSignal) return std::nullopt;
  timeout(waitMs);
  wint_t value = 0;
  gRestore.waitingForInput = 1;
  int result = get_wch(&value);
  // A wait that ran out (or a terminal that has gone) sends the program
  // round its key loop to the next look: a signal in between is still one
  // that came while it waited for a key, and is taken at that look.
  gRestore.waitingForInput = result == ERR && waitMs > 0 ? 1 : 0;
  if (result == ERR) return std::nullopt;
  InputItem item;
  if (result == KEY_CODE_YES && value == KEY_RESIZE) {
    item.kind = InputItem::kResize;
  } else {
    item.kind = result == KEY_CODE_YES ? InputItem::kKeyCode : InputItem::kChar;
    item.value = static_cast<uint32_t>(value);
  }
  return item;
}

void TerminalPlatform::AfterLook() {
  if (intake_.TakeResize()) HandleResize();
  if (tooSmall_) WaitWhileTooSmall();
}

void TerminalPlatform::Pump(bool mayWait) {
  if (!active_) return;
  if (tooSmall_) WaitWhileTooSmall();
  intake_.Pump(mayWait, kIdleWaitMs);
  AfterLook();
}

bool TerminalPlatform::PeekKey(KeyEvent& key) {
  if (gRestore.pendingSignal) return OfferQuit(key);
  if (intake_.Keys().empty()) Pump(true);
  if (gRestore.pendingSignal) return OfferQuit(key);
  if (intake_.Keys().empty()) return false;
  key = intake_.Keys().front().key;
  return true;
}

bool TerminalPlatform::OfferQuit(KeyEvent& key) {
  if (quitTaken_) EndBySignal();
  quitOffered_ = true;
  key = KeyEvent{kAltF5Scan, 0};
  return true;
}

void TerminalPlatform::EndBySignal() {
  const int sig = gRestore.pendingSignal;
  Shutdown();
  EndAsTheSignalWould(sig);
}

MouseState TerminalPlatform::ReadMouse() {
  // No button stays down for a program asked to quit: a wait for a release
  // ends.
  if (mouseButtons_ == 0 || gRestore.pendingSignal) return MouseState{};
  if (!active_) return intake_.Mouse().Read();
  if (tooSmall_) WaitWhileTooSmall();
  MouseState state = intake_.ReadMouse(kIdleWaitMs);
  AfterLook();
  return state;
}

MouseState TerminalPlatform::ReadMouseButtons() {
  if (mouseButtons_ == 0 || gRestore.pendingSignal) return MouseState{};
  if (!active_) return intake_.Mouse().Read();
  if (tooSmall_) WaitWhileTooSmall();
  MouseState state = intake_.ReadButtons(kIdleWaitMs);
  AfterLook();
  return state;
}

void TerminalPlatform::Shutdown() {
  if (!active_) return;
  active_ = false;
  if (mouseModeSent_) pendingRaw_ += mouseOff_;
  if (shapeSent_) pendingRaw_ += tiparm(shapeSet_.c_str(), 0);  // the user's own shape
  SendRaw();
  curs_set(1);
  std::string showCursor;
  Capability("cnorm", showCursor);
  endwin();
  pendingRaw_ = showCursor;
  SendRaw();
  if (gRestore.haveTermios) tcsetattr(fileno(in_), TCSANOW, &gRestore.savedTermios);
  gRestore.active = 0;
  gActivePlatform = nullptr;
  RemoveSignalHandlers();
  delscreen(term_);
  term_ = nullptr;
  ReleaseStderr();

  // The alternate screen is gone with the program's last words on it: say
  // them again on the user's screen (or into the redirected output).
  if (altScreen_ || ownTty_) {
    std::vector<std::string> rows;
    for (int row = 0; row < kScreenRows; ++row) {
      std::string text;
      for (int col = 0; col < kScreenCols; ++col) text += static_cast<char>(screen_.At(row, col).ch);
      rows.push_back(text);
    }
    std::string text = ScreenText(rows, unicode_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  if (ownTty_) {
    std::fclose(in_);
    std::fclose(out_);
  }
  in_ = out_ = nullptr;
}

}  // namespace

std::unique_ptr<Platform> CreateTerminalPlatform(const std::string& commandTail, std::string& error) {
  auto platform = std::make_unique<TerminalPlatform>(commandTail);
  if (!platform->Start(error)) return nullptr;
  return platform;
}

}  // namespace quillo
