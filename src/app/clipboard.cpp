#include "clipboard.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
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

namespace {

// Takes over the box's own ways of copying (the keys and its menu), so that the key reaches the
// clipboard marked in one step: on Windows the clipboard tells of a change only later, through
// the event loop, when the system may already have kept the unmarked copy in its history.
class SecretCopies : public QObject {
    Q_OBJECT
public:
    explicit SecretCopies(QLineEdit *box)
        : QObject(box)
        , m_box(box)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_box)
            return false;
        if (event->type() == QEvent::KeyPress)
            return keyPressed(*static_cast<QKeyEvent *>(event));
        if (event->type() == QEvent::ContextMenu) {
            showMenu(*static_cast<QContextMenuEvent *>(event));
            return true;
        }
        return false;
    }

private:
    bool keyPressed(const QKeyEvent &key)
    {
        if (key.matches(QKeySequence::Copy)) {
            copy();
            return true;
        }
        if (key.matches(QKeySequence::Cut)) {
            cut();
            return true;
        }
        if (key.matches(QKeySequence::DeleteEndOfLine)) {
            if (!m_box->isReadOnly()) {
                m_box->setSelection(
                    m_box->cursorPosition(), int(m_box->text().size()) - m_box->cursorPosition());
                cut();
            }
            return true;
        }
        return false;
    }

    void copy()
    {
        if (m_box->hasSelectedText() && m_box->echoMode() == QLineEdit::Normal)
            copySecret(m_box->selectedText());
    }

    void cut()
    {
        if (m_box->isReadOnly() || !m_box->hasSelectedText())
            return;
        copy();
        m_box->del();
    }

    // The box's own menu, with its Copy and Cut doing the marked copy.
    void showMenu(const QContextMenuEvent &event)
    {
        QMenu *menu = m_box->createStandardContextMenu();
        const QString copyText = QCoreApplication::translate("QLineEdit", "&Copy");
        const QString cutText = QCoreApplication::translate("QLineEdit", "Cu&t");
        for (QAction *action : menu->actions()) {
            const bool isCopy = action->text().startsWith(copyText);
            if (!isCopy && !action->text().startsWith(cutText))
                continue;
            action->disconnect(m_box); // the toolkit's own copy()/cut()
            QObject::connect(
                action, &QAction::triggered, this, [this, isCopy] { isCopy ? copy() : cut(); });
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event.globalPos());
    }

    QLineEdit *m_box;
};

} // namespace

void markCopiesAsSecret(QLineEdit *box)
{
    box->installEventFilter(new SecretCopies(box));
    QClipboard *clipboard = QGuiApplication::clipboard();
    // What the box still hands on by itself (the X primary selection of a selected key): the
    // clipboard there tells of a change inside the call that makes it, so the unmarked data is
    // replaced before the event loop could answer another program's request.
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

#include "clipboard.moc"
