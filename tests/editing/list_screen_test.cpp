// The list screen driven by headless scripts over a list of numbered items:
// paging, keys, clicks, the scroll bar, colours and the screen it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "editing/editing.h"
#include "support/test_support.h"

namespace quillo {
namespace {

using test::ScriptEnded;
using test::TempDir;

constexpr ListResult kProceed = ListResult::kProceed;
constexpr ListResult kQuit = ListResult::kQuit;

const std::string kOpeningSound = "tone 300 3\ntone 250 1\ntone 200 3\ntone 300 5\n";
const std::string kErrorSound = "tone 884 1\ntone 702 1\n";

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// A list screen over items 1..count whose text is the item's number, on the
// window the driver gives it (rows 1..20, columns 1..80), with the name
// list's buttons and sounds. The actions record what they were called for.
class ListHarness {
 public:
  int32_t count = 100;
  int16_t start = 1;
  ListLayout layout = ListLayout::kNameColumns;
  std::set<int32_t> marked;
  bool keepScreen = true;  // noSave 1: the last drawing stays for inspection
  bool withEdit = true;
  ListKeyResult deleteDone = ListKeyResult::kDone;
  bool deleteMarks = false;  // the delete action marks its item
  // Looks the delete action spends at the mouse, as a slow action would:
  // keys the user types meanwhile pile up in the keyboard buffer.
  int deleteLooks = 0;
  std::string longItemText;  // when set, the text of item 4
  bool withFind = false;     // typing finds the first item whose number begins so
  // Runs before the list opens, with the context set up.
  std::function<void(ScreenContext&)> prepare;
  std::vector<ListKey> moreKeys;  // rows after Del and Enter
  std::vector<ListButton> moreButtons;

  // Filled by Run.
  std::optional<ListResult> result;  // none when the list never closed
  ScreenContext context;
  std::vector<int32_t> reads;  // items whose text was asked for, in order
  std::vector<int32_t> deleted;
  std::vector<int32_t> edited;
  std::vector<std::string> finds;  // texts the list asked to find
  std::string sounds;
  std::vector<test::Snapshot> snaps;

  void Run(const std::string& script) {
    HeadlessOptions options;
    options.script = script;
    options.soundLogPath = dir_.File("sound.log");
    options.snapshotPath = dir_.File("snap.txt");
    options.onScriptEnd = [] { throw ScriptEnded{}; };
    platform_ = CreateHeadlessPlatform(options);
    ASSERT_TRUE(platform_);
    ASSERT_TRUE(InitScreenContext(context, *platform_));
    context.rectTop = 1;
    context.rectLeft = 1;
    context.rectBottom = 20;
    context.rectRight = 80;
    context.currentItem = start;
    context.soundOff = 0;
    context.noSave = keepScreen ? 1 : 0;
    if (prepare) prepare(context);

    ListScreenSpec list;
    list.itemCount = count;
    list.layout = layout;
    list.itemText = [this](int32_t k, std::string& text) {
      reads.push_back(k);
      text = k == 4 && !longItemText.empty() ? longItemText : std::to_string(k);
    };
    list.itemMarked = [this](int32_t k) { return marked.count(k) > 0; };
    list.buttons = {{"  Proceed  ", 2, ListAction::kProceed},
                    {"  Delete Name  ", 15, ListAction::kPressKey, kKeyDel},
                    {"  Edit Name  ", 35, ListAction::kPressKey, kKeyEnter},
                    {"  Quit  ", 70, ListAction::kQuit}};
    auto deleteAction = [this](int32_t& k) {
      deleted.push_back(k);
      if (deleteMarks) marked.insert(k);
      for (int i = 0; i < deleteLooks; ++i) platform_->ReadMouse();
      return deleteDone;
    };
    list.keys.push_back({kKeyDel, deleteAction, true});
    list.keys.insert(list.keys.end(), moreKeys.begin(), moreKeys.end());
    list.buttons.insert(list.buttons.end(), moreButtons.begin(), moreButtons.end());
    if (withEdit) list.keys.push_back({kKeyEnter, [this](int32_t& k) {
      edited.push_back(k);
      return ListKeyResult::kDone;
    }});
    if (withFind) list.findItem = [this](const std::string& text) {
      finds.push_back(text);
      for (int32_t k = 1; k <= count; ++k)
        if (std::to_string(k).rfind(text, 0) == 0) return k;
      return 0;
    };
    list.openingSound = 1;
    list.errorSound = 11;
    try {
      result = RunListScreen(context, list);
    } catch (const ScriptEnded&) {
      result.reset();
    }
    sounds = test::ReadFileBytes(options.soundLogPath);
    snaps = test::ParseSnapshots(test::ReadFileBytes(options.snapshotPath));
  }

  const ScreenBuffer& Screen() const { return platform_->Screen(); }
  std::string Text(int row, int col, int length) const {
    std::string text;
    for (int c = col; c < col + length; ++c) text.push_back(static_cast<char>(Screen().At(row - 1, c - 1).ch));
    return text;
  }
  uint8_t Char(int row, int col) const { return Screen().At(row - 1, col - 1).ch; }
  uint8_t Attr(int row, int col) const { return Screen().At(row - 1, col - 1).attr; }

  // Cell i of the full-width name list: rows 2..19, columns of 19 from 3.
  static int CellRow(int cell) { return 2 + (cell - 1) % 18; }
  static int CellCol(int cell) { return 3 + (cell - 1) / 18 * 19; }
  // The item numbers shown in the 72 cells, 0 for an empty cell.
  std::vector<int> Page() const {
    std::vector<int> items;
    for (int cell = 1; cell <= 72; ++cell) {
      std::string text = Text(CellRow(cell), CellCol(cell), 19);
      text.erase(text.find_last_not_of(' ') + 1);
      items.push_back(text.empty() ? 0 : std::stoi(text));
    }
    return items;
  }

 private:
  TempDir dir_{"quillo-list"};
  std::unique_ptr<Platform> platform_;
};

// --- Layout and paging by keys ---------------------------------------------

struct PagingCase {
  const char* name;
  int32_t count;
  int16_t start;
  const char* keys;  // before the closing Esc
  int32_t highlighted;
  int firstShown;    // item in cell 1
  int shownCount;    // filled cells
  int errorSounds;
};

TEST(ListScreenPaging, PagesFollowTheHighlight) {
  const PagingCase cases[] = {
      {"72 names fit one page", 72, 1, "", 1, 1, 72, 0},
      {"73 names: End shows the page from 19", 73, 1, "key End", 73, 19, 55, 0},
      {"100 names: End leaves 8 empty cells", 100, 1, "key End", 100, 37, 64, 0},
      {"100 names: End then Home", 100, 1, "key End\nkey Home", 1, 1, 72, 0},
      {"PgUp on the first item of the page from 145", 200, 1, "key End\nkey PgUp\nkey PgUp", 73, 73, 72, 0},
      {"first PgUp only goes to the page's first item", 200, 1, "key End\nkey PgUp", 145, 145, 56, 0},
      {"PgUp on the first item of the page from 19", 73, 1, "key End\nkey PgUp\nkey PgUp", 1, 1, 72, 0},
      {"PgUp on item 1 does nothing", 100, 1, "key PgUp", 1, 1, 72, 0},
      {"PgDn twice runs into the end", 100, 1, "key PgDn\nkey PgDn", 100, 37, 64, 0},
      {"PgDn on the last item does nothing", 100, 1, "key End\nkey PgDn", 100, 37, 64, 0},
      {"Up from the top of a page scrolls one item", 100, 1, "key End\nkey PgUp\nkey Up", 36, 36, 65, 0},
      {"Down from the bottom of a page scrolls one item", 100, 1, "key PgDn\nkey Down", 73, 2, 72, 0},
      {"Right in the last column moves a column", 100, 55, "key Right", 73, 19, 72, 0},
      {"Right in the last column stops on the last item", 80, 70, "key Right", 80, 19, 62, 0},
      {"Left in the first column moves a column back", 100, 1, "key End\nkey PgUp\nkey Left", 19, 19, 72, 0},
      {"Left near item 1 stops on it", 100, 10, "key Left", 1, 1, 72, 0},
      {"Up on item 1 is refused", 100, 1, "key Up", 1, 1, 72, 1},
      {"Down on the last item is refused", 73, 73, "key Down", 73, 19, 55, 1},
      {"a starting item beyond the list is the last", 50, 900, "", 50, 1, 50, 0},
      {"keys without meaning are refused", 100, 1, "key F1\nkey a\nkey Tab\nkey Shift+Alt+F5\nkey Ctrl+F5", 1,
       1, 72, 5},
      {"two quick Down keys are both taken", 100, 1, "key Down\nkey Down", 3, 1, 72, 0},
  };
  for (const PagingCase& c : cases) {
    SCOPED_TRACE(c.name);
    ListHarness list;
    list.count = c.count;
    list.start = c.start;
    list.Run(std::string(c.keys) + "\nkey Esc\n");
    EXPECT_EQ(list.result, kProceed);
    EXPECT_EQ(list.context.currentItem, c.highlighted);
    const std::vector<int> page = list.Page();
    EXPECT_EQ(page[0], c.firstShown);
    const int filled = static_cast<int>(std::count_if(page.begin(), page.end(), [](int k) { return k != 0; }));
    EXPECT_EQ(filled, c.shownCount);
    for (int cell = 1; cell <= filled; ++cell) EXPECT_EQ(page[cell - 1], c.firstShown + cell - 1) << "cell " << cell;
    const int cell = c.highlighted - c.firstShown + 1;
    EXPECT_EQ(list.Attr(ListHarness::CellRow(cell), ListHarness::CellCol(cell)), list.context.highlightAttr);
    // The scroll bar is there exactly when the items do not fit.
    EXPECT_EQ(list.Char(20, 2), c.count > 72 ? 27 : 196);
    EXPECT_EQ(CountOf(list.sounds, kErrorSound), c.errorSounds);
    EXPECT_EQ(list.sounds.rfind(kOpeningSound, 0), 0u) << list.sounds;
  }
}

TEST(ListScreenPaging, UpFromThePageTopMovesTheColumnEnd) {
  ListHarness list;
  list.count = 100;
  list.Run("key End\nkey PgUp\nkey Up\nkey Esc\n");
  // Item 54 was the last cell of the first column; it now heads the second.
  EXPECT_EQ(list.Page()[17], 53);
  EXPECT_EQ(list.Page()[18], 54);
}

TEST(ListScreenPaging, SingleColumnHasItsBarOnTheRightBorder) {
  ListHarness list;
  list.count = 30;
  list.layout = ListLayout::kSingleColumn;
  list.Run("key End\nkey Esc\n");
  EXPECT_EQ(list.context.currentItem, 30);
  EXPECT_EQ(list.Text(2, 3, 50), "19" + std::string(48, ' '));
  EXPECT_EQ(list.Text(13, 3, 2), "30");
  EXPECT_EQ(list.Text(14, 3, 50), std::string(50, ' '));
  EXPECT_EQ(list.Char(2, 80), 24);
  EXPECT_EQ(list.Char(19, 80), 25);
  EXPECT_EQ(list.Char(20, 2), 196);  // nothing on the bottom border
}

TEST(ListScreenPaging, WrapAroundJoinsTheEnds) {
  const struct {
    const char* keys;
    int32_t highlighted;
  } cases[] = {{"key Up", 100}, {"key End\nkey Down", 1}, {"key Left", 100}, {"key End\nkey Right", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    ListHarness list;
    list.prepare = [](ScreenContext& context) { context.wrapAround = 1; };
    list.Run(std::string(c.keys) + "\nkey Esc\n");
    EXPECT_EQ(list.context.currentItem, c.highlighted);
    EXPECT_EQ(CountOf(list.sounds, kErrorSound), 0);
  }
}

// --- Actions, clicks and buttons -------------------------------------------

struct InputCase {
  const char* name;
  const char* script;
  ListResult result;
  int32_t highlighted;
  std::vector<int32_t> deleted;
  std::vector<int32_t> edited;
  int errorSounds = 0;
};

TEST(ListScreenInput, KeysClicksAndButtons) {
  // 100 items: the first page shows 1..72, the bar lies on row 20 with its
  // arrows at columns 2 and 79 and 76 track cells between.
  const InputCase cases[] = {
      {"Esc proceeds", "key Esc", kProceed, 1, {}, {}},
      {"Alt+F5 quits", "key Down\nkey Alt+F5", kQuit, 2, {}, {}},
      {"Del deletes the highlighted item", "key Down\nkey Del\nkey Esc", kProceed, 2, {2}, {}},
      {"keys typed after a deletion are kept", "key Del\nkey Down\nkey Down\nkey Esc", kProceed, 3, {1}, {}},
      {"Enter edits the highlighted item", "key End\nkey Enter\nkey Esc", kProceed, 100, {}, {100}},
      {"a click on a cell highlights its item", "click 5 25\nkey Esc", kProceed, 22, {}, {}},
      {"a click on the last cell", "click 19 78\nkey Esc", kProceed, 72, {}, {}},
      {"a click on an empty cell of the last page", "key End\nclick 12 65\nkey Esc", kProceed, 100, {}, {}},
      {"a click on the frame", "key Down\nclick 1 40\nclick 10 1\nclick 10 2\nclick 10 79\nkey Esc", kProceed, 2, {}, {}},
      {"a click below the window", "key Down\nclick 21 30\nclick 22 5\nclick 24 40\nkey Esc", kProceed, 2, {}, {}},
      {"a click between the first two buttons", "click 25 13\nclick 25 14\nkey Esc", kProceed, 1, {}, {}},
      {"a right click does nothing", "rclick 5 25\nrclick 25 72\nrclick 25 20\nkey Esc", kProceed, 1, {}, {}},
      {"the Proceed button, first column", "key Down\nclick 25 2", kProceed, 2, {}, {}},
      {"the Proceed button, last column", "click 25 12", kProceed, 1, {}, {}},
      {"the Quit button", "click 25 70", kQuit, 1, {}, {}},
      {"the Quit button, last column", "click 25 77", kQuit, 1, {}, {}},
      {"just past the Quit button", "click 25 78\nkey Esc", kProceed, 1, {}, {}},
      {"the Delete button deletes once per click", "key Down\nclick 25 20\nkey Esc", kProceed, 2, {2}, {}},
      {"the Edit button", "click 25 35\nkey Esc", kProceed, 1, {}, {1}},
      {"the bar's right arrow steps one item", "click 20 79\nkey Esc", kProceed, 2, {}, {}},
      {"the bar's left arrow on item 1", "click 20 2\nkey Esc", kProceed, 1, {}, {}},
      {"a click on the track jumps", "click 20 40\nkey Esc", kProceed, 50, {}, {}},
      {"the track's last cell is the last item", "click 20 78\nkey Esc", kProceed, 100, {}, {}},
      {"the track's first cell is item 1", "key End\nclick 20 3\nkey Esc", kProceed, 1, {}, {}},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    ListHarness list;
    list.Run(std::string(c.script) + "\n");
    EXPECT_EQ(list.result, c.result);
    EXPECT_EQ(list.context.currentItem, c.highlighted);
    EXPECT_EQ(list.deleted, c.deleted);
    EXPECT_EQ(list.edited, c.edited);
    EXPECT_EQ(CountOf(list.sounds, kErrorSound), c.errorSounds);
  }
}

// A caller's row of the key table: its action gets the highlighted item
// and may move it; it may refuse the key, and a failure closes the list.
// The list screen's own keys cannot be taken by a row.
TEST(ListScreenInput, ACallersKeyRunsItsRow) {
  struct Case {
    const char* what;
    const char* keys;  // before the closing Esc
    ListKeyResult done;  // the F2 row's result
    int32_t moveTo;      // where the F2 row moves the highlight; 0 = it stays
    ListResult result;
    int32_t highlighted;
    std::vector<int32_t> pressedOn;  // items the F2 row was run on
    int errorSounds;
  };
  constexpr ListKeyResult kDone = ListKeyResult::kDone;
  constexpr ListKeyResult kRefused = ListKeyResult::kRefused;
  constexpr ListKeyResult kFailed = ListKeyResult::kFailed;
  const Case cases[] = {
      {"the row runs on the highlighted item", "key Down\nkey F2", kDone, 0, kProceed, 2, {2}, 0},
      {"it moves the highlight", "key F2", kDone, 40, kProceed, 40, {1}, 0},
      {"a move past the end stops at the last item", "key F2", kDone, 1000, kProceed, 100, {1}, 0},
      {"a refusal sounds", "key F2", kRefused, 0, kProceed, 1, {1}, 1},
      {"a failure closes the list", "key Down\nkey F2\nkey Down", kFailed, 0, ListResult::kFailed, 2, {2}, 0},
      {"its button runs it as the key", "key Down\nclick 25 50", kDone, 0, kProceed, 2, {2}, 0},
      {"a key in no row is refused", "key F3", kDone, 0, kProceed, 1, {}, 1},
      {"F2 with Shift is another key", "key Shift+F2", kDone, 0, kProceed, 1, {}, 1},
      {"the list's own keys stay its own", "key Down\nkey Up", kDone, 0, kProceed, 1, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListHarness list;
    std::vector<int32_t> pressedOn;
    auto press = [&pressedOn, &c](int32_t& item) {
      pressedOn.push_back(item);
      if (c.moveTo != 0) item = c.moveTo;
      return c.done;
    };
    list.moreKeys = {{kKeyF2, press}, {kKeyUp, press}};
    list.moreButtons = {{"  F2  ", 48, ListAction::kPressKey, kKeyF2}};
    list.Run(std::string(c.keys) + "\nkey Esc\n");
    EXPECT_EQ(list.result, c.result);
    EXPECT_EQ(list.context.currentItem, c.highlighted);
    EXPECT_EQ(pressedOn, c.pressedOn);
    EXPECT_EQ(CountOf(list.sounds, kErrorSound), c.errorSounds);
  }
}

TEST(ListScreenInput, KeysTypedDuringADeletionAreKept) {
  ListHarness list;
  list.deleteLooks = 5000;
  list.Run("key Del\nkey Down\nkey Down\nkey Esc\n");
  EXPECT_EQ(list.result, kProceed);
  EXPECT_EQ(list.deleted, std::vector<int32_t>{1});
  EXPECT_EQ(list.context.currentItem, 3);
}

// Typed characters find an item; the text shows on row 24 until a movement
// key, Del, Enter, a click or a pause of two seconds ends it.
TEST(ListScreenInput, TypingFindsAnItem) {
  struct Case {
    const char* what;
    const char* keys;  // then a snap and the closing Esc
    int32_t highlighted;
    std::string shown;  // row 24, columns 1 to 22, at the snap
    int errorSounds;
    std::vector<int32_t> edited, deleted;
  } cases[] = {
      {"a character", "type 4", 4, "Find: 4", 0, {}, {}},
      {"more characters", "type 45", 45, "Find: 45", 0, {}, {}},
      {"nothing found: the highlight and the text stay", "type 459", 45, "Find: 45", 1, {}, {}},
      {"Backspace shortens", "type 45\nkey Backspace", 4, "Find: 4", 0, {}, {}},
      {"Backspace to nothing ends it", "type 4\nkey Backspace", 4, "", 0, {}, {}},
      {"Backspace without a search is refused", "key Backspace", 1, "", 1, {}, {}},
      {"a short pause goes on", "type 4\nwait 1.5\ntype 5", 45, "Find: 45", 0, {}, {}},
      {"two seconds end it", "type 45\nwait 2.1", 45, "", 0, {}, {}},
      {"after the pause a new search", "type 45\nwait 2.1\ntype 7", 7, "Find: 7", 0, {}, {}},
      {"a movement key ends it and moves", "type 45\nkey Down", 46, "", 0, {}, {}},
      {"Enter ends it and edits", "type 7\nkey Enter", 7, "", 0, {7}, {}},
      {"Del ends it and deletes", "type 7\nkey Del", 7, "", 0, {}, {7}},
      {"a click ends it", "type 45\nclick 3 3", 2, "", 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListHarness list;
    list.withFind = true;
    list.Run(std::string(c.keys) + "\nsnap\nkey Esc\n");
    EXPECT_EQ(list.result, kProceed);
    EXPECT_EQ(list.context.currentItem, c.highlighted);
    ASSERT_EQ(list.snaps.size(), 1u);
    std::string shown = list.snaps[0].Text(24, 1, 22);
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(list.snaps[0].AttrAt(24, 1), list.Attr(24, 1)) << "in the row's colours";
    EXPECT_EQ(list.Text(24, 1, 22), std::string(22, ' ')) << "gone when the list closes";
    EXPECT_EQ(CountOf(list.sounds, kErrorSound), c.errorSounds);
    EXPECT_EQ(list.edited, c.edited);
    EXPECT_EQ(list.deleted, c.deleted);
  }
}

// The items found are shown as any move shows them: a page that holds them.
TEST(ListScreenInput, AFoundItemIsBroughtOntoThePage) {
  ListHarness list;
  list.withFind = true;
  list.count = 300;
  list.Run("type 25\nkey 0\nsnap\nkey Esc\n");
  EXPECT_EQ(list.context.currentItem, 250);
  EXPECT_EQ(list.finds, (std::vector<std::string>{"2", "25", "250"}));
  ASSERT_EQ(list.snaps.size(), 1u);
  const int first = std::stoi(list.snaps[0].Text(2, 3, 18));
  EXPECT_TRUE(first <= 250 && 250 < first + 72) << first;
}

TEST(ListScreenInput, EnterWithoutAnEditActionIsRefused) {
  ListHarness list;
  list.withEdit = false;
  list.Run("key Enter\nclick 25 35\nkey Esc\n");
  EXPECT_EQ(list.result, kProceed);
  EXPECT_EQ(CountOf(list.sounds, kErrorSound), 2);
}

TEST(ListScreenInput, ErrorSoundOnlyWhileSoundIsOn) {
  ListHarness list;
  list.prepare = [](ScreenContext& context) { context.soundOff = 11; };
  list.Run("key Up\nkey F1\nkey Esc\n");
  EXPECT_EQ(list.sounds, kOpeningSound);
}

TEST(ListScreenInput, WithoutAMouseTheKeysStillWork) {
  ListHarness list;
  list.prepare = [](ScreenContext& context) { context.mouseButtons = 0; };
  list.Run("key Down\nkey Esc\n");
  EXPECT_EQ(list.result, kProceed);
  EXPECT_EQ(list.context.currentItem, 2);
}

TEST(ListScreenInput, ActionFailureClosesTheList) {
  ListHarness list;
  list.deleteDone = ListKeyResult::kFailed;
  list.keepScreen = false;
  list.Run("key Down\nkey Del\nkey Down\nkey Esc\n");
  EXPECT_EQ(list.result, ListResult::kFailed);
  EXPECT_EQ(list.context.currentItem, 2);
  EXPECT_EQ(list.deleted, std::vector<int32_t>{2});
  EXPECT_EQ(list.Text(2, 3, 5), "     ");  // the window is gone again
}

// While the left button stays down on the thumb, the list follows it.
TEST(ListScreenInput, DraggingTheThumbMovesThroughTheList) {
  ListHarness list;
  list.count = 1000;  // 76 track cells, about 13.16 items each
  list.Run(
      "press 20 3\n"
      "drag 20 40\nsnap\n"
      "drag 8 60\nsnap\n"  // off the bar: the thumb still follows the column
      "release\n"
      "key Down\nkey Esc\n");
  EXPECT_EQ(list.result, kProceed);
  ASSERT_EQ(list.snaps.size(), 2u);
  // Track cell 38 is item 500: the page from 433 shows it in cell 68.
  EXPECT_EQ(list.snaps[0].Text(2, 3, 3), "433");
  EXPECT_EQ(list.snaps[0].Text(15, 60, 3), "500");
  EXPECT_EQ(list.snaps[0].AttrAt(15, 60), list.context.highlightAttr);
  // Track cell 58 is item 763, on the page from 703.
  EXPECT_EQ(list.snaps[1].Text(2, 3, 3), "703");
  EXPECT_EQ(list.snaps[1].AttrAt(ListHarness::CellRow(61), ListHarness::CellCol(61)), list.context.highlightAttr);
  EXPECT_EQ(list.snaps[1].Text(20, 60, 1), "▓");
  EXPECT_EQ(list.context.currentItem, 764);
}

// --- Drawing ---------------------------------------------------------------

TEST(ListScreenDrawing, ColoursOfMarkedAndHighlightedItems) {
  const struct {
    const char* script;
    uint8_t item1, item2, item3;
  } cases[] = {
      // Item 2 is marked from the start.
      {"key Esc", 0x4F, 0x31, 0x30},
      {"key Down\nkey Esc", 0x30, 0xCF, 0x30},  // highlighted and marked: blinking
      {"key Down\nkey Down\nkey Esc", 0x30, 0x31, 0x4F},
      // The delete action marks item 1; the list redraws it at once.
      {"key Del\nkey Esc", 0xCF, 0x31, 0x30},
      {"key Del\nkey Down\nkey Down\nkey Esc", 0x31, 0x31, 0x4F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ListHarness list;
    list.count = 5;
    list.marked = {2};
    list.deleteMarks = true;
    list.Run(std::string(c.script) + "\n");
    EXPECT_EQ(list.Attr(2, 3), c.item1);
    EXPECT_EQ(list.Attr(2, 21), c.item1);  // the whole cell
    EXPECT_EQ(list.Attr(3, 3), c.item2);
    EXPECT_EQ(list.Attr(4, 3), c.item3);
  }
}

TEST(ListScreenDrawing, CellsButtonsAndFrame) {
  ListHarness list;
  list.count = 5;
  list.longItemText = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  list.Run("key Esc\n");
  EXPECT_EQ(list.Text(2, 3, 19), "1" + std::string(18, ' '));
  EXPECT_EQ(list.Text(5, 3, 20), "ABCDEFGHIJKLMNOPQRS ");  // cut to the cell
  EXPECT_EQ(list.Char(1, 1), 218);
  EXPECT_EQ(list.Char(20, 80), 217);
  std::string buttons(80, ' ');
  buttons.replace(1, 11, "  Proceed  ");
  buttons.replace(14, 15, "  Delete Name  ");
  buttons.replace(34, 13, "  Edit Name  ");
  buttons.replace(69, 8, "  Quit  ");
  EXPECT_EQ(list.Text(25, 1, 80), buttons);
  for (int col : {2, 12, 15, 29, 35, 47, 70, 77}) EXPECT_EQ(list.Attr(25, col), 0x70) << col;
}

TEST(ListScreenDrawing, OnlyThePageAndTheMovedCellsAreRead) {
  ListHarness list;
  list.count = 1000;
  list.marked = {3};
  list.Run("key Down\nkey Down\nkey Down\nkey End\nkey Esc\n");
  std::vector<int32_t> expected;
  for (int32_t k = 1; k <= 72; ++k) expected.push_back(k);
  for (int32_t k : {1, 2, 2, 3, 3, 4}) expected.push_back(k);  // two cells per step
  for (int32_t k = 937; k <= 1000; ++k) expected.push_back(k);
  EXPECT_EQ(list.reads, expected);
}

TEST(ListScreenDrawing, TheScreenUnderTheWindowComesBack) {
  ListHarness list;
  list.keepScreen = false;
  list.prepare = [](ScreenContext& context) {
    for (int row = 1; row <= 25; ++row) WriteAt(context, row, 1, std::string(80, 'x'), 0x07);
  };
  list.Run("key Down\nkey Esc\n");
  EXPECT_EQ(list.result, kProceed);
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(list.Text(row, 1, 80), std::string(80, 'x')) << row;
  EXPECT_EQ(list.Attr(10, 10), 0x07);
  // The button row lies outside the window and stays.
  EXPECT_EQ(list.Text(25, 4, 7), "Proceed");
}

TEST(ListScreenDrawing, AWindowThatCannotBeSavedOpensNothing) {
  ListHarness list;
  list.keepScreen = false;
  list.prepare = [](ScreenContext& context) {
    context.rectLeft = 0;
    for (int row = 1; row <= 25; ++row) WriteAt(context, row, 1, std::string(80, 'x'), 0x07);
  };
  list.Run("key Esc\n");
  EXPECT_EQ(list.result, ListResult::kNotOpened);
  EXPECT_EQ(list.sounds, kErrorSound);  // no opening sound
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(list.Text(row, 1, 80), std::string(80, 'x')) << row;
}

}  // namespace
}  // namespace quillo
