# Helpers shared by every folder's CMakeLists.txt.

# inkmoor_library(<target> [DEPS <targets...>] [PKG <pkg-config modules...>])
# Builds every .cpp/.c file of the calling folder (recursively) into one
# static library whose include root is the repository root.
function(inkmoor_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;PKG;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${stub} "namespace { [[maybe_unused]] int ${target}_empty_unit; }\n")
    set(srcs ${stub})
  endif()
  add_library(${target} STATIC ${srcs})
  if(INKMOOR_UNITY_LIBS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${INKMOOR_UNITY_LIB_BATCH})
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads)
  foreach(pkg ${ARG_PKG})
    string(MAKE_C_IDENTIFIER ${pkg} pkgid)
    pkg_check_modules(PKG_${pkgid} REQUIRED IMPORTED_TARGET ${pkg})
    target_link_libraries(${target} PUBLIC PkgConfig::PKG_${pkgid})
  endforeach()
endfunction()

# inkmoor_test_code(<target>)
# Test programs and the children they start are compiled at INKMOOR_TEST_OPT
# (-Og unless set otherwise) whatever the build type. The code under test
# is the libraries', compiled at the build type's level; the tests' own
# code is not where their run time goes, and GCC compiles it in a third of
# the time -O2 takes (docs/ci-time.md).
function(inkmoor_test_code target)
  if(INKMOOR_TEST_OPT)
    target_compile_options(${target} PRIVATE ${INKMOOR_TEST_OPT})
  endif()
endfunction()

# inkmoor_fixed_address(<target>)
# Links a program that CTest starts many times as a fixed-address (non-PIE)
# executable: CTest starts it once per test suite, and a position-independent
# test program spends a third of its start-up (a quarter of a second under
# the sanitizers) relocating its own pointers.
function(inkmoor_fixed_address target)
  target_link_options(${target} PRIVATE -no-pie)
endfunction()

# inkmoor_test(<name> LIBS <targets...> [LOCK <resource>])
# One GoogleTest program per test folder: every .cpp of the calling folder.
# Its tests are registered with CTest when CTest runs, one per suite
# (inkmoor_test_groups below).
#
# With INKMOOR_UNITY_TESTS the folder's files are compiled together, in
# batches of INKMOOR_UNITY_TEST_BATCH files (0: one translation unit for the
# whole program), so GoogleTest's and the standard library's inline code is
# generated once per batch instead of once per file. Names at file scope
# must then differ between the files of one program: scripts/test_names.py
# checks that (docs/build.md, "Unity builds of the tests").
function(inkmoor_test name)
  cmake_parse_arguments(ARG "EXTERNAL" "LOCK" "LIBS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()  # a folder whose tests are still to come
  endif()
  add_executable(${name} ${srcs})
  if(INKMOOR_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${INKMOOR_UNITY_TEST_BATCH})
    # GCC takes an included .cpp for a header and warns that a test class
    # derives from a fixture in its anonymous namespace; each file is
    # included exactly once, so nothing is defined twice.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} inkmoor_testsupport inkmoor_testmain GTest::gtest GTest::gmock)
  inkmoor_test_code(${name})
  inkmoor_fixed_address(${name})
  target_compile_definitions(${name} PRIVATE
      INKMOOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      INKMOOR_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(labels ${ARG_LABELS})
  if(ARG_EXTERNAL)
    list(APPEND labels external)
  endif()
  if(NOT labels)
    set(labels unit)
  endif()
  set(lock)
  if(ARG_LOCK)
    set(lock RESOURCE_LOCK ${ARG_LOCK})  # programs that take turns
  endif()
  set(props LABELS "${labels}" ${lock} ENVIRONMENT "INKMOOR_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(INKMOOR_CTEST_BY_SUITE)
    inkmoor_test_groups(${name} ${props})
  else()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 300 ${props})
  endif()
endfunction()

# inkmoor_test_groups(<target> <property value>...)
# Registers a test program's tests with CTest when CTest runs, one CTest
# test per GoogleTest suite (cmake/InkmoorTestGroupsImpl.cmake): a process
# costs about a quarter of a second to start under the sanitizers, and most
# suites are a handful of short tests. The listing is made again whenever
# the program is newer than it.
function(inkmoor_test_groups target)
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups")
  # The properties as set_tests_properties arguments: name [==[value]==] ...
  set(props "")
  set(args ${ARGN})
  list(LENGTH args n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR v "${i} + 1")
    list(GET args ${i} key)
    list(GET args ${v} value)
    string(APPEND props " ${key} [==[${value}]==]")
  endforeach()
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT
"if(EXISTS [==[$<TARGET_FILE:${target}>]==])
  if(NOT EXISTS [==[${base}_tests.cmake]==] OR
     NOT [==[${base}_tests.cmake]==] IS_NEWER_THAN [==[$<TARGET_FILE:${target}>]==] OR
     NOT [==[${base}_tests.cmake]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
    execute_process(COMMAND [==[${CMAKE_COMMAND}]==]
        \"-DTEST_EXECUTABLE=$<TARGET_FILE:${target}>\"
        \"-DTEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}\"
        \"-DTEST_PREFIX=${target}:\"
        \"-DTEST_PROPERTIES=${props}\"
        -DTEST_TIMEOUT=300
        \"-DCTEST_FILE=${base}_tests.cmake\"
        -P [==[${PROJECT_SOURCE_DIR}/cmake/InkmoorTestGroupsImpl.cmake]==]
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      add_test([==[${target}_NOT_LISTED]==] [==[${target}_NOT_LISTED]==])
    endif()
  endif()
  include([==[${base}_tests.cmake]==] OPTIONAL)
else()
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
