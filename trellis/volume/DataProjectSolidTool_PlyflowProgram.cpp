// The second boundary-layer mesher's program run: its options from the parameter record,
// the GMF text input written by the caller, the right-handed volume mesh read back.
#include <cstdio>
#include <string>
#include <vector>

#include "hostview/HostMessages.h"
#include "lumivex/MainView.h"
#include "mfc/AfxHost.h"
#include "mfc/Wnd.h"
#include "trellis/DataFileImplement.h"
#include "trellis/DataProjectSolidTool.h"
#include "trellis/LattixTools.h"
#include "trellis/Progress.h"
#include "trellis/ToolObjects.h"
#include "volume/internal/WorkFolder.h"
#include "win/ChildProcess.h"
#include "win/ShellStart.h"
#include "win/WinApi.h"

namespace {

// The host's text for a result that cannot be read.
constexpr UINT kUnreadableResultText = 145;

// One progress step to the host's main view, when there is one.
void ProgressStep() {
    // SendMessageW returns only once the window has handled the message, so the step is processed
    // before the run continues.
    if (m_mainframwindows_view != nullptr)
        SendMessageW(m_mainframwindows_view->GetSafeHwnd(), hostview::MSG_PROGRESS_STEP, 0, 0);
}

std::string Native(const CString& path) { return win::NativePath(path.str()); }

// The result of remove is ignored, so a file that does not exist is no error.
void RemoveFile(const CString& file) { std::remove(Native(file).c_str()); }

// Six decimals are written: 0.5 becomes "0.500000".
std::string Real(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%lf", value);
    return text;
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// Appends "--name value" pairs; an enumerated value outside its list fails with a log line
// naming the field, since the program would take the next option name as its value.
class OptionWriter {
public:
    // Options are appended to the caller's vector through a reference, after whatever it already
    // holds.
    explicit OptionWriter(std::vector<std::string>& to) : m_to(to) {}
    // Name and value become two separate arguments: a gradation of 1.5 gives "--gradation" and
    // "1.500000".
    void Add(const char* name, const std::string& value) {
        m_to.push_back(std::string("--") + name);
        m_to.push_back(value);
    }
    // The std::string is built explicitly because a plain const char* would convert to bool before
    // it would to std::string, and the call would come back to this overload. The same holds
    // wherever text is passed to Add.
    void Add(const char* name, bool value) { Add(name, std::string(YesNo(value))); }
    void Add(const char* name, int32_t value) { Add(name, std::to_string(value)); }
    void Add(const char* name, double value) { Add(name, Real(value)); }
    // N is taken from the table itself, so the accepted range follows its length: a table of three
    // texts accepts 0, 1 and 2.
    template <size_t N>
    void AddChoice(const char* name, const char* field, int32_t value,
                   const char* const (&texts)[N]) {
        if (value >= 0 && size_t(value) < N) {
            Add(name, std::string(texts[value]));
            return;
        }
        // Only the first bad field is logged. m_ok then stays false, while later options are still
        // appended.
        if (m_ok)
            WriteLogToFCPFromView(L"boundary-layer mesher program: " + CString(field) + L" holds " +
                                  CString(std::to_wstring(value).c_str()) +
                                  L", outside its values");
        m_ok = false;
    }
    bool Ok() const { return m_ok; }

private:
    std::vector<std::string>& m_to;
    bool m_ok = true;
};

}  // namespace

// Builds the complete command line from the record. On false the list is filled but lacks the
// refused options, so it must not be used to start the program.
bool CDataProjectSolidTool::PlyflowProgramArguments(const CString& base,
                                                    CLXPlyflowParameter& parameter,
                                                    std::vector<std::string>& arguments) {
    // In these tables the position is the record's value: elementTarget 1 selects "prism".
    // Reordering or inserting texts would change what existing records mean.
    static const char* const kComponents[] = {"all", "outside_components"};
    static const char* const kGeneration[] = {"regular", "orthogonal", "size_driven"};
    static const char* const kTarget[] = {"tetra", "prism", "hexa"};
    static const char* const kMetric[] = {"isotropic", "anisotropic"};
    static const char* const kPropagation[] = {"in_all_directions", "in_direction",
                                               "toward_isotropic"};
    static const char* const kLevel[] = {"light", "standard", "strong"};
    static const char* const kStrategy[] = {
        "reproducible", "reproducible_given_max_number_of_threads", "aggressive"};
    const CLXPlyflowParameter& p = parameter;
    // The assignment discards what the vector held, so it has to come before the writer starts
    // appending.
    arguments = {"--in", Native(base + L".mesh"), "--out", Native(base + L".Plyflow.mesh")};
    OptionWriter w(arguments);
    w.Add("boundary_layer", p.boundaryLayer);
    // Any text other than "global", an empty one included, is passed as "local".
    w.Add("boundary_layer_size_mode",
          std::string(p.boundaryLayerSizeMode == "global" ? "global" : "local"));
    w.Add("boundary_layer_number", p.boundaryLayerNumber);
    w.Add("boundary_layer_number_max", p.boundaryLayerNumberMax);
    // A relative height is marked by an "r" directly after the number: 0.5 becomes "0.500000r".
    w.Add("boundary_layer_initial_height",
          Real(p.boundaryLayerInitialHeight) + (p.boundaryLayerInitialHeightRelative ? "r" : ""));
    w.Add("boundary_layer_progression", p.boundaryLayerProgression);
    w.Add("boundary_layer_blending", p.boundaryLayerBlending);
    w.Add("boundary_layer_imprinting", p.boundaryLayerImprinting);
    w.Add("boundary_layer_ridge_angle", p.boundaryLayerRidgeAngle);
    w.Add("boundary_layer_smoothing", p.boundaryLayerSmoothing);
    w.Add("complex_enforce_face_conformity", p.complexEnforceFaceConformity);
    w.AddChoice("components", "components", p.components, kComponents);
    w.AddChoice("element_generation", "elementGeneration", p.elementGeneration, kGeneration);
    w.AddChoice("element_target", "elementTarget", p.elementTarget, kTarget);
    w.Add("gradation", p.gradation);
    w.Add("internal_points", p.internalPoints);
    // The caller's record is changed here: its own thread count is replaced. p refers to the same
    // record, so the next line passes the new value.
    parameter.maxThreads = CLattixTools::GetLattixMaxThreadNum();
    w.Add("max_number_of_threads", p.maxThreads);
    w.Add("max_edge_length", p.maxEdgeLength);
    w.Add("max_size", p.maxSize);
    w.AddChoice("metric", "metric", p.metric, kMetric);
    w.AddChoice("metric_propagation", "metricPropagation", p.metricPropagation, kPropagation);
    w.Add("min_edge_length", p.minEdgeLength);
    w.Add("min_size", p.minSize);
    w.Add("number_of_subdomains", p.numberOfSubdomains);
    w.Add("optimisation", p.optimisation);
    // With optimisation off, the level is neither passed nor checked, so a value outside the table
    // does not fail the call.
    if (p.optimisation)
        w.AddChoice("optimisation_level", "optimisationLevel", p.optimisationLevel, kLevel);
    w.AddChoice("parallel_strategy", "parallelStrategy", p.parallelStrategy, kStrategy);
    w.Add("split_overconstrained_edges", p.splitOverconstrainedEdges);
    w.Add("split_overconstrained_elements", p.splitOverconstrainedElements);
    w.Add("split_overconstrained_tetrahedra", p.splitOverconstrainedTetrahedra);
    w.Add("verbose", p.verbose);
    w.Add("volume_proximity_layers", p.volumeProximityLayers);
    return w.Ok();
}

// Expects base + ".mesh" to be written already. Returns a solid that passes to the caller, or null
// on failure.
CSolidDataNew* CDataProjectSolidTool::ExecutePlyflow(CString base, CLXPlyflowParameter* parameter) {
    const CString output = base + L".Plyflow.mesh";
    win::ShellStartRequest request;
    // The null test comes first because the call dereferences the pointer. This early exit still
    // sends the one progress step, so the host counts the same number of steps on either path.
    if (parameter == nullptr || !PlyflowProgramArguments(base, *parameter, request.arguments)) {
        ProgressStep();
        DeleteusedFile(base);
        return nullptr;
    }
    // The existence of this file is what later tells that the run left a result, so one from an
    // earlier run must be gone before the start.
    RemoveFile(output);
    // The program's output is caught: its "ERROR n: text" line is the reason of a run without
    // result, which the host's message box then shows.
    win::ChildRequest child;
    child.program = win::KilnboxProgram("Win7/v2.13-2/lattix-plyflow.exe");
    child.arguments = request.arguments;
    child.workingFolder = win::LibraryFolder();
    std::string printed;
    win::ChildOutcome outcome;
    {
        // The wait cursor lasts as long as this block, so its destructor restores the normal
        // cursor before a message box can appear.
        [[maybe_unused]] CWaitCursor wait;
        outcome =
            win::RunChildProcessCaptured(child, &printed, trellis_internal::ProgramTimeLimit());
    }
    ProgressStep();
    CSolidDataNew* solid = nullptr;
    // Beyond having started, how the program ended is not asked; the output file decides. A file
    // that is there but cannot be read is logged and shown with the host's own text.
    if (outcome.end != win::ChildEnd::NotStarted && trellis_internal::PathExists(output)) {
        solid = m_DataFileTool.ReadMeshFile_Solid(output);
        if (solid == nullptr) {
            WriteLogToFCPFromView(L"boundary-layer mesher program: the result " + output +
                                  L" cannot be read");
            AfxMessageBox(kUnreadableResultText, MB_OK);
        }
    } else if (outcome.end != win::ChildEnd::NotStarted) {
        // Reached when the program ran but left no file. Without an error line in its output no
        // box appears, and the null result is the only sign.
        const std::string line = trellis_internal::ProgramErrorLine(printed);
        if (!line.empty()) AfxMessageBox(CString::FromUtf8(line).GetString(), MB_OK);
    }
    // The removal follows the reading, since the result is needed until then, and it happens
    // whether or not a solid was obtained.
    RemoveFile(base + L".mesh");
    RemoveFile(output);
    DeleteusedFile(base);
    return solid;
}
