# Writes build-info.json: the product's identifier, the project version, the build number and the
# source commit. The build number is BUILD_NUMBER (the build option WORDLARK_BUILD_NUMBER, which
# release builds set); without it, the count of commits, which a shallow clone or a tarball gets wrong
# or lacks: good enough only for development builds. Run at every build by the build_info target; the
# file changes only when its content does.
# Arguments: -DSOURCE_DIR=... -DVERSION=... -DIDENTIFIER=... -DBUILD_NUMBER=... -DOUTPUT=...
find_package(Git QUIET)
set(sha "")
set(build "${BUILD_NUMBER}")
if(GIT_FOUND)
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse HEAD WORKING_DIRECTORY "${SOURCE_DIR}"
                  OUTPUT_VARIABLE sha OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE sha_result)
  if(NOT sha_result EQUAL 0)
    set(sha "")
  endif()
  if(build STREQUAL "")
    execute_process(COMMAND "${GIT_EXECUTABLE}" rev-list --count HEAD WORKING_DIRECTORY "${SOURCE_DIR}"
                    OUTPUT_VARIABLE build OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE build_result)
    if(NOT build_result EQUAL 0)
      set(build "")
    endif()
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
