# Shared build rules: one library per folder, its tests beside it.

if(NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(CCACHE_PROGRAM ccache)
  if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  endif()
endif()

add_compile_options(-Wall -Wextra)
# Qt's signals/slots/emit macros clash with ordinary names; use Q_SIGNALS / Q_SLOTS / Q_EMIT.
add_compile_definitions(QT_NO_KEYWORDS)
set(CMAKE_AUTOMOC ON)

# Debug test programs each carry every library's debug information; compressed, a build
# tree takes a third less disk.
add_link_options(-Wl,--compress-debug-sections=zlib)

if(KARVELL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KARVELL_TSAN)
  if(KARVELL_SANITIZE)
    message(FATAL_ERROR "KARVELL_TSAN and KARVELL_SANITIZE exclude each other")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # tools/tsan.supp built into every test program, so no environment has to name it.
  file(READ ${PROJECT_SOURCE_DIR}/tools/tsan.supp karvell_tsan_supp)
  set(KARVELL_TSAN_SUPPRESSIONS ${PROJECT_BINARY_DIR}/generated/tsan_suppressions.cpp)
  file(WRITE ${KARVELL_TSAN_SUPPRESSIONS}
    "extern \"C\" const char* __tsan_default_suppressions() {\n"
    "    return R\"supp(${karvell_tsan_supp})supp\";\n}\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/tsan.supp)
endif()
if(KARVELL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The shared test data lies beside the main checkout; a worktree elsewhere names it.
set(KARVELL_SHARED_TESTDATA_DIR "${PROJECT_SOURCE_DIR}/../shared/testdata"
    CACHE PATH "The shared outside and damaged test files")

# karvell_library(<name> [DEPS <targets>...] [EXCLUDE <file>...])
# Builds karvell_<name> from every .cpp of the calling folder except *_test.cpp and
# test_*.cpp, and karvell_<name>_tests from the *_test.cpp files (with test_main.cpp
# when the folder has one, else GoogleTest's main). Tests carry the folder as CTest label.
function(karvell_library name)
  cmake_parse_arguments(KL "" "" "DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  file(GLOB all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB test_helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(lib_sources ${all_sources})
  if(test_sources OR test_helpers)
    list(REMOVE_ITEM lib_sources ${test_sources} ${test_helpers})
  endif()
  foreach(ex ${KL_EXCLUDE})
    list(REMOVE_ITEM lib_sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  set(target karvell_${name})
  add_library(${target} STATIC ${lib_sources} ${headers})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC Qt6::Core Threads::Threads ${KL_DEPS})
  file(RELATIVE_PATH label ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(KARVELL_TESTS AND NOT KARVELL_FUZZ AND test_sources)
    add_executable(${target}_tests ${test_sources} ${test_helpers} ${KARVELL_TSAN_SUPPRESSIONS})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/test_main.cpp)
      target_link_libraries(${target}_tests PRIVATE ${target} GTest::gtest GTest::gmock ${KL_TEST_DEPS})
    else()
      target_link_libraries(${target}_tests PRIVATE ${target} GTest::gtest_main GTest::gmock ${KL_TEST_DEPS})
    endif()
    target_compile_definitions(${target}_tests PRIVATE
      KARVELL_TESTDATA="${CMAKE_CURRENT_SOURCE_DIR}/testdata"
      KARVELL_SHARED_TESTDATA="${KARVELL_SHARED_TESTDATA_DIR}")
    gtest_discover_tests(${target}_tests
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS ${label}
                 ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1")
  endif()
  set(KARVELL_LAST_TARGET ${target} PARENT_SCOPE)
endfunction()
