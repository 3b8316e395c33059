// Runner ring alignment at heating elements: where an element ends at a bend on another line,
// the runner mesh already holds that line's end ring, turned from the line's own seam point.
// Its nodes are moved node for node onto the element's ring positions, so that merging the
// element shares them.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/Progress.h"

namespace {

// Line ends meet within this distance; a line whose direction cosine with the element is
// this close to 1 continues it straight and is not aligned.
constexpr double kTouchDistance = 1e-5;
constexpr double kCollinearTolerance = 1e-5;
// A runner node is taken for a ring position within this distance (squared 0.001).
const double kSnapRadius = std::sqrt(0.001);

Vec3f EndOf(const VolumeLines_Vexel& line, int end) {
    return end == 0 ? line.StartPoint : line.EndPoint;
}

Vec3f UnitFromTo(const Vec3f& from, const Vec3f& to) {
    Vec3f d = to - from;
    d.normalize();
    return d;
}

// For element line i, the line met at each end (-1 for none): the first line in index order
// that is not an element line, touches that end and does not continue the element straight.
void FindAttachments(const CArray<VolumeLines_Vexel>& lines, int i, int attached[2]) {
    attached[0] = attached[1] = -1;
    const VolumeLines_Vexel& element = lines[i];
    const Vec3f de = UnitFromTo(element.StartPoint, element.EndPoint);
    for (int j = 0; j < lines.GetSize() && (attached[0] < 0 || attached[1] < 0); ++j) {
        if (j == i || lines[j].LineKind == 2) continue;
        const Vec3f dj = UnitFromTo(lines[j].StartPoint, lines[j].EndPoint);
        bool examined = false;
        for (int k = 0; k < 2 && !examined; ++k) {
            if (attached[k] >= 0) continue;
            for (int m = 0; m < 2 && !examined; ++m) {
                if (EndOf(element, k).distance(EndOf(lines[j], m)) > kTouchDistance) continue;
                if (std::fabs(std::fabs(dj.dot(de)) - 1.0) > kCollinearTolerance) attached[k] = j;
                examined = true;
            }
        }
    }
}

// The element's ring positions E and the runner's L at one attached end, each (m - 1) * n
// ring nodes in turning order and then the centre; also the runner end's centre, unit axis
// and ring radius, for the plane count.
struct EndRings {
    std::vector<Vec3f> element, runner;
    Vec3f centre, axis;
    double radius = 0.0;
};

EndRings RingsAtEnd(COCCGeometry& worker, const VolumeLines_Vexel& element,
                    const VolumeLines_Vexel& line, int n, const std::vector<double>& steps) {
    // 1. The first pair of touching ends.
    int a = 0, b = 0;
    for (int pair = 0; pair < 4; ++pair) {
        a = pair / 2, b = pair % 2;
        if (EndOf(element, a).distance(EndOf(line, b)) <= kTouchDistance) break;
    }
    const Vec3f ce = EndOf(element, a), cj = EndOf(line, b);
    const Vec3f de = UnitFromTo(ce, EndOf(element, 1 - a));
    const Vec3f dl = UnitFromTo(cj, EndOf(line, 1 - b));
    // 2. The two axes leave the contact in opposite directions, so +delta and -delta turn the
    //    same way in space.
    const double delta = 2.0 * M_PI / n;
    double m1[4][4], m2[4][4];
    worker.GetRotateMatrixByArbitraryAxis(ce, de, delta, m1);
    worker.GetRotateMatrixByArbitraryAxis(cj, dl, -delta, m2);
    // 3. Element seam; 4. the runner seam position whose direction is nearest it.
    const Vec3f qe = element.SectionStartPoints[a];
    const double re = qe.distance(ce);
    const Vec3f u = UnitFromTo(ce, qe);
    Vec3f qj = line.SectionStartPoints[b], best = qj;
    double bestValue = 2.2250738585072014e-308;
    for (int k = 0; k < n; ++k) {
        qj = RotateVertexByArbitraryAxis(qj, m2);
        const double value = u.dot(UnitFromTo(cj, qj));
        if (value > bestValue) {
            best = qj;
            bestValue = value;
        }
    }
    EndRings rings{{}, {}, cj, dl, best.distance(cj)};
    const Vec3f w = UnitFromTo(cj, best);
    // 5. Ring positions, outer ring first, then the centre.
    for (size_t s = 0; s + 1 < steps.size(); ++s) {
        Vec3f pe = ce + u * (re * steps[s]), pl = cj + w * (rings.radius * steps[s]);
        for (int k = 0; k < n; ++k) {
            pe = RotateVertexByArbitraryAxis(pe, m1);
            pl = RotateVertexByArbitraryAxis(pl, m2);
            rings.element.push_back(pe);
            rings.runner.push_back(pl);
        }
    }
    rings.element.push_back(ce);
    rings.runner.push_back(cj);
    return rings;
}

// The runner nodes to move, one per position, when the end matches node for node: the end
// plane holds exactly as many nodes as there are positions, each position finds exactly one
// node and no node is found twice. Empty otherwise, with a log line.
std::vector<int> MatchRunnerNodes(ANNKdTree_Vexel_Base& tree, const std::vector<Vec3f>& nodes,
                                  const EndRings& rings, int elementLine, int line) {
    std::vector<int> found, onPlane;
    std::vector<double> distances;
    tree.SearchANNNearPoint_basedOnDistance(rings.centre, found, distances,
                                            rings.radius + kSnapRadius, 1);
    for (int k : found)
        if (std::fabs((nodes[static_cast<size_t>(k)] - rings.centre).dot(rings.axis)) <=
            kSnapRadius)
            onPlane.push_back(k);
    std::vector<int> matched;
    std::vector<char> taken(nodes.size(), 0);
    int single = 0;
    bool twice = false;
    for (const Vec3f& position : rings.runner) {
        tree.SearchANNNearPoint_basedOnDistance(position, found, distances, kSnapRadius, 1);
        if (found.size() != 1) continue;
        ++single;
        twice = twice || taken[static_cast<size_t>(found[0])];
        taken[static_cast<size_t>(found[0])] = 1;
        matched.push_back(found[0]);
    }
    const size_t positions = rings.runner.size();
    if (onPlane.size() == positions && static_cast<size_t>(single) == positions && !twice)
        return matched;
    WriteLogToFCPFromView(CString(
        ("AlignRunnerRingsToHeatingElements: element line " + std::to_string(elementLine) +
         ", line " + std::to_string(line) + ": " + std::to_string(positions) + " ring positions, " +
         std::to_string(onPlane.size()) + " nodes on the end plane, " + std::to_string(single) +
         " positions matched once" + (twice ? ", a node twice" : "") + "; nothing moved")
            .c_str()));
    return {};
}

}  // namespace

void COCCGeometry::AlignRunnerRingsToHeatingElements(CArray<int>& elementLines,
                                                     CArray<VolumeLines_Vexel>& lines,
                                                     CSolidDataNew*& solid, int n,
                                                     std::vector<double> sectionSteps) {
    if (!solid || !solid->m_VertexDataVector || solid->m_VertexDataVectorCount <= 0) return;
    if (n < 3 || sectionSteps.empty()) return;

    // Attachments of every element end.
    std::vector<std::array<int, 2>> attached(static_cast<size_t>(elementLines.GetSize()));
    bool any = false;
    for (int e = 0; e < elementLines.GetSize(); ++e) {
        FindAttachments(lines, elementLines[e], attached[static_cast<size_t>(e)].data());
        any = any || attached[static_cast<size_t>(e)][0] >= 0 ||
              attached[static_cast<size_t>(e)][1] >= 0;
    }
    if (!any) return;

    // The tree is built once, over the positions before any move, so that later elements
    // search the ring where it was and not where an earlier element put it.
    std::vector<Vec3f>& nodes = *solid->m_VertexDataVector;
    const size_t used = std::min(nodes.size(), static_cast<size_t>(solid->m_VertexDataVectorCount));
    const std::vector<Vec3f> start(nodes.begin(), nodes.begin() + static_cast<long>(used));
    ANNKdTree_Vexel_Base tree;
    tree.CreateANNKdTree(start, 1);
    for (int e = 0; e < elementLines.GetSize(); ++e)
        for (int k = 0; k < 2; ++k) {
            const int j = attached[static_cast<size_t>(e)][static_cast<size_t>(k)];
            if (j < 0) continue;
            const EndRings rings =
                RingsAtEnd(*this, lines[elementLines[e]], lines[j], n, sectionSteps);
            const std::vector<int> matched =
                MatchRunnerNodes(tree, start, rings, elementLines[e], j);
            for (size_t q = 0; q < matched.size(); ++q)
                nodes[static_cast<size_t>(matched[q])] = rings.element[q];
        }
}
