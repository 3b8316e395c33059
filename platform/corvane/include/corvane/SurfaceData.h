// CSurfaceData: a surface mesh of one object of the model: a part cavity, an insert, a runner,
// the mould block, a cooling channel or a heater. The object owns its faces and nodes; edges exist
// only while relations are built.
//
// Editing operations change the face set; the two vectors are then rebuilt from it with
// HastableUpdataVector, and the set from the face vector with UpdateHashTable.
#pragma once

#include <glib.h>

#include <cstdint>
#include <vector>

#include "corvane/SurfaceGateData.h"
#include "corvane/TriangleData.h"
#include "corvane/Vec3f.h"
#include "corvane/VertexData.h"
#include "mfc/Array.h"
#include "mfc/String.h"

class CSurfaceData {
public:
    /// \name Object states (m_State)
    static constexpr uint8_t kPlainMesh = 0;
    static constexpr uint8_t kCadNotMeshed = 1;
    static constexpr uint8_t kCadMeshed = 2;
    /// A placeholder without faces naming a heating-element part solid by its domain code.
    static constexpr uint8_t kHeatingPart = 4;

    /// \name Mesh (the face vector stays the first member: a surface stands for its face
    /// vector where a callback is handed one)
    std::vector<CTriangleData*> m_FaceArray;
    std::vector<CVertexData*> m_VertexArray;
    /// Face set, key = value = face; may be null (after the mesh was emptied).
    GHashTable* m_FaceTable = nullptr;
    CArray<CSurfaceGateData> m_GateArray;

    /// \name Identity and CAD source
    uint8_t m_State = kPlainMesh;
    int32_t m_ShapeIndex = -1;      ///< CAD shape index, -1 for none
    int32_t m_DomainCode = -1;      ///< domain code (see GetDomainCorrespondIndex)
    CString m_Name;                 ///< CAD file path or object name
    int16_t m_SourceKind = -1;      ///< 1 IGES, 2 STEP, 3 BREP, 4 pipe body, -1 other
    int32_t m_HostBodyIndex = -1;   ///< index of the host body, -1 for none
    int32_t m_GroupNumber = 0;      ///< body group; the body's number among its file's shapes
    int32_t m_RouteNumber = -1;     ///< channel route that made the object, -1 for none
    int32_t m_VolumeLineLink = -1;  ///< link number of the object's volume lines, -1 for none
    uint8_t m_PipeBodyMark = 0;
    uint8_t m_bMoldBlockMark = 0;  ///< a generated mould block
    uint8_t m_bRunner = 0;
    CString m_PersistReference;         ///< host persistent reference, empty for none
    CSurfaceData* m_pParent = nullptr;  ///< enclosing surface, null at the top level
    int64_t m_NestLevel = 0;            ///< 0 none, 1 outermost mould block, 2, ...
    uint8_t m_bOuterMold = 0;
    uint8_t m_bNormalCheck = 0;
    /// Positions of linked surfaces (1-based), filled by the host; may be null.
    GHashTable* m_FlowLinkTable = nullptr;

    /// \name CAD face and edge selection: one byte per key of the CAD face or edge map, key k
    /// owning byte k - 1 (arrays allocated with new[], owned by the object)
    bool* m_pFaceSelected = nullptr;
    bool* m_pEdgeSelected = nullptr;
    int32_t m_FaceSelectedCount = 0;
    int32_t m_EdgeSelectedCount = 0;

    /// \name Measures (millimetres)
    double m_Area = 0.0;
    double m_Volume = 0.0;
    double m_MeshSize = 0.0;  ///< object mesh size, 0 or less for none
    double m_MinSizeRatio = 0.0;
    int32_t m_SizeMode = 0;  ///< 0 to 3
    double m_Gradation = 0.0;
    uint8_t m_bOutOfMemory = 0;     ///< the last mesher run ran out of memory
    CArray<double> m_FaceAreaList;  ///< area of each CAD face, in face-map order
    double m_MinCadEdgeLength = 0.0;
    Vec3f m_MaxPoint;  ///< box: maximum corner first, then minimum
    Vec3f m_MinPoint;
    Vec3f m_SectionMax;  ///< section box: upper corner, then lower
    Vec3f m_SectionMin;

    /// \name Display
    uint8_t m_bVisible = 1;
    uint8_t m_bSelected = 0;                ///< the object itself is selected
    uint32_t m_DisplayList[3] = {0, 0, 0};  ///< OpenGL lists: faces, edges, a third; 0 none
    uint32_t m_TriangleCount = 0;           ///< triangles in the client arrays
    float* m_pDrawArray[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    int64_t m_DrawExtra = 0;
    float* m_pDrawExtraArray[2] = {nullptr, nullptr};
    uint32_t m_VboId[8] = {0, 0, 0, 0, 0, 0, 0, 0};

    /// An empty object with an empty face set.
    CSurfaceData();
    /// Frees every face, node and edge the object still holds (each once), its tables and
    /// arrays. Callers that keep the elements empty the vectors and the set first.
    ~CSurfaceData();
    CSurfaceData(const CSurfaceData&) = delete;
    CSurfaceData& operator=(const CSurfaceData&) = delete;

    /// \name Face set and vectors (the argument is not used; callers pass null)
    /// Rebuilds the face set from the face vector (creating it when absent).
    void UpdateHashTable(CSurfaceData* unused = nullptr);
    /// Makes the face vector agree with the face set again, and the node vector hold each node
    /// of those faces once. Faces that stay keep their order, new faces follow in creation order;
    /// nodes come in the order the faces first use them. Nodes that drop out are not freed.
    /// A face is new when it was made after the vector and the set last agreed (this call,
    /// UpdateHashTable or UpdataVectorFromFaceVector; before that, after the object was made),
    /// wherever the caller put it: the vector may still name freed faces whose room a new face
    /// now has, and the order must not depend on that.
    void HastableUpdataVector(CSurfaceData* unused = nullptr);
    /// The vectors as HastableUpdataVector leaves them, for a face set that holds exactly the
    /// faces of the face vector (as UpdateHashTable leaves it): each face once in vector order,
    /// each node once in order of first use. It skips the set lookups, which on a large surface
    /// cost more than the rest; a set that holds other faces is a caller's error.
    void UpdataVectorFromFaceVector();
    /// UpdateHashTable, then UpdataVectorFromFaceVector.
    void UpdateHashTableAndVectors();

    /// \name Queries
    /// A runner object that carries a hot-runner temperature; surfaces carry none, so only the
    /// runner flag decides.
    bool IsHotRunner() const { return m_bRunner != 0; }
    /// Mesher refinement modes from the size mode: 2 gives (1, 1); 0, 1 and 3 give (2, 0), and
    /// 3 also sets the flag.
    void GetLocalRefinementParameters(int& physicalMode, int& geometricMode, bool& flag) const;

private:
    /// The node vector: each corner node of the face vector once, in order of first use.
    void NodesInFirstUse();

    /// Faces with a serial from this one on were made after the vector and the set last
    /// agreed (or, before they first agree, after the object was made).
    uint64_t m_AgreedSerial;
};
