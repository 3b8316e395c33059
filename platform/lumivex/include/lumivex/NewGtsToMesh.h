// CNewGtsToMesh: the view library's last step in making a display mesh.
#pragma once

class Mesh;

class CNewGtsToMesh {
public:
    /// Hands back the mesh to display (the given one: nothing further is added here); null
    /// for null.
    Mesh* AddNerTriangleData(Mesh* mesh);
};
