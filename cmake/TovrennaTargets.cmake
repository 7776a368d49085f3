# Shared build rules: warnings, sanitizers and the one-library-per-folder convention.

set(TOVRENNA_WARNINGS -Wall -Wextra -Werror)
# GCC 12 at -O3 (Release) reports a bogus overlap inside libstdc++'s operator+(const char*,
# std::string&&) (GCC bug 105651, fixed in GCC 13): "[" + std::to_string(i) + "]" fails to build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND TOVRENNA_WARNINGS -Wno-restrict)
endif()
if(TOVRENNA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TOVRENNA_FUZZ needs clang (e.g. -DCMAKE_CXX_COMPILER=clang++-14)")
  endif()
  # Everything is instrumented for coverage and checked by the sanitizers; only the targets in
  # fuzz/ link libFuzzer's driver.
  # clang 14 cannot emit UBSan's function-type check beside coverage counters in a coroutine
  # ("Cannot represent a difference across sections"), so that one check is left out.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(TOVRENNA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's flow analysis loses track of values the sanitizers' checks branch around, and warns
    # of uninitialised members deep in libstdc++ (std::function, std::optional, std::regex) that
    # the same code without the sanitizers never has; the sanitizers check the real thing.
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()

# tovrenna_library(NAME DIR <folder> [DEPS ...] [PKG ...])
# Builds every .cpp below DIR into a static library NAME. The project root is the include root,
# so code includes "platform/runtime/MainLoop.h" or "Tovrenna/model/JournalEntry.h".
function(tovrenna_library name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS;PKG" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR})
  if(sources)
    target_compile_options(${name} PRIVATE ${TOVRENNA_WARNINGS})
  endif()
  target_link_libraries(${name} ${scope} ${ARG_DEPS} Threads::Threads)
  foreach(pkg ${ARG_PKG})
    target_link_libraries(${name} ${scope} PkgConfig::${pkg})
  endforeach()
endfunction()

# tovrenna_test(NAME DIR <folder> DEPS ...): one GoogleTest binary per test folder.
function(tovrenna_test name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${TOVRENNA_WARNINGS})
  # Test fixtures write and read their audio files with libsndfile itself (the app loads it on
  # first use).
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} PkgConfig::SNDFILE GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "TOVRENNA_SOURCE_DIR=${PROJECT_SOURCE_DIR};TOVRENNA_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()
