#pragma once

class QString;

namespace vanterel::gui {

// Puts a key on the clipboard as plain text, marked so that clipboard managers keep no copy.
void copySecret(const QString &text);

} // namespace vanterel::gui
