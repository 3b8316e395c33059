// Restrict points on the section lines of a junction: where the ring positions of every end
// meet the lines, thinned per line to the ring spacing, merged where lines meet, filtered by
// how many ring positions they serve, with the nodes of the deeper layers beneath them.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <Standard_Failure.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Shape.hxx>
#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "channelmesh/internal/PipeMeshBuilder.h"
#include "channelmesh/internal/RingCells.h"
#include "connectors/internal/JunctionRestrictPoints.h"
#include "facade/internal/VolumeLines.h"
#include "mfc/AfxHost.h"
#include "network/internal/NetworkGeometry.h"
#include "trellis/ANNKdTree_Vexel_Base.h"
#include "trellis/Progress.h"

using network_internal::ToPnt;
using network_internal::ToVec3f;

namespace connectors_internal {

// Greedy walk over ascending parameters: each place is measured against the last kept one, not
// against its predecessor. With alpha at 10 degrees and places at 0, 4, 11, 15, 22 and 25 degrees,
// 0, 11 and 22 are kept, then 25 displaces 22. A single parameter comes back twice, as start and
// end.
std::vector<double> ThinParametersByAngle(const std::vector<double>& params, double alpha,
                                          const ParameterAngle& angle) {
    if (params.empty()) return {};
    std::vector<double> kept{params.front()};
    for (size_t m = 1; m < params.size(); ++m)
        if (angle(kept.back(), params[m]) >= alpha) kept.push_back(params[m]);
    // The line's far end always closes the list, displacing an interior place too near it.
    if (kept.size() == 1)
        kept.push_back(params.back());
    else
        kept.back() = params.back();
    return kept;
}

// Second pass over the thinned list: the first and last parameters go through unchanged, the
// interior ones are taken two at a time. Five parameters 0 to 4, neighbours 1.2 alpha apart, give
// 0, 1.5, 3, 4: 1 and 2 become their middle, and 3 has no partner left.
std::vector<double> PairParametersByAngle(const std::vector<double>& kept, double alpha,
                                          const ParameterAngle& angle) {
    if (kept.empty()) return {};
    std::vector<double> result{kept.front()};
    size_t m = 1;
    while (m < kept.size()) {
        // The bound keeps the last parameter out of every pair, so the line's end is never
        // averaged away.
        if (m + 2 < kept.size()) {
            if (angle(kept[m], kept[m + 1]) >= 1.6 * alpha) {
                result.push_back(kept[m]);
                result.push_back(kept[m + 1]);
            } else {
                // The middle is taken in the curve's parameter, so the new place lies on the line
                // but need not halve the angle.
                result.push_back((kept[m] + kept[m + 1]) * 0.5);
            }
            m += 2;
        } else {
            result.push_back(kept[m]);
            m += 1;
        }
    }
    return result;
}

// Returns the indices of the surviving places in ascending order. Interior places always survive;
// among ends the earlier one wins. Merging does not chain: if three ends lie in a row and only
// neighbours are within reach, the first removes the second, the second is then skipped, and the
// third stays.
std::vector<int> MergeSectionLineEnds(const std::vector<SectionLinePlace>& places, double rho,
                                      bool mergeLoneEnds) {
    std::vector<Vec3f> set;
    for (const SectionLinePlace& p : places) set.push_back(ToVec3f(p.Point.XYZ()));
    ANNKdTree_Vexel_Base tree;
    tree.CreateANNKdTree(set, 30);
    std::vector<bool> removed(places.size(), false);
    std::vector<int> near, two;
    std::vector<double> distances, twoDistances;
    for (size_t i = 0; i < places.size(); ++i) {
        if (!places[i].EdgeEnd || removed[i]) continue;
        tree.SearchANNNearPoint_basedOnDistance(set[i], near, distances, rho, 30);
        bool merged = false;
        for (int j : near)
            if (j != int(i) && places[j].EdgeEnd) {
                // The line of the neighbour is not compared here, so both ends of a closed line
                // also shrink to one.
                removed[j] = true;
                merged = true;
            }
        if (merged || !mergeLoneEnds) continue;
        // A lone end takes its nearest neighbour when that ends another line, however far.
        if (!tree.SearchANNNearPoint_FindKNearstPoint(set[i], two, twoDistances, 2)) continue;
        // The searched place is itself in the tree, so one of the two hits is normally the place
        // itself and the other hit is the neighbour.
        const int other = two[0] == int(i) ? two[1] : two[0];
        if (other >= 0 && places[other].EdgeEnd && places[other].Edge != places[i].Edge)
            removed[other] = true;
    }
    std::vector<int> kept;
    for (size_t i = 0; i < places.size(); ++i)
        if (!removed[i]) kept.push_back(int(i));
    return kept;
}

}  // namespace connectors_internal

using namespace connectors_internal;

namespace {

// One line in the host's log.
void LogSectionLines(int nodeIndex, const std::string& text) {
    WriteLogToFCPFromView(CString::FromUtf8("Restrict points on section lines of node " +
                                            std::to_string(nodeIndex) + ": " + text));
}

using SectionGroups = std::vector<std::vector<std::vector<TopoDS_Shape>>>;

// The search over one node; `mirror` selects the mirror-node rules.
class SectionLineSearch {
public:
    SectionLineSearch(PipeMeshBuilder& builder, const SectionGroups& groups, int nodeIndex,
                      double tolerance, bool mirror)
        : builder_(builder), groups_(groups), nodeIndex_(nodeIndex), tolerance_(tolerance),
          mirror_(mirror) {}

    std::vector<gp_Pnt> Run();

private:
    void CheckInput();
    void IndexEdges();
    void CollectSourcePlaces(int e);
    void AddEdgeBounds();
    void ThinEdge(int k);
    std::vector<SectionLinePlace> PlacesOfLists() const;
    std::vector<gp_Pnt> Merge() const;
    void FilterByCounts(const std::vector<gp_Pnt>& points);
    gp_Pnt ProjectOnEdgeCircle(int k, const gp_Pnt& x);
    std::vector<gp_Pnt> AddLayers(const std::vector<gp_Pnt>& points) const;

    // The builder and the groups are held by reference and must outlive the search; RunSearch runs
    // it as a temporary within one statement.
    PipeMeshBuilder& builder_;
    const SectionGroups& groups_;
    int nodeIndex_;
    double tolerance_;
    bool mirror_;

    int endCount_ = 0;
    double radius_ = 0.0;
    gp_Pnt centre_;  // the node, moved to a curved line's end when one is met
    std::vector<int> endCodes_;
    // Filled by push_back in CollectSourcePlaces, so the ends must be visited in ascending order
    // for the index to match the end.
    std::vector<gp_Vec> inward_;  // per end, unit, into its line
    // Indices here start at 1 and 0 means not found, while owner_ and params_ start at 0; hence
    // the k + 1 and k - 1 below. Orientation is ignored, so a reversed copy of an edge finds the
    // same entry.
    TopTools_IndexedMapOfShape edges_;
    std::vector<int> owner_;                   // per indexed edge, the end that listed it first
    std::vector<std::vector<double>> params_;  // per indexed edge, its places as parameters
    // Smallest distance between consecutive start points of the mirror ends that use them; the
    // initial maximum has no effect in the std::min calls.
    double mirrorGap_ = std::numeric_limits<double>::max();
    // Starts at the ring step, or at mirrorGap_ if that is smaller on a mirror node, and is
    // lowered by the chords of the lines in ThinEdge. Merge searches with half of it.
    double mergeDistance_ = 0.0;
};

void SectionLineSearch::CheckInput() {
    if (nodeIndex_ < 0 || nodeIndex_ >= ChannelNodeTable.GetSize())
        throw JunctionStop{"the node is not in the table"};
    const ChannelNode& node = ChannelNodeTable[nodeIndex_];
    endCodes_ = node.JoinedEnds;
    endCount_ = int(endCodes_.size());
    radius_ = node.MaxSectionSize;
    centre_ = ToPnt(node.Position);
    if (endCount_ < 2) throw JunctionStop{"fewer than two ends"};
    // Written as a negation so that NaN is refused too; the radius is a divisor later.
    if (!(radius_ > 0.0)) throw JunctionStop{"the node has no positive size"};
    if (int(groups_.size()) != endCount_) throw JunctionStop{"section lines for another end count"};
    for (const auto& end : groups_)
        if (int(end.size()) != endCount_ + 1)
            throw JunctionStop{"an end without one group per end and one for its arcs"};
    // RingCutNumber is a divisor in the thinning, and AddLayers reads SectionRadiusSteps up to
    // LayerCount - 1.
    if (builder_.RingCutNumber < 1 || builder_.LayerCount < 1 ||
        int(builder_.SectionRadiusSteps.size()) < builder_.LayerCount)
        throw JunctionStop{"no ring layout"};
}

// Reads only the groups above the diagonal, plus the arcs in the last slot, so the lower end of a
// pair owns the line. With three ends, end 0 reads groups 1 to 3, end 1 reads 2 and 3, and end 2
// reads only 3, its arcs.
void SectionLineSearch::IndexEdges() {
    for (int i = 0; i < endCount_; ++i)
        for (int j = i + 1; j <= endCount_; ++j)
            for (const TopoDS_Shape& edge : groups_[i][j]) {
                if (edge.IsNull() || edge.ShapeType() != TopAbs_EDGE) continue;
                // A known edge would not enlarge the map, so skipping it keeps owner_ the same
                // length as edges_.
                if (edges_.Contains(edge)) continue;
                edges_.Add(edge);
                owner_.push_back(i);
            }
    params_.assign(edges_.Extent(), {});
}

// Sends a ray along the end's inward direction from each source position and stores where it comes
// nearest to the end's section lines, as a parameter of the line met. Also fills inward_ and may
// move centre_, both needed by the later steps.
void SectionLineSearch::CollectSourcePlaces(int e) {
    int code = endCodes_[e];
    LineEndFrame frame;
    std::string why;
    if (!ReadLineEndFrame(code, frame, why)) throw JunctionStop{why};
    const VolumeLines_Vexel& rec = WorkingVolumeLineTable[frame.line];
    // The ends of one node coincide within the node tolerance; a curved line's own end is
    // taken as the centre from then on.
    if (rec.LineType != 0) centre_ = frame.axisPoint;
    const gp_Vec v = -frame.outward;
    inward_.push_back(v);

    // All groups of the end go in, including those shared with lower ends, so each ray picks the
    // nearest among all its lines.
    TopoDS_Compound lines;
    BRep_Builder maker;
    maker.MakeCompound(lines);
    for (const auto& group : groups_[e])
        for (const TopoDS_Shape& s : group)
            if (!s.IsNull()) maker.Add(lines, s);

    std::vector<gp_Pnt> sources;
    // At a mirror node only ends with MirrorNumber 1 and no second mirror flag use ring positions;
    // the others take their calculated section start points.
    const bool ring = !mirror_ || (rec.MirrorNumber == 1 && !rec.SecondMirrorFlag);
    if (ring) {
        const TopoDS_Edge circle = SectionCircleEdge(centre_, v, radius_);
        double first = 0.0, last = 0.0;
        const Handle(Geom_Curve) curve = BRep_Tool::Curve(circle, first, last);
        const double t0 = channelmesh_internal::RingStartParameter(
            rec.SectionStartReference.get(), circle, first);
        for (double t : RingPositionParameters(t0, first, last, builder_.RingCutNumber))
            sources.push_back(curve->Value(t));
    } else {
        CalcLineEndSectionStartPoint(code, sources);
        // Consecutive points only; the gap from the last back to the first is not measured. Fewer
        // than two points leave mirrorGap_ as it was.
        for (size_t k = 1; k < sources.size(); ++k)
            mirrorGap_ = std::min(mirrorGap_, sources[k - 1].Distance(sources[k]));
    }

    for (const gp_Pnt& q : sources) {
        const TopoDS_Edge ray =
            BRepBuilderAPI_MakeEdge(q.Translated(-50.0 * v), q.Translated(100.0 * v)).Edge();
        // The distance itself is not tested: a ray that crosses no line still yields the closest
        // place.
        BRepExtrema_DistShapeShape distance(lines, ray);
        // Failure at a ring position ends the whole search, while a failed start point of a mirror
        // end is merely passed over.
        if (!distance.IsDone()) {
            if (!ring) continue;
            AfxMessageBox(L"restrict point can't be search in the section line ~!", MB_OK);
            throw JunctionStop{"no distance from a ring position of end " + std::to_string(code)};
        }
        for (int s = 1; s <= distance.NbSolution(); ++s) {
            // Solutions at a vertex are passed over; AddEdgeBounds adds both ends of every line
            // anyway.
            if (distance.SupportTypeShape1(s) != BRepExtrema_IsOnEdge) continue;
            const int k = edges_.FindIndex(distance.SupportOnShape1(s));
            if (k == 0) throw JunctionStop{"a section line met that no lower end lists"};
            double t = 0.0;
            distance.ParOnEdgeS1(s, t);
            params_[k - 1].push_back(t);
            // One ray gives at most one place, even when it meets several lines at the same
            // distance.
            break;
        }
    }
}

// Afterwards every list is sorted, holds at least two entries and normally starts and ends with
// the curve's bounds. ThinEdge relies on this when it takes front and back as the line's ends.
void SectionLineSearch::AddEdgeBounds() {
    for (int k = 0; k < edges_.Extent(); ++k) {
        double first = 0.0, last = 0.0;
        if (BRep_Tool::Curve(TopoDS::Edge(edges_(k + 1)), first, last).IsNull())
            throw JunctionStop{"a section line without curve"};
        params_[k].push_back(first);
        params_[k].push_back(last);
        std::sort(params_[k].begin(), params_[k].end());
    }
}

// Carries a place along the owner's inward direction onto that end's section circle, so that
// angles are measured around the section rather than along a slanting line.
gp_Pnt SectionLineSearch::ProjectOnEdgeCircle(int k, const gp_Pnt& x) {
    const gp_Vec v = inward_[owner_[k]];
    const TopoDS_Edge circle = SectionCircleEdge(centre_, v, radius_);
    const TopoDS_Edge ray =
        BRepBuilderAPI_MakeEdge(x.Translated(-50.0 * v), x.Translated(50.0 * v)).Edge();
    BRepExtrema_DistShapeShape distance(circle, ray);
    if (!distance.IsDone() || distance.NbSolution() < 1)
        throw JunctionStop{"a section line's place does not project onto its circle"};
    return distance.PointOnShape1(1);
}

// Replaces the edge's list by its thinned and paired places and lets the line's chord lower
// mergeDistance_.
void SectionLineSearch::ThinEdge(int k) {
    std::vector<double>& list = params_[k];
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(TopoDS::Edge(edges_(k + 1)), first, last);
    const double ringStep = 0.8 * kConnectorTwoPi * radius_ / builder_.RingCutNumber;
    const double chord = curve->Value(list.front()).Distance(curve->Value(list.back()));
    // Emptied lists are skipped by PlacesOfLists and FilterByCounts. Returning here also keeps the
    // tiny chord out of mergeDistance_. A closed line has chord zero and is emptied as well.
    if (mirror_ && chord < 0.02 * ringStep) {
        list.clear();
        return;
    }
    // A closed line has no chord; it must not shrink the merge distance to nothing.
    if (chord > 1e-9) mergeDistance_ = std::min(mergeDistance_, chord);

    // Gap over radius approximates an angle in radians. With a gap of 0.2, radius 1 and 12 cuts,
    // 0.1 is less than kConnectorTwoPi / 24, so the start points set the limit.
    const double alpha = mirror_ ? std::min(0.5 * kConnectorTwoPi / builder_.RingCutNumber,
                                            0.5 * mirrorGap_ / radius_)
                                 : 0.5 * kConnectorTwoPi / builder_.RingCutNumber;
    // Both passes ask for the same parameters repeatedly and each projection is a full distance
    // computation, so results are kept by exact parameter value.
    std::map<double, gp_Pnt> projected;
    const auto place = [&](double t) {
        auto it = projected.find(t);
        if (it == projected.end())
            it = projected.emplace(t, ProjectOnEdgeCircle(k, curve->Value(t))).first;
        return it->second;
    };
    // The angle is unsigned and at most half a turn, so places further apart than that count by
    // the shorter way round.
    const ParameterAngle angle = [&](double a, double b) {
        return gp_Vec(centre_, place(a)).Angle(gp_Vec(centre_, place(b)));
    };
    list = PairParametersByAngle(ThinParametersByAngle(list, alpha, angle), alpha, angle);
}

// Whether a place is an end follows from its position in the list. Places come out in edge index
// order, so on merging the line indexed first keeps its end.
std::vector<SectionLinePlace> SectionLineSearch::PlacesOfLists() const {
    std::vector<SectionLinePlace> places;
    for (int k = 0; k < edges_.Extent(); ++k) {
        const std::vector<double>& list = params_[k];
        if (list.empty()) continue;
        double first = 0.0, last = 0.0;
        const Handle(Geom_Curve) curve =
            BRep_Tool::Curve(TopoDS::Edge(edges_(k + 1)), first, last);
        for (size_t m = 0; m < list.size(); ++m)
            places.push_back({curve->Value(list[m]), m == 0 || m + 1 == list.size(), k});
    }
    return places;
}

// Leaves params_ untouched, so it can run again after the filter and start afresh from the lists.
std::vector<gp_Pnt> SectionLineSearch::Merge() const {
    const std::vector<SectionLinePlace> places = PlacesOfLists();
    std::vector<gp_Pnt> points;
    for (int i : MergeSectionLineEnds(places, 0.5 * mergeDistance_, mirror_))
        points.push_back(places[i].Point);
    return points;
}

// Drops interior places whose nearest merged point has a count below 2; the first and last of each
// list stay regardless. Lines in the arc group are not filtered, and a mirror node filters only
// the lines between ends 0 and 1.
void SectionLineSearch::FilterByCounts(const std::vector<gp_Pnt>& points) {
    std::vector<int> counts(points.size(), 0);
    for (int e = 0; e < endCount_; ++e)
        if (!builder_.CountRingPointsPerRestrictPoint(endCodes_[e], counts, groups_[e], points,
                                                      tolerance_))
            throw JunctionStop{"the ring positions of end " + std::to_string(endCodes_[e]) +
                             " could not be counted"};
    std::vector<Vec3f> set;
    for (const gp_Pnt& p : points) set.push_back(ToVec3f(p.XYZ()));
    ANNKdTree_Vexel_Base tree;
    tree.CreateANNKdTree(set, 30);
    for (int i = 0; i < endCount_; ++i)
        for (int j = i + 1; j < endCount_; ++j) {
            if (mirror_ && (i != 0 || j != 1)) continue;
            for (const TopoDS_Shape& edge : groups_[i][j]) {
                const int k = edge.IsNull() ? 0 : edges_.FindIndex(edge);
                if (k == 0 || params_[k - 1].size() < 2) continue;
                std::vector<double>& list = params_[k - 1];
                double first = 0.0, last = 0.0;
                const Handle(Geom_Curve) curve = BRep_Tool::Curve(TopoDS::Edge(edge), first, last);
                std::vector<double> kept{list.front()};
                for (size_t m = 1; m + 1 < list.size(); ++m) {
                    int nearest = 0;
                    double d = 0.0;
                    // Merging has renumbered the places, so the count belonging to a parameter is
                    // found by position instead of by index.
                    if (tree.SearchANNNearPoint_FindKNearstPoint(
                            ToVec3f(curve->Value(list[m]).XYZ()), nearest, d) &&
                        counts[nearest] >= 2)
                        kept.push_back(list[m]);
                }
                kept.push_back(list.back());
                list.swap(kept);
            }
        }
}

// The result is stored layer by layer: node i of layer l sits at l * n + i, so with 3 points,
// point 1 of layer 2 is at index 7. Layer 0 holds the points themselves.
std::vector<gp_Pnt> SectionLineSearch::AddLayers(const std::vector<gp_Pnt>& points) const {
    const int n = int(points.size()), layers = builder_.LayerCount;
    std::vector<gp_Pnt> out(points);
    out.resize(size_t(n) * layers, gp_Pnt(0.0, 0.0, 0.0));
    for (int i = 0; i < n; ++i) {
        const double dist = centre_.Distance(points[i]);
        // A point on the centre has no direction; the zero vector leaves its deeper nodes at the
        // centre instead of dividing by zero.
        const gp_Vec u = dist > 0.0 ? gp_Vec(centre_, points[i]) / dist : gp_Vec(0.0, 0.0, 0.0);
        for (int l = 1; l < layers; ++l) {
            // For dist 10, radius 10 and step 0.6, the junction reaches 10 - 5 + 3 = 8 and the
            // mirror node 6. Step 1 gives the point itself in both.
            const double step = builder_.SectionRadiusSteps[l];
            // The junction's layers stay in the outer band of half the radius, so the core
            // between the ends keeps room; the mirror node's span the whole radius.
            const double reach =
                mirror_ ? dist * step : dist - 0.5 * radius_ + 0.5 * radius_ * step;
            out[size_t(l) * n + i] = centre_.Translated(u * reach);
        }
    }
    return out;
}

std::vector<gp_Pnt> SectionLineSearch::Run() {
    // 1. Input, edge index and the places the ring positions give.
    CheckInput();
    IndexEdges();
    for (int e = 0; e < endCount_; ++e) CollectSourcePlaces(e);
    AddEdgeBounds();
    // 2. Thinning per line by angle around the section.
    const double ringStep = 0.8 * kConnectorTwoPi * radius_ / builder_.RingCutNumber;
    // Must come after the sources are collected, since mirrorGap_ is only known then, and before
    // ThinEdge, which only lowers the value.
    mergeDistance_ = mirror_ ? std::min(ringStep, mirrorGap_) : ringStep;
    for (int k = 0; k < edges_.Extent(); ++k) ThinEdge(k);
    // 3. Edge ends merged, interior places serving fewer than two ring positions dropped, and
    // the ends merged again over what is left.
    FilterByCounts(Merge());
    // The points of the first merge served only for counting; the result is built anew from the
    // filtered lists.
    const std::vector<gp_Pnt> points = Merge();
    if (points.empty()) throw JunctionStop{"no restrict point left"};
    // 4. The deeper layers.
    return AddLayers(points);
}

// The search, or false with `points` empty and a log line.
bool RunSearch(PipeMeshBuilder& builder, const SectionGroups& groups, int nodeIndex,
               double tolerance, bool mirror, std::vector<gp_Pnt>& points) {
    points.clear();
    std::string why;
    if (RunCatchingStops(
            [&] { points = SectionLineSearch(builder, groups, nodeIndex, tolerance, mirror).Run(); },
            why))
        return true;
    points.clear();
    LogSectionLines(nodeIndex, why);
    return false;
}

}  // namespace

// The search takes `tolerance` by value, so the caller's variable is not changed.
bool PipeMeshBuilder::FindRestrictPointsOnSectionLines(const SectionGroups& groups, int nodeIndex,
                                                       std::vector<gp_Pnt>& points,
                                                       double& tolerance) {
    return RunSearch(*this, groups, nodeIndex, tolerance, false, points);
}

// Differs from the plain search in its sources, a finer thinning angle where start points lie
// close, dropped tiny lines, merging of lone ends and layers spanning the whole distance to the
// centre.
bool PipeMeshBuilder::FindRestrictPointsOnSectionLines_Mirror(const SectionGroups& groups,
                                                              int nodeIndex,
                                                              std::vector<gp_Pnt>& points,
                                                              double& tolerance) {
    return RunSearch(*this, groups, nodeIndex, tolerance, true, points);
}
