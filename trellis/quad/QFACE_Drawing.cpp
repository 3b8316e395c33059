/*
 * Draws a face through immediate-mode OpenGL, filled or as an outline, and a line from its centre
 * along its normal. The face methods set the polygon mode and normal handling, then pass the
 * corners to one shared emitter. None puts the state back, so it stays in force for later drawing.
 */
#include <GL/gl.h>

#include "trellis/QFACE.h"
#include "trellis/QVertex.h"

namespace {

// The face's corners as one polygon, after `normal` when given.
void EmitPolygon(const CQFACE* f, const Vec3f* normal) {
    glBegin(GL_POLYGON);
    if (normal) glNormal3dv(normal->getValue());
    for (int i = 0; i < f->GetFaceNodeNum(); ++i)
        glVertex3dv(f->m_Vertex[i]->m_Position.getValue());
    glEnd();
}

}  // namespace

void CQFACE::DisplayFace() {
    glEnable(GL_NORMALIZE);
    glEnable(GL_AUTO_NORMAL);
    glPolygonMode(GL_FRONT, GL_FILL);
    EmitPolygon(this, &m_Normal);
}

void CQFACE::DisplayFaceWire() {
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glEnable(GL_AUTO_NORMAL);
    glEnable(GL_NORMALIZE);
    EmitPolygon(this, nullptr);
}

void CQFACE::DisplayFace_Back() {
    glEnable(GL_NORMALIZE);
    glEnable(GL_AUTO_NORMAL);
    glPolygonMode(GL_BACK, GL_FILL);
    EmitPolygon(this, &m_Normal);
}

void CQFACE::DisplayFace_Back_Front() {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_NORMALIZE);
    glEnable(GL_AUTO_NORMAL);
    EmitPolygon(this, &m_Normal);
}

// Reads the stored normal as it is, so the line is `length` long only while that normal is a unit
// vector.
void CQFACE::DisplayElementLeaderLine(double length, CQFACE* face) {
    const CQFACE* f = face ? face : this;
    const Vec3f from = f->Centroid();
    const Vec3f to = from + f->m_Normal * length;
    glBegin(GL_LINES);
    glVertex3dv(from.getValue());
    glVertex3dv(to.getValue());
    glEnd();
}
