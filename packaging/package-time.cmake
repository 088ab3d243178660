# Read by CPack before it makes the package: the members are dated with the build's time (see
# VANTEREL_SOURCE_DATE_EPOCH), unless SOURCE_DATE_EPOCH was set for this run.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} "${CPACK_VANTEREL_SOURCE_DATE_EPOCH}")
endif()
