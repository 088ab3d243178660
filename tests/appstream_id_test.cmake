# The AppStream id made of VANTEREL_HOMEPAGE: cmake -DSOURCE=<project> -P appstream_id_test.cmake

# address|id, or address|refused
set(_cases
    "https://vanterel.example|example.vanterel.vanterel"
    "https://www.vanterel.org/|org.vanterel.vanterel"
    "https://foo.org:8443/x|org.foo.vanterel"
    "https://Foo.Example.COM/|com.example.foo.vanterel"
    "https://my-app.org.|org.my_app.vanterel"
    "https://3d.example.net/tools?x=1|net.example._3d.vanterel"
    "https://foo.org:8443|org.foo.vanterel"
    "http://vanterel.org|refused"
    "https://vanterel.org:port/|refused"
    "https://user:secret@vanterel.org/|refused"
    "https://192.168.0.1/|refused"
    "https://[::1]:8443/|refused"
    "https://localhost/|refused"
    "https://-bad.org/|refused"
    "https://bad-.org/|refused"
    "https://foo_bar.org/|refused"
    "https://|refused")
set(_failures 0)
foreach(_case IN LISTS _cases)
    string(REPLACE "|" ";" _case "${_case}")
    list(GET _case 0 _address)
    list(GET _case 1 _expected)
    # Each in a process of its own, since a refusal ends the script.
    file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/appstream_id_case.cmake"
        "include(\"${SOURCE}/packaging/appstream-id.cmake\")\n"
        "vanterel_appstream_id(\"${_address}\" _id)\nmessage(\"\${_id}\")\n")
    execute_process(COMMAND "${CMAKE_COMMAND}" -P "${CMAKE_CURRENT_BINARY_DIR}/appstream_id_case.cmake"
        RESULT_VARIABLE _status OUTPUT_VARIABLE _out ERROR_VARIABLE _got ERROR_STRIP_TRAILING_WHITESPACE)
    if(NOT _status EQUAL 0)
        set(_got refused)
    endif()
    if(NOT _got STREQUAL _expected)
        message(SEND_ERROR "${_address}: '${_got}', expected '${_expected}'")
        math(EXPR _failures "${_failures} + 1")
    endif()
endforeach()
file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/appstream_id_case.cmake")
if(_failures)
    message(FATAL_ERROR "${_failures} AppStream id cases failed")
endif()
