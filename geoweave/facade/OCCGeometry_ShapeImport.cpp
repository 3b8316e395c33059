// COCCGeometry: Open CASCADE shapes become CAD objects of the model. Each body (solid, free
// shell, or the free faces together) becomes one CSurfaceData without mesh that addresses its
// shape, face map and edge map in the model's tables by its CAD shape index; its faces carry
// the display triangulation that also gives the model bounds.
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepGProp.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Poly_Triangulation.hxx>
#include <Precision.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "corvane/SurfaceData.h"
#include "facade/internal/CadObjectRegistration.h"
#include "facade/internal/DisplayMesh.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "geoweave/CadImportMeasures.h"
#include "geoweave/ShapeHealing.h"
#include "trellis/ThreadBudget.h"

int ShapeDefectStatus = 0;
CComPtr<IForgeProgress> GeometryProgressIndicator;
int GeometryProgressPercent = 0;

namespace {

// Display deflection relative to the model size, so that large models stay light.
constexpr double kDeflectionPerDiagonal = 1.0 / 3000.0;
// The IGES sewing tolerance relative to the shape's size.
constexpr double kSewingPerDiagonal = 1.0 / 1000.0;
// The deflections of the two trial meshes that predict a face's count, relative to its size.
constexpr double kTrialPerFaceSize = 1.0 / 20.0;
constexpr double kTrialStep = 4.0;

// Triangles of the face's display mesh at `deflection` and the display angle.
int DisplayTriangles(const TopoDS_Face& face, double deflection) {
    BRepMesh_IncrementalMesh(face, deflection, false, 0.5, false);
    TopLoc_Location placement;
    const Handle(Poly_Triangulation)& mesh = BRep_Tool::Triangulation(face, placement);
    return mesh.IsNull() ? 0 : mesh->NbTriangles();
}

// Running bounds of one import, in the order the box widening takes them.
struct Bounds {
    double xmax = -DBL_MAX, xmin = DBL_MAX, ymax = -DBL_MAX, ymin = DBL_MAX, zmax = -DBL_MAX,
           zmin = DBL_MAX;

    void Widen(const Bnd_Box& box) {
        if (box.IsVoid()) return;
        double x0, y0, z0, x1, y1, z1;
        box.Get(x0, y0, z0, x1, y1, z1);
        xmin = std::fmin(xmin, x0), ymin = std::fmin(ymin, y0), zmin = std::fmin(zmin, z0);
        xmax = std::fmax(xmax, x1), ymax = std::fmax(ymax, y1), zmax = std::fmax(zmax, z1);
    }
};

// The box of `shape` over its triangulation where it has one, without gap.
Bnd_Box ShapeBox(const TopoDS_Shape& shape) {
    Bnd_Box box;
    BRepBndLib::Add(shape, box, true);
    box.SetGap(0.0);
    return box;
}

// The diagonal of the box of `shape`; 0 for an empty box.
double ShapeDiagonal(const TopoDS_Shape& shape) {
    const Bnd_Box box = ShapeBox(shape);
    return box.IsVoid() ? 0.0 : std::sqrt(box.SquareExtent());
}

// What one import call has met so far, across its objects.
struct ImportWalk {
    TopTools_IndexedMapOfShape solidsMet, shellsTaken, wiresMet, verticesMet;
};

// One body's faces and edges, numbered in the order the walk first meets them.
struct BodyMaps {
    TopTools_IndexedMapOfShape faces, edges;
};

// Adds a new face with its wires, edges and vertices (explorers compose orientations).
void CollectFace(const TopoDS_Shape& face, ImportWalk& walk, BodyMaps& maps) {
    if (maps.faces.Contains(face)) return;
    maps.faces.Add(face);
    for (TopExp_Explorer w(face, TopAbs_WIRE); w.More(); w.Next()) {
        if (walk.wiresMet.Contains(w.Current())) continue;
        walk.wiresMet.Add(w.Current());
        for (TopExp_Explorer e(w.Current(), TopAbs_EDGE); e.More(); e.Next()) {
            if (maps.edges.Contains(e.Current())) continue;
            maps.edges.Add(e.Current());
            for (TopExp_Explorer v(e.Current(), TopAbs_VERTEX); v.More(); v.Next()) {
                walk.verticesMet.Add(v.Current());
            }
        }
    }
}

// Adds the faces of a shell that no earlier object of the call has taken.
void CollectShell(const TopoDS_Shape& shell, ImportWalk& walk, BodyMaps& maps) {
    if (walk.shellsTaken.Contains(shell)) return;
    walk.shellsTaken.Add(shell);
    for (TopExp_Explorer f(shell, TopAbs_FACE); f.More(); f.Next())
        CollectFace(f.Current(), walk, maps);
}

// True when `body` is the body number of some listed entry.
bool IsListed(int body, CArray<int>& indices, CArray<int>& bodyNumbers) {
    for (int k = 0; k < indices.GetSize(); ++k) {
        if (bodyNumbers[indices[k]] == body) return true;
    }
    return false;
}

// The adaptive area rule's relative tolerance where it stands in for the fixed one. The areas
// size estimates and shares, so a millionth is far below what they resolve.
constexpr double kAdaptiveAreaTolerance = 1e-6;
// Boundary spans up to which the adaptive rule is the cheaper one on a spline face.
constexpr int kAdaptiveAreaBoundarySpans = 16;

// The spans of a face's boundary in its parameter plane: one per p-curve, or its knot spans
// where it is a spline.
int BoundarySpans(const TopoDS_Face& face) {
    int spans = 0;
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
        double first = 0.0, last = 0.0;
        Handle(Geom2d_Curve) curve =
            BRep_Tool::CurveOnSurface(TopoDS::Edge(e.Current()), face, first, last);
        while (!curve.IsNull() && curve->IsKind(STANDARD_TYPE(Geom2d_TrimmedCurve)))
            curve = Handle(Geom2d_TrimmedCurve)::DownCast(curve)->BasisCurve();
        const Handle(Geom2d_BSplineCurve) spline = Handle(Geom2d_BSplineCurve)::DownCast(curve);
        spans += spline.IsNull() ? 1 : spline->NbKnots() - 1;
    }
    return spans;
}

// The area of one face. Open CASCADE's fixed Gauss rule integrates each knot span of a spline
// surface against each span of the boundary, which on a spline of several spans bounded by a
// few simple p-curves costs ten times what its adaptive rule does (and is the less exact of
// the two); where the boundary itself has many spans, the adaptive rule refines along all of
// them and the fixed one is the cheaper.
double FaceArea(const TopoDS_Shape& shape) {
    GProp_GProps props;
    const TopoDS_Face& face = TopoDS::Face(shape);
    const BRepAdaptor_Surface surface(face, false);
    const bool manySpans = surface.GetType() == GeomAbs_BSplineSurface &&
                           surface.NbUIntervals(GeomAbs_CN) * surface.NbVIntervals(GeomAbs_CN) > 1;
    if (manySpans && BoundarySpans(face) <= kAdaptiveAreaBoundarySpans)
        BRepGProp::SurfaceProperties(face, props, kAdaptiveAreaTolerance);
    else
        BRepGProp::SurfaceProperties(face, props);
    return std::fabs(props.Mass());
}

// Area per face in map order and their sum; volume of the stored shape unless the loads skip
// it (CadVolumeScope); shortest edge. The faces' areas are integrated side by side within the
// job's threads (a spline face's integration is the larger part of a small part's import) and
// summed in map order, as one after another would.
void MeasureObject(CSurfaceData* object, const TopoDS_Shape& stored,
                   const TopTools_IndexedMapOfShape& faces,
                   const TopTools_IndexedMapOfShape& edges) {
    std::vector<double> areas(static_cast<size_t>(faces.Extent()));
    RunSideBySide(static_cast<unsigned int>(areas.size()), [&](unsigned int i) {
        areas[i] = FaceArea(faces.FindKey(static_cast<int>(i) + 1));
    });
    object->m_Area = 0.0;
    for (double area : areas) {
        object->m_FaceAreaList.Add(area);
        object->m_Area += area;
    }
    if (CadVolumeScope::Measured()) {
        GProp_GProps volume;
        BRepGProp::VolumeProperties(stored, volume);
        object->m_Volume = std::fabs(volume.Mass());
    }
    for (int e = 1; e <= edges.Extent(); ++e) {
        GProp_GProps props;
        BRepGProp::LinearProperties(edges.FindKey(e), props);
        if (e == 1 || props.Mass() < object->m_MinCadEdgeLength) {
            object->m_MinCadEdgeLength = props.Mass();
        }
    }
}

// Everything one import call shares between its objects.
struct ImportCall {
    COCCGeometry& worker;
    CArray<CSurfaceData*>& objects;
    int domainCode;
    double deflection;
    Bounds bounds;
    ImportWalk walk;
    const std::vector<TopoDS_Shape>* validPieces;  // null: extracted as the bodies come
};

// The shape an object stores: the body itself, or its valid pieces after a checker fault
// (given by the caller at the body's position `slot` in the import's body order, else
// extracted here).
TopoDS_Shape StoredShape(COCCGeometry& worker, int checkStatus,
                         const std::vector<TopoDS_Shape>* validPieces, const TopoDS_Shape& body,
                         size_t slot) {
    if (checkStatus == 0) return body;
    if (validPieces != nullptr)
        return slot < validPieces->size() ? (*validPieces)[slot] : TopoDS_Shape();
    return worker.ExtractValidSubShapes(body);
}

TopoDS_Shape StoredShape(ImportCall& call, const TopoDS_Shape& body, size_t slot) {
    return StoredShape(call.worker, ShapeDefectStatus, call.validPieces, body, slot);
}

// Makes, measures and registers one imported object, then triangulates it and widens the
// bounds.
void AddObject(ImportCall& call, const TopoDS_Shape& stored, const BodyMaps& maps, int body) {
    Bounds& b = call.bounds;
    double bounds[6] = {b.xmax, b.xmin, b.ymax, b.ymin, b.zmax, b.zmin};
    facade_internal::CadObjectFields fields;
    fields.Body = body;
    fields.DomainCode = call.domainCode;
    facade_internal::RegisterCadObject(call.worker, call.objects, stored, maps.faces, maps.edges,
                                       fields, call.deflection, bounds);
    b.xmax = bounds[0], b.xmin = bounds[1], b.ymax = bounds[2], b.ymin = bounds[3];
    b.zmax = bounds[4], b.zmin = bounds[5];
}

// Free-edge mode: the edges of free wires and the free edges go to FreeEdgeMap.
void CollectFreeEdges(const TopoDS_Shape& shape, ImportCall& call) {
    for (TopExp_Explorer w(shape, TopAbs_WIRE, TopAbs_FACE); w.More(); w.Next()) {
        call.bounds.Widen(ShapeBox(w.Current()));
        if (call.walk.wiresMet.Contains(w.Current())) continue;
        call.walk.wiresMet.Add(w.Current());
        for (TopExp_Explorer e(w.Current(), TopAbs_EDGE); e.More(); e.Next()) {
            if (FreeEdgeMap.Contains(e.Current())) continue;
            FreeEdgeMap.Add(e.Current());
            FreeEdgePropertyFlags.Add(0);
            for (TopExp_Explorer v(e.Current(), TopAbs_VERTEX); v.More(); v.Next()) {
                call.walk.verticesMet.Add(v.Current());
            }
        }
    }
    for (TopExp_Explorer e(shape, TopAbs_EDGE, TopAbs_WIRE); e.More(); e.Next()) {
        call.bounds.Widen(ShapeBox(e.Current()));
        if (FreeEdgeMap.Contains(e.Current())) continue;
        FreeEdgeMap.Add(e.Current());
        FreeEdgePropertyFlags.Add(0);
    }
}

// The faces outside every shell, as the body they make together.
TopoDS_Compound FreeFaces(const TopoDS_Shape& shape) {
    TopoDS_Compound freeFaces;
    TopoDS_Builder builder;
    builder.MakeCompound(freeFaces);
    for (TopExp_Explorer f(shape, TopAbs_FACE, TopAbs_SHELL); f.More(); f.Next()) {
        builder.Add(freeFaces, f.Current());
    }
    return freeFaces;
}

// Solids, then free shells, then the free faces as one body; returns the last body number.
// Each body has its slot in that order, whether it is taken or not.
int ImportBodies(const TopoDS_Shape& shape, ImportCall& call, bool listedOnly, CArray<int>& indices,
                 CArray<int>& bodyNumbers) {
    int counter = 0;
    size_t slot = 0;
    for (TopExp_Explorer s(shape, TopAbs_SOLID); s.More(); s.Next(), ++slot) {
        const TopoDS_Shape stored = StoredShape(call, s.Current(), slot);
        if (stored.IsNull()) continue;
        // A solid without a face (some files hold one) has nothing to mesh; as a body it would
        // only fail its meshing and spoil the imprint of every body it seems to touch.
        if (!TopExp_Explorer(s.Current(), TopAbs_FACE).More()) continue;
        const int body = ++counter;
        if (listedOnly && !IsListed(body, indices, bodyNumbers)) continue;
        BodyMaps maps;
        if (!call.walk.solidsMet.Contains(s.Current())) {
            call.walk.solidsMet.Add(s.Current());
            for (TopExp_Explorer sh(s.Current(), TopAbs_SHELL); sh.More(); sh.Next()) {
                CollectShell(sh.Current(), call.walk, maps);
            }
        }
        AddObject(call, stored, maps, body);
    }

    TopExp_Explorer freeShells(shape, TopAbs_SHELL, TopAbs_SOLID);
    if (freeShells.More()) {
        // Listed-only imports number all free shells together as one body.
        const int shared = listedOnly ? ++counter : 0;
        const bool take = !listedOnly || IsListed(shared, indices, bodyNumbers);
        for (size_t k = slot; take && freeShells.More(); freeShells.Next(), ++k) {
            const TopoDS_Shape& shell = freeShells.Current();
            if (call.walk.shellsTaken.Contains(shell)) continue;
            const TopoDS_Shape stored = StoredShape(call, shell, k);
            if (stored.IsNull()) continue;
            const int body = listedOnly ? shared : ++counter;
            BodyMaps maps;
            CollectShell(shell, call.walk, maps);
            AddObject(call, stored, maps, body);
        }
    }
    for (TopExp_Explorer sh(shape, TopAbs_SHELL, TopAbs_SOLID); sh.More(); sh.Next()) ++slot;

    const TopoDS_Compound freeFaces = FreeFaces(shape);
    BodyMaps faceMaps;
    for (TopoDS_Iterator f(freeFaces); f.More(); f.Next()) {
        CollectFace(f.Value(), call.walk, faceMaps);
    }
    if (faceMaps.faces.Extent() > 0) {
        const int body = ++counter;
        if (!listedOnly || IsListed(body, indices, bodyNumbers)) {
            AddObject(call, StoredShape(call, freeFaces, slot), faceMaps, body);
        }
    }
    return counter;
}

// The sizes of the caller's array and the model's tables when an import starts; an import
// that throws is undone to them, so that a body that fails half-way leaves nothing behind.
class ImportUndo {
public:
    explicit ImportUndo(CArray<CSurfaceData*>& objects)
        : m_objects(objects),
          m_objectCount(objects.GetSize()),
          m_shapeCount(ObjectShapeTable.GetSize()),
          m_faceMapCount(ObjectFaceMapTable.GetSize()),
          m_edgeMapCount(ObjectEdgeMapTable.GetSize()),
          m_freeEdgeCount(FreeEdgeMap.Extent()),
          m_freeFlagCount(FreeEdgePropertyFlags.GetSize()) {}

    void Undo() {
        for (int k = m_objectCount; k < m_objects.GetSize(); ++k) delete m_objects[k];
        m_objects.SetSize(m_objectCount);
        ObjectShapeTable.SetSize(m_shapeCount);
        ObjectFaceMapTable.SetSize(m_faceMapCount);
        ObjectEdgeMapTable.SetSize(m_edgeMapCount);
        while (FreeEdgeMap.Extent() > m_freeEdgeCount) FreeEdgeMap.RemoveLast();
        FreeEdgePropertyFlags.SetSize(m_freeFlagCount);
    }

private:
    CArray<CSurfaceData*>& m_objects;
    int m_objectCount, m_shapeCount, m_faceMapCount, m_edgeMapCount, m_freeEdgeCount,
        m_freeFlagCount;
};

}  // namespace

int COCCGeometry::ImportShapeObjects(CArray<CSurfaceData*>& objects, TopoDS_Shape shape,
                                     double& xmin, double& xmax, double& ymin, double& ymax,
                                     double& zmin, double& zmax, int domainCode, bool listedOnly,
                                     CArray<int>& listIndices, CArray<int>& listBodyNumbers,
                                     bool freeEdges) {
    // 1. P-curves that disagree with their edges (as some CAD systems write them) are made
    // again first, then faces of no area are dropped and bodies written as loose faces are
    // sewn, so that the checker and everything after it see sound bodies. 2. The
    // checker's verdict on the whole shape decides whether bodies are cut to their valid
    // pieces (as the bodies come).
    shape = RepairLoadedShape(shape);
    const int status = shape.IsNull() ? 0 : GetShapeCheckStatus(shape);
    return ImportCheckedShapeObjects(objects, shape, status, nullptr, xmin, xmax, ymin, ymax, zmin,
                                     zmax, domainCode, listedOnly, listIndices, listBodyNumbers,
                                     freeEdges);
}

int COCCGeometry::ImportCheckedShapeObjects(CArray<CSurfaceData*>& objects,
                                            const TopoDS_Shape& shape, int checkStatus,
                                            const std::vector<TopoDS_Shape>* validPieces,
                                            double& xmin, double& xmax, double& ymin, double& ymax,
                                            double& zmin, double& zmax, int domainCode,
                                            bool listedOnly, CArray<int>& listIndices,
                                            CArray<int>& listBodyNumbers, bool freeEdges) {
    // Fresh bounds, and one deflection for every object of the call.
    ShapeDefectStatus = checkStatus;
    ImportCall call{*this, objects, domainCode, 0.0, Bounds(), ImportWalk(), validPieces};
    int result = 0;
    if (!shape.IsNull()) {
        call.deflection =
            std::fmax(ShapeDiagonal(shape) * kDeflectionPerDiagonal, Precision::Confusion());
        ImportUndo undo(objects);
        try {
            if (freeEdges) {
                CollectFreeEdges(shape, call);
            } else {
                result = ImportBodies(shape, call, listedOnly, listIndices, listBodyNumbers);
            }
        } catch (...) {
            undo.Undo();
            throw;
        }
    }
    const Bounds& b = call.bounds;
    xmin = b.xmin, xmax = b.xmax, ymin = b.ymin, ymax = b.ymax, zmin = b.zmin, zmax = b.zmax;
    return result;
}

std::vector<TopoDS_Shape> COCCGeometry::ExtractValidBodyPieces(const TopoDS_Shape& shape) {
    std::vector<TopoDS_Shape> pieces;
    for (TopExp_Explorer s(shape, TopAbs_SOLID); s.More(); s.Next()) {
        pieces.push_back(ExtractValidSubShapes(s.Current()));
    }
    for (TopExp_Explorer sh(shape, TopAbs_SHELL, TopAbs_SOLID); sh.More(); sh.Next()) {
        pieces.push_back(ExtractValidSubShapes(sh.Current()));
    }
    const TopoDS_Compound freeFaces = FreeFaces(shape);
    if (TopoDS_Iterator(freeFaces).More()) pieces.push_back(ExtractValidSubShapes(freeFaces));
    return pieces;
}

std::vector<TopoDS_Shape> COCCGeometry::ImportedBodyShapes(
    const TopoDS_Shape& shape, int checkStatus, const std::vector<TopoDS_Shape>* validPieces) {
    // The walk of ImportBodies without its tables: solids with a face, the free shells not met
    // before, the free faces together.
    std::vector<TopoDS_Shape> bodies;
    if (shape.IsNull()) return bodies;
    size_t slot = 0;
    TopTools_IndexedMapOfShape shellsTaken;
    for (TopExp_Explorer s(shape, TopAbs_SOLID); s.More(); s.Next(), ++slot) {
        for (TopExp_Explorer sh(s.Current(), TopAbs_SHELL); sh.More(); sh.Next())
            shellsTaken.Add(sh.Current());
        const TopoDS_Shape stored = StoredShape(*this, checkStatus, validPieces, s.Current(), slot);
        if (!stored.IsNull() && TopExp_Explorer(s.Current(), TopAbs_FACE).More())
            bodies.push_back(stored);
    }
    for (TopExp_Explorer sh(shape, TopAbs_SHELL, TopAbs_SOLID); sh.More(); sh.Next(), ++slot) {
        if (shellsTaken.Contains(sh.Current())) continue;
        shellsTaken.Add(sh.Current());
        const TopoDS_Shape stored =
            StoredShape(*this, checkStatus, validPieces, sh.Current(), slot);
        if (!stored.IsNull()) bodies.push_back(stored);
    }
    const TopoDS_Compound freeFaces = FreeFaces(shape);
    if (TopoDS_Iterator(freeFaces).More())
        bodies.push_back(StoredShape(*this, checkStatus, validPieces, freeFaces, slot));
    return bodies;
}

void COCCGeometry::CalculateObjectMeshBoundBox(int shapeIndex, double deflection, double& xmax,
                                               double& xmin, double& ymax, double& ymin,
                                               double& zmax, double& zmin) {
    if (shapeIndex == -1) return;
    const TopTools_IndexedMapOfShape& faces = ObjectFaceMapTable[shapeIndex];
    for (int f = 1; f <= faces.Extent(); ++f) {
        const TopoDS_Face& face = TopoDS::Face(faces.FindKey(f));
        BRepMesh_IncrementalMesh(face, facade_internal::DisplayDeflection(face, deflection), false,
                                 0.5, false);
        TopLoc_Location placement;
        const Handle(Poly_Triangulation)& mesh = BRep_Tool::Triangulation(face, placement);
        if (mesh.IsNull()) continue;
        const gp_Trsf& trsf = placement.Transformation();
        for (int t = 1; t <= mesh->NbTriangles(); ++t) {
            int n[3];
            mesh->Triangle(t).Get(n[0], n[1], n[2]);
            for (int node : n) {
                const gp_Pnt p = mesh->Node(node).Transformed(trsf);
                xmax = std::fmax(xmax, p.X()), xmin = std::fmin(xmin, p.X());
                ymax = std::fmax(ymax, p.Y()), ymin = std::fmin(ymin, p.Y());
                zmax = std::fmax(zmax, p.Z()), zmin = std::fmin(zmin, p.Z());
            }
        }
    }
}

TopoDS_Shape COCCGeometry::ExtractValidSubShapes(const TopoDS_Shape& shape) {
    TopoDS_Compound pieces;
    TopoDS_Builder builder;
    builder.MakeCompound(pieces);
    TopTools_IndexedMapOfShape valid, covered;
    for (TopAbs_ShapeEnum kind : {TopAbs_FACE, TopAbs_WIRE, TopAbs_EDGE, TopAbs_VERTEX}) {
        CollectSubShapes(shape, valid, kind, true, false);
    }
    // Coarser pieces come first; what lies inside a piece already taken is not taken again.
    for (int k = 1; k <= valid.Extent(); ++k) {
        const TopoDS_Shape& piece = valid.FindKey(k);
        if (covered.Contains(piece)) continue;
        builder.Add(pieces, piece);
        CollectSubShapes(piece, covered, piece.ShapeType(), true, true);
    }
    return pieces;
}

TopoDS_Shape COCCGeometry::SewFacesIntoSolid(const TopoDS_Shape& shape) {
    const double tolerance = ShapeDiagonal(shape) * kSewingPerDiagonal;
    if (!(tolerance > 0.0)) return shape;
    BRepBuilderAPI_Sewing sewing(tolerance, true, true, true, false);
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
        sewing.Add(TopoDS::Face(f.Current()));
    }
    sewing.Perform();
    const TopoDS_Shape sewn = sewing.SewedShape();
    if (sewn.IsNull()) return shape;
    // The closed shells make the solid. An open shell inside it would make the whole solid
    // fail the shape check, which then takes every body apart into loose faces: it stays
    // beside the solid as a shell of its own.
    BRepBuilderAPI_MakeSolid solid;
    std::vector<TopoDS_Shape> beside;
    bool anyClosed = false;
    for (TopExp_Explorer s(sewn, TopAbs_SHELL); s.More(); s.Next()) {
        if (BRep_Tool::IsClosed(s.Current())) {
            solid.Add(TopoDS::Shell(s.Current()));
            anyClosed = true;
        } else {
            beside.push_back(s.Current());
        }
    }
    if (!anyClosed && beside.empty()) return shape;
    // Faces that sewing left outside every shell stay beside the solid, not lost.
    for (TopExp_Explorer loose(sewn, TopAbs_FACE, TopAbs_SHELL); loose.More(); loose.Next())
        beside.push_back(loose.Current());
    if (beside.empty()) return solid.Solid();
    TopoDS_Compound result;
    TopoDS_Builder builder;
    builder.MakeCompound(result);
    if (anyClosed) builder.Add(result, solid.Solid());
    for (const TopoDS_Shape& piece : beside) builder.Add(result, piece);
    return result;
}

namespace facade_internal {

double DisplayDeflection(const TopoDS_Face& face, double deflection, double budget) {
    // A plane, a quadric or a torus gets a few thousand triangles at most at any deflection a
    // model of its size gives it.
    switch (BRepAdaptor_Surface(face, false).GetType()) {
        case GeomAbs_Plane:
        case GeomAbs_Cylinder:
        case GeomAbs_Cone:
        case GeomAbs_Sphere:
        case GeomAbs_Torus:
            return deflection;
        default:
            break;
    }
    Bnd_Box box;
    BRepBndLib::Add(face, box, false);
    if (box.IsVoid()) return deflection;
    const double coarse = kTrialPerFaceSize * std::sqrt(box.SquareExtent());
    const double fine = coarse / kTrialStep;
    if (!(fine > deflection)) return deflection;  // a small face: a few triangles at most
    const TopoDS_Face trial = TopoDS::Face(BRepBuilderAPI_Copy(face, false, false).Shape());
    const double first = std::max(DisplayTriangles(trial, coarse), 1);
    // Far within the budget even if the count went as the inverse of the deflection: the
    // finer trial is not needed.
    if (first * (coarse / deflection) <= budget / kTrialStep) return deflection;
    const double second = std::max(DisplayTriangles(trial, fine), 1);
    // The count goes as a power of the deflection: about -1 on a doubly curved face, -1/2 on a
    // singly curved one, 0 on a plane, whose boundary alone sets it.
    const double power = std::max(std::log(second / first) / std::log(kTrialStep), 0.0);
    const double predicted = second * std::pow(fine / deflection, power);
    if (!(predicted > budget) || !(power > 0)) return deflection;
    return fine * std::pow(second / budget, 1.0 / power);
}

CSurfaceData* RegisterCadObject(COCCGeometry& worker, CArray<CSurfaceData*>& objects,
                                const TopoDS_Shape& stored, const TopTools_IndexedMapOfShape& faces,
                                const TopTools_IndexedMapOfShape& edges,
                                const CadObjectFields& fields, double deflection,
                                double bounds[6]) {
    // Measuring may throw on a damaged body: the object is freed unless it was handed over.
    auto made = std::make_unique<CSurfaceData>();
    CSurfaceData* object = made.get();
    object->m_State = CSurfaceData::kCadNotMeshed;
    object->m_GroupNumber = fields.Body;
    object->m_DomainCode = fields.DomainCode;
    object->m_SourceKind = fields.SourceKind;
    object->m_bSelected = 0;
    object->m_bVisible = 1;
    MeasureObject(object, stored, faces, edges);
    object->m_FaceSelectedCount = faces.Extent();
    object->m_pFaceSelected = new bool[faces.Extent()]();
    object->m_EdgeSelectedCount = edges.Extent();
    object->m_pEdgeSelected = new bool[edges.Extent()]();

    object->m_ShapeIndex = ObjectShapeTable.Add(stored);
    objects.Add(made.release());
    ObjectFaceMapTable.Add(faces);
    ObjectEdgeMapTable.Add(edges);

    worker.CalculateObjectMeshBoundBox(object->m_ShapeIndex, deflection, bounds[0], bounds[1],
                                       bounds[2], bounds[3], bounds[4], bounds[5]);
    object->m_MaxPoint.setValue(bounds[0], bounds[2], bounds[4]);
    object->m_MinPoint.setValue(bounds[1], bounds[3], bounds[5]);
    return object;
}

}  // namespace facade_internal
