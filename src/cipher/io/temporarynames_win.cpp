#include "temporarynames.h"

namespace vanterel {

// Windows ends a console program without signals, and its temporary files are removed by the
// outputs themselves.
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
