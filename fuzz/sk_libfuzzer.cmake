# Bounded libFuzzer runs of the live engine's fuzz targets, as CTest tests
# labelled "fuzz". The ordinary build uses g++, so each test compiles its
# target itself with clang++ -fsanitize=fuzzer,address,undefined and runs it
# for 20 seconds over a copy of its seed corpus. Without clang++ or its
# libFuzzer runtime the test reports itself skipped.
#
# Included by fuzz/CMakeLists.txt to register the tests; run by those tests
# as a script (cmake -P) to build and fuzz.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  if(INKMOOR_TESTS AND NOT INKMOOR_FUZZ)
    find_program(SK_LIBFUZZER_CLANGXX NAMES clang++ clang++-14)
    foreach(sk_target sk_message sk_points sk_state)
      add_test(NAME fuzz_libfuzzer_${sk_target}
               COMMAND ${CMAKE_COMMAND}
                       -DTARGET=${sk_target}
                       -DCLANGXX=${SK_LIBFUZZER_CLANGXX}
                       -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                       -DGENERATED_DIR=${PROJECT_BINARY_DIR}/generated
                       -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/sk_libfuzzer/${sk_target}
                       -DSECONDS=20
                       -P ${CMAKE_CURRENT_LIST_FILE})
      set_tests_properties(fuzz_libfuzzer_${sk_target} PROPERTIES
          LABELS fuzz TIMEOUT 400 SKIP_REGULAR_EXPRESSION "SKIPPED:")
    endforeach()
  endif()
  return()
endif()

# ---- script mode -----------------------------------------------------------

if(NOT CLANGXX OR NOT EXISTS "${CLANGXX}")
  message("SKIPPED: clang++ is not installed")
  return()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/corpus)

# Is the libFuzzer runtime there at all?
file(WRITE ${WORK_DIR}/probe.cpp
     "#include <cstdint>\n#include <cstddef>\n"
     "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
execute_process(COMMAND ${CLANGXX} -fsanitize=fuzzer ${WORK_DIR}/probe.cpp -o ${WORK_DIR}/probe
                RESULT_VARIABLE probe_rc OUTPUT_QUIET ERROR_QUIET)
if(NOT probe_rc EQUAL 0)
  message("SKIPPED: clang++ cannot link -fsanitize=fuzzer (libclang-rt missing)")
  return()
endif()

if(NOT EXISTS ${GENERATED_DIR}/sk/sk_message_generated.h)
  message(FATAL_ERROR "build the sk library first (the generated message header is missing)")
endif()
file(GLOB sk_sources ${SOURCE_DIR}/sk/*.cpp)
# The GPU side needs the GPU layer and platform/metal; the targets never draw
# and link a stand-in for it instead.
foreach(f sk_device_metal sk_image sk_pool sk_render sk_shaders sk_tile)
  list(REMOVE_ITEM sk_sources ${SOURCE_DIR}/sk/${f}.cpp)
endforeach()
list(APPEND sk_sources ${SOURCE_DIR}/fuzz/sk_gpu_stub.cpp)
set(base_sources)
foreach(f im_assert im_clock im_log im_thread)
  list(APPEND base_sources ${SOURCE_DIR}/platform/base/${f}.cpp)
endforeach()
execute_process(
  COMMAND ${CLANGXX} -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined
          -fno-sanitize-recover=undefined -fno-omit-frame-pointer
          -I${SOURCE_DIR} -I${GENERATED_DIR}
          ${SOURCE_DIR}/fuzz/${TARGET}.cpp ${sk_sources} ${base_sources}
          -lzstd -lflatbuffers -pthread -o ${WORK_DIR}/fuzz_${TARGET}
  RESULT_VARIABLE build_rc OUTPUT_VARIABLE build_out ERROR_VARIABLE build_out)
if(NOT build_rc EQUAL 0)
  message(FATAL_ERROR "clang++ build of ${TARGET} failed:\n${build_out}")
endif()

# New inputs go to the copy; the seeds in the source tree stay as they are.
file(GLOB seeds ${SOURCE_DIR}/fuzz/corpus/${TARGET}/*)
file(COPY ${seeds} DESTINATION ${WORK_DIR}/corpus)
execute_process(
  COMMAND ${WORK_DIR}/fuzz_${TARGET} -max_total_time=${SECONDS} -rss_limit_mb=2048
          -print_final_stats=1 -artifact_prefix=${WORK_DIR}/ ${WORK_DIR}/corpus
  WORKING_DIRECTORY ${WORK_DIR}
  RESULT_VARIABLE run_rc OUTPUT_VARIABLE run_out ERROR_VARIABLE run_out)
string(LENGTH "${run_out}" run_len)
if(run_len GREATER 6000)
  math(EXPR from "${run_len} - 6000")
  string(SUBSTRING "${run_out}" ${from} 6000 run_out)
endif()
if(NOT run_rc EQUAL 0)
  message(FATAL_ERROR "libFuzzer found a failure in ${TARGET} (artifacts in ${WORK_DIR}):\n${run_out}")
endif()
message("${run_out}")
message("libFuzzer ran ${TARGET} for ${SECONDS} s without a failure")
