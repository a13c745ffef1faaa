#include "platform/com/com.h"

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/win/win.h"

namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// One argument as the object received it.
struct Seen {
  VARTYPE vt;
  bool null_bstr = false;
  std::string text;
  long number = 0;
};

struct Invocation {
  DISPID id;
  WORD flags;
  std::vector<Seen> arguments;  // in the caller's order
  std::vector<DISPID> named;
  bool result_asked;
};

// What a member does when invoked.
struct Behaviour {
  HRESULT hr = S_OK;         // returned by Invoke
  SCODE exception_code = 0;  // with DISP_E_EXCEPTION: the code put in the record
  std::wstring description;  // with DISP_E_EXCEPTION: the record's description
  bool deferred = false;     // the record is filled in only through pfnDeferredFillIn
  VARIANT result{};          // copied into the result when one is asked for
};

// An IDispatch that counts its references and records every call. It lives on the
// test's stack: the count shows whether every reference was given back.
class FakeDispatch : public IDispatch {
 public:
  std::map<std::wstring, DISPID> ids;
  std::map<DISPID, Behaviour> behaviours;
  std::vector<std::wstring> looked_up;
  std::vector<Invocation> invocations;
  ULONG refs = 1;

  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* out) override {
    if (count != 1) return E_INVALIDARG;
    looked_up.push_back(names[0]);
    auto it = ids.find(names[0]);
    if (it == ids.end()) {
      out[0] = DISPID_UNKNOWN;
      return DISP_E_UNKNOWNNAME;
    }
    out[0] = it->second;
    return S_OK;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT*) override {
    Invocation call{id, flags, {}, {}, result != nullptr};
    for (UINT i = params->cArgs; i-- > 0;) {
      const VARIANT& v = params->rgvarg[i];
      Seen s{v.vt};
      if (v.vt == VT_BSTR) {
        s.null_bstr = v.bstrVal == nullptr;
        if (v.bstrVal) s.text = win::Narrow(std::wstring_view(v.bstrVal, SysStringLen(v.bstrVal)));
      } else if (v.vt == VT_I4) {
        s.number = v.lVal;
      }
      call.arguments.push_back(s);
    }
    for (UINT i = 0; i < params->cNamedArgs; ++i)
      call.named.push_back(params->rgdispidNamedArgs[i]);
    invocations.push_back(call);
    Behaviour& b = behaviours[id];
    if (b.hr == DISP_E_EXCEPTION && exception) {
      *exception = EXCEPINFO{};
      if (b.deferred) {
        deferred_code_ = b.exception_code;
        deferred_text_ = b.description;
        exception->pfnDeferredFillIn = &FillIn;
      } else {
        exception->scode = b.exception_code;
        exception->bstrSource = SysAllocString(L"Fake");
        if (!b.description.empty())
          exception->bstrDescription = SysAllocString(b.description.c_str());
      }
    }
    if (SUCCEEDED(b.hr) && result) VariantCopy(result, &b.result);
    return b.hr;
  }

 private:
  static SCODE deferred_code_;
  static std::wstring deferred_text_;
  static HRESULT STDAPICALLTYPE FillIn(EXCEPINFO* e) {
    e->scode = deferred_code_;
    e->bstrDescription = SysAllocString(deferred_text_.c_str());
    return S_OK;
  }
};
SCODE FakeDispatch::deferred_code_ = 0;
std::wstring FakeDispatch::deferred_text_;

// The object is handed over with the one reference the fake starts with.
com::Object Wrap(FakeDispatch& fake) { return com::Object::Adopt(&fake); }

TEST(AutomationObject, LooksTheMemberUpByNameAndInvokesItsId) {
  FakeDispatch fake;
  fake.ids = {{L"Save", 7}, {L"Item", 3}};
  {
    com::Object o = Wrap(fake);
    o.Call("Item", {"Desktop"});
    o.Call("Save");
  }
  EXPECT_THAT(fake.looked_up, ElementsAre(L"Item", L"Save"));
  ASSERT_EQ(fake.invocations.size(), 2u);
  EXPECT_EQ(fake.invocations[0].id, 3);
  EXPECT_EQ(fake.invocations[1].id, 7);
}

TEST(AutomationObject, AssignmentIsAPropertyPutOfTheValueAlone) {
  FakeDispatch fake;
  fake.ids = {{L"WindowStyle", 11}, {L"Arguments", 12}, {L"Description", 13}};
  {
    com::Object o = Wrap(fake);
    o.Put("WindowStyle", 1);
    o.Put("Arguments", "");
    o.Put("Description",
          "Marko \xC4\x8C"
          "a\xC4\x8D"
          "ak [ x ]");
  }
  ASSERT_EQ(fake.invocations.size(), 3u);
  for (const Invocation& call : fake.invocations) {
    EXPECT_EQ(call.flags, DISPATCH_PROPERTYPUT);
    EXPECT_THAT(call.named, ElementsAre(DISPID_PROPERTYPUT));
    EXPECT_FALSE(call.result_asked);
    ASSERT_EQ(call.arguments.size(), 1u);
  }
  EXPECT_EQ(fake.invocations[0].arguments[0].vt, VT_I4);
  EXPECT_EQ(fake.invocations[0].arguments[0].number, 1);
  // The empty text is an empty string, not a missing value.
  EXPECT_EQ(fake.invocations[1].arguments[0].vt, VT_BSTR);
  EXPECT_FALSE(fake.invocations[1].arguments[0].null_bstr);
  EXPECT_EQ(fake.invocations[1].arguments[0].text, "");
  EXPECT_EQ(fake.invocations[2].arguments[0].vt, VT_BSTR);
  EXPECT_EQ(fake.invocations[2].arguments[0].text,
            "Marko \xC4\x8C"
            "a\xC4\x8D"
            "ak [ x ]");
}

TEST(AutomationObject, OtherMembersAreMethodCallsWithTheirArgumentsInOrderAndAResultAsked) {
  FakeDispatch fake;
  fake.ids = {{L"Add", 1}, {L"Count", 2}};
  {
    com::Object o = Wrap(fake);
    o.Call("Add", {"key", 42});
    o.Get("Count");
  }
  ASSERT_EQ(fake.invocations.size(), 2u);
  const Invocation& add = fake.invocations[0];
  EXPECT_EQ(add.flags, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
  EXPECT_TRUE(add.named.empty());
  EXPECT_TRUE(add.result_asked);
  ASSERT_EQ(add.arguments.size(), 2u);
  EXPECT_EQ(add.arguments[0].vt, VT_BSTR);
  EXPECT_EQ(add.arguments[0].text, "key");
  EXPECT_EQ(add.arguments[1].vt, VT_I4);
  EXPECT_EQ(add.arguments[1].number, 42);
  EXPECT_TRUE(fake.invocations[1].arguments.empty());
  EXPECT_TRUE(fake.invocations[1].result_asked);
}

TEST(AutomationObject, ResultsComeBackAsNothingTextNumberOrLogical) {
  FakeDispatch fake;
  fake.ids = {{L"Nothing", 1}, {L"Text", 2}, {L"Number", 3}, {L"Logical", 4}};
  fake.behaviours[2].result.vt = VT_BSTR;
  fake.behaviours[2].result.bstrVal = SysAllocString(
      L"C:\\users\\Marko \x010C"
      L"a\x010D"
      L"ak\\Desktop");
  fake.behaviours[3].result.vt = VT_I4;
  fake.behaviours[3].result.lVal = -5;
  fake.behaviours[4].result.vt = VT_BOOL;
  fake.behaviours[4].result.boolVal = VARIANT_TRUE;
  {
    com::Object o = Wrap(fake);
    EXPECT_TRUE(o.Call("Nothing").is_nothing());
    EXPECT_EQ(o.Call("Text").text(),
              "C:\\users\\Marko \xC4\x8C"
              "a\xC4\x8D"
              "ak\\Desktop");
    EXPECT_EQ(o.Call("Number").number(), -5);
    EXPECT_TRUE(o.Call("Logical").logical());
    // Nothing is not a text: composing a path from it is a run-time error naming the member.
    try {
      o.Call("Nothing").text();
      ADD_FAILURE() << "no error";
    } catch (const error::RuntimeError& e) {
      EXPECT_THAT(e.what(), HasSubstr("Nothing"));
    }
  }
  VariantClear(&fake.behaviours[2].result);
  EXPECT_EQ(fake.refs, 0u);
}

TEST(AutomationObject, ReturnedInterfaceIsAnObjectOfItsOwnReleasedWithItsLastCopy) {
  FakeDispatch shell, shortcut;
  shell.ids = {{L"CreateShortcut", 5}};
  shortcut.ids = {{L"Save", 9}};
  shell.behaviours[5].result.vt = VT_DISPATCH;
  shell.behaviours[5].result.pdispVal = &shortcut;  // VariantCopy adds the caller's reference
  shortcut.refs = 0;                                // the fake's own reference is not counted here
  {
    com::Object o = Wrap(shell);
    com::Object link = o.Call("CreateShortcut", {"C:\\x.lnk"}).object();
    EXPECT_EQ(shortcut.refs, 1u);
    {
      com::Object copy = link;
      EXPECT_EQ(shortcut.refs, 2u) << "a copy holds a reference of its own";
    }
    EXPECT_EQ(shortcut.refs, 1u);
    link.Call("Save");
    link = com::Object();
    EXPECT_EQ(shortcut.refs, 0u) << "released as soon as the last copy goes";
    EXPECT_EQ(shell.refs, 1u);
  }
  EXPECT_EQ(shell.refs, 0u);
  ASSERT_EQ(shortcut.invocations.size(), 1u);
}

// A result given as IUnknown is reached through its IDispatch, and holds one reference.
TEST(AutomationObject, UnknownResultIsAnObjectThroughItsDispatchInterface) {
  FakeDispatch shell, shortcut;
  shell.ids = {{L"CreateShortcut", 5}};
  shortcut.ids = {{L"Save", 9}};
  shell.behaviours[5].result.vt = VT_UNKNOWN;
  shell.behaviours[5].result.punkVal = &shortcut;
  shortcut.refs = 0;
  {
    com::Object o = Wrap(shell);
    com::Object link = o.Call("CreateShortcut", {"C:\\x.lnk"}).object();
    EXPECT_EQ(shortcut.refs, 1u);
    link.Call("Save");
  }
  EXPECT_EQ(shortcut.refs, 0u);
  EXPECT_EQ(shortcut.invocations.size(), 1u);
}

// An out-parameter written through put() replaces the reference held, which goes first.
TEST(ComPtr, PutDropsTheReferenceHeldAndKeepsTheOneWritten) {
  FakeDispatch first, second;
  second.refs = 0;
  {
    auto p = win::ComPtr<IDispatch>::Adopt(&first);
    IDispatch** out = p.put();
    EXPECT_EQ(first.refs, 0u);
    EXPECT_EQ(*out, nullptr);
    EXPECT_FALSE(p);
    ASSERT_EQ(second.QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out)), S_OK);
    EXPECT_EQ(p.get(), &second);
  }
  EXPECT_EQ(second.refs, 0u);
  EXPECT_EQ(first.refs, 0u);
}

TEST(AutomationObject, ResultNobodyKeepsIsReleasedAtOnce) {
  FakeDispatch shell, collection;
  shell.ids = {{L"SpecialFolders", 1}};
  shell.behaviours[1].result.vt = VT_DISPATCH;
  shell.behaviours[1].result.pdispVal = &collection;
  collection.refs = 0;
  {
    com::Object o = Wrap(shell);
    o.Get("SpecialFolders");
    EXPECT_EQ(collection.refs, 0u);
  }
  EXPECT_EQ(shell.refs, 0u);
}

// Every failure is the run-time error; it names the member and carries the HRESULT, and
// the object's own description when it gives one.
TEST(AutomationObject, FailuresNameTheMemberAndCarryTheHresult) {
  struct Case {
    const char* member;
    Behaviour behaviour;
    HRESULT expected;
    const char* description;
  };
  const Case cases[] = {
      // no member of that name
      {"Missing", {}, DISP_E_UNKNOWNNAME, ""},
      // Invoke fails outright
      {"Save", {E_ACCESSDENIED}, E_ACCESSDENIED, ""},
      // the object reports an exception with its own code and text
      {"Save",
       {DISP_E_EXCEPTION, static_cast<SCODE>(0x80070003), L"Unable to save shortcut"},
       static_cast<HRESULT>(0x80070003),
       "Unable to save shortcut"},
      // ... filled in only on request
      {"Save",
       {DISP_E_EXCEPTION, static_cast<SCODE>(0x80004005), L"Deferred \x010D", true},
       static_cast<HRESULT>(0x80004005),
       "Deferred \xC4\x8D"},
      // an exception without a code keeps DISP_E_EXCEPTION
      {"Save", {DISP_E_EXCEPTION, 0, L""}, DISP_E_EXCEPTION, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    FakeDispatch fake;
    fake.ids = {{L"Save", 9}};
    fake.behaviours[9] = c.behaviour;
    {
      com::Object o = Wrap(fake);
      try {
        o.Call(c.member);
        ADD_FAILURE() << "no error";
      } catch (const com::Error& e) {
        const error::RuntimeError& runtime = e;  // what the default error handler catches
        EXPECT_EQ(e.what_failed(), c.member);
        EXPECT_EQ(e.hresult(), c.expected);
        EXPECT_EQ(e.description(), c.description);
        char hex[16];
        snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(c.expected));
        EXPECT_THAT(runtime.what(), HasSubstr(c.member));
        EXPECT_THAT(runtime.what(), HasSubstr(hex));
        EXPECT_THAT(runtime.what(), HasSubstr(c.description));
      }
    }
    EXPECT_EQ(fake.refs, 0u);
  }
}

TEST(AutomationObject, FailedPutNamesTheProperty) {
  FakeDispatch fake;
  fake.ids = {{L"TargetPath", 4}};
  fake.behaviours[4].hr = DISP_E_TYPEMISMATCH;
  com::Object o = Wrap(fake);
  try {
    o.Put("TargetPath", "C:\\Programi\\Zunta\\Zunta.exe");
    FAIL() << "no error";
  } catch (const com::Error& e) {
    EXPECT_EQ(e.what_failed(), "TargetPath");
    EXPECT_EQ(e.hresult(), DISP_E_TYPEMISMATCH);
    EXPECT_THAT(e.what(), HasSubstr("0x80020005"));
  }
}

// A member whose answer is of no use for one argument: the caller names both.
TEST(AutomationObject, ErrorForAnArgumentNamesTheMemberAndTheArgument) {
  const HRESULT hr = HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  const com::Error e = com::Error::WithArgument("Item", "Desktop", hr);
  const error::RuntimeError& runtime = e;
  EXPECT_EQ(e.what_failed(), "Item");
  EXPECT_EQ(e.hresult(), hr);
  EXPECT_EQ(e.description(), "");
  EXPECT_THAT(runtime.what(), StartsWith("Item(Desktop): "));
  EXPECT_THAT(runtime.what(), EndsWith("(HRESULT 0x80070003)"));
}

TEST(AutomationObject, CreationFromAnUnknownProgramIdentifierNamesIt) {
  try {
    com::Object::Create("Kestrova.NoSuchObject");
    FAIL() << "no error";
  } catch (const com::Error& e) {
    EXPECT_EQ(e.what_failed(), "Kestrova.NoSuchObject");
    EXPECT_EQ(e.hresult(), CO_E_CLASSSTRING);
    EXPECT_THAT(e.what(), HasSubstr("Kestrova.NoSuchObject"));
    EXPECT_THAT(e.what(), HasSubstr("0x800401F3"));
  }
}

// A real server of the system: late binding end to end through its own IDispatch.
TEST(AutomationObject, DrivesARealServerByName) {
  com::Object dictionary = com::Object::Create("Scripting.Dictionary");
  dictionary.Put("CompareMode", 1);
  dictionary.Call("Add", {"\xC4\x8C"
                          "a\xC4\x8D"
                          "ak",
                          "Marko"});
  dictionary.Call("Add", {"n", 7});
  EXPECT_EQ(dictionary.Get("Count").number(), 2);
  EXPECT_EQ(dictionary
                .Call("Item", {"\xC4\x8C"
                               "a\xC4\x8D"
                               "ak"})
                .text(),
            "Marko");
  EXPECT_EQ(dictionary.Call("Item", {"n"}).number(), 7);
  EXPECT_TRUE(dictionary.Call("Exists", {"n"}).logical());
  EXPECT_EQ(dictionary.Get("CompareMode").number(), 1);
  EXPECT_THROW(dictionary.Call("NoSuchMember"), com::Error);
}

}  // namespace
