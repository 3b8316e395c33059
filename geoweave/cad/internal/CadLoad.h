// What the CAD loads of the facade share: the boxes they widen, the parameter-file question
// and the hand-over of the loaded local sizes to the objects that were made.
#pragma once

#include <vector>

#include "mfc/Array.h"
#include "mfc/String.h"

class CSurfaceData;
class CView;
class IGES_GUI;

namespace cad_internal {

/// The six values of a read (xmin, xmax, ymin, ymax, zmin, zmax) in the facade's box order.
struct ReadBox {
    double values[6];  ///< xmax, xmin, ymax, ymin, zmax, zmin
    ReadBox(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax)
        : values{xmax, xmin, ymax, ymin, zmax, zmin} {}
};

/// Which box a type code widens: the general and most editions' table, or the Brindle one
/// (heaters widen the mould box, channels not the channel copy).
enum class BoxTable { kGeneral, kBrindle };
/// Widens m_BoxPart, the channel boxes or m_BoxMold by `box` as `code` says; nothing for a
/// code below -199.
void WidenBoxByTypeCode(IGES_GUI& gui, int code, const ReadBox& box, BoxTable table);
/// Widens m_BoxChannel and writes every changed bound into m_BoxChannelCopy as well.
void WidenChannelBoxes(IGES_GUI& gui, const ReadBox& box);

/// Asks, by message box with host text 675 (yes and no, topmost), whether to use the
/// meshing-parameter file; true for Yes.
bool AskUseParameterFile();
/// Asks the same through window message 1357 to `view`; true for IDYES.
bool AskUseParameterFileByView(CView* view);

/// Moves LoadedAssignTriangleSizeTable into AssignTriangleSizeTable (which it replaces): a
/// record of entry e becomes a record of object entryObjects[e]; records of entries without
/// object (-1, or beyond the list) are dropped. LoadedAssignTriangleSizeTable ends empty.
void MoveLoadedAssignments(const std::vector<int>& entryObjects,
                           const CArray<CSurfaceData*>& objects);

}  // namespace cad_internal
