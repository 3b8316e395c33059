// A fixture for the volume-line model: every volume-line table emptied before and after each
// test, and a facade object with short forms of the builders.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "facade/internal/ModelState.h"
#include "facade/internal/OCCGeometry.h"
#include "facade/internal/VolumeLines.h"
#include "geoweave/IGES_GUI.h"

namespace geoweave_test {

inline void ResetVolumeLines() {
    for (CArray<VolumeLines>* table : {&VolumeLineTable, &SavedVolumeLineTable,
                                       &VirtualVolumeLineTable, &PropertyVolumeLineTable})
        table->RemoveAll();
    VolumeLineEdgeMap.Clear();
    SavedVolumeLineEdgeMap.Clear();
    VirtualVolumeLineEdgeMap.Clear();
    VirtualVolumeLinesActive = 0;
    WorkingVolumeLineTable.RemoveAll();
    ChannelNodeTable.RemoveAll();
    VolumeLineRouteCount = 0;
    FreeEdgeMap.Clear();
    FacetorProgressView = nullptr;
}

class VolumeLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetVolumeLines();
        folder = std::filesystem::temp_directory_path() /
                 ("chanlines_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        ResetVolumeLines();
        std::filesystem::remove_all(folder);
    }

    /// A straight line of circular section (radius r at both ends) through the long builder.
    void Straight(Vec3f a, Vec3f b, double r = 5.0, double divide = 2.0, bool cooler = false,
                  int profile = 0, short kind = 0, bool fixed = false) {
        gui.BuildStraightLine(a.x, a.y, a.z, b.x, b.y, b.z, r, r, r, r, r, r, divide, cooler,
                              profile, 0.0, fixed, kind, 0.0, 0.0, Vec3f(), 0, CString(),
                              ChannelDraftPara());
    }

    CString PathOf(const std::string& name) const {
        return CString::FromUtf8((folder / name).string());
    }

    IGES_GUI gui;
    std::filesystem::path folder;
};

}  // namespace geoweave_test
