// The line editor driven by scripted keys: the text it returns, the field
// while editing, the cursor and the rejection tone.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editing/editing.h"
#include "support/test_support.h"

namespace quillo {
namespace {

using test::ScriptEnded;
using test::TempDir;

// One-based, as Locate takes them. Screen().At and the screen's cursorRow and cursorCol count from
// 0, so each check below subtracts 1.
constexpr int kRow = 24;
constexpr int kCol = 45;

struct EditCase {
  const char* name;
  // EditLine edits this text in place, and with movement keys alone the cursor starts on its first
  // character, not after its last.
  const char* start;  // the caller's text
  const char* keys;   // before the closing Enter
  // Trailing blanks count here though they are trimmed from the result: after ABC and Backspace
  // the field is "AB " and the result "AB", which proves that the cell of C was wiped.
  const char* field;  // the field on screen at the last pass, as long as the longest text
  const char* result;
  int cursor;  // offset from the field origin at the last pass
  int tones;
  bool overwrite = false;  // the mode at the last pass
};

// One call of EditLine on a headless platform of its own. Run fills the public fields; the
// platform outlives the call, so Screen and Field show what the editor left behind.
class EditRun {
 public:
  std::string text;
  std::string sounds;
  bool scriptEnded = false;

  // Returns void because the ASSERT macros leave the function with a plain return; the outcome is
  // read from the fields.
  void Run(const std::string& start, const std::string& script, int maxLength = 16) {
    HeadlessOptions options;
    options.script = script;
    options.soundLogPath = dir_.File("sound.log");
    // Without a closing Enter the editor would go on waiting for keys. The exception unwinds out
    // of EditLine, and the catch below records that it never returned by itself.
    options.onScriptEnd = [] { throw ScriptEnded{}; };
    platform_ = CreateHeadlessPlatform(options);
    ASSERT_TRUE(platform_);
    ScreenContext context;
    ASSERT_TRUE(InitScreenContext(context, *platform_));
    Locate(context, kRow, kCol);
    text = start;
    try {
      EditLine(context, text, maxLength);
    } catch (const ScriptEnded&) {
      scriptEnded = true;
    }
    // Read after the try block, so the tones are there whichever way editing ended.
    sounds = test::ReadFileBytes(options.soundLogPath);
  }

  const ScreenBuffer& Screen() const { return platform_->Screen(); }
  std::string Field(size_t length) const {
    std::string out;
    // The cells hold CP437 codes, one byte per character, so ü compares as \x81.
    for (size_t i = 0; i < length; ++i) out.push_back(static_cast<char>(Screen().At(kRow - 1, kCol - 1 + i).ch));
    return out;
  }
  int Tones() const {
    int n = 0;
    // The newline belongs to the pattern: without it a longer duration such as "tone 999 10" would
    // count too.
    for (size_t at = sounds.find("tone 999 1\n"); at != std::string::npos; at = sounds.find("tone 999 1\n", at + 1))
      ++n;
    return n;
  }

 private:
  // Declared before platform_ and so destroyed after it: the directory with the sound log outlives
  // the platform that writes the log.
  TempDir dir_{"quillo-edit"};
  std::unique_ptr<Platform> platform_;
};

TEST(LineEditor, KeysGiveTextAndCursor) {
  // The limit of 16 refuses a character only when the cursor stands at offset 16, after a full
  // text. At offset 2 of a full field the x goes in, P drops off the end and no tone sounds. For
  // the word jumps, "AB CD  EF" has its words at offsets 0, 3 and 7 and its last character at 8.
  const EditCase cases[] = {
      {"typing ABC leaves the cursor after it", "", "type ABC", "ABC", "ABC", 3, 0},
      {"End goes onto the last character, Right stays", "", "type ABC\nkey End\nkey Right", "ABC", "ABC", 2, 0},
      {"Enter at once on an empty field", "", "", "", "", 0, 0},
      {"movement and deletion in an empty field do nothing",
       "",
       "key Home\nkey End\nkey Left\nkey Right\nkey Del\nkey Backspace\nkey Ctrl+Left\nkey Ctrl+Right",
       "", "", 0, 0},
      {"the 16th character is taken", "", "type ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", 16, 0},
      {"the 17th character is refused", "", "type ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", 16,
       1},
      {"the 17th character is refused in overwrite mode", "", "key Ins\ntype ABCDEFGHIJKLMNOPQ",
       "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", 16, 1, true},
      {"inserting into a full field loses its last character", "ABCDEFGHIJKLMNOP", "key Right\nkey Right\ntype x",
       "ABxCDEFGHIJKLMNO", "ABxCDEFGHIJKLMNO", 3, 0},
      {"overwrite replaces, then appends at the end", "AB", "key Ins\ntype xyz", "xyz", "xyz", 3, 0, true},
      {"Backspace at the end leaves a space while editing", "", "type ABC\nkey Backspace", "AB ", "AB", 2, 0},
      {"Backspace in the middle", "ABC", "key End\nkey Backspace", "AC ", "AC", 1, 0},
      {"Backspace at the start does nothing", "ABC", "key Backspace", "ABC", "ABC", 0, 0},
      {"Del removes the character under the cursor", "ABC", "key Right\nkey Del", "AC ", "AC", 1, 0},
      {"Del after the last character does nothing", "", "type AB\nkey Del", "AB", "AB", 2, 0},
      {"Left and Home", "ABCD", "key End\nkey Left\nkey Left\nkey Home\nkey Left", "ABCD", "ABCD", 0, 0},
      {"typing at the start inserts", "BC", "type A", "ABC", "ABC", 1, 0},
      {"Esc and Tab sound the tone and change nothing", "", "type AB\nkey Esc\nkey Tab", "AB", "AB", 2, 2},
      {"other extended keys sound the tone", "AB", "key F1\nkey Up\nkey PgDn", "AB", "AB", 0, 3},
      {"Ctrl+Right goes to the next word", "AB CD  EF", "key Ctrl+Right", "AB CD  EF", "AB CD  EF", 3, 0},
      {"Ctrl+Right over several blanks", "AB CD  EF", "key Ctrl+Right\nkey Ctrl+Right", "AB CD  EF",
       "AB CD  EF", 7, 0},
      {"Ctrl+Right in the last word stops on the last character", "AB CD  EF",
       "key Ctrl+Right\nkey Ctrl+Right\nkey Right\nkey Left\nkey Ctrl+Right\nkey Ctrl+Right", "AB CD  EF",
       "AB CD  EF", 8, 0},
      {"Ctrl+Left from inside a word goes to the word before", "AB CD EF", "key End\nkey Ctrl+Left", "AB CD EF",
       "AB CD EF", 3, 0},
      {"Ctrl+Left after the text goes to the word before the last", "", "type AB CD\nkey Ctrl+Left", "AB CD",
       "AB CD", 0, 0},
      {"Ctrl+Left in the first word goes to the start", "AB CD", "key Right\nkey Ctrl+Left", "AB CD", "AB CD", 0,
       0},
      {"Ctrl+Left from a word's start", "AB CD EF", "key End\nkey Left\nkey Ctrl+Left", "AB CD EF", "AB CD EF",
       3, 0},
      {"Insert switches to overwrite without moving the cursor", "ABC", "key Right\nkey Ins", "ABC", "ABC", 1, 0,
       true},
      {"Insert twice is insert again", "ABC", "key Right\nkey Ins\nkey Ins\ntype x", "AxBC", "AxBC", 2, 0},
      {"trailing blanks go, leading blanks stay", "  AB  ", "", "  AB  ", "  AB", 0, 0},
      {"a text of blanks only comes back empty", "   ", "", "   ", "", 0, 0},
      {"characters beyond ASCII are typed as their CP437 codes", "", "type Müller", "M\x81ller", "M\x81ller", 6, 0},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditRun run;
    // A case with empty keys gives a blank line and then Enter, so the text comes back with no key
    // pressed before it.
    run.Run(c.start, std::string(c.keys) + "\nkey Enter\n");
    ASSERT_FALSE(run.scriptEnded);
    EXPECT_EQ(run.text, c.result);
    const std::string field = c.field;
    // The extra cell must be blank: for a full field it is the 17th, where a refused character
    // would show if it were drawn.
    EXPECT_EQ(run.Field(field.size() + 1), field + " ");
    EXPECT_EQ(run.Screen().cursorRow, kRow - 1);
    // With the cursor at offset 3 the zero-based column is 45 - 1 + 3 = 47.
    EXPECT_EQ(run.Screen().cursorCol, kCol - 1 + c.cursor);
    EXPECT_TRUE(run.Screen().cursorVisible);
    EXPECT_EQ(run.Screen().cursorStart, c.overwrite ? 1 : 6);
    EXPECT_EQ(run.Screen().cursorEnd, 7);
    EXPECT_EQ(run.Tones(), c.tones) << run.sounds;
  }
}

// The script has no Enter, so running out of keys is the expected end; had Esc or Tab closed the
// editor, scriptEnded would still be false.
TEST(LineEditor, OnlyEnterEndsEditing) {
  EditRun run;
  run.Run("", "type AB\nkey Esc\nkey Tab\n");
  EXPECT_TRUE(run.scriptEnded);
}

TEST(LineEditor, EveryCallStartsInInsertModeAtTheOrigin) {
  EditRun run;
  run.Run("ABC", "key Ins\nkey End\nkey Enter\n");
  // A second call on the same screen: insert mode again, cursor on A.
  EditRun again;
  // Only insert mode at offset 0 gives xABC: overwrite mode would give xBC, and a cursor still on
  // C, where End had put it, ABxC.
  again.Run(run.text, "type x\nkey Enter\n");
  EXPECT_EQ(again.text, "xABC");
}

}  // namespace
}  // namespace quillo
