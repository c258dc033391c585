# Bounded libFuzzer runs of the live engine's fuzz targets, as CTest tests
# labelled "fuzz". The ordinary build uses g++, so the tests build with
# clang++ -fsanitize=fuzzer,address,undefined themselves:
#
#   fuzz_libfuzzer_sk_engine   compiles the engine (sk/ and what it needs of
#                              platform/base/ and platform/dispatch/) once
#                              into object files;
#   fuzz_libfuzzer_<target>    compiles only fuzz/<target>.cpp, links it with
#                              those objects and fuzzes for 20 seconds over a
#                              copy of its seed corpus.
#
# The first is the CTest fixture of the others, so `ctest -R` on one target
# builds the engine first. Without clang++ or its libFuzzer runtime every
# test reports itself skipped.
#
# Included by fuzz/CMakeLists.txt to register the tests; run by those tests
# as a script (cmake -P) to build and fuzz.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  if(INKMOOR_TESTS AND NOT INKMOOR_FUZZ)
    find_program(SK_LIBFUZZER_CLANGXX NAMES clang++ clang++-14)
    set(sk_libfuzzer_args
        -DCLANGXX=${SK_LIBFUZZER_CLANGXX}
        -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
        -DGENERATED_DIR=${PROJECT_BINARY_DIR}/generated
        -DWORK_ROOT=${CMAKE_CURRENT_BINARY_DIR}/sk_libfuzzer
        -DSECONDS=20)
    add_test(NAME fuzz_libfuzzer_sk_engine
             COMMAND ${CMAKE_COMMAND} ${sk_libfuzzer_args} -DFUZZ_TARGET=engine
                     -P ${CMAKE_CURRENT_LIST_FILE})
    # The longest tests: a high cost makes a fresh CTest (no timings of an
    # earlier run yet) start them first instead of last, where they would
    # run alone on one core after everything else.
    set_tests_properties(fuzz_libfuzzer_sk_engine PROPERTIES
        LABELS fuzz TIMEOUT 1200 SKIP_REGULAR_EXPRESSION "SKIPPED:"
        FIXTURES_SETUP sk_libfuzzer_engine COST 1000)
    foreach(sk_target sk_message sk_points sk_state sk_net_frames)
      add_test(NAME fuzz_libfuzzer_${sk_target}
               COMMAND ${CMAKE_COMMAND} ${sk_libfuzzer_args} -DFUZZ_TARGET=${sk_target}
                       -P ${CMAKE_CURRENT_LIST_FILE})
      set_tests_properties(fuzz_libfuzzer_${sk_target} PROPERTIES
          LABELS fuzz TIMEOUT 400 SKIP_REGULAR_EXPRESSION "SKIPPED:"
          FIXTURES_REQUIRED sk_libfuzzer_engine COST 500)
    endforeach()
  endif()
  return()
endif()

# ---- script mode -----------------------------------------------------------

set(ENGINE_DIR ${WORK_ROOT}/engine)
# Line tables only: a failure's stack keeps file:line at less compile time.
set(CLANG_FLAGS -std=c++20 -O1 -gline-tables-only -fsanitize=fuzzer,address,undefined
                -fno-sanitize-recover=undefined -fno-omit-frame-pointer
                -I${SOURCE_DIR} -I${GENERATED_DIR})

# The engine step leaves "ok" or the reason it skipped in ENGINE_DIR/status;
# each target step repeats that verdict.
function(build_engine)
  file(REMOVE_RECURSE ${ENGINE_DIR})
  file(MAKE_DIRECTORY ${ENGINE_DIR})
  if(NOT CLANGXX OR NOT EXISTS "${CLANGXX}")
    file(WRITE ${ENGINE_DIR}/status "SKIPPED: clang++ is not installed")
    return()
  endif()
  # Is the libFuzzer runtime there at all?
  file(WRITE ${ENGINE_DIR}/probe.cpp
       "#include <cstdint>\n#include <cstddef>\n"
       "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(COMMAND ${CLANGXX} -fsanitize=fuzzer ${ENGINE_DIR}/probe.cpp -o ${ENGINE_DIR}/probe
                  RESULT_VARIABLE probe_rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT probe_rc EQUAL 0)
    file(WRITE ${ENGINE_DIR}/status "SKIPPED: clang++ cannot link -fsanitize=fuzzer (libclang-rt missing)")
    return()
  endif()
  if(NOT EXISTS ${GENERATED_DIR}/sk/sk_message_generated.h)
    message(FATAL_ERROR "build the sk library first (the generated message header is missing)")
  endif()
  file(GLOB sources ${SOURCE_DIR}/sk/*.cpp)
  # The GPU side needs the GPU layer and platform/metal; the targets never
  # draw and link a stand-in for it instead.
  foreach(f sk_composite sk_device_metal sk_image sk_pool sk_render sk_shader_rows sk_shader_rows_avx512 sk_shaders
            sk_tile)
    list(REMOVE_ITEM sources ${SOURCE_DIR}/sk/${f}.cpp)
  endforeach()
  list(APPEND sources ${SOURCE_DIR}/fuzz/sk_gpu_stub.cpp)
  foreach(f im_assert im_clock im_log im_thread)
    list(APPEND sources ${SOURCE_DIR}/platform/base/${f}.cpp)
  endforeach()
  # History frames of a join are compressed on the process's workers.
  file(GLOB dispatch_sources ${SOURCE_DIR}/platform/dispatch/*.cpp)
  list(APPEND sources ${dispatch_sources})
  # One object per source, named after it, in ENGINE_DIR; two compilers run
  # side by side, each on every other source.
  set(half0)
  set(half1)
  set(i 0)
  foreach(src ${sources})
    math(EXPR h "${i} % 2")
    list(APPEND half${h} ${src})
    math(EXPR i "${i} + 1")
  endforeach()
  execute_process(
    COMMAND ${CLANGXX} ${CLANG_FLAGS} -c ${half0}
    COMMAND ${CLANGXX} ${CLANG_FLAGS} -c ${half1}
    WORKING_DIRECTORY ${ENGINE_DIR}
    RESULTS_VARIABLE build_rcs OUTPUT_VARIABLE build_out ERROR_VARIABLE build_out)
  if(NOT build_rcs STREQUAL "0;0")
    message(FATAL_ERROR "clang++ build of the live engine failed:\n${build_out}")
  endif()
  file(WRITE ${ENGINE_DIR}/status "ok")
endfunction()

if(FUZZ_TARGET STREQUAL "engine")
  build_engine()
  file(READ ${ENGINE_DIR}/status status)
  message("${status}")
  return()
endif()

if(NOT EXISTS ${ENGINE_DIR}/status)
  message(FATAL_ERROR "run fuzz_libfuzzer_sk_engine first: the engine objects are missing")
endif()
file(READ ${ENGINE_DIR}/status status)
if(NOT status STREQUAL "ok")
  message("${status}")
  return()
endif()

set(WORK_DIR ${WORK_ROOT}/${FUZZ_TARGET})
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/corpus)
file(GLOB engine_objects ${ENGINE_DIR}/*.o)
execute_process(
  COMMAND ${CLANGXX} ${CLANG_FLAGS} ${SOURCE_DIR}/fuzz/${FUZZ_TARGET}.cpp ${engine_objects}
          -lzstd -lflatbuffers -lenet -pthread -o ${WORK_DIR}/fuzz_${FUZZ_TARGET}
  RESULT_VARIABLE build_rc OUTPUT_VARIABLE build_out ERROR_VARIABLE build_out)
if(NOT build_rc EQUAL 0)
  message(FATAL_ERROR "clang++ build of ${FUZZ_TARGET} failed:\n${build_out}")
endif()

# New inputs go to the copy; the seeds in the source tree stay as they are.
file(GLOB seeds ${SOURCE_DIR}/fuzz/corpus/${FUZZ_TARGET}/*)
file(COPY ${seeds} DESTINATION ${WORK_DIR}/corpus)
execute_process(
  COMMAND ${WORK_DIR}/fuzz_${FUZZ_TARGET} -max_total_time=${SECONDS} -rss_limit_mb=2048
          -print_final_stats=1 -artifact_prefix=${WORK_DIR}/ ${WORK_DIR}/corpus
  WORKING_DIRECTORY ${WORK_DIR}
  RESULT_VARIABLE run_rc OUTPUT_VARIABLE run_out ERROR_VARIABLE run_out)
string(LENGTH "${run_out}" run_len)
if(run_len GREATER 6000)
  math(EXPR from "${run_len} - 6000")
  string(SUBSTRING "${run_out}" ${from} 6000 run_out)
endif()
if(NOT run_rc EQUAL 0)
  message(FATAL_ERROR "libFuzzer found a failure in ${FUZZ_TARGET} (artifacts in ${WORK_DIR}):\n${run_out}")
endif()
message("${run_out}")
message("libFuzzer ran ${FUZZ_TARGET} for ${SECONDS} s without a failure")
