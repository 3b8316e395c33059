#include "lumivex/GLConfig.h"

#include <GL/gl.h>

void GLConfig::RotateAndTranslate() const {
    glTranslated(m_Translation[0], m_Translation[1], m_Translation[2]);
    // OpenGL takes column order: column j holds row entries (0, j), (1, j), (2, j).
    const double* r = m_Rotation;
    const GLdouble m[16] = {r[0], r[3], r[6], 0, r[1], r[4], r[7], 0,
                            r[2], r[5], r[8], 0, 0,    0,    0,    1};
    glMultMatrixd(m);
}
