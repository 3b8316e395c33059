// COutputSet: the files of one run as one set. Each file is written into a private folder
// made inside the output folder (so that moving it into place is a rename on the same file
// system), and all are moved into place together once every one is complete. A run that
// ends before Commit, or a Commit that fails, leaves the output folder as it was, and an
// output folder the run made and wrote nothing into goes with it.
#pragma once

#include <string>
#include <vector>

class COutputSet {
public:
    /// `folder`: the output folder; Open makes it when missing.
    explicit COutputSet(std::string folder);
    /// Removes the private folder and whatever is still in it (a failed run's files, the
    /// previous versions of replaced files), then the folders Open made, when empty.
    ~COutputSet();
    COutputSet(const COutputSet&) = delete;
    COutputSet& operator=(const COutputSet&) = delete;

    /// Makes the output folder when missing (with its missing parents) and removes the
    /// private folders left in it by this user's runs that were killed outright (their
    /// process has ended). False when the folder cannot be made.
    bool Open();

    /// The final path of the file `name` in the output folder.
    std::string Target(const std::string& name) const;
    /// Empty when the file `name` can be written in the output folder; else why not (a
    /// folder or another non-file in its place). Lets a run refuse before its work.
    std::string Blocked(const std::string& name) const;

    /// The path the file `name` is written to before Commit (in the private folder, made at
    /// the first call). Empty, with `error` set, when the private folder cannot be made.
    std::string Stage(const std::string& name, std::string* error);

    /// Moves every file written into the private folder to the output folder, replacing
    /// files of the same names. True when all moved; false, with `error` naming the file
    /// that could not be placed, after every file already placed was taken back and every
    /// replaced file restored.
    bool Commit(std::string* error);

private:
    /// Puts the output folder back as it was before Commit: `placed` names go back to the
    /// private folder, `kept` names (moved aside into the backup folder) return.
    void Undo(const std::vector<std::string>& placed, const std::vector<std::string>& kept);

    std::string m_folder;
    std::string m_private;               ///< empty until the first Stage
    std::vector<std::string> m_created;  ///< folders Open made, the deepest first
};
