// The command line of Windows, which hands it over as UTF-16 text: nothing is lost.

#include "arguments.h"

#include <QCoreApplication>

namespace vanterel::cli {

CommandLine::CommandLine(int argc, char *argv[])
    : m_text(QCoreApplication::arguments())
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
}

qsizetype CommandLine::size() const
{
    return m_text.size();
}

QString CommandLine::at(qsizetype i) const
{
    return m_text.at(i);
}

} // namespace vanterel::cli
