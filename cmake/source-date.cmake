# The one time that every dated piece of a build carries (the package's members, the manual
# pages, the Windows zip's members and installer), so that the same source gives the same
# bytes whenever and wherever it is built, and by the same rule in every build:
#   1. SOURCE_DATE_EPOCH, when whoever builds has set it;
#   2. else the time of the commit checked out, when git can read the checkout;
#   3. else the time of packaging/changelog's latest entry (a source archive without .git,
#      no git installed, or a checkout git refuses to read), which the console says, with why.
#
# vanterel_source_date(SOURCE_DIR VARIABLE [QUIET]) sets VARIABLE to the seconds since 1970
# and says where they came from unless QUIET. Run as a script, it prints them on standard
# output and the reason on standard error:
#   cmake -DSOURCE_DIR=<checkout> -P cmake/source-date.cmake
#
# As root in a checkout that belongs to another user git refuses to read it ("dubious
# ownership"); only the commit's time is read here, with this checkout named safe for that
# one command and no signature checked, so that nothing of the checkout's configuration runs.
function(vanterel_source_date source_dir variable)
    set(_quiet "${ARGV2}")
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
            message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a whole number of seconds, got '$ENV{SOURCE_DATE_EPOCH}'")
        endif()
        set(_epoch "$ENV{SOURCE_DATE_EPOCH}")
        set(_why "SOURCE_DATE_EPOCH, as set")
    else()
        set(_epoch "")
        set(_reason "")
        if(NOT EXISTS "${source_dir}/.git")
            set(_reason "not a git checkout")
        else()
            find_program(_git git)
            if(NOT _git)
                set(_reason "git is not installed")
            else()
                execute_process(COMMAND "${_git}" -c "safe.directory=${source_dir}"
                        -C "${source_dir}" log -1 --no-show-signature --format=%ct
                    OUTPUT_VARIABLE _epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_VARIABLE _error ERROR_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _status)
                if(NOT _status EQUAL 0 OR NOT _epoch MATCHES "^[0-9]+$")
                    string(REGEX REPLACE "\n.*" "" _error "${_error}")
                    set(_reason "git cannot read it: ${_error}")
                    set(_epoch "")
                endif()
            endif()
        endif()
        if(_epoch STREQUAL "")
            _vanterel_changelog_time("${source_dir}/packaging/changelog" _epoch)
            set(_why "the latest entry of packaging/changelog (${_reason}; the commit's time would be used)")
        else()
            set(_why "the commit's time")
        endif()
    endif()
    if(NOT _quiet)
        _vanterel_utc_text("${_epoch}" _shown)
        message(NOTICE "Source date: ${_shown}, ${_why}")
    endif()
    set(${variable} "${_epoch}" PARENT_SCOPE)
endfunction()

# The time of a Debian changelog's latest entry ("-- Name <mail>  Mon, 21 Dec 2026 12:00:00 +0000").
function(_vanterel_changelog_time changelog variable)
    file(STRINGS "${changelog}" _signatures REGEX "^ -- ")
    list(GET _signatures 0 _signature)
    if(NOT _signature MATCHES ", ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([+-])([0-9][0-9])([0-9][0-9])$")
        message(FATAL_ERROR "${changelog}: the latest entry's date must read like 'Mon, 21 Dec 2026 12:00:00 +0000'")
    endif()
    set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(FIND _months "${CMAKE_MATCH_2}" _month)
    if(_month LESS 0)
        message(FATAL_ERROR "${changelog}: no month '${CMAKE_MATCH_2}'")
    endif()
    # Days since 1970 of the civil date (the proleptic Gregorian calendar's usual formula).
    set(_y "${CMAKE_MATCH_3}")
    if(_month LESS 2) # January and February count with the year before
        math(EXPR _y "${_y} - 1")
    endif()
    math(EXPR _m "(${_month} + 10) % 12") # March is 0
    math(EXPR _days "365 * ${_y} + ${_y} / 4 - ${_y} / 100 + ${_y} / 400 + (153 * ${_m} + 2) / 5 + ${CMAKE_MATCH_1} - 1 - 719468")
    math(EXPR _offset "(${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60) * (${CMAKE_MATCH_7}1)")
    math(EXPR _epoch "${_days} * 86400 + ${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6} - ${_offset}")
    set(${variable} "${_epoch}" PARENT_SCOPE)
endfunction()

# A time as people read it, in UTC (string(TIMESTAMP) gives SOURCE_DATE_EPOCH's when it is set).
function(_vanterel_utc_text epoch variable)
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set(_saved "$ENV{SOURCE_DATE_EPOCH}")
    endif()
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
    string(TIMESTAMP _text "%Y-%m-%d %H:%M:%S UTC" UTC)
    if(DEFINED _saved)
        set(ENV{SOURCE_DATE_EPOCH} "${_saved}")
    else()
        unset(ENV{SOURCE_DATE_EPOCH})
    endif()
    set(${variable} "${_text}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(NOT SOURCE_DIR)
        message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<checkout> -P source-date.cmake")
    endif()
    vanterel_source_date("${SOURCE_DIR}" _epoch)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${_epoch}")
endif()
