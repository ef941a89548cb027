// The headless backend: the screen lives in memory, input comes from a
// script read the way a person types, and the clock is virtual so runs are
// fast and repeatable.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "platform/backends.h"
#include "platform/cp437.h"
#include "platform/keymap.h"

namespace quillo {
namespace {

// Looks with nothing new before the script counts as used up (or a waiting
// event that the program does not read counts as seen and the next one
// comes): a person waits a moment, never for ever.
constexpr int kStuckLooks = 2000;
// Virtual time of one look at the input, and of one reading of the clock,
// so that a loop that waits for the clock ends.
constexpr uint64_t kMicrosPerLook = 1000;
constexpr uint64_t kMicrosPerClockRead = 1000;
// The PC timer: 1193180 Hz divided by 65536.
constexpr uint64_t kTimerHz = 1193180;
constexpr uint64_t kTicksDivisor = 65536;

// Kept small: a script of a few thousand keystrokes is held whole from the
// start, and its events should not weigh on the run they drive.
struct ScriptEvent {
  enum Kind : uint8_t { kKey, kMouse, kSnap, kWait } kind = kKey;
  NamedKey key;
  uint8_t buttonBits = 0;  // kMouse: the state after the event
  int16_t mouseX = 0, mouseY = 0;
  uint32_t waitMicros = 0;  // kWait: virtual time that passes with no input (at most an hour)
  int32_t line = 0;

  void SetMouse(const MouseState& mouse) {
    mouseX = static_cast<int16_t>(mouse.x);
    mouseY = static_cast<int16_t>(mouse.y);
    buttonBits = static_cast<uint8_t>(mouse.buttonBits);
  }
  MouseState Mouse() const { return MouseState{mouseX, mouseY, buttonBits}; }
};

std::string Trim(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

bool ParseNumber(const std::string& word, int low, int high, int& value) {
  if (word.empty() || word.size() > 6) return false;
  for (char c : word)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  value = std::stoi(word);
  return value >= low && value <= high;
}

// A character of the script (Unicode) as the key that types it.
bool CharacterAsKey(char32_t code, NamedKey& key) {
  if (code == U'\t') {
    key = CharacterKey(9);
    return true;
  }
  int byte = UnicodeToCp437(code);
  if (byte <= 0) return false;
  key = CharacterKey(static_cast<uint8_t>(byte));
  return true;
}

std::string CodePointText(char32_t code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(code));
  return buffer;
}

// Parses the whole script up front so that a bad line is reported before the
// program starts, never in the middle of a run.
bool ParseScript(const std::string& text, std::vector<ScriptEvent>& events, std::string& error) {
  MouseState mouse;
  int lineNumber = 0;
  size_t pos = 0;
  // No line makes more events than it has bytes; room reserved and not
  // used is never touched, so the events take only what they need.
  events.reserve(text.size());
  while (pos < text.size()) {
    size_t newline = text.find('\n', pos);
    std::string raw = text.substr(pos, newline == std::string::npos ? std::string::npos : newline - pos);
    pos = newline == std::string::npos ? text.size() : newline + 1;
    ++lineNumber;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;

    auto fail = [&](const std::string& what) {
      error = "input script line " + std::to_string(lineNumber) + ": " + what;
      return false;
    };
    size_t split = 0;
    while (split < line.size() && !std::isspace(static_cast<unsigned char>(line[split]))) ++split;
    std::string command = line.substr(0, split);
    std::vector<std::string> args = Words(line.substr(split));

    ScriptEvent event;
    event.line = lineNumber;
    if (command == "key") {
      std::string name = Trim(line.substr(split));
      if (name.empty()) return fail("key needs a key name");
      std::optional<NamedKey> named = KeyByName(name);
      if (!named) {
        // A single non-ASCII character is typed as its CP437 code.
        std::vector<char32_t> codes = DecodeUtf8(name);
        NamedKey key;
        if (codes.size() == 1 && codes[0] >= 0x80 && CharacterAsKey(codes[0], key)) named = key;
      }
      if (!named) return fail("unknown key name \"" + name + "\"");
      event.kind = ScriptEvent::kKey;
      event.key = *named;
      events.push_back(event);
    } else if (command == "type") {
      // The text is the rest of the raw line after "type " (blanks count).
      size_t at = raw.find("type");
      std::string typed = raw.size() > at + 5 ? raw.substr(at + 5) : std::string();
      for (char32_t code : DecodeUtf8(typed)) {
        NamedKey key;
        if (code == 0xFFFD) return fail("text is not valid UTF-8");
        if (!CharacterAsKey(code, key)) return fail("character " + CodePointText(code) + " has no CP437 code");
        event.kind = ScriptEvent::kKey;
        event.key = key;
        events.push_back(event);
      }
    } else if (command == "click" || command == "rclick" || command == "press" || command == "drag") {
      int row = 0, col = 0;
      if (args.size() != 2 || !ParseNumber(args[0], 1, kScreenRows, row) ||
          !ParseNumber(args[1], 1, kScreenCols, col))
        return fail(command + " needs a row 1.." + std::to_string(kScreenRows) + " and a column 1.." +
                    std::to_string(kScreenCols));
      mouse.x = (col - 1) * 8;
      mouse.y = (row - 1) * 8;
      event.kind = ScriptEvent::kMouse;
      if (command == "drag") {
        mouse.buttonBits |= 1;
      } else {
        mouse.buttonBits = command == "rclick" ? 2 : 1;
      }
      event.SetMouse(mouse);
      events.push_back(event);
      if (command == "click" || command == "rclick") {
        mouse.buttonBits = 0;
        event.SetMouse(mouse);
        events.push_back(event);
      }
    } else if (command == "wait") {
      // Whole and tenths of seconds, as a person pauses.
      int whole = 0, tenths = 0;
      const std::string text = args.size() == 1 ? args[0] : std::string();
      const size_t dot = text.find('.');
      const bool parsed = ParseNumber(text.substr(0, dot), 0, 3600, whole) &&
                          (dot == std::string::npos ||
                           (text.size() == dot + 2 && ParseNumber(text.substr(dot + 1), 0, 9, tenths)));
      if (!parsed) return fail("wait needs seconds, 0 to 3600, with at most one decimal");
      event.kind = ScriptEvent::kWait;
      event.waitMicros = static_cast<uint32_t>(whole) * 1000000 + static_cast<uint32_t>(tenths) * 100000;
      events.push_back(event);
    } else if (command == "release" || command == "snap") {
      if (!args.empty()) return fail(command + " takes no arguments");
      if (command == "snap") {
        event.kind = ScriptEvent::kSnap;
      } else {
        mouse.buttonBits = 0;
        event.kind = ScriptEvent::kMouse;
        event.SetMouse(mouse);
      }
      events.push_back(event);
    } else {
      return fail("unknown command \"" + command + "\"");
    }
  }
  return true;
}

class HeadlessPlatform : public Platform {
 public:
  HeadlessPlatform(const HeadlessOptions& options, std::vector<ScriptEvent> events)
      : options_(options), events_(std::move(events)), files_(CreateHostFiles()), memory_(CreateBudgetMemory()) {
    commandTail_ = options.commandTail;
    if (options_.mouseButtons < 0) options_.mouseButtons = 0;
  }
  ~HeadlessPlatform() override { Shutdown(); }

  VideoInfo Video() const override {
    VideoInfo info;
    if (options_.monochrome) {
      info.mode = 7;
      info.segment = 0xB000;
    }
    return info;
  }
  void Present(bool) override {}

  bool PeekKey(KeyEvent& key) override {
    Look();
    if (keys_.empty()) return false;
    key = keys_.front().key.key;
    return true;
  }

  void TakeKey() override {
    if (keys_.empty()) return;
    bool current = keys_.front().event == delivered_;
    keys_.pop_front();
    if (current && phase_ == Phase::kDelivered) Consumed();
  }

  uint8_t ShiftFlags() override { return keys_.empty() ? 0 : keys_.front().key.shift; }

  int MouseButtons() override { return options_.mouseButtons; }

  MouseState ReadMouse() override {
    Look();
    if (options_.mouseButtons == 0) return MouseState{};
    if (phase_ == Phase::kDelivered && delivered_ < events_.size() &&
        events_[delivered_].kind == ScriptEvent::kMouse)
      Consumed();
    return mouse_;
  }

  // A wait for the buttons to come up is no look for input while they are
  // up already: it must not take the next event (a click meant for the next
  // screen) out of the script.
  MouseState ReadMouseButtons() override {
    if ((mouse_.buttonBits & 7) == 0) return mouse_;
    return ReadMouse();
  }

  // The pointer is not drawn in snapshots.
  void SetPointerVisible(bool) override {}

  // As on a terminal, the pointer the script moves is the user's own and
  // cannot be held: a click outside the program's rectangle is reported
  // where it happened, for the program to ignore.
  void ConfinePointer(int, int, int, int) override {}

  void Sound(const std::vector<Note>& notes) override {
    std::FILE* log = options_.soundLogPath.empty() ? nullptr : std::fopen(options_.soundLogPath.c_str(), "ab");
    for (const Note& note : notes) {
      if (log) std::fprintf(log, "tone %d %d\n", note.frequency, note.ticks);
      if (note.ticks > 0) AdvanceTicks(static_cast<uint64_t>(note.ticks));
    }
    if (log) std::fclose(log);
  }

  uint32_t Ticks() override {
    micros_ += kMicrosPerClockRead;
    return static_cast<uint32_t>(TicksNow());
  }

  double SecondsOfDay() override {
    micros_ += kMicrosPerClockRead;
    // Quantized to whole ticks, as the BIOS time of day is.
    double seconds = static_cast<double>(TicksNow()) * kTicksDivisor / kTimerHz;
    while (seconds >= 86400.0) seconds -= 86400.0;
    return seconds;
  }

  DosFiles& Files() override { return *files_; }
  Memory& Mem() override { return *memory_; }

  void HoldSignals(bool hold) override { HoldTerminationSignals(hold); }

  void Shutdown() override {
    if (shutDown_) return;
    shutDown_ = true;
    WriteSnapshot();
  }

 private:
  // An event waits to be handed over (kReady), has been handed over and waits
  // to be read (kDelivered), or has been read and waits for one more look to
  // see the settled state (kConsumed).
  enum class Phase { kReady, kDelivered, kConsumed };
  struct BufferedKey {
    NamedKey key;
    size_t event;
  };

  uint64_t TicksNow() const { return micros_ * kTimerHz / (kTicksDivisor * 1000000); }

  void AdvanceTicks(uint64_t ticks) { micros_ += ticks * kTicksDivisor * 1000000 / kTimerHz + 1; }

  void Consumed() {
    phase_ = Phase::kConsumed;
    idleLooks_ = 0;
  }

  // One look for input: the only moment the script moves on.
  void Look() {
    micros_ += kMicrosPerLook;
    switch (phase_) {
      case Phase::kConsumed:
        phase_ = Phase::kReady;  // this look sees the settled state
        idleLooks_ = 0;
        return;
      case Phase::kDelivered:
        // An event the program does not read (a click while it waits for a
        // key) counts as seen after a while, as it would for a person.
        if (++idleLooks_ >= kStuckLooks) Consumed();
        return;
      case Phase::kReady:
        break;
    }
    if (micros_ < waitUntil_) return;  // the user pauses: no input, not stuck either
    while (next_ < events_.size() && events_[next_].kind == ScriptEvent::kSnap) {
      WriteSnapshot();
      ++next_;
    }
    if (next_ < events_.size() && events_[next_].kind == ScriptEvent::kWait) {
      waitUntil_ = micros_ + events_[next_++].waitMicros;
      idleLooks_ = 0;
      return;
    }
    if (next_ >= events_.size()) {
      if (++idleLooks_ >= kStuckLooks) ScriptEnded();
      return;
    }
    delivered_ = next_++;
    const ScriptEvent& event = events_[delivered_];
    idleLooks_ = 0;
    if (event.kind == ScriptEvent::kKey) {
      keys_.push_back({event.key, delivered_});
      phase_ = Phase::kDelivered;
    } else if (options_.mouseButtons == 0) {
      // Without a mouse a click goes nowhere; nothing will read it.
      phase_ = Phase::kReady;
    } else {
      mouse_ = event.Mouse();
      phase_ = Phase::kDelivered;
    }
  }

  void ScriptEnded() {
    idleLooks_ = 0;
    if (options_.onScriptEnd) {
      options_.onScriptEnd();
      return;
    }
    Shutdown();
    std::fprintf(stderr, "quillo: input script ended\n");
    std::exit(3);
  }

  void WriteSnapshot() {
    if (options_.snapshotPath.empty()) return;
    std::string out = "=== snap " + std::to_string(++snapCount_) + "\n";
    for (int row = 0; row < kScreenRows; ++row) {
      for (int col = 0; col < kScreenCols; ++col) AppendUtf8(out, Cp437ToUnicode(screen_.At(row, col).ch));
      out += '\n';
    }
    out += "--- attr\n";
    static const char kHex[] = "0123456789ABCDEF";
    for (int row = 0; row < kScreenRows; ++row) {
      for (int col = 0; col < kScreenCols; ++col) {
        uint8_t attr = screen_.At(row, col).attr;
        out += kHex[attr >> 4];
        out += kHex[attr & 15];
      }
      out += '\n';
    }
    out += "--- cursor " + std::to_string(screen_.cursorRow + 1) + " " + std::to_string(screen_.cursorCol + 1) +
           (screen_.cursorVisible ? " visible\n" : " hidden\n");
    if (std::FILE* file = std::fopen(options_.snapshotPath.c_str(), "ab")) {
      std::fwrite(out.data(), 1, out.size(), file);
      std::fclose(file);
    }
  }

  HeadlessOptions options_;
  std::vector<ScriptEvent> events_;
  std::unique_ptr<DosFiles> files_;
  std::unique_ptr<Memory> memory_;

  Phase phase_ = Phase::kReady;
  size_t next_ = 0;       // the next event to hand over
  size_t delivered_ = 0;  // the last event handed over
  int idleLooks_ = 0;
  std::deque<BufferedKey> keys_;
  MouseState mouse_;

  uint64_t micros_ = 0;
  uint64_t waitUntil_ = 0;  // a script's wait holds input back until then
  int snapCount_ = 0;
  bool shutDown_ = false;
};

}  // namespace

std::unique_ptr<Platform> CreateHeadlessPlatform(const HeadlessOptions& options, std::string& error) {
  std::vector<ScriptEvent> events;
  if (!ParseScript(options.script, events, error)) return nullptr;
  return std::make_unique<HeadlessPlatform>(options, std::move(events));
}

std::unique_ptr<Platform> CreateHeadlessPlatform(const HeadlessOptions& options) {
  std::string error;
  auto platform = CreateHeadlessPlatform(options, error);
  if (!platform) std::fprintf(stderr, "quillo: %s\n", error.c_str());
  return platform;
}

}  // namespace quillo
