// What a process must not leave behind when it ends: its private temporary folders and the
// outside programs it started.
//
// Private temporary folders are made under $TMPDIR (or /tmp) as molvex-PID-XXXXXX (mode
// 0700), so that a later run can tell from the name whether their process still runs. A
// host that installs the interrupt cleanup ends, on SIGINT or SIGTERM, every child started
// through ChildProcess, removes its private folders and then ends by that signal (a shell
// reports status 130 or 143). The signal handler only writes a byte to a pipe; a thread of
// the cleanup, waiting on it, does the work outside signal context. A run ended by SIGKILL
// or a crash leaves its folders: the next host removes them at its start.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace win {

/// \name Private temporary folders (PrivateFolders.cpp, ProcessCleanup.cpp)
/// The folder that holds private temporary folders: $TMPDIR when set and not empty, else
/// /tmp; without a trailing '/'.
std::string TemporaryBase();
/// Makes a new private temporary folder molvex-PID-XXXXXX (mode 0700) under TemporaryBase()
/// and remembers it for the interrupt cleanup. Empty when none can be made, or once the
/// cleanup has begun.
std::string MakePrivateTemporaryFolder();
/// The same in `parent`, named PREFIX-XXXXXX: a private folder that the interrupt cleanup
/// removes, for work that must stay on the file system of its result. Empty when none can
/// be made (errno says why), or once the cleanup has begun.
std::string MakePrivateFolderIn(const std::string& parent, const std::string& prefix);
/// The interrupt cleanup leaves the folder at `path` from now on (it holds what an interrupt
/// must not take, such as files being moved into place); its owner removes it.
void ForgetPrivateFolder(const std::string& path);
/// True for a real folder (not a link) of this user that nobody else may enter.
bool IsOwnPrivateFolder(const std::string& path);
/// Deletes every entry inside the folder at `path`, sub-folders emptied first (read-only ones
/// included), never following a symbolic link: a link inside is removed itself. Nothing when
/// `path` is a link or cannot be listed; entries that cannot be deleted stay.
void EmptyFolder(const std::string& path);
/// Removes the entry at `path`: a folder with its content as EmptyFolder empties it, or a
/// file or link itself. True when nothing is left at `path`.
bool RemoveFolderTree(const std::string& path);
/// Removes under TemporaryBase() the private temporary folders of this user whose process
/// has ended. A folder of a running process, of another user, one others may enter, a link
/// or any other name is left. Returns how many were removed.
int RemoveStaleTemporaryFolders();
/// The same in the folder `base` for private folders named PREFIX-PID-XXXXXX (such as those
/// MakePrivateFolderIn makes with PREFIX-PID as its prefix).
int RemoveStalePrivateFolders(const std::string& base, const std::string& prefix);

/// A job's work folder (PrivateFolders.cpp): for the guard's life a new private temporary
/// folder is the process's application-data folder (SetApplicationDataFolder), so that the
/// outside meshers' work files, claims and logs stay inside it; the guard removes it with
/// what it holds and gives the environment's folder back. Where no private folder can be
/// made the environment's folder stays in use.
class JobWorkFolder {
public:
    JobWorkFolder();
    ~JobWorkFolder();
    JobWorkFolder(const JobWorkFolder&) = delete;
    JobWorkFolder& operator=(const JobWorkFolder&) = delete;
    /// The folder, empty when none could be made.
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

/// \name Interrupt cleanup (ProcessCleanup.cpp)
/// Installs the handlers of SIGINT and SIGTERM and starts the cleanup's thread. Once per
/// process (later calls answer as the first); false when the pipe, the thread or a handler
/// cannot be had (the signals then keep their earlier handling). A process that ends while
/// the cleanup runs (its work cut short by the signal) waits for it at exit, so that it ends
/// by the signal rather than with the status of the interrupted work.
bool InstallInterruptCleanup();

/// \name Children the cleanup ends (ChildProcess.cpp)
/// Runs `start`, which starts a child and answers its id (-1 when it could not), with the
/// table of children locked, and records the id: no signal can come between the start and
/// the record. Answers -1 without calling `start` once the cleanup has begun.
pid_t StartTrackedChild(const std::function<pid_t()>& start);
/// The child has ended and is not yet reaped: the cleanup no longer ends it (its id could
/// be reused once it is reaped).
void ForgetChild(pid_t pid);

}  // namespace win
