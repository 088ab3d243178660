#include "typedpath.h"

namespace vanterel::gui {

// A double quote is a character of a name here like any other.
QString withoutPastedQuotes(const QString &typed)
{
    return typed;
}

} // namespace vanterel::gui
