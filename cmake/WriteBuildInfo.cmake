# Writes build-info.json: the product's identifier, the project version, the build number (the count of
# commits) and the source commit. Run at every build by the build_info target; the file changes only
# when its content does. Arguments: -DSOURCE_DIR=... -DVERSION=... -DIDENTIFIER=... -DOUTPUT=...
find_package(Git QUIET)
set(sha "")
set(build "")
if(GIT_FOUND)
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse HEAD WORKING_DIRECTORY "${SOURCE_DIR}"
                  OUTPUT_VARIABLE sha OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE sha_result)
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-list --count HEAD WORKING_DIRECTORY "${SOURCE_DIR}"
                  OUTPUT_VARIABLE build OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE build_result)
  if(NOT sha_result EQUAL 0)
    set(sha "")
  endif()
  if(NOT build_result EQUAL 0)
    set(build "")
  endif()
endif()

set(content "{\n  \"identifier\": \"${IDENTIFIER}\",\n  \"version\": \"${VERSION}\",\n")
if(NOT build STREQUAL "")
  string(APPEND content "  \"build\": \"${build}\",\n")
endif()
string(APPEND content "  \"sha\": \"${sha}\"\n}\n")

set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
