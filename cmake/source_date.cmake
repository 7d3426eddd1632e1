# CHRONAVO_SOURCE_DATE: seconds since 1970 of the sources' date, the one date of a build. It is
# SOURCE_DATE_EPOCH from the environment where the builder sets it (the reproducible-builds
# convention), else the date of the last commit, else now. It is set in the environment too, so
# that string(TIMESTAMP) gives it.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(CHRONAVO_SOURCE_DATE $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE CHRONAVO_SOURCE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
  if(NOT CHRONAVO_SOURCE_DATE)
    string(TIMESTAMP CHRONAVO_SOURCE_DATE "%s" UTC)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${CHRONAVO_SOURCE_DATE})
endif()
string(TIMESTAMP CHRONAVO_MAN_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP CHRONAVO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
