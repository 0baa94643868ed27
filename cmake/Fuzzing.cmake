# The fuzzers' build: every target of ours compiled with AddressSanitizer,
# UBSan and libFuzzer's coverage hooks, so that the fuzzers see into our own
# code (Debian's codec libraries stay uninstrumented). Clang only.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "PELORIN_BUILD_FUZZERS needs clang (e.g. -DCMAKE_CXX_COMPILER=clang++-14 "
                      "-DCMAKE_C_COMPILER=clang-14), with libclang-rt-14-dev for libFuzzer")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=address,undefined)
