# NORVI_SANITIZE builds everything with AddressSanitizer and UndefinedBehaviorSanitizer;
# NORVI_BUILD_FUZZ adds the libFuzzer targets of fuzz/ on top. Both need clang.
#
# The two share one set of compile flags, coverage hooks included, so the compiler cache serves
# the fuzz build and the sanitizer build alike; without libFuzzer linked the hooks are no-ops of
# the sanitizer runtime. clang 14 cannot emit its function-type check for coroutine frames
# ("Cannot represent a difference across sections"), hence -fno-sanitize=function.
option(NORVI_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer (clang)" OFF)
option(NORVI_BUILD_FUZZ "Build the libFuzzer targets in fuzz/ (clang; implies NORVI_SANITIZE)" OFF)

if(NORVI_BUILD_FUZZ)
  set(NORVI_SANITIZE ON)
endif()
if(NOT NORVI_SANITIZE)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "NORVI_SANITIZE and NORVI_BUILD_FUZZ need clang: -DCMAKE_CXX_COMPILER=clang++")
endif()

add_compile_options(-fsanitize=address,undefined -fno-sanitize=function -fsanitize=fuzzer-no-link
                    -fno-omit-frame-pointer -O1)
add_link_options(-fsanitize=address,undefined -fno-sanitize=function)
