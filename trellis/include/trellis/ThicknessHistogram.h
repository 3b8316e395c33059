// The reduction of wall-thickness samples to one typical value by a histogram.
#pragma once

#include <vector>

/// The sum and the number of the samples in the chosen histogram bin. With fewer than three
/// samples nothing is chosen: sum 0 and count the number of samples.
struct ThicknessBinSum {
    double sum = 0.0;
    int count = 0;
};

/// Bins ceil(k / 2) wide over [min, max] (width 1 when all samples are equal; the samples equal
/// to the maximum get a bin of their own); the fullest bin is chosen, the lowest of a tie. A
/// single fullest bin gives way to the next fullest when that holds more than half as many
/// samples and lies lower: of two strong bins the thinner wins. The samples within the chosen
/// bin's closed range are summed.
ThicknessBinSum ReduceThicknessSamples(const std::vector<double>& samples);
