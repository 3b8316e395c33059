// Edge picking: the candidates' CAD edges under their running numbers, drawn into the
// selection buffer (box and rectangle), in colour codes behind black faces (the edges seen),
// or found from the face under a click and the point under the pointer.
#include <GL/gl.h>
#include <GL/glu.h>

#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <algorithm>
#include <cfloat>
#include <vector>

#include "display/internal/DisplayObjects.h"
#include "display/internal/PickFrame.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "lumivex/GLConfig.h"

using namespace display_internal;

namespace {

// A click or a box of at least 5 x 5 pixels.
constexpr double kLeastBox = 5.0;
constexpr int kCurveSamples = 50;

int CandidateEdgeCount(const CSurfaceData* object) {
    const int shape = object->m_ShapeIndex;
    return shape < 0 ? 0 : ObjectEdgeMapTable[shape].Extent();
}

// Four words per candidate edge or face: one hit record for every name drawn.
size_t WordsForEdges(CArray<CSurfaceData*>& objects) {
    size_t words = 0;
    for (CSurfaceData* object : PickingOrder(objects))
        words += 4 * static_cast<size_t>(CandidateEdgeCount(object));
    return words;
}

size_t WordsForFaces(CArray<CSurfaceData*>& objects) {
    size_t words = 0;
    for (CSurfaceData* object : PickingOrder(objects))
        words += 4 * static_cast<size_t>(CandidateFaceCount(object));
    return words;
}

// Sets (or with key flags 8 exactly, clears) the flag of edge-map key `key` of the object.
void MarkEdgeKey(CSurfaceData* object, int key, unsigned int keyFlags) {
    if (object->m_pEdgeSelected != nullptr && key >= 1 && key <= object->m_EdgeSelectedCount)
        object->m_pEdgeSelected[key - 1] = keyFlags != 8;
}

void MarkEdgeNumber(CArray<CSurfaceData*>& objects, int m, unsigned int keyFlags) {
    int counted = 0;
    for (CSurfaceData* object : PickingOrder(objects)) {
        const int edges = CandidateEdgeCount(object);
        if (m > counted + edges) {
            counted += edges;
            continue;
        }
        MarkEdgeKey(object, m - counted, keyFlags);
        return;
    }
}

// The edge of the face nearest to p (its distance solutions on the edge); null shape when no
// edge gives a solution.
TopoDS_Shape NearestEdgeOfFace(const TopoDS_Shape& face, const gp_Pnt& p) {
    const TopoDS_Vertex vertex = BRepBuilderAPI_MakeVertex(p);
    TopoDS_Shape nearest;
    double best = DBL_MAX;
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
        BRepExtrema_DistShapeShape distance(e.Current(), vertex);
        if (!distance.IsDone()) continue;
        for (int i = 1; i <= distance.NbSolution(); ++i) {
            const double d = distance.PointOnShape1(i).Distance(p);
            if (d < best) best = d, nearest = e.Current();
        }
    }
    return nearest;
}

// Click road: the face under the pointer, the point under it, and that face's nearest edge.
void PickEdgeByClick(COCCGeometry& worker, CArray<CSurfaceData*>& objects, GLConfig& view,
                     const Band& band, unsigned int keyFlags, Edition edition) {
    const size_t words = WordsForFaces(objects);
    if (words == 0) return;
    gp_Pnt p;
    int key = 0;
    const int o = ClickedFace(
        objects, view, band, words, edition, [&] { worker.DrawFacesForSelection(objects); }, p,
        key);
    if (o < 0) return;
    CSurfaceData* object = objects[o];
    const TopoDS_Shape edge = NearestEdgeOfFace(ObjectFaceMapTable[object->m_ShapeIndex](key), p);
    if (edge.IsNull()) return;
    const TopTools_IndexedMapOfShape& edges = ObjectEdgeMapTable[object->m_ShapeIndex];
    if (edges.Extent() > 0) MarkEdgeKey(object, edges.FindIndex(edge), keyFlags);
}

// Box and rectangle roads: every edge crossing the pick region, hidden or not.
void PickEdgesInRegion(COCCGeometry& worker, CArray<CSurfaceData*>& objects, GLConfig& view,
                       const Band& band, unsigned int keyFlags, Edition edition, double least) {
    const size_t words = WordsForEdges(objects);
    if (words == 0) return;
    const double dx = band.xmax - band.xmin, dy = band.ymax - band.ymin;
    const PickRegion region{double((band.xmin + band.xmax) / 2),
                            double((band.ymin + band.ymax) / 2), std::max(dx, least),
                            std::max(dy, least)};
    const std::vector<Hit> hits = SelectionPass(view, words, region, edition, false,
                                                [&] { worker.DrawEdgesForSelection(objects); });
    for (const Hit& hit : hits) MarkEdgeNumber(objects, static_cast<int>(hit.name), keyFlags);
}

void PickEdgesIn(COCCGeometry& worker, CArray<CSurfaceData*>& objects, GLConfig& view,
                 unsigned int keyFlags, bool pickThrough, bool facePick, Edition edition) {
    const Band band = BandOf(view);
    if (!facePick)
        return PickEdgesInRegion(worker, objects, view, band, keyFlags, edition, kLeastBox);
    if (band.click) return PickEdgeByClick(worker, objects, view, band, keyFlags, edition);
    if (pickThrough) return PickEdgesInRegion(worker, objects, view, band, keyFlags, edition, 0.0);
    const std::vector<int> codes = ColourPass(view, band, edition, [&] {
        int edges = 0;
        worker.DrawEdgesForColorPick(objects, edges);
        return edges;
    });
    for (int m : codes) MarkEdgeNumber(objects, m, keyFlags);
}

}  // namespace

void COCCGeometry::PickEdges(CArray<CSurfaceData*>& objects, GLConfig& view, unsigned int keyFlags,
                             bool pickThrough, bool facePick) {
    PickEdgesIn(*this, objects, view, keyFlags, pickThrough, facePick, Edition::kOwn);
}

void COCCGeometry::PickEdges_Halyard(CArray<CSurfaceData*>& objects, GLConfig& view, long keyFlags,
                                     bool pickThrough) {
    PickEdgesIn(*this, objects, view, static_cast<unsigned int>(keyFlags), pickThrough, true,
                Edition::kHostCad);
}

void COCCGeometry::DrawEdgesForSelection(CArray<CSurfaceData*>& objects) {
    int number = 0;
    for (CSurfaceData* object : PickingOrder(objects))
        DrawObjectEdgesForSelection(objects, object->m_ShapeIndex, number);
}

void COCCGeometry::DrawObjectEdgesForSelection(CArray<CSurfaceData*>& objects, int shape,
                                               int& number) {
    (void)objects;
    if (shape < 0) return;
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT1);
    glEnable(GL_LINE_SMOOTH);
    const GLfloat smallest = SmallestLineWidth();
    glLineWidth(smallest + 1.0f);
    const TopTools_IndexedMapOfShape& edges = ObjectEdgeMapTable[shape];
    for (int k = 1; k <= edges.Extent(); ++k) {
        ++number;
        const TopoDS_Edge& edge = TopoDS::Edge(edges(k));
        if (BRep_Tool::Degenerated(edge)) continue;
        glInitNames();
        glPushName(static_cast<GLuint>(number));
        DrawEdgeStrip(edge, kCurveSamples);
    }
    glLineWidth(smallest);
    glDisable(GL_LINE_SMOOTH);
    glEnable(GL_LIGHTING);
}

void COCCGeometry::DrawEdgesForColorPick(CArray<CSurfaceData*>& objects, int& number) {
    const std::vector<CSurfaceData*> order = PickingOrder(objects);
    for (CSurfaceData* object : order)
        DrawObjectEdgesForColorPick(objects, object->m_ShapeIndex, number);
    // The faces in black behind the edges: a face in front of an edge hides its code, while
    // the edges on a face's border stay in front of it.
    glColor3ub(0, 0, 0);
    for (CSurfaceData* object : objects) {
        if (object == nullptr || !IsCandidate(object) || object->m_ShapeIndex < 0) continue;
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.0f, 1.0f);
        const TopTools_IndexedMapOfShape& faces = ObjectFaceMapTable[object->m_ShapeIndex];
        for (int k = 1; k <= faces.Extent(); ++k) {
            TopLoc_Location location;
            const Handle(Poly_Triangulation) triangulation = FaceTriangulation(faces(k), location);
            if (triangulation.IsNull()) continue;
            glBegin(GL_TRIANGLES);
            EmitTriangles(*triangulation, location, false);
            glEnd();
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
}

void COCCGeometry::DrawObjectEdgesForColorPick(CArray<CSurfaceData*>& objects, int shape,
                                               int& number) {
    (void)objects;
    if (shape < 0) return;
    glEnable(GL_LINE_SMOOTH);
    const GLfloat smallest = SmallestLineWidth();
    glLineWidth(smallest + 2.0f);
    const TopTools_IndexedMapOfShape& edges = ObjectEdgeMapTable[shape];
    for (int k = 1; k <= edges.Extent(); ++k) {
        ++number;
        const TopoDS_Edge& edge = TopoDS::Edge(edges(k));
        if (BRep_Tool::Degenerated(edge)) continue;
        uint8_t rgb[3];
        if (EncodeColourCode(number, rgb)) glColor3ub(rgb[0], rgb[1], rgb[2]);
        DrawEdgeStrip(edge, kCurveSamples);
    }
    glLineWidth(smallest);
    glDisable(GL_LINE_SMOOTH);
}
