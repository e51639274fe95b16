# Run by CTest before it runs the tests: registers one test per GoogleTest suite of a test
# program (Suite, run as --gtest_filter=Suite.*). A process per case started the large
# sanitizer programs some 1,500 times, which cost more than many of the cases themselves.
# The suite list is read from the program once per build of it.
#   KS_PROGRAM  the test program     KS_LIST  where its suite list is kept
#   KS_WORKDIR, KS_LABEL, KS_ENV (a ;-list, given with | in its place), KS_CMAKE (cmake)
if(NOT EXISTS "${KS_PROGRAM}")
  add_test(${KS_LABEL}_NOT_BUILT ${KS_PROGRAM})
  return()
endif()
if(NOT EXISTS "${KS_LIST}" OR "${KS_PROGRAM}" IS_NEWER_THAN "${KS_LIST}")
  execute_process(COMMAND "${KS_CMAKE}" -E env QT_QPA_PLATFORM=offscreen
                          "${KS_PROGRAM}" --gtest_list_tests
                  WORKING_DIRECTORY "${KS_WORKDIR}" OUTPUT_VARIABLE out RESULT_VARIABLE rc
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${KS_PROGRAM} --gtest_list_tests failed (${rc}): ${err}")
  endif()
  set(suites "")
  string(REPLACE "\n" ";" lines "${out}")
  foreach(line IN LISTS lines)
    # Suite lines stand at the left and end in "." (a typed suite adds "  # TypeParam = ...").
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      list(APPEND suites "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  file(WRITE "${KS_LIST}" "${suites}")
endif()
file(READ "${KS_LIST}" suites)
string(REPLACE "|" ";" env "${KS_ENV}")
foreach(suite IN LISTS suites)
  add_test("${suite}" "${KS_PROGRAM}" "--gtest_filter=${suite}.*")
  set_tests_properties("${suite}" PROPERTIES WORKING_DIRECTORY "${KS_WORKDIR}"
                       LABELS "${KS_LABEL}" ENVIRONMENT "${env}")
endforeach()
