// Shape preparation for legacy meshing: edges carrying required points (kind 1) or point size
// assignments are split at them, the faces rebuilt from the split wires and sewn into one
// shape, and the records that name faces by number follow the sewn faces. Also the marks of
// the faces by which part objects touch.
//
// Numbering reproduced here: a face's number is its 1-based explorer position in the shape;
// an edge's number is its 1-based running position over the face's wires, wire after wire.
#include "legacy/internal/LegacyShapePreparation.h"

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <ShapeAnalysis_Edge.hxx>
#include <ShapeAnalysis_TransferParametersProj.hxx>
#include <ShapeBuild_Edge.hxx>
#include <ShapeFix_Wire.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "legacy/internal/LegacyMeshArrays.h"
#include "lumivex/ANNTtool.h"
#include "trellis/Progress.h"

namespace {

// Sends the progress steps that bring the running count to `target` percent.
void StepTo(int target) {
    const int steps = target - GeometryProgressPercent % 100;
    for (int s = 0; s < steps; ++s) {
        Stepit(nullptr);
        ++GeometryProgressPercent;
    }
}

// The parameters of a split in the order the wire runs through the edge: ascending, or
// descending when `reversed`; a parameter equal to one kept before is dropped, so that every
// piece has two distinct ends.
std::vector<double> RankedParameters(const CArray<double>& params, bool reversed) {
    std::vector<double> kept;
    for (int i = 0; i < params.GetSize(); ++i)
        if (std::find(kept.begin(), kept.end(), params[i]) == kept.end()) kept.push_back(params[i]);
    std::sort(kept.begin(), kept.end());
    if (reversed) std::reverse(kept.begin(), kept.end());
    return kept;
}

// The parameters and points of the kind-1 records of owner `owner` on edge `edge` of face
// `face`; with `objectIndex` >= 0 also those of that object's point size assignments.
bool CollectEdgePoints(int owner, int objectIndex, int face, int edge, CArray<double>& params,
                       CArray<gp_Pnt>& points) {
    for (int i = 0; i < FacetorRestrictPtTable.GetSize(); ++i) {
        const FacetorRestrictPt& r = FacetorRestrictPtTable[i];
        if (r.ObjectIndex != owner || r.FaceNumber != face || r.EdgeNumber != edge || r.Kind != 1)
            continue;
        params.Add(r.t);
        points.Add(gp_Pnt(r.x, r.y, r.z));
    }
    if (objectIndex >= 0) {
        for (int i = 0; i < AssignTriangleSizeTable.GetSize(); ++i) {
            const AssignTriangleSize& a = AssignTriangleSizeTable[i];
            if (!a.IsPointRecord() || a.ObjectIndex != objectIndex ||
                a.HostRefs[2] != objectIndex || a.HostRefs[1] != face || a.HostRefs[0] != edge ||
                a.HostRefs[3] != 1)
                continue;
            params.Add(a.PointParams[0]);
            points.Add(gp_Pnt(a.Point[0], a.Point[1], a.Point[2]));
        }
    }
    return params.GetSize() > 0;
}

// True when the wire and the edge run opposite ways (one forward, one reversed).
bool Opposite(const TopoDS_Shape& wire, const TopoDS_Shape& edge) {
    return (wire.Orientation() == TopAbs_REVERSED) != (edge.Orientation() == TopAbs_REVERSED);
}

// The pieces of `edge` on `face` (the edge itself when nothing splits it). `sizeObject`
// replaces the selection's own for the fallback, which splits at required points only.
std::vector<TopoDS_Edge> EdgePieces(COCCGeometry& worker, const TopoDS_Face& face,
                                    const TopoDS_Wire& wire, const TopoDS_Edge& edge,
                                    const legacy_internal::EdgeSplitSelection& selection,
                                    int sizeObject, int faceNumber, int wireNumber,
                                    int edgeNumber) {
    if (FacetorRestrictPtTable.GetSize() == 0 || BRep_Tool::Degenerated(edge)) return {edge};
    CArray<double> params;
    CArray<gp_Pnt> points;
    if (!CollectEdgePoints(selection.Owner, sizeObject, faceNumber, edgeNumber, params, points))
        return {edge};
    double f = 0.0, l = 0.0;
    Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, f, l);
    params.Add(f);
    params.Add(l);
    points.Add(curve.IsNull() ? gp_Pnt() : curve->Value(f));
    points.Add(curve.IsNull() ? gp_Pnt() : curve->Value(l));
    CArray<TopoDS_Edge> out;
    const auto splitter = selection.FromPCurve ? &COCCGeometry::BuildEdgeFromPCurve
                                               : &COCCGeometry::RebuildEdgeWithNewVertices;
    (worker.*splitter)(face, faceNumber, wireNumber, selection.SplitterIndex, edge, out, params,
                       points, Opposite(wire, edge));
    std::vector<TopoDS_Edge> pieces;
    for (int i = 0; i < out.GetSize(); ++i) pieces.push_back(out[i]);
    return pieces;
}

// The (u, v) of an edge's p-curve on `face` at its first or last parameter.
gp_Pnt2d PCurveEnd(const TopoDS_Edge& edge, const TopoDS_Face& face, bool last) {
    double f = 0.0, l = 0.0;
    Handle(Geom2d_Curve) c = BRep_Tool::CurveOnSurface(edge, face, f, l);
    if (c.IsNull()) return gp_Pnt2d(DBL_MAX, DBL_MAX);
    return c->Value(last ? l : f);
}

// Wire fix of a rebuilt wire on its face.
TopoDS_Wire FixWire(const TopoDS_Wire& wire, const TopoDS_Face& face, double precision) {
    ShapeFix_Wire fix(wire, face, precision);
    fix.FixClosed(-1);
    fix.FixReorder();
    fix.FixSelfIntersection();
    fix.Perform();
    return fix.Wire();
}

// Chains several pieces of one edge into the wire builder, nearest entry point first.
// Returns false when the builder reported a disconnected wire.
bool ChainPieces(BRepBuilderAPI_MakeWire& builder, int& added,
                 const std::vector<TopoDS_Edge>& pieces, const TopoDS_Face& face,
                 const TopoDS_Wire& wire, TopoDS_Edge& lastAdded) {
    const bool wireReversed = wire.Orientation() == TopAbs_REVERSED;
    // The end a piece enters by, and the one it leaves by.
    auto entersAtLast = [&](const TopoDS_Edge& piece) {
        const bool pieceReversed = piece.Orientation() == TopAbs_REVERSED;
        return wireReversed != pieceReversed;
    };
    const TopoDS_Edge& from = added > 0 ? lastAdded : pieces.front();
    gp_Pnt2d current =
        PCurveEnd(from, face, !(wireReversed && from.Orientation() == TopAbs_FORWARD));
    std::vector<bool> used(pieces.size(), false);
    for (size_t round = 0; round < pieces.size(); ++round) {
        int pick = -1;
        if (added == 0) {
            pick = 0;
        } else {
            double best = DBL_MAX;
            for (size_t i = 0; i < pieces.size(); ++i) {
                if (used[i]) continue;
                const double d =
                    PCurveEnd(pieces[i], face, entersAtLast(pieces[i])).Distance(current);
                if (d < best) best = d, pick = static_cast<int>(i);
            }
        }
        if (pick < 0) break;
        const TopoDS_Edge& piece = pieces[static_cast<size_t>(pick)];
        used[static_cast<size_t>(pick)] = true;
        builder.Add(piece);
        if (builder.Error() == BRepBuilderAPI_DisconnectedWire) return false;
        ++added;
        lastAdded = piece;
        current = PCurveEnd(piece, face, !entersAtLast(piece));
    }
    return true;
}

// The selection of the legacy shape preparation: required points of CAD shape `shapeIndex`
// and point size assignments of object `index`, pieces with new vertices, progress per face.
legacy_internal::EdgeSplitSelection PreparationOf(int index, int shapeIndex) {
    legacy_internal::EdgeSplitSelection selection;
    selection.Owner = shapeIndex;
    selection.SizeObject = index;
    selection.SplitterIndex = index;
    selection.FromPCurve = false;
    selection.Progress = true;
    selection.LogName = "Legacy shape preparation";
    return selection;
}

}  // namespace

namespace legacy_internal {

std::vector<int> MatchSewnFaces(const TopoDS_Shape& input, const TopoDS_Shape& sewn) {
    auto centres = [](const TopoDS_Shape& shape) {
        std::vector<Vec3f> out;
        for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
            GProp_GProps props;
            BRepGProp::SurfaceProperties(f.Current(), props);
            const gp_Pnt c = props.CentreOfMass();
            out.emplace_back(c.X(), c.Y(), c.Z());
        }
        return out;
    };
    const std::vector<Vec3f> a = centres(input);
    ANNTree* tree = ANNTtool::MakeAnnTool(centres(sewn));
    std::vector<int> match(a.size(), 0);
    for (size_t k = 0; k < a.size(); ++k) {
        int m = -1;
        ANNTtool::AnnSearchClosedis(tree, a[k], m);
        match[k] = m + 1;
    }
    ANNTtool::DestroyANNkdtree(tree);
    return match;
}

void RenumberInsidePoints(const std::vector<int>& match, int owner) {
    std::vector<bool> done(static_cast<size_t>(FacetorRestrictPtTable.GetSize()), false);
    for (int k = 1; k <= static_cast<int>(match.size()); ++k) {
        const int m = match[static_cast<size_t>(k) - 1];
        if (m < 1) continue;
        for (int i = 0; i < FacetorRestrictPtTable.GetSize(); ++i) {
            FacetorRestrictPt& r = FacetorRestrictPtTable[i];
            if (done[static_cast<size_t>(i)] || r.ObjectIndex != owner || r.FaceNumber != k ||
                r.Kind != 2)
                continue;
            r.FaceNumber = m;
            done[static_cast<size_t>(i)] = true;
        }
    }
}

void RenumberLegacyFaceRecords(const TopoDS_Shape& input, const TopoDS_Shape& sewn, int shapeIndex,
                               int objectIndex) {
    const std::vector<int> match = MatchSewnFaces(input, sewn);
    LegacyFaceIdTable.SetSize(static_cast<int>(match.size()));
    for (size_t k = 0; k < match.size(); ++k) LegacyFaceIdTable[static_cast<int>(k)] = match[k];
    RenumberInsidePoints(match, shapeIndex);
    std::vector<bool> faceDone(static_cast<size_t>(AssignTriangleSizeTable.GetSize()), false);
    std::vector<bool> vertexDone(faceDone.size(), false);
    for (int k = 1; k <= static_cast<int>(match.size()); ++k) {
        const int m = match[static_cast<size_t>(k) - 1];
        if (m < 1) continue;
        for (int i = 0; i < AssignTriangleSizeTable.GetSize(); ++i) {
            AssignTriangleSize& s = AssignTriangleSizeTable[i];
            if (s.ObjectIndex != objectIndex) continue;
            const size_t at = static_cast<size_t>(i);
            // Face numbers of assignments count from 1.
            if (!faceDone[at] && s.EdgeIndex == -1 && s.FaceIndex == k) {
                s.FaceIndex = m;
                faceDone[at] = true;
            } else if (!vertexDone[at] && s.IsPointRecord() && s.HostRefs[2] == objectIndex &&
                       s.HostRefs[1] == k) {
                s.HostRefs[1] = m;
                vertexDone[at] = true;
            }
        }
    }
}

TopoDS_Shape SewShapeWithSplitEdges(COCCGeometry& worker, const TopoDS_Shape& shape,
                                    double tolerance, const EdgeSplitSelection& selection) {
    // 2.
    BRepBuilderAPI_Sewing sewing(tolerance, true, true, true, false);
    int n = 0;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) ++n;
    // 3. Each face rebuilt from its wires.
    int k = 0;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
        ++k;
        if (selection.Progress) StepTo(k * 100 / n);
        // Wires and edges are read from the forward face, so that their orientations are
        // their own in the face; the rebuilt face takes the face's orientation back.
        const TopAbs_Orientation orientation = f.Current().Orientation();
        TopoDS_Face face = TopoDS::Face(f.Current().Oriented(TopAbs_FORWARD));
        // The builder starts from the bare face: its surface and location, none of its wires.
        BRepBuilderAPI_MakeFace faceBuilder(TopoDS::Face(face.EmptyCopied()));
        bool faceChanged = false;
        int e = 0, w = 0;
        for (TopExp_Explorer wx(face, TopAbs_WIRE); wx.More(); wx.Next()) {
            ++w;
            const TopoDS_Wire& wire = TopoDS::Wire(wx.Current());
            BRepBuilderAPI_MakeWire wireBuilder;
            int added = 0;
            TopoDS_Edge lastAdded;
            bool split = false, disconnected = false;
            const int before = e;
            for (TopExp_Explorer ex(wire, TopAbs_EDGE); ex.More() && !disconnected; ex.Next()) {
                ++e;
                const TopoDS_Edge& edge = TopoDS::Edge(ex.Current());
                const std::vector<TopoDS_Edge> pieces =
                    EdgePieces(worker, face, wire, edge, selection, selection.SizeObject, k, w, e);
                if (pieces.size() == 1) {
                    wireBuilder.Add(edge);
                    if (wireBuilder.Error() == BRepBuilderAPI_DisconnectedWire) {
                        disconnected = true;
                    } else {
                        ++added;
                        lastAdded = edge;
                    }
                } else if (pieces.size() > 1) {
                    split = true;
                    disconnected = !ChainPieces(wireBuilder, added, pieces, face, wire, lastAdded);
                } else {
                    WriteLogToFCPFromView(
                        CString((std::string(selection.LogName) + ": edge " + std::to_string(e) +
                                 " of face " + std::to_string(k) + " gave no piece; left out")
                                    .c_str()));
                }
            }
            if (disconnected) {
                // 4. The fallback chains the pieces of the whole wire from both ends.
                e = before;
                bool rebuilt = false;
                split = false;
                const TopoDS_Wire fallback =
                    RebuildSplitWire(worker, face, wire, selection, k, w, e, split, rebuilt);
                if (split && rebuilt) {
                    faceBuilder.Add(FixWire(fallback, face, 0.01));
                    faceChanged = true;
                } else {
                    faceBuilder.Add(wire);
                }
            } else if (split && wireBuilder.IsDone()) {
                // 5.
                // The pieces were chained as the wire runs: the new wire already has its
                // direction, and is added as it is.
                faceBuilder.Add(FixWire(wireBuilder.Wire(), face, 0.0001));
                faceChanged = true;
            } else {
                faceBuilder.Add(wire);
            }
        }
        if (faceChanged && faceBuilder.IsDone()) face = faceBuilder.Face();
        sewing.Add(face.Oriented(orientation));
    }
    sewing.Perform();
    return sewing.SewedShape();
}

TopoDS_Wire RebuildSplitWire(COCCGeometry& worker, const TopoDS_Face& face, const TopoDS_Wire& wire,
                             const EdgeSplitSelection& selection, int faceNumber, int wireNumber,
                             int& edgeNumber, bool& split, bool& rebuilt) {
    // 1. Pieces of every edge, in the wire's order (required points only).
    std::vector<TopoDS_Edge> entries;
    int edges = 0;
    for (TopExp_Explorer ex(wire, TopAbs_EDGE); ex.More(); ex.Next()) {
        ++edges;
        ++edgeNumber;
        const std::vector<TopoDS_Edge> pieces =
            EdgePieces(worker, face, wire, TopoDS::Edge(ex.Current()), selection, -1, faceNumber,
                       wireNumber, edgeNumber);
        entries.insert(entries.end(), pieces.begin(), pieces.end());
    }
    // 2.
    if (static_cast<int>(entries.size()) == edges || entries.empty()) return wire;
    // 3. Grow the chain at both ends, nearest free p-curve end first.
    split = true;
    BRepBuilderAPI_MakeWire builder;
    std::vector<bool> used(entries.size(), false);
    builder.Add(entries[0]);
    used[0] = true;
    gp_Pnt2d ends[2] = {PCurveEnd(entries[0], face, false), PCurveEnd(entries[0], face, true)};
    for (;;) {
        bool grown[2] = {false, false};
        bool tried = false;
        for (int side = 0; side < 2; ++side) {
            int pick = -1;
            bool atLast = false;
            double best = DBL_MAX;
            for (size_t i = 0; i < entries.size(); ++i) {
                if (used[i]) continue;
                for (bool last : {false, true}) {
                    const double d = PCurveEnd(entries[i], face, last).Distance(ends[side]);
                    if (d < best) best = d, pick = static_cast<int>(i), atLast = last;
                }
            }
            if (pick < 0) continue;
            tried = true;
            builder.Add(entries[static_cast<size_t>(pick)]);
            if (builder.Error() == BRepBuilderAPI_DisconnectedWire) continue;
            used[static_cast<size_t>(pick)] = true;
            ends[side] = PCurveEnd(entries[static_cast<size_t>(pick)], face, !atLast);
            grown[side] = true;
        }
        if (!tried || (!grown[0] && !grown[1])) break;
    }
    // 4.
    if (!builder.IsDone()) return wire;
    rebuilt = true;
    return builder.Wire();
}

}  // namespace legacy_internal

TopoDS_Shape COCCGeometry::SewObjectShapeWithRequiredVertices(CArray<CSurfaceData*>& objects,
                                                              int index, double tolerance,
                                                              bool /*flag*/) {
    // 1. Gate: part objects with a CAD shape only.
    CSurfaceData* object = objects[index];
    if (object->m_DomainCode >= 0 || object->m_ShapeIndex == -1) return TopoDS_Shape();
    const int shapeIndex = object->m_ShapeIndex;
    const TopoDS_Shape shape = ObjectShapeTable[shapeIndex];
    // 2. and 3.
    const TopoDS_Shape sewn = legacy_internal::SewShapeWithSplitEdges(
        *this, shape, tolerance, PreparationOf(index, shapeIndex));
    // 4. to 7.
    legacy_internal::RenumberLegacyFaceRecords(shape, sewn, shapeIndex, index);
    return sewn;
}

TopoDS_Wire COCCGeometry::RebuildWireWithRequiredVertices(
    CArray<CSurfaceData*>& /*objects*/, int index, double /*tolerance*/, bool /*flag*/,
    const TopoDS_Face& face, const TopoDS_Wire& wire, int shapeIndex, int faceNumber,
    int wireNumber, int& edgeNumber, bool& split, bool& rebuilt) {
    return legacy_internal::RebuildSplitWire(*this, face, wire, PreparationOf(index, shapeIndex),
                                             faceNumber, wireNumber, edgeNumber, split, rebuilt);
}

void COCCGeometry::RebuildEdgeWithNewVertices(const TopoDS_Face& face, int, int, int,
                                              const TopoDS_Edge& edge, CArray<TopoDS_Edge>& out,
                                              CArray<double>& params, CArray<gp_Pnt>& /*points*/,
                                              bool reversed) {
    const std::vector<double> ranked = RankedParameters(params, reversed);
    // 2. Points on the edge: through its curve when it is same-parameter, else through the
    // face's surface at its p-curve.
    Handle(Geom_Curve) curve;
    Handle(Geom2d_Curve) pcurve;
    Handle(Geom_Surface) surface;
    TopLoc_Location location;
    double f = 0.0, l = 0.0;
    const bool sameParameter = BRep_Tool::SameParameter(edge);
    if (sameParameter) {
        curve = BRep_Tool::Curve(edge, location, f, l);
        if (curve.IsNull()) return;
    } else {
        if (!ShapeAnalysis_Edge().PCurve(edge, face, pcurve, f, l, true)) return;
        surface = BRep_Tool::Surface(face, location);
    }
    auto pointAt = [&](double t) {
        const gp_Pnt p = sameParameter ? curve->Value(t)
                                       : surface->Value(pcurve->Value(t).X(), pcurve->Value(t).Y());
        return p.Transformed(location.Transformation());
    };
    // 3. One piece per pair of neighbouring ranks.
    Handle(ShapeAnalysis_TransferParametersProj) transfer =
        new ShapeAnalysis_TransferParametersProj(edge, face);
    transfer->SetMaxTolerance(1e-7);
    BRep_Builder builder;
    const TopoDS_Edge forward = TopoDS::Edge(edge.Oriented(TopAbs_FORWARD));
    for (size_t s = 0; s + 1 < ranked.size(); ++s) {
        const double start = std::min(ranked[s], ranked[s + 1]);
        const double end = std::max(ranked[s], ranked[s + 1]);
        const TopoDS_Vertex v1 = BRepBuilderAPI_MakeVertex(pointAt(start));
        const TopoDS_Vertex v2 = BRepBuilderAPI_MakeVertex(pointAt(end));
        ShapeBuild_Edge build;
        TopoDS_Edge piece =
            build.CopyReplaceVertices(forward, TopoDS::Vertex(v1.Oriented(TopAbs_FORWARD)),
                                      TopoDS::Vertex(v2.Oriented(TopAbs_REVERSED)));
        build.CopyPCurves(piece, edge);
        transfer->TransferRange(piece, start, end, true);
        builder.SameRange(piece, false);
        builder.SameParameter(piece, false);
        out.Add(TopoDS::Edge(piece.Oriented(edge.Orientation())));
    }
}

void COCCGeometry::BuildEdgeFromPCurve(const TopoDS_Face& face, int, int, int,
                                       const TopoDS_Edge& edge, CArray<TopoDS_Edge>& out,
                                       CArray<double>& params, CArray<gp_Pnt>& /*points*/,
                                       bool reversed) {
    const std::vector<double> ranked = RankedParameters(params, reversed);
    double f = 0.0, l = 0.0;
    Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, f, l);
    if (pcurve.IsNull()) return;
    Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
    for (size_t s = 0; s + 1 < ranked.size(); ++s) {
        const double start = std::min(ranked[s], ranked[s + 1]);
        const double end = std::max(ranked[s], ranked[s + 1]);
        Handle(Geom2d_Curve) trimmed = new Geom2d_TrimmedCurve(pcurve, start, end);
        BRepBuilderAPI_MakeEdge make(trimmed, surface, start, end);
        if (!make.IsDone()) {
            // A piece that cannot be built is left out, never replaced by its neighbour.
            WriteLogToFCPFromView(CString(("Legacy shape preparation: piece " +
                                           std::to_string(s + 1) + " of an edge not built")
                                              .c_str()));
            continue;
        }
        TopoDS_Edge piece = make.Edge();
        ShapeBuild_Edge().BuildCurve3d(piece);
        out.Add(TopoDS::Edge(piece.Oriented(edge.Orientation())));
    }
}

void COCCGeometry::MarkTouchingPartFaces(double a, double b, double tolerance, double& out) {
    const int last = std::min(LegacyLastSlot, kLegacySlotCount - 1);
    // The faces of each slot in explorer order; the flags follow that order.
    std::vector<std::vector<TopoDS_Shape>> faces(static_cast<size_t>(std::max(last + 1, 0)));
    for (int i = 0; i <= last; ++i) {
        LegacyObjectSlot& slot = LegacyObjectSlots[i];
        for (TopExp_Explorer f(slot.Shape, TopAbs_FACE); f.More(); f.Next())
            faces[static_cast<size_t>(i)].push_back(f.Current());
        const size_t count = std::max(faces[static_cast<size_t>(i)].size(),
                                      static_cast<size_t>(slot.FaceMap.Extent()));
        slot.CadFaceFlags.assign(count, 0);
    }
    auto boxOf = [](const TopoDS_Shape& face) {
        Bnd_Box box;
        BRepBndLib::Add(face, box, true);
        return box;
    };
    for (int i = 0; i <= last; ++i) {
        if (LegacyObjectSlots[i].TypeCode >= 0) continue;
        const std::vector<TopoDS_Shape>& mine = faces[static_cast<size_t>(i)];
        for (size_t fi = 0; fi < mine.size(); ++fi) {
            const Bnd_Box box = boxOf(mine[fi]);
            for (int j = i + 1; j <= last; ++j) {
                if (LegacyObjectSlots[j].TypeCode >= 0) continue;
                const std::vector<TopoDS_Shape>& theirs = faces[static_cast<size_t>(j)];
                for (size_t g = 0; g < theirs.size(); ++g) {
                    StepTo(static_cast<int>(g * 100 / theirs.size()));
                    if (box.IsOut(boxOf(theirs[g]))) continue;
                    BRepExtrema_DistShapeShape distance(mine[fi], theirs[g], Extrema_ExtFlag_MINMAX,
                                                        Extrema_ExtAlgo_Grad);
                    if (!distance.IsDone() || distance.Value() > tolerance) continue;
                    LegacyObjectSlots[i].CadFaceFlags[fi] = 1;
                    LegacyObjectSlots[j].CadFaceFlags[g] = 1;
                    out = a * b;
                }
            }
        }
    }
}
