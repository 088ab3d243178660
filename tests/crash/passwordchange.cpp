// Writes the password file as the Change-password window does, for a run that the power-cut
// check records: passwordchange NEW-PASSWORD FILE.

#include "base/error.h"
#include "security/passwordfile.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3)
        return 2;
    try {
        vanterel::writePasswordFile(arguments.at(1), arguments.at(2));
    } catch (const vanterel::Error &e) {
        QTextStream(stderr) << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
