// Owners for the Windows resources the layers keep: windows, kernel handles and files, file
// searches, GDI objects, modules, the screen's device context, BSTRs, VARIANTs and COM
// interfaces. Sockets have theirs beside the client's Winsock side.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <unknwn.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace win {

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
  void operator()(HANDLE h) const { CloseHandle(h); }
};
struct FindCloser {
  void operator()(HANDLE h) const { FindClose(h); }
};
struct ScreenDcCloser {
  void operator()(HDC h) const { ReleaseDC(nullptr, h); }
};
struct BstrFreer {
  void operator()(BSTR b) const { SysFreeString(b); }
};

using UniqueHwnd = std::unique_ptr<std::remove_pointer_t<HWND>, WindowCloser>;
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectCloser>;
using UniqueModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleCloser>;
using UniqueScreenDc = std::unique_ptr<std::remove_pointer_t<HDC>, ScreenDcCloser>;
using UniqueBstr = std::unique_ptr<OLECHAR, BstrFreer>;

// A handle from the calls that report failure as INVALID_HANDLE_VALUE, not null (CreateFile,
// FindFirstFile): that value leaves the owner empty.
template <class Closer>
class UniqueHandle {
 public:
  explicit UniqueHandle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  HANDLE get() const { return h_.get(); }
  explicit operator bool() const { return h_ != nullptr; }
  // Gives the handle up, null when there is none: whoever takes it closes it.
  HANDLE release() { return h_.release(); }

 private:
  std::unique_ptr<void, Closer> h_;
};

using UniqueFile = UniqueHandle<KernelHandleCloser>;
using UniqueFind = UniqueHandle<FindCloser>;

// Clears what the VARIANT holds (a BSTR, an interface) when it goes.
class UniqueVariant {
 public:
  UniqueVariant() { VariantInit(&v_); }
  UniqueVariant(UniqueVariant&& o) noexcept : v_(o.v_) { VariantInit(&o.v_); }
  UniqueVariant(const UniqueVariant&) = delete;
  UniqueVariant& operator=(const UniqueVariant&) = delete;
  ~UniqueVariant() { VariantClear(&v_); }
  VARIANT& get() { return v_; }
  const VARIANT& get() const { return v_; }

 private:
  VARIANT v_;
};

// A COM interface pointer that holds one reference of the object's own count: a copy is an
// AddRef, the end of each holder a Release.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over a reference the caller owns (null gives an empty pointer).
  static ComPtr Adopt(T* p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }
  ComPtr(const ComPtr& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ComPtr() {
    if (p_) p_->Release();
  }

  T* get() const { return p_; }
  // For an out-parameter that receives a reference: drops the one held and gives the
  // address the callee writes the new one to.
  T** put() {
    if (p_) std::exchange(p_, nullptr)->Release();
    return &p_;
  }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// Selects a GDI object into a device context for as long as it lives, then selects back the
// object it replaced: an object must not be deleted while a device context still holds it.
class UniqueSelection {
 public:
  UniqueSelection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  UniqueSelection(const UniqueSelection&) = delete;
  UniqueSelection& operator=(const UniqueSelection&) = delete;
  ~UniqueSelection() {
    if (previous_) SelectObject(dc_, previous_);
  }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace win
