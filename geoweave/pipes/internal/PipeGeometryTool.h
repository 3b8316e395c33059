// CPipeGeometryTool: the stateless tool class of the pipe geometry engine. Its methods take
// line indices and end numbers and work on the volume-line records in place; the pipe-mesh
// builder derives from it.
#pragma once

class CPipeGeometryTool {};
