// CRecordingView: a host view for tests that records every message in order and answers
// as a simple host would: a step message with the percent its bar has reached, questions and
// message boxes with configurable buttons.
#pragma once

#include <vector>

#include "hostview/HostView.h"

class CRecordingView : public CHostView {
public:
    struct Message {
        UINT message = 0;
        LPARAM lParam = 0;   ///< as sent, for step messages (the percent given, or 0)
        int range = 0;       ///< progress start: the range
        UINT number = 0;     ///< question: the text number
        UINT styles = 0;     ///< question and message box: the styles
        CString text;        ///< progress title, log line, message-box text
        std::vector<double> points;  ///< markers: three doubles per point
    };
    /// Message number used in the record for a message box shown through AfxMessageBox.
    static constexpr UINT kMessageBox = 0;
    /// Message number used in the record for a save dialog.
    static constexpr UINT kSaveDialog = 0xFFFF0001u;

    /// \name Answers
    int questionAnswer = 7;    ///< IDNO
    int messageBoxAnswer = 1;  ///< IDOK
    /// Save dialogs: the path and type (from 1) chosen; an empty path cancels. Each dialog
    /// is recorded as a message kSaveDialog whose text is the filter.
    CString saveDialogPath;
    int saveDialogType = 1;

    /// \name Record
    const std::vector<Message>& Messages() const { return m_messages; }
    int Count(UINT message) const;
    void Clear() {
        m_messages.clear();
        m_deviceContextCalls.clear();
    }
    /// The drawing calls of device contexts on this view, in order.
    const std::vector<DeviceContextCall>& DeviceContextCalls() const {
        return m_deviceContextCalls;
    }

    void OnProgressStart(int range, const CString& title) override;
    int OnProgressStep(LPARAM percent, int reached) override;
    void OnProgressEnd() override;
    int OnQuestion(UINT textId, UINT styles) override;
    void OnLogLine(const CString& line) override;
    void OnShowPoints(const double* xyz, int count) override;
    void OnShowSegments(const double* xyz, int count) override;
    int HostMessageBox(const CString& text, UINT type) override;
    bool HostSaveDialog(const CString& filter, const CString& fileName, CString& path,
                        int& filterIndex) override;
    void OnDeviceContextCall(const DeviceContextCall& call) override {
        m_deviceContextCalls.push_back(call);
    }

private:
    std::vector<Message> m_messages;
    std::vector<DeviceContextCall> m_deviceContextCalls;
};
