# Run by CPack after it wrote the package and before it moves it to its folder.
#
# What CPack takes from the machine rather than from the files (the ar headers' modes, the
# size of the staging folder's folders in Installed-Size) is set from the files alone
# (package-normalize.pl). dpkg-dev, which the package needs anyway, brings perl.
foreach(_package IN LISTS CPACK_PACKAGE_FILES)
    execute_process(COMMAND perl "${CMAKE_CURRENT_LIST_DIR}/package-normalize.pl" "${_package}"
        RESULT_VARIABLE _status)
    if(NOT _status EQUAL 0)
        message(FATAL_ERROR "Could not normalize ${_package}")
    endif()
endforeach()

# SHA256SUMS in the package's folder names each package file with its SHA-256, in the format
# sha256sum --check reads.
set(_sums "")
foreach(_package IN LISTS CPACK_PACKAGE_FILES)
    file(SHA256 "${_package}" _hash)
    get_filename_component(_name "${_package}" NAME)
    string(APPEND _sums "${_hash}  ${_name}\n")
endforeach()
if(CPACK_OUTPUT_FILE_PREFIX)
    set(_folder "${CPACK_OUTPUT_FILE_PREFIX}")
else()
    set(_folder "${CPACK_PACKAGE_DIRECTORY}")
endif()
file(WRITE "${_folder}/SHA256SUMS" "${_sums}")
