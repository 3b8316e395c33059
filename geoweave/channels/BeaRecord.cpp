// The binary block of the BEA file: curve entries and record entries.
#include "channels/internal/BeaRecord.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Tool.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GC_MakeArcOfEllipse.hxx>
#include <GC_MakeArcOfParabola.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Parabola.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopoDS.hxx>
#include <cmath>
#include <gp_Elips.hxx>
#include <gp_Parab.hxx>
#include <string>

#include "facade/internal/VolumeLines.h"

namespace channels_internal {

namespace {

// Turns the volume lines and their curve edges into one binary block, and reads single entries
// back. Saving gathers the edge count, the curves, the line count and the records in a ByteWriter,
// and writes to the file once at the end. A curve entry starts with its kind; circles, parabolas
// and ellipses keep frame, sizes and range, and other curves become B-splines. The readers take
// the fields in the order the writers put them, so both sides must change together. A bad curve
// entry gives a null edge and a reason, a bad record gives false.
void PutXYZ(ByteWriter& out, const gp_XYZ& v) { out.Put(v.X()), out.Put(v.Y()), out.Put(v.Z()); }

// Location, main direction, Y direction and X direction of a conic's frame.
void PutFrame(ByteWriter& out, const gp_Ax2& frame) {
    // Twelve reals in this order; GetFrame reads the same four vectors, so the Y direction has to
    // stay in the block although the reader does not use it.
    PutXYZ(out, frame.Location().XYZ());
    PutXYZ(out, frame.Direction().XYZ());
    PutXYZ(out, frame.YDirection().XYZ());
    PutXYZ(out, frame.XDirection().XYZ());
}

// Why an entry is malformed, for the reader's refusal.
struct EntryFault {
    // May be null when the caller wants no reason; copies of the struct share the one string.
    std::string* why;
    // Returns false in every case, so that a check can store its reason and fail in one return
    // statement.
    bool Say(const char* text) {
        if (why) *why = text;
        return false;
    }
};

// A number of a curve entry: false at the end of the block or for a value that is not finite,
// which Open CASCADE's constructions do not guard against (a NaN parameter loops forever).
bool GetReal(ByteReader& in, double& value, EntryFault fault) {
    if (!in.Get(value)) return fault.Say("the block ends inside the entry");
    // The reason is stored only when the value is not finite, because || stops at a finite one.
    return std::isfinite(value) || fault.Say("a number that is not finite");
}

// Leaves v untouched unless all three numbers were read and are finite.
bool GetXYZ(ByteReader& in, gp_XYZ& v, EntryFault fault) {
    double x, y, z;
    if (!GetReal(in, x, fault) || !GetReal(in, y, fault) || !GetReal(in, z, fault)) return false;
    v.SetCoord(x, y, z);
    return true;
}

// The frame as written; the Y direction follows from the other two.
bool GetFrame(ByteReader& in, gp_Ax2& frame, EntryFault fault) {
    gp_XYZ location, main, yDir, xDir;
    if (!GetXYZ(in, location, fault) || !GetXYZ(in, main, fault) || !GetXYZ(in, yDir, fault) ||
        !GetXYZ(in, xDir, fault))
        return false;
    // gp_Ax2 builds its Y direction from the main and X directions, which keeps the frame
    // right-handed and orthogonal. A zero vector cannot become a gp_Dir; the refusal is an Open
    // CASCADE exception, which ReadBEA_VolumeLineCurve catches.
    frame = gp_Ax2(gp_Pnt(location), gp_Dir(main), gp_Dir(xDir));
    return true;
}

// The counts go first, since GetBSpline sizes its arrays and checks the block with them. The range
// comes last and belongs to this layout, so the caller adds no first and last of its own.
void PutBSpline(ByteWriter& out, const Handle(Geom_BSplineCurve) & spline) {
    const int32_t poles = spline->NbPoles(), knots = spline->NbKnots();
    out.Put(poles);
    out.Put(knots);
    out.Put(static_cast<int32_t>(spline->Degree()));
    out.Put(static_cast<uint8_t>(spline->IsPeriodic() ? 1 : 0));
    // Poles and knots are numbered from 1 in Open CASCADE.
    for (int i = 1; i <= poles; ++i) PutXYZ(out, spline->Pole(i).XYZ());
    for (int i = 1; i <= knots; ++i) out.Put(spline->Knot(i));
    for (int i = 1; i <= knots; ++i) out.Put(static_cast<int32_t>(spline->Multiplicity(i)));
    out.Put(spline->FirstParameter());
    out.Put(spline->LastParameter());
}

// The B-spline of a B-spline entry, or null when its counts do not fit the block or a number
// is not finite.
Handle(Geom_BSplineCurve) GetBSpline(ByteReader& in, EntryFault fault) {
    int32_t poleCount = 0, knotCount = 0, degree = 0;
    uint8_t periodic = 0;
    if (!in.Get(poleCount) || !in.Get(knotCount) || !in.Get(degree) || !in.Get(periodic)) {
        fault.Say("the block ends inside the entry");
        return nullptr;
    }
    // A pole takes 24 bytes (three doubles), a knot 12 (a double and an int32 multiplicity), and
    // 16 more hold the two range ends. A line with 2 poles and 2 knots needs 72 + 16 = 88 bytes.
    // The test comes before the arrays are allocated, so a damaged count cannot ask for more
    // memory than the block justifies; negative counts fail the sign tests.
    const size_t need = static_cast<size_t>(poleCount) * 24 + static_cast<size_t>(knotCount) * 12;
    if (poleCount < 1 || knotCount < 1 || in.Remaining() < need + 16) {
        fault.Say("pole and knot counts that do not fit the block");
        return nullptr;
    }
    TColgp_Array1OfPnt poles(1, poleCount);
    for (int i = 1; i <= poleCount; ++i) {
        gp_XYZ p;
        if (!GetXYZ(in, p, fault)) return nullptr;
        poles(i) = gp_Pnt(p);
    }
    TColStd_Array1OfReal knots(1, knotCount);
    TColStd_Array1OfInteger mults(1, knotCount);
    for (int i = 1; i <= knotCount; ++i)
        if (!GetReal(in, knots(i), fault)) return nullptr;
    for (int i = 1; i <= knotCount; ++i) {
        int32_t m = 0;
        // Needs no check of its own, as the size test above already covers these bytes.
        // Multiplicities that do not suit the degree and pole count make the Geom_BSplineCurve
        // constructor throw, which the caller turns into a null edge.
        in.Get(m);
        mults(i) = m;
    }
    double first = 0, last = 0;
    if (!GetReal(in, first, fault) || !GetReal(in, last, fault)) return nullptr;
    Handle(Geom_BSplineCurve) spline =
        new Geom_BSplineCurve(poles, knots, mults, degree, periodic == 1);
    // Cuts the spline down to the stored range, so the edge made from it needs no separate
    // parameters.
    spline->Segment(first, last, 1e-9);
    return spline;
}

// True when every real of a record entry is finite: they become the geometry of channels.
bool RecordIsFinite(const VolumeLines& line) {
    // Extend these lists when the record gains a real, or a NaN in the new field would pass as
    // valid.
    const Vec3f* points[] = {&line.StartPoint, &line.EndPoint, &line.MiddlePoint,
                             &line.TrimPoints[0], &line.TrimPoints[1]};
    for (const Vec3f* p : points)
        if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z)) return false;
    const double values[] = {line.SectionSize[0],  line.SectionSize[1],    line.SectionSize2[0],
                             line.SectionSize2[1], line.SectionSize3[0],   line.SectionSize3[1],
                             line.Degree,          line.TrimParameters[0], line.TrimParameters[1]};
    for (double v : values)
        if (!std::isfinite(v)) return false;
    for (const VolumnLinesPt3d& p : line.SectionRingPoints)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    return true;
}

}  // namespace

// Appends one curve entry. False, with nothing appended, when the edge has no 3D curve.
bool SaveBEA_VolumeLineCurve(const TopoDS_Edge& edge, ByteWriter& out) {
    double first = 0, last = 0;
    Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    if (curve.IsNull()) return false;
    Handle(Geom_Curve) basis = curve;
    // Peels off nested trimmed curves, because a trimmed circle would fail the casts to
    // Geom_Circle below. The edge's first and last stay valid, as a trimmed curve shares the
    // parameters of its basis.
    while (Handle(Geom_TrimmedCurve) trimmed = Handle(Geom_TrimmedCurve)::DownCast(basis))
        basis = trimmed->BasisCurve();
    if (Handle(Geom_Circle) circle = Handle(Geom_Circle)::DownCast(basis)) {
        out.Put(int32_t(kBeaCircle));
        PutFrame(out, circle->Position());
        out.Put(circle->Radius());
    } else if (Handle(Geom_Parabola) parabola = Handle(Geom_Parabola)::DownCast(basis)) {
        out.Put(int32_t(kBeaParabola));
        PutFrame(out, parabola->Position());
        out.Put(parabola->Focal());
    } else if (Handle(Geom_Ellipse) ellipse = Handle(Geom_Ellipse)::DownCast(basis)) {
        out.Put(int32_t(kBeaEllipse));
        PutFrame(out, ellipse->Position());
        out.Put(ellipse->MajorRadius());
        out.Put(ellipse->MinorRadius());
    } else {
        // A B-spline over the edge's whole range is written as it is; anything else (a line,
        // a part of a curve) as the B-spline of the edge's range, which the reader follows.
        Handle(Geom_BSplineCurve) spline = Handle(Geom_BSplineCurve)::DownCast(basis);
        // The comparison is exact, so a spline used over only part of its range is converted. A
        // line edge over 0 to 10 becomes a degree 1 spline with two poles and the knots 0 and 10.
        if (spline.IsNull() || first != spline->FirstParameter() || last != spline->LastParameter())
            spline = GeomConvert::CurveToBSplineCurve(new Geom_TrimmedCurve(basis, first, last));
        out.Put(int32_t(kBeaBSpline));
        PutBSpline(out, spline);
        // Returns before the two Put calls at the end, since PutBSpline has written the range
        // already.
        return true;
    }
    // Shared tail of the three conic kinds: the range on the untrimmed curve, in radians for the
    // circle and the ellipse.
    out.Put(first);
    out.Put(last);
    return true;
}

// Reads one entry written by SaveBEA_VolumeLineCurve. After a null edge the reader stands
// somewhere inside the entry, so the entries behind it cannot be read from there.
TopoDS_Edge ReadBEA_VolumeLineCurve(ByteReader& in, std::string* why) {
    EntryFault fault{why};
    int32_t kind = -1;
    if (!in.Get(kind)) {
        fault.Say("the block ends inside the entry");
        return TopoDS_Edge();
    }
    // Finite numbers can still describe no curve, such as a negative radius or knots out of order.
    // Open CASCADE reports these by throwing, and the handler below turns that into a reason and a
    // null edge.
    try {
        Handle(Geom_Curve) curve;
        gp_Ax2 frame;
        double a = 0, b = 0, first = 0, last = 0;
        // Reads the frame, one or two sizes and the range in file order, stopping at the first
        // failure. For a parabola the single size is the focal length; b is read for the ellipse
        // only.
        auto conic = [&](int radii) {
            return GetFrame(in, frame, fault) && GetReal(in, a, fault) &&
                   (radii < 2 || GetReal(in, b, fault)) && GetReal(in, first, fault) &&
                   GetReal(in, last, fault);
        };
        switch (kind) {
            case kBeaCircle:
                if (!conic(1)) return TopoDS_Edge();
                curve = GC_MakeArcOfCircle(gp_Circ(frame, a), first, last, false).Value();
                break;
            case kBeaParabola:
                if (!conic(1)) return TopoDS_Edge();
                curve = GC_MakeArcOfParabola(gp_Parab(frame, a), first, last, true).Value();
                break;
            case kBeaEllipse:
                if (!conic(2)) return TopoDS_Edge();
                curve = GC_MakeArcOfEllipse(gp_Elips(frame, a, b), first, last, false).Value();
                break;
            case kBeaBSpline:
                curve = GetBSpline(in, fault);
                if (curve.IsNull()) return TopoDS_Edge();
                break;
            default:
                fault.Say("an unknown curve kind");
                return TopoDS_Edge();
        }
        // Without explicit parameters the edge spans the curve's own range, which the arcs and the
        // segmented spline already carry.
        BRepBuilderAPI_MakeEdge make(curve);
        if (make.IsDone()) return make.Edge();
        fault.Say("a curve no edge can be made of");
    } catch (const Standard_Failure&) {
        fault.Say("a curve Open CASCADE refuses");
    }
    return TopoDS_Edge();
}

bool SaveBEA_VolumeLineCurves(std::FILE* file) {
    // Everything is collected before the file is touched, so an edge without a curve makes the
    // save fail with nothing written.
    ByteWriter out;
    out.Put(int32_t(VolumeLineEdgeMap.Extent()));
    // The map counts from 1, and its order is the order of the curves in the block.
    for (int k = 1; k <= VolumeLineEdgeMap.Extent(); ++k) {
        if (!SaveBEA_VolumeLineCurve(TopoDS::Edge(VolumeLineEdgeMap(k)), out)) return false;
    }
    out.Put(int32_t(VolumeLineTable.GetSize()));
    for (const VolumeLines& line : VolumeLineTable) SaveBEA_VolumeLineRecord(line, out);
    return std::fwrite(out.bytes.data(), 1, out.bytes.size(), file) == out.bytes.size();
}

// Writes the full record including LineKind, which is what ReadBEA_VolumeLineRecord expects for
// layout 3.
void SaveBEA_VolumeLineRecord(const VolumeLines& line, ByteWriter& out) {
    out.PutPoint(line.StartPoint);
    out.PutPoint(line.EndPoint);
    out.PutPoint(line.MiddlePoint);
    out.PutPoint(line.TrimPoints[0]);
    out.PutPoint(line.TrimPoints[1]);
    // Dimension 1 twice, as the format has it.
    for (int copy = 0; copy < 2; ++copy) out.Put(line.SectionSize[0]), out.Put(line.SectionSize[1]);
    out.Put(line.SectionSize2[0]), out.Put(line.SectionSize2[1]);
    out.Put(line.SectionSize3[0]), out.Put(line.SectionSize3[1]);
    out.Put(line.Degree);
    out.Put(line.TrimParameters[0]), out.Put(line.TrimParameters[1]);
    out.Put(line.LineType), out.Put(line.ProfileType), out.Put(line.DivideNum);
    out.Put(line.RouteId), out.Put(line.RouteShellIndex);
    for (int end = 0; end < 2; ++end)
        for (int32_t code : line.NeighbourEnds[end]) out.Put(code);
    const uint8_t flags1[] = {line.Cooler};
    out.Put(flags1);
    out.Put(line.LineKind);
    // One byte per flag, thirteen in all, in the order of the reader's pointer list; swapping two
    // here would exchange their states on loading without any error.
    const uint8_t flags2[] = {
        line.EndTrimmed[0],      line.EndTrimmed[1],    line.SectionsBuilt,
        line.StartSectionBuilt,  line.EndSectionBuilt,  line.EndSurfaceBuilt[0],
        line.EndSurfaceBuilt[1], line.StartPieceMeshed, line.EndPieceMeshed,
        line.LoftBuilt,          line.SewVisited,       line.StartPieceSewn,
        line.EndPieceSewn};
    out.Put(flags2);
    for (const VolumnLinesPt3d& p : line.SectionRingPoints) {
        out.Put(p.x), out.Put(p.y), out.Put(p.z);
        // Fills the 8 bytes of each point's Word with zero; the reader skips them.
        out.Put(uint64_t(0));
    }
    out.Put(line.PresetPieceEnd);
}

// False for a block that is too short, with the line untouched, or for a number that is not
// finite, with the line already filled. The caller must not use the line after false.
bool ReadBEA_VolumeLineRecord(VolumeLines& line, ByteReader& in, int16_t layout) {
    // Other layouts lack LineKind, hence the smaller size. This one test covers the whole record,
    // which is why the reads below go unchecked.
    const size_t need = layout == 3 ? kBeaRecordBytes : kBeaRecordBytesWithoutKind;
    if (in.Remaining() < need) return false;
    in.GetPoint(line.StartPoint);
    in.GetPoint(line.EndPoint);
    in.GetPoint(line.MiddlePoint);
    in.GetPoint(line.TrimPoints[0]);
    in.GetPoint(line.TrimPoints[1]);
    // The second copy overwrites the first, so it decides the value.
    for (int copy = 0; copy < 2; ++copy) in.Get(line.SectionSize[0]), in.Get(line.SectionSize[1]);
    in.Get(line.SectionSize2[0]), in.Get(line.SectionSize2[1]);
    in.Get(line.SectionSize3[0]), in.Get(line.SectionSize3[1]);
    in.Get(line.Degree);
    in.Get(line.TrimParameters[0]), in.Get(line.TrimParameters[1]);
    in.Get(line.LineType), in.Get(line.ProfileType), in.Get(line.DivideNum);
    in.Get(line.RouteId), in.Get(line.RouteShellIndex);
    for (int end = 0; end < 2; ++end)
        for (int32_t& code : line.NeighbourEnds[end]) in.Get(code);
    // Reads a byte first and accepts any non-zero value as true, so a bool never receives a raw
    // byte from the file.
    auto flag = [&in](bool& target) {
        uint8_t byte = 0;
        in.Get(byte);
        target = byte != 0;
    };
    flag(line.Cooler);
    // Without this field in the block, the line keeps the LineKind it came with.
    if (layout == 3) in.Get(line.LineKind);
    for (bool* target :
         {&line.EndTrimmed[0], &line.EndTrimmed[1], &line.SectionsBuilt, &line.StartSectionBuilt,
          &line.EndSectionBuilt, &line.EndSurfaceBuilt[0], &line.EndSurfaceBuilt[1],
          &line.StartPieceMeshed, &line.EndPieceMeshed, &line.LoftBuilt, &line.SewVisited,
          &line.StartPieceSewn, &line.EndPieceSewn})
        flag(*target);
    for (VolumnLinesPt3d& p : line.SectionRingPoints) {
        in.Get(p.x), in.Get(p.y), in.Get(p.z);
        // Must skip as many bytes as the writer's zero word has, or all later points shift.
        in.Skip(8);
        p.Word = 0;
    }
    in.Get(line.PresetPieceEnd);
    return RecordIsFinite(line);
}

}  // namespace channels_internal
