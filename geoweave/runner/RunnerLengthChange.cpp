// The runner length change: the volume line with an end exactly at the picked point is
// lengthened or shortened along its chord at that end and rebuilt as a straight segment that
// starts at the moved end.
#include "runner/internal/RunnerLengthChange.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Tool.hxx>
#include <GC_MakeSegment.hxx>
#include <Geom_Curve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <TopoDS.hxx>
#include <cfloat>
#include <cmath>
#include <string>

#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "trellis/Progress.h"

Vec3f PickedLineEnd(DBL_MAX, DBL_MAX, DBL_MAX);
const Vec3f kUnpickedLineEnd(DBL_MAX, DBL_MAX, DBL_MAX);

namespace {

// Exact equality on purpose: the picked point is a line end copied bit for bit.
bool SamePoint(const Vec3f& a, const Vec3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

gp_Pnt ToPnt(const Vec3f& p) { return gp_Pnt(p.x, p.y, p.z); }

// The straight edge from `from` to `to`; the points are known to be apart.
TopoDS_Edge StraightEdge(const Vec3f& from, const Vec3f& to) {
    const Handle(Geom_TrimmedCurve) segment = GC_MakeSegment(ToPnt(from), ToPnt(to)).Value();
    return BRepBuilderAPI_MakeEdge(segment).Edge();
}

// Moves end `moved` of the chord away from `fixed` by ratio times the chord and appends the edit,
// unless the new end would coincide with the fixed one (no segment joins coinciding points).
void AddEdit(int index, const Vec3f& moved, const Vec3f& fixed, double ratio, Vec3f& picked,
             std::vector<runner_internal::RunnerLengthEdit>& edits, bool& refused) {
    const Vec3f start = moved + (moved - fixed) * ratio;
    if (start.distance(fixed) <= Precision::Confusion()) {
        if (!refused)
            WriteLogToFCPFromView(
                CString::FromUtf8("Runner length change: line " + std::to_string(index) +
                                  " left as it is: its moved end would meet its other end"));
        refused = true;
        return;
    }
    edits.push_back({index, StraightEdge(start, fixed), start, fixed});
    picked = start;
}

}  // namespace

namespace runner_internal {

std::vector<RunnerLengthEdit> PlanRunnerLengthChange(double ratio, Vec3f& picked) {
    std::vector<RunnerLengthEdit> edits;
    const int records = PropertyVolumeLineTable.GetSize();
    for (int i = 1; i <= VolumeLineEdgeMap.Extent(); ++i) {
        // Record i - 1 is written with the edge: edges past the records are left alone.
        if (i > records) break;
        double first = 0.0, last = 0.0;
        const Handle(Geom_Curve) curve =
            BRep_Tool::Curve(TopoDS::Edge(VolumeLineEdgeMap(i)), first, last);
        if (curve.IsNull()) continue;
        const gp_Pnt pa = curve->Value(first), pb = curve->Value(last);
        const Vec3f a(pa.X(), pa.Y(), pa.Z()), b(pb.X(), pb.Y(), pb.Z());
        bool refused = false;
        if (SamePoint(picked, a)) AddEdit(i, a, b, ratio, picked, edits, refused);
        // Checked against the point as it is now, with the ends read above.
        if (SamePoint(picked, b)) AddEdit(i, b, a, ratio, picked, edits, refused);
    }
    return edits;
}

}  // namespace runner_internal

void COCCGeometry::ChangeRunnerLength(double ratio) {
    if (!std::isfinite(ratio)) {
        WriteLogToFCPFromView(L"Runner length change: the ratio is not a finite number");
        return;
    }
    // Every edge is built before anything is written, so a kernel failure changes nothing.
    Vec3f picked = PickedLineEnd;
    const std::vector<runner_internal::RunnerLengthEdit> edits =
        runner_internal::PlanRunnerLengthChange(ratio, picked);
    for (const runner_internal::RunnerLengthEdit& e : edits) {
        VolumeLineEdgeMap.Substitute(e.edgeIndex, e.edge);
        VolumeLines& record = PropertyVolumeLineTable[e.edgeIndex - 1];
        record.StartPoint = e.start;
        record.EndPoint = e.end;
        record.MiddlePoint = (e.end + e.start) / 2.0;
    }
    PickedLineEnd = picked;
}
