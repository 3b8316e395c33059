// CExecuteProgram: runs one outside program of the meshing family and waits for it. The
// argument string is split into an argument vector here (whitespace separates, double quotes
// group, \" is a literal quote) and handed to the process start directly: no shell ever
// reads it, so a path with spaces or shell characters reaches the program as one argument.
#pragma once

#include <string>
#include <vector>

#include "mfc/String.h"
#include "win/ChildProcess.h"

class CExecuteProgram {
public:
    /// `program` is a path (no PATH search), `arguments` the argument string, `folder` the
    /// working folder (empty: the caller's).
    CExecuteProgram(const CString& program, const CString& arguments, const CString& folder);

    /// Starts the program and waits until it ends. True only when it exited with status 0;
    /// false when it could not be started, exited non-zero, was ended by a signal (a crash or
    /// an abort), or the argument string has an unclosed quote (nothing is started then).
    /// ErrorText says which.
    bool RunProgram();

    /// How the last run ended; NotStarted before the first.
    const win::ChildOutcome& Outcome() const { return m_outcome; }
    /// Empty after a successful run; else what went wrong, in words.
    CString ErrorText() const { return CString::FromUtf8(m_outcome.reason); }

    /// The argument vector of `arguments` (UTF-8); false for an unclosed quote.
    static bool SplitArguments(const std::string& arguments, std::vector<std::string>& out);

private:
    std::string m_program;
    std::string m_arguments;
    std::string m_folder;
    win::ChildOutcome m_outcome;
};
