// Runs of collinear straight volume lines merged for the time of one pipe-body request: a
// chain of N lines through two-end nodes is lofted and sewn as one line instead of N, whose
// sewing alone grows with the square of N.
#pragma once

#include <TopTools_IndexedMapOfShape.hxx>
#include <array>
#include <vector>

#include "channels/internal/VolumeLineRecords.h"
#include "mfc/Array.h"

namespace network_internal {

/// Straight lines whose directions differ by more than this (radians) are not one run.
constexpr double kRunAngle = 1e-3;
/// A run's far ends and inner nodes lie within this fraction of its section (and at least the
/// node tolerance) of the line through its first line: the merged pipe is the same pipe.
constexpr double kRunDeviation = 1e-4;

/// While it lives, VolumeLineTable and VolumeLineEdgeMap hold the volume lines with every run
/// of two or more straight lines merged into one line from the run's first end to its last.
/// Lines of a run meet end to end at nodes of exactly two ends (ends within the node
/// tolerance), point the same way within kRunAngle, deviate by at most kRunDeviation, have one
/// constant section of one profile, and agree in every attribute a pipe body is built from
/// (kind, cooler flag, profile and its angle, mirror, draft, baffle and heating data, design
/// and link numbers). Curved lines and tapered lines are never merged. When no run has two
/// lines, nothing changes at all.
///
/// On destruction (exceptions included) the caller's lines and edges come back. A line that
/// was not merged gets its record as the request left it, its neighbour ends renumbered to the
/// caller's lines; every line of a merged run gets the run's route id and shell index, its
/// neighbour ends (the next line of the run inside, the run's neighbours outside) and, at the
/// run's outer ends, the run's set-backs.
class CollinearRunsMerged {
public:
    CollinearRunsMerged();
    ~CollinearRunsMerged();
    CollinearRunsMerged(const CollinearRunsMerged&) = delete;
    CollinearRunsMerged& operator=(const CollinearRunsMerged&) = delete;

    /// The number of lines the merge took away (0: the tables are the caller's own).
    int RemovedLineCount() const { return removed_; }
    /// The caller's lines that merged line `line` stands for, from its start to its end; the
    /// line itself when nothing was merged.
    std::vector<int> CallerLines(int line) const;

private:
    /// One merged line: the caller's lines in order from its start to its end, each with the
    /// side (0 start, 1 end) that points towards the merged line's start.
    struct Run {
        std::vector<int> lines;
        std::vector<int> backSides;
    };
    void Restore();

    CArray<VolumeLines> lines_;
    TopTools_IndexedMapOfShape edges_;
    std::vector<Run> runs_;
    int removed_ = 0;
};

}  // namespace network_internal
