#pragma once

#include "controls/Failure.h"

#include <QFileDevice>

namespace FileAccess
{

// A failed file operation as the log reports it: Qt's error code for the operation and the
// operating system's text for the cause.
inline Failure fileFailure(const QFileDevice &file)
{
    return Failure(int(file.error()), file.errorString());
}

} // namespace FileAccess
