#include "mfc/AfxHost.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<CAfxHost*> g_host{nullptr};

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

std::recursive_mutex& AfxHostLock() {
    static std::recursive_mutex lock;
    return lock;
}

CAfxHost* AfxSetHost(CAfxHost* host) { return g_host.exchange(host); }
CAfxHost* AfxGetHost() { return g_host.load(); }

int AfxMessageBox(const wchar_t* text, UINT type, UINT) {
    CAfxHost* host = AfxGetHost();
    if (host == nullptr) return DeclinedAnswer(type);
    std::lock_guard<std::recursive_mutex> guard(AfxHostLock());
    return host->HostMessageBox(CString(text), type);
}

int AfxMessageBox(UINT promptId, UINT type, UINT helpId) {
    std::lock_guard<std::recursive_mutex> guard(AfxHostLock());
    CString text;
    text.LoadString(promptId);
    return AfxMessageBox(text.GetString(), type, helpId);
}
