/*
 * Wraps an errno value and its strerror text as a Failure.
 */
#include "Failure.h"

#include <cstring>

Failure Failure::fromErrno(int errnoValue)
{
    return Failure(errnoValue, QString::fromLocal8Bit(std::strerror(errnoValue)));
}
