#pragma once

#include "app/clickhandlers.h"
#include "filecrypt/filecrypt.h"

namespace vanterel::gui {

// Opens `job` for a window that took its source from the box `source` and its destination
// from `destination`: a refusal is about the box of the file it concerns (see BoxError).
inline void openInBoxes(FileTransform &job, QLineEdit *source, QLineEdit *destination)
{
    aboutBox(destination, [&] { job.refuseDestination(); });
    aboutBox(source, [&] { job.openSource(); });
    aboutBox(destination, [&] { job.openDestination(); });
}

} // namespace vanterel::gui
