// The one-call repair of the overlap regions between the surface objects of a model, and a
// debug dump of its intermediate states.
#pragma once

#include "corvane/DataModel.h"
#include "mfc/Array.h"
#include "mfc/Wnd.h"
#include "trellis/Undo_CSurfaceData.h"

/// Runs the repair passes of the overlap repair over the shown surfaces of the array (hidden
/// ones and CAD objects waiting for meshing are never touched), in 18 progress steps on the
/// view (null: none), so that touching objects end with identical nodes, edges and faces in
/// their touching region and acceptable triangles around it. `featureAngle` (degrees) is the
/// face-to-face angle from which an edge is a feature edge; `tolerance` (millimetres) the
/// distance within which nodes and edges of different objects are brought together.
/// Relations must be built. Every change goes into `undo` (null records nothing); no stage is
/// closed, so one stage the caller closes takes the whole repair back. The edge-swap loops
/// stop after 100 calls each (with a log line), the near-vertex loop after 10. Results and
/// undo steps do not depend on the number of threads.
void AutoFixTheOverlapRegion(CArray<CSurfaceData*>& surfaces, double featureAngle, double tolerance,
                             CView* view, CUndo_CSurfaceData* undo);

/// Writes the surfaces as "step_result_NN.mult" (two digits, header number -10) into the
/// debug folder (CMeshDebug::DefaultFolder), whole or not at all; nothing when that folder
/// is unknown or not private, and a failed write gives one log line.
void SaveStepMesh(CArray<CSurfaceData*>& surfaces, int step);
