// The work folder where the outside meshers' exchange files live, and the safe creation and
// naming rules every work-file user of the volume drivers shares.
#pragma once

#include <string>

#include "mfc/String.h"

namespace trellis_internal {

/// The work folder with a trailing separator: the common application-data folder, or the
/// folder of the mesh library's file when that folder is unknown. A missing folder is made
/// (mode 0700). Empty when the folder cannot be made or is not private: it must be a folder
/// owned by this user that neither its group nor others may write, so that no one else can
/// plant or swap files in it.
CString WorkFolder();

/// The seconds a mesher program may run (CDataProjectSolidTool::SetProgramTimeLimit); 0 for
/// no limit.
double ProgramTimeLimit();

/// A mesher program's reason for a run without result: its printed line from "ERROR" up to
/// the line feed (a carriage return dropped); empty when it printed no complete such line.
std::string ProgramErrorLine(const std::string& output);

/// The private-folder rule of the work folder, for every folder the engine writes its own
/// files into: makes the folder (a native path) and its missing parents, each new one mode
/// 0700, and answers true only when it is then a folder owned by this user that neither its
/// group nor others may write.
bool EnsurePrivateFolder(const std::string& folder);

/// Creates a file at `path` when no entry of that name exists, in one step (no probe before
/// the creation, no link followed), holding the decimal id of this process: a claim. False
/// when the name exists or the file cannot be made.
bool CreateFileExclusive(const CString& path);

/// True when `folder` (with its trailing separator) holds an entry named `name` followed by
/// "." and anything.
bool AnyFileWithSuffix(const CString& folder, const CString& name);

/// True when `path` is a claim whose process still runs (this process included).
bool IsClaimOfRunningProcess(const CString& path);

/// Deletes, in `folder` (with its trailing separator), every file named `name` followed by
/// "." and anything, and also the bare `name` unless `keepBare`; folders are left and a file
/// that cannot be deleted is skipped. Nothing for a `name` that is not a plain file name.
void DeleteFilesOfBase(const CString& folder, const CString& name, bool keepBare);

/// True when an entry (file, folder or link) of that name exists.
bool PathExists(const CString& path);

/// True for a plain file name of one folder: not empty, not ".", no folder separator, drive
/// colon or wildcard, no "..", no control character.
bool IsPlainFileName(const CString& name);

}  // namespace trellis_internal
