#pragma once

#include <QByteArrayView>

#include <cstdint>
#include <cstring>

namespace tavril {

// A hash for the in-memory tables of texts read from the user's own files: eight bytes at a time with a
// multiply-and-fold mix, and a final mix that brings every bit of the input to the low bits, which pick the
// slot. It does not resist chosen collisions, which there cost only a comparison; it is never stored.
inline std::uint64_t hashBytes(QByteArrayView bytes) {
    constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
    std::uint64_t hash = static_cast<std::uint64_t>(bytes.size()) * k;
    const char* p = bytes.data();
    auto left = static_cast<std::size_t>(bytes.size());
    for (; left >= 8; p += 8, left -= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, 8);
        hash = (hash ^ word) * k;
        hash ^= hash >> 29;
    }
    std::uint64_t tail = 0;
    if (left > 0 && bytes.size() >= 8) {
        // The last eight bytes, overlapping the words already mixed in.
        std::memcpy(&tail, p + left - 8, 8);
    } else {
        std::memcpy(&tail, p, left);
    }
    hash ^= tail;
    hash = (hash ^ (hash >> 33)) * 0xFF51AFD7ED558CCDull;
    hash = (hash ^ (hash >> 33)) * 0xC4CEB9FE1A85EC53ull;
    return hash ^ (hash >> 33);
}

} // namespace tavril
