// Runs the TetGen helper program (Kilnbox/lattix-tetgen) for one request: request and
// answer go through memory files, the program is started with posix_spawn and an argument
// vector, and whatever ends it (a signal, an exit without an answer, a time limit) comes
// back as a failure with a reason instead of ending the caller.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "volume/TetgenExchange.h"
#include "win/ChildProcess.h"

namespace lattix::volume {

/// How a helper run ended.
enum class HelperOutcome {
    Answered,    // the answer was read (its own code may still say TetGen failed)
    NotStarted,  // the program could not be started
    Signalled,   // ended by a signal (TetGen's assertions abort)
    TimeLimit,   // still running when the time limit passed; it was killed
    NoAnswer,    // exited without a well-formed answer
};

struct HelperResult {
    HelperOutcome outcome = HelperOutcome::NoAnswer;
    std::string reason;  // for every outcome but Answered: what happened, in words
};

/// The helper program's path: $MOLVEX_KILNBOX/lattix-tetgen when that variable is set, else
/// Kilnbox/lattix-tetgen in the parent of the folder of the library holding this code.
std::string helperProgramPath();

/// One run of the helper: started when made, waited for by finish. Destroying a run that
/// was not finished ends the helper (a step given up while TetGen works).
///
/// A continued request (request.continued) answers twice: firstAnswer reads the first
/// answer while the helper keeps its mesh; then either continueWith sends the second request
/// and finish reads its answer, or the run is destroyed.
class HelperProcess {
public:
    explicit HelperProcess(const TetgenRequest& request);
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    /// Waits for the helper and reads its answer in place; timeLimit in seconds from the
    /// start (of the second stage, after continueWith), 0 for none. Once only.
    HelperResult finish(double timeLimit, AnswerRecord* answer);

    /// Continued runs: waits for the first answer, the helper staying alive when it comes;
    /// otherwise as finish (the helper has ended or is ended). Once only. The answer must be
    /// given up before continueWith: the helper then writes the second in its place.
    HelperResult firstAnswer(double timeLimit, AnswerRecord* answer);
    /// Continued runs, after a first answer: sends the second request. False when the
    /// helper no longer listens (finish then says what became of it).
    bool continueWith(const TetgenRequest& request);

private:
    std::unique_ptr<win::ChildProcess> child_;  // null when there was no memory file
    int answerFd_ = -1;
    int logFd_ = -1;
    int signalFd_ = -1;       // continued runs: the caller's end of the socket
    int nextRequestFd_ = -1;  // continued runs: the second request's memory file
    std::chrono::steady_clock::time_point started_;
    double stageStart_ = 0;  // seconds from the start to the second stage's
    HelperResult failure_;   // why it could not be started
};

/// Runs the helper on the request and reads its answer. timeLimit in seconds, 0 for none.
HelperResult runHelper(const TetgenRequest& request, double timeLimit, AnswerRecord* answer);

}  // namespace lattix::volume
