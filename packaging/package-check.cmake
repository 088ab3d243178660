# Run by CPack after it has installed the project into its staging folder and before it writes
# the package: a package is never made without the tools that find its dependencies or without
# its manual pages; each missing piece is named with the Debian package that brings it. A
# placeholder address left in the settings is pointed out.
cmake_policy(VERSION 3.21)
set(_missing "")
set(_why "")
find_program(_file file)
if(NOT _file)
    list(APPEND _missing file)
    string(APPEND _why "\n  file: tells the programs among the package's files")
endif()
find_program(_shlibdeps dpkg-shlibdeps)
if(NOT _shlibdeps)
    list(APPEND _missing dpkg-dev)
    string(APPEND _why "\n  dpkg-dev: dpkg-shlibdeps, which reads the libraries the programs need into Depends")
endif()
set(_stage "${CPACK_TEMPORARY_DIRECTORY}")
foreach(_page IN LISTS CPACK_VANTEREL_MANUAL_PAGES)
    if(NOT EXISTS "${_stage}/${_page}")
        if(NOT help2man IN_LIST _missing)
            list(APPEND _missing help2man)
        endif()
        string(APPEND _why "\n  help2man: makes ${_page} from the companion's help (then build again)")
    endif()
endforeach()
if(_missing)
    list(JOIN _missing " " _packages)
    message(FATAL_ERROR "The package cannot be made whole; missing:${_why}\n"
        "Install them as root with:\n  apt-get install -y --no-install-recommends ${_packages}")
endif()

foreach(_setting IN LISTS CPACK_VANTEREL_PLACEHOLDERS)
    message(WARNING "${_setting} is still the placeholder of the source; a package for others "
        "names the publisher's own (cmake -D${_setting}=...)")
endforeach()

# The folders CPack made for the staged files carry the mode of the umask of the one who runs
# it; a package's folders are readable by everyone, whatever that umask was.
execute_process(COMMAND find "${_stage}" -mindepth 1 -type d -exec chmod 0755 {} +
    RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
    message(FATAL_ERROR "Could not set the modes of the folders in ${_stage}")
endif()
