#pragma once

#include <cstdint>

// Flags keep the convention of the stored settings: true is -1, false is 0, and only -1
// counts as true.
using Flag = std::int16_t;
constexpr Flag FlagTrue = -1;
constexpr Flag FlagFalse = 0;

constexpr bool isTrue(Flag f)
{
    return f == FlagTrue;
}
constexpr Flag toFlag(bool b)
{
    return b ? FlagTrue : FlagFalse;
}
