// Host bodies for the surface-meshing tests: Open CASCADE shapes in millimetres held by the
// Open CASCADE host (which answers in metres), the entity key bound for the test, and a
// private data folder for the mesher log.
#pragma once

#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "facade/internal/ModelState.h"
#include "platform/forge/OccFixtures.h"
#include "trellis/io/IoTestSupport.h"

namespace surfacemesh_test {

using namespace forge_test;

/// Binds the entity key for a test and restores the previous one; points $MOLVEX_DATA at a
/// private folder with the product folder in it, so that the mesher log can be written.
class HostScope {
public:
    HostScope() : previousKey_(ForgeEntityKey) {
        ForgeEntityKey = 7;
        const char* data = std::getenv("MOLVEX_DATA");
        if (data != nullptr) previousData_ = data, hadData_ = true;
        std::filesystem::create_directories(folder_.Path("Molvex"));
        setenv("MOLVEX_DATA", folder_.Folder().c_str(), 1);
    }
    ~HostScope() {
        ForgeEntityKey = previousKey_;
        if (hadData_) {
            setenv("MOLVEX_DATA", previousData_.c_str(), 1);
        } else {
            unsetenv("MOLVEX_DATA");
        }
    }
    std::string LogPath() { return folder_.Path("Molvex/SurfaceMeshInfo.txt"); }

private:
    long previousKey_;
    std::string previousData_;
    bool hadData_ = false;
    iotest::TempDir folder_;
};

/// A box of the given size with its corner at the origin offset by `x` along x.
inline TopoDS_Shape Box(double dx, double dy, double dz, double x = 0.0) {
    return BRepPrimAPI_MakeBox(gp_Pnt(x, 0, 0), dx, dy, dz).Shape();
}

/// Three boxes side by side, apart from each other: three bodies.
inline TopoDS_Shape ThreeBoxes() {
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    builder.Add(compound, Box(10, 20, 30, 0));
    builder.Add(compound, Box(8, 8, 8, 30));
    builder.Add(compound, Box(5, 12, 6, 60));
    return compound;
}

/// The host id of an entity under the test key.
template <class T>
LONG IdOf(T* entity) {
    LONG id = 0;
    entity->GetEntityId(static_cast<LONG>(ForgeEntityKey), FORGE_ID_STORED, &id, nullptr);
    return id;
}

}  // namespace surfacemesh_test
