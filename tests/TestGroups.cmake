# Read by CTest after a test program's discovery (see corvandle_add_test): gives
# each discovered test the timeout, locks and labels of the group that holds its
# source file. The program names each test's file itself (its JSON listing);
# the result is kept until the program or its groups change.
#
# In: corvandle_program, corvandle_tests (the discovered CTest names),
# corvandle_groups with corvandle_group_<group>_files/_timeout/_locks/_labels,
# corvandle_groups_file, corvandle_resolved (the file kept).

function(corvandle_group_of_file file out)
  set(owner "")
  foreach(group IN LISTS corvandle_groups)
    foreach(group_file IN LISTS corvandle_group_${group}_files)
      # The compiler may have been given the file by an absolute or a
      # relative path (a compiler cache rewrites it).
      string(LENGTH "/${group_file}" suffix_length)
      string(LENGTH "${file}" length)
      set(suffix "")
      if(length GREATER_EQUAL suffix_length)
        math(EXPR start "${length} - ${suffix_length}")
        string(SUBSTRING "${file}" ${start} -1 suffix)
      endif()
      if(file STREQUAL group_file OR suffix STREQUAL "/${group_file}")
        set(owner ${group})
      endif()
    endforeach()
  endforeach()
  set(${out} "${owner}" PARENT_SCOPE)
endfunction()

function(corvandle_resolve_test_groups)
  set(listing "${corvandle_resolved}.json")
  file(REMOVE "${listing}")
  execute_process(
    COMMAND "${corvandle_program}" --gtest_list_tests "--gtest_output=json:${listing}"
    TIMEOUT 60
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT EXISTS "${listing}")
    message(FATAL_ERROR "${corvandle_program} did not list its tests (${result}):\n${output}")
  endif()
  file(READ "${listing}" json)

  # A test's key: its suite and its name without a value or type parameter, as
  # both the listing and the CTest name spell them.
  string(JSON suite_count LENGTH "${json}" testsuites)
  math(EXPR last_suite "${suite_count} - 1")
  foreach(s RANGE ${last_suite})
    string(JSON suite GET "${json}" testsuites ${s} name)
    string(JSON test_count LENGTH "${json}" testsuites ${s} testsuite)
    math(EXPR last_test "${test_count} - 1")
    foreach(t RANGE ${last_test})
      string(JSON test GET "${json}" testsuites ${s} testsuite ${t} name)
      string(JSON file GET "${json}" testsuites ${s} testsuite ${t} file)
      string(REGEX REPLACE "/.*" "" test "${test}")
      corvandle_group_of_file("${file}" owner)
      if(NOT owner)
        message(FATAL_ERROR "${corvandle_program}: ${suite}.${test} is in ${file}, which is in none of its groups")
      endif()
      # A typed suite's CTest name keeps only what comes before the first slash.
      string(REGEX REPLACE "/.*" "" typed_suite "${suite}")
      foreach(key "${suite}.${test}" "${typed_suite}.${test}")
        if(DEFINED "owner_of_${key}" AND NOT "${owner_of_${key}}" STREQUAL owner)
          message(FATAL_ERROR "${corvandle_program}: ${key} is in the groups ${owner_of_${key}} and ${owner}")
        endif()
        set("owner_of_${key}" ${owner})
      endforeach()
    endforeach()
  endforeach()

  foreach(name IN LISTS corvandle_tests)
    string(FIND "${name}" "." dot)
    string(SUBSTRING "${name}" 0 ${dot} suite)
    math(EXPR rest "${dot} + 1")
    string(SUBSTRING "${name}" ${rest} -1 test)
    string(REGEX REPLACE "[/<].*" "" test "${test}")
    set(key "${suite}.${test}")
    if(NOT DEFINED "owner_of_${key}")
      message(FATAL_ERROR "${corvandle_program}: no group for the test ${name}")
    endif()
    list(APPEND "tests_of_${owner_of_${key}}" "[==[${name}]==]")
  endforeach()

  set(script "")
  foreach(group IN LISTS corvandle_groups)
    if(NOT tests_of_${group})
      continue()
    endif()
    list(JOIN tests_of_${group} " " names)
    string(APPEND script "set_tests_properties(${names} PROPERTIES TIMEOUT ${corvandle_group_${group}_timeout}")
    if(corvandle_group_${group}_locks)
      string(APPEND script " RESOURCE_LOCK \"${corvandle_group_${group}_locks}\"")
    endif()
    if(corvandle_group_${group}_labels)
      string(APPEND script " LABELS \"${corvandle_group_${group}_labels}\"")
    endif()
    string(APPEND script ")\n")
  endforeach()
  file(WRITE "${corvandle_resolved}" "${script}")
endfunction()

# A program this tree does not build has only the discovery's placeholder test.
if(EXISTS "${corvandle_program}" AND corvandle_tests)
  if(NOT EXISTS "${corvandle_resolved}"
     OR NOT "${corvandle_resolved}" IS_NEWER_THAN "${corvandle_program}"
     OR NOT "${corvandle_resolved}" IS_NEWER_THAN "${corvandle_groups_file}"
     OR NOT "${corvandle_resolved}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
    corvandle_resolve_test_groups()
  endif()
  include("${corvandle_resolved}")
endif()
