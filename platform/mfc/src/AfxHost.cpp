#include "mfc/AfxHost.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<CAfxHost*> g_host{nullptr};

// Message boxes are modal: whatever thread asks (parallel repair loops do), the host shows
// one at a time. Recursive, so that a host may show a box from inside its handler.
std::recursive_mutex& MessageBoxLock() {
    static std::recursive_mutex lock;
    return lock;
}

// The answer of a user who declines whatever is asked.
int DeclinedAnswer(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OK:
            return IDOK;
        case MB_YESNO:
            return IDNO;
        case MB_ABORTRETRYIGNORE:
            return IDABORT;
        default:
            return IDCANCEL;
    }
}

}  // namespace

CAfxHost* AfxSetHost(CAfxHost* host) { return g_host.exchange(host); }
CAfxHost* AfxGetHost() { return g_host.load(); }

int AfxMessageBox(const wchar_t* text, UINT type, UINT) {
    CAfxHost* host = AfxGetHost();
    if (host == nullptr) return DeclinedAnswer(type);
    std::lock_guard<std::recursive_mutex> guard(MessageBoxLock());
    return host->HostMessageBox(CString(text), type);
}

int AfxMessageBox(UINT promptId, UINT type, UINT helpId) {
    std::lock_guard<std::recursive_mutex> guard(MessageBoxLock());
    CString text;
    text.LoadString(promptId);
    return AfxMessageBox(text.GetString(), type, helpId);
}
