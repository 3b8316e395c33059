// Progress reporting to the host's main view. One bar at a time per process: a start sends
// MSG_PROGRESS_START with a range of 100, each Stepit counts one unit of work and sends one
// MSG_PROGRESS_STEP per percent reached, StepEnd sends MSG_PROGRESS_END. With no main view
// registered (m_mainframwindows_view null) nothing is sent and stepping stays off.
//
// The state is a plain process global meant for the host's thread; parallel callers serialise
// their calls themselves. The CView* arguments are accepted and unused: messages always go to
// the main view.
#pragma once

#include <vector>

#include "mfc/String.h"
#include "mfc/Wnd.h"

/// Steps counted since the last start.
extern int m_process_bar_step;
/// Set to 0 by every start; code that sends its own step messages keeps its steps per message
/// here.
extern int m_process_bar_int;

/// Starts a bar of `total` units of work titled `title`.
void SetProgessBar(CString title, int total, CView* view);
/// Counts one unit and sends the step messages for the percents reached since the last one.
void Stepit(CView* view);
/// Ends the active bar; does nothing when none is active.
void StepEnd(CView* view);
/// Turns stepping off until ResumeStepit, remembering whether it was on (one slot, no nesting).
void StopStepit(CView* view);
void ResumeStepit(CView* view);
/// Lets the application object handle every window message waiting for this thread; returns at
/// once without one.
void PeekAndPumpMessageEx();
/// Sends one line to the host's log.
void WriteLogToFCPFromView(CString line);

/// The progress calls of work run side by side, kept so that the host's thread can show them
/// later in a set order: while a ProgressRecordScope is alive on a thread, SetProgessBar,
/// Stepit, StepEnd, StopStepit and ResumeStepit on that thread are appended to its record
/// instead of changing the bar (a muted thread still drops them). Replay makes the same calls,
/// in the same order, on the calling thread, so the lines shown are those the work would have
/// shown had it run there alone.
class ProgressRecord {
public:
    /// Makes the recorded calls on the calling thread (with no view: the bar's view is global).
    void Replay() const;
    bool Empty() const { return m_calls.empty(); }

private:
    friend void SetProgessBar(CString, int, CView*);
    friend void Stepit(CView*);
    friend void StepEnd(CView*);
    friend void StopStepit(CView*);
    friend void ResumeStepit(CView*);
    enum class Kind { kStart, kSteps, kEnd, kStop, kResume };
    struct Call {
        Kind kind;
        int count;  ///< the total of a start, the number of steps in a row
        CString title;
    };
    void Add(Kind kind, int count = 0, const CString& title = CString());
    std::vector<Call> m_calls;
};

/// Records the calling thread's progress calls into `record` for as long as it lives; the
/// thread's previous record (or none) comes back at the end.
class ProgressRecordScope {
public:
    explicit ProgressRecordScope(ProgressRecord& record);
    ~ProgressRecordScope();
    ProgressRecordScope(const ProgressRecordScope&) = delete;
    ProgressRecordScope& operator=(const ProgressRecordScope&) = delete;

private:
    ProgressRecord* m_previous;
};
