#include "clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>

namespace vanterel::gui {

namespace {

// Password managers' convention on Linux desktops: clipboard managers skip such data.
const QString kSecretHint = QStringLiteral("x-kde-passwordManagerHint");

QMimeData *secretData(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    data->setData(kSecretHint, QByteArrayLiteral("secret"));
#ifdef Q_OS_WIN
    // Windows: keep the key out of clipboard history, the cloud clipboard and clipboard
    // monitors. Each is a registered format of that very name holding a DWORD 0; Qt registers
    // a MIME type that is no MIME type by its own name (its "x-qt-windows-mime" form is read
    // only when pasting, not when copying).
    for (const char *format : { "ExcludeClipboardContentFromMonitorProcessing",
             "CanIncludeInClipboardHistory", "CanUploadToCloudClipboard" })
        data->setData(QString::fromLatin1(format), QByteArray(4, '\0'));
#endif
    return data;
}

} // namespace

void copySecret(const QString &text)
{
    QGuiApplication::clipboard()->setMimeData(secretData(text));
}

void markCopiesAsSecret(QLineEdit *box)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The clipboard tells of a change as it is made, inside the call that makes it: the
    // unmarked data is replaced before the event loop could answer another program's request.
    QObject::connect(clipboard, &QClipboard::changed, box, [box, clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::FindBuffer)
            return;
        const QMimeData *data = clipboard->mimeData(mode);
        if (!data || data->hasFormat(kSecretHint) || !data->hasText())
            return;
        // The toolkit hands on exactly the selected text.
        const QString text = data->text();
        if (box->hasSelectedText() && text == box->selectedText())
            clipboard->setMimeData(secretData(text), mode);
    });
}

} // namespace vanterel::gui
