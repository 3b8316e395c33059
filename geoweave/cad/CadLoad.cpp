// IGES_GUI: the general CAD loads (STEP, IGES, BREP) with the meshing-parameter file that may
// lie beside the CAD file, and the helpers the edition loads share with them.
#include "cad/internal/CadLoad.h"

#include <algorithm>
#include <cfloat>
#include <vector>

#include "cad/internal/ParameterFile.h"
#include "corvane/DataModelGlobals.h"
#include "corvane/SurfaceData.h"
#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "geoweave/CADFileExchange.h"
#include "geoweave/IGES_GUI.h"
#include "mfc/AfxHost.h"
#include "mfc/Wnd.h"

namespace {

// Host text of the question whether to use the meshing-parameter file.
constexpr UINT kUseParameterFileText = 675;
// The host view's yes/no question message.
constexpr UINT kQuestionMessage = 1357;
// Keeps the question above the host's windows.
constexpr UINT kTopmost = 0x00040000;

// The three loads and the reader each names.
enum class CadFormat { kNone, kStep, kIges, kBrep };

// The reader a listed file's extension names. The STEP load compares without case; the IGES
// and BREP loads accept the upper- and lower-case spellings only.
CadFormat FormatOfPath(const CString& path, bool ignoreCase) {
    const int nameStart = std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/')) + 1;
    const int dot = path.ReverseFind(L'.');
    if (dot < nameStart) return CadFormat::kNone;
    CString ext = path.Mid(dot + 1);
    if (ignoreCase) ext.MakeUpper();
    auto holds = [&ext](std::initializer_list<const wchar_t*> keys) {
        for (const wchar_t* key : keys) {
            if (ext.Find(key) >= 0) return true;
        }
        return false;
    };
    if (ignoreCase) {
        if (holds({L"STP", L"STEP"})) return CadFormat::kStep;
        if (holds({L"IGS", L"IGES"})) return CadFormat::kIges;
        if (holds({L"BREP"})) return CadFormat::kBrep;
        return CadFormat::kNone;
    }
    if (holds({L"STP", L"STEP", L"stp", L"step"})) return CadFormat::kStep;
    if (holds({L"IGS", L"IGES", L"igs", L"iges"})) return CadFormat::kIges;
    if (holds({L"BREP", L"brep"})) return CadFormat::kBrep;
    return CadFormat::kNone;
}

// The folder part of a path (before its last separator); empty without one.
CString FolderOf(const CString& path) {
    const int cut = std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/'));
    return cut < 0 ? CString() : path.Left(cut);
}

// The references of the four domain groups as the parameter-file reader takes them.
struct GroupRefs {
    int *local[4], *geometry[4], *physical[4];
    double *define1[4], *define2[4], *gradation[4];
};

// The lists of one parameter-file load, one element per object entry.
struct EntryLists {
    CArray<CString> paths;
    CArray<int> codes, shapeNumbers;
    CArray<double> meshSizes;
};

// Reads one CAD file through the exchange folder with the reader of `format`.
bool ReadCadFile(CadFormat format, CString& path, CArray<CSurfaceData*>& objects, double* box,
                 bool listedOnly, CArray<int>* indices, CArray<int>* shapeNumbers, bool applied,
                 bool freeWires, CView* view) {
    CCADFileExchange exchange;
    exchange.m_FilePath = path;
    switch (format) {
        case CadFormat::kStep:
            return exchange.LoadSTEPViaTempFolder(path, objects, box[0], box[1], box[2], box[3],
                                                  box[4], box[5], listedOnly, indices, shapeNumbers,
                                                  applied, freeWires, view);
        case CadFormat::kIges:
            return exchange.LoadIGESViaTempFolder(path, objects, box[0], box[1], box[2], box[3],
                                                  box[4], box[5], listedOnly, indices, shapeNumbers,
                                                  applied, freeWires, view);
        case CadFormat::kBrep:
            return exchange.LoadBREPViaTempFolder(path, objects, box[0], box[1], box[2], box[3],
                                                  box[4], box[5], listedOnly, indices, shapeNumbers,
                                                  applied, freeWires, view);
        default:
            return false;
    }
}

// Gives each object made in [first, end) the first unclaimed entry of `group` that names its
// body number.
void ClaimObjects(const CArray<CSurfaceData*>& objects, int first, const CArray<int>& group,
                  const CArray<int>& shapeNumbers, std::vector<int>& entryObjects) {
    for (int k = first; k < objects.GetSize(); ++k) {
        for (int e : group) {
            if (entryObjects[e] == -1 && shapeNumbers[e] == objects[k]->m_GroupNumber) {
                entryObjects[e] = k;
                break;
            }
        }
    }
}

// The entry of `entryObjects` that owns object k, or -1.
int EntryOfObject(const std::vector<int>& entryObjects, int k) {
    const auto it = std::find(entryObjects.begin(), entryObjects.end(), k);
    return it == entryObjects.end() ? -1 : static_cast<int>(it - entryObjects.begin());
}

// Every entry read once per CAD file; each entry's type code, size and local sizes go to the
// object made from its body. Returns whether every read succeeded.
bool LoadListedFiles(IGES_GUI& gui, bool stepLoad, CArray<CSurfaceData*>& objects, double* box,
                     CView* view, EntryLists& lists) {
    const int count = lists.paths.GetSize();
    std::vector<bool> done(count, false);
    std::vector<int> entryObjects(count, -1);
    bool allRead = true, anyRead = false;
    for (int i = 0; i < count; ++i) {
        if (done[i]) continue;
        CArray<int> group;
        for (int j = i; j < count; ++j) {
            if (!done[j] && lists.paths[j] == lists.paths[i]) group.Add(j);
        }
        for (int e : group) done[e] = true;
        const CadFormat format = FormatOfPath(lists.paths[i], stepLoad);
        if (format == CadFormat::kNone) continue;
        const int before = objects.GetSize();
        const bool read = ReadCadFile(format, lists.paths[i], objects, box, true, &group,
                                      &lists.shapeNumbers, true, false, view);
        allRead = allRead && read;
        anyRead = true;
        ClaimObjects(objects, before, group, lists.shapeNumbers, entryObjects);
        // The file's box goes to the box of its last object's type code.
        const int last = objects.GetSize() - 1;
        const int entry = last >= before ? EntryOfObject(entryObjects, last) : -1;
        if (entry < 0 || entry >= lists.codes.GetSize()) continue;
        const int code = lists.codes[entry];
        gui.SetMultiObjectType(objects, last, code);
        const std::vector<int32_t>& runners = gui.m_Param.ObjectRunnerFlags;
        if (code >= -199 && code <= -1 && entry < static_cast<int>(runners.size())) {
            objects[last]->m_bRunner = runners[entry] == 1 ? 1 : 0;
        }
        const cad_internal::ReadBox read6(box[0], box[1], box[2], box[3], box[4], box[5]);
        cad_internal::WidenBoxByTypeCode(gui, code, read6, cad_internal::BoxTable::kGeneral);
    }
    cad_internal::MoveLoadedAssignments(entryObjects, objects);
    for (int e = 0; e < count; ++e) {
        if (entryObjects[e] < 0) continue;
        if (e < lists.codes.GetSize())
            gui.SetMultiObjectType(objects, entryObjects[e], lists.codes[e]);
        if (e < lists.meshSizes.GetSize())
            objects[entryObjects[e]]->m_MeshSize = lists.meshSizes[e];
    }
    return allRead && anyRead;
}

// The whole general load; `format` is the reader of a plain load.
bool LoadCad(IGES_GUI& gui, CadFormat format, CArray<CSurfaceData*>& objects, CString& path,
             double* box, CView* view, bool withFreeWires, bool offerParameterFile,
             const GroupRefs& g) {
    if (!view) return false;
    gui.m_ParameterFileLoaded = false;
    const bool stepLoad = format == CadFormat::kStep;
    CString parameterPath = cad_internal::MeshingParameterFilePath(path);
    CString folder = FolderOf(path);
    EntryLists lists;
    bool applied = false;
    if (!withFreeWires && offerParameterFile && gui.CheckMeshingParameterDataExist(parameterPath)) {
        const bool ask = !(stepLoad && m_VANTOR_AUTO_MESH);
        if (ask && cad_internal::AskUseParameterFile() &&
            gui.CheckAllFileExist(parameterPath, folder)) {
            applied = gui.LoadFacetorMeshingParameter(
                parameterPath, folder, *g.local[0], *g.geometry[0], *g.physical[0], *g.define1[0],
                *g.define2[0], *g.gradation[0], *g.local[1], *g.geometry[1], *g.physical[1],
                *g.define1[1], *g.define2[1], *g.gradation[1], *g.local[2], *g.geometry[2],
                *g.physical[2], *g.define1[2], *g.define2[2], *g.gradation[2], *g.local[3],
                *g.geometry[3], *g.physical[3], *g.define1[3], *g.define2[3], *g.gradation[3],
                lists.paths, lists.codes, lists.shapeNumbers, lists.meshSizes);
            // Sizes read from a file without objects must not reach a later load.
            if (!applied) LoadedAssignTriangleSizeTable.RemoveAll();
        }
    }
    if (applied) {
        gui.m_ParameterFileLoaded = true;
        COCCGeometry().DeleteAssignTriangleArray();
        gui.m_CadFileRead = LoadListedFiles(gui, stepLoad, objects, box, view, lists);
        return true;
    }
    gui.m_CadFileRead = ReadCadFile(format, path, objects, box, false, nullptr, nullptr, false,
                                    withFreeWires, view);
    if (!stepLoad || !withFreeWires) {
        const cad_internal::ReadBox read6(box[0], box[1], box[2], box[3], box[4], box[5]);
        facade_internal::WidenBox(gui.m_BoxPart, read6.values);
    }
    return false;
}

}  // namespace

namespace cad_internal {

void WidenChannelBoxes(IGES_GUI& gui, const ReadBox& box) {
    for (int c = 0; c < 6; ++c) {
        const double before = gui.m_BoxChannel[c];
        facade_internal::WidenBoxComponent(gui.m_BoxChannel, c, box.values[c]);
        if (gui.m_BoxChannel[c] != before) gui.m_BoxChannelCopy[c] = gui.m_BoxChannel[c];
    }
}

void WidenBoxByTypeCode(IGES_GUI& gui, int code, const ReadBox& box, BoxTable table) {
    const bool heater = code >= 201 && code <= 299;
    if (table == BoxTable::kBrindle && heater && code % 2 == 0) {
        facade_internal::WidenBox(gui.m_BoxMold, box.values);
        return;
    }
    switch (facade_internal::TypeCodeKind(code)) {
        case 0:
            facade_internal::WidenBox(gui.m_BoxPart, box.values);
            break;
        case 1:
            if (table == BoxTable::kBrindle) {
                facade_internal::WidenBox(gui.m_BoxChannel, box.values);
            } else {
                WidenChannelBoxes(gui, box);
            }
            break;
        case 2:
            facade_internal::WidenBox(gui.m_BoxMold, box.values);
            break;
        default:
            break;
    }
}

bool AskUseParameterFile() {
    CString question;
    question.LoadString(kUseParameterFileText);
    return AfxMessageBox(question.GetString(), MB_YESNO | kTopmost) == IDYES;
}

bool AskUseParameterFileByView(CView* view) {
    return SendMessageW(view, kQuestionMessage, kUseParameterFileText, MB_YESNO | kTopmost) ==
           IDYES;
}

void MoveLoadedAssignments(const std::vector<int>& entryObjects,
                           const CArray<CSurfaceData*>& objects) {
    for (AssignTriangleSize& record : LoadedAssignTriangleSizeTable) {
        const int entry = record.ObjectIndex;
        const bool known = entry >= 0 && entry < static_cast<int>(entryObjects.size());
        record.ObjectIndex = known ? entryObjects[entry] : -1;
        if (record.IsPointRecord() && record.HostRefs[2] == entry) {
            record.HostRefs[2] = record.ObjectIndex;
        }
    }
    cad_internal::MoveLoadedAssignments(objects);
}

}  // namespace cad_internal

// The domain-group references of the loads in the reader's layout.
#define GROUP_REFS                                                        \
    GroupRefs {                                                           \
        {&cavLocal, &coolLocal, &moldLocal, &heatLocal},                  \
            {&cavGeometry, &coolGeometry, &moldGeometry, &heatGeometry},  \
            {&cavPhysical, &coolPhysical, &moldPhysical, &heatPhysical},  \
            {&cavDefine1, &coolDefine1, &moldDefine1, &heatDefine1},      \
            {&cavDefine2, &coolDefine2, &moldDefine2, &heatDefine2}, {    \
            &cavGradation, &coolGradation, &moldGradation, &heatGradation \
        }                                                                 \
    }

bool IGES_GUI::LoadSTEP(CArray<CSurfaceData*>& objects, CString path, double& xMin, double& xMax,
                        double& yMin, double& yMax, double& zMin, double& zMax, CView* view,
                        bool withFreeWires, bool offerParameterFile, int& cavLocal,
                        int& cavGeometry, int& cavPhysical, double& cavDefine1, double& cavDefine2,
                        double& cavGradation, int& coolLocal, int& coolGeometry, int& coolPhysical,
                        double& coolDefine1, double& coolDefine2, double& coolGradation,
                        int& moldLocal, int& moldGeometry, int& moldPhysical, double& moldDefine1,
                        double& moldDefine2, double& moldGradation, int& heatLocal,
                        int& heatGeometry, int& heatPhysical, double& heatDefine1,
                        double& heatDefine2, double& heatGradation) {
    double box[6] = {DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX};
    const bool applied = LoadCad(*this, CadFormat::kStep, objects, path, box, view, withFreeWires,
                                 offerParameterFile, GROUP_REFS);
    if (view)
        xMin = box[0], xMax = box[1], yMin = box[2], yMax = box[3], zMin = box[4], zMax = box[5];
    return applied;
}

bool IGES_GUI::LoadIGES(CArray<CSurfaceData*>& objects, CString path, double& xMin, double& xMax,
                        double& yMin, double& yMax, double& zMin, double& zMax, CView* view,
                        bool withFreeWires, bool offerParameterFile, int& cavLocal,
                        int& cavGeometry, int& cavPhysical, double& cavDefine1, double& cavDefine2,
                        double& cavGradation, int& coolLocal, int& coolGeometry, int& coolPhysical,
                        double& coolDefine1, double& coolDefine2, double& coolGradation,
                        int& moldLocal, int& moldGeometry, int& moldPhysical, double& moldDefine1,
                        double& moldDefine2, double& moldGradation, int& heatLocal,
                        int& heatGeometry, int& heatPhysical, double& heatDefine1,
                        double& heatDefine2, double& heatGradation, double&, double&, double&,
                        double&, double&, double&, int&, double&, double&, double&, double&,
                        double&, int&) {
    double box[6] = {DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX};
    const bool applied = LoadCad(*this, CadFormat::kIges, objects, path, box, view, withFreeWires,
                                 offerParameterFile, GROUP_REFS);
    if (view)
        xMin = box[0], xMax = box[1], yMin = box[2], yMax = box[3], zMin = box[4], zMax = box[5];
    return applied;
}

bool IGES_GUI::LoadBREP(CArray<CSurfaceData*>& objects, CString path, double& xMin, double& xMax,
                        double& yMin, double& yMax, double& zMin, double& zMax, CView* view,
                        bool withFreeWires, bool offerParameterFile, int& cavLocal,
                        int& cavGeometry, int& cavPhysical, double& cavDefine1, double& cavDefine2,
                        double& cavGradation, int& coolLocal, int& coolGeometry, int& coolPhysical,
                        double& coolDefine1, double& coolDefine2, double& coolGradation,
                        int& moldLocal, int& moldGeometry, int& moldPhysical, double& moldDefine1,
                        double& moldDefine2, double& moldGradation, int& heatLocal,
                        int& heatGeometry, int& heatPhysical, double& heatDefine1,
                        double& heatDefine2, double& heatGradation, double&, double&, double&,
                        double&, double&, double&, int&, double&, double&, double&, double&,
                        double&, int&) {
    double box[6] = {DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX, -DBL_MAX};
    const bool applied = LoadCad(*this, CadFormat::kBrep, objects, path, box, view, withFreeWires,
                                 offerParameterFile, GROUP_REFS);
    if (view)
        xMin = box[0], xMax = box[1], yMin = box[2], yMax = box[3], zMin = box[4], zMax = box[5];
    return applied;
}
