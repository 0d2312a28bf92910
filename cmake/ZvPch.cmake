# Precompiled headers. With ZV_PCH (default), one precompiled header of the standard library
# headers that most sources include is compiled once and shared by every library and program
# built with the same flags; the test programs have one of their own, which also holds GoogleTest
# (tests/CMakeLists.txt). A target shares a header only if its language options match the ones
# the header was made with: targets with other optimisation or sanitizer flags (zvgen_lib, and the
# fuzzers, which have one of their own in tests/fuzz) compile without it. Each folder gives it to
# the targets it makes (zv_use_std_pch). -DZV_PCH=OFF compiles the libraries and programs without it,
# which also shows a source that relies on the header for an include of its own. It is on by
# default with clang, the compiler of every build the scripts make; g++ (the ThreadSanitizer
# build) warns differently with it: an optimised build then reports false string overflows in
# inlined standard library code.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(zv_pch_default ON)
else()
  set(zv_pch_default OFF)
endif()
option(ZV_PCH "Share one precompiled header of the standard library among the libraries and programs"
       ${zv_pch_default})

# ccache caches sources built with a precompiled header only with this sloppiness: the header
# is made afresh in each new build folder, and clang would otherwise record when it was made.
set(ZV_PCH_LAUNCHER "")
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(ZV_PCH_LAUNCHER ${CMAKE_COMMAND} -E env
                      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
                      ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
endif()

# An object library whose one source makes a precompiled header of the given headers.
function(zv_pch_library name)
  add_library(${name} OBJECT ${CMAKE_SOURCE_DIR}/cmake/PchAnchor.cpp)
  target_precompile_headers(${name} PRIVATE ${ARGN})
  if(ZV_PCH_LAUNCHER)
    set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER "${ZV_PCH_LAUNCHER}")
  endif()
endfunction()

# Gives the targets the precompiled header of the object library `pch`.
function(zv_reuse_pch pch)
  foreach(target ${ARGN})
    target_precompile_headers(${target} REUSE_FROM ${pch})
    if(ZV_PCH_LAUNCHER)
      set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${ZV_PCH_LAUNCHER}")
    endif()
  endforeach()
endfunction()

# Gives the targets the shared standard-library header, when ZV_PCH is on.
function(zv_use_std_pch)
  if(ZV_PCH)
    zv_reuse_pch(zv_pch ${ARGN})
  endif()
endfunction()

if(ZV_PCH)
  zv_pch_library(zv_pch <algorithm> <array> <atomic> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
                 <filesystem> <functional> <map> <memory> <mutex> <span> <string> <string_view> <system_error>
                 <utility> <vector>)
  # Every source that shares the header sees SDL's compile flags (-D_REENTRANT), and g++ uses a
  # header only if it was made with the same macros.
  pkg_check_modules(ZV_PCH_SDL2 REQUIRED IMPORTED_TARGET sdl2)
  target_link_libraries(zv_pch PRIVATE PkgConfig::ZV_PCH_SDL2)
endif()
