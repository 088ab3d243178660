#include "error.h"

#include <QDir>
#include <QFileDevice>

namespace vanterel {

Error::Error(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

Cancelled::Cancelled()
    : std::runtime_error("cancelled")
{
}

QString fileMessage(const QString &what, const QString &path, const QString &reason)
{
    QString text
        = what % QStringLiteral(" «") % QDir::toNativeSeparators(path) % QStringLiteral("»");
    if (!reason.isEmpty())
        text += QStringLiteral(": ") % reason;
    return text;
}

QString deviceName(const QIODevice &device)
{
    if (auto *file = qobject_cast<const QFileDevice *>(&device);
        file && !file->fileName().isEmpty())
        return file->fileName();
    return QStringLiteral("поток данных");
}

} // namespace vanterel
