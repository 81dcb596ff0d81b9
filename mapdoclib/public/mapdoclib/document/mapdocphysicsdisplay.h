// The collision-model view of mesh nodes: the collision shapes a mesh would get, turned into triangles to draw (each
// vertex a position and the face normal, six floats) and, on request, the distinct edges of its triangle meshes.
#pragma once

#include <mapdoclib/document/physicssystem.h>
#include <mathlib/vector.h>
#include <plinth0/utlvector.h>

class CMapNode;
class CMapInstancePath;
class CLatticeDeformer;
class CollisionNameFilter;

// Floats per display vertex: position, then normal.
inline constexpr int kCollisionDisplayVertexFloats = 6;

// Fills the display triangles of the node's collision shapes (world flags 0); edges, when given, receive two
// positions per distinct edge of the triangle-mesh shapes. Every hull and mesh made on the way is released again.
void CollectCollisionDisplayGeometry(CMapNode* mesh, const CMapInstancePath& path, const CLatticeDeformer* deformer,
	const CollisionNameFilter* nameFilter, CUtlVector<float>& vertices, CUtlVector<int32>& indices,
	CUtlVector<Vector>* edges, bool* simplified);

// A hull's faces as fans from each face's first vertex, every vertex with the face plane's normal.
void AppendHullDisplayTriangles(HPhysicsHull hull, CUtlVector<float>& vertices, CUtlVector<int32>& indices,
	float scale);
// A hull's vertices (scaled) and the fans of its faces over them, indices offset past the positions already present.
void AppendHullTriangles(HPhysicsHull hull, CUtlVector<Vector>& positions, CUtlVector<int32>& indices, float scale);
// A mesh's triangles with the unnormalised normal (b - a) x (c - a) of their scaled corners.
void AppendMeshDisplayTriangles(HPhysicsMesh mesh, CUtlVector<float>& vertices, CUtlVector<int32>& indices,
	const Vector& scale);
// A mesh's positions (scaled per component) and its indices, offset past the positions already present.
void AppendMeshTriangles(HPhysicsMesh mesh, CUtlVector<Vector>& positions, CUtlVector<int32>& indices,
	const Vector& scale);
