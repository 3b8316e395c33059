// Reading a CAD file into one shape, ready for the shape import. Open CASCADE's readers, its
// transfer and healing and its shape checker can crash, loop or grow without bound on a
// damaged file, so the read runs in a helper program (Kilnbox/molvex-cadread): the helper
// calls ReadCadShape and writes the result with WriteCadReadAnswer; the caller starts it with
// RunCadReader, which reads the answer back and turns whatever ended the helper into a reason.
// The caller keeps every table, message and model state: nothing of its own changes until a
// whole answer has come back.
#pragma once

#include <TopoDS_Shape.hxx>
#include <cstdint>
#include <string>
#include <vector>

namespace cad_internal {

/// The three readers.
enum class CadFileKind : int32_t { kStep = 1, kIges = 2, kBrep = 3 };

/// What one read gives.
struct CadShapeRead {
    bool read = false;  ///< false: the file did not read (the messages say so)
    /// The reader's message boxes in order (UTF-8, each shown with MB_OK).
    std::vector<std::string> messages;
    /// The shape to import, already repaired (RepairLoadedShape); null when the file holds
    /// nothing to transfer.
    TopoDS_Shape shape;
    /// GetShapeCheckStatus of `shape` (0 for a null shape).
    int32_t checkStatus = 0;
    /// When checkStatus is not 0: the valid pieces of each body, in the import's body order
    /// (COCCGeometry::ExtractValidBodyPieces). Empty otherwise.
    std::vector<TopoDS_Shape> validPieces;
};

/// Reads `file` (a narrow path) in this process: the reader of `kind`, for IGES the sewing
/// into one solid, the repair of the loaded shape and the shape check. Open CASCADE's
/// exceptions become a failed read with the reader's message, except that running out of
/// memory is thrown on (Standard_OutOfMemory or std::bad_alloc).
CadShapeRead ReadCadShape(CadFileKind kind, const char* file);

/// The message of a file of `kind` that does not read ("The STEP file is error", "error in
/// the IGES file", "The BREP file is error").
const char* CadReadFailureMessage(CadFileKind kind);

/// Writes the read as one record to the descriptor; false when a write fails.
bool WriteCadReadAnswer(int fd, const CadShapeRead& result);

/// Reads a whole record from the start of the descriptor. False when it is short, malformed
/// or its shape does not read back; `result` is then unspecified.
bool ReadCadReadAnswer(int fd, CadShapeRead* result);

/// Runs the helper on `file`; true with `result` filled when it answered (the read itself
/// may still have failed), false with `failure` saying what ended it (a signal, an exit
/// without an answer, the time or memory limit) and `result` empty. The limits are
/// those of the innermost CadReaderScope (geoweave/CadReader.h), else the defaults; a
/// failure is also handed to that scope.
bool RunCadReader(CadFileKind kind, const char* file, CadShapeRead* result, std::string* failure);

}  // namespace cad_internal
