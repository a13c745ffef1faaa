// The toolkit inside one process: windows are defined for real (hidden unless a test shows
// them) and read back through Win32.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <objbase.h>
#include <richedit.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/gui/gui.h"
#include "platform/gui/theme.h"
#include "platform/gui/toolkit.h"

namespace gui {
namespace {

std::wstring TextOf(HWND h) {
  wchar_t buffer[512] = L"";
  GetWindowTextW(h, buffer, 512);
  return buffer;
}

HWND TopLevel(const wchar_t* title) { return FindWindowW(L"GuiToolkitWindow", title); }

class Toolkit : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    InitCommonControls();
  }
  void TearDown() override {
    // A failed assertion may leave the definition open; releasing ends it either way.
    try {
      DOMETHOD(name_, "Release");
    } catch (const error::RuntimeError&) {
    }
  }
  // A window like the installer's: text box, check box, buttons and a status bar.
  void DefineForm(int height = 435) {
    DEFINEWINDOW({.name = name_, .title = name_, .width = 530, .height = height});
    DEFINETEXTBOX({.name = "tbText",
                   .left = 15,
                   .top = 285,
                   .width = 260,
                   .height = 24,
                   .text = "C:\\Start",
                   .on_change = [this] { ++changes_; }});
    DEFINECHECKBOX({.name = "cbBox",
                    .left = 10,
                    .top = 240,
                    .width = 500,
                    .height = 26,
                    .caption = "Box",
                    .on_change = [this] { ++toggles_; }});
    DEFINEBUTTON({.name = "bGo",
                  .left = 10,
                  .top = 330,
                  .width = 360,
                  .height = 40,
                  .caption = "Go",
                  .default_button = true,
                  .on_click = [this] { clicked_focus_ = GetFocus(); }});
    DEFINEBUTTON(
        {.name = "bEnd", .left = 405, .top = 330, .width = 110, .height = 40, .caption = "End"});
    BEGINMESSAGEBAR("StatusBar");
    DEFINEITEMMESSAGE("STATUSITEM", " First text");
    SETSTATUSPROGRESSMESSAGE(100, 0, 0, 100);
    DEFINEITEMMESSAGE("STATUSITEM", " ", 20);
    ENDMESSAGEBAR();
  }
  HWND Window() const { return TopLevel(std::wstring(name_.begin(), name_.end()).c_str()); }
  HWND Item(int id) const { return GetDlgItem(Window(), id); }

  std::string name_;
  int changes_ = 0;
  int toggles_ = 0;
  HWND clicked_focus_ = nullptr;
};

TEST_F(Toolkit, ControlsTakeIdsInCreationOrderAndTheirClasses) {
  DefineForm();
  ENDWINDOW();
  const struct {
    int id;
    const wchar_t* cls;
    LONG style;  // bits that must be set
  } rows[] = {
      {101, L"Edit", WS_TABSTOP | ES_AUTOHSCROLL},
      {102, L"Button", WS_TABSTOP | BS_AUTOCHECKBOX | BS_NOTIFY},
      {103, L"Button", WS_TABSTOP | BS_DEFPUSHBUTTON | BS_NOTIFY},
      {104, L"Button", WS_TABSTOP | BS_NOTIFY},
      {105, STATUSCLASSNAMEW, 0},
  };
  for (const auto& row : rows) {
    HWND h = Item(row.id);
    ASSERT_NE(h, nullptr) << row.id;
    wchar_t cls[64];
    GetClassNameW(h, cls, 64);
    EXPECT_STREQ(cls, row.cls) << row.id;
    EXPECT_EQ(GetWindowLongW(h, GWL_STYLE) & row.style, row.style) << row.id;
  }
  EXPECT_EQ(GetWindowLongW(Item(105), GWL_STYLE) & SBARS_SIZEGRIP, 0);
  // The progress bar is a child of the status bar and takes the next ID.
  HWND progress = GetDlgItem(Item(105), 106);
  ASSERT_NE(progress, nullptr);
  wchar_t cls[64];
  GetClassNameW(progress, cls, 64);
  EXPECT_STREQ(cls, PROGRESS_CLASSW);
  EXPECT_NE(GetWindowLongW(progress, GWL_STYLE) & PBS_SMOOTH, 0);
  EXPECT_EQ(SendMessageW(Item(101), EM_GETLIMITTEXT, 0, 0), 255);
}

TEST_F(Toolkit, WindowIsCreatedHiddenAtTheCornerWithTheOuterSizeGiven) {
  DefineForm();
  ENDWINDOW();
  HWND w = Window();
  RECT rc;
  GetWindowRect(w, &rc);
  EXPECT_EQ(rc.left, 0);
  EXPECT_EQ(rc.top, 0);
  EXPECT_EQ(rc.right - rc.left, 530);
  EXPECT_EQ(rc.bottom - rc.top, 435);
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_EQ(GetWindowLongW(w, GWL_STYLE) & ~(WS_CLIPSIBLINGS | WS_DISABLED),
            LONG(WS_POPUP | WS_CAPTION | WS_SYSMENU));
}

TEST_F(Toolkit, StatusBarPartsFollowTheAppendingRule) {
  DefineForm();
  ENDWINDOW();
  HWND bar = Item(105);
  RECT client;
  GetClientRect(bar, &client);
  const int w = client.right;
  int edges[3] = {};
  ASSERT_EQ(SendMessageW(bar, SB_GETPARTS, 3, reinterpret_cast<LPARAM>(edges)), 3);
  EXPECT_EQ(edges[0], w - 104);
  EXPECT_EQ(edges[1], w - 12);
  EXPECT_EQ(edges[2], w);
  wchar_t text[64];
  SendMessageW(bar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, L" First text");
  SendMessageW(bar, SB_GETTEXTW, 2, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, L" ");

  // The bar sits at the bottom of the window's client area, across its width.
  RECT window_client, bar_rect;
  GetClientRect(Window(), &window_client);
  GetWindowRect(bar, &bar_rect);
  MapWindowPoints(nullptr, Window(), reinterpret_cast<POINT*>(&bar_rect), 2);
  EXPECT_EQ(bar_rect.bottom, window_client.bottom);
  EXPECT_EQ(bar_rect.right - bar_rect.left, window_client.right);
}

TEST_F(Toolkit, ProgressBarFillsItsPartAndIsHiddenOnlyAtZero) {
  DefineForm();
  ENDWINDOW();
  HWND bar = Item(105);
  HWND progress = GetDlgItem(bar, 106);
  RECT part, rc;
  SendMessageW(bar, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&part));
  GetWindowRect(progress, &rc);
  MapWindowPoints(nullptr, bar, reinterpret_cast<POINT*>(&rc), 2);
  EXPECT_EQ(rc.left, part.left);
  EXPECT_EQ(rc.right, part.right);
  EXPECT_EQ(rc.top, part.top);
  EXPECT_EQ(rc.bottom - rc.top, part.bottom - part.top - 1);
  EXPECT_EQ(SendMessageW(progress, PBM_GETRANGE, FALSE, 0), 100);
  EXPECT_EQ(SendMessageW(progress, PBM_GETRANGE, TRUE, 0), 0);

  const struct {
    int position;
    bool visible;
  } steps[] = {{0, false}, {25, true}, {100, true}, {0, false}, {75, true}};
  std::string lower = name_;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_FALSE(GetWindowLongW(progress, GWL_STYLE) & WS_VISIBLE);
  for (const auto& step : steps) {
    SETSTATUSPROGRESSPOS(lower, step.position);  // window names ignore case
    EXPECT_EQ(SendMessageW(progress, PBM_GETPOS, 0, 0), step.position);
    EXPECT_EQ((GetWindowLongW(progress, GWL_STYLE) & WS_VISIBLE) != 0, step.visible)
        << step.position;
  }
}

TEST_F(Toolkit, PropertiesByNameWithoutRegardToCase) {
  DefineForm();
  ENDWINDOW();
  std::string upper = name_;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));

  EXPECT_EQ(GETPROPERTY(upper, "TBTEXT", "value").text(), "C:\\Start");
  SETPROPERTY(name_, "tbtext", "Value", "D:\\Drugi folder č");
  EXPECT_EQ(GETPROPERTY(name_, "tbText", "Value").text(), "D:\\Drugi folder č");
  EXPECT_EQ(TextOf(Item(101)), L"D:\\Drugi folder \u010d");

  EXPECT_FALSE(GETPROPERTY(name_, "cbBox", "Value").logical());
  SendMessageW(Item(102), BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_TRUE(GETPROPERTY(name_, "CBBOX", "VALUE").logical());

  SETPROPERTY(name_, "bEnd", "enabled", false);
  EXPECT_FALSE(IsWindowEnabled(Item(104)));
  EXPECT_FALSE(GETPROPERTY(name_, "bEnd", "Enabled").logical());
  SETPROPERTY(name_, "bEnd", "Enabled", true);
  EXPECT_TRUE(IsWindowEnabled(Item(104)));

  // The window is hidden, so read the control's own visibility bit.
  SETPROPERTY(name_, "bGo", "Visible", false);
  EXPECT_FALSE(GetWindowLongW(Item(103), GWL_STYLE) & WS_VISIBLE);
  SETPROPERTY(name_, "bGo", "Enabled", true);
  EXPECT_FALSE(GetWindowLongW(Item(103), GWL_STYLE) & WS_VISIBLE) << "enabling shows nothing";

  SETPROPERTY(name_, "bEnd", "Caption", "Kraj");
  EXPECT_EQ(TextOf(Item(104)), L"Kraj");
  EXPECT_EQ(GETPROPERTY(name_, "bEnd", "caption").text(), "Kraj");

  SETPROPERTY(name_, "statusbar", "Item", 1, " Status: gotovo");
  wchar_t text[64];
  SendMessageW(Item(105), SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, L" Status: gotovo");
}

TEST_F(Toolkit, EnabledAndVisibleEachReadTheirOwnState) {
  DefineForm();
  ENDWINDOW();
  ShowWindow(Window(), SW_SHOWNA);  // so that a control can read as visible at all
  struct {
    bool enabled;
    bool visible;
  } const rows[] = {
      {true, true},
      {true, false},  // a hidden button that the input check enabled
      {false, true},  // a locked input during the run
      {false, false},
  };
  for (const auto& row : rows) {
    SETPROPERTY(name_, "bEnd", "Enabled", row.enabled);
    SETPROPERTY(name_, "bEnd", "Visible", row.visible);
    EXPECT_EQ(GETPROPERTY(name_, "bEnd", "Enabled").logical(), row.enabled)
        << "enabled " << row.enabled << ", visible " << row.visible;
    EXPECT_EQ(GETPROPERTY(name_, "bEnd", "Visible").logical(), row.visible)
        << "enabled " << row.enabled << ", visible " << row.visible;
  }
}

TEST_F(Toolkit, WrongAddressesAndValuesAreRunTimeErrors) {
  DefineForm();
  ENDWINDOW();
  EXPECT_THROW(GETPROPERTY("NoSuchWindow", "tbText", "Value"), error::RuntimeError);
  EXPECT_THROW(GETPROPERTY(name_, "tbMissing", "Value"), error::RuntimeError);
  EXPECT_THROW(GETPROPERTY(name_, "tbText", "Colour"), error::RuntimeError);
  EXPECT_THROW(SETPROPERTY(name_, "bEnd", "Enabled", "yes"), error::RuntimeError);
  EXPECT_THROW(SETPROPERTY(name_, "StatusBar", "Item", 4, "x"), error::RuntimeError);
  EXPECT_THROW(SETPROPERTY(name_, "tbText", "Item", 1, "x"), error::RuntimeError);
  EXPECT_THROW(DOMETHOD(name_, "Explode"), error::RuntimeError);
}

TEST_F(Toolkit, ChangeCallbacksAreWithheldWhileTheDefinitionIsOpen) {
  DefineForm();
  // The initial text raised EN_CHANGE; a change while still defining runs nothing either.
  SetWindowTextW(Item(101), L"X:\\");
  SendMessageW(Item(102), BM_CLICK, 0, 0);
  EXPECT_EQ(changes_, 0);
  EXPECT_EQ(toggles_, 0);
  ENDWINDOW();

  SETPROPERTY(name_, "tbText", "Value", "C:\\");
  EXPECT_EQ(changes_, 1);
  SendMessageW(Item(101), WM_CHAR, 'a', 0);
  SendMessageW(Item(101), WM_CHAR, VK_BACK, 0);
  EXPECT_EQ(changes_, 3);
  // A toggle runs its callback; setting the state through the property does not toggle.
  SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(102, BN_CLICKED),
               reinterpret_cast<LPARAM>(Item(102)));
  EXPECT_EQ(toggles_, 1);
  SETPROPERTY(name_, "cbBox", "Value", true);
  EXPECT_EQ(toggles_, 1);
  // A double click on a box with BS_NOTIFY does not toggle it, so it is no change.
  SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(102, BN_DOUBLECLICKED),
               reinterpret_cast<LPARAM>(Item(102)));
  EXPECT_EQ(toggles_, 1);
}

TEST_F(Toolkit, DisablingTheDefaultButtonTakesItsDefaultStyleForGood) {
  DefineForm();
  ENDWINDOW();
  HWND go = Item(103);
  ASSERT_EQ(GetWindowLongW(go, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  SETPROPERTY(name_, "bGo", "Enabled", false);
  EXPECT_EQ(GetWindowLongW(go, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
  EXPECT_NE(GetWindowLongW(go, GWL_STYLE) & BS_NOTIFY, 0);
  SETPROPERTY(name_, "bGo", "Enabled", true);
  EXPECT_EQ(GetWindowLongW(go, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
}

TEST_F(Toolkit, AClickMovesTheFocusToTheButtonFirst) {
  DefineForm();
  ENDWINDOW();
  ShowWindow(Window(), SW_SHOW);
  SetForegroundWindow(Window());
  SetFocus(Item(102));
  ASSERT_EQ(GetFocus(), Item(102));
  // As the dialog keyboard handling reports Enter on the default button.
  SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(103, BN_CLICKED),
               reinterpret_cast<LPARAM>(Item(103)));
  EXPECT_EQ(clicked_focus_, Item(103));
}

TEST_F(Toolkit, ControlsTakeTheDefaultFontAsACharacterHeight) {
  const struct {
    const char* face;
    int size;
  } fonts[] = {{"Arial", 9}, {"Arial", 12}, {"Tahoma", 8}};
  HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  for (const auto& f : fonts) {
    SETDEFAULTFONT(f.face, f.size);
    DEFINEWINDOW({.name = name_, .title = name_, .width = 200, .height = 100});
    DEFINEBUTTON({.name = "b", .width = 50, .height = 20, .caption = "b"});
    ENDWINDOW();
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(Item(101), WM_GETFONT, 0, 0));
    LOGFONTW lf{};
    ASSERT_TRUE(GetObjectW(font, sizeof lf, &lf));
    EXPECT_EQ(lf.lfHeight, -std::lround(f.size * dpi / 72.0)) << f.face << f.size;
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    EXPECT_EQ(std::wstring(lf.lfFaceName), std::wstring(f.face, f.face + strlen(f.face)));
    DOMETHOD(name_, "Release");
  }
  SETDEFAULTFONT("Arial", 9);
}

TEST_F(Toolkit, RichEditBoxHoldsPlainTextUpToItsLimit) {
  DEFINEWINDOW({.name = name_, .title = name_, .width = 530, .height = 435});
  DEFINERICHEDITBOX({.name = "eInfo",
                     .left = 10,
                     .top = 5,
                     .width = 505,
                     .height = 230,
                     .text = "Prvi red\r\nDrugi red č",
                     .font_face = "",
                     .font_size = 9,
                     .tab_stop = false});
  ENDWINDOW();
  HWND e = Item(101);
  wchar_t cls[64];
  GetClassNameW(e, cls, 64);
  EXPECT_EQ(_wcsicmp(cls, L"RICHEDIT50W"), 0) << cls;
  LONG style = GetWindowLongW(e, GWL_STYLE);
  // The scroll-bar bits are the box's own to show and hide as its text needs them.
  const LONG wanted = ES_MULTILINE | ES_WANTRETURN | ES_NOHIDESEL;
  EXPECT_EQ(style & wanted, wanted);
  EXPECT_EQ(style & (WS_TABSTOP | ES_READONLY), 0);
  EXPECT_NE(GetWindowLongW(e, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
  EXPECT_EQ(SendMessageW(e, EM_GETTEXTMODE, 0, 0) & TM_PLAINTEXT, TM_PLAINTEXT);
  EXPECT_EQ(SendMessageW(e, EM_GETLIMITTEXT, 0, 0), 64738);
  EXPECT_EQ(GETPROPERTY(name_, "eInfo", "Value").text().substr(0, 8), "Prvi red");
}

TEST_F(Toolkit, CloseRequestWithEscapeHeldInTheRichEditIsIgnored) {
  DEFINEWINDOW({.name = name_, .title = name_, .width = 530, .height = 435});
  DEFINERICHEDITBOX({.name = "eInfo", .width = 300, .height = 100, .text = "x"});
  DEFINETEXTBOX({.name = "tb", .top = 120, .width = 100, .height = 24});
  ENDWINDOW();
  ShowWindow(Window(), SW_SHOW);
  SetForegroundWindow(Window());
  BYTE keys[256];
  GetKeyboardState(keys);
  auto escape_held = [&](bool held) {
    keys[VK_ESCAPE] = held ? 0x80 : 0;
    SetKeyboardState(keys);
  };
  const struct {
    int focus_id;
    bool escape;
    bool stays;
  } cases[] = {
      {101, true, true},    // Escape in the rich edit: its own close request is ignored
      {102, true, false},   // Escape held elsewhere: the window goes
      {101, false, false},  // the rich edit has the focus but no Escape: the window goes
  };
  for (const auto& c : cases) {
    if (!Window()) {
      DEFINEWINDOW({.name = name_, .title = name_, .width = 530, .height = 435});
      DEFINERICHEDITBOX({.name = "eInfo", .width = 300, .height = 100, .text = "x"});
      DEFINETEXTBOX({.name = "tb", .top = 120, .width = 100, .height = 24});
      ENDWINDOW();
      ShowWindow(Window(), SW_SHOW);
      SetForegroundWindow(Window());
    }
    SetFocus(Item(c.focus_id));
    escape_held(c.escape);
    SendMessageW(Window(), WM_CLOSE, 0, 0);
    escape_held(false);
    EXPECT_EQ(Window() != nullptr, c.stays) << c.focus_id << " " << c.escape;
  }
}

TEST_F(Toolkit, ActivateFocusesTheFirstUsableTabStopAndTabFollowsCreationOrder) {
  DEFINEWINDOW({.name = name_, .title = name_, .width = 530, .height = 435});
  DEFINERICHEDITBOX({.name = "eInfo", .width = 300, .height = 100, .text = "x", .tab_stop = false});
  DEFINECHECKBOX({.name = "cbOff", .top = 110, .width = 100, .height = 20, .caption = "off"});
  DEFINECHECKBOX({.name = "cbA", .top = 130, .width = 100, .height = 20, .caption = "a"});
  BEGINFRAME({.name = "fFrame", .top = 150, .width = 200, .height = 50, .caption = "f"});
  DEFINETEXTBOX({.name = "tbB", .top = 170, .width = 100, .height = 24});
  DEFINEBUTTON(
      {.name = "bHidden", .left = 120, .top = 170, .width = 50, .height = 24, .caption = "h"});
  DEFINEBUTTON({.name = "bC", .left = 200, .top = 210, .width = 50, .height = 24, .caption = "c"});
  ENDWINDOW();
  SETPROPERTY(name_, "cbOff", "Enabled", false);
  SETPROPERTY(name_, "bHidden", "Visible", false);
  // The loop ends at the quit message, after the window is shown and focused.
  PostQuitMessage(0);
  DOMETHOD(name_, "Activate");
  EXPECT_TRUE(IsWindowVisible(Window()));
  EXPECT_EQ(GetFocus(), Item(103)) << "cbA: the first enabled, visible tab stop";

  auto press_tab = [&](bool shift) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    PostMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
    DOEVENTS();
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
  };
  press_tab(false);
  EXPECT_EQ(GetFocus(), Item(105)) << "tbB";
  press_tab(false);
  EXPECT_EQ(GetFocus(), Item(107)) << "bC: the hidden button is skipped";
  press_tab(false);
  EXPECT_EQ(GetFocus(), Item(103)) << "around to cbA; eInfo and the frame are never reached";
  press_tab(true);
  EXPECT_EQ(GetFocus(), Item(107)) << "Shift+Tab goes back";
}

// Each window of this thread that was given a font (WM_SETFONT), and whether that font
// still existed when the window received WM_DESTROY.
struct FontGiven {
  HWND hwnd;
  HFONT font;
  bool destroyed = false;
  bool font_existed = false;
};
std::vector<FontGiven> fonts_given;

LRESULT CALLBACK WatchFonts(int code, WPARAM wparam, LPARAM lparam) {
  const auto* m = reinterpret_cast<const CWPSTRUCT*>(lparam);
  if (code == HC_ACTION && m->message == WM_SETFONT && m->wParam) {
    fonts_given.push_back({m->hwnd, reinterpret_cast<HFONT>(m->wParam)});
  } else if (code == HC_ACTION && m->message == WM_DESTROY) {
    for (FontGiven& f : fonts_given) {
      if (f.hwnd != m->hwnd) continue;
      f.destroyed = true;
      f.font_existed = GetObjectType(f.font) == OBJ_FONT;
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

TEST_F(Toolkit, ReleasingAWindowDestroysItsControlsBeforeTheirFonts) {
  fonts_given.clear();
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, WatchFonts, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  DEFINEWINDOW({.name = name_, .title = name_, .width = 530, .height = 435});
  DEFINEBUTTON({.name = "b", .width = 50, .height = 20, .caption = "b"});  // the window's font
  DEFINERICHEDITBOX(
      {.name = "e", .top = 30, .width = 300, .height = 100, .font_size = 12});  // its own
  ENDWINDOW();
  const HWND button = Item(101), rich_edit = Item(102);
  DOMETHOD(name_, "Release");
  UnhookWindowsHookEx(hook);

  auto last_font_of = [](HWND h) {
    const FontGiven* last = nullptr;
    for (const FontGiven& f : fonts_given) {
      if (f.hwnd == h) last = &f;
    }
    return last;
  };
  const struct {
    const char* control;
    const FontGiven* given;
  } rows[] = {
      {"the button", last_font_of(button)},
      {"the rich edit", last_font_of(rich_edit)},
  };
  for (const auto& row : rows) ASSERT_NE(row.given, nullptr) << row.control;
  EXPECT_NE(rows[0].given->font, rows[1].given->font);
  for (const auto& [control, f] : rows) {
    EXPECT_TRUE(f->destroyed) << control;
    EXPECT_TRUE(f->font_existed) << control << ": its font was deleted while it lived";
    EXPECT_EQ(GetObjectType(f->font), 0u) << control << ": its font goes once it has gone";
  }
}

TEST_F(Toolkit, CenterUsesTheScreenWidthAndTheWorkAreaHeight) {
  DefineForm();
  ENDWINDOW();
  DOMETHOD(name_, "Center");
  RECT rc, work;
  GetWindowRect(Window(), &rc);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(rc.left, (GetSystemMetrics(SM_CXSCREEN) - 530) / 2);
  EXPECT_EQ(rc.top, (work.bottom - work.top - 435) / 2);
  EXPECT_EQ(rc.right - rc.left, 530);
  EXPECT_EQ(rc.bottom - rc.top, 435);
}

TEST(Entry, StartRunsInASingleThreadedComApartment) {
  static APTTYPE type;
  static HRESULT hr;
  static bool ran;
  ran = false;
  EXPECT_EQ(gui::Run([] {
              APTTYPEQUALIFIER qualifier;
              hr = CoGetApartmentType(&type, &qualifier);
              ran = true;
            }),
            0);
  ASSERT_TRUE(ran);
  ASSERT_EQ(hr, S_OK);
  EXPECT_TRUE(type == APTTYPE_MAINSTA || type == APTTYPE_STA) << type;
}

bool NoTheme() { return false; }
bool Theme() { return true; }

TEST_F(Toolkit, TheThemeBranchSetsTheWindowHeightOnly) {
  const struct {
    ThemeQuery query;
    int outer_height;
  } branches[] = {{Theme, 435}, {NoTheme, 427}};
  for (const auto& branch : branches) {
    ThemeQuery previous = SetThemeQuery(branch.query);
    DefineForm(435 - (ISXPTHEMEACTIVE() ? 0 : 8));
    ENDWINDOW();
    SetThemeQuery(previous);
    RECT rc, button, client, bar;
    GetWindowRect(Window(), &rc);
    EXPECT_EQ(rc.bottom - rc.top, branch.outer_height);
    GetWindowRect(Item(103), &button);
    MapWindowPoints(nullptr, Window(), reinterpret_cast<POINT*>(&button), 2);
    EXPECT_EQ(button.top, 330);
    EXPECT_EQ(button.bottom - button.top, 40);
    GetClientRect(Window(), &client);
    GetWindowRect(Item(105), &bar);
    MapWindowPoints(nullptr, Window(), reinterpret_cast<POINT*>(&bar), 2);
    EXPECT_EQ(bar.bottom, client.bottom);
    DOMETHOD(name_, "Release");
  }
}

TEST(Theme, AMissingLibraryOrFunctionCountsAsNoTheme) {
  EXPECT_FALSE(QueryThemeActive(L"no-such-theme-library.dll", "IsThemeActive"));
  EXPECT_FALSE(QueryThemeActive(L"uxtheme.dll", "NoSuchFunction"));
  // The real query agrees with the theme service itself.
  HMODULE ux = LoadLibraryW(L"uxtheme.dll");
  ASSERT_NE(ux, nullptr);
  auto is_theme_active = reinterpret_cast<BOOL(WINAPI*)()>(
      reinterpret_cast<void*>(GetProcAddress(ux, "IsThemeActive")));
  ASSERT_NE(is_theme_active, nullptr);
  EXPECT_EQ(ISXPTHEMEACTIVE(), is_theme_active() != FALSE);
  FreeLibrary(ux);
}

}  // namespace
}  // namespace gui
