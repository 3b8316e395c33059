// IGES_GUI: drawing, print and query methods of the earlier per-object meshing path.
#include "facade/internal/OCCGeometry.h"
#include "geoweave/IGES_GUI.h"

void IGES_GUI::DrawObject_PrintPaper() {
    COCCGeometry worker;
    worker.DrawObject_PrintPaper();
}

void IGES_GUI::DrawSelectObject_ForHalyard(GLConfig& view, long mode) {
    COCCGeometry worker;
    worker.DrawSelectObject_ForHalyard(view, mode);
}

void IGES_GUI::DrawSelectTriangle_ForHalyard_ForFixTriangle(GLConfig& view, long mode) {
    COCCGeometry worker;
    worker.DrawSelectTriangle_ForHalyard_ForFixTriangle(view, mode);
}

void IGES_GUI::PrintPaper_GetRBGInformation(int x1, int y1, int x2, int y2, int width, int height,
                                            unsigned char* pixels, GLConfig& view,
                                            unsigned int flags, double& ax, double& ay, double& az,
                                            double& bx, double& by, double& bz) {
    COCCGeometry worker;
    worker.PrintPaper_GetRBGInformation(x1, y1, x2, y2, width, height, pixels, view, flags, ax, ay,
                                        az, bx, by, bz);
}

void IGES_GUI::OnAssignThickness(double thickness) {
    COCCGeometry worker;
    worker.OnAssignThickness(thickness);
}

double*** IGES_GUI::GetFacetorPointData() {
    COCCGeometry worker;
    return worker.GetFacetorPointData();
}

int*** IGES_GUI::GetFacetorTriangleToPtData() {
    COCCGeometry worker;
    return worker.GetFacetorTriangleToPtData();
}

int* IGES_GUI::GetFacetorPointNum() {
    COCCGeometry worker;
    return worker.GetFacetorPointNum();
}

int* IGES_GUI::GetFacetorTriangleNum() {
    COCCGeometry worker;
    return worker.GetFacetorTriangleNum();
}

int IGES_GUI::GetFacetorPointNum(int i) {
    COCCGeometry worker;
    return worker.GetFacetorPointNum(i);
}

int IGES_GUI::GetFacetorTriangleNum(int i) {
    COCCGeometry worker;
    return worker.GetFacetorTriangleNum(i);
}

int IGES_GUI::GetFacetorQuadrangleNum(int i) {
    COCCGeometry worker;
    return worker.GetFacetorQuadrangleNum(i);
}

double* IGES_GUI::GetTriangleThickness(int i) {
    COCCGeometry worker;
    return worker.GetTriangleThickness(i);
}

double** IGES_GUI::GetVolumnLinePoiontData(int i) {
    COCCGeometry worker;
    return worker.GetVolumnLinePoiontData(i);
}

int IGES_GUI::GetVolumnLineTotalRoutes() {
    COCCGeometry worker;
    return worker.GetVolumnLineTotalRoutes();
}

int IGES_GUI::GetVolumnLineTriangleNum(int i) {
    COCCGeometry worker;
    return worker.GetVolumnLineTriangleNum(i);
}

int** IGES_GUI::GetVolumnLineTriangleToPtData(int i) {
    COCCGeometry worker;
    return worker.GetVolumnLineTriangleToPtData(i);
}

int IGES_GUI::GetVolumnLineVertexNum(int i) {
    COCCGeometry worker;
    return worker.GetVolumnLineVertexNum(i);
}

void IGES_GUI::MeshVolumnLine() {
    COCCGeometry worker;
    worker.MeshVolumnLine();
}

bool IGES_GUI::SaveBEA_ForVolumeRunner(CString& path) {
    COCCGeometry worker;
    return worker.SaveBEA_ForVolumeRunner(path);
}

// Switches that nothing reads any more.
void IGES_GUI::SetCountConnectSurface() {}
void IGES_GUI::SetRunnerFlag(bool) {}
void IGES_GUI::SetTestTimes() {}
void IGES_GUI::SetTriangleType(int) {}
void IGES_GUI::SetVolumnLinesShowTimes() {}
void IGES_GUI::UnDoRunnerFuseObject() {}
