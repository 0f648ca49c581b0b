# Kernel sources (.cu) are built twice: by nvcc for the device in the `cuda` preset
# (WH_CUDA=ON), and by the C++ compiler against the CPU backend everywhere else.
#
#   wh_kernel_sources(<target> a.cu b.cu ...)
#
# adds the files to <target> (a library made with wh_library) and links the runtime
# that fits the build: the real one (CUDA::cudart) or wh_cudart_cpu.

# Every target with kernel sources, for the device build's link check.
set_property(GLOBAL PROPERTY WH_KERNEL_TARGETS "")

if(WH_CUDA)
  enable_language(CUDA)
  find_package(CUDAToolkit REQUIRED)
  if(CCACHE_PROGRAM)
    set(CMAKE_CUDA_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  endif()
  # CMake 3.25 predates nvcc's C++20 support: tell it the flag and the feature.
  if(NOT CMAKE_CUDA20_STANDARD_COMPILE_OPTION)
    set(CMAKE_CUDA20_STANDARD_COMPILE_OPTION "-std=c++20")
    set(CMAKE_CUDA20_EXTENSION_COMPILE_OPTION "-std=c++20")
  endif()
  if(NOT "cuda_std_20" IN_LIST CMAKE_CUDA_COMPILE_FEATURES)
    list(APPEND CMAKE_CUDA_COMPILE_FEATURES cuda_std_20)
    set(CMAKE_CUDA20_COMPILE_FEATURES cuda_std_20)
  endif()
endif()

function(wh_kernel_sources target)
  set(files ${ARGN})
  target_sources(${target} PRIVATE ${files})
  target_link_libraries(${target} PUBLIC wh_cudart)
  if(WH_CUDA)
    # sm_86 code plus compute_86 PTX.
    set_target_properties(${target} PROPERTIES CUDA_ARCHITECTURES 86 CUDA_STANDARD 20 CUDA_STANDARD_REQUIRED ON)
    # Host-side constexpr helpers (the hashes) are usable from device code.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CUDA>:--expt-relaxed-constexpr>)
    set_property(GLOBAL APPEND PROPERTY WH_KERNEL_TARGETS ${target})
  else()
    # CMake passes -x c++ for a file whose language is set explicitly.
    set_source_files_properties(${files} TARGET_DIRECTORY ${target} PROPERTIES LANGUAGE CXX)
  endif()
endfunction()

# Device build: one program that links every kernel library whole against the real
# runtime, so unresolved device or host symbols fail the build. Built, never run.
function(wh_device_link_check)
  get_property(targets GLOBAL PROPERTY WH_KERNEL_TARGETS)
  set(main "${CMAKE_BINARY_DIR}/wh_device_link_check.cpp")
  file(WRITE "${main}" "int main() { return 0; }\n")
  add_executable(wh_device_link_check "${main}")
  foreach(t IN LISTS targets)
    target_link_libraries(wh_device_link_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${t}>")
  endforeach()
  target_link_libraries(wh_device_link_check PRIVATE CUDA::cudart)
  add_custom_target(wh_device_code ALL DEPENDS wh_device_link_check)
endfunction()
