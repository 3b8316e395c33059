/*
 * Turns the engine's window messages into calls of the view's virtual handlers, with default
 * answers for a host that overrides none. WindowProc first drops progress messages from a muted
 * thread, then takes the host lock, unpacks the pointers carried in the parameters and dispatches.
 * SetString fills the string table under the same lock.
 */
#include "hostview/HostView.h"

#include <mutex>

using namespace hostview;

namespace {
// A count and not a flag, so mutes nest: with two alive, ending one leaves 1 and the thread stays
// muted.
thread_local int t_progressMutes = 0;
}  // namespace

hostview::ProgressMute::ProgressMute() { ++t_progressMutes; }
hostview::ProgressMute::~ProgressMute() { --t_progressMutes; }
bool hostview::ProgressMuted() { return t_progressMutes > 0; }

int CHostView::OnQuestion(UINT, UINT styles) {
    // The mask strips icon and default-button bits, so MB_YESNO combined with an icon still gives
    // IDNO.
    return (styles & MB_TYPEMASK) == MB_YESNO ? IDNO : IDCANCEL;
}

void CHostView::SetString(UINT id, const CString& text) {
    std::lock_guard<std::recursive_mutex> guard(AfxHostLock());
    m_strings[id] = text;
}

// Takes no lock itself; WindowProc holds it for MSG_LOAD_TEXT. An unknown id leaves text as it
// was.
bool CHostView::LoadHostString(UINT id, CString& text) {
    const auto it = m_strings.find(id);
    if (it == m_strings.end()) return false;
    text = it->second;
    return true;
}

int CHostView::HostMessageBox(const CString&, UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OK:
            return IDOK;
        case MB_YESNO:
            return IDNO;
        default:
            return IDCANCEL;
    }
}

LRESULT CHostView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const bool progress = message == MSG_PROGRESS_START || message == MSG_PROGRESS_STEP ||
                          message == MSG_PROGRESS_END;
    // Can be tested before locking because the counter is the calling thread's own; a muted start
    // or step leaves m_stepsReached alone.
    if (progress && ProgressMuted()) return 0;
    std::lock_guard<std::recursive_mutex> guard(AfxHostLock());
    switch (message) {
        case MSG_PROGRESS_START: {
            const auto* info = reinterpret_cast<const ProgressStartInfo*>(lParam);
            // Reset even when info is null, so the next step reports 1.
            m_stepsReached = 0;
            if (info)
                OnProgressStart(info->range ? *info->range : 0,
                                info->title ? *info->title : CString());
            return 0;
        }
        case MSG_PROGRESS_STEP:
            return OnProgressStep(lParam, ++m_stepsReached);
        case MSG_PROGRESS_END:
            OnProgressEnd();
            return 0;
        case MSG_QUESTION:
            return OnQuestion(static_cast<UINT>(wParam), static_cast<UINT>(lParam));
        case MSG_LOAD_TEXT: {
            auto* text = reinterpret_cast<CString*>(lParam);
            return text && LoadHostString(static_cast<UINT>(wParam), *text) ? 1 : 0;
        }
        case MSG_LOG_LINE: {
            const auto* line = reinterpret_cast<const CString*>(wParam);
            if (line) OnLogLine(*line);
            return 0;
        }
        case MSG_SHOW_POINT:
        case MSG_SHOW_SEGMENT: {
            const auto* xyz = reinterpret_cast<const double*>(wParam);
            const auto* count = reinterpret_cast<const int32_t*>(lParam);
            // A null count becomes 0, but xyz is passed on as sent, so handlers must allow for
            // null.
            const int n = count ? *count : 0;
            if (message == MSG_SHOW_POINT)
                OnShowPoints(xyz, n);
            else
                OnShowSegments(xyz, n);
            return 0;
        }
        default:
            return 0;
    }
}
