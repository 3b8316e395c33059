// The work of one CAD read, as the reader helper runs it: the STEP, IGES or BREP reader, the
// IGES sewing, the repair of the loaded shape and the shape check.
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <IGESControl_Reader.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <Standard_OutOfMemory.hxx>
#include <TColStd_HSequenceOfTransient.hxx>
#include <Transfer_TransientProcess.hxx>
#include <XSControl_TransferReader.hxx>
#include <XSControl_WorkSession.hxx>

#include "cad/internal/CadRead.h"
#include "facade/internal/OCCGeometry.h"
#include "geoweave/ShapeHealing.h"

namespace cad_internal {

namespace {

// The STEP file's shape; false when the file does not parse.
bool ReadStepShape(const char* file, TopoDS_Shape& shape) {
    STEPControl_Reader reader;
    const IFSelect_ReturnStatus status = reader.ReadFile(file);
    const Handle(Transfer_TransientProcess)& process =
        reader.WS()->TransferReader()->TransientProcess();
    if (!process.IsNull()) process->SetTraceLevel(2);
    if (status != IFSelect_RetDone) return false;
    reader.TransferRoots();
    shape = reader.OneShape();
    return true;
}

// The IGES file's shape from its transferable roots, sewn into one solid; false, with the
// reader's message, when the file does not parse or has no root to transfer.
bool ReadIgesShape(const char* file, TopoDS_Shape& shape, std::vector<std::string>& messages) {
    IGESControl_Reader reader;
    const IFSelect_ReturnStatus status = reader.ReadFile(file);
    if (status == IFSelect_RetError) {
        messages.push_back("error in the IGES file");
        return false;
    }
    Handle(TColStd_HSequenceOfTransient) roots;
    if (status == IFSelect_RetDone) roots = reader.GiveList("xst-transferrable-roots");
    if (roots.IsNull() || roots->IsEmpty()) {
        messages.push_back("The IGES file format can't be accepted");
        return false;
    }
    for (int r = 1; r <= roots->Length(); ++r) reader.TransferEntity(roots->Value(r));
    shape = COCCGeometry().SewFacesIntoSolid(reader.OneShape());
    return true;
}

// The BREP file's shape; false when it does not read or holds nothing.
bool ReadBrepShape(const char* file, TopoDS_Shape& shape) {
    BRep_Builder builder;
    return BRepTools::Read(shape, file, builder) && !shape.IsNull();
}

// The shape as the import takes it: repaired, checked, and cut to its valid pieces per body
// when the check finds a fault.
void PrepareShape(const TopoDS_Shape& loaded, CadShapeRead& result) {
    result.shape = RepairLoadedShape(loaded);
    if (result.shape.IsNull()) return;
    COCCGeometry worker;
    result.checkStatus = worker.GetShapeCheckStatus(result.shape);
    if (result.checkStatus != 0) result.validPieces = worker.ExtractValidBodyPieces(result.shape);
}

}  // namespace

const char* CadReadFailureMessage(CadFileKind kind) {
    switch (kind) {
        case CadFileKind::kStep:
            return "The STEP file is error";
        case CadFileKind::kIges:
            return "error in the IGES file";
        case CadFileKind::kBrep:
            break;
    }
    return "The BREP file is error";
}

CadShapeRead ReadCadShape(CadFileKind kind, const char* file) {
    CadShapeRead result;
    try {
        TopoDS_Shape loaded;
        switch (kind) {
            case CadFileKind::kStep:
                result.read = ReadStepShape(file, loaded);
                break;
            case CadFileKind::kIges:
                result.read = ReadIgesShape(file, loaded, result.messages);
                break;
            case CadFileKind::kBrep:
                result.read = ReadBrepShape(file, loaded);
                break;
        }
        if (result.read) PrepareShape(loaded, result);
    } catch (const Standard_OutOfMemory&) {
        throw;
    } catch (const Standard_Failure&) {
        // A damaged file must end as a file that does not read.
        result = CadShapeRead();
    }
    if (!result.read && (kind != CadFileKind::kIges || result.messages.empty())) {
        result.messages.push_back(CadReadFailureMessage(kind));
    }
    return result;
}

}  // namespace cad_internal
