// A small window that the driver's own tests act on: a known layout of the control kinds
// the driver reads, a status bar with a progress bar, a message box, and a run that sets
// status texts with and without processing pending messages in between.
#include <windows.h>
#include <commctrl.h>

#include <string>

namespace {

enum : int {
  kNote = 101,     // multi-line edit
  kAgree = 102,    // automatic check box
  kName = 103,     // single-line edit, at most 12 characters
  kAsk = 104,      // shows a stop box owned by the window
  kRun = 105,      // the run
  kQuit = 106,     // ends the process with its own exit code
  kBar = 110,      // status bar
  kProgress = 111  // progress bar inside the status bar
};

constexpr int kQuitCode = 7;
constexpr int kCloseCode = 3;

HWND g_main = nullptr;
HWND g_bar = nullptr;
HWND g_progress = nullptr;
WNDPROC g_bar_proc = nullptr;
int g_text_reads = 0;
bool g_pump_once = false;

// With ZUNTA_TESTWIN_END_ON_READ set, the second request for the status text is answered
// and the process ends at once, so that the reader finds it ending or gone when it goes to
// read the answer from this process's memory.
LRESULT CALLBACK EndingBarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == SB_GETTEXTW && ++g_text_reads == 2) {
    ReplyMessage(CallWindowProcW(g_bar_proc, hwnd, msg, wp, lp));
    ExitProcess(kCloseCode);
  }
  return CallWindowProcW(g_bar_proc, hwnd, msg, wp, lp);
}

void SetStatus(const wchar_t* text) {
  SendMessageW(g_bar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text));
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (!IsDialogMessageW(g_main, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

// Answers the messages that other threads have sent, once, and nothing else: the least
// that a pump point does.
void AnswerOnce() {
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

// Each step sets a text that no pump point ever shows and then the step's own text, and
// pumps, for 300 ms or (with ZUNTA_TESTWIN_PUMP_ONCE set) at one point only; a status trace
// must see exactly the pumped texts in order.
void Run() {
  const wchar_t* steps[] = {L" Korak 1", L" Korak 2", L" Korak 3"};
  int pos = 0;
  for (const wchar_t* step : steps) {
    SetStatus(L" nevidljivo");
    SetStatus(step);
    pos += 30;
    SendMessageW(g_progress, PBM_SETPOS, pos, 0);
    ShowWindow(g_progress, SW_SHOW);
    if (g_pump_once) {
      AnswerOnce();
    } else {
      DWORD until = GetTickCount() + 300;
      while (static_cast<LONG>(GetTickCount() - until) < 0) {
        Pump();
        Sleep(10);
      }
    }
    Sleep(300);  // busy, not pumping: the trace waits here for an answer
  }
  SetStatus(L" nevidljivo");
  SetStatus(L" Gotovo");
}

HWND Child(const wchar_t* cls, const wchar_t* text, DWORD style, DWORD exstyle, int x, int y, int w,
           int h, int id) {
  HWND hwnd = CreateWindowExW(exstyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, g_main,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              GetModuleHandleW(nullptr), nullptr);
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  return hwnd;
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      if (HIWORD(wp) == BN_CLICKED) {
        switch (LOWORD(wp)) {
          case kAsk: {
            // The stop icon normally, the information icon while the box is ticked.
            bool agreed = SendMessageW(GetDlgItem(hwnd, kAgree), BM_GETCHECK, 0, 0) == BST_CHECKED;
            MessageBoxW(
                hwnd, L"Pitanje sa čćžšđ", L"Stop",
                MB_OK | (agreed ? MB_ICONINFORMATION : MB_ICONSTOP) | MB_SYSTEMMODAL | MB_TOPMOST);
            SetStatus(L" Poruka zatvorena");
            return 0;
          }
          case kRun:
            Run();
            return 0;
          case kQuit:
            ExitProcess(kQuitCode);
        }
      }
      break;
    case WM_CLOSE:
      // Destroyed first, as the installer's windows are when it is released: a status bar
      // that is being destroyed still answers requests, with nothing.
      DestroyWindow(hwnd);
      ExitProcess(kCloseCode);
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&icc);

  WNDCLASSW wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = L"ZuntaDriverTestWindow";
  RegisterClassW(&wc);

  g_main =
      CreateWindowExW(0, wc.lpszClassName, L"Proba drajvera", WS_POPUP | WS_CAPTION | WS_SYSMENU,
                      40, 30, 400, 300, nullptr, nullptr, instance, nullptr);
  Child(L"Edit", L"prvi red\r\ndrugi red", ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL,
        WS_EX_CLIENTEDGE, 10, 10, 200, 80, kNote);
  Child(L"Button", L"Slažem se", BS_AUTOCHECKBOX | WS_TABSTOP, 0, 10, 100, 150, 20, kAgree);
  HWND name = Child(L"Edit", L"Ime", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 10, 130, 150,
                    22, kName);
  SendMessageW(name, EM_LIMITTEXT, 12, 0);
  Child(L"Button", L"Pitaj", BS_PUSHBUTTON | WS_TABSTOP, 0, 10, 170, 80, 26, kAsk);
  Child(L"Button", L"Pokreni", BS_PUSHBUTTON | WS_TABSTOP, 0, 100, 170, 80, 26, kRun);
  Child(L"Button", L"Izlaz", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 0, 190, 170, 80, 26, kQuit);
  g_bar = Child(STATUSCLASSNAMEW, L"", 0, 0, 0, 0, 0, 0, kBar);
  int rights[] = {200, 300, -1};
  SendMessageW(g_bar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(rights));
  SetStatus(L" Početak");
  g_pump_once = GetEnvironmentVariableW(L"ZUNTA_TESTWIN_PUMP_ONCE", nullptr, 0) > 0;
  if (GetEnvironmentVariableW(L"ZUNTA_TESTWIN_END_ON_READ", nullptr, 0) > 0) {
    g_bar_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(g_bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EndingBarProc)));
  }
  SendMessageW(g_bar, SB_SETTEXTW, 2, reinterpret_cast<LPARAM>(L"treći"));
  RECT part{};
  SendMessageW(g_bar, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&part));
  g_progress =
      CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | PBS_SMOOTH, part.left, part.top,
                      part.right - part.left, part.bottom - part.top - 1, g_bar,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kProgress)), instance, nullptr);
  SendMessageW(g_progress, PBM_SETRANGE32, 0, 100);

  ShowWindow(g_main, SW_SHOW);
  SetFocus(GetDlgItem(g_main, kAgree));
  // The quit button is enabled once the box is ticked, so a test can show that a disabled
  // control is skipped by Tab and then reached.
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageW(g_main, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    bool agreed = SendMessageW(GetDlgItem(g_main, kAgree), BM_GETCHECK, 0, 0) == BST_CHECKED;
    EnableWindow(GetDlgItem(g_main, kQuit), agreed);
  }
  return 0;
}
