#pragma once

#include <cstddef>
#include <string>

// The same pseudo-random stream as velk-lab's test pattern (splitmix64 words, little end
// first), so a run here checks every byte the way the lab does.
std::string pattern(std::size_t size);
