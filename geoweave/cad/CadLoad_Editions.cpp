// IGES_GUI: the editions' STEP loads. Each reads one STEP file and applies the edition's
// meshing-parameter file to the objects of that read in order. Copies that the Brindle and
// Tarn loads make live in the process's private exchange folder and go with it after the read.
#include <cfloat>
#include <functional>
#include <string>
#include <vector>

#include "cad/internal/CadLoad.h"
#include "cad/internal/ParameterFile.h"
#include "corvane/DataModelGlobals.h"
#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "geoweave/CADFileExchange.h"
#include "geoweave/IGES_GUI.h"
#include "mfc/AfxHost.h"
#include "win/WinApi.h"

using cad_internal::BoxTable;
using cad_internal::ReadBox;

namespace {

// The editions' lists: one type code and mesh size per object entry of the file.
struct EditionLists {
    CArray<int> codes;
    CArray<double> meshSizes;
};

// One STEP read of an edition load: its box and the objects it added (-1: did not read).
struct EditionRead {
    double box[6] = {DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX};
    int first = 0;
    int added = -1;

    ReadBox Box() const { return ReadBox(box[0], box[1], box[2], box[3], box[4], box[5]); }
    int Count() const { return added > 0 ? added : 0; }
};

// Reads the STEP file at the narrow path `file` without copy or header blanking.
EditionRead ReadStep(CString& path, CArray<CSurfaceData*>& objects, const char* file, bool applied,
                     CView* view) {
    EditionRead read;
    read.first = objects.GetSize();
    CCADFileExchange exchange;
    exchange.m_FilePath = path;
    read.added = exchange.ReadSTEPToObjects(path, objects, file, read.box[0], read.box[1],
                                            read.box[2], read.box[3], read.box[4], read.box[5],
                                            false, nullptr, nullptr, applied, false, view);
    return read;
}

// Copies the CAD file to "test.step" in the exchange folder and reads the copy; the folder
// goes after the read. Brindle makes the folder quietly and reports a failed copy; Tarn makes
// it with the folder message and lets the read report a missing copy.
bool ReadExchangeCopy(bool brindle, CString& path, CArray<CSurfaceData*>& objects, bool applied,
                      CView* view, EditionRead& read) {
    CCADFileExchange exchange;
    CString letter;
    const char drive =
        brindle ? exchange.MakeExchangeFolder() : exchange.CreateExchangeFolder(letter);
    const CString copy = CCADFileExchange::ExchangeFilePath(drive, L"test.step");
    const bool copied = !copy.IsEmpty() && CopyFileW(path.GetString(), copy.GetString(), FALSE);
    if (brindle && !copied) {
        exchange.RemoveExchangeFolder(drive);
        AfxMessageBox((CString(L"Data Exchange Error \n") + path + L"\n" + copy).GetString(),
                      MB_OK);
        return false;
    }
    read = ReadStep(path, objects, win::NativePath(copy.str()).c_str(), applied, view);
    exchange.RemoveExchangeFolder(drive);
    return true;
}

// Tags the new objects with the STEP source and the CAD path; when applied, gives the j-th
// new object entry j's type code and size and widens that entry's box.
void TagAndApply(IGES_GUI& gui, CArray<CSurfaceData*>& objects, const CString& path,
                 const EditionRead& read, bool applied, const EditionLists& lists, BoxTable table) {
    for (int j = 0; j < read.Count(); ++j) {
        const int k = read.first + j;
        objects[k]->m_SourceKind = 2;
        objects[k]->m_Name = path;
        if (!applied || j >= lists.codes.GetSize()) continue;
        gui.SetMultiObjectType(objects, k, lists.codes[j]);
        if (j < lists.meshSizes.GetSize()) objects[k]->m_MeshSize = lists.meshSizes[j];
        cad_internal::WidenBoxByTypeCode(gui, lists.codes[j], read.Box(), table);
    }
}

// Runner flags of the file for the new objects; `nonZero` counts any non-zero flag as set.
void ApplyRunnerFlags(IGES_GUI& gui, CArray<CSurfaceData*>& objects, const EditionRead& read,
                      bool nonZero) {
    const std::vector<int32_t>& flags = gui.m_Param.ObjectRunnerFlags;
    for (int j = 0; j < read.Count() && j < static_cast<int>(flags.size()); ++j) {
        objects[read.first + j]->m_bRunner = nonZero ? flags[j] != 0 : flags[j] == 1;
    }
}

// Entry j of the file belongs to the j-th object of the read.
std::vector<int> EntryObjects(const EditionRead& read) {
    std::vector<int> entries(read.Count());
    for (int j = 0; j < read.Count(); ++j) entries[j] = read.first + j;
    return entries;
}

// The Brindle and Tarn loads (steps: question through the view, reader, copy, read, apply).
bool LoadCopyEdition(IGES_GUI& gui, bool brindle, CArray<CSurfaceData*>& objects, CString& path,
                     CView* view, double* out,
                     const std::function<bool(CString&, EditionLists&)>& readFile) {
    if (!view) return false;
    CString parameterPath = cad_internal::MeshingParameterFilePath(path);
    gui.m_ParameterFileLoaded = false;
    bool applied = false;
    EditionLists lists;
    const bool usable = brindle ? gui.CheckMeshingParameterDataExist_Brindle(parameterPath)
                                : gui.CheckMeshingParameterDataExist_Tarn(parameterPath);
    if (usable && !m_VANTOR_AUTO_MESH && cad_internal::AskUseParameterFileByView(view)) {
        applied = readFile(parameterPath, lists);
    }
    if (applied) {
        gui.m_ParameterFileLoaded = true;
        COCCGeometry().DeleteAssignTriangleArray();
    }
    EditionRead read;
    if (!ReadExchangeCopy(brindle, path, objects, applied, view, read)) {
        LoadedAssignTriangleSizeTable.RemoveAll();
        return false;
    }
    TagAndApply(gui, objects, path, read, applied, lists,
                brindle ? BoxTable::kBrindle : BoxTable::kGeneral);
    gui.m_CadFileRead = read.added >= 0;
    facade_internal::WidenBox(gui.m_BoxPart, read.Box().values);
    if (applied) cad_internal::MoveLoadedAssignments(EntryObjects(read), objects);
    for (int c = 0; c < 6; ++c) out[c] = read.box[c];
    return applied;
}

}  // namespace

// The four domain-group references in the readers' order.
#define GROUPS3                                                                          \
    cavLocal, cavGeometry, cavPhysical, cavDefine1, cavDefine2, cavGradation, coolLocal, \
        coolGeometry, coolPhysical, coolDefine1, coolDefine2, coolGradation, moldLocal,  \
        moldGeometry, moldPhysical, moldDefine1, moldDefine2, moldGradation
#define GROUPS4 \
    GROUPS3, heatLocal, heatGeometry, heatPhysical, heatDefine1, heatDefine2, heatGradation

bool IGES_GUI::LoadSTEP_ForBrindle(CArray<CSurfaceData*>& objects, CString path, double& xMin,
                                   double& xMax, double& yMin, double& yMax, double& zMin,
                                   double& zMax, CView* view, int& cavLocal, int& cavGeometry,
                                   int& cavPhysical, double& cavDefine1, double& cavDefine2,
                                   double& cavGradation, int& coolLocal, int& coolGeometry,
                                   int& coolPhysical, double& coolDefine1, double& coolDefine2,
                                   double& coolGradation, int& moldLocal, int& moldGeometry,
                                   int& moldPhysical, double& moldDefine1, double& moldDefine2,
                                   double& moldGradation) {
    double box[6] = {xMin, xMax, yMin, yMax, zMin, zMax};
    const bool applied = LoadCopyEdition(
        *this, true, objects, path, view, box, [&](CString& file, EditionLists& lists) {
            return LoadFacetorMeshingParameter_Brindle(file, GROUPS3, lists.codes, lists.meshSizes);
        });
    xMin = box[0], xMax = box[1], yMin = box[2], yMax = box[3], zMin = box[4], zMax = box[5];
    return applied;
}

bool IGES_GUI::LoadSTEP_ForTarn(CArray<CSurfaceData*>& objects, CString path, double& xMin,
                                double& xMax, double& yMin, double& yMax, double& zMin,
                                double& zMax, CView* view, int& cavLocal, int& cavGeometry,
                                int& cavPhysical, double& cavDefine1, double& cavDefine2,
                                double& cavGradation, int& coolLocal, int& coolGeometry,
                                int& coolPhysical, double& coolDefine1, double& coolDefine2,
                                double& coolGradation, int& moldLocal, int& moldGeometry,
                                int& moldPhysical, double& moldDefine1, double& moldDefine2,
                                double& moldGradation, int& heatLocal, int& heatGeometry,
                                int& heatPhysical, double& heatDefine1, double& heatDefine2,
                                double& heatGradation) {
    double box[6] = {xMin, xMax, yMin, yMax, zMin, zMax};
    const bool applied = LoadCopyEdition(
        *this, false, objects, path, view, box, [&](CString& file, EditionLists& lists) {
            return LoadFacetorMeshingParameter_Tarn(file, GROUPS4, lists.codes, lists.meshSizes);
        });
    xMin = box[0], xMax = box[1], yMin = box[2], yMax = box[3], zMin = box[4], zMax = box[5];
    return applied;
}

bool IGES_GUI::LoadSTEP_ForHalyard(
    CArray<CSurfaceData*>& objects, char* path, CString parameterPath, CString, double& xMin,
    double& xMax, double& yMin, double& yMax, double& zMin, double& zMax, int& cavLocal,
    int& cavGeometry, int& cavPhysical, double& cavDefine1, double& cavDefine2,
    double& cavGradation, int& coolLocal, int& coolGeometry, int& coolPhysical, double& coolDefine1,
    double& coolDefine2, double& coolGradation, int& moldLocal, int& moldGeometry,
    int& moldPhysical, double& moldDefine1, double& moldDefine2, double& moldGradation,
    int& heatLocal, int& heatGeometry, int& heatPhysical, double& heatDefine1, double& heatDefine2,
    double& heatGradation) {
    m_ParameterFileLoaded = false;
    bool applied = false;
    EditionLists lists;
    if (CheckMeshingParameterDataExist_Halyard(parameterPath, nullptr, nullptr) &&
        !m_VANTOR_AUTO_MESH && cad_internal::AskUseParameterFile()) {
        applied = LoadFacetorMeshingParameter_Halyard(parameterPath, GROUPS4, lists.codes,
                                                      lists.meshSizes);
    }
    if (applied) {
        m_ParameterFileLoaded = true;
        COCCGeometry().DeleteAssignTriangleArray();
    }
    CString widePath = CString::FromUtf8(path ? path : "");
    EditionRead read;
    if (path) read = ReadStep(widePath, objects, path, applied, nullptr);
    if (applied) ApplyRunnerFlags(*this, objects, read, false);
    TagAndApply(*this, objects, widePath, read, applied, lists, BoxTable::kGeneral);
    m_CadFileRead = read.added >= 0;
    if (applied) {
        cad_internal::MoveLoadedAssignments(EntryObjects(read), objects);
        m_Param.ObjectRunnerFlags.clear();
    } else {
        facade_internal::WidenBox(m_BoxPart, read.Box().values);
    }
    xMin = read.box[0], xMax = read.box[1], yMin = read.box[2], yMax = read.box[3];
    zMin = read.box[4], zMax = read.box[5];
    return applied;
}

bool IGES_GUI::LoadSTEP_ForHalyard_Zask(
    CArray<CSurfaceData*>& objects, char* path, CString parameterPath, CString, double& xMin,
    double& xMax, double& yMin, double& yMax, double& zMin, double& zMax, int& cavLocal,
    int& cavGeometry, int& cavPhysical, double& cavDefine1, double& cavDefine2,
    double& cavGradation, int& coolLocal, int& coolGeometry, int& coolPhysical, double& coolDefine1,
    double& coolDefine2, double& coolGradation, int& moldLocal, int& moldGeometry,
    int& moldPhysical, double& moldDefine1, double& moldDefine2, double& moldGradation,
    int& heatLocal, int& heatGeometry, int& heatPhysical, double& heatDefine1, double& heatDefine2,
    double& heatGradation, bool askUser, bool defaultYes) {
    m_ParameterFileLoaded = false;
    bool applied = false;
    CString widePath = CString::FromUtf8(path ? path : "");
    EditionRead read;
    if (path) read = ReadStep(widePath, objects, path, false, nullptr);

    EditionLists lists;
    if (CheckMeshingParameterDataExist_Halyard(parameterPath, nullptr, nullptr)) {
        bool yes = defaultYes;
        if (!m_VANTOR_AUTO_MESH && askUser) yes = cad_internal::AskUseParameterFile();
        if (yes) {
            applied = LoadFacetorMeshingParameter_Halyard(parameterPath, GROUPS4, lists.codes,
                                                          lists.meshSizes);
        }
    }
    m_CadFileRead = read.added >= 0;
    if (applied) {
        m_ParameterFileLoaded = true;
        COCCGeometry().DeleteAssignTriangleArray();
        if (m_Param.m_IgnoreRunnerFlags != 1) ApplyRunnerFlags(*this, objects, read, true);
        TagAndApply(*this, objects, widePath, read, applied, lists, BoxTable::kGeneral);
        // The file's local sizes fit only when it lists exactly the objects of this read.
        if (lists.codes.GetSize() == read.Count()) {
            cad_internal::MoveLoadedAssignments(EntryObjects(read), objects);
        } else {
            LoadedAssignTriangleSizeTable.RemoveAll();
        }
        m_Param.ObjectRunnerFlags.clear();
    } else {
        // The estimate measures again; it adds no display triangles to the objects.
        if (!m_VANTOR_AUTO_MESH && read.Count() > 0) {
            COCCGeometry().EstimateObjectMeshSizes(objects, read.Count());
        }
        TagAndApply(*this, objects, widePath, read, false, lists, BoxTable::kGeneral);
        facade_internal::WidenBox(m_BoxPart, read.Box().values);
    }
    xMin = read.box[0], xMax = read.box[1], yMin = read.box[2], yMax = read.box[3];
    zMin = read.box[4], zMax = read.box[5];
    return applied;
}
