// The runner-and-cavity request.
#include "facade/internal/OCCGeometry.h"
#include "geoweave/IGES_GUI.h"

CSolidDataNew* COCCGeometry::BuildVolumeRunnerAndCavityWithHeatCoil(
    GHashTable*&, CArray<CSurfaceData*>&, int& status, bool, unsigned int, bool, double, int, int,
    int, int) {
    status = 0;
    return nullptr;
}

CSolidDataNew* COCCGeometry::BuildVolumeRunnerAndCavity(CArray<CSurfaceData*>& objects,
                                                        int& status, bool connectorChoice,
                                                        unsigned int junctionVariant, bool overlap,
                                                        double sizeRatio, int layerCount,
                                                        int ringCutNumber, int sectionCountA,
                                                        int sectionCountB) {
    GHashTable* table = nullptr;
    return BuildVolumeRunnerAndCavityWithHeatCoil(table, objects, status, connectorChoice,
                                                  junctionVariant, overlap, sizeRatio, layerCount,
                                                  ringCutNumber, sectionCountA, sectionCountB);
}

CSolidDataNew* IGES_GUI::BuildVolumeRunnerAndCavityWithHeatCoil(
    GHashTable*& table, CArray<CSurfaceData*>& objects, int& status, bool connectorChoice,
    unsigned int junctionVariant, bool overlap, double sizeRatio, int layerCount,
    int ringCutNumber, int sectionCountA, int sectionCountB) {
    COCCGeometry worker;
    return worker.BuildVolumeRunnerAndCavityWithHeatCoil(
        table, objects, status, connectorChoice, junctionVariant, overlap, sizeRatio, layerCount,
        ringCutNumber, sectionCountA, sectionCountB);
}

CSolidDataNew* IGES_GUI::BuildVolumeRunnerAndCavity(CArray<CSurfaceData*>& objects, int& status,
                                                    bool connectorChoice,
                                                    unsigned int junctionVariant, bool overlap,
                                                    double sizeRatio, int layerCount,
                                                    int ringCutNumber, int sectionCountA,
                                                    int sectionCountB) {
    COCCGeometry worker;
    return worker.BuildVolumeRunnerAndCavity(objects, status, connectorChoice, junctionVariant,
                                             overlap, sizeRatio, layerCount, ringCutNumber,
                                             sectionCountA, sectionCountB);
}
