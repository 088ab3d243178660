#include "passwordfield.h"

#include "app/spokenbox.h"

#include <QAccessible>
#include <QLineEdit>

namespace vanterel::gui {

namespace {

bool hidesItsText(const QObject *object)
{
    const auto *box = qobject_cast<const QLineEdit *>(object);
    return box && box->echoMode() != QLineEdit::Normal;
}

// A password box as a screen reader sees it: its text is what the box shows, bullets or
// nothing for a box that echoes nothing.
class PasswordFieldInterface : public SpokenBox {
public:
    using SpokenBox::SpokenBox;

    QString spoken(const QString &text) const override
    {
        const QString shown = box()->displayText();
        if (shown.isEmpty())
            return {};
        return QString(text.size(), shown.front());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = SpokenBox::state();
        state.passwordEdit = true;
        return state;
    }
};

QAccessibleInterface *passwordFieldInterface(const QString &, QObject *object)
{
    if (!hidesItsText(object))
        return nullptr;
    return new PasswordFieldInterface(static_cast<QLineEdit *>(object));
}

} // namespace

void keepPasswordsFromScreenReaders()
{
    static const bool installed = [] {
        QAccessible::installFactory(passwordFieldInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace vanterel::gui
