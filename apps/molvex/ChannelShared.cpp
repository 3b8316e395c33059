#include "ChannelShared.h"

#include <Standard_Failure.hxx>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "ChannelNetwork.h"
#include "LineChecks.h"
#include "VolumeShared.h"
#include "corvane/SolidDataNew.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "trellis/ReadFailure.h"

namespace molvex_channels {

namespace {

namespace fs = std::filesystem;
using molvex_volume::CommandError;

// Beyond these the cell count grows past any use and the memory past the machine's.
constexpr long kMaxLayers = 50;
constexpr long kMaxRingCut = 360;
// The start of the curvature check's refusal, and where its figure follows.
constexpr char kTightCurve[] = "The Curvature of curved pipe is to large";
constexpr char kCurvatureFigure[] = "maxCurvature = ";

// An integer in [low, high], the whole text.
bool ParseInteger(const char* text, long low, long high, int& value) {
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || parsed < low || parsed > high) return false;
    value = static_cast<int>(parsed);
    return true;
}

// -1, or a number in [0.2, 4.0], the whole text.
bool ParseSizeRatio(const char* text, double& value) {
    char* end = nullptr;
    const double parsed = std::strtod(text, &end);
    if (end == text || *end != '\0') return false;
    if (parsed != -1.0 && !(parsed >= 0.2 && parsed <= 4.0)) return false;
    value = parsed;
    return true;
}

}  // namespace

OptionTaken ParsePipeOption(const std::string& arg, const char* value, PipeOptions& options) {
    bool good = false;
    if (arg == "--layers")
        good = value != nullptr && ParseInteger(value, 1, kMaxLayers, options.layers);
    else if (arg == "--ring-cut")
        good = value != nullptr && ParseInteger(value, 6, kMaxRingCut, options.ringCut);
    else if (arg == "--size-ratio")
        good = value != nullptr && ParseSizeRatio(value, options.sizeRatio);
    else if (arg == "--junction")
        good = value != nullptr && ParseInteger(value, 1, 2, options.junction);
    else
        return OptionTaken::kNotPipeOption;
    return good ? OptionTaken::kTaken : OptionTaken::kBadValue;
}

void CRequestView::OnLogLine(const CString& line) {
    m_last = line.ToUtf8();
    if (m_last.find(kTightCurve) != std::string::npos) m_tightCurve = m_last;
    CTerminalView::OnLogLine(line);
}

void ReadLines(IGES_GUI& gui, const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) throw CommandError{path + ": a folder, not a BEA file"};
    gui.ClearVolumeLinesData(false);
    trellis::ClearReadFailure();
    if (!COCCGeometry().ReadBEA_ForVolumeLines(CString::FromUtf8(path))) {
        std::string why = trellis::LastReadFailure();
        if (why.empty()) why = "no readable volume-line block";
        throw CommandError{path + ": " + why};
    }
    if (VolumeLineTable.GetSize() == 0) throw CommandError{path + ": no volume lines"};
    const std::string problem = VolumeLineProblem();
    if (!problem.empty()) throw CommandError{path + ": " + problem};
}

std::string Refusal(const CRequestView& view) {
    if (!view.TightCurve().empty()) {
        const size_t at = view.TightCurve().find(kCurvatureFigure);
        const double curvature =
            at == std::string::npos
                ? 0.0
                : std::atof(view.TightCurve().c_str() + at + sizeof kCurvatureFigure - 1);
        const int line = CurvedLineNearestCurvature(curvature);
        if (line >= 0) return "line " + std::to_string(line) + " bends tighter than its section";
        return "a curved line bends tighter than its section";
    }
    if (!view.LastLine().empty()) return view.LastLine();
    return "the channels cannot be meshed";
}

int RunReportingFailures(const char* job, const std::string& file,
                         const std::function<int()>& body) {
    try {
        return body();
    } catch (const CommandError& error) {
        std::fprintf(stderr, "molvex %s: %s\n", job, error.message.c_str());
    } catch (const Standard_Failure& failure) {
        const char* text = failure.GetMessageString();
        std::fprintf(stderr, "molvex %s: %s: the geometry kernel failed: %s\n", job, file.c_str(),
                     text != nullptr ? text : "");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "molvex %s: %s: %s\n", job, file.c_str(), error.what());
    }
    return 1;
}

size_t CellCount(const CSolidDataNew& solid) {
    return solid.m_TetrahedralDataVector->size() + solid.m_PyramidDataVector->size() +
           solid.m_PrismDataVector->size() + solid.m_HexahedralDataVector->size();
}

}  // namespace molvex_channels
