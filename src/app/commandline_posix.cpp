#include "base/exactargument.h"
#include "handedfiles.h"

namespace vanterel::gui {

CommandLine readCommandLine(int argc, char *argv[])
{
    CommandLine line;
    // argc may be 0; argv[0] is then a null pointer.
    if (argc > 0)
        line.programName = argumentText(argv[0]);
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView bytes(argv[i]);
        if (isExactArgument(bytes))
            line.arguments.append(argumentText(bytes));
        else
            line.refusals.append(notExactMessage(bytes));
    }
    return line;
}

} // namespace vanterel::gui
