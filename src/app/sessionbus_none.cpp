/*
 * Keeps the class usable with no thread, connecting to nothing.
 */
#include "sessionbus.h"

#include <QThread>

namespace vanterel::gui {

SessionBusMeanwhile::SessionBusMeanwhile() = default;
SessionBusMeanwhile::~SessionBusMeanwhile() = default;

} // namespace vanterel::gui
