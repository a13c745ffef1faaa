#include "tests/driver/status_bar.h"

#include <commctrl.h>

#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "tests/driver/failure.h"
#include "tests/driver/utf8.h"
#include "tests/driver/window_info.h"

namespace driver {
namespace {

const size_t kTextRoom = 32768;  // in UTF-16 units, with the terminator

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

 private:
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
  size_t size_;
};

// Sends a message and waits for its answer until the tick count `deadline`, or without a
// limit when there is none; false when it was not answered.
bool Ask(HWND bar, UINT message, WPARAM wparam, LPARAM lparam, std::optional<DWORD> deadline,
         DWORD_PTR& answer) {
  if (!deadline) {
    answer = static_cast<DWORD_PTR>(SendMessageW(bar, message, wparam, lparam));
    return true;
  }
  DWORD left = *deadline - GetTickCount();
  if (static_cast<LONG>(left) <= 0) return false;
  return SendMessageTimeoutW(bar, message, wparam, lparam, SMTO_NORMAL, left, &answer) != 0;
}

// A part's text, read through `remote` (kTextRoom units); nothing when the bar did not
// answer before `deadline`, or, with a deadline, when the target ended after it answered and
// before its text could be read. The length and the text come from two separate pump points
// when the target pumps between them; the text is what counts, read up to its terminator.
std::optional<std::wstring> PartText(HWND bar, int part, RemoteBuffer& remote,
                                     std::optional<DWORD> deadline) {
  DWORD_PTR info = 0;
  if (!Ask(bar, SB_GETTEXTLENGTHW, part, 0, deadline, info)) return std::nullopt;
  if (LOWORD(info) + 1u > kTextRoom) Fail("status text too long");
  remote.Clear();
  DWORD_PTR copied = 0;
  if (!Ask(bar, SB_GETTEXTW, part, remote.address(), deadline, copied)) return std::nullopt;
  std::vector<wchar_t> text(kTextRoom, L'\0');
  if (!remote.TryRead(text.data(), kTextRoom * sizeof(wchar_t))) {
    DWORD code = GetLastError();
    if (deadline && remote.TargetEnded(5000)) return std::nullopt;
    SetLastError(code);
    FailCall("ReadProcessMemory", std::to_string(kTextRoom * sizeof(wchar_t)) + " bytes");
  }
  text.back() = L'\0';
  return std::wstring(text.data());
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
    texts.Push(Utf8(*PartText(bar, i, remote, std::nullopt)));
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
  while (static_cast<LONG>(GetTickCount() - deadline) < 0) {
    std::optional<std::wstring> now = PartText(bar, 0, remote, deadline);
    if (!now) {
      if (!IsWindow(bar) || remote.TargetEnded()) return "gone";
      continue;
    }
    if (now != previous) {
      Json line = Json::Object();
      line.Set("text", Utf8(*now));
      std::fprintf(out, "%s\n", line.Dump().c_str());
      std::fflush(out);
      previous = now;
    }
  }
  return "timeout";
}

}  // namespace driver
