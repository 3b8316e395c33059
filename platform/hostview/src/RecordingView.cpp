/*
 * Appends one record per call to a single list, which keeps the order across different handlers,
 * then returns the preset answer where one is due. Fields that a message does not use keep their
 * defaults. The handlers append without locking and rely on the lock WindowProc holds around them.
 */
#include "hostview/RecordingView.h"

using namespace hostview;

int CRecordingView::Count(UINT message) const {
    int n = 0;
    for (const Message& m : m_messages) n += m.message == message;
    return n;
}

void CRecordingView::OnProgressStart(int range, const CString& title) {
    Message m;
    m.message = MSG_PROGRESS_START;
    m.range = range;
    m.text = title;
    m_messages.push_back(m);
}

int CRecordingView::OnProgressStep(LPARAM percent, int reached) {
    Message m;
    m.message = MSG_PROGRESS_STEP;
    m.lParam = percent;
    m_messages.push_back(m);
    // The count comes from the base view and not from the record, so clearing the record does not
    // restart it.
    return reached;
}

void CRecordingView::OnProgressEnd() {
    Message m;
    m.message = MSG_PROGRESS_END;
    m_messages.push_back(m);
}

int CRecordingView::OnQuestion(UINT textId, UINT styles) {
    Message m;
    m.message = MSG_QUESTION;
    m.number = textId;
    m.styles = styles;
    m_messages.push_back(m);
    return questionAnswer;
}

void CRecordingView::OnLogLine(const CString& line) {
    Message m;
    m.message = MSG_LOG_LINE;
    m.text = line;
    m_messages.push_back(m);
}

void CRecordingView::OnShowPoints(const double* xyz, int count) {
    Message m;
    m.message = MSG_SHOW_POINT;
    // Copies the coordinates, since the record outlives the call: a count of 2 stores 6 doubles. A
    // null array or a count of 0 is still recorded, without points.
    if (xyz && count > 0) m.points.assign(xyz, xyz + 3 * count);
    m_messages.push_back(m);
}

void CRecordingView::OnShowSegments(const double* xyz, int count) {
    Message m;
    m.message = MSG_SHOW_SEGMENT;
    if (xyz && count > 0) m.points.assign(xyz, xyz + 3 * count);
    m_messages.push_back(m);
}

int CRecordingView::HostMessageBox(const CString& text, UINT type) {
    Message m;
    m.message = kMessageBox;
    m.text = text;
    m.styles = type;
    m_messages.push_back(m);
    return messageBoxAnswer;
}

bool CRecordingView::HostSaveDialog(const CString& filter, const CString& fileName, CString& path,
                                    int& filterIndex) {
    (void)fileName;
    Message m;
    m.message = kSaveDialog;
    m.text = filter;
    m_messages.push_back(m);
    // Tested after recording, so a cancelled dialog is in the record too; path and filterIndex
    // then stay untouched.
    if (saveDialogPath.IsEmpty()) return false;
    path = saveDialogPath;
    filterIndex = saveDialogType;
    return true;
}
