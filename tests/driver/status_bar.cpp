#include "tests/driver/status_bar.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "tests/driver/failure.h"
#include "tests/driver/utf8.h"
#include "tests/driver/window_info.h"

namespace driver {
namespace {

// In UTF-16 units, with the terminator. A trace reads with SB_GETTEXTW alone, which copies
// the whole text whatever the room: the room is far beyond the 127 characters to which
// Windows limits a part's text (Wine sets no limit) and beyond any text the installer sets.
const size_t kTextRoom = 32768;

// Put where a read's text goes before it is sent: a noncharacter, which no text begins with.
// An answer that leaves it there wrote nothing: that of a part without a text, of a bar that
// is being destroyed (its default handling answers 0), or the system's own for a request
// that its target's thread ended without answering.
const wchar_t kUnwritten = 0xFFFF;

// Common-control messages that carry pointers are not marshalled between processes: the
// buffer has to live in the target process.
class RemoteBuffer {
 public:
  RemoteBuffer(HWND owner, size_t size) : size_(size) {
    DWORD pid = 0;
    GetWindowThreadProcessId(owner, &pid);
    process_ = OpenProcess(SYNCHRONIZE | PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE,
                           FALSE, pid);
    if (!process_) FailCall("OpenProcess", "pid " + std::to_string(pid));
    address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!address_) FailCall("VirtualAllocEx", std::to_string(size) + " bytes");
  }
  ~RemoteBuffer() {
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;

  LPARAM address() const { return reinterpret_cast<LPARAM>(address_); }
  void Clear() {
    std::vector<char> zeros(size_, 0);
    SIZE_T written = 0;
    WriteProcessMemory(process_, address_, zeros.data(), size_, &written);
  }
  bool TryWrite(const void* data, size_t size) {
    SIZE_T written = 0;
    return size <= size_ && WriteProcessMemory(process_, address_, data, size, &written) &&
           written == size;
  }
  void Read(void* out, size_t size) const {
    if (!TryRead(out, size)) FailCall("ReadProcessMemory", std::to_string(size) + " bytes");
  }
  bool TryRead(void* out, size_t size) const {
    SIZE_T got = 0;
    return size <= size_ && ReadProcessMemory(process_, address_, out, size, &got) && got == size;
  }
  // Whether the target has ended, waiting up to `ms` for it: its memory can no longer be
  // read a moment before it has ended, and its windows may still answer IsWindow after.
  bool TargetEnded(DWORD ms = 0) const {
    return WaitForSingleObject(process_, ms) == WAIT_OBJECT_0;
  }
  HANDLE process() const { return process_; }

 private:
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
  size_t size_;
};

// A part's text, read through `remote` (kTextRoom units). The length and the text come from
// two separate pump points when the target pumps between them; the text is what counts,
// read up to its terminator.
std::wstring PartText(HWND bar, int part, RemoteBuffer& remote) {
  DWORD_PTR info = static_cast<DWORD_PTR>(SendMessageW(bar, SB_GETTEXTLENGTHW, part, 0));
  if (LOWORD(info) + 1u > kTextRoom) Fail("status text too long");
  remote.Clear();
  SendMessageW(bar, SB_GETTEXTW, part, remote.address());
  std::vector<wchar_t> text(kTextRoom, L'\0');
  remote.Read(text.data(), kTextRoom * sizeof(wchar_t));
  text.back() = L'\0';
  return std::wstring(text.data());
}

// The answer to a read sent with SendMessageCallback. The system calls back on the sending
// thread when it next looks at its messages.
struct Answer {
  bool arrived = false;
  LRESULT result = 0;
};

void CALLBACK Answered(HWND, UINT, ULONG_PTR data, LRESULT result) {
  Answer* answer = reinterpret_cast<Answer*>(data);
  answer->arrived = true;
  answer->result = result;
}

enum class Outcome { kAnswered, kGone, kTimeout };

// Looks at this thread's messages until the answer has come, the bar or its process is gone,
// or the tick count `deadline` is reached.
Outcome AwaitAnswer(const Answer& answer, HWND bar, const RemoteBuffer& remote, DWORD deadline) {
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (answer.arrived) return Outcome::kAnswered;
    if (!IsWindow(bar) || remote.TargetEnded()) return Outcome::kGone;
    LONG left = static_cast<LONG>(deadline - GetTickCount());
    if (left <= 0) return Outcome::kTimeout;
    // The answer and the target's end both wake the wait; the slice bounds the time in which
    // a bar destroyed while its process lives goes unnoticed.
    HANDLE process = remote.process();
    MsgWaitForMultipleObjects(1, &process, FALSE, std::min<DWORD>(left, 100), QS_ALLINPUT);
  }
}

void WriteLine(FILE* out, const Json& line) {
  std::fprintf(out, "%s\n", line.Dump().c_str());
  std::fflush(out);
}

}  // namespace

Json StatusJson(HWND top, HWND bar) {
  RemoteBuffer remote(top, kTextRoom * sizeof(wchar_t));
  int parts = static_cast<int>(SendMessageW(bar, SB_GETPARTS, 0, 0));
  Json rights = Json::Array({});
  if (parts > 0) {
    remote.Clear();
    SendMessageW(bar, SB_GETPARTS, parts, remote.address());
    std::vector<int> edges(parts);
    remote.Read(edges.data(), parts * sizeof(int));
    for (int e : edges) rights.Push(e);
  }
  Json texts = Json::Array({}), rects = Json::Array({});
  for (int i = 0; i < parts; ++i) {
    texts.Push(Utf8(PartText(bar, i, remote)));
    remote.Clear();
    SendMessageW(bar, SB_GETRECT, i, remote.address());
    RECT r{};
    remote.Read(&r, sizeof r);
    rects.Push(RectJson(r));
  }
  RECT bar_client{};
  GetClientRect(bar, &bar_client);
  Json j = Json::Object();
  j.Set("texts", texts);
  j.Set("rights", rights);
  j.Set("part_rects", rects);
  j.Set("width", static_cast<long long>(bar_client.right));
  j.Set("bar", ControlJson(top, bar, FocusOf(top)));
  Json progress;
  for (HWND child : ChildrenOf(bar)) {
    if (_wcsicmp(ClassOf(child).c_str(), PROGRESS_CLASSW) != 0) continue;
    progress = Json::Object();
    progress.Set("id", static_cast<long long>(GetDlgCtrlID(child)));
    progress.Set("pos", static_cast<long long>(SendMessageW(child, PBM_GETPOS, 0, 0)));
    progress.Set("low", static_cast<long long>(SendMessageW(child, PBM_GETRANGE, TRUE, 0)));
    progress.Set("high", static_cast<long long>(SendMessageW(child, PBM_GETRANGE, FALSE, 0)));
    progress.Set("visible", IsWindowVisible(child) != FALSE);
    progress.Set("style",
                 static_cast<long long>(static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE))));
    progress.Set("rect", RectJson(RectIn(bar, child)));
    break;
  }
  j.Set("progress", progress);
  // Reads of a window that has gone answer zeros rather than fail.
  if (!IsWindow(bar)) Fail("window gone");
  return j;
}

const char* TraceStatus(HWND top, HWND bar, DWORD deadline, FILE* out) {
  RemoteBuffer remote(top, kTextRoom * sizeof(wchar_t));
  std::optional<std::wstring> previous;
  long long texts = 0;
  bool new_text = false;
  Answer answer;
  for (;;) {
    if (static_cast<LONG>(GetTickCount() - deadline) >= 0) return "timeout";
    // One message a read, so that one pump point of the target answers it. It is sent
    // without waiting, so that the marker can say that it is queued: the target answers it
    // at its next pump point.
    answer = Answer{};
    if (!remote.TryWrite(&kUnwritten, sizeof kUnwritten)) {
      if (remote.TargetEnded(5000)) return "gone";
      FailCall("WriteProcessMemory", std::to_string(sizeof kUnwritten) + " bytes");
    }
    if (!SendMessageCallbackW(bar, SB_GETTEXTW, 0, remote.address(), Answered,
                              reinterpret_cast<ULONG_PTR>(&answer))) {
      if (!IsWindow(bar) || remote.TargetEnded()) return "gone";
      FailCall("SendMessageCallback", "SB_GETTEXTW");
    }
    if (new_text) {
      Json marker = Json::Object();
      marker.Set("asking", texts);
      WriteLine(out, marker);
      new_text = false;
    }
    switch (AwaitAnswer(answer, bar, remote, deadline)) {
      case Outcome::kAnswered:
        break;
      case Outcome::kGone:
        return "gone";
      case Outcome::kTimeout:
        return "timeout";
    }
    size_t length = LOWORD(answer.result);
    if (length + 1 > kTextRoom) Fail("status text too long");
    std::vector<wchar_t> text(length + 1, L'\0');
    if (!remote.TryRead(text.data(), (length + 1) * sizeof(wchar_t))) {
      DWORD code = GetLastError();
      if (remote.TargetEnded(5000)) return "gone";
      SetLastError(code);
      FailCall("ReadProcessMemory", std::to_string((length + 1) * sizeof(wchar_t)) + " bytes");
    }
    if (text[0] == kUnwritten) {
      // No text to record; a bar that goes is seen to go at the next request.
      if (!IsWindow(bar) || remote.TargetEnded()) return "gone";
      continue;
    }
    std::wstring now(text.data(), wcsnlen(text.data(), length));
    if (now != previous) {
      Json line = Json::Object();
      line.Set("text", Utf8(now));
      WriteLine(out, line);
      previous = now;
      ++texts;
      new_text = true;
    }
  }
}

}  // namespace driver
