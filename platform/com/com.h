// Automation objects: COM objects reached by member name at run time through IDispatch.
// All text is UTF-8 here and UTF-16 (BSTR) at the object.
#pragma once

#include "platform/win/handles.h"

#include <initializer_list>
#include <source_location>
#include <string>
#include <string_view>
#include <variant>

#include "platform/error/error.h"

namespace com {

class Object;

// A failed creation, lookup or call. It is the run-time error, so it ends the program
// through the default error handler; the extra fields are for whoever wants them.
class Error : public error::RuntimeError {
 public:
  // A member's failed lookup or call.
  Error(std::string member, long hresult, std::string description,
        std::source_location where = std::source_location::current());
  // A member that failed for the argument it was given, "member(argument): ...".
  static Error WithArgument(std::string member, std::string_view argument, long hresult,
                            std::source_location where = std::source_location::current());
  // A failed creation from a program identifier: call is the step that failed.
  static Error Creation(std::string_view call, std::string prog_id, long hresult,
                        std::source_location where = std::source_location::current());

  // The member, or the program identifier for a failed creation.
  const std::string& what_failed() const { return what_; }
  long hresult() const { return hresult_; }
  // The object's own description of the failure; empty when it gave none.
  const std::string& description() const { return description_; }

 private:
  Error(std::string message, std::string what, long hresult, std::string description,
        std::source_location where);

  std::string what_;
  long hresult_;
  std::string description_;
};

// An argument as it reaches the object: a text becomes a BSTR, a whole number a VT_I4.
class Argument {
 public:
  Argument(const char* s) : v_(std::string(s)) {}
  Argument(std::string s) : v_(std::move(s)) {}
  Argument(std::string_view s) : v_(std::string(s)) {}
  Argument(int i) : v_(i) {}

  const std::variant<std::string, int>& value() const { return v_; }

 private:
  std::variant<std::string, int> v_;
};

// What a call gave back: nothing, a logical, a whole number, a text or an object.
class Result {
 public:
  using Value = std::variant<std::monostate, bool, int, std::string, win::ComPtr<IDispatch>>;
  Result() = default;
  // member: the member that gave the result, named when it is of the wrong kind.
  Result(std::string member, Value v) : member_(std::move(member)), v_(std::move(v)) {}

  bool is_nothing() const { return std::holds_alternative<std::monostate>(v_); }
  bool is_logical() const { return std::holds_alternative<bool>(v_); }
  bool is_number() const { return std::holds_alternative<int>(v_); }
  bool is_text() const { return std::holds_alternative<std::string>(v_); }
  bool is_object() const { return std::holds_alternative<win::ComPtr<IDispatch>>(v_); }
  // Each raises an error::RuntimeError naming the member when the result is of another kind.
  bool logical() const;
  int number() const;
  const std::string& text() const;
  Object object() const;

 private:
  std::string member_;
  Value v_;
};

// Holds a reference on an IDispatch interface: each copy holds one of its own, so the
// object goes as soon as the last copy does.
class Object {
 public:
  // Looks the class up from the program identifier and creates it as an in-process,
  // local or remote server, asking for IDispatch.
  static Object Create(std::string_view prog_id,
                       std::source_location where = std::source_location::current());

  // Takes over a reference the caller owns (nullptr gives an empty object).
  static Object Adopt(IDispatch* dispatch);

  Object() = default;
  explicit operator bool() const { return bool(dispatch_); }

  // Method call or property read: arguments in the order given, a result asked for.
  Result Call(std::string_view member, std::initializer_list<Argument> arguments = {},
              std::source_location where = std::source_location::current()) const;
  // Property read without arguments; the same call as Call(member).
  Result Get(std::string_view member,
             std::source_location where = std::source_location::current()) const {
    return Call(member, {}, where);
  }
  // Assignment: a property put with the value as its only argument, no result asked for.
  void Put(std::string_view member, const Argument& value,
           std::source_location where = std::source_location::current()) const;

 private:
  friend class Result;
  explicit Object(win::ComPtr<IDispatch> d) : dispatch_(std::move(d)) {}
  win::ComPtr<IDispatch> dispatch_;
};

}  // namespace com
