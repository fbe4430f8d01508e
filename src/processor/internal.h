#pragma once
// What the parts of the processor share. Included by src/processor/*.cpp only.
#include "project.h"

#include <vector>

namespace belvaro::processor::detail {

// The sum of the splits' amounts, unrounded.
inline double split_sum(const std::vector<VatPart>& splits) {
    double sum = 0.0;
    for (const auto& s : splits) sum += s.amount;
    return sum;
}

}  // namespace belvaro::processor::detail
