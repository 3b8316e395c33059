// The mesh request file: what a meshing run must respect, as the host writes it (injection
// locations, sizes assigned to host faces, the symmetry face, the symmetrical runner layout,
// and for the automatic choice of injection locations the existing gates and the faces to
// leave out). The engine only reads it; the host calls these readers.
//
// The file is text in any encoding CTextFileRead detects. It is a sequence of sections; a
// section starts at a line holding its key anywhere and ends at a line that is exactly
// "[EOF]". Values are stored as they stand in the file (no unit conversion); a face id is the
// host's text for one of its faces.
//
// Keys: "[MeshRequest_InjectionLocation]" ("Position: x y z", "Diameter: d", "FcxPID: id"),
// "[MeshRequest_MeshCtrl_AssignMeshSize]" ("FcxPID: id", "MeshSize: s"),
// "[MeshRequest_SymmetryFaceExist]" (the key line alone), "[MeshRequest_Symmetrical_Runner]"
// ("SymmetricalRunnerType:", "SymmetricalRunnerCount:", "SymmetricalRunnerMirror:" with an
// integer), "[Auto_Injection_Location]" ("ExistGatePt: x y z", "ExcludeFace: id").
//
// The symmetry key on a last line that has no line end is not acted on: the reader's end of
// file is already set when that line comes back, and the host's files have always been read
// so.
#pragma once

#include <cstdint>
#include <vector>

#include "corvane/Vec3f.h"
#include "mfc/String.h"

class CTextFileRead;

/// One injection location: gate diameter, position and the host face it sits on.
struct mvInjectionLocation {
    double Diameter = 0.0;
    Vec3f Position;
    CString FaceId;
};

/// One element size assigned to a host face.
struct mvAssignedMeshSize {
    double MeshSize = 0.0;
    CString FaceId;
};

/// The content of one mesh request file.
struct mvMeshRequestData {
    std::vector<mvInjectionLocation> InjectionLocations;  ///< in file order
    std::vector<mvAssignedMeshSize> AssignedSizes;        ///< in file order
    int32_t SymmetryFaceExist = 0;                        ///< 1 when the key line is there
    int32_t SymmetricalRunnerType = 0;
    int32_t SymmetricalRunnerCount = 0;
    int32_t SymmetricalRunnerMirror = 0;
    std::vector<double> ExistGatePoints;  ///< x, y, z per existing gate
    std::vector<CString> ExcludedFaces;

    /// Empties the four lists and sets the four integers to 0.
    void RemoveAll();
};

class CMVMeshRequestData {
public:
    /// 1 when the file exists, else 0.
    static int IsMVMeshRequestFileExist(CString path);
    /// The symmetry-face flag of the file; 0 when it cannot be read.
    static int IsMVSymmetryFaceExist(CString path);
    /// Empties `data` and reads the whole file into it; a file that cannot be opened leaves
    /// it empty. Nothing is reported.
    static void ReadMVMeshRequest(CString path, mvMeshRequestData& data);

    /// \name Section readers: each reads lines from just after its key line up to the line
    /// "[EOF]" or the end of the file.
    /// One location when both a Position and a Diameter line were scanned; stops as soon as
    /// both were and a non-empty face id was read (the rest passes to the caller's loop).
    static void ReadMVMeshRequest_InjectionPoint(CTextFileRead& file, mvMeshRequestData& data);
    /// One size when the face id is not empty and the size is above 0 (later lines win).
    static void ReadMVMeshRequest_AssigeSize(CTextFileRead& file, mvMeshRequestData& data);
    /// Type and count start at 0; the mirror keeps its value unless given.
    static void ReadMVMeshRequest_SymmetricalRunner(CTextFileRead& file, mvMeshRequestData& data);
    /// Replaces the existing gate points (lines of exactly three numbers; others ignored) and
    /// the excluded faces (empty ids included).
    static void ReadMVMeshRequest_AutoInjectionLocation(CTextFileRead& file,
                                                        mvMeshRequestData& data);
};
