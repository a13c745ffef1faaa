// Owning wrappers for the Win32 handles the layer keeps.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace gui {

struct WindowCloser {
  void operator()(HWND h) const { DestroyWindow(h); }
};
struct GdiObjectCloser {
  void operator()(HGDIOBJ h) const { DeleteObject(h); }
};
struct ModuleCloser {
  void operator()(HMODULE h) const { FreeLibrary(h); }
};
struct KernelHandleCloser {
  void operator()(HANDLE h) const {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
struct ScreenDcCloser {
  void operator()(HDC h) const { ReleaseDC(nullptr, h); }
};

using UniqueHwnd = std::unique_ptr<std::remove_pointer_t<HWND>, WindowCloser>;
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectCloser>;
using UniqueModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleCloser>;
using UniqueScreenDc = std::unique_ptr<std::remove_pointer_t<HDC>, ScreenDcCloser>;

// CreateFile reports failure as INVALID_HANDLE_VALUE, not null.
class UniqueFile {
 public:
  explicit UniqueFile(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  HANDLE get() const { return h_.get(); }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  std::unique_ptr<void, KernelHandleCloser> h_;
};

}  // namespace gui
