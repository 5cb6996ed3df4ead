# Writes OUT, a source that defines plat::BuildRevision(), from `git describe` of SOURCE_DIR;
# "unknown" when SOURCE_DIR is no git tree or git is missing. The file is rewritten only when the
# revision changed, so that a build with nothing new relinks nothing.
set(revision "unknown")
find_program(GIT_PROGRAM git)
if(GIT_PROGRAM)
  execute_process(COMMAND ${GIT_PROGRAM} -C ${SOURCE_DIR} describe --always --dirty --tags
                  OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND described MATCHES "^[A-Za-z0-9._+-]+$")
    set(revision "${described}")
  endif()
endif()
set(text "// Generated at build time; do not edit.\n#include \"platform/build_revision.h\"\n\nnamespace plat {\n\nconst char* BuildRevision() {\n    return \"${revision}\";\n}\n\n}  // namespace plat\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE ${OUT} "${text}")
