// What the Windows implementation asks of Windows where Wine would accept anything: the
// creation flags for a local file, the outcome of closing it, and how a socket is opened on
// systems without WSA_FLAG_NO_HANDLE_INHERIT.
#include "platform/ftp/os_win32.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ftp/os.h"

namespace ftp::win32 {
namespace {

TEST(CreationFor, TruncatesWithTheAttributesThatWindowsRequires) {
  struct Row {
    const char* file;
    DWORD existing;
    DWORD flags_and_attributes;
  };
  const Row rows[] = {
      {"none", INVALID_FILE_ATTRIBUTES, FILE_ATTRIBUTE_NORMAL},
      {"plain", FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_NORMAL},
      // CREATE_ALWAYS with FILE_ATTRIBUTE_NORMAL fails with ERROR_ACCESS_DENIED on these.
      {"hidden", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_HIDDEN},
      {"system", FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_SYSTEM},
      {"hidden and system", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
      // Read-only stays a refusal: the download fails rather than overwrite it.
      {"read-only", FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_NORMAL},
      {"read-only and hidden", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN,
       FILE_ATTRIBUTE_HIDDEN},
  };
  for (const Row& row : rows) {
    FileCreation how = CreationFor(row.existing);
    EXPECT_EQ(how.disposition, static_cast<DWORD>(CREATE_ALWAYS)) << row.file;
    EXPECT_EQ(how.flags_and_attributes, row.flags_and_attributes) << row.file;
  }
}

std::string Read(const wchar_t* name) {
  HANDLE h = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<absent>";
  char buffer[256];
  DWORD n = 0;
  ReadFile(h, buffer, sizeof buffer, &n, nullptr);
  CloseHandle(h);
  return std::string(buffer, n);
}

void Write(const wchar_t* name, const std::string& content, DWORD attributes) {
  HANDLE h = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &n, nullptr);
  CloseHandle(h);
  ASSERT_TRUE(SetFileAttributesW(name, attributes));
}

// Wine truncates all three whatever the flags (and, run as root, a read-only file too), so
// only Windows shows the refusal that CreationFor avoids; here the real call is shown to
// truncate and to keep the file's marks.
TEST(CreateOutput, TruncatesAPlainHiddenOrSystemFile) {
  struct Row {
    const wchar_t* name;
    DWORD attributes;
  };
  const Row rows[] = {
      {L"plain.txt", FILE_ATTRIBUTE_ARCHIVE},
      {L"hidden.txt", FILE_ATTRIBUTE_HIDDEN},
      {L"system.txt", FILE_ATTRIBUTE_SYSTEM},
  };
  for (const Row& row : rows) {
    Write(row.name, "the old content", row.attributes);
    std::string narrow(row.name, row.name + wcslen(row.name));
    std::string err;
    std::unique_ptr<OutputFile> file = OperatingSystem().CreateOutput(narrow, &err);
    ASSERT_NE(file, nullptr) << narrow << ": " << err;
    EXPECT_TRUE(file->Write("new", 3, &err)) << err;
    EXPECT_TRUE(file->Close(&err)) << err;
    file.reset();
    EXPECT_EQ(Read(row.name), "new") << narrow;
    EXPECT_EQ(GetFileAttributesW(row.name) & row.attributes, row.attributes) << narrow;
    SetFileAttributesW(row.name, FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(row.name);
  }
}

// Windows reports a write that it did behind the program's back (a network folder, a quota)
// as a failed CloseHandle; Wine's never fails, so a stand-in closes the real handle and then
// fails as Windows would.
int close_calls = 0;
bool close_fails = false;

BOOL WINAPI FakeCloseHandle(HANDLE h) {
  ++close_calls;
  CloseHandle(h);
  if (!close_fails) return TRUE;
  SetLastError(ERROR_NETNAME_DELETED);
  return FALSE;
}

TEST(OutputOver, ReportsAFailedCloseNamingTheFileAndClosesOnlyOnce) {
  struct Row {
    const char* what;
    bool close;  // Close is called before the file is dropped
    bool close_fails;
    bool closed;  // what Close gives
  };
  const Row rows[] = {
      {"closes", true, false, true},
      // The handle is gone after a failed CloseHandle: a second one could close another.
      {"does not close whole", true, true, false},
      {"dropped", false, false, false},
  };
  for (const Row& row : rows) {
    close_calls = 0;
    close_fails = row.close_fails;
    HANDLE h = CreateFileW(L"out.bin", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << row.what;
    std::unique_ptr<OutputFile> file = OutputOver(h, "out.bin", FileCalls{FakeCloseHandle});
    std::string err;
    EXPECT_TRUE(file->Write("abc", 3, &err)) << row.what << ": " << err;
    if (row.close) {
      EXPECT_EQ(file->Close(&err), row.closed) << row.what;
      if (row.close_fails) {
        // "CloseHandle(out.bin): " and the system's message, then the code.
        EXPECT_TRUE(err.starts_with("CloseHandle(out.bin): ")) << row.what << ": " << err;
        EXPECT_TRUE(err.ends_with(" (error 64)")) << row.what << ": " << err;
      }
    }
    file.reset();
    EXPECT_EQ(close_calls, 1) << row.what;
    EXPECT_EQ(Read(L"out.bin"), "abc") << row.what;
    DeleteFileW(L"out.bin");
  }
}

// The calls a test's fake sockets saw, in order.
std::vector<std::string> calls;
int refuse_flag_with = 0;  // the error WSASocketW gives for WSA_FLAG_NO_HANDLE_INHERIT
bool handle_information_fails = false;
bool ioctl_fails = false;

SOCKET WSAAPI FakeWsaSocket(int af, int type, int protocol, LPWSAPROTOCOL_INFOW info, GROUP g,
                            DWORD flags) {
  calls.push_back((flags & WSA_FLAG_NO_HANDLE_INHERIT) ? "WSASocketW(NO_HANDLE_INHERIT)"
                                                       : "WSASocketW(0)");
  if ((flags & WSA_FLAG_NO_HANDLE_INHERIT) && refuse_flag_with != 0) {
    WSASetLastError(refuse_flag_with);
    return INVALID_SOCKET;
  }
  return WSASocketW(af, type, protocol, info, g, flags);
}

BOOL WINAPI FakeSetHandleInformation(HANDLE h, DWORD mask, DWORD flags) {
  calls.push_back(mask == HANDLE_FLAG_INHERIT && flags == 0 ? "not inheritable" : "other");
  if (handle_information_fails) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  return SetHandleInformation(h, mask, flags);
}

int WSAAPI FakeIoctl(SOCKET s, long command, u_long* argument) {
  calls.push_back(command == static_cast<long>(FIONBIO) && *argument == 1 ? "non-blocking"
                                                                          : "other ioctl");
  if (ioctl_fails) {
    WSASetLastError(WSAENETDOWN);
    return SOCKET_ERROR;
  }
  return ioctlsocket(s, command, argument);
}

int WSAAPI FakeClose(SOCKET s) {
  calls.push_back("closesocket");
  return closesocket(s);
}

class OpenStreamSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    calls.clear();
    refuse_flag_with = 0;
    handle_information_fails = false;
    ioctl_fails = false;
  }
  void TearDown() override { WSACleanup(); }

  static SOCKET Open(std::string* err) {
    return OpenStreamSocket(
        SocketCalls{FakeWsaSocket, FakeIoctl, FakeSetHandleInformation, FakeClose}, err);
  }
};

TEST_F(OpenStreamSocketTest, AsksForANonInheritableSocketAtOnce) {
  std::string err;
  SOCKET s = Open(&err);
  ASSERT_NE(s, INVALID_SOCKET) << err;
  EXPECT_EQ(calls, (std::vector<std::string>{"WSASocketW(NO_HANDLE_INHERIT)", "non-blocking"}));
  closesocket(s);
}

TEST_F(OpenStreamSocketTest, WhereTheFlagIsRefusedClearsInheritanceAfterwards) {
  refuse_flag_with = WSAEINVAL;  // as Windows before 7 SP1 answers
  std::string err;
  SOCKET s = Open(&err);
  ASSERT_NE(s, INVALID_SOCKET) << err;
  EXPECT_EQ(calls, (std::vector<std::string>{"WSASocketW(NO_HANDLE_INHERIT)", "WSASocketW(0)",
                                             "not inheritable", "non-blocking"}));
  DWORD flags = 0;
  ASSERT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(s), &flags));
  EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
  closesocket(s);
}

TEST_F(OpenStreamSocketTest, FailsWithoutASocketLeftOpen) {
  struct Row {
    const char* what;
    int refuse_flag_with;
    bool handle_information_fails;
    bool ioctl_fails;
    std::vector<std::string> calls;
    const char* named;  // the call that the error names
  };
  const Row rows[] = {
      // Another refusal is not the missing flag: nothing is retried.
      {"socket refused",
       WSAEAFNOSUPPORT,
       false,
       false,
       {"WSASocketW(NO_HANDLE_INHERIT)"},
       "WSASocket"},
      {"inheritance cannot be cleared",
       WSAEINVAL,
       true,
       false,
       {"WSASocketW(NO_HANDLE_INHERIT)", "WSASocketW(0)", "not inheritable", "closesocket"},
       "SetHandleInformation"},
      // A blocking socket would make recv() wait without any limit.
      {"non-blocking refused",
       0,
       false,
       true,
       {"WSASocketW(NO_HANDLE_INHERIT)", "non-blocking", "closesocket"},
       "ioctlsocket"},
  };
  for (const Row& row : rows) {
    calls.clear();
    refuse_flag_with = row.refuse_flag_with;
    handle_information_fails = row.handle_information_fails;
    ioctl_fails = row.ioctl_fails;
    std::string err;
    EXPECT_EQ(Open(&err), INVALID_SOCKET) << row.what;
    EXPECT_EQ(calls, row.calls) << row.what;
    EXPECT_EQ(err.rfind(row.named, 0), 0u) << row.what << ": " << err;
  }
}

}  // namespace
}  // namespace ftp::win32
