// CHostView: the host's main view as the engine sees it. A host derives from it and overrides
// the handlers; the engine only sends window messages (HostMessages.h) to it. The view is also
// the class library's host for message boxes and string resources once installed with
// AfxSetHost.
//
// Messages come from worker threads too (the overlap and repair passes, parallel body
// meshing). Every handler runs under the class library's host lock (AfxHostLock), so a view
// handles one call at a time and its handlers need no lock of their own.
#pragma once

#include <map>

#include "hostview/HostMessages.h"
#include "mfc/AfxHost.h"
#include "mfc/Wnd.h"

class CHostView : public CView, public CAfxHost {
public:
    /// \name Message handlers (the defaults ignore the message and answer 0)
    virtual void OnProgressStart(int range, const CString& title) { (void)range, (void)title; }
    /// Returns the percent the host's bar has reached; `reached` counts the step messages since
    /// the last start, which is what a bar of 100 steps shows, and is the default answer.
    virtual int OnProgressStep(LPARAM percent, int reached) {
        (void)percent;
        return reached;
    }
    virtual void OnProgressEnd() {}
    /// Returns the button pressed; the default declines.
    virtual int OnQuestion(UINT textId, UINT styles);
    virtual void OnLogLine(const CString& line) { (void)line; }
    virtual void OnShowPoints(const double* xyz, int count) { (void)xyz, (void)count; }
    virtual void OnShowSegments(const double* xyz, int count) { (void)xyz, (void)count; }

    /// \name String resources
    void SetString(UINT id, const CString& text);
    bool LoadHostString(UINT id, CString& text) override;

    /// \name Message boxes (the default declines, as a user would who closes the box)
    int HostMessageBox(const CString& text, UINT type) override;

    /// Decodes the engine's messages and calls the handlers, holding the host lock.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) final;

private:
    std::map<UINT, CString> m_strings;
    int m_stepsReached = 0;
};

namespace hostview {

/// While one is alive on a thread, the progress messages that thread sends are dropped. Work
/// run side by side must not drive the process's one bar: its starts and ends would interleave
/// and differ from run to run. Log lines and questions still go through.
class ProgressMute {
public:
    ProgressMute();
    ~ProgressMute();
    ProgressMute(const ProgressMute&) = delete;
    ProgressMute& operator=(const ProgressMute&) = delete;
};

/// True while a ProgressMute is alive on the calling thread.
bool ProgressMuted();

}  // namespace hostview
