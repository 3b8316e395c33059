// IGES_GUI: removing the volume lines of the selected sketch elements (or keeping only them
// with their beams), found again from the segments' geometry.
#include <glib.h>

#include "channels/internal/SketchWalk.h"
#include "facade/internal/OCCGeometry.h"
#include "forge/ForgeSketchSegment.h"
#include "geoweave/IGES_GUI.h"
#include "lumivex/BEALineData.h"

using namespace channels_internal;

namespace {

// Gathers the table indices of the lines that match the selected segments, then hands them over in
// one deletion. During the walk the selection callback keeps the current reference, and the
// segment callback looks up each segment and passes the index to note, which files it together
// with that reference. The reference table owns its copies and frees them through DeleteReference.
// Nothing is deleted unless the walk reports success, and the table outlives that call.
void DeleteReference(gpointer text) { delete static_cast<CString*>(text); }

}  // namespace

void IGES_GUI::ClearVolumeLinesData_SelectElement(IForgeApp* host, CBEALineData& beams,
                                                  bool keepSelected) {
    CArray<int, int&> found;
    // Line index + 1 -> a copy of the reference of the selection the line was found in.
    GHashTable* references = nullptr;
    // Shared by the callbacks below: a selection overwrites it and note reads it, so a selection
    // must be announced before its segments. It is empty until then, and note records an index
    // without a reference in that case.
    CString reference;
    const auto note = [&](int index) {
        if (index == -1) return;
        found.Add(index);
        if (reference.IsEmpty()) return;
        // Made on the first reference only, so the pointer stays null when there was none to
        // record.
        if (!references)
            references =
                g_hash_table_new_full(g_direct_hash, g_direct_equal, nullptr, DeleteReference);
        g_hash_table_insert(references, GINT_TO_POINTER(index + 1), new CString(reference));
    };

    SketchWalkRules rules;
    rules.updateGraphics = false;
    SketchVisitor visitor;
    visitor.selection = [&](IDispatch* object) {
        reference = GetFcxCADPersistReference(object, nullptr, nullptr, true);
    };
    visitor.segment = [&](const SketchSegment& s) {
        // A lookup the kernel cannot build skips its segment, not the removal.
        RunOnSegment(L"ClearVolumeLinesData_SelectElement", [&] {
            int index = -1;
            switch (s.kind) {
                case FORGE_SEG_LINE:
                    Remove_BuildStraightLine(s.start[0], s.start[1], s.start[2], s.end[0], s.end[1],
                                             s.end[2], index, false);
                    break;
                case FORGE_SEG_ARC:
                    Remove_BuildArcToTrimmedCurve(s.centre[0], s.centre[1], s.centre[2], s.axis[0],
                                                  s.axis[1], s.axis[2], s.radius, s.start[0],
                                                  s.start[1], s.start[2], s.end[0], s.end[1],
                                                  s.end[2], index, false);
                    break;
                case FORGE_SEG_ELLIPSE:
                    Remove_BuildEllipse(s.centre[0], s.centre[1], s.centre[2], s.major[0],
                                        s.major[1], s.major[2], s.minor[0], s.minor[1], s.minor[2],
                                        s.start[0], s.start[1], s.start[2], s.end[0], s.end[1],
                                        s.end[2], s.orientation, index, false);
                    break;
                case FORGE_SEG_PARABOLA:
                    Remove_BuildParabola(s.apex[0], s.apex[1], s.apex[2], s.focus[0], s.focus[1],
                                         s.focus[2], s.start[0], s.start[1], s.start[2], s.end[0],
                                         s.end[1], s.end[2], index, false);
                    break;
                case FORGE_SEG_SPLINE:
                    // Copied because the lookup takes non-const pointers and the segment is const.
                    for (SketchSpline spline : s.splines) {
                        // Reset for each spline, or one without a match could report the line of
                        // the spline before it.
                        index = -1;
                        Remove_BuildBSpline(spline.poles.data(), spline.knots.data(),
                                            spline.poleCount, spline.knotCount, spline.degree,
                                            spline.order, spline.periodic, index, false);
                        note(index);
                    }
                    // Leaves before the common note below, which would add the last spline's line
                    // again: splines found at 4 and 7 would give 4, 7, 7.
                    return;
                default:
                    return;
            }
            note(index);
        });
    };
    // Deletion waits for the end of the walk because keepSelected needs the whole set before the
    // other lines can be told apart from it.
    if (WalkSelectedSketches(host, rules, visitor))
        COCCGeometry().DeleteSurfaceBeam(found, beams, keepSelected, references);
    if (references) g_hash_table_destroy(references);
}
