# Common compile settings for every target of the project.
add_library(wh_options INTERFACE)
# C++ only: nvcc, in the device build, takes its own flags.
target_compile_options(wh_options INTERFACE "$<$<COMPILE_LANGUAGE:CXX>:-Wall;-Wextra;-Wpedantic;-Wshadow;-Wconversion;-Wno-sign-conversion>")
if(WH_WERROR)
  target_compile_options(wh_options INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Werror>)
endif()
if(WH_FUZZ)
  # Everything a fuzz target links is instrumented for libFuzzer and the sanitizers;
  # float-to-int overflow is not part of clang's "undefined" group.
  set(wh_fuzz_sanitizers "address,undefined,float-cast-overflow")
  target_compile_options(wh_options INTERFACE -fsanitize=fuzzer-no-link,${wh_fuzz_sanitizers} -fno-sanitize-recover=all
                                              -fno-omit-frame-pointer)
  target_link_options(wh_options INTERFACE -fsanitize=${wh_fuzz_sanitizers})
elseif(WH_SANITIZE STREQUAL "address")
  target_compile_options(wh_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(wh_options INTERFACE -fsanitize=address,undefined)
  # The sanitizer reads its defaults from the program itself, not from a library.
  target_sources(wh_options INTERFACE
    $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${PROJECT_SOURCE_DIR}/cmake/asan_default_options.cpp>)
  # Out-of-range float to integer conversions are undefined too, but not part of
  # -fsanitize=undefined in every compiler.
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag(-fsanitize=float-cast-overflow WH_HAS_FLOAT_CAST_SANITIZER)
  if(WH_HAS_FLOAT_CAST_SANITIZER)
    target_compile_options(wh_options INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-fsanitize=float-cast-overflow>)
    target_link_options(wh_options INTERFACE -fsanitize=float-cast-overflow)
  endif()
elseif(WH_SANITIZE STREQUAL "thread")
  target_compile_options(wh_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(wh_options INTERFACE -fsanitize=thread)
endif()
target_link_libraries(wh_options INTERFACE Threads::Threads)

# wh_library(name SOURCES ... DEPS ...): a static module library rooted at the source tree.
function(wh_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC wh_options ${ARG_DEPS})
endfunction()

# wh_test(name SOURCES ... DEPS ...): one GoogleTest program registered with CTest.
function(wh_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE wh_options ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  # A test's own sources are assertions and fixtures: unoptimised they compile two to
  # three times faster, while the code under test keeps the preset's flags.
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-O0>)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()

# wh_bench(name SOURCES ... DEPS ...): one Google Benchmark program (built in CI, not run there).
function(wh_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE wh_options ${ARG_DEPS} benchmark::benchmark)
endfunction()
