// A stand-in for the Windows shell's scripting object "WScript.Shell", registered in test
// prefixes only. Wine's own object knows no "Programs" folder and refuses an icon location
// without an index; this one does what Windows does for what the installer uses.
//
// ZUNTA_WSHELL_FAIL="<Member>=<HRESULT in hex>" makes one member fail (Create is the
// object's creation); the failure is reported as an exception, as Windows' object does.
// ZUNTA_WSHELL_NO_FOLDER="<Folder>" makes Item answer the empty text for that special folder,
// as Windows' object does for a folder that is not available; "<Folder>=Empty" answers an
// Empty variant instead, as some versions of its documentation say.
// ZUNTA_WSHELL_LOG=<file> appends one tab-separated line per object created and released
// and per member called:
//   create <Kind>#<n> | release <Kind>#<n> | call|put <Kind>#<n> <Member> [<VT>:<value>]...
//   fail <Kind>#<n>|- <Member> <HRESULT> <the description reported with it>
#include <windows.h>
#include <oleauto.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// {E7208ACE-07C5-455C-8546-7D93D1B33D08}, the stand-in's own class: Wine's shell keeps its.
const CLSID kClsid = {0xe7208ace, 0x07c5, 0x455c, {0x85, 0x46, 0x7d, 0x93, 0xd1, 0xb3, 0x3d, 0x08}};

std::atomic<long> g_live{0};
std::atomic<long> g_serial{0};

std::wstring Env(const wchar_t* name) {
  wchar_t buffer[2048];
  DWORD n = GetEnvironmentVariableW(name, buffer, ARRAYSIZE(buffer));
  if (n == 0 || n >= ARRAYSIZE(buffer)) return L"";
  return std::wstring(buffer, n);
}

// The stand-in shell is loaded into the installer's process in place of the system's, so it
// links nothing of the project and keeps its own conversion.
std::string Utf8(const std::wstring& w) {
  if (w.empty()) return "";
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

std::string Hex(HRESULT hr) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08lX", static_cast<unsigned long>(hr));
  return b;
}

void Log(const std::string& line) {
  std::wstring path = Env(L"ZUNTA_WSHELL_LOG");
  if (path.empty()) return;
  HANDLE f = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  std::string text = line + "\n";
  DWORD written;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(f);
}

// The HRESULT the test chose for this member, or S_OK.
HRESULT ChosenFailure(const wchar_t* member) {
  std::wstring choice = Env(L"ZUNTA_WSHELL_FAIL");
  size_t eq = choice.find(L'=');
  if (eq == std::wstring::npos || choice.compare(0, eq, member) != 0) return S_OK;
  return static_cast<HRESULT>(std::wcstoul(choice.c_str() + eq + 1, nullptr, 16));
}

enum class Unavailable { kNo, kEmptyText, kEmptyVariant };

// Whether the test made this special folder one that is not available, and how it is answered.
Unavailable ChosenUnavailable(const std::wstring& folder) {
  std::wstring choice = Env(L"ZUNTA_WSHELL_NO_FOLDER");
  size_t eq = choice.find(L'=');
  std::wstring name = choice.substr(0, eq);
  if (name.empty() || _wcsicmp(name.c_str(), folder.c_str()) != 0) return Unavailable::kNo;
  if (eq == std::wstring::npos) return Unavailable::kEmptyText;
  return _wcsicmp(choice.c_str() + eq + 1, L"Empty") == 0 ? Unavailable::kEmptyVariant
                                                          : Unavailable::kNo;
}

std::string Describe(const VARIANT& v) {
  switch (v.vt) {
    case VT_BSTR:
      return "BSTR:" + (v.bstrVal ? Utf8(std::wstring(v.bstrVal, SysStringLen(v.bstrVal)))
                                  : std::string("(null)"));
    case VT_I4:
      return "I4:" + std::to_string(v.lVal);
    case VT_I2:
      return "I2:" + std::to_string(v.iVal);
    case VT_EMPTY:
      return "EMPTY";
    default:
      return "VT" + std::to_string(v.vt);
  }
}

// The system's text for a code, without its line end; empty when it has none.
std::wstring SystemText(HRESULT code) {
  wchar_t* message = nullptr;
  std::wstring text;
  if (FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                         FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&message), 0,
                     nullptr) &&
      message) {
    text = message;
    LocalFree(message);
  }
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  return text;
}

// Fills the exception record as the scripting objects do: the code and its system text.
HRESULT Raise(EXCEPINFO* exception, HRESULT code) {
  if (!exception) return code;
  *exception = EXCEPINFO{};
  exception->scode = code;
  exception->bstrSource = SysAllocString(L"WshShell");
  std::wstring text = SystemText(code);
  if (!text.empty()) exception->bstrDescription = SysAllocString(text.c_str());
  return DISP_E_EXCEPTION;
}

// One member of an object: its name, id, and whether it is a property (put) or a method.
struct Member {
  const wchar_t* name;
  DISPID id;
  bool property;
};

// The common part of the three objects: references, names, the log and the checks that
// a type library's Invoke would make.
class Dispatch : public IDispatch {
 public:
  Dispatch(const char* kind, std::vector<Member> members)
      : name_(std::string(kind) + "#" + std::to_string(++g_serial)), members_(std::move(members)) {
    ++g_live;
    Log("create\t" + name_);
  }
  virtual ~Dispatch() {
    Log("release\t" + name_);
    --g_live;
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;  // the usual end of a COM object
    return n;
  }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      if (i > 0) {
        hr = DISP_E_UNKNOWNNAME;  // no named parameters
        continue;
      }
      const Member* m = Find(names[i]);
      if (m) {
        ids[i] = m->id;
      } else {
        hr = DISP_E_UNKNOWNNAME;
      }
    }
    return hr;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* bad_argument) override {
    const Member* m = nullptr;
    for (const Member& candidate : members_) {
      if (candidate.id == id) m = &candidate;
    }
    if (!m) return DISP_E_MEMBERNOTFOUND;
    bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
    std::string line = std::string(put ? "put" : "call") + "\t" + name_ + "\t" + Utf8(m->name);
    for (UINT i = params->cArgs; i-- > 0;) line += "\t" + Describe(params->rgvarg[i]);
    Log(line);

    if (put) {
      if (!m->property) return DISP_E_MEMBERNOTFOUND;
      if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
      if (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
        return DISP_E_PARAMNOTFOUND;
    } else {
      if (m->property) return DISP_E_MEMBERNOTFOUND;  // only puts are served for properties
      if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
      if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    }
    HRESULT chosen = ChosenFailure(m->name);
    if (FAILED(chosen)) {
      Log("fail\t" + name_ + "\t" + Utf8(m->name) + "\t" + Hex(chosen) + "\t" +
          Utf8(SystemText(chosen)));
      return Raise(exception, chosen);
    }
    std::vector<VARIANT> arguments;
    for (UINT i = params->cArgs; i-- > 0;) arguments.push_back(params->rgvarg[i]);
    VARIANT ignored;
    VariantInit(&ignored);
    HRESULT hr = Do(m->id, arguments, result ? result : &ignored, exception, bad_argument);
    VariantClear(&ignored);
    return hr;
  }

 protected:
  // Runs the member with its arguments in the caller's order.
  virtual HRESULT Do(DISPID id, const std::vector<VARIANT>& arguments, VARIANT* result,
                     EXCEPINFO* exception, UINT* bad_argument) = 0;

  // The argument as a text, converted as a type library's Invoke would.
  static HRESULT Text(const VARIANT& v, std::wstring& out) {
    VARIANT t;
    VariantInit(&t);
    HRESULT hr = VariantChangeType(&t, const_cast<VARIANT*>(&v), 0, VT_BSTR);
    if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
    out.assign(t.bstrVal ? t.bstrVal : L"", t.bstrVal ? SysStringLen(t.bstrVal) : 0);
    VariantClear(&t);
    return S_OK;
  }
  static HRESULT Number(const VARIANT& v, long& out) {
    VARIANT t;
    VariantInit(&t);
    HRESULT hr = VariantChangeType(&t, const_cast<VARIANT*>(&v), 0, VT_I4);
    if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
    out = t.lVal;
    return S_OK;
  }

 private:
  const Member* Find(const wchar_t* name) const {
    for (const Member& m : members_) {
      if (_wcsicmp(m.name, name) == 0) return &m;
    }
    return nullptr;
  }

  std::string name_;  // "<Kind>#<n>", as the log names the object
  std::vector<Member> members_;
  std::atomic<ULONG> refs_{1};
};

enum : DISPID {
  kItem = DISPID_VALUE,
  kSpecialFolders = 1,
  kCreateShortcut,
  kTargetPath,
  kArguments,
  kWindowStyle,
  kIconLocation,
  kDescription,
  kWorkingDirectory,
  kSave
};

class SpecialFolders : public Dispatch {
 public:
  SpecialFolders() : Dispatch("SpecialFolders", {{L"Item", kItem, false}}) {}

 protected:
  HRESULT Do(DISPID, const std::vector<VARIANT>& arguments, VARIANT* result, EXCEPINFO*,
             UINT*) override {
    if (arguments.size() != 1) return DISP_E_BADPARAMCOUNT;
    std::wstring name;
    if (HRESULT hr = Text(arguments[0], name); FAILED(hr)) return hr;
    int csidl = -1;
    if (_wcsicmp(name.c_str(), L"Desktop") == 0) csidl = CSIDL_DESKTOPDIRECTORY;
    if (_wcsicmp(name.c_str(), L"Programs") == 0) csidl = CSIDL_PROGRAMS;
    // A folder the test made unavailable is answered as Windows answers one.
    Unavailable unavailable = ChosenUnavailable(name);
    if (unavailable == Unavailable::kEmptyVariant) {
      result->vt = VT_EMPTY;
      return S_OK;
    }
    if (unavailable == Unavailable::kEmptyText) csidl = -1;
    // Windows gives the empty text for a name it does not know. The folder is reported
    // as configured, whether or not it exists yet.
    wchar_t path[MAX_PATH] = L"";
    if (csidl >= 0 && FAILED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_DONT_VERIFY, nullptr,
                                              SHGFP_TYPE_CURRENT, path)))
      path[0] = 0;
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocString(path);
    return S_OK;
  }
};

class Shortcut : public Dispatch {
 public:
  Shortcut(std::wstring path, IShellLinkW* link)
      : Dispatch("Shortcut", {{L"TargetPath", kTargetPath, true},
                              {L"Arguments", kArguments, true},
                              {L"WindowStyle", kWindowStyle, true},
                              {L"IconLocation", kIconLocation, true},
                              {L"Description", kDescription, true},
                              {L"WorkingDirectory", kWorkingDirectory, true},
                              {L"Save", kSave, false}}),
        path_(std::move(path)),
        link_(link) {}
  ~Shortcut() override { link_->Release(); }

 protected:
  HRESULT Do(DISPID id, const std::vector<VARIANT>& arguments, VARIANT*, EXCEPINFO* exception,
             UINT*) override {
    if (id == kSave) {
      if (!arguments.empty()) return DISP_E_BADPARAMCOUNT;
      IPersistFile* file = nullptr;
      HRESULT hr = link_->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
      if (SUCCEEDED(hr)) {
        hr = file->Save(path_.c_str(), TRUE);
        file->Release();
      }
      return FAILED(hr) ? Raise(exception, hr) : S_OK;
    }
    if (id == kWindowStyle) {
      long style;
      if (HRESULT hr = Number(arguments[0], style); FAILED(hr)) return hr;
      return Checked(exception, link_->SetShowCmd(style));
    }
    std::wstring value;
    if (HRESULT hr = Text(arguments[0], value); FAILED(hr)) return hr;
    switch (id) {
      case kTargetPath:
        return Checked(exception, link_->SetPath(value.c_str()));
      case kArguments:
        return Checked(exception, link_->SetArguments(value.c_str()));
      case kDescription:
        return Checked(exception, link_->SetDescription(value.c_str()));
      case kWorkingDirectory:
        return Checked(exception, link_->SetWorkingDirectory(value.c_str()));
      case kIconLocation: {
        // "file,index"; without an index the file's first icon, as on Windows.
        int index = 0;
        size_t comma = value.rfind(L',');
        if (comma != std::wstring::npos) {
          index = static_cast<int>(std::wcstol(value.c_str() + comma + 1, nullptr, 10));
          value.resize(comma);
        }
        return Checked(exception, link_->SetIconLocation(value.c_str(), index));
      }
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  // The shell link's S_FALSE (a target it cannot resolve yet) is no failure.
  static HRESULT Checked(EXCEPINFO* exception, HRESULT hr) {
    return FAILED(hr) ? Raise(exception, hr) : S_OK;
  }

  std::wstring path_;
  IShellLinkW* link_;
};

class Shell : public Dispatch {
 public:
  Shell()
      : Dispatch("Shell", {{L"SpecialFolders", kSpecialFolders, false},
                           {L"CreateShortcut", kCreateShortcut, false}}) {}

 protected:
  HRESULT Do(DISPID id, const std::vector<VARIANT>& arguments, VARIANT* result,
             EXCEPINFO* exception, UINT*) override {
    if (id == kSpecialFolders) {
      if (!arguments.empty()) return DISP_E_BADPARAMCOUNT;
      result->vt = VT_DISPATCH;
      result->pdispVal = new SpecialFolders();
      return S_OK;
    }
    if (arguments.size() != 1) return DISP_E_BADPARAMCOUNT;
    std::wstring path;
    if (HRESULT hr = Text(arguments[0], path); FAILED(hr)) return hr;
    // Windows' object refuses a name without ".lnk" or ".url"; a ".url" name would make an
    // Internet shortcut, which the installer never asks for, so the stand-in refuses it too.
    if (path.size() < 4 || _wcsicmp(path.c_str() + path.size() - 4, L".lnk") != 0)
      return Raise(exception, E_INVALIDARG);
    IShellLinkW* link = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&link));
    if (FAILED(hr)) return Raise(exception, hr);
    // An existing shortcut is loaded first, so what is not set again keeps its value.
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      IPersistFile* file = nullptr;
      if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        file->Load(path.c_str(), STGM_READ);
        file->Release();
      }
    }
    result->vt = VT_DISPATCH;
    result->pdispVal = new Shortcut(path, link);
    return S_OK;
  }
};

class Factory : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // One static factory for the life of the module.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    HRESULT chosen = ChosenFailure(L"Create");
    if (FAILED(chosen)) {
      Log("fail\t-\tCreate\t" + Hex(chosen));
      return chosen;
    }
    Shell* shell = new Shell();
    HRESULT hr = shell->QueryInterface(riid, out);
    shell->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    lock ? ++g_live : --g_live;
    return S_OK;
  }
};

Factory g_factory;

}  // namespace

extern "C" HRESULT __stdcall DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (clsid != kClsid) {
    *out = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  return g_factory.QueryInterface(riid, out);
}

extern "C" HRESULT __stdcall DllCanUnloadNow() { return g_live == 0 ? S_OK : S_FALSE; }
