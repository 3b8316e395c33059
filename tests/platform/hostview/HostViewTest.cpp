#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "common/HostViewScope.h"
#include "hostview/HostMessages.h"

using namespace hostview;

namespace {

// A view that notes every call made while another call is still inside it. Each call lingers
// a moment, so that calls from several threads that were not serialised would meet.
struct OverlapWatch : CHostView {
    std::atomic<int> inside{0}, overlaps{0}, calls{0};

    void Visit() {
        if (inside.fetch_add(1) != 0) ++overlaps;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
        ++calls;
        inside.fetch_sub(1);
    }
    void OnProgressStart(int, const CString&) override { Visit(); }
    int OnProgressStep(LPARAM, int reached) override {
        Visit();
        return reached;
    }
    void OnProgressEnd() override { Visit(); }
    int OnQuestion(UINT, UINT) override {
        Visit();
        return IDOK;
    }
    void OnLogLine(const CString&) override { Visit(); }
    void OnShowPoints(const double*, int) override { Visit(); }
    bool LoadHostString(UINT, CString& text) override {
        Visit();
        text = L"Fill it anyway?";
        return true;
    }
    int HostMessageBox(const CString&, UINT) override {
        Visit();
        return IDOK;
    }
};

// Every kind of call a worker makes into the host: the view's messages, a message box and a
// text by number. Returns the number of calls that reach the view.
int SendEveryKind(CHostView& view) {
    const HWND hwnd = view.GetSafeHwnd();
    int32_t range = 10;
    CString title = L"Repairing overlap regions", line = L"pass done", text;
    ProgressStartInfo start{&range, &title};
    const double point[3] = {1, 2, 3};
    const int32_t one = 1;
    SendMessageW(hwnd, MSG_PROGRESS_START, 0, reinterpret_cast<LPARAM>(&start));
    SendMessageW(hwnd, MSG_PROGRESS_STEP, 0, 50);
    SendMessageW(hwnd, MSG_LOG_LINE, reinterpret_cast<WPARAM>(&line), 0);
    SendMessageW(hwnd, MSG_QUESTION, 743, MB_OKCANCEL);
    SendMessageW(hwnd, MSG_LOAD_TEXT, 743, reinterpret_cast<LPARAM>(&text));
    SendMessageW(hwnd, MSG_SHOW_POINT, reinterpret_cast<WPARAM>(point),
                 reinterpret_cast<LPARAM>(&one));
    SendMessageW(hwnd, MSG_PROGRESS_END, 0, 0);
    AfxMessageBox(L"No corner of this hole can be cut off cleanly.", MB_OKCANCEL);
    text.LoadString(743);
    return 9;
}

}  // namespace

TEST(HostView, CallsFromSeveralThreadsReachTheViewOneAtATime) {
    constexpr int kThreads = 4, kRounds = 40;
    OverlapWatch watch;
    CAfxHost* previous = AfxSetHost(&watch);
    std::atomic<int> sent{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) sent += SendEveryKind(watch);
        });
    for (std::thread& t : threads) t.join();
    AfxSetHost(previous);
    EXPECT_EQ(watch.overlaps.load(), 0);
    EXPECT_EQ(watch.calls.load(), sent.load());

    // The recording view keeps every message of every thread.
    HostViewScope host;
    threads.clear();
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) SendEveryKind(host.view);
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(host.view.Count(MSG_LOG_LINE), kThreads * kRounds);
    EXPECT_EQ(host.view.Count(CRecordingView::kMessageBox), kThreads * kRounds);
    EXPECT_EQ(host.view.Messages().size(), size_t(7 * kThreads * kRounds));
}

TEST(HostView, MessageBoxesAndTextsGoThroughTheRegisteredHost) {
    // Without a host, a question is declined and a notice acknowledged.
    EXPECT_EQ(AfxMessageBox(L"Use it?", MB_YESNO), IDNO);
    EXPECT_EQ(AfxMessageBox(L"Done"), IDOK);

    HostViewScope host;
    host.view.messageBoxAnswer = IDYES;
    host.view.SetString(675, L"Use the meshing parameters?");
    EXPECT_EQ(AfxMessageBox(675, MB_YESNO), IDYES);
    ASSERT_EQ(host.view.Messages().size(), 1u);
    EXPECT_EQ(host.view.Messages()[0].text, CString(L"Use the meshing parameters?"));
    EXPECT_EQ(host.view.Messages()[0].styles, MB_YESNO);

    CString text;
    EXPECT_EQ(SendMessageW(host.view.GetSafeHwnd(), MSG_LOAD_TEXT, 675,
                           reinterpret_cast<LPARAM>(&text)),
              1);
    EXPECT_EQ(text, CString(L"Use the meshing parameters?"));
    EXPECT_EQ(SendMessageW(host.view.GetSafeHwnd(), MSG_LOAD_TEXT, 1, reinterpret_cast<LPARAM>(&text)), 0);
    host.view.questionAnswer = IDYES;
    EXPECT_EQ(SendMessageW(host.view.GetSafeHwnd(), MSG_QUESTION, 675, MB_YESNO), IDYES);
}

TEST(HostView, MarkersAreDecoded) {
    HostViewScope host;
    const double points[6] = {1, 2, 3, 4, 5, 6};
    const int32_t count = 2;
    SendMessageW(host.view.GetSafeHwnd(), MSG_SHOW_SEGMENT, reinterpret_cast<WPARAM>(points),
                 reinterpret_cast<LPARAM>(&count));
    ASSERT_EQ(host.view.Count(MSG_SHOW_SEGMENT), 1);
    EXPECT_EQ(host.view.Messages()[0].points, std::vector<double>(points, points + 6));
}
