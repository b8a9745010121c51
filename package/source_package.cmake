# Run by cpack once it has packed a package, before it copies it out. For the
# source package, whose staging tree is left empty, the tarball is replaced by
# git's archive of HEAD: the committed files only (no build directory, nothing
# untracked or edited), dated from the commit, under quillet-VERSION/, with
# modes and line ends that do not follow the packager's git settings; gzip -n
# leaves the name and time out of its header. One commit, with the same git
# and gzip, always gives the same bytes.
# A tree that is not a git checkout (an unpacked source package) is refused:
# what it holds beside the release's own files can not be told from them.
if(NOT CPACK_PACKAGE_FILE_NAME STREQUAL CPACK_SOURCE_PACKAGE_FILE_NAME)
  return()
endif()
list(GET CPACK_PACKAGE_FILES 0 tarball)
# cpack copies out whatever is there, even after an error: nothing is left.
macro(refuse)
  file(REMOVE ${tarball})
  message(FATAL_ERROR ${ARGV})
endmacro()
list(GET CPACK_BUILD_SOURCE_DIRS 0 source)
file(REAL_PATH "${source}" source)
find_program(QUILLET_GIT git)
find_program(QUILLET_GZIP gzip)
if(NOT QUILLET_GIT OR NOT QUILLET_GZIP)
  refuse("git and gzip make the source package: apt-get install git gzip")
endif()
execute_process(COMMAND ${QUILLET_GIT} -C ${source} rev-parse --show-toplevel
                OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                RESULT_VARIABLE failed)
if(NOT failed)
  file(REAL_PATH "${top}" top)
endif()
if(failed OR NOT top STREQUAL source)
  refuse("${source} is not a git checkout: the source package is git's archive of HEAD, "
         "the committed files only. An unpacked source package is one already. To make "
         "another, commit the changes in a git checkout.")
endif()
execute_process(COMMAND ${QUILLET_GIT} -C ${source} --no-optional-locks status --porcelain
                        --untracked-files=no
                OUTPUT_VARIABLE changed OUTPUT_STRIP_TRAILING_WHITESPACE)
if(changed)
  message(WARNING "Not committed, so not in the source package:\n${changed}")
endif()
execute_process(COMMAND ${QUILLET_GIT} -C ${source} -c tar.umask=0022 -c core.autocrlf=false
                        -c core.eol=lf archive --format=tar
                        --prefix=${CPACK_PACKAGE_FILE_NAME}/ HEAD
                COMMAND ${QUILLET_GZIP} -9n
                OUTPUT_FILE ${tarball} ERROR_VARIABLE errors RESULTS_VARIABLE results)
if(NOT results STREQUAL "0;0")
  refuse("git archive HEAD | gzip -9n failed (${results}): ${errors}")
endif()
execute_process(COMMAND ${QUILLET_GIT} -C ${source} log -1 --format=%H OUTPUT_VARIABLE commit
                OUTPUT_STRIP_TRAILING_WHITESPACE)
message(STATUS "The source package is git's archive of commit ${commit}")
