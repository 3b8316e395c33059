// What the channel jobs (`molvex channels`, `molvex runner`) share: the pipe-mesh options and
// their checks, reading the volume lines of a BEA file, and the view that keeps what the
// engine said, so that a refused request ends with its reason in one line.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "TerminalView.h"
#include "geoweave/IGES_GUI.h"
#include "trellis/SolidMeshCheck.h"

class CSolidDataNew;

namespace molvex_channels {

/// The section counts the host gives the channel requests: the ring layers evenly spaced.
constexpr int kSectionCountA = 2, kSectionCountB = 2;

/// The pipe-mesh settings of a channel job, as given on the command line.
struct PipeOptions {
    int layers = 4;
    int ringCut = 6;
    double sizeRatio = -1;  ///< -1: 12 / ring cut
    int junction = 0;       ///< 0: none asked for; 1 or 2: the junction connector variant
};

/// How ParsePipeOption took an argument.
enum class OptionTaken { kTaken, kNotPipeOption, kBadValue };

/// Takes `arg` when it is --layers L (an integer 1 to 50), --ring-cut R (an integer 6 to 72),
/// --size-ratio S (-1, or a number 0.2 to 4) or --junction 1|2, with `value` (null when no
/// argument follows) as its value; kBadValue for a value out of range, not the whole text a
/// number, or missing. The request would clamp or refuse such a value, so the job refuses it
/// first.
OptionTaken ParsePipeOption(const std::string& arg, const char* value, PipeOptions& options);

/// The junction variant the requests take: 0 selects the second variant, any other value the
/// first.
inline unsigned int JunctionVariant(int junction) { return junction == 2 ? 0u : 1u; }

/// A terminal view on standard error that keeps the engine's last log line and the curvature
/// check's refusal.
class CRequestView : public CTerminalView {
public:
    CRequestView() : CTerminalView(stderr, false) {}
    void OnLogLine(const CString& line) override;
    const std::string& LastLine() const { return m_last; }
    const std::string& TightCurve() const { return m_tightCurve; }

private:
    std::string m_last, m_tightCurve;
};

/// Reads the lines of the BEA file `path` into the empty model of `gui`; CommandError naming
/// the file for a folder, an unreadable or malformed file, one without lines, or one with a
/// line of no length (named, since it would make a node and no pipe).
void ReadLines(IGES_GUI& gui, const std::string& path);

/// How a request cleans up its lines before its curvature check, so that a refusal of the
/// check can be traced to what the clean-up did to the user's lines.
struct CleanUp {
    bool collapse = true;  ///< the short lines collapsed before the check
    /// The builder given the request's pipe settings before the clean-up (the runner road's
    /// set-back ratio follows the ring cut), else its defaults.
    const PipeOptions* settings = nullptr;
    /// The runner request's clean-up (its merges of curved pairs, its own short-line collapse)
    /// in place of the solid pipes'.
    bool runner = false;
};

/// Why a channel request that cleaned up its lines as `cleanUp` says gave no solid, in the
/// user's terms, else the engine's last log line. The user's curved lines pass the fold rule
/// before a request starts (VolumeLineProblem), so a refusal of the curvature check comes from
/// a line the clean-up reshaped: the clean-up is run again (its log lines held back and
/// dropped) to name that line, the end the clean-up moved and how far, and the short line
/// collapsed there ("line 2 bends tighter than its section once line 4, too short for the
/// pieces at its nodes, is collapsed: its end at (0, 0, 0) moves 48.65 mm to (...)").
std::string Refusal(CRequestView& view, const CleanUp& cleanUp);

/// What a request that cleans up its lines as `cleanUp` says does to the user's lines, in the
/// user's terms, for a job whose mesh leaves lines or nodes without cells: "the clean-up
/// collapsed lines 0 and 1, too short for the pieces at their nodes: line 2's end at (...)
/// moves 28.5 mm to (...)". The clean-up is run again, its log lines held back and dropped.
/// Empty when it collapses no line (or the kernel stops it).
std::string CleanUpChanges(CRequestView& view, const CleanUp& cleanUp);

/// Runs a job's body and returns its exit status; a CommandError, an Open CASCADE error or
/// another exception escaping it ends the job with one line "molvex JOB: ..." on standard
/// error (`file`, the input it names for the errors that do not name one) and exit status 1.
int RunReportingFailures(const char* job, const std::string& file,
                         const std::function<int()>& body);

/// The cells of every kind.
size_t CellCount(const CSolidDataNew& solid);

struct ChannelNetwork;

/// The whole check of a channel or runner solid before it is written: the cells and skin
/// (trellis::CheckSolidMesh), the pieces against the network's routes, the volume against the
/// pipes'.
struct SolidCheck {
    trellis::SolidMeshDefect defect;
    double pipeVolume = 0;  ///< the network's, its sections as rings of ringCut nodes; 0 unknown
    int routes = 0;
    /// One text per fault, for the warnings; empty when the mesh is sound.
    std::vector<std::string> faults;
};
/// Checks `solid` against `network` meshed with rings of `ringCut` nodes. `complete`: every
/// line and connector got cells, so each route is one piece and the volume is the pipes' (a
/// gap, already named, breaks neither rule). With `extraVolume` (a runner's gates) the volume
/// may exceed the pipes'.
SolidCheck CheckChannelSolid(const CSolidDataNew& solid, const ChannelNetwork& network, int ringCut,
                             bool complete, bool extraVolume = false);
/// "mesh check: sound, volume V mm3 (pipes P mm3), N pieces" on standard output, or the
/// first defect in place of "sound".
void PrintSolidCheck(const SolidCheck& check);

}  // namespace molvex_channels
