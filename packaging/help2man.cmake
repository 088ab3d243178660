# cmake -DPROGRAM=... -DINCLUDE=... -DOUTPUT=... -P help2man.cmake
# Makes the companion's Russian manual page OUTPUT and OUTPUT.gz with help2man, its headings
# in Russian. Without help2man it says so and makes nothing: the ordinary build goes on, and
# the package, which needs the page, refuses to be made without it.
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
    message(WARNING "help2man is not installed: the companion's manual page is not made "
        "(apt-get install --no-install-recommends help2man)")
    return()
endif()
execute_process(COMMAND "${HELP2MAN}" --no-info --no-discard-stderr --locale=C.UTF-8 --section=1
        "--include=${INCLUDE}" "--output=${OUTPUT}.new" "${PROGRAM}"
    RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
    message(FATAL_ERROR "help2man failed on ${PROGRAM}")
endif()
file(READ "${OUTPUT}.new" _page)
# help2man writes its own headings in English; this page is the Russian one.
foreach(_heading "NAME;ИМЯ" "SYNOPSIS;ОБЗОР" "DESCRIPTION;ОПИСАНИЕ" "OPTIONS;ПАРАМЕТРЫ"
        "KEY;КЛЮЧ" "SIGNALS;СИГНАЛЫ" "EXIT STATUS;\"КОД ВОЗВРАТА\"" "FILES;ФАЙЛЫ"
        "EXAMPLES;ПРИМЕРЫ" "SEE ALSO;\"СМОТРИТЕ ТАКЖЕ\"")
    list(GET _heading 0 _english)
    list(GET _heading 1 _russian)
    string(REGEX REPLACE "\n\\.SH \"?${_english}\"?\n" "\n.SH ${_russian}\n" _page "${_page}")
endforeach()
string(REPLACE "\"User Commands\"" "\"Команды пользователя\"" _page "${_page}")
file(WRITE "${OUTPUT}" "${_page}")
file(REMOVE "${OUTPUT}.new")
execute_process(COMMAND gzip -9nkf "${OUTPUT}" RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${OUTPUT}")
endif()
