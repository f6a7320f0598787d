# The build label the game logs and shows on its loading screen, "YYYY-MM-DD-
# HHMM snapshot" in UTC: the time of the commit being built (or
# SOURCE_DATE_EPOCH when set), so one commit always shows one label.  Taken
# at configure time; a new commit configures again.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(dv_label_epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE dv_label_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  foreach(what HEAD logs/HEAD)
    execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} rev-parse --path-format=absolute --git-path ${what}
      OUTPUT_VARIABLE dv_git_file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(dv_git_file AND EXISTS ${dv_git_file})
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dv_git_file})
    endif()
  endforeach()
endif()
if(NOT dv_label_epoch MATCHES "^[0-9]+$")
  set(dv_label_epoch 0)
endif()
# string(TIMESTAMP) formats SOURCE_DATE_EPOCH when it is set.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP DV_BUILD_LABEL "%Y-%m-%d-%H%M snapshot" UTC)
else()
  set(ENV{SOURCE_DATE_EPOCH} ${dv_label_epoch})
  string(TIMESTAMP DV_BUILD_LABEL "%Y-%m-%d-%H%M snapshot" UTC)
  unset(ENV{SOURCE_DATE_EPOCH})
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/build_label.cpp.in ${DV_GENERATED_DIR}/build_label.cpp @ONLY)
target_sources(dv_frontend PRIVATE ${DV_GENERATED_DIR}/build_label.cpp)
