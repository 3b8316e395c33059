#include "lumivex/ExecuteProgram.h"

#include <cctype>

#include "win/WinApi.h"

CExecuteProgram::CExecuteProgram(const CString& program, const CString& arguments,
                                 const CString& folder)
    : m_program(win::NativePath(program.GetString())),
      m_arguments(arguments.ToUtf8()),
      m_folder(folder.IsEmpty() ? std::string() : win::NativePath(folder.GetString())) {}

bool CExecuteProgram::SplitArguments(const std::string& arguments, std::vector<std::string>& out) {
    out.clear();
    std::string token;
    bool inToken = false;
    bool quoted = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const char c = arguments[i];
        if (c == '\\' && i + 1 < arguments.size() && arguments[i + 1] == '"') {
            token += '"';
            inToken = true;
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
            inToken = true;  // "" is an empty argument
        } else if (!quoted && std::isspace(static_cast<unsigned char>(c))) {
            if (inToken) out.push_back(token);
            token.clear();
            inToken = false;
        } else {
            token += c;
            inToken = true;
        }
    }
    if (quoted) {
        out.clear();
        return false;
    }
    if (inToken) out.push_back(token);
    return true;
}

bool CExecuteProgram::RunProgram() {
    m_outcome = win::ChildOutcome();
    win::ChildRequest request;
    request.program = m_program;
    request.workingFolder = m_folder;
    if (!SplitArguments(m_arguments, request.arguments)) {
        m_outcome.reason = "the argument string has an unclosed quote";
        return false;
    }
    m_outcome = win::RunChildProcess(request);
    if (m_outcome.end == win::ChildEnd::Exited && m_outcome.exitCode == 0) return true;
    if (m_outcome.reason.empty()) m_outcome.reason = m_program + " failed";
    return false;
}
