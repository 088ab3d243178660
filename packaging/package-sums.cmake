# Run by CPack after it wrote the package and before it moves it to its folder.
#
# CPack gives the package's own members (debian-binary, control.tar.gz, data.tar.gz) the mode
# the umask left them; the mode fields of their ar headers are set to 0644, so that the bytes
# of the package do not depend on who made it. dpkg-dev, which the package needs anyway, brings
# perl.
foreach(_package IN LISTS CPACK_PACKAGE_FILES)
    execute_process(COMMAND perl -e [[
        open(my $f, "+<:raw", $ARGV[0]) or die "$ARGV[0]: $!\n";
        local $/; my $data = <$f>;
        substr($data, 0, 8) eq "!<arch>\n" or die "$ARGV[0]: not an ar archive\n";
        for (my $at = 8; $at + 60 <= length $data; ) {
            substr($data, $at + 40, 8) = sprintf("%-8s", "100644");
            my $size = substr($data, $at + 48, 10) + 0;
            $at += 60 + $size + ($size % 2);
        }
        seek($f, 0, 0); print $f $data; close($f) or die "$ARGV[0]: $!\n";
    ]] "${_package}" RESULT_VARIABLE _status)
    if(NOT _status EQUAL 0)
        message(FATAL_ERROR "Could not set the member modes of ${_package}")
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
