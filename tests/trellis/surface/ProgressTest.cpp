#include <gtest/gtest.h>

#include <thread>

#include "common/HostViewScope.h"
#include "hostview/HostView.h"
#include "mfc/Wnd.h"
#include "trellis/Progress.h"
#include "trellis/ProgressBar_Vexel.h"

using namespace hostview;

namespace {

// The messages of a recording as a compact string: S start, . step, E end.
std::string Trace(const CRecordingView& view) {
    std::string out;
    for (const auto& m : view.Messages())
        out += m.message == MSG_PROGRESS_START  ? 'S'
               : m.message == MSG_PROGRESS_STEP ? '.'
               : m.message == MSG_PROGRESS_END  ? 'E'
                                                : '?';
    return out;
}

// Step messages sent by each of `steps` calls of Stepit after a start over `total`.
std::vector<int> StepMessagesPerCall(CRecordingView& view, int total, int steps) {
    SetProgessBar(L"title", total, nullptr);
    std::vector<int> perCall;
    for (int i = 0; i < steps; ++i) {
        const int before = view.Count(MSG_PROGRESS_STEP);
        Stepit(nullptr);
        perCall.push_back(view.Count(MSG_PROGRESS_STEP) - before);
    }
    StepEnd(nullptr);
    return perCall;
}

}  // namespace

TEST(Progress, ThreeStepsSendThirtyThreeThirtyThreeThirtyFour) {
    HostViewScope host;
    EXPECT_EQ(StepMessagesPerCall(host.view, 3, 3), (std::vector<int>{33, 33, 34}));
    const std::string trace = Trace(host.view);
    EXPECT_EQ(trace, "S" + std::string(100, '.') + "E");
    EXPECT_EQ(host.view.Messages().front().range, 100);
    EXPECT_EQ(host.view.Messages().front().text, CString(L"title"));
}

TEST(Progress, TotalsOfOneAndTwoHundredAndOverrun) {
    HostViewScope host;
    // 200 steps: one message every second step.
    std::vector<int> perCall = StepMessagesPerCall(host.view, 200, 200);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(perCall[i], i % 2 == 1 ? 1 : 0) << i;
    // Total 1: all 100 messages on the first step, none later, however many steps follow.
    host.view.Clear();
    perCall = StepMessagesPerCall(host.view, 1, 4);
    EXPECT_EQ(perCall, (std::vector<int>{100, 0, 0, 0}));
    // A total of 0 must not flood the view.
    host.view.Clear();
    StepMessagesPerCall(host.view, 0, 50);
    EXPECT_LE(host.view.Count(MSG_PROGRESS_STEP), 100);
}

TEST(Progress, NothingIsSentWithoutAMainView) {
    CRecordingView unregistered;
    SetProgessBar(L"t", 3, &unregistered);
    const int before = m_process_bar_step;
    Stepit(&unregistered);
    EXPECT_EQ(m_process_bar_step, before);  // stepping stayed off
    StepEnd(&unregistered);
    WriteLogToFCPFromView(L"line");
    EXPECT_TRUE(unregistered.Messages().empty());
}

TEST(Progress, StopAndResumeSuppressAndRestore) {
    HostViewScope host;
    SetProgessBar(L"t", 10, nullptr);
    StopStepit(nullptr);
    for (int i = 0; i < 5; ++i) Stepit(nullptr);
    EXPECT_EQ(m_process_bar_step, 0);
    EXPECT_EQ(host.view.Count(MSG_PROGRESS_STEP), 0);
    StepEnd(nullptr);  // stopped: ends nothing
    EXPECT_EQ(host.view.Count(MSG_PROGRESS_END), 0);
    ResumeStepit(nullptr);
    Stepit(nullptr);
    EXPECT_EQ(m_process_bar_step, 1);
    EXPECT_EQ(host.view.Count(MSG_PROGRESS_STEP), 10);
    StepEnd(nullptr);
    EXPECT_EQ(Trace(host.view), "S" + std::string(10, '.') + "E");
}

TEST(Progress, LogLinesReachTheHost) {
    HostViewScope host;
    WriteLogToFCPFromView(L"meshed 3 bodies");
    ASSERT_EQ(host.view.Count(MSG_LOG_LINE), 1);
    EXPECT_EQ(host.view.Messages()[0].text, CString(L"meshed 3 bodies"));
}

// An application object with a queue of waiting messages; it quits at message `quitAt`.
struct QueueApp : CWinApp {
    int waiting = 0, pumped = 0, quitAt = -1;
    bool HasWaitingMessage() override { return waiting > 0; }
    bool PumpMessage() override {
        --waiting;
        ++pumped;
        return pumped != quitAt;
    }
};

TEST(Progress, PumpingHandlesWaitingMessagesUntilNoneIsLeft) {
    struct Case {
        const char* name;
        int waiting, quitAt, pumped;
    };
    const Case cases[] = {{"three waiting", 3, -1, 3},
                          {"none waiting", 0, -1, 0},
                          {"the application quits at the second", 5, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueueApp app;
        app.waiting = c.waiting;
        app.quitAt = c.quitAt;
        CWinApp* previous = AfxSetApp(&app);
        PeekAndPumpMessageEx();
        AfxSetApp(previous);
        EXPECT_EQ(app.pumped, c.pumped);
        EXPECT_EQ(app.waiting, c.waiting - c.pumped);
    }
    // Without an application object it returns at once.
    CWinApp* previous = AfxSetApp(nullptr);
    PeekAndPumpMessageEx();
    AfxSetApp(previous);
}

TEST(ProgressBar_Vexel, SilentWithoutViewAndGatedWithOne) {
    HostViewScope host;
    {
        ProgressBar_Vexel silent;
        silent.SetRangeString(4, L"t");
        silent.RunStep();
        silent.SetStep(3);
        silent.EndPrograss();
        silent.ReSetRangeString();
        EXPECT_EQ(silent.m_nStep, 1);
    }
    EXPECT_TRUE(host.view.Messages().empty());

    CRecordingView own;
    ProgressBar_Vexel bar(&own);
    bar.SetRangeString(4, L"t");  // goes to the main view
    EXPECT_EQ(host.view.Count(MSG_PROGRESS_START), 1);
    bar.SetStep(4);  // Stepit for steps 0..4
    EXPECT_EQ(bar.m_nStep, 5);
    EXPECT_EQ(host.view.Count(MSG_PROGRESS_STEP), 100);
    bar.EndPrograss();
    EXPECT_EQ(host.view.Count(MSG_PROGRESS_END), 1);

    // ReSetRangeString goes to the object's own view with its own range and title.
    bar.ReSetRangeString();
    ASSERT_EQ(own.Messages().size(), 2u);
    EXPECT_EQ(own.Messages()[0].range, 1);
    EXPECT_EQ(own.Messages()[0].text, CString());
    EXPECT_EQ(own.Messages()[1].lParam, 500);
    ProgressBar_Vexel copy(bar);
    copy.m_nRange = 10, copy.m_strTitle = L"copy";
    copy.ReSetRangeString();
    EXPECT_EQ(own.Messages()[2].range, 10);
    EXPECT_EQ(own.Messages()[3].lParam, 50);
}

// Work run side by side must not touch the host thread's bar: a muted thread's bar, steps,
// end and direct step messages send nothing and leave the host's bar where it was; its log
// lines still go through.
TEST(Progress, AMutedThreadLeavesTheBarAlone) {
    HostViewScope host;
    SetProgessBar(L"host", 2, nullptr);
    std::thread worker([] {
        ProgressMute mute;
        EXPECT_TRUE(ProgressMuted());
        SetProgessBar(L"worker", 5, nullptr);
        for (int i = 0; i < 5; ++i) Stepit(nullptr);
        StepEnd(nullptr);
        StopStepit(nullptr);
        SendMessageW(m_mainframwindows_view->GetSafeHwnd(), MSG_PROGRESS_STEP, 0, 0);
        WriteLogToFCPFromView(L"line");
    });
    worker.join();
    EXPECT_FALSE(ProgressMuted());
    Stepit(nullptr);
    StepEnd(nullptr);
    EXPECT_EQ(Trace(host.view), "S?" + std::string(50, '.') + "E");
}

// Bars run on workers into records show, when the records are replayed in a set order, the
// messages the same calls make on the host's thread one after another: nothing reaches the
// view while they run, the host's own bar is left where it was, and stopped stepping stays
// within its record.
TEST(Progress, RecordedBarsReplayAsIfRunOneAfterAnother) {
    // Two writers' calls: a titled bar of 3 steps, and a bar whose middle steps are stopped.
    const auto first = [] {
        SetProgessBar(L"first", 3, nullptr);
        for (int i = 0; i < 3; ++i) Stepit(nullptr);
        StepEnd(nullptr);
    };
    const auto second = [] {
        SetProgessBar(L"second", 4, nullptr);
        Stepit(nullptr);
        StopStepit(nullptr);
        Stepit(nullptr);
        Stepit(nullptr);
        ResumeStepit(nullptr);
        Stepit(nullptr);
        StepEnd(nullptr);
    };
    HostViewScope host;
    first();
    second();
    const std::vector<CRecordingView::Message> direct = host.view.Messages();
    const std::string directTrace = Trace(host.view);
    ASSERT_EQ(directTrace, "S" + std::string(100, '.') + "ES" + std::string(50, '.') + "E");

    host.view.Clear();
    SetProgessBar(L"host", 2, nullptr);
    ProgressRecord records[2];
    std::thread a([&] {
        ProgressRecordScope scope(records[1]);
        second();
    });
    std::thread b([&] {
        ProgressRecordScope scope(records[0]);
        first();
    });
    a.join();
    b.join();
    EXPECT_EQ(Trace(host.view), "S");
    Stepit(nullptr);
    EXPECT_EQ(Trace(host.view), "S" + std::string(50, '.'));
    StepEnd(nullptr);

    host.view.Clear();
    for (const ProgressRecord& r : records) r.Replay();
    EXPECT_EQ(Trace(host.view), directTrace);
    ASSERT_EQ(host.view.Messages().size(), direct.size());
    EXPECT_EQ(host.view.Messages().front().text, CString(L"first"));
    EXPECT_EQ(host.view.Messages()[102].text, CString(L"second"));
}
