# Fuzz targets. Each is a source defining LLVMFuzzerTestOneInput with a committed seed
# corpus. The `fuzz` preset (clang, WH_FUZZ=ON) builds it as a libFuzzer program with
# the address and undefined sanitizers, listed in fuzz_targets.txt for scripts/fuzz.sh;
# every other build replays its corpus once as a plain test.
#
#   wh_fuzz_target(<name> SOURCES a.cpp ... DEPS lib ... CORPUS <seed folder>)

option(WH_FUZZ "Build the libFuzzer targets (clang only)" OFF)
set_property(GLOBAL PROPERTY WH_FUZZ_TARGETS "")
if(WH_FUZZ)
  add_custom_target(wh_fuzz)
endif()

function(wh_fuzz_target name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  get_filename_component(corpus "${ARG_CORPUS}" ABSOLUTE)
  if(WH_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE wh_options ${ARG_DEPS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(wh_fuzz ${name})
    set_property(GLOBAL APPEND PROPERTY WH_FUZZ_TARGETS "${name}=$<TARGET_FILE:${name}>=${corpus}")
  else()
    add_executable(${name}_replay ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/fuzz_replay_main.cpp)
    target_include_directories(${name}_replay PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name}_replay PRIVATE wh_options ${ARG_DEPS})
    add_test(NAME ${name}_corpus COMMAND ${name}_replay "${corpus}")
  endif()
endfunction()

# Writes <build>/fuzz_targets.txt: one "name=program=seed folder" line per target.
function(wh_fuzz_write_list)
  get_property(targets GLOBAL PROPERTY WH_FUZZ_TARGETS)
  list(JOIN targets "\n" content)
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/fuzz_targets.txt" CONTENT "${content}\n")
endfunction()
