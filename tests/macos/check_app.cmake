# Checks a built macOS program: it holds both architectures, and each links only libraries
# of the system (/System/Library, /usr/lib), so that the app runs on a Mac where nothing
# else is installed.
#   cmake -DPROGRAM=<Corvane.app/Contents/MacOS/corvane-desktop> [-DLIPO=lipo] [-DOTOOL=otool]
#         -P check_app.cmake
if(NOT LIPO)
  set(LIPO lipo)
endif()
if(NOT OTOOL)
  set(OTOOL otool)
endif()

execute_process(COMMAND ${LIPO} -archs ${PROGRAM} OUTPUT_VARIABLE archs RESULT_VARIABLE failed
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(failed)
  message(FATAL_ERROR "lipo cannot read ${PROGRAM}")
endif()
separate_arguments(archs UNIX_COMMAND "${archs}")
list(SORT archs)
if(NOT archs STREQUAL "arm64;x86_64")
  message(FATAL_ERROR "${PROGRAM} holds the architectures \"${archs}\", not arm64 and x86_64")
endif()

set(outside "")
foreach(arch IN LISTS archs)
  execute_process(COMMAND ${OTOOL} -arch ${arch} -L ${PROGRAM} OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "otool cannot read the ${arch} part of ${PROGRAM}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # The first line names the file; each library is indented, followed by its versions.
    if(NOT line MATCHES "^[ \t]+([^ \t].*) \\(compatibility version")
      continue()
    endif()
    set(library ${CMAKE_MATCH_1})
    if(NOT library MATCHES "^(/System/Library/|/usr/lib/)")
      list(APPEND outside "${arch}: ${library}")
    endif()
  endforeach()
endforeach()
if(outside)
  list(JOIN outside "\n  " text)
  message(FATAL_ERROR "${PROGRAM} links libraries outside the system:\n  ${text}")
endif()
message(STATUS "${PROGRAM}: arm64 and x86_64, system libraries only")
