/*
 * Draws a quad surface with immediate-mode OpenGL, either for viewing (shaded, wire, nodes, hole
 * edges) or for picking. The picking passes encode an element's position: the through pass loads
 * it as a selection name counted from 0, the visible passes paint it as a colour code counted from
 * 1, so that 0 stays free for no element. Codes follow the order of m_FaceArray, or of
 * m_VertexArray as the point pass rewrites it, so a reader must use the vectors as the pass left
 * them. The point pass also borrows the vertices' attach words.
 */
#include "trellis/DisplayQMesh.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdint>
#include <vector>

#include "mfc/AfxHost.h"
#include "trellis/QEDGE.h"
#include "trellis/QUSurface.h"

namespace {

// The last selection code a pass may draw: red 255, green 255, blue 254.
constexpr uint32_t kLastSelectionCode = 0xFEFFFF;

// The three bytes of a Windows colour value, or of its complement.
void SetColour(unsigned long colour, bool complement = false) {
    if (complement) colour = ~colour;
    glColor3ub(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// The smallest width of smooth lines (or size of smooth points).
float SmallestOf(GLenum range) {
    // A range query writes two floats, smallest first; the initial values stand if it writes
    // nothing.
    GLfloat values[2] = {1.0f, 1.0f};
    glGetFloatv(range, values);
    return values[0];
}

// The shared set-up of the shaded passes: with the offset the fill is pushed back.
void BeginShaded(bool offset, bool pointModeWithoutOffset) {
    glEnable(GL_AUTO_NORMAL);
    glEnable(GL_NORMALIZE);
    if (offset) {
        glPolygonOffset(1.0, 1.0);
        glEnable(GL_POLYGON_OFFSET_FILL);
    } else if (pointModeWithoutOffset) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    }
}

// Draws code i + 1 for index i; false (after "Too Large") once the last code was drawn.
bool AfterCode(uint32_t code) {
    // Tested after a code is handed out, so the last code itself is still drawn and only the
    // elements after it are left out.
    if (code < kLastSelectionCode) return true;
    AfxMessageBox(L"Too Large");
    return false;
}

// The code is spread over the colour bytes from red upwards: code 300 (0x12C) becomes red 44,
// green 1, blue 0.
void SetCode(uint32_t code) { SetColour(code); }

void LineBetween(const CQEDGE* e) {
    glBegin(GL_LINES);
    glVertex3dv(e->m_Vertex[0]->m_Position.getValue());
    glVertex3dv(e->m_Vertex[1]->m_Position.getValue());
    glEnd();
}

// The red, wide lines of hole edges; returns the smallest line width.
float BeginHoleEdges() {
    const float w = SmallestOf(GL_LINE_WIDTH_RANGE);
    glLineWidth(w + 4.0f);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glColor3ub(255, 0, 0);
    return w;
}

}  // namespace

void CDisplayQMesh::DisplayQMeshFace(CQUSurface* surface, unsigned long front, unsigned long back,
                                     bool offset) {
    if (!surface) return;
    // Without the offset this form switches to point mode, whereas the one-colour form keeps the
    // current polygon mode.
    BeginShaded(offset, true);
    SetColour(front);
    for (CQFACE* f : surface->m_FaceArray) f->DisplayFace();
    SetColour(back);
    for (CQFACE* f : surface->m_FaceArray) f->DisplayFace_Back();
    glDisable(GL_POLYGON_OFFSET_FILL);
}

void CDisplayQMesh::DisplayQMeshFace(CQUSurface* surface, unsigned long colour, bool offset) {
    if (!surface) return;
    BeginShaded(offset, false);
    SetColour(colour);
    for (CQFACE* f : surface->m_FaceArray) f->DisplayFace_Back_Front();
    glDisable(GL_POLYGON_OFFSET_FILL);
}

void CDisplayQMesh::DisplayQMeshWire(CQUSurface* surface, unsigned long colour) {
    if (!surface) return;
    glEnable(GL_AUTO_NORMAL);
    glEnable(GL_NORMALIZE);
    SetColour(colour);
    // Each polygon is drawn as its outline, so a side shared by two faces is drawn twice.
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glEnable(GL_LINE_SMOOTH);
    const float w = SmallestOf(GL_LINE_WIDTH_RANGE);
    glLineWidth(w + 1.0f);
    for (CQFACE* f : surface->m_FaceArray) {
        glBegin(GL_POLYGON);
        for (int i = 0; i < f->GetFaceNodeNum(); ++i)
            glVertex3dv(f->m_Vertex[i]->m_Position.getValue());
        glEnd();
    }
    glLineWidth(w);
}

void CDisplayQMesh::DrawForMergeNode_Node(unsigned long colour, CQUSurface* surface) {
    if (!surface) return;
    glEnable(GL_AUTO_NORMAL);
    glEnable(GL_NORMALIZE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    glEnable(GL_POINT_SMOOTH);
    const float p = SmallestOf(GL_POINT_SIZE_RANGE);
    glPointSize(p + 10.0f);
    for (CQFACE* f : surface->m_FaceArray) {
        glBegin(GL_POLYGON);
        for (int i = 0; i < f->GetFaceNodeNum(); ++i) {
            // The colour must be set before glVertex3dv, which takes the current colour for its
            // vertex. Flagged vertices get the complement.
            SetColour(colour, f->m_Vertex[i]->m_Flag);
            glVertex3dv(f->m_Vertex[i]->m_Position.getValue());
        }
        glEnd();
    }
    glPointSize(p);
}

void CDisplayQMesh::DrawForSelctFace_Through(CQUSurface* surface, GLConfig&) {
    if (!surface) return;
    glEnable(GL_DEPTH_TEST);
    GLuint name = 0;
    for (CQFACE* f : surface->m_FaceArray) {
        // Needs a name already on the stack, and must stay outside glBegin and glEnd.
        // CDelQuadMeshTool::SelectObjects pushes that name and uses the loaded one directly as the
        // face index.
        glLoadName(name++);
        f->DisplayFace();
    }
}

void CDisplayQMesh::DrawForSelctFace_Visible(CQUSurface* surface, GLConfig&) {
    if (!surface) return;
    glEnable(GL_DEPTH_TEST);
    uint32_t code = 0;
    for (CQFACE* f : surface->m_FaceArray) {
        // Incremented before use, so face 0 gets code 1; ReadSelect_Visible subtracts the 1 again.
        SetCode(++code);
        f->DisplayFace_Back_Front();
        if (!AfterCode(code)) return;
    }
}

void CDisplayQMesh::DrawForSelctPoint_Visible(CQUSurface* surface, GLConfig&) {
    if (!surface) return;
    // 1. The vertex vector in order of first use, renumbered as the codes are given.
    glEnable(GL_DEPTH_TEST);
    const int n = surface->Number_Vertex();
    surface->m_VertexArray.resize(n);
    // Sized once and not grown afterwards, because the attach words point into it and a
    // reallocation would invalidate them.
    std::vector<uint32_t> codes(n, 0);
    for (CQVertex* v : surface->m_VertexArray) v->m_AttachData = 0;
    glEnable(GL_NORMALIZE);
    glEnable(GL_AUTO_NORMAL);
    glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    glEnable(GL_POINT_SMOOTH);
    // 2. Every corner as a point in its vertex's code.
    uint32_t next = 0;
    bool tooLarge = false;
    for (CQFACE* f : surface->m_FaceArray) {
        if (tooLarge) break;
        glNormal3dv(f->m_Normal.getValue());
        for (int i = 0; i < f->GetFaceNodeNum() && !tooLarge; ++i) {
            CQVertex* v = f->m_Vertex[i];
            // A non-zero attach word means the vertex already has a code. With faces (A, B, C, D)
            // and (B, E, F, C), the first gives codes 1 to 4; in the second B and C reuse 2 and 3
            // while E and F get 5 and 6.
            if (v->m_AttachData) {
                SetCode(*reinterpret_cast<uint32_t*>(v->m_AttachData));
            } else {
                codes[next] = next + 1;
                v->m_AttachData = reinterpret_cast<intptr_t>(&codes[next]);
                // Keeps the vertex with code k at index k - 1, which lets a code read from the
                // picture be turned back into a vertex.
                surface->m_VertexArray[next] = v;
                SetCode(codes[next]);
                ++next;
                // The flag ends the loops only at their next test, so the point of the last code
                // is still drawn below.
                tooLarge = !AfterCode(codes[next - 1]);
            }
            glBegin(GL_POINTS);
            glVertex3dv(v->m_Position.getValue());
            glEnd();
        }
    }
    // 3. The faces in black behind the points, so that hidden vertices stay hidden.
    if (!tooLarge) {
        // Black is code 0 and so names no vertex. The offset keeps a face from covering its own
        // corner points.
        glColor3ub(0, 0, 0);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glPolygonOffset(1.0, 1.0);
        glEnable(GL_POLYGON_OFFSET_FILL);
        for (CQFACE* f : surface->m_FaceArray) f->DisplayFace_Back_Front();
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    // The words point into the local codes vector, so they must be cleared before it goes out of
    // scope. Every vertex given a word sits in the slots filled above.
    for (CQVertex* v : surface->m_VertexArray) v->m_AttachData = 0;
}

void CDisplayQMesh::DrawNodeWithBall(GLUquadric* quadric, Vec3f* position, unsigned long colour,
                                     int slices, int stacks, double radius) {
    if (!quadric || !position) return;
    SetColour(colour);
    glPushMatrix();
    glTranslatef(static_cast<float>(position->x), static_cast<float>(position->y),
                 static_cast<float>(position->z));
    gluSphere(quadric, radius, slices, stacks);
    glPopMatrix();
}

void CDisplayQMesh::DrawSurfaceHole_WithEdge(CQUSurface* surface) {
    const float w = BeginHoleEdges();
    if (!surface) return;
    // Edges with one face are drawn, but also those with three or more, which are drawn once for
    // each face that holds them.
    for (CQFACE* f : surface->m_FaceArray)
        for (int i = 0; i < f->GetFaceNodeNum(); ++i)
            if (const CQEDGE* e = f->m_Edge[i]; e && e->m_FaceArray.size() != 2) LineBetween(e);
    glLineWidth(w);
}

void CDisplayQMesh::DrawSurfaceHole_WithEdge(GHashTable* edges) {
    BeginHoleEdges();
    if (!edges) return;
    GHashTableIter it;
    gpointer key, value;
    // The edge is the table's value; the key is not used.
    g_hash_table_iter_init(&it, edges);
    while (g_hash_table_iter_next(&it, &key, &value))
        if (value) LineBetween(static_cast<const CQEDGE*>(value));
}
