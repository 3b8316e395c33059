// A device context on a window's client area. There is no screen here: each drawing call is
// handed to the window (CWnd::OnDeviceContextCall), where a host that draws can draw it and a
// test can record it.
#pragma once

#include <cstdint>

#include "mfc/Wnd.h"

/// \name Raster operations and pen styles used by the engine
constexpr int R2_COPYPEN = 13;
constexpr int R2_NOTXORPEN = 10;
constexpr int PS_SOLID = 0;
constexpr int PS_DOT = 2;

using COLORREF = uint32_t;

class CPen {
public:
    CPen(int style, int width, COLORREF colour)
        : m_Style(style), m_Width(width), m_Colour(colour) {}
    int m_Style;
    int m_Width;
    COLORREF m_Colour;
};

class CClientDC {
public:
    /// A context on `window`; null draws nowhere.
    explicit CClientDC(CWnd* window) : m_window(window) {}
    CClientDC(const CClientDC&) = delete;
    CClientDC& operator=(const CClientDC&) = delete;

    /// Returns the previous raster operation (R2_COPYPEN at first).
    int SetROP2(int mode);
    /// Returns the previous pen (null for the window's default pen).
    CPen* SelectObject(CPen* pen);
    CPoint MoveTo(int x, int y);
    bool LineTo(int x, int y);

private:
    void Send(DeviceContextCall::Kind kind, int a, int b, int c = 0);

    CWnd* m_window;
    int m_rop = R2_COPYPEN;
    CPen* m_pen = nullptr;
    CPoint m_position;
};
