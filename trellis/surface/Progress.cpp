#include "trellis/Progress.h"

#include "hostview/HostMessages.h"
#include "hostview/HostView.h"
#include "lumivex/MainView.h"
#include "trellis/ProgressBar_Vexel.h"

int m_process_bar_step = 0;
int m_process_bar_int = 0;

namespace {

// The one bar of the process.
struct ProgressState {
    bool active = false;
    bool saved = false;
    int total = 0;
    int lastPercent = 0;
};
ProgressState g_progress;
// The record that takes this thread's calls; null while they go to the bar.
thread_local ProgressRecord* t_record = nullptr;

LRESULT SendToMainView(UINT message, WPARAM wParam, LPARAM lParam) {
    return m_mainframwindows_view
               ? SendMessageW(m_mainframwindows_view->GetSafeHwnd(), message, wParam, lParam)
               : 0;
}

}  // namespace

// A muted thread (work side by side) leaves the bar, and the state behind it, to the others.
void SetProgessBar(CString title, int total, CView*) {
    if (hostview::ProgressMuted()) return;
    if (t_record) return t_record->Add(ProgressRecord::Kind::kStart, total, title);
    if (!m_mainframwindows_view) {
        g_progress.active = false;
        return;
    }
    int32_t range = 100;
    hostview::ProgressStartInfo info{&range, &title};
    SendToMainView(hostview::MSG_PROGRESS_START, 0, reinterpret_cast<LPARAM>(&info));
    g_progress.total = total;
    m_process_bar_int = 0;
    m_process_bar_step = 0;
    g_progress.lastPercent = 0;
    g_progress.active = true;
}

void Stepit(CView*) {
    if (t_record && !hostview::ProgressMuted()) return t_record->Add(ProgressRecord::Kind::kSteps);
    if (!g_progress.active || hostview::ProgressMuted()) return;
    ++m_process_bar_step;
    // A bar of no work is complete at its first step; this keeps the count bounded below.
    const int total = g_progress.total > 0 ? g_progress.total : 1;
    // Multiplying first keeps exact percents exact (58 / 200 * 100 would truncate to 28).
    const int percent = static_cast<int>(m_process_bar_step * 100.0 / total);
    if (percent == g_progress.lastPercent || g_progress.lastPercent >= 100) return;
    if (!m_mainframwindows_view) return;
    // Never more than 100 messages per bar, whatever the counts.
    const int target = percent < 100 ? percent : 100;
    for (int i = g_progress.lastPercent; i < target - 1; ++i)
        SendToMainView(hostview::MSG_PROGRESS_STEP, 0, 0);
    g_progress.lastPercent = static_cast<int>(SendToMainView(hostview::MSG_PROGRESS_STEP, 0, 0));
}

void StepEnd(CView*) {
    if (t_record && !hostview::ProgressMuted()) return t_record->Add(ProgressRecord::Kind::kEnd);
    if (!g_progress.active || hostview::ProgressMuted()) return;
    SendToMainView(hostview::MSG_PROGRESS_END, 0, 0);
    g_progress.active = false;
}

void StopStepit(CView*) {
    if (hostview::ProgressMuted()) return;
    if (t_record) return t_record->Add(ProgressRecord::Kind::kStop);
    g_progress.saved = g_progress.active;
    g_progress.active = false;
}

void ResumeStepit(CView*) {
    if (hostview::ProgressMuted()) return;
    if (t_record) return t_record->Add(ProgressRecord::Kind::kResume);
    g_progress.active = g_progress.saved;
}

void ProgressRecord::Add(Kind kind, int count, const CString& title) {
    // Steps in a row are one entry: a writer steps once per line.
    if (kind == Kind::kSteps && !m_calls.empty() && m_calls.back().kind == Kind::kSteps) {
        ++m_calls.back().count;
        return;
    }
    m_calls.push_back({kind, kind == Kind::kSteps ? 1 : count, title});
}

void ProgressRecord::Replay() const {
    for (const Call& call : m_calls) {
        switch (call.kind) {
            case Kind::kStart:
                SetProgessBar(call.title, call.count, nullptr);
                break;
            case Kind::kSteps:
                for (int i = 0; i < call.count; ++i) Stepit(nullptr);
                break;
            case Kind::kEnd:
                StepEnd(nullptr);
                break;
            case Kind::kStop:
                StopStepit(nullptr);
                break;
            case Kind::kResume:
                ResumeStepit(nullptr);
                break;
        }
    }
}

ProgressRecordScope::ProgressRecordScope(ProgressRecord& record) : m_previous(t_record) {
    t_record = &record;
}

ProgressRecordScope::~ProgressRecordScope() { t_record = m_previous; }

void PeekAndPumpMessageEx() {
    CWinApp* app = AfxGetApp();
    if (!app) return;
    while (app->HasWaitingMessage())
        if (!app->PumpMessage()) return;
}

void WriteLogToFCPFromView(CString line) {
    SendToMainView(hostview::MSG_LOG_LINE, reinterpret_cast<WPARAM>(&line), 0);
}

ProgressBar_Vexel::~ProgressBar_Vexel() {
    m_pView = nullptr;
    m_nRange = 1;
    m_nStep = 0;
}

void ProgressBar_Vexel::SetRangeString(int range, CString title) {
    if (m_pView) SetProgessBar(title, range, m_pView);
}

void ProgressBar_Vexel::RunStep() {
    ++m_nStep;
    if (m_pView) Stepit(m_pView);
}

void ProgressBar_Vexel::SetStep(int n) {
    if (!m_pView || m_nStep > n) return;
    do {
        Stepit(m_pView);
        ++m_nStep;
    } while (m_nStep <= n);
}

void ProgressBar_Vexel::EndPrograss() {
    if (m_pView) StepEnd(m_pView);
}

void ProgressBar_Vexel::ReSetRangeString() {
    if (!m_pView) return;
    int32_t range = m_nRange;
    hostview::ProgressStartInfo info{&range, &m_strTitle};
    SendMessageW(m_pView->GetSafeHwnd(), hostview::MSG_PROGRESS_START, 0,
                 reinterpret_cast<LPARAM>(&info));
    const LPARAM percent = m_nRange != 0 ? static_cast<LPARAM>(m_nStep) * 100 / m_nRange : 0;
    SendMessageW(m_pView->GetSafeHwnd(), hostview::MSG_PROGRESS_STEP, 0, percent);
}
