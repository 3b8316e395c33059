#include "lumivex/GLConfig.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdint>

void GLConfig::RotateAndTranslate() const {
    glTranslated(m_Translation[0], m_Translation[1], m_Translation[2]);
    // OpenGL takes column order: column j holds row entries (0, j), (1, j), (2, j).
    const double* r = m_Rotation;
    const GLdouble m[16] = {r[0], r[3], r[6], 0, r[1], r[4], r[7], 0,
                            r[2], r[5], r[8], 0, 0,    0,    0,    1};
    glMultMatrixd(m);
}

CPoint GLConfig::Trans3DTo2D(double x, double y, double z) const {
    // Column-major: element (row i, column j) is at 4 j + i.
    const double in[4] = {x, y, z, 1.0};
    double eye[4], clip[4];
    for (int i = 0; i < 4; ++i)
        eye[i] = m_ModelView[i] * in[0] + m_ModelView[4 + i] * in[1] + m_ModelView[8 + i] * in[2] +
                 m_ModelView[12 + i] * in[3];
    for (int i = 0; i < 4; ++i)
        clip[i] = m_Projection[i] * eye[0] + m_Projection[4 + i] * eye[1] +
                  m_Projection[8 + i] * eye[2] + m_Projection[12 + i] * eye[3];
    if (clip[3] == 0.0) return CPoint(INT32_MIN, INT32_MIN);
    const double wx = m_Viewport[0] + m_Viewport[2] * (clip[0] / clip[3] + 1.0) / 2.0;
    const double wy = m_Viewport[1] + m_Viewport[3] * (clip[1] / clip[3] + 1.0) / 2.0;
    // Far outside the window a point still gets a point far outside, never an overflow.
    const auto pixel = [](double v) {
        return static_cast<LONG>(std::fmax(-1e9, std::fmin(1e9, std::floor(v))));
    };
    return CPoint(pixel(wx), m_ViewHeight - pixel(wy));
}
