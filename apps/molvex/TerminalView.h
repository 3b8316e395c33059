// CTerminalView: the host view of the command-line host. Progress goes to standard error as a
// bar redrawn in place when standard error is a terminal, else as a few plain lines; log lines
// go to standard error; questions get the answer chosen on the command line; texts come from
// the small table the host ships.
#pragma once

#include <cstdio>
#include <string>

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
    /// The text of the last message box, where a mesher program's own error line arrives;
    /// empty when none was shown.
    const std::string& LastMessageBox() const { return m_lastBox; }

    /// Makes this view the engine's main view and message-box host until it is destroyed.
    void Install();

    /// \name Holding output
    /// While held, log lines and message boxes, and the progress lines of a stream that is no
    /// terminal, are kept back (a bar on a terminal is still drawn), so that a step that fails
    /// ends with its own one-line error and not with the step's chatter.
    void Hold();
    /// Ends holding: the kept lines are written when `show`, else dropped.
    void Release(bool show);

private:
    void FinishBar();
    int Answer(UINT styles) const;
    /// Writes `text` to the stream, or keeps it while output is held.
    void Put(const std::string& text);

    std::FILE* m_stream;
    bool m_answerYes;
    bool m_isTerminal;
    bool m_installed = false;
    CView* m_previousView = nullptr;
    CAfxHost* m_previousHost = nullptr;
    bool m_barOpen = false;
    std::string m_title;
    int m_lastShown = -1;
    bool m_holding = false;
    std::string m_held;
    std::string m_lastBox;
};
