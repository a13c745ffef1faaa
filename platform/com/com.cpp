#include "platform/com/com.h"

#include <ole2.h>

#include <type_traits>
#include <utility>
#include <vector>

#include "platform/win/win.h"

static_assert(std::is_same_v<HRESULT, long>, "Error keeps the HRESULT as a long");

namespace com {
namespace {

using win::ComPtr;
using win::UniqueBstr;
using win::UniqueVariant;

std::string FromBstr(BSTR b) {
  return b ? win::Narrow(std::wstring_view(b, SysStringLen(b))) : std::string();
}

// Takes over what an object left in the exception record, so that it is freed whichever
// way the call ends.
struct ExceptionRecord {
  EXCEPINFO info{};
  ExceptionRecord() = default;
  ExceptionRecord(const ExceptionRecord&) = delete;
  ExceptionRecord& operator=(const ExceptionRecord&) = delete;
  ~ExceptionRecord() { TakeDescription(); }

  std::string TakeDescription() {
    UniqueBstr source(std::exchange(info.bstrSource, nullptr));
    UniqueBstr help_file(std::exchange(info.bstrHelpFile, nullptr));
    UniqueBstr description(std::exchange(info.bstrDescription, nullptr));
    return FromBstr(description.get());
  }
};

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

UniqueVariant ToVariant(const Argument& a) {
  UniqueVariant u;
  if (const int* i = std::get_if<int>(&a.value())) {
    u.get().vt = VT_I4;
    u.get().lVal = *i;
  } else {
    std::wstring w = win::Wide(std::get<std::string>(a.value()));
    // A non-null BSTR of length 0 for the empty text: an empty string, not a missing value.
    UniqueBstr b(SysAllocStringLen(w.data(), static_cast<UINT>(w.size())));
    if (!b) throw std::bad_alloc();
    u.get().vt = VT_BSTR;
    u.get().bstrVal = b.release();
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
      return ComPtr<IDispatch>::Adopt(d);
    }
    case VT_UNKNOWN: {
      ComPtr<IDispatch> d;
      if (v.punkVal &&
          SUCCEEDED(v.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(d.put()))))
        return d;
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

// A property put asks for no result; a method call or property get asks for one.
Result Invoke(IDispatch* d, std::string_view member, WORD flags,
              std::vector<UniqueVariant>& arguments, std::source_location where) {
  std::string name(member);
  if (!d) throw Error(name, E_POINTER, "no object", where);
  EnsureOle(where);
  std::wstring wide = win::Wide(member);
  LPOLESTR names[] = {wide.data()};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) throw Error(name, hr, "", where);

  // IDispatch takes the arguments last first.
  std::vector<VARIANT> reversed;
  for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) reversed.push_back(it->get());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{};
  params.rgvarg = reversed.empty() ? nullptr : reversed.data();
  params.cArgs = static_cast<UINT>(reversed.size());
  const bool is_put = flags == DISPATCH_PROPERTYPUT;
  if (is_put) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  UniqueVariant result;
  ExceptionRecord exception;
  UINT bad_argument = 0;
  hr = d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                 is_put ? nullptr : &result.get(), &exception.info, &bad_argument);
  if (hr == DISP_E_EXCEPTION) {
    if (exception.info.pfnDeferredFillIn) exception.info.pfnDeferredFillIn(&exception.info);
    HRESULT code = exception.info.scode;
    if (code == S_OK && exception.info.wCode != 0)
      code = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_DISPATCH, exception.info.wCode);
    if (code == S_OK) code = hr;
    throw Error(name, code, exception.TakeDescription(), where);
  }
  if (FAILED(hr)) throw Error(name, hr, "", where);
  return Result(name, FromVariant(result.get()));
}

}  // namespace

Error::Error(std::string member, long hresult, std::string description, std::source_location where)
    : Error(win::FailedComCall(member, "", hresult, description), member, hresult, description,
            where) {}

Error Error::WithArgument(std::string member, std::string_view argument, long hresult,
                          std::source_location where) {
  std::string message = win::FailedComCall(member, argument, hresult);
  return Error(std::move(message), std::move(member), hresult, "", where);
}

Error Error::Creation(std::string_view call, std::string prog_id, long hresult,
                      std::source_location where) {
  return Error(win::FailedComCall(call, prog_id, hresult), prog_id, hresult, "", where);
}

Error::Error(std::string message, std::string what, long hresult, std::string description,
             std::source_location where)
    : error::RuntimeError(message, where),
      what_(std::move(what)),
      hresult_(hresult),
      description_(std::move(description)) {}

bool Result::logical() const {
  if (!is_logical()) throw error::RuntimeError(member_ + " gave no logical value");
  return std::get<bool>(v_);
}

int Result::number() const {
  if (!is_number()) throw error::RuntimeError(member_ + " gave no whole number");
  return std::get<int>(v_);
}

const std::string& Result::text() const {
  if (!is_text()) throw error::RuntimeError(member_ + " gave no text");
  return std::get<std::string>(v_);
}

Object Result::object() const {
  if (!is_object()) throw error::RuntimeError(member_ + " gave no object");
  return Object(std::get<ComPtr<IDispatch>>(v_));
}

Object Object::Create(std::string_view prog_id, std::source_location where) {
  EnsureOle(where);
  std::string name(prog_id);
  std::wstring wide = win::Wide(prog_id);
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(wide.c_str(), &clsid);
  if (FAILED(hr)) throw Error::Creation("CLSIDFromProgID", name, hr, where);
  ComPtr<IDispatch> d;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch,
                        reinterpret_cast<void**>(d.put()));
  if (FAILED(hr)) throw Error::Creation("CoCreateInstance", name, hr, where);
  if (!d) throw Error::Creation("CoCreateInstance", name, E_NOINTERFACE, where);
  return Object(std::move(d));
}

Object Object::Adopt(IDispatch* dispatch) { return Object(ComPtr<IDispatch>::Adopt(dispatch)); }

Result Object::Call(std::string_view member, std::initializer_list<Argument> arguments,
                    std::source_location where) const {
  std::vector<UniqueVariant> args;
  for (const Argument& a : arguments) args.push_back(ToVariant(a));
  return Invoke(dispatch_.get(), member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, where);
}

void Object::Put(std::string_view member, const Argument& value, std::source_location where) const {
  std::vector<UniqueVariant> args;
  args.push_back(ToVariant(value));
  Invoke(dispatch_.get(), member, DISPATCH_PROPERTYPUT, args, where);
}

}  // namespace com
