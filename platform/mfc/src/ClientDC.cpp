#include "mfc/ClientDC.h"

void CClientDC::Send(DeviceContextCall::Kind kind, int a, int b, int c) {
    if (m_window != nullptr) m_window->OnDeviceContextCall(DeviceContextCall{kind, a, b, c});
}

int CClientDC::SetROP2(int mode) {
    const int previous = m_rop;
    m_rop = mode;
    Send(DeviceContextCall::kSetROP2, mode, 0);
    return previous;
}

CPen* CClientDC::SelectObject(CPen* pen) {
    CPen* previous = m_pen;
    m_pen = pen;
    if (pen != nullptr)
        Send(DeviceContextCall::kSelectPen, pen->m_Style, pen->m_Width,
             static_cast<int>(pen->m_Colour));
    return previous;
}

CPoint CClientDC::MoveTo(int x, int y) {
    const CPoint previous = m_position;
    m_position = CPoint(x, y);
    Send(DeviceContextCall::kMoveTo, x, y);
    return previous;
}

bool CClientDC::LineTo(int x, int y) {
    m_position = CPoint(x, y);
    Send(DeviceContextCall::kLineTo, x, y);
    return m_window != nullptr;
}
