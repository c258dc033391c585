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
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads)
  foreach(pkg ${ARG_PKG})
    string(MAKE_C_IDENTIFIER ${pkg} pkgid)
    pkg_check_modules(PKG_${pkgid} REQUIRED IMPORTED_TARGET ${pkg})
    target_link_libraries(${target} PUBLIC PkgConfig::PKG_${pkgid})
  endforeach()
endfunction()

# inkmoor_test(<name> LIBS <targets...> [LOCK <resource>])
# One GoogleTest program per test folder: every .cpp of the calling folder.
# Tests are registered one by one with CTest when they run.
function(inkmoor_test name)
  cmake_parse_arguments(ARG "EXTERNAL" "LOCK" "LIBS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()  # a folder whose tests are still to come
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} inkmoor_testsupport inkmoor_testmain GTest::gtest GTest::gmock)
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
    set(lock RESOURCE_LOCK ${ARG_LOCK})  # tests that share a port
  endif()
  gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300 LABELS "${labels}" ${lock}
                 ENVIRONMENT "INKMOOR_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
