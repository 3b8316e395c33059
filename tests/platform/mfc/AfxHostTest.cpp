// Message boxes asked from several threads at once reach the host one at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "mfc/AfxHost.h"

namespace {

// A host that counts how many boxes it shows at the same moment.
class CountingHost : public CAfxHost {
public:
    std::atomic<int> inside{0}, most{0}, shown{0};
    int HostMessageBox(const CString&, UINT) override {
        const int now = ++inside;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        ++shown;
        --inside;
        return IDOK;
    }
    bool LoadHostString(UINT, CString& text) override {
        text = L"text";
        return true;
    }
};

}  // namespace

TEST(AfxHost, MessageBoxesFromManyThreadsAreShownOneAtATime) {
    CountingHost host;
    CAfxHost* previous = AfxSetHost(&host);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int k = 0; k < 10; ++k) {
                if (t % 2 == 0) {
                    EXPECT_EQ(AfxMessageBox(L"box", MB_OK), IDOK);
                } else {
                    EXPECT_EQ(AfxMessageBox(743u, MB_OKCANCEL), IDOK);
                }
            }
        });
    for (std::thread& t : threads) t.join();
    AfxSetHost(previous);
    EXPECT_EQ(host.shown.load(), 80);
    EXPECT_EQ(host.most.load(), 1);
}
