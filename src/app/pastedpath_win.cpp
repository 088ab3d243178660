#include "typedpath.h"

namespace vanterel::gui {

// Explorer's «Копировать как путь» puts the path in double quotes; no Windows name can hold
// one, so a path in quotes means the path inside them.
QString withoutPastedQuotes(const QString &typed)
{
    if (typed.size() >= 2 && typed.startsWith(u'"') && typed.endsWith(u'"')
        && !typed.sliced(1, typed.size() - 2).contains(u'"'))
        return typed.sliced(1, typed.size() - 2);
    return typed;
}

} // namespace vanterel::gui
