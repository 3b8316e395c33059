// The whole mesh data model as one include.
#pragma once

#include "corvane/DataModelGlobals.h"
#include "corvane/EdgeData.h"
#include "corvane/HexahedralDataNew.h"
#include "corvane/PrismDataNew.h"
#include "corvane/PyramidDataNew.h"
#include "corvane/SEdgeData.h"
#include "corvane/SVertexData.h"
#include "corvane/SolidBasicCell.h"
#include "corvane/SolidDataNew.h"
#include "corvane/SurfaceData.h"
#include "corvane/SurfaceDataUndo.h"
#include "corvane/SurfaceGateData.h"
#include "corvane/TetrahedralDataNew.h"
#include "corvane/TriangleData.h"
#include "corvane/Vec3f.h"
#include "corvane/VertexData.h"
