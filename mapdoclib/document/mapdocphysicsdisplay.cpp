// The collision-model view of mesh nodes: display triangles of hulls and meshes and the edges of meshes.
#include <mapdoclib/document/mapdocphysicsdisplay.h>

#include <mapdoclib/document/mapdocphysics.h>
#include <mapdoclib/document/mapdocphysicsshapes.h>

#include <unordered_set>

namespace
{
Vector Scaled(const Vector& v, const Vector& scale)
{
	return Vector(v.x * scale.x, v.y * scale.y, v.z * scale.z);
}

// Checks the three vertex indices. The triangle number itself must already be below the mesh's
// triangle count.
bool TriangleIsValid(const PhysicsMeshGeometry_t& mesh, int triangle)
{
	for (int c = 0; c < 3; ++c)
	{
		const int32 index = mesh.m_pIndices[triangle * 3 + c];
		if (index < 0 || index >= mesh.m_nVertexCount)
			return false;
	}
	return true;
}
} // namespace

// Gives each face its own vertices, because a corner shared by several faces needs a different
// normal for each. A cube therefore adds 24 vertices and 12 triangles.
void AppendHullDisplayTriangles(HPhysicsHull hull, CUtlVector<float>& vertices, CUtlVector<int32>& indices,
	float scale)
{
	IPhysicsSystem* physics = GetPhysicsSystem();
	PhysicsHullGeometry_t data;
	if (!physics || !hull || !physics->GetHullGeometry(hull, data))
		return;
	for (int f = 0; f < data.m_nFaceCount; ++f)
	{
		const int first = data.m_pFaceFirstEdge[f];
		if (first < 0 || first >= data.m_nEdgeCount)
			continue;
		// Planes are indexed by face, so the face's plane supplies the normal for its whole fan.
		const PhysicsHullPlane_t& plane = data.m_pPlanes[f];
		const Vector normal(plane.m_Normal[0], plane.m_Normal[1], plane.m_Normal[2]);
		// The face's loop of vertices; a loop that never closes stops after as many steps as the hull has edges.
		const int32 base = vertices.Count() / kCollisionDisplayVertexFloats;
		int count = 0;
		int edge = first;
		do
		{
			const int32 origin = data.m_pEdges[edge].m_nOrigin;
			// A bad vertex index ends the loop early; the corners gathered so far are still drawn
			// if there are at least three.
			if (origin < 0 || origin >= data.m_nVertexCount)
				break;
			AppendPositionNormalVertex(vertices, data.m_pVertices[origin] * scale, normal);
			++count;
			edge = data.m_pEdges[edge].m_nNext;
		} while (edge != first && edge >= 0 && edge < data.m_nEdgeCount && count < data.m_nEdgeCount);
		// Four corners give (base, base + 1, base + 2) and (base, base + 2, base + 3). Fewer than
		// three give no triangle, although their vertices stay in the list.
		for (int i = 1; i + 1 < count; ++i)
		{
			indices.AddToTail(base);
			indices.AddToTail(base + i);
			indices.AddToTail(base + i + 1);
		}
	}
}

// Unlike the display variant, this shares vertices between faces and stores no normals, so a cube
// adds 8 positions and 12 triangles.
void AppendHullTriangles(HPhysicsHull hull, CUtlVector<Vector>& positions, CUtlVector<int32>& indices, float scale)
{
	IPhysicsSystem* physics = GetPhysicsSystem();
	PhysicsHullGeometry_t data;
	if (!physics || !hull || !physics->GetHullGeometry(hull, data))
		return;
	const int32 base = positions.Count();
	for (int v = 0; v < data.m_nVertexCount; ++v)
		positions.AddToTail(data.m_pVertices[v] * scale);
	CUtlVector<int32> loop;
	for (int f = 0; f < data.m_nFaceCount; ++f)
	{
		const int first = data.m_pFaceFirstEdge[f];
		if (first < 0 || first >= data.m_nEdgeCount)
			continue;
		// The face's loop of vertices; a loop that never closes stops after as many steps as the hull has edges.
		loop.RemoveAll();
		int edge = first;
		do
		{
			const int32 origin = data.m_pEdges[edge].m_nOrigin;
			if (origin < 0 || origin >= data.m_nVertexCount)
				break;
			loop.AddToTail(origin);
			edge = data.m_pEdges[edge].m_nNext;
		} while (edge != first && edge >= 0 && edge < data.m_nEdgeCount && loop.Count() < data.m_nEdgeCount);
		for (int i = 1; i + 1 < loop.Count(); ++i)
		{
			// The loop holds hull vertex numbers, and base shifts them past the positions that
			// were there before the call.
			indices.AddToTail(base + loop[0]);
			indices.AddToTail(base + loop[i]);
			indices.AddToTail(base + loop[i + 1]);
		}
	}
}

// Each triangle gets three vertices of its own so that it can carry a flat normal. Triangles with
// a bad index are skipped and add no vertices.
void AppendMeshDisplayTriangles(HPhysicsMesh mesh, CUtlVector<float>& vertices, CUtlVector<int32>& indices,
	const Vector& scale)
{
	IPhysicsSystem* physics = GetPhysicsSystem();
	PhysicsMeshGeometry_t data;
	if (!physics || !mesh || !physics->GetMeshGeometry(mesh, data))
		return;
	for (int t = 0; t < data.m_nTriangleCount; ++t)
	{
		if (!TriangleIsValid(data, t))
			continue;
		const Vector a = Scaled(data.m_pVertices[data.m_pIndices[t * 3]], scale);
		const Vector b = Scaled(data.m_pVertices[data.m_pIndices[t * 3 + 1]], scale);
		const Vector c = Scaled(data.m_pVertices[data.m_pIndices[t * 3 + 2]], scale);
		// Taken from the scaled corners, so it fits the shape as displayed. It is passed on with
		// its raw length, twice the triangle's area, and is zero for a degenerate triangle.
		const Vector normal = CrossProduct(b - a, c - a);
		const int32 base = vertices.Count() / kCollisionDisplayVertexFloats;
		AppendPositionNormalVertex(vertices, a, normal);
		AppendPositionNormalVertex(vertices, b, normal);
		AppendPositionNormalVertex(vertices, c, normal);
		indices.AddToTail(base);
		indices.AddToTail(base + 1);
		indices.AddToTail(base + 2);
	}
}

void AppendMeshTriangles(HPhysicsMesh mesh, CUtlVector<Vector>& positions, CUtlVector<int32>& indices,
	const Vector& scale)
{
	IPhysicsSystem* physics = GetPhysicsSystem();
	PhysicsMeshGeometry_t data;
	if (!physics || !mesh || !physics->GetMeshGeometry(mesh, data))
		return;
	const int32 base = positions.Count();
	// All vertices are copied, including those of triangles skipped below, so mesh vertex i is
	// always found at base + i.
	for (int v = 0; v < data.m_nVertexCount; ++v)
		positions.AddToTail(Scaled(data.m_pVertices[v], scale));
	for (int t = 0; t < data.m_nTriangleCount; ++t)
	{
		if (!TriangleIsValid(data, t))
			continue;
		for (int c = 0; c < 3; ++c)
			indices.AddToTail(base + data.m_pIndices[t * 3 + c]);
	}
}

// Gathers temporary shapes, turns them into triangles and releases them before returning. The
// output arrays are replaced, not extended. edges may be null; it receives two points per mesh
// edge, and hulls add none.
void CollectCollisionDisplayGeometry(CMapNode* mesh, const CMapInstancePath& path, const CLatticeDeformer* deformer,
	const CollisionNameFilter* nameFilter, CUtlVector<float>& vertices, CUtlVector<int32>& indices,
	CUtlVector<Vector>* edges, bool* simplified)
{
	CUtlVector<PhysicsShape_t> shapes;
	GatherCollisionShapes(mesh, 0, path, deformer, nameFilter, shapes, simplified);
	vertices.RemoveAll();
	indices.RemoveAll();
	if (edges)
		edges->RemoveAll();
	IPhysicsSystem* physics = GetPhysicsSystem();
	for (const PhysicsShape_t& shape : shapes)
	{
		if (shape.m_hHull)
			AppendHullDisplayTriangles(shape.m_hHull, vertices, indices, 1.0f);
		else if (shape.m_hMesh)
		{
			AppendMeshDisplayTriangles(shape.m_hMesh, vertices, indices, Vector(1.0f, 1.0f, 1.0f));
			PhysicsMeshGeometry_t data;
			if (edges && physics && physics->GetMeshGeometry(shape.m_hMesh, data))
			{
				// Made anew for each mesh, because vertex numbers start over with each one and
				// equal keys from two meshes mean different edges.
				std::unordered_set<uint64> seen;
				for (int t = 0; t < data.m_nTriangleCount; ++t)
				{
					if (!TriangleIsValid(data, t))
						continue;
					for (int c = 0; c < 3; ++c)
					{
						int32 a = data.m_pIndices[t * 3 + c];
						int32 b = data.m_pIndices[t * 3 + (c + 1) % 3];
						// Two triangles usually run along a shared edge in opposite directions.
						// Putting the smaller index first makes (5, 2) and (2, 5) the same key,
						// with 2 in the upper 32 bits and 5 in the lower, so the edge is stored
						// once.
						if (b < a)
							std::swap(a, b);
						if (!seen.insert((uint64(uint32(a)) << 32) | uint32(b)).second)
							continue;
						edges->AddToTail(data.m_pVertices[a]);
						edges->AddToTail(data.m_pVertices[b]);
					}
				}
			}
		}
	}
	// Shapes made only to be looked at go back at once; without a physics system none were made.
	if (physics)
	{
		// Has to stay last, since the loop above still reads geometry through these handles.
		for (const PhysicsShape_t& shape : shapes)
		{
			if (shape.m_hHull)
				physics->ReleaseHull(shape.m_hHull);
			if (shape.m_hMesh)
				physics->ReleaseMesh(shape.m_hMesh);
		}
	}
}
