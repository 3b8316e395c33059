// The reduction of wall-thickness samples by a histogram.
#include "trellis/ThicknessHistogram.h"

#include <algorithm>
#include <cmath>
#include <utility>

ThicknessBinSum ReduceThicknessSamples(const std::vector<double>& samples) {
    ThicknessBinSum result;
    result.count = static_cast<int>(samples.size());
    if (samples.size() < 3) return result;
    const int bins = static_cast<int>(std::ceil(samples.size() * 0.5));
    const auto [lowIt, highIt] = std::minmax_element(samples.begin(), samples.end());
    const double lo = *lowIt, hi = *highIt;
    double width = (hi - lo) / bins;
    if (width == 0.0) width = 1.0;
    // One more counter than bins: it takes the samples equal to the maximum.
    std::vector<std::pair<int, int>> counts(bins + 1);
    for (int b = 0; b <= bins; ++b) counts[b] = {0, b};
    for (double t : samples) {
        const int b = std::min(bins, static_cast<int>((t - lo) / width));
        ++counts[b].first;
    }
    std::sort(counts.begin(), counts.end());
    const int highest = counts.back().first;
    int chosen = counts.back().second;
    int holders = 0;
    for (const auto& [count, bin] : counts)
        if (count == highest) {
            chosen = std::min(chosen, bin);
            ++holders;
        }
    if (holders == 1 && counts.size() > 1) {
        const auto& [count, bin] = counts[counts.size() - 2];
        if (count > 0.5 * highest && bin < chosen) chosen = bin;
    }
    const double from = lo + chosen * width, to = lo + (chosen + 1) * width;
    double sum = 0.0;
    int count = 0;
    for (double t : samples)
        if (from <= t && t <= to) {
            sum += t;
            ++count;
        }
    if (count > 0) result = {sum, count};
    return result;
}
