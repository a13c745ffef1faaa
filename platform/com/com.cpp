#include "platform/com/com.h"

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <cstdio>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/text/text.h"

static_assert(std::is_same_v<HRESULT, long>, "Error keeps the HRESULT as a long");

namespace com {
namespace {

std::wstring Wide(std::string_view utf8) {
  std::u16string w = text::ToUtf16(utf8);
  return std::wstring(w.begin(), w.end());
}

std::string Narrow(const wchar_t* s, size_t n) {
  return text::FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(s), n));
}

std::string FromBstr(BSTR b) { return b ? Narrow(b, SysStringLen(b)) : std::string(); }

struct UniqueBstr {
  BSTR b = nullptr;
  UniqueBstr() = default;
  UniqueBstr(const UniqueBstr&) = delete;
  UniqueBstr& operator=(const UniqueBstr&) = delete;
  ~UniqueBstr() { SysFreeString(b); }
};

struct UniqueVariant {
  VARIANT v;
  UniqueVariant() { VariantInit(&v); }
  UniqueVariant(UniqueVariant&& o) noexcept : v(o.v) { VariantInit(&o.v); }
  UniqueVariant(const UniqueVariant&) = delete;
  UniqueVariant& operator=(const UniqueVariant&) = delete;
  ~UniqueVariant() { VariantClear(&v); }
};

// Frees what an object left in the exception record and returns its description.
struct ExceptionRecord {
  EXCEPINFO info{};
  ExceptionRecord() = default;
  ExceptionRecord(const ExceptionRecord&) = delete;
  ExceptionRecord& operator=(const ExceptionRecord&) = delete;
  ~ExceptionRecord() {
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
  }
};

std::string Hex(HRESULT hr) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08lX", static_cast<unsigned long>(hr));
  return buffer;
}

std::string Message(const std::string& what, HRESULT hr, const std::string& description) {
  std::string m = what + " failed (HRESULT " + Hex(hr) + ")";
  if (!description.empty()) m += ": " + description;
  return m;
}

// OLE is set up on the calling thread before its first COM call. COM itself is
// initialised as a single-threaded apartment by the toolkit; OleInitialize then only adds
// OLE's own services, and it needs no matching uninitialisation before the process ends.
void EnsureOle(std::source_location where) {
  thread_local bool ready = false;
  if (ready) return;
  HRESULT hr = OleInitialize(nullptr);
  if (FAILED(hr)) throw Error("OleInitialize", hr, "", where);
  ready = true;
}

std::shared_ptr<IDispatch> Hold(IDispatch* d) {
  if (!d) return nullptr;
  return std::shared_ptr<IDispatch>(d, [](IDispatch* p) { p->Release(); });
}

UniqueVariant ToVariant(const Argument& a) {
  UniqueVariant u;
  if (const int* i = std::get_if<int>(&a.value())) {
    u.v.vt = VT_I4;
    u.v.lVal = *i;
  } else {
    std::wstring w = Wide(std::get<std::string>(a.value()));
    // A non-null BSTR of length 0 for the empty text: an empty string, not a missing value.
    BSTR b = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
    if (!b) throw std::bad_alloc();
    u.v.vt = VT_BSTR;
    u.v.bstrVal = b;
  }
  return u;
}

Result::Value FromVariant(VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return {};
    case VT_BOOL:
      return v.boolVal != VARIANT_FALSE;
    case VT_BSTR:
      return FromBstr(v.bstrVal);
    case VT_DISPATCH: {
      // The reference moves from the variant to the new object.
      IDispatch* d = v.pdispVal;
      v.vt = VT_EMPTY;
      v.pdispVal = nullptr;
      if (!d) return {};
      return Hold(d);
    }
    case VT_UNKNOWN: {
      IDispatch* d = nullptr;
      if (v.punkVal && SUCCEEDED(v.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d))))
        return Hold(d);
      return {};
    }
    default: {
      VARIANT n;
      VariantInit(&n);
      if (SUCCEEDED(VariantChangeType(&n, &v, 0, VT_I4))) return static_cast<int>(n.lVal);
      return {};
    }
  }
}

Result Invoke(IDispatch* d, std::string_view member, WORD flags,
              std::vector<UniqueVariant>& arguments, bool want_result,
              std::source_location where) {
  std::string name(member);
  if (!d) throw Error(name, E_POINTER, "no object", where);
  EnsureOle(where);
  std::wstring wide = Wide(member);
  LPOLESTR names[] = {wide.data()};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) throw Error(name, hr, "", where);

  // IDispatch takes the arguments last first.
  std::vector<VARIANT> reversed;
  for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) reversed.push_back(it->v);
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{};
  params.rgvarg = reversed.empty() ? nullptr : reversed.data();
  params.cArgs = static_cast<UINT>(reversed.size());
  if (flags == DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  UniqueVariant result;
  ExceptionRecord exception;
  UINT bad_argument = 0;
  hr = d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                 want_result ? &result.v : nullptr, &exception.info, &bad_argument);
  if (hr == DISP_E_EXCEPTION) {
    if (exception.info.pfnDeferredFillIn) exception.info.pfnDeferredFillIn(&exception.info);
    HRESULT code = exception.info.scode;
    if (code == S_OK && exception.info.wCode != 0) code = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_DISPATCH, exception.info.wCode);
    if (code == S_OK) code = hr;
    throw Error(name, code, FromBstr(exception.info.bstrDescription), where);
  }
  if (FAILED(hr)) throw Error(name, hr, "", where);
  return Result(name, FromVariant(result.v));
}

}  // namespace

Error::Error(std::string member, long hresult, std::string description, std::source_location where)
    : Error(Message(member, hresult, description), member, hresult, description, where) {}

Error Error::Creation(std::string prog_id, long hresult, std::source_location where) {
  return Error(Message("Creating " + prog_id, hresult, ""), prog_id, hresult, "", where);
}

Error::Error(std::string message, std::string what, long hresult, std::string description,
             std::source_location where)
    : gui::RuntimeError(message, where),
      what_(std::move(what)),
      hresult_(hresult),
      description_(std::move(description)) {}

bool Result::logical() const {
  if (!is_logical()) throw gui::RuntimeError(member_ + " gave no logical value");
  return std::get<bool>(v_);
}

int Result::number() const {
  if (!is_number()) throw gui::RuntimeError(member_ + " gave no whole number");
  return std::get<int>(v_);
}

const std::string& Result::text() const {
  if (!is_text()) throw gui::RuntimeError(member_ + " gave no text");
  return std::get<std::string>(v_);
}

Object Result::object() const {
  if (!is_object()) throw gui::RuntimeError(member_ + " gave no object");
  return Object(std::get<std::shared_ptr<IDispatch>>(v_));
}

Object Object::Create(std::string_view prog_id, std::source_location where) {
  EnsureOle(where);
  std::string name(prog_id);
  std::wstring wide = Wide(prog_id);
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(wide.c_str(), &clsid);
  if (FAILED(hr)) throw Error::Creation(name, hr, where);
  IDispatch* d = nullptr;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, reinterpret_cast<void**>(&d));
  if (FAILED(hr)) throw Error::Creation(name, hr, where);
  if (!d) throw Error::Creation(name, E_NOINTERFACE, where);
  return Object(Hold(d));
}

Object Object::Adopt(IDispatch* dispatch) { return Object(Hold(dispatch)); }

Result Object::Call(std::string_view member, std::initializer_list<Argument> arguments,
                    std::source_location where) const {
  std::vector<UniqueVariant> args;
  for (const Argument& a : arguments) args.push_back(ToVariant(a));
  return Invoke(dispatch_.get(), member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, true, where);
}

void Object::Put(std::string_view member, const Argument& value, std::source_location where) const {
  std::vector<UniqueVariant> args;
  args.push_back(ToVariant(value));
  Invoke(dispatch_.get(), member, DISPATCH_PROPERTYPUT, args, false, where);
}

}  // namespace com
