#include "fileio/temporarynames.h"

namespace vanterel {

// Windows ends a console program without signals, and its temporary files are removed by the
// outputs themselves.
int TemporaryNames::remember(const QByteArray &)
{
    return -1; // nothing to remove by name when the program is ended
}

void TemporaryNames::forget(int) noexcept
{
}

void removeUncommittedTemporaryFiles() noexcept
{
}

void endBySignal(int) noexcept
{
}

HeldEnding::HeldEnding() noexcept
{
}

HeldEnding::~HeldEnding()
{
}

} // namespace vanterel
