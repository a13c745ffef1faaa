// The Windows side of every layer: the one UTF-8 <-> UTF-16 bridge at Windows calls, and the
// one way a failed call is described, "Call(argument): the system's own message (code)".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace win {

// UTF-16 as Windows takes it; a byte sequence that is not UTF-8 becomes U+FFFD.
std::wstring Wide(std::string_view utf8);
// The UTF-16 form of a name, or nothing when the name cannot reach Windows unchanged: a
// byte sequence that is not UTF-8 would be altered by the conversion, and a NUL would cut
// the name short. Such a name is refused rather than silently turned into another one.
std::optional<std::wstring> WideExact(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view utf16);

// The system's own text for an error code or HRESULT, without its closing line break;
// empty when the system has none.
std::string SystemMessage(unsigned long code);

// A call that failed with a system error code (GetLastError, WSAGetLastError, getaddrinfo):
// the code is written "error 5".
std::string FailedCall(std::string_view call, std::string_view argument, unsigned long error);

// A call that failed with an HRESULT, written "HRESULT 0x80070005". An object's own
// description of the failure, when it gave one, stands in place of the system's message.
std::string FailedComCall(std::string_view call, std::string_view argument, long hresult,
                          std::string_view description = {});

}  // namespace win
