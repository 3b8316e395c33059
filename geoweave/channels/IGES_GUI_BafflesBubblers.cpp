// IGES_GUI: baffles and bubblers on the cooling channels: the check that each sits with one
// end on a channel junction, the repair that makes listed ones plain channels again, and the
// inlet directions of the bubblers. All work on VolumeLineTable, whichever pair is active.
#include <BRepAdaptor_Curve.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <vector>

#include "channels/internal/LineBoxTree.h"
#include "channels/internal/LineIndices.h"
#include "channels/internal/VolumeLineTables.h"
#include "facade/internal/VolumeLines.h"
#include "geoweave/IGES_GUI.h"
#include "trellis/GeometryPrimitives.h"
#include "trellis/Progress.h"

using namespace channels_internal;

namespace {

constexpr int kPlainChannel = 6;
constexpr int kBaffle = 7;
constexpr int kBubbler = 8;
// Per-coordinate tolerance of the connection check, also the widening of its boxes.
constexpr double kTouchTolerance = 1e-7;
// Tolerance on squared distances between line ends for the inlet directions.
constexpr double kInletTolerance = 1e-7;
// Two directions closer than this (degrees) count as the same inlet.
constexpr double kSameInletDegrees = 1.0;

bool IsInsert(const VolumeLines& line) {
    return line.ProfileType == kBaffle || line.ProfileType == kBubbler;
}

// How a line j meets bubbler b: exactly one pair of ends together, the other pair apart.
struct EndContact {
    int line = -1;
    bool lineAtStart = false;     // the junction is j's start
    bool bubblerAtStart = false;  // the junction is b's start
};

bool Meet(const Vec3f& p, const Vec3f& q) { return p.distanceSquared(q) < kInletTolerance; }
bool Apart(const Vec3f& p, const Vec3f& q) { return p.distanceSquared(q) > kInletTolerance; }

// The contact of j with b, when j touches b at one end only (a line lying on b end to end,
// either way round, does not touch it).
bool ContactOf(const VolumeLines& b, const VolumeLines& j, EndContact& contact) {
    const Vec3f &bs = b.StartPoint, &be = b.EndPoint, &js = j.StartPoint, &je = j.EndPoint;
    if (Meet(bs, js) && Apart(be, je)) {
        contact.lineAtStart = true, contact.bubblerAtStart = true;
    } else if (Meet(bs, je) && Apart(be, js)) {
        contact.lineAtStart = false, contact.bubblerAtStart = true;
    } else if (Meet(be, js) && Apart(bs, je)) {
        contact.lineAtStart = true, contact.bubblerAtStart = false;
    } else if (Meet(be, je) && Apart(bs, js)) {
        contact.lineAtStart = false, contact.bubblerAtStart = false;
    } else {
        return false;
    }
    return true;
}

// The unit direction of channel line j away from its junction end: along the chord for a
// line of one division, else towards the point one division along its curve. False for a
// degenerate edge (or none). The curve sampling may raise an Open CASCADE failure.
bool DirectionAwayFromJunction(int j, bool atStart, Vec3f& direction) {
    const VolumeLines& line = VolumeLineTable[j];
    const Vec3f& junction = atStart ? line.StartPoint : line.EndPoint;
    Vec3f target = atStart ? line.EndPoint : line.StartPoint;
    if (line.DivideNum != 1) {
        if (j + 1 > VolumeLineEdgeMap.Extent()) return false;
        const TopoDS_Shape& shape = VolumeLineEdgeMap(j + 1);
        if (shape.IsNull() || shape.ShapeType() != TopAbs_EDGE) return false;
        const TopoDS_Edge& edge = TopoDS::Edge(shape);
        if (BRep_Tool::Degenerated(edge) || !BRep_Tool::IsGeometric(edge)) return false;
        BRepAdaptor_Curve curve(edge);
        const double length = GCPnts_AbscissaPoint::Length(curve);
        const int n = line.DivideNum;
        const double along = atStart ? length / n : length * (n - 1) / n;
        GCPnts_AbscissaPoint sample(curve, along, curve.FirstParameter());
        const gp_Pnt p = curve.Value(sample.Parameter());
        target = Vec3f(p.X(), p.Y(), p.Z());
    }
    direction = target - junction;
    direction.normalize();
    return direction != Vec3f();
}

// The two candidate inlet directions of bubbler b, in the order of their lines' indices;
// false when its junction cannot be settled.
bool InletCandidates(int b, Vec3f directions[2]) {
    const VolumeLines& bubbler = VolumeLineTable[b];
    std::vector<EndContact> contacts;
    for (int j = 0; j < VolumeLineTable.GetSize(); ++j) {
        EndContact contact;
        if (j == b || !ContactOf(bubbler, VolumeLineTable[j], contact)) continue;
        contact.line = j;
        contacts.push_back(contact);
    }
    if (contacts.size() != 2) return false;
    if (contacts[0].bubblerAtStart != contacts[1].bubblerAtStart) return false;
    for (int k = 0; k < 2; ++k) {
        const VolumeLines& channel = VolumeLineTable[contacts[k].line];
        if (!channel.Cooler || IsInsert(channel)) return false;
        if (!DirectionAwayFromJunction(contacts[k].line, contacts[k].lineAtStart, directions[k]))
            return false;
    }
    return true;
}

bool WithinOneDegree(const Vec3f& a, const Vec3f& b) {
    return AngleOf2Vector(a, b, true) < kSameInletDegrees;
}

// The inlet that bubbler direction `current` becomes, given its two candidates.
Vec3f ChooseInlet(const Vec3f& current, const Vec3f directions[2], bool toggle) {
    const bool none = current == Vec3f();
    if (!toggle) {
        if (!none &&
            (WithinOneDegree(current, directions[0]) || WithinOneDegree(current, directions[1])))
            return current;
        return directions[0];
    }
    if (none) return directions[0];
    for (int k = 0; k < 2; ++k)
        if (!WithinOneDegree(current, directions[k])) return directions[k];
    return current;
}

}  // namespace

bool IGES_GUI::CheckIsBubblerBaffleConnectCooling(std::vector<int>& faulty) {
    const CArray<VolumeLines>& table = VolumeLineTable;
    std::vector<int> every, inserts;
    for (int i = 0; i < table.GetSize(); ++i) {
        every.push_back(i);
        if (IsInsert(table[i])) inserts.push_back(i);
    }
    if (inserts.empty()) return true;

    const LineBoxTree tree(table, every);
    for (int b : inserts) {
        const VolumeLines& insert = table[b];
        std::vector<int> atStart, atEnd;
        for (int j : tree.Meeting(b, kTouchTolerance)) {
            const VolumeLines& line = table[j];
            if (SamePoint(insert.StartPoint, line.StartPoint, kTouchTolerance) ||
                SamePoint(insert.StartPoint, line.EndPoint, kTouchTolerance))
                atStart.push_back(j);
            else if (SamePoint(insert.EndPoint, line.StartPoint, kTouchTolerance) ||
                     SamePoint(insert.EndPoint, line.EndPoint, kTouchTolerance))
                atEnd.push_back(j);
        }
        const bool onStart = atStart.size() == 2 && atEnd.empty();
        const bool onEnd = atEnd.size() == 2 && atStart.empty();
        if (!onStart && !onEnd) {
            faulty.push_back(b);
            continue;
        }
        for (int j : onStart ? atStart : atEnd)
            if (table[j].ProfileType != kPlainChannel) faulty.push_back(b);
    }
    return faulty.empty();
}

void IGES_GUI::SetErrorBubblerBaffleToNormal(std::vector<int>& indices) {
    if (!IndicesInside(L"SetErrorBubblerBaffleToNormal", indices, VolumeLineTable.GetSize()))
        return;
    for (int i : indices) VolumeLineTable[i].ProfileType = kPlainChannel;
    indices.clear();
}

void IGES_GUI::SetBubblerInletDir_ForVolumeLines(std::vector<int>& indices, bool toggle) {
    const int count = VolumeLineTable.GetSize();
    std::vector<int> candidates;
    if (toggle) {
        if (!IndicesInside(L"SetBubblerInletDir_ForVolumeLines", indices, count)) return;
        candidates = ListedInOrder(indices, count);
    } else {
        for (int i = 0; i < count; ++i) candidates.push_back(i);
    }

    for (int b : candidates) {
        VolumeLines& bubbler = VolumeLineTable[b];
        if (bubbler.ProfileType != kBubbler) continue;
        Vec3f directions[2];
        bool settled = false;
        try {
            settled = InletCandidates(b, directions);
        } catch (const Standard_Failure& failure) {
            const char* text = failure.GetMessageString();
            CString line;
            line.Format(
                L"SetBubblerInletDir_ForVolumeLines: bubbler %d gets no inlet direction "
                L"(its channel curve could not be sampled: ",
                b);
            WriteLogToFCPFromView(line + CString::FromUtf8(text && *text ? text : "no result") +
                                  L")");
        }
        bubbler.BubblerInletDirection =
            settled ? ChooseInlet(bubbler.BubblerInletDirection, directions, toggle) : Vec3f();
    }
}
