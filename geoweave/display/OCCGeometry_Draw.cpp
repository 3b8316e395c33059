// Model drawing: CAD objects from the triangulations of their faces and the curves of their
// edges, coloured by domain kind, each object's geometry compiled once into two display lists
// that the object keeps; the selections and the mould box in immediate mode on top.
#include <GL/gl.h>

#include <BRepAdaptor_Surface.hxx>
#include <BRepLProp_SLProps.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <Poly_PolygonOnTriangulation.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <cstdlib>

#include "display/internal/DisplayObjects.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"

using namespace display_internal;

namespace {

// The five palettes and highlights in the order of the domain kinds (cavity, insert, cooling,
// mould, heater), and the length each palette index is reduced to.
struct Palettes {
    // Pointers to the caller's arrays, used only during the drawing call. An entry may be null;
    // otherwise it must hold at least kPaletteLength colours for its kind.
    const uint32_t* table[5];
    uint32_t highlight[5];
};
constexpr int kPaletteLength[5] = {10, 10, 5, 5, 5};

// Runner objects among the part cavities of the opaque drawing, 0x00BBGGRR.
constexpr uint32_t kRunnerColours[10] = {0x005C00FF, 0x001E64FF, 0x0000A0FF, 0x0000C8FF,
                                         0x0082D2FA, 0x00B9EBFF, 0x00B9DCFF, 0x0041D2F0,
                                         0x0032A0D2, 0x00000000};

// Which road an object's colour is chosen for: the blended drawing of the host's own view, or
// the opaque one without mould blocks.
enum class Road { kBlended, kOpaque };

// Palette index of a domain code of kind `kind`, already within the palette's length.
int PaletteIndex(int kind, int code) {
    int index = 0;
    switch (kind) {
        case 0:
            // Cavity codes count from 1 and their sign is dropped: 1 and -1 both give 0, and 13
            // gives 12 % 10 = 2.
            index = (std::abs(code) - 1) % 10;
            break;
        case 1:
            // Insert codes run downwards from -100: -100 gives 0, -103 gives 3 and -112 gives 2. A
            // code above -100 would give a negative index.
            index = (-100 - code) % 10;
            break;
        case 4:
            // Heater codes are counted within blocks of 200: 203 gives 3 and 207 gives 7 % 5 = 2.
            index = (code % 200) % 5;
            break;
        default:
            // Cooling and mould codes share a colour in pairs: 6 and 7 both give 3, and 10 gives 5
            // % 5 = 0.
            index = (code / 2) % 5;
            break;
    }
    return index % kPaletteLength[kind];
}

// The colour call for one object; none for an object of no kind or a missing palette.
void SetObjectColour(const CSurfaceData* object, const Palettes& palettes, Road road) {
    const int code = object->m_DomainCode;
    const int kind = GetDomainCorrespondIndex(code);
    // This test must come before PaletteIndex, which uses the kind as an array index.
    if (kind < 0 || kind > 4) return;
    const int index = PaletteIndex(kind, code);
    // Mould blocks are translucent on both roads, cavities only on the blended one. The flag
    // affects the colour alone; blending itself is switched by the passes.
    const bool translucent = kind == 3 || (kind == 0 && road == Road::kBlended);
    // Selection is tested first, so a highlight wins over the runner and palette colours.
    if (object->m_bSelected) {
        SetColour(palettes.highlight[kind], translucent);
    } else if (kind == 0 && road == Road::kBlended) {
        // On the blended road cavities take the shared runner or cavity colours, so the caller's
        // cavity palette has no effect there; only its highlight does.
        SetColour((object->m_bRunner ? m_runner_color : m_cavity_color)[index], true);
    } else if (kind == 0 && object->m_bRunner) {
        SetColour(kRunnerColours[index], false);
    } else if (palettes.table[kind] != nullptr) {
        SetColour(palettes.table[kind][index], translucent);
    }
}

bool IsDrawnCandidate(const CSurfaceData* object, bool skipRoutes) {
    // A route number of -1 means the object belongs to no route, and such objects stay when routes
    // are skipped.
    return IsCandidate(object) && !(skipRoutes && object->m_RouteNumber != -1);
}

// Replays list `which` (0 faces, 1 edges) of the object, making it first when OpenGL does not
// know its name. False when OpenGL gives no new name.
bool CallObjectList(COCCGeometry& worker, CArray<CSurfaceData*>& objects, CSurfaceData* object,
                    int which) {
    uint32_t& name = object->m_DisplayList[which];
    // A stored name is replayed as it is, so a change of shape or triangulation shows only after
    // the list has been deleted. The object's colour is set before this call, so a new selection
    // or palette needs no new list.
    if (name != 0 && glIsList(name)) {
        glCallList(name);
        return true;
    }
    name = glGenLists(1);
    // The stored name is then 0 again, so the next drawing tries to make the list once more.
    if (name == 0) return false;
    // Compiles and draws in one go, so the object already appears in the frame that makes its
    // list.
    glNewList(name, GL_COMPILE_AND_EXECUTE);
    if (which == 0)
        worker.DrawShapeFaces(objects, object->m_ShapeIndex);
    else
        worker.DrawShapeEdges(objects, object->m_ShapeIndex);
    glEndList();
    return true;
}

// Every candidate that is not a mould block, blended only when `blend`. False when a list
// could not be made.
bool DrawPartSide(COCCGeometry& worker, CArray<CSurfaceData*>& objects, bool skipRoutes,
                  const Palettes& palettes, Road road, bool blend) {
    for (CSurfaceData* object : objects) {
        // Mould blocks are left to DrawMouldPass, which Draw runs after this one so that they
        // blend over the parts already drawn.
        if (!IsDrawnCandidate(object, skipRoutes) || IsMouldBlock(object->m_DomainCode)) continue;
        SetObjectColour(object, palettes, road);
        if (blend) {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glEnable(GL_BLEND);
        }
        // Returning here skips the glDisable below, so a caller that asked for blending must
        // switch it off itself, as Draw does.
        if (!CallObjectList(worker, objects, object, 0)) return false;
        glDisable(GL_BLEND);
    }
    return true;
}

// The mould blocks, blended; blending is off afterwards whatever happens.
void DrawMouldPass(COCCGeometry& worker, CArray<CSurfaceData*>& objects, bool skipRoutes,
                   const Palettes& palettes) {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    for (CSurfaceData* object : objects) {
        if (!IsDrawnCandidate(object, skipRoutes) || !IsMouldBlock(object->m_DomainCode)) continue;
        SetObjectColour(object, palettes, Road::kBlended);
        // Leaves the loop rather than the function, so the glDisable after it still runs.
        if (!CallObjectList(worker, objects, object, 0)) break;
    }
    glDisable(GL_BLEND);
}

// Each triangle of the face as its own polygon, without normals.
void DrawFacePolygons(const TopoDS_Shape& face) {
    TopLoc_Location location;
    // The location is filled in along with the triangulation. Nodes are stored in the face's local
    // frame and need it to reach their place in the model.
    const Handle(Poly_Triangulation) triangulation = FaceTriangulation(face, location);
    if (!triangulation.IsNull()) EmitTriangles(*triangulation, location, true);
}

// Shown objects with a CAD shape, in any state; their selections are drawn when visible.
bool HasShownShape(const CSurfaceData* object) {
    return CDsplayDataProject::IsMeshDataDisplay(object) && object->m_ShapeIndex != -1 &&
           object->m_bVisible;
}

}  // namespace

// Draws the selected edges, the mould box, and then every candidate's edge list. On false some
// objects may already be drawn, and the entry must not go on to the faces.
bool COCCGeometry::DrawObjectEdges(CArray<CSurfaceData*>& objects, bool skipRoutes,
                                   uint32_t edgeColour, uint32_t selectedEdgeColour) {
    DrawSelectedEdges(objects, selectedEdgeColour);
    if (MoldDisplayFlag) DrawMoldBox();
    for (CSurfaceData* object : objects) {
        if (!IsDrawnCandidate(object, skipRoutes)) continue;
        // A selected object shows all its edges in the selection colour, besides the single edges
        // that DrawSelectedEdges has drawn.
        SetColour(object->m_bSelected ? selectedEdgeColour : edgeColour, false);
        if (!CallObjectList(*this, objects, object, 1)) {
            glDisable(GL_BLEND);
            return false;
        }
    }
    return true;
}

// Draws the selected points and faces, then the parts, then the mould blocks. The mould blocks
// come last because blending mixes them with what is already in the frame buffer.
void COCCGeometry::Draw(CArray<CSurfaceData*>& objects, bool skipRoutes,
                        uint32_t selectedFaceColour, const uint32_t* cavityPalette,
                        uint32_t cavityHighlight, const uint32_t* insertPalette,
                        uint32_t insertHighlight, const uint32_t* coolingPalette,
                        uint32_t coolingHighlight, const uint32_t* mouldPalette,
                        uint32_t mouldHighlight, const uint32_t* heaterPalette,
                        uint32_t heaterHighlight, bool translucentParts) {
    // The order of both rows must follow the domain kinds 0 to 4, since SetObjectColour indexes
    // them by kind.
    const Palettes palettes{
        {cavityPalette, insertPalette, coolingPalette, mouldPalette, heaterPalette},
        {cavityHighlight, insertHighlight, coolingHighlight, mouldHighlight, heaterHighlight}};
    DrawSelectedPointsAndFaces(objects, selectedFaceColour);
    if (!DrawPartSide(*this, objects, skipRoutes, palettes, Road::kBlended, translucentParts)) {
        // The part pass may have stopped with blending still on; the mould pass is not tried after
        // a failure.
        glDisable(GL_BLEND);
        return;
    }
    DrawMouldPass(*this, objects, skipRoutes, palettes);
}

void COCCGeometry::Draw_Besides_Mold(CArray<CSurfaceData*>& objects, bool skipRoutes,
                                     uint32_t selectedFaceColour, const uint32_t* cavityPalette,
                                     uint32_t cavityHighlight, const uint32_t* insertPalette,
                                     uint32_t insertHighlight, const uint32_t* coolingPalette,
                                     uint32_t coolingHighlight, const uint32_t* mouldPalette,
                                     uint32_t mouldHighlight, const uint32_t* heaterPalette,
                                     uint32_t heaterHighlight) {
    const Palettes palettes{
        {cavityPalette, insertPalette, coolingPalette, mouldPalette, heaterPalette},
        {cavityHighlight, insertHighlight, coolingHighlight, mouldHighlight, heaterHighlight}};
    DrawSelectedPointsAndFaces(objects, selectedFaceColour);
    // The result can be dropped: nothing follows this pass, and without blending there is no state
    // to put back.
    DrawPartSide(*this, objects, skipRoutes, palettes, Road::kOpaque, false);
}

void COCCGeometry::Draw_Mold(CArray<CSurfaceData*>& objects, bool skipRoutes, uint32_t unused,
                             const uint32_t* cavityPalette, uint32_t cavityHighlight,
                             const uint32_t* insertPalette, uint32_t insertHighlight,
                             const uint32_t* coolingPalette, uint32_t coolingHighlight,
                             const uint32_t* mouldPalette, uint32_t mouldHighlight,
                             const uint32_t* heaterPalette, uint32_t heaterHighlight) {
    (void)unused;
    const Palettes palettes{
        {cavityPalette, insertPalette, coolingPalette, mouldPalette, heaterPalette},
        {cavityHighlight, insertHighlight, coolingHighlight, mouldHighlight, heaterHighlight}};
    // The blended road makes no difference to mould blocks themselves, which are translucent on
    // either road.
    DrawMouldPass(*this, objects, skipRoutes, palettes);
}

void COCCGeometry::DrawSelectedPointsAndFaces(CArray<CSurfaceData*>& objects, uint32_t colour) {
    // 1. Selected point assignments, whatever the objects.
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT1);
    glColor3ub(0, 0, 255);
    glEnable(GL_POINT_SMOOTH);
    glPointSize(10.0f);
    glBegin(GL_POINTS);
    for (const AssignTriangleSize& record : AssignTriangleSizeTable) {
        // The table also holds records that are not points; only selected point records have a
        // position to draw.
        if (!record.IsPointRecord() || !record.Selected) continue;
        glVertex3d(record.Point[0] * m_AddInDisplayScale, record.Point[1] * m_AddInDisplayScale,
                   record.Point[2] * m_AddInDisplayScale);
    }
    glEnd();
    glDisable(GL_POINT_SMOOTH);
    glEnable(GL_LIGHTING);

    // 2. Selected faces, without polygon offset, so that they stay in front of the lists.
    const GLfloat material[4] = {0.2f, 0.2f, 0.8f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, material);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    SetColour(colour, false);
    glEnable(GL_AUTO_NORMAL);
    // Has OpenGL bring normals back to unit length after the modelview transform, which a display
    // scale would otherwise stretch or shrink.
    glEnable(GL_NORMALIZE);
    for (CSurfaceData* object : objects) {
        if (!HasShownShape(object)) continue;
        const TopTools_IndexedMapOfShape& faces = ObjectFaceMapTable[object->m_ShapeIndex];
        for (int k = 1; k <= faces.Extent(); ++k) {
            // Selection keys are the 1-based positions in the object's face map, so they hold only
            // as long as the map keeps its order.
            if (IsKeySelected(object->m_pFaceSelected, object->m_FaceSelectedCount, k))
                DrawFacePolygons(faces(k));
        }
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_LIGHTING);
}

// Draws the single selected edges of shown objects as wide lines. The lighting switches are read
// first and put back at the end, so the steps that follow find them unchanged.
void COCCGeometry::DrawSelectedEdges(CArray<CSurfaceData*>& objects, uint32_t colour) {
    const GLboolean lighting = glIsEnabled(GL_LIGHTING), light1 = glIsEnabled(GL_LIGHT1);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT1);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0.0f, -1.0f);
    SetColour(colour, false);
    glEnable(GL_LINE_SMOOTH);
    const GLfloat smallest = SmallestLineWidth();
    // The width is built on the smallest one supported: 7 above it here against 1 above it in the
    // edge lists, so a selected edge stays visible on both sides of the normal line drawn later.
    glLineWidth(smallest + 7.0f);
    for (CSurfaceData* object : objects) {
        if (object == nullptr || !HasShownShape(object)) continue;
        const TopTools_IndexedMapOfShape& edges = ObjectEdgeMapTable[object->m_ShapeIndex];
        for (int k = 1; k <= edges.Extent(); ++k) {
            if (IsKeySelected(object->m_pEdgeSelected, object->m_EdgeSelectedCount, k))
                DrawEdgeStrip(TopoDS::Edge(edges(k)), 500);
        }
    }
    glLineWidth(smallest);
    glDisable(GL_POLYGON_OFFSET_FILL);
    if (lighting) glEnable(GL_LIGHTING);
    if (light1) glEnable(GL_LIGHT1);
}

void COCCGeometry::DrawMoldBox() {
    // 3 is the domain kind of the mould, so the box is hidden together with the mould blocks.
    if (!CDsplayDataProject::IsDomainDisplay(3)) return;
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT1);
    glEnable(GL_LINE_SMOOTH);
    const GLfloat smallest = SmallestLineWidth();
    glLineWidth(smallest + 1.0f);
    const double s = m_AddInDisplayScale;
    // MoldBox holds maxima before minima: x = {xmax, xmin}, and so on.
    const double x[2] = {MoldBox[0] * s, MoldBox[1] * s}, y[2] = {MoldBox[2] * s, MoldBox[3] * s},
                 z[2] = {MoldBox[4] * s, MoldBox[5] * s};
    // Corner order around a face: (x0, y0), (x1, y0), (x1, y1), (x0, y1).
    const int cx[4] = {0, 1, 1, 0}, cy[4] = {0, 0, 1, 1};
    glColor3ub(0, 0, 0);
    glBegin(GL_LINES);
    // Index 1 is the minimum, so the lower rectangle comes first and then the upper one. Together
    // with the four uprights below this makes 12 edges, or 24 vertices.
    for (int zi : {1, 0}) {
        for (int i = 0; i < 4; ++i) {
            // The remainder closes the rectangle: corner 3 is joined to corner 0.
            const int j = (i + 1) % 4;
            glVertex3d(x[cx[i]], y[cy[i]], z[zi]);
            glVertex3d(x[cx[j]], y[cy[j]], z[zi]);
        }
    }
    for (int i = 0; i < 4; ++i) {
        glVertex3d(x[cx[i]], y[cy[i]], z[1]);
        glVertex3d(x[cx[i]], y[cy[i]], z[0]);
    }
    glEnd();
    glLineWidth(smallest);
    glEnable(GL_LIGHTING);
}

// Runs while CallObjectList is recording, so the state changes below become part of the list and
// happen again on every replay, including lighting being off at the end.
void COCCGeometry::DrawShapeFaces(CArray<CSurfaceData*>& objects, int shape) {
    (void)objects;
    // -1 marks an object without a CAD shape. The list then stays empty but still exists, so it is
    // not made again on each drawing.
    if (shape == -1) return;
    glEnable(GL_LIGHTING);
    // Pushes the filled faces slightly back in depth, so that edges and selected faces lying in
    // the same place are not hidden by them.
    glPolygonOffset(1.0f, 1.0f);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    const GLfloat material[4] = {0.2f, 0.2f, 0.8f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, material);
    const TopTools_IndexedMapOfShape& faces = ObjectFaceMapTable[shape];
    for (int k = 1; k <= faces.Extent(); ++k) {
        const TopoDS_Face& face = TopoDS::Face(faces(k));
        TopLoc_Location location;
        const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(face, location);
        // A face that has not been meshed is left out; the other faces of the shape are still
        // drawn.
        if (triangulation.IsNull()) continue;
        BRepAdaptor_Surface surface(face);
        // First derivatives are enough for a normal. The tolerance decides when they are too small
        // to give one.
        BRepLProp_SLProps props(surface, 1, 1e-5);
        const bool reversed = face.Orientation() == TopAbs_REVERSED;
        glBegin(GL_TRIANGLES);
        for (int t = 1; t <= triangulation->NbTriangles(); ++t) {
            int node[3];
            triangulation->Triangle(t).Get(node[0], node[1], node[2]);
            for (int i : node) {
                // The normal is taken from the exact surface at the node's parameters and not from
                // the flat triangle, so curved faces look smooth even with a coarse mesh.
                const gp_Pnt2d uv = triangulation->UVNode(i);
                props.SetParameters(uv.X(), uv.Y());
                gp_Vec normal(0, 0, 0);
                // Where the surface has no normal, as at the tip of a cone, the zero vector is
                // sent and the vertex is still emitted, so the triangle stays complete.
                if (props.IsNormalDefined()) normal = props.Normal();
                // The surface knows nothing of the face's orientation, so for a reversed face the
                // normal is turned to point out of the solid.
                if (reversed) normal.Reverse();
                glNormal3d(normal.X(), normal.Y(), normal.Z());
                VertexOfNode(*triangulation, i, location);
            }
        }
        glEnd();
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT1);
}

// Recorded into the object's edge list in the same way. The line width is worked out while the
// list is made, so each replay uses that fixed value.
void COCCGeometry::DrawShapeEdges(CArray<CSurfaceData*>& objects, int shape) {
    (void)objects;
    if (shape == -1) return;
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT1);
    glEnable(GL_LINE_SMOOTH);
    const GLfloat smallest = SmallestLineWidth();
    glLineWidth(smallest + 1.0f);
    const TopTools_IndexedMapOfShape& edges = ObjectEdgeMapTable[shape];
    // The edge map is 1-based and holds an edge shared by two faces once, so it is not drawn
    // twice.
    for (int k = 1; k <= edges.Extent(); ++k) DrawEdgeStrip(TopoDS::Edge(edges(k)), 50);
    glLineWidth(smallest);
    glDisable(GL_LINE_SMOOTH);
    // Lighting is switched on at the end of the list, so after the edges it is on whatever the
    // state was before.
    glEnable(GL_LIGHTING);
}
