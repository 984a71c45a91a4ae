/*
 * Fills size bytes with splitmix64 words from state 1. Each 64-bit word is copied as it lies in
 * memory, and the last one is cut short when size is not a multiple of 8.
 */
#include "Pattern.h"

#include <cstdint>
#include <cstring>

std::string pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint64_t state = 1;
    for (std::size_t at = 0; at < size; at += 8) {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        z ^= z >> 31;
        std::memcpy(bytes.data() + at, &z, size - at < 8 ? size - at : 8);
    }
    return bytes;
}
