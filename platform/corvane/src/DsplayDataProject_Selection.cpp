// CDsplayDataProject: faces drawn in colours that name them, for picking by colour read-back.
#include <GL/gl.h>

#include "corvane/DataModel.h"
#include "corvane/DataModelGlobals.h"
#include "corvane/DsplayDataProject.h"

void CDsplayDataProject::DrawForSelctFace_Visible(const std::vector<CTriangleData*>& faces,
                                                  const GLConfig&) {
    glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_COLOR_BUFFER_BIT | GL_POLYGON_BIT |
                 GL_DEPTH_BUFFER_BIT);
    // Black with the far depth everywhere first: a pixel no face covers names no face.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Exact colours: nothing may shade, blend, dither or fog them.
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_DITHER);
    glDisable(GL_FOG);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glShadeModel(GL_FLAT);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    const double scale = m_AddInDisplayScale;
    glBegin(GL_TRIANGLES);
    for (size_t i = 0; i < faces.size(); ++i) {
        const CTriangleData* face = faces[i];
        if (!face) continue;
        const size_t id = i + 1;
        glColor3ub(static_cast<GLubyte>(id & 0xFF), static_cast<GLubyte>((id >> 8) & 0xFF),
                   static_cast<GLubyte>((id >> 16) & 0xFF));
        const int corners = face->m_bTriangle ? 3 : 4;
        for (int t = 0; t + 2 < corners; ++t) {
            const int fan[3] = {0, t + 1, t + 2};
            for (int c : fan) {
                const Vec3f& p = face->m_Vertex[c]->m_Position;
                glVertex3d(p.x * scale, p.y * scale, p.z * scale);
            }
        }
    }
    glEnd();
    glPopAttrib();
}
