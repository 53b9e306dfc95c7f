# Cross-compiles the builder for 64-bit Windows with mingw-w64. The posix thread
# model gives the builder's std::thread and std::mutex; everything links statically,
# so veldrane.exe is one file.
set(VD_MINGW_ARCH x86_64)
set(VD_MINGW_THREADS posix)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
