#include "helperthread.h"

namespace vanterel {

HelperThreads::~HelperThreads()
{
    stop();
    for (const auto &thread : m_threads)
        thread->wait();
}

void HelperThreads::stop()
{
    update([this] { m_stop = true; });
}

} // namespace vanterel
