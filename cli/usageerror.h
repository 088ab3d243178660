#pragma once

#include <QString>

namespace vanterel::cli {

// Thrown for wrong usage: exit status 2.
struct UsageError {
    QString message;
};

} // namespace vanterel::cli
