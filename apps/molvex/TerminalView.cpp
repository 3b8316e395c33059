#include "TerminalView.h"

#include <unistd.h>

#include <string>

#include "lumivex/MainView.h"

namespace {

// The engine's texts by number, as the host shows them.
struct HostText {
    UINT id;
    const char* text;
};
const HostText kHostTexts[] = {
    {169, "Reading file"},
    {172, "Reading surface mesh"},
    {175, "Reading volume mesh"},
    {675, "Meshing"},
    {711, "Writing file"},
    {747, "A runner is not connected to the part"},
    {812, "Building mesh relations"},
};

constexpr int kBarWidth = 40;
// Percent steps between plain progress lines when the output is not a terminal.
constexpr int kPlainStep = 25;

}  // namespace

CTerminalView::CTerminalView(std::FILE* stream, bool answerYes)
    : m_stream(stream), m_answerYes(answerYes), m_isTerminal(isatty(fileno(stream)) == 1) {
    for (const HostText& t : kHostTexts) SetString(t.id, CString::FromUtf8(t.text));
}

CTerminalView::~CTerminalView() {
    FinishBar();
    if (m_installed) {
        m_mainframwindows_view = m_previousView;
        AfxSetHost(m_previousHost);
    }
}

void CTerminalView::Install() {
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
    m_lastShown = -1;
    OnProgressStep(0, 0);
}

int CTerminalView::OnProgressStep(LPARAM percent, int reached) {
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
        std::fprintf(m_stream, "%s: %d%%\n", m_title.c_str(), shown / kPlainStep * kPlainStep);
    }
    m_lastShown = shown;
    return reached;
}

void CTerminalView::OnProgressEnd() {
    if (!m_barOpen) return;
    if (m_lastShown < 100) {
        if (m_isTerminal) OnProgressStep(100, 0);
        else std::fprintf(m_stream, "%s: done\n", m_title.c_str());
    }
    FinishBar();
}

void CTerminalView::FinishBar() {
    if (m_barOpen && m_isTerminal) std::fprintf(m_stream, "\n");
    m_barOpen = false;
}

int CTerminalView::Answer(UINT styles) const {
    switch (styles & MB_TYPEMASK) {
        case MB_OK: return IDOK;
        case MB_YESNO:
        case MB_YESNOCANCEL: return m_answerYes ? IDYES : IDNO;
        default: return m_answerYes ? IDOK : IDCANCEL;
    }
}

int CTerminalView::OnQuestion(UINT textId, UINT styles) {
    CString text;
    if (LoadHostString(textId, text)) OnLogLine(text);
    return Answer(styles);
}

void CTerminalView::OnLogLine(const CString& line) {
    FinishBar();
    std::fprintf(m_stream, "%s\n", line.ToUtf8().c_str());
}

int CTerminalView::HostMessageBox(const CString& text, UINT type) {
    OnLogLine(text);
    return Answer(type);
}
