// The process-wide tool objects through which callers group their calls. The tool classes
// hold no state, so the objects may be used from any thread.
#pragma once

#include "trellis/DataFileImplement.h"
#include "trellis/EdgeDataImplement.h"
#include "trellis/SurfaceImplement.h"
#include "trellis/SurfaceUndoImplement.h"
#include "trellis/TriangleDataImplement.h"
#include "trellis/VertexDataImplement.h"

extern CSurfaceImplement m_DataSurfaceTool;
extern CTriangleDataImplement m_DataTriangleTool;
extern CVertexDataImplement m_DataVertexTool;
extern CEdgeDataImplement m_DataEdgeTool;
extern CDataFileImplement m_DataFileTool;
extern CSurfaceUndoImplement m_DataSurfaceUndoTool;
