# Run by `cmake --install` (src/CMakeLists.txt sets the corvandle_* variables):
# writes the desktop entry for the program where this installation puts it,
# under the prefix given now, not the one the build was configured with, and
# rebuilds the handler and icon indexes of that prefix's folders. Packaging
# (DESTDIR set) leaves the indexes to the package's own triggers.

foreach(folder bindir datadir)
  if(NOT IS_ABSOLUTE "${corvandle_${folder}}")
    set(corvandle_${folder} "${CMAKE_INSTALL_PREFIX}/${corvandle_${folder}}")
  endif()
endforeach()

set(corvandle_entry "${corvandle_entry_work}/corvandle.desktop")
file(MAKE_DIRECTORY "${corvandle_entry_work}")
execute_process(
  COMMAND "${corvandle_entry_tool}" "${corvandle_entry_template}" "${corvandle_bindir}/corvandle"
          "${corvandle_entry}"
  RESULT_VARIABLE corvandle_status
  ERROR_VARIABLE corvandle_problem)
if(NOT corvandle_status EQUAL 0)
  message(FATAL_ERROR "No desktop entry for ${corvandle_bindir}/corvandle: ${corvandle_problem}")
endif()
file(INSTALL DESTINATION "${corvandle_datadir}/applications" TYPE FILE FILES "${corvandle_entry}")

# The desktop finds a scheme's program through the folder's handler index.
if(NOT DEFINED ENV{DESTDIR})
  find_program(corvandle_update_desktop_database update-desktop-database)
  if(corvandle_update_desktop_database)
    execute_process(COMMAND "${corvandle_update_desktop_database}" -q "${corvandle_datadir}/applications")
  endif()
  find_program(corvandle_update_icon_cache gtk-update-icon-cache)
  if(corvandle_update_icon_cache)
    execute_process(COMMAND "${corvandle_update_icon_cache}" -q -t "${corvandle_datadir}/icons/hicolor"
                    OUTPUT_QUIET ERROR_QUIET)
  endif()
endif()
