# Writes the desktop entry that puts Wordlark in the desktop's launcher: cmake -DEXEC=<program>
# -DOUTPUT=<file> -P WriteDesktopEntry.cmake. `cmake --install` writes it through
# InstallLauncherEntry.cmake, scripts/run into the user's own data folder; an unpacked release writes
# the same entry at its first start (platform/linux/desktop/LauncherEntry.cpp). Starting it while
# Wordlark runs shows the running one's main window (the program hands over to it and ends).
if(NOT EXEC OR NOT OUTPUT)
  message(FATAL_ERROR "WriteDesktopEntry.cmake needs EXEC and OUTPUT")
endif()
if(EXEC MATCHES "[\n\r]")
  message(FATAL_ERROR "a program path with a line break cannot go into a desktop entry: ${EXEC}")
endif()

# The Exec key's quoting: inside double quotes ", `, $ and \ take a backslash, and "%" is doubled as it
# starts a field code; as a string value the line then escapes its backslashes once more.
set(quoted "${EXEC}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
string(REPLACE "`" "\\`" quoted "${quoted}")
string(REPLACE "$" "\\$" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
set(quoted "\"${quoted}\"")
string(REPLACE "\\" "\\\\" quoted "${quoted}")

file(WRITE "${OUTPUT}" "[Desktop Entry]
Type=Application
Name=Wordlark
GenericName=Dictation
Comment=Voice dictation into any app, with the model you choose.
Exec=${quoted}
Icon=wordlark
Terminal=false
StartupNotify=false
StartupWMClass=Wordlark
Categories=Utility;Accessibility;
Keywords=dictation;speech;voice;transcription;
")
message(STATUS "Installing: ${OUTPUT}")
