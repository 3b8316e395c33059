// ANNKdTree_Vexel_Base: a kd-tree over a copy of a point set in three dimensions with exact
// nearest-point, k-nearest and fixed-radius queries. Results name points by their index in
// the vector given and measure distances squared (Euclidean).
//
// Threads: queries write only the caller's outputs, so any number of threads may query one
// object (or several) at once; building and deleting are for one thread, with no query
// running.
#pragma once

#include <atomic>
#include <vector>

#include "corvane/DataModel.h"

struct ANNTree;

class ANNKdTree_Vexel_Base {
public:
    /// No tree: every query returns false.
    ANNKdTree_Vexel_Base() = default;
    ~ANNKdTree_Vexel_Base() { DeleteANNKdTree(); }
    ANNKdTree_Vexel_Base(const ANNKdTree_Vexel_Base&) = delete;
    ANNKdTree_Vexel_Base& operator=(const ANNKdTree_Vexel_Base&) = delete;

    /// \name Building and release
    /// Builds the tree over copies of the points, with a result capacity of k entries. An
    /// empty vector leaves the object without a tree. A tree built before is released first.
    void CreateANNKdTree(const std::vector<Vec3f>& points, int k);
    /// The same over the nodes' coordinates; point numbers are positions in the node vector.
    /// A null entry leaves the object without a tree.
    void CreateANNKdTree(const std::vector<CVertexData*>& nodes, int k);
    /// Releases the tree; harmless without a tree. The object can be built
    /// again afterwards.
    void DeleteANNKdTree();

    /// \name Queries (false, outputs unchanged, when there is no tree)
    /// The number of the nearest point.
    bool SearchANNNearPoint_FindKNearstPoint(const Vec3f& query, int& index);
    /// The number of the nearest point and its squared distance.
    bool SearchANNNearPoint_FindKNearstPoint(const Vec3f& query, int& index, double& distance);
    /// The k nearest points, nearest first, in the first entries of `indices` and `distances`.
    /// Vectors shorter than k are grown to k; when k exceeds the point count only that many
    /// are found and the entries from there up to k hold -1 and the largest double. k = 0
    /// writes nothing and answers true; k < 0 answers false.
    bool SearchANNNearPoint_FindKNearstPoint(const Vec3f& query, std::vector<int>& indices,
                                             std::vector<double>& distances, int k);
    /// Every point whose distance from the query does not exceed `radius` (a plain length),
    /// nearest first: both vectors are replaced by exactly those points. k is only the
    /// starting capacity, which grows to the number found.
    bool SearchANNNearPoint_basedOnDistance(const Vec3f& query, std::vector<int>& indices,
                                            std::vector<double>& distances, double radius, int k);

    /// \name State
    /// The number of points in the tree; 0 without a tree.
    int GetPointCount() const { return m_PointCount; }
    /// The largest result count asked for or found so far (at least the k of creation).
    int GetCapacity() const { return m_Capacity.load(); }

private:
    void GrowCapacity(int size);

    ANNTree* m_Tree = nullptr;
    int m_PointCount = 0;
    std::atomic<int> m_Capacity{0};
};
