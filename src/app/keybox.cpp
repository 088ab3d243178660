#include "keybox.h"

#include "app/announcer.h"
#include "app/screenreader.h"
#include "app/spokenbox.h"

#include <QAccessible>
#include <QLineEdit>

namespace vanterel::gui {

namespace {

// The mark readAsKey() sets on a box.
constexpr const char *kShowsKey = "vanterelShowsKey";

// A key box as a screen reader sees it: "718" reads "7 1 8". Character i of the key is
// character 2i of the spoken form; an offset between two digits falls before the digit after.
class KeyBoxInterface : public SpokenBox {
public:
    using SpokenBox::SpokenBox;

    QString spoken(const QString &text) const override { return digitByDigit(text); }
    int toSpoken(int offset) const override
    {
        const int length = int(box()->text().size());
        return offset < length ? 2 * offset : qMax(0, 2 * length - 1);
    }
    int fromSpoken(int offset) const override { return (offset + 1) / 2; }
};

QAccessibleInterface *keyBoxInterface(const QString &, QObject *object)
{
    auto *box = qobject_cast<QLineEdit *>(object);
    if (!box || !box->property(kShowsKey).toBool())
        return nullptr;
    return new KeyBoxInterface(box);
}

} // namespace

void readAsKey(QLineEdit *box)
{
    giveOwnInterface(box, kShowsKey, keyBoxInterface, [](QAccessibleInterface *made) {
        return dynamic_cast<KeyBoxInterface *>(made) != nullptr;
    });
}

} // namespace vanterel::gui
