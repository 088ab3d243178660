// The command line of a system that hands it over as bytes: argv, read as UTF-8 when used.

#include "arguments.h"
#include "base/exactargument.h"
#include "usageerror.h"

namespace vanterel::cli {

CommandLine::CommandLine(int argc, char *argv[])
    : m_argc(argc)
    , m_argv(argv)
{
    for (int i = 1; i < argc; ++i)
        if (const QByteArrayView bytes(argv[i]); !isExactArgument(bytes))
            throw UsageError{ notExactMessage(bytes) };
}

qsizetype CommandLine::size() const
{
    return m_argc;
}

QString CommandLine::at(qsizetype i) const
{
    return argumentText(QByteArrayView(m_argv[i]));
}

} // namespace vanterel::cli
