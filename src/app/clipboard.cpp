#include "clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace vanterel::gui {

void copySecret(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    // Password managers' convention on Linux desktops: clipboard managers skip such data.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
#ifdef Q_OS_WIN
    // Windows: keep the key out of clipboard history, the cloud clipboard and clipboard
    // monitors. Each is a registered format of that very name holding a DWORD 0; Qt registers
    // a MIME type that is no MIME type by its own name (its "x-qt-windows-mime" form is read
    // only when pasting, not when copying).
    for (const char *format : { "ExcludeClipboardContentFromMonitorProcessing",
             "CanIncludeInClipboardHistory", "CanUploadToCloudClipboard" })
        data->setData(QString::fromLatin1(format), QByteArray(4, '\0'));
#endif
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace vanterel::gui
