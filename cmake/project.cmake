# Shared build settings: warnings, sanitizers and helpers for libraries and tests.

set(VARNOX_WARNINGS -Wall -Wextra)
if(VARNOX_LIBFUZZER)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VARNOX_LIBFUZZER needs clang (e.g. -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_C_COMPILER=clang-16)")
  endif()
  # Every library carries the coverage hooks; the fuzz programs add libFuzzer's own main.
  add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(VARNOX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Absolute paths handed to tests.
set(VARNOX_SOURCE_ROOT ${CMAKE_SOURCE_DIR})
set(VARNOX_FIXTURES ${CMAKE_SOURCE_DIR}/tests/fixtures)
# The independent readers (ifc-check, fbx-check) live in the shared folder beside the repository.
set(VARNOX_SHARED_DIR "${CMAKE_SOURCE_DIR}/../shared" CACHE PATH "Shared folder holding tools/ifc-check and tools/fbx-check")
set(VARNOX_TOOLS ${VARNOX_SHARED_DIR}/tools)

# varnox_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A static library whose headers are included by path from the repository root.
function(varnox_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${VARNOX_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# varnox_test(<name> SOURCES ... [DEPS ...] [LABELS ...])
# A GoogleTest program registered with CTest. Tests find fixtures and tools through
# the compile definitions VARNOX_FIXTURES, VARNOX_TOOLS, VARNOX_SOURCE_ROOT and VARNOX_BIN_DIR.
function(varnox_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VARNOX_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VARNOX_FIXTURES="${VARNOX_FIXTURES}"
    VARNOX_TOOLS="${VARNOX_TOOLS}"
    VARNOX_SOURCE_ROOT="${VARNOX_SOURCE_ROOT}"
    VARNOX_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
endfunction()
