#include "handedfiles.h"

// windows.h first: shellapi.h needs its definitions.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace vanterel::gui {

// Windows hands the program its command line as UTF-16 text: nothing is lost. It is read from
// the system, as the toolkit is shown the program's name only.
CommandLine readCommandLine(int, char *[])
{
    CommandLine line;
    int count = 0;
    LPWSTR *words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words)
        return line;
    for (int i = 0; i < count; ++i) {
        const QString word = QString::fromWCharArray(words[i]);
        if (i == 0)
            line.programName = word;
        else
            line.arguments.append(word);
    }
    LocalFree(words);
    return line;
}

} // namespace vanterel::gui
