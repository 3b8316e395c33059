// The sewn shells of the pipe-body routes: one entry per sewing walk, appended in the order the
// walks finish. An entry's index never changes for the life of the process; lines record it
// in RouteShellIndex.
#pragma once

#include <TopoDS_Shape.hxx>

#include "mfc/Array.h"

extern CArray<TopoDS_Shape> RouteShellTable;
/// The shape of the sewing walk under way; after a walk, a copy of its shell.
extern TopoDS_Shape RouteSewingShape;
