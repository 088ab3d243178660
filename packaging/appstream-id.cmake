# vanterel_appstream_id(ADDRESS VARIABLE): the AppStream id of the project published at the
# https:// ADDRESS, its host reversed (https://www.vanterel.org/ gives org.vanterel.vanterel),
# set in VARIABLE. A host is case-blind and a port is no part of a name, so the host is lowered
# and the port dropped; an id's parts hold no hyphen and start with no digit, which the usual
# way of AppStream and D-Bus names turns into an underscore (my-app.org gives org.my_app). An
# address that names no host of the domain system is refused: one with a user name or
# password in it, an IP address, or a host with other characters than letters, digits and
# hyphens.
function(vanterel_appstream_id address variable)
    if(NOT address MATCHES "^https://([^/?#]*)([/?#].*)?$")
        message(FATAL_ERROR "VANTEREL_HOMEPAGE must be an https:// address, got '${address}'")
    endif()
    set(_authority "${CMAKE_MATCH_1}")
    if(_authority MATCHES "@")
        message(FATAL_ERROR "VANTEREL_HOMEPAGE must not carry a user name or password: '${address}'")
    endif()
    string(REGEX REPLACE ":[0-9]*$" "" _host "${_authority}")
    string(TOLOWER "${_host}" _host)
    string(REGEX REPLACE "\\.$" "" _host "${_host}") # the root's dot of a full name
    if(NOT _host MATCHES "^[a-z0-9-]+(\\.[a-z0-9-]+)+$" OR _host MATCHES "(^|\\.)-|-(\\.|$)")
        message(FATAL_ERROR "VANTEREL_HOMEPAGE must name a host of two or more parts of "
            "letters, digits and inner hyphens (as vanterel.org), got '${address}'")
    endif()
    if(_host MATCHES "^[0-9.]+$")
        message(FATAL_ERROR "VANTEREL_HOMEPAGE must name a host, not an IP address: '${address}'")
    endif()
    string(REGEX REPLACE "^www\\." "" _host "${_host}")
    string(REPLACE "-" "_" _host "${_host}")
    string(REPLACE "." ";" _labels "${_host}")
    list(REVERSE _labels)
    set(_parts "")
    foreach(_label IN LISTS _labels)
        if(_label MATCHES "^[0-9]")
            set(_label "_${_label}")
        endif()
        list(APPEND _parts "${_label}")
    endforeach()
    list(APPEND _parts vanterel)
    list(JOIN _parts "." _id)
    set(${variable} "${_id}" PARENT_SCOPE)
endfunction()
