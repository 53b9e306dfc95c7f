# Cross-compiles the engine for 32-bit Windows with mingw-w64.
# The win32 thread-model compilers need no pthread runtime beside the engine.
set(VD_MINGW_ARCH i686)
set(VD_MINGW_THREADS win32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
# The archivers that know link-time-optimised objects (the shipped engine).
set(CMAKE_AR ${VD_MINGW_TRIPLET}-gcc-ar-${VD_MINGW_THREADS})
set(CMAKE_RANLIB ${VD_MINGW_TRIPLET}-gcc-ranlib-${VD_MINGW_THREADS})
