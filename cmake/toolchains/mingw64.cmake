# 64-bit Windows programs from the MinGW-w64 cross compilers (posix thread model), linked
# statically so the programs run under Wine or on Windows with no runtime DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SONVISTA_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
