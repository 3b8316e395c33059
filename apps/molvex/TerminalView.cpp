/*
 * Shows the engine's progress, messages and questions on a C stream and answers the questions
 * without waiting for a user. Once Install has made the view current, OnProgressStart opens a bar,
 * OnProgressStep redraws it and OnProgressEnd closes it. Log lines, questions and message boxes
 * close an open bar first, then pass through Put, which writes the text or, between Hold and
 * Release, collects it.
 */
#include "TerminalView.h"

#include <unistd.h>

#include <mutex>
#include <string>

#include "lumivex/MainView.h"

namespace {

// The engine's texts by number, as the host shows them.
struct HostText {
    UINT id;
    const char* text;
};
const HostText kHostTexts[] = {
    {145, "The boundary-layer mesher's result cannot be read"},
    {169, "Reading file"},
    {172, "Reading surface mesh"},
    {175, "Reading volume mesh"},
    {543, "Repairing overlap regions"},
    {675, "Meshing"},
    {711, "Writing file"},
    {743,
     "No corner of this hole can be cut off cleanly. Fill it anyway (OK) or leave it open "
     "(Cancel)?"},
    {747, "A runner is not connected to the part"},
    {812, "Building mesh relations"},
    {1230, "The hexahedral mesher found the surface open"},
    {1231, "The hexahedral mesher found triangles of the surface crossing each other"},
    {1232, "The hexahedral mesher found a domain's seed face missing from the surface"},
    {1233, "The hexahedral mesh holds no hexahedron (the size is too large for the part)"},
    {1235, "The hexahedral mesh would be too large for the size asked"},
};

constexpr int kBarWidth = 40;
// Percent steps between plain progress lines when the output is not a terminal.
constexpr int kPlainStep = 25;

}  // namespace

CTerminalView::CTerminalView(std::FILE* stream, bool answerYes)
    : m_stream(stream), m_answerYes(answerYes), m_isTerminal(isatty(fileno(stream)) == 1) {
    for (const HostText& t : kHostTexts) SetString(t.id, CString::FromUtf8(t.text));
}

// Views must be destroyed in the reverse order of their Install, since each puts back the view and
// host it found. Text still held is dropped here, so a read that throws before Release ends
// without its chatter.
CTerminalView::~CTerminalView() {
    FinishBar();
    if (m_installed) {
        m_mainframwindows_view = m_previousView;
        AfxSetHost(m_previousHost);
    }
}

void CTerminalView::Install() {
    // A second pass would save this view as its own predecessor, and the destructor would then
    // restore a dying object.
    if (m_installed) return;
    m_previousView = m_mainframwindows_view;
    m_previousHost = AfxSetHost(this);
    m_mainframwindows_view = this;
    m_installed = true;
}

void CTerminalView::OnProgressStart(int, const CString& title) {
    FinishBar();
    m_title = title.ToUtf8();
    if (m_title.empty()) m_title = "Working";
    m_barOpen = true;
    // -1 lies below every clamped percentage, so the step to 0 that follows is shown in both
    // output modes.
    m_lastShown = -1;
    OnProgressStep(0, 0);
}

int CTerminalView::OnProgressStep(LPARAM percent, int reached) {
    // After a log line has closed the bar, further steps draw nothing until the next
    // OnProgressStart.
    if (!m_barOpen) return reached;
    int shown = static_cast<int>(percent);
    if (shown < 0) shown = 0;
    if (shown > 100) shown = 100;
    if (m_isTerminal) {
        if (shown != m_lastShown) {
            const int filled = shown * kBarWidth / 100;
            std::fprintf(m_stream, "\r%s [%s%s] %3d%%", m_title.c_str(),
                         std::string(filled, '#').c_str(),
                         std::string(kBarWidth - filled, ' ').c_str(), shown);
            std::fflush(m_stream);
        }
    } else if (m_lastShown < 0 || shown / kPlainStep > m_lastShown / kPlainStep) {
        Put(m_title + ": " + std::to_string(shown / kPlainStep * kPlainStep) + "%\n");
    }
    m_lastShown = shown;
    return reached;
}

void CTerminalView::OnProgressEnd() {
    if (!m_barOpen) return;
    if (m_lastShown < 100) {
        if (m_isTerminal)
            OnProgressStep(100, 0);
        else
            Put(m_title + ": done\n");
    }
    FinishBar();
}

void CTerminalView::FinishBar() {
    if (m_barOpen && m_isTerminal) std::fprintf(m_stream, "\n");
    m_barOpen = false;
}

int CTerminalView::Answer(UINT styles) const {
    switch (styles & MB_TYPEMASK) {
        case MB_OK:
            return IDOK;
        case MB_YESNO:
        case MB_YESNOCANCEL:
            // A "no" to a yes/no/cancel box is IDNO, not IDCANCEL.
            return m_answerYes ? IDYES : IDNO;
        default:
            return m_answerYes ? IDOK : IDCANCEL;
    }
}

int CTerminalView::OnQuestion(UINT textId, UINT styles) {
    CString text;
    if (LoadHostString(textId, text)) OnLogLine(text);
    return Answer(styles);
}

void CTerminalView::OnLogLine(const CString& line) {
    FinishBar();
    Put(line.ToUtf8() + "\n");
}

void CTerminalView::Put(const std::string& text) {
    if (m_holding)
        m_held += text;
    else
        std::fputs(text.c_str(), m_stream);
}

void CTerminalView::Hold() {
    std::lock_guard<std::recursive_mutex> guard(AfxHostLock());
    m_holding = true;
}

void CTerminalView::Release(bool show) {
    std::lock_guard<std::recursive_mutex> guard(AfxHostLock());
    m_holding = false;
    if (show) std::fputs(m_held.c_str(), m_stream);
    m_held.clear();
}

int CTerminalView::HostMessageBox(const CString& text, UINT type) {
    // Recorded even while output is held, so LastMessageBox still has the text after
    // Release(false).
    m_lastBox = text.ToUtf8();
    OnLogLine(text);
    return Answer(type);
}
