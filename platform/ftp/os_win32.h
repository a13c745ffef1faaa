// Choices of the Windows implementation of the client's system services that Wine does
// not enforce as Windows does, exposed so that their tests can see them.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <string>

#include "platform/ftp/os.h"

namespace ftp::win32 {

// The Winsock and handle calls that opening a socket makes.
struct SocketCalls {
  SOCKET(WSAAPI* wsa_socket)(int, int, int, LPWSAPROTOCOL_INFOW, GROUP, DWORD);
  int(WSAAPI* ioctl_socket)(SOCKET, long, u_long*);
  BOOL(WINAPI* set_handle_information)(HANDLE, DWORD, DWORD);
  int(WSAAPI* close_socket)(SOCKET);
};

// The system's own calls.
SocketCalls SystemSocketCalls();

// A TCP socket over IPv4 that child processes do not inherit and whose calls never block;
// INVALID_SOCKET with the reason in *err when either cannot be had.
SOCKET OpenStreamSocket(const SocketCalls& calls, std::string* err);

// The call that closes a local file: where a write behind (a network folder, a quota)
// fails, Windows reports it only here.
struct FileCalls {
  BOOL(WINAPI* close_handle)(HANDLE);
};

// The system's own call.
FileCalls SystemFileCalls();

// The local file over a handle that CreateFileW opened for writing, which it then owns and
// closes exactly once; name is what its failures name.
std::unique_ptr<OutputFile> OutputOver(HANDLE file, std::string name, const FileCalls& calls);

// How CreateFileW is asked to create a file, or to truncate the one there.
struct FileCreation {
  DWORD disposition;
  DWORD flags_and_attributes;
};

// For a file whose attributes GetFileAttributesW gave (INVALID_FILE_ATTRIBUTES when there
// is none).
FileCreation CreationFor(DWORD existing_attributes);

}  // namespace ftp::win32
