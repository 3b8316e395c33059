// CTerminalView: the host view of the command-line host. Progress goes to standard error as a
// bar redrawn in place when standard error is a terminal, else as a few plain lines; log lines
// go to standard error; questions get the answer chosen on the command line; texts come from
// the small table the host ships.
#pragma once

#include <cstdio>

#include "hostview/HostView.h"

class CTerminalView : public CHostView {
public:
    /// `stream` receives progress and log lines (not owned); `answerYes` answers every yes/no
    /// question and message box with yes (else no).
    CTerminalView(std::FILE* stream, bool answerYes);
    ~CTerminalView() override;

    void OnProgressStart(int range, const CString& title) override;
    int OnProgressStep(LPARAM percent, int reached) override;
    void OnProgressEnd() override;
    int OnQuestion(UINT textId, UINT styles) override;
    void OnLogLine(const CString& line) override;
    int HostMessageBox(const CString& text, UINT type) override;

    /// Makes this view the engine's main view and message-box host until it is destroyed.
    void Install();

private:
    void FinishBar();
    int Answer(UINT styles) const;

    std::FILE* m_stream;
    bool m_answerYes;
    bool m_isTerminal;
    bool m_installed = false;
    CView* m_previousView = nullptr;
    CAfxHost* m_previousHost = nullptr;
    bool m_barOpen = false;
    std::string m_title;
    int m_lastShown = -1;
};
