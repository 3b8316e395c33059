// GLConfig: the host-owned state of its OpenGL view, passed to every drawing and picking call.
// Window points are pixels with y downward (as the mouse reports them); the stored viewport and
// matrices are OpenGL's (y upward, column order).
#pragma once

#include "mfc/Geometry.h"

class GLConfig {
public:
    /// \name View size and extents (the arguments of glOrtho)
    int m_ViewWidth = 0;   ///< pixels
    int m_ViewHeight = 0;  ///< pixels
    double m_Left = -1.0, m_Right = 1.0, m_Bottom = -1.0, m_Top = 1.0;
    double m_Near = -1.0, m_Far = 1.0;
    /// Depth (eye z) at which the colour bar of the view is drawn.
    double m_DepthValue = 0.0;

    /// \name View rotation (3 x 3, row i column j at 3 i + j) and translation, applied to the
    /// model by RotateAndTranslate
    double m_Rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double m_Translation[3] = {0, 0, 0};

    /// \name Stored viewport and matrices (column order, as OpenGL keeps them)
    int m_Viewport[4] = {0, 0, 0, 0};  ///< x, y, width, height in pixels
    double m_ModelView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double m_Projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    /// \name Rubber band (window pixels)
    CPoint m_RubberStart;       ///< the press point
    CPoint m_RubberEnd;         ///< the current point
    CPoint m_RubberPrevious;    ///< the point before the current one
    bool m_RubberBand = false;  ///< the left button is down

    /// The model length of one screen pixel, as the host last set it.
    double m_PixelLength = 1.0;
    double OnePixelLength() const { return m_PixelLength; }

    int Width() const { return m_ViewWidth; }
    int Height() const { return m_ViewHeight; }

    /// The window point (pixels, y downward) of a model point under the stored model-view,
    /// projection and viewport: x the pixel column, y the view's height minus the OpenGL pixel
    /// row, the inverse of reading back a rectangle whose lower left row is height minus its
    /// larger y. Needs no context. A point on the eye plane (w = 0) lies nowhere in the window:
    /// both coordinates are INT32_MIN.
    CPoint Trans3DTo2D(double x, double y, double z) const;

    /// Multiplies the current OpenGL matrix by the view's translation, then by its rotation,
    /// so that a model point is rotated first. Needs a current context.
    void RotateAndTranslate() const;
};
