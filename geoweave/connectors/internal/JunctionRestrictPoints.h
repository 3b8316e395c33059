// Helpers of the junction restrict points and end transition points that are not builder
// members: circle parameters of ring positions, the order of points around a section circle,
// the thinning and merging of the places found on section lines, and the step count of the
// transition rows. Millimetres; circle parameters in the circle curve's own range [first,
// last].
#pragma once

#include <TopoDS_Edge.hxx>
#include <functional>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#include <string>
#include <vector>

#include "channelmesh/internal/ConnectorOpeningRecord.h"

namespace connectors_internal {

/// The connector stage's full turn, as its ring steps are measured.
constexpr double kConnectorTwoPi = 6.2831852;

/// Length of the segment along a pipe's axis from the node that the centre path of an end and
/// the radial placement of deeper restrict-point layers are projected on: ten radii, so that it
/// scales with the pipe (50 at radius 5).
inline double NodeAxisSegmentLength(double radius) { return 10.0 * radius; }

/// Why one of these operations stopped, for its log line.
struct JunctionStop {
    std::string why;
};
/// Runs `work`; a JunctionStop, an Open CASCADE error or a table's index error ends it with
/// false and the reason in `why`.
bool RunCatchingStops(const std::function<void()>& work, std::string& why);

/// One line end at a channel node, read from the working tables.
struct LineEndFrame {
    int line = 0, side = 0, node = -1;
    gp_Pnt point;       ///< the line's end point
    gp_Vec outward;     ///< unit: leaves the line at this end (a set-back end: trim point to end)
    gp_Vec mirrorAxis;  ///< unit: the axis the mirrored rings of the line are laid about
    gp_Pnt axisPoint;   ///< the node (straight line) or the curve's end point (curved line)
    gp_Vec axisInward;  ///< unit: into the line from axisPoint, along the curve at its end
    double size = 0.0;  ///< the node's MaxSectionSize
};
/// Fills `frame` for `endCode`; false with the reason in `why` for an end code, line or node
/// outside its table, a curved line without edge, a zero direction or a size that is not
/// positive.
bool ReadLineEndFrame(int endCode, LineEndFrame& frame, std::string& why);
/// The full circle of `radius` about `centre` normal to `axis`, as an edge.
TopoDS_Edge SectionCircleEdge(const gp_Pnt& centre, const gp_Vec& axis, double radius);

/// `u` reduced by the period (last - first) while it lies beyond `last`.
double WrapCircleParameter(double u, double first, double last);
/// `count` equal steps of the period from `t0`, each wrapped.
std::vector<double> RingPositionParameters(double t0, double first, double last, int count);
/// One parameter per angle (degrees) from `t0`, each wrapped.
std::vector<double> AngleRingParameters(double t0, double first, double last,
                                        const std::vector<double>& degrees);

/// Sorts `entries` (Parameter = circle parameter) around the circle starting at entry
/// `anchor`, which comes first; the others follow by increasing parameter, those below the
/// anchor's after those above it. Each keeps its own parameter. `anchor` must be a valid entry.
void OrderAroundCircleFrom(std::vector<ConnectorOpeningRecord>& entries, int anchor, double first,
                           double last);

/// Whether a mirror angle list (degrees) runs backwards round the circle: its steps, each
/// taken the short way (within half a turn), add up to less than zero. A list of fewer than
/// two angles runs forwards.
bool MirrorAnglesRunBackwards(const std::vector<double>& degrees);

/// The correction of a mirrored ring map: a last entry of 0 becomes 1; otherwise the run of
/// entries equal to the last one just before it takes the last entry minus 1. An empty map is
/// left alone.
void CorrectMirrorRingMap(std::vector<int>& ringMap);

/// The angle (radians) between the places of two curve parameters of one section line.
using ParameterAngle = std::function<double(double, double)>;
/// Greedy thinning of the sorted parameters of a line (first and last entries its ends): keeps
/// each parameter at least `alpha` from the last kept one, then lets the last end replace the
/// last kept interior parameter (or be appended when none was kept).
std::vector<double> ThinParametersByAngle(const std::vector<double>& params, double alpha,
                                          const ParameterAngle& angle);
/// Second thinning: interior parameters taken in pairs; a pair closer than 1.6 `alpha`
/// becomes its mean. The first and last entries are never paired.
std::vector<double> PairParametersByAngle(const std::vector<double>& kept, double alpha,
                                          const ParameterAngle& angle);

/// One place on a section line while merging edge ends.
struct SectionLinePlace {
    gp_Pnt Point;
    bool EdgeEnd = false;  ///< the first or last place of its line
    int Edge = 0;          ///< the line's number
};
/// Indices, increasing, of the places that survive the merge of edge ends: each edge end not
/// yet removed removes every other edge end within `rho`; with `mergeLoneEnds`, one that has
/// none there removes its nearest place when that is an end of another line.
std::vector<int> MergeSectionLineEnds(const std::vector<SectionLinePlace>& places, double rho,
                                      bool mergeLoneEnds);

/// Steps between an end's disc and its restrict points: dmax over 12 size / ringCut,
/// truncated; 3 when that is below 2.
int TransitionStepCount(double dmax, double size, int ringCut);

}  // namespace connectors_internal
