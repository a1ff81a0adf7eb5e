// The sizes a sweep runs over: geometric and arithmetic series. Included by
// costs.h.

#pragma once

#include <cstdint>
#include <vector>

namespace costs {

// Sizes from, from * factor, ... up to to.
inline std::vector<std::int64_t> geometric(std::int64_t from, std::int64_t to, std::int64_t factor)
{
    std::vector<std::int64_t> sizes;
    for (std::int64_t n = from; n <= to; n *= factor) {
        sizes.push_back(n);
    }
    return sizes;
}

// Sizes from, from + step, ... up to to.
inline std::vector<std::int64_t> arithmetic(std::int64_t from, std::int64_t to, std::int64_t step)
{
    std::vector<std::int64_t> sizes;
    for (std::int64_t n = from; n <= to; n += step) {
        sizes.push_back(n);
    }
    return sizes;
}

}  // namespace costs
