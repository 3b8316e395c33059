// CMeshDebug: a scope in which the process works in the debug folder, where debug files are
// written by relative name. While an object has switched, the whole process (every thread)
// sees the debug folder as its current directory; its destruction switches back, on every
// way out of the scope. Objects nest: each restores what it found.
//
// The current directory is process-wide, so an object is never made inside a parallel
// region: there it refuses to switch (OpenMP workers would see the directory change under
// them).
#pragma once

#include "mfc/String.h"

class CMeshDebug {
public:
    /// The default debug folder: the common application-data folder + "\Molvex\MeshDebug";
    /// empty when that folder is unknown.
    static CString DefaultFolder();

    /// Remembers the current directory; with `switchNow`, Perform(folder).
    explicit CMeshDebug(CString folder = DefaultFolder(), bool switchNow = false);
    /// Switches back to the remembered directory when this object switched.
    ~CMeshDebug();
    CMeshDebug(const CMeshDebug&) = delete;
    CMeshDebug& operator=(const CMeshDebug&) = delete;

    /// The current directory (read into 2600 wide characters); empty when it cannot be read.
    static CString GetCurDirectory();
    /// A non-empty argument replaces the folder. When the current directory is not already
    /// the folder: the folder (made with its parents when missing) must be private (a folder
    /// of this user that neither group nor others may write), a subfolder "t" is made in it,
    /// and the current directory becomes the folder. Nothing is switched for an empty folder,
    /// a folder that is not private or cannot be made, or inside a parallel region. True when
    /// the current directory is the folder afterwards.
    bool Perform(CString folder = CString());

    /// True when this object has switched the current directory.
    bool IsChanged() const { return m_bChanged; }
    const CString& GetFolder() const { return m_Folder; }

private:
    CString m_SavedDirectory;
    CString m_Folder;
    bool m_bChanged = false;
};
