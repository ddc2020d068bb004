# Run by `cmake --install` (its "launcher" part): puts the desktop entry and the icon where the
# desktop's launcher looks for them. A prefix whose share/ is one of the system's data folders
# ($XDG_DATA_DIRS, by default /usr/local/share and /usr/share), and a staged install (DESTDIR) for a
# system package, get them there; any other prefix, such as ~/Applications, gets them in the user's own
# data folder ($XDG_DATA_HOME, by default ~/.local/share), as no launcher looks into <prefix>/share.
# Both stay outside the Wordlark/ folder and its manifest: updates never touch them.
# Needs ICON, the icon's source file.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(system_data "$ENV{XDG_DATA_DIRS}")
if(system_data STREQUAL "")
  set(system_data "/usr/local/share:/usr/share")
endif()
string(REPLACE ":" ";" system_data "${system_data}")
set(data "")
foreach(folder IN LISTS system_data)
  get_filename_component(folder "${folder}" ABSOLUTE)
  if(folder STREQUAL "${prefix}/share")
    set(data "${prefix}/share")
  endif()
endforeach()
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  set(data "$ENV{DESTDIR}${prefix}/share")
elseif(data STREQUAL "")
  set(data "$ENV{XDG_DATA_HOME}")
  if(NOT data MATCHES "^/")
    if("$ENV{HOME}" STREQUAL "")
      message(FATAL_ERROR "Neither XDG_DATA_HOME nor HOME is set: no place for the launcher entry")
    endif()
    set(data "$ENV{HOME}/.local/share")
  endif()
endif()

set(EXEC "${prefix}/Wordlark/bin/wordlark")
set(OUTPUT "${data}/applications/wordlark.desktop")
include("${CMAKE_CURRENT_LIST_DIR}/WriteDesktopEntry.cmake")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${OUTPUT}")
file(INSTALL "${ICON}" DESTINATION "${data}/icons/hicolor/scalable/apps")
