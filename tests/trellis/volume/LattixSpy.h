// A recorder of the meshing family's calls for the volume-driver tests. The test binary
// defines the family functions the drivers call; each forwards to the family library (found
// with dlsym(RTLD_NEXT)), and while a Recording lives it also notes the call, the parameters
// sent by name, and the messages delivered to the message callback the driver installed. A
// Recording can also make one call fail or force the boundary step's status, to reach the
// drivers' failure paths. The mesh getters are not noted (they run many times), but can be made
// to fail by name too. Without a Recording every call goes straight through.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lattix_spy {

/// One message as the driver's callback received it.
struct Message {
    int number = 0;
    std::string text;
    std::vector<int> integers;
};

/// Records the family calls made while it lives; one at a time.
class Recording {
public:
    Recording();
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    /// The names of the family calls, in order.
    std::vector<std::string> calls;
    /// Name and value text of every parameter sent, in order.
    std::vector<std::pair<std::string, std::string>> parameters;
    /// The messages that reached the callback the driver installed.
    std::vector<Message> messages;

    /// The named call fails without reaching the family (null or -1); empty: none fails.
    std::string failingCall;
    /// When not 0, result triangle 1 of a family mesh reads this as its first corner.
    int firstCornerOverride = 0;
    /// When set, the boundary step runs and then answers this status instead of its own.
    bool forceBoundaryStatus = false;
    int boundaryStatus = 0;
    /// The vertex and triangle counts of the last mesh the surface optimiser handed out.
    int optimiserVertexCount = -1;
    int optimiserTriangleCount = -1;

    /// The calls after the first call named `name` (none when there is no such call).
    std::vector<std::string> CallsAfter(const std::string& name) const;
    /// True when a message with this number was received.
    bool HasMessage(int number) const;
};

}  // namespace lattix_spy
