// The channel-network fixture with an empty solid mesh under construction, as the channel
// workers set it up, and the checks every ring and bend stage must pass.
#pragma once

#include <memory>

#include "../network/NetworkFixture.h"
#include "channelmesh/internal/SolidMeshUnderConstruction.h"
#include "common/VolumeMeshCheck.h"
#include "corvane/SolidDataNew.h"
#include "trellis/SolidDataNewImplement.h"
#include "trellis/SolidMesh.h"

namespace geoweave_test {

class ChannelSolidTest : public NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        CSolidDataNewImplement solids;
        SolidMeshUnderConstruction = solids.InitialSolidDataNew(0);
        ConnectorEndNodeIds.clear();
    }
    void TearDown() override {
        DeleteSolidDataNew(SolidMeshUnderConstruction, true);
        SolidMeshUnderConstruction = nullptr;
        ConnectorEndNodeIds.clear();
        NetworkTest::TearDown();
    }

    /// The working table and channel graph with start references, as the runner request
    /// leaves them before its ring meshing.
    void PrepareNetwork() {
        Work();
        ASSERT_TRUE(builder.BuildChannelNodes(true, false));
        builder.PropagateSectionStartVertex(true, 2);
        builder.PropagateSectionStartVertex(false, 2);
    }

    static CSolidDataNew& Solid() { return *SolidMeshUnderConstruction; }
    static int Nodes() { return static_cast<int>(Solid().m_VertexDataVector->size()); }
    static int Hexahedra() { return static_cast<int>(Solid().m_HexahedralDataVector->size()); }
    static int Prisms() { return static_cast<int>(Solid().m_PrismDataVector->size()); }
    /// The used counts agree with the vectors.
    static void ExpectCountsInStep() {
        EXPECT_EQ(Solid().m_VertexDataVectorCount, Nodes());
        EXPECT_EQ(Solid().m_HexahedralCount, Hexahedra());
        EXPECT_EQ(Solid().m_PrismCount, Prisms());
    }
    /// Every cell positive in the tables' sense, faces shared in opposite senses, the skin
    /// closed; returns the volume inside it.
    static double ExpectValidSolid(const char* what) {
        const volumecheck::Result r = volumecheck::Check(SolidMeshUnderConstruction);
        EXPECT_TRUE(r.ok()) << what << ": " << r.fault;
        return r.volume;
    }
};

}  // namespace geoweave_test
