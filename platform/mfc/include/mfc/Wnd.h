// Windows of the class library: a CWnd is its own window handle, and messages sent to it reach
// its WindowProc. The host's views derive from CView.
#pragma once

#include "mfc/Geometry.h"
#include "win/WinApi.h"

/// One call of a device context on a window (ClientDC.h): the raster operation (a = mode),
/// a pen (a = style, b = width, c = colour), a move or a line to (a, b).
struct DeviceContextCall {
    enum Kind { kSetROP2, kSelectPen, kMoveTo, kLineTo } kind;
    int a = 0, b = 0, c = 0;
};

class CWnd : public HWND__ {
public:
    /// Receives the drawing calls of a device context on this window; a window that draws
    /// nothing ignores them.
    virtual void OnDeviceContextCall(const DeviceContextCall& call) { (void)call; }
    HWND GetSafeHwnd() { return this; }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return WindowProc(message, wParam, lParam);
    }
    /// A window that handles no message answers 0.
    LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return 0; }
};

class CView : public CWnd {};

/// The application object: a host that has a message loop derives from it and registers
/// itself, so that long operations can let it pump waiting messages.
class CWinApp {
public:
    virtual ~CWinApp() = default;
    /// True when a message waits for the application's thread.
    virtual bool HasWaitingMessage() { return false; }
    /// Handles one waiting message; false when the application is quitting.
    virtual bool PumpMessage() { return false; }
};

/// The registered application object, or null.
CWinApp* AfxGetApp();
/// Registers the application object (null removes it); returns the previous one.
CWinApp* AfxSetApp(CWinApp* app);

/// Shows the wait cursor for its lifetime; there is no cursor here.
class CWaitCursor {
public:
    CWaitCursor() = default;
    void Restore() {}
};
