# Run by `cmake --install` after every other install rule: writes Wordlark/manifest.txt, the files the
# install wrote below Wordlark/, one path relative to it per line. The updater replaces the folder only
# while it holds nothing else, so no file of another program or of the user goes with an update.
# The install reports the files it wrote as absolute paths, a relative prefix (--prefix stage) resolved
# against the folder it runs in; the folder is resolved the same way, or no path would match.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
get_filename_component(root "$ENV{DESTDIR}${prefix}/Wordlark" ABSOLUTE)
string(LENGTH "${root}/" root_length)
set(paths "")
foreach(installed IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  string(FIND "${installed}" "${root}/" at)
  if(at EQUAL 0)
    string(SUBSTRING "${installed}" ${root_length} -1 path)
    list(APPEND paths "${path}")
  endif()
endforeach()
list(REMOVE_DUPLICATES paths)
list(SORT paths)
list(REMOVE_ITEM paths "manifest.txt")
list(JOIN paths "\n" content)
message(STATUS "Installing: ${root}/manifest.txt")
file(WRITE "${root}/manifest.txt" "${content}\n")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${root}/manifest.txt")
