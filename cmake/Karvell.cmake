# Shared build rules: one library per folder, its tests beside it.

# ccache keys its entries relative to the source root and without the build folder, so any
# clone hits what another compiled; the precompiled headers are cached only with this sloppiness.
if(NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(CCACHE_PROGRAM ccache)
  if(CCACHE_PROGRAM)
    set(karvell_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
        CCACHE_NOHASHDIR=true
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${karvell_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${karvell_launcher})
  endif()
endif()

add_compile_options(-Wall -Wextra)
# Qt's signals/slots/emit macros clash with ordinary names; use Q_SIGNALS / Q_SLOTS / Q_EMIT.
add_compile_definitions(QT_NO_KEYWORDS)
set(CMAKE_AUTOMOC ON)

# Debug test programs each carry every library's debug information; compressed, a build
# tree takes a third less disk. lld links them in a fraction of ld.bfd's time.
add_link_options(-Wl,--compress-debug-sections=zlib)
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld KARVELL_HAVE_LLD)
if(KARVELL_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# karvell_builtin_suppressions(<tsan|lsan> <variable>): a source that hands tools/<tool>.supp to
# the sanitizer from its default-suppressions hook; its path goes into the variable. The text
# itself, a string literal, is generated/<tool>_suppressions.inc, for a program that adds its own.
function(karvell_builtin_suppressions tool out)
  file(READ ${PROJECT_SOURCE_DIR}/tools/${tool}.supp supp)
  set(inc ${PROJECT_BINARY_DIR}/generated/${tool}_suppressions.inc)
  set(src ${PROJECT_BINARY_DIR}/generated/${tool}_suppressions.cpp)
  file(WRITE ${inc} "R\"supp(${supp})supp\"\n")
  file(WRITE ${src} "extern \"C\" const char* __${tool}_default_suppressions() {\n"
                    "    return\n#include \"${tool}_suppressions.inc\"\n        ;\n}\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/tools/${tool}.supp)
  set(${out} ${src} PARENT_SCOPE)
endfunction()

# karvell_lsan_suppressions_in_programs(): every program of the sanitizer build, tests, tools,
# benchmarks and Karvell itself, takes tools/lsan.supp from its default-suppressions hook, so
# that each ends with its own exit code under X11 however it is started. A program that hands
# the sanitizer suppressions of its own sets the target property KARVELL_OWN_LSAN_SUPPRESSIONS
# (and adds generated/lsan_suppressions.inc to them). Called once, after every folder.
function(karvell_lsan_suppressions_in_programs)
  if(NOT KARVELL_LSAN_SUPPRESSIONS)
    return()
  endif()
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      get_target_property(own ${t} KARVELL_OWN_LSAN_SUPPRESSIONS)
      if(type STREQUAL "EXECUTABLE" AND NOT own)
        target_sources(${t} PRIVATE ${KARVELL_LSAN_SUPPRESSIONS})
        set_source_files_properties(${KARVELL_LSAN_SUPPRESSIONS} TARGET_DIRECTORY ${t}
                                    PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endwhile()
endfunction()

if(KARVELL_SANITIZE)
  # GCC's "undefined" leaves out the float-to-integer overflow that clang's includes. Every
  # report halts the program ("all": with "undefined" only, a float-cast report would go on).
  # Without the variable-location tracking of optimised code, which took a fifth of each unit's
  # compile time: line tables, frames and the types stay, so traces and gdb still show where.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -fno-var-tracking-assignments)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
  # tools/lsan.supp built into every program (karvell_lsan_suppressions_in_programs), so that
  # a program started by hand under X11 ends with its own exit code too.
  karvell_builtin_suppressions(lsan KARVELL_LSAN_SUPPRESSIONS)
endif()
if(KARVELL_TSAN)
  if(KARVELL_SANITIZE)
    message(FATAL_ERROR "KARVELL_TSAN and KARVELL_SANITIZE exclude each other")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # tools/tsan.supp built into every test program, so no environment has to name it.
  karvell_builtin_suppressions(tsan KARVELL_TSAN_SUPPRESSIONS)
endif()
if(KARVELL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The shared test data lies beside the main checkout, or one folder further up for a worktree
# in a folder of worktrees; a checkout elsewhere names it.
set(_karvell_shared "${PROJECT_SOURCE_DIR}/../shared/testdata")
if(NOT EXISTS "${_karvell_shared}" AND EXISTS "${PROJECT_SOURCE_DIR}/../../shared/testdata")
  set(_karvell_shared "${PROJECT_SOURCE_DIR}/../../shared/testdata")
endif()
set(KARVELL_SHARED_TESTDATA_DIR "${_karvell_shared}"
    CACHE PATH "The shared outside and damaged test files")

# Precompiled headers: the standard and Qt headers most files include (and GoogleTest in
# tests), compiled once and reused by every target of the project. GCC takes a header only
# where the flags agree: QtCore's own -fPIC makes libraries and programs alike, tests add
# GoogleTest's define, and Qt module defines beyond QtCore's are extra and allowed. Off for
# clang (the fuzz tree), whose precompiled headers want identical defines.
option(KARVELL_PCH "Precompiled headers" ON)
set(KARVELL_PCH_HEADERS <algorithm> <cmath> <cstdint> <cstring> <functional> <memory> <mutex>
    <vector> <QByteArray> <QDir> <QFile> <QFileInfo> <QString> <QStringList>)

# karvell_use_pch(<target> [TEST]): for a target that links QtCore (and GoogleTest with TEST).
function(karvell_use_pch target)
  if(NOT KARVELL_PCH OR KARVELL_FUZZ OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  set(host karvell_pch)
  set(headers ${KARVELL_PCH_HEADERS})
  if(ARGV1 STREQUAL "TEST")
    set(host karvell_pch_test)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  if(NOT TARGET ${host})
    set(src ${PROJECT_BINARY_DIR}/generated/pch_host.cpp)
    if(NOT EXISTS ${src})
      file(WRITE ${src} "// Only carries the precompiled header its target makes.\n")
    endif()
    add_library(${host} OBJECT ${src})
    set_target_properties(${host} PROPERTIES AUTOMOC OFF)
    target_link_libraries(${host} PRIVATE Qt6::Core)
    if(ARGV1 STREQUAL "TEST")
      target_link_libraries(${host} PRIVATE GTest::gtest)
    endif()
    target_precompile_headers(${host} PRIVATE ${headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
  # Loading the header costs seconds; AUTOMOC's unit is mostly empty and would only pay that.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# Unity builds: a folder's sources compiled sixteen to a unit. Each unit otherwise generates the
# same inline and template code of the Qt, GoogleTest and project headers again, which made up
# most of the build's time under the sanitizers. Sources that define a file-local name another
# source of their folder defines too are listed in unity-skip.cmake and compiled on their own.
# The units are written here rather than by CMake's UNITY_BUILD, whose units include their
# sources by absolute path: ccache then misses them in every other clone. Ours name them from
# the source root, which is on the include path.
option(KARVELL_UNITY "Compile a folder's sources in batches" ON)
include(${CMAKE_CURRENT_LIST_DIR}/unity-skip.cmake)
function(karvell_use_unity target)
  if(NOT KARVELL_UNITY OR KARVELL_FUZZ)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(batch "")
  set(count 0)
  set(index 0)
  set(units "")
  foreach(source ${sources} "")
    if(source MATCHES "\\.cpp$")
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${source})
      if(rel IN_LIST KARVELL_UNITY_SKIP)
        continue()
      endif()
      string(APPEND batch "#include \"${rel}\"\n")
      set_source_files_properties(${source} PROPERTIES HEADER_FILE_ONLY ON)
      math(EXPR count "${count} + 1")
      if(count LESS 16)
        continue()
      endif()
    elseif(NOT source STREQUAL "")
      continue()
    endif()
    if(count GREATER 0)
      set(unit ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity/unit_${index}.cpp)
      file(CONFIGURE OUTPUT ${unit} CONTENT "${batch}" @ONLY)
      list(APPEND units ${unit})
      math(EXPR index "${index} + 1")
      set(batch "")
      set(count 0)
    endif()
  endforeach()
  target_sources(${target} PRIVATE ${units})
  # A test fixture in a source's anonymous namespace is only "used in another file" because the
  # unit includes that source.
  set_source_files_properties(${units} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
endfunction()

# karvell_test_paths(<target> NAME=VALUE...)
# Paths a test program reads through TestPath(NAME) (testsupport/TestPaths.h), written beside
# the program as <program>.paths rather than compiled in; values may be generator expressions.
function(karvell_test_paths target)
  get_target_property(known ${target} KARVELL_TEST_PATHS)
  set_property(TARGET ${target} APPEND PROPERTY KARVELL_TEST_PATHS ${ARGN})
  if(NOT known)
    file(GENERATE OUTPUT $<TARGET_FILE:${target}>.paths
         CONTENT "$<JOIN:$<TARGET_GENEX_EVAL:${target},$<TARGET_PROPERTY:${target},KARVELL_TEST_PATHS>>,\n>\n")
  endif()
endfunction()

# karvell_add_suites(<test program> <label>)
# One CTest test per GoogleTest suite of the program, found when CTest starts (see
# KarvellSuites.cmake), run in the program's build folder with offscreen Qt and leak checks.
function(karvell_add_suites target label)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(KS_PROGRAM [==[$<TARGET_FILE:${target}>]==])
set(KS_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.txt]==])
set(KS_WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(KS_LABEL [==[${label}]==])
set(KS_ENV [==[QT_QPA_PLATFORM=offscreen|ASAN_OPTIONS=detect_leaks=1]==])
set(KS_CMAKE [==[${CMAKE_COMMAND}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/KarvellSuites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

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
  karvell_use_pch(${target})
  karvell_use_unity(${target})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC Qt6::Core Threads::Threads ${KL_DEPS})
  file(RELATIVE_PATH label ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(KARVELL_TESTS AND NOT KARVELL_FUZZ AND test_sources)
    add_executable(${target}_tests ${test_sources} ${test_helpers} ${KARVELL_TSAN_SUPPRESSIONS})
    karvell_use_pch(${target}_tests TEST)
    karvell_use_unity(${target}_tests)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/test_main.cpp)
      target_link_libraries(${target}_tests PRIVATE ${target} GTest::gtest GTest::gmock ${KL_TEST_DEPS})
    else()
      target_link_libraries(${target}_tests PRIVATE ${target} GTest::gtest_main GTest::gmock ${KL_TEST_DEPS})
    endif()
    target_link_libraries(${target}_tests PRIVATE karvell_testsupport)
    karvell_test_paths(${target}_tests
      KARVELL_SOURCE_DIR=${PROJECT_SOURCE_DIR}
      KARVELL_TESTDATA=${CMAKE_CURRENT_SOURCE_DIR}/testdata
      KARVELL_SHARED_TESTDATA=${KARVELL_SHARED_TESTDATA_DIR})
    karvell_add_suites(${target}_tests ${label})
  endif()
  set(KARVELL_LAST_TARGET ${target} PARENT_SCOPE)
endfunction()

# karvell_power_cut_test(<gtest filter>)
# The power-cut tests of the folder's test program cut at every point, eight disks each
# (KARVELL_POWER_CUTS, platform/win/test_PowerCut.h), outside the ordinary run: ctest -C Long -L long.
function(karvell_power_cut_test filter)
  set(target ${KARVELL_LAST_TARGET}_tests)
  if(NOT TARGET ${target})
    return()
  endif()
  file(RELATIVE_PATH label ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "." name ${label})
  add_test(NAME ${name}.PowerCut.full CONFIGURATIONS Long
           COMMAND ${target} --gtest_filter=${filter})
  set_tests_properties(${name}.PowerCut.full PROPERTIES
    LABELS long
    ENVIRONMENT "KARVELL_POWER_CUTS=8;QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1")
endfunction()
