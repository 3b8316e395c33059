// WriteFileMesh: the view library's mesh file writers, used as a local object. The class holds
// no state.
#pragma once

#include "lumivex/BEALineData.h"
#include "lumivex/PipeData.h"
#include "mfc/String.h"

class WriteFileMesh {
public:
    /// \name Beam-line correspondence (WriteFileMesh_Cgx.cpp)
    /// Writes the CG file of a beam-line network and its pipe form, text with LF line ends:
    /// "CGX <elements> <points> <segments>", one line "x y z" per point of `lines` (mm, "%.8le"),
    /// one line "start end kind channel parameter n s1..sn e1..en" per element (0-based point
    /// indices, sizes in mm), one line "start end dimension" per segment of `pipes`. The file
    /// is written under a temporary name and replaces `path` only when complete; false (the old
    /// file kept) when it cannot be written.
    bool WriteCGXFile(CString path, CBEALineData& lines, CPipeData& pipes);
};
