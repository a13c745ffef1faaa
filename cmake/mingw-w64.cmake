# Cross compilation for 64-bit Windows with MinGW-w64. The -posix compilers are required:
# GoogleTest needs std::mutex, which the win32 thread model of GCC 12 lacks.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZUNTA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZUNTA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZUNTA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ZUNTA_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ZUNTA_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Everything links statically so that no runtime DLL has to ship beside a program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Windows programs run under Wine through a wrapper that keeps Wine's helper processes
# from holding ctest's pipes open.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
