// Small meshes built in code for the polygon-mesh tests.
#pragma once

#include <meshutils/polygonmesh.h>

#include <vector>

namespace polymeshtest
{
// A mesh whose vertex data has a Vec3D "position" stream.
inline PolygonMeshStreamId_t AddPositionStream(CPolygonMesh& mesh)
{
	mesh.GetVertexData().EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
	return mesh.GetVertexData().GetStreamTable().GetStandardStream(PMSA_POSITION);
}

inline void SetPosition(CPolygonMesh& mesh, const VertexHandle_t& v, const Vector& p)
{
	const PolygonMeshStreamId_t id = mesh.GetVertexData().GetStreamTable().GetStandardStream(PMSA_POSITION);
	mesh.GetVertexData().GetStreamValues<Vector>(id)[mesh.GetTopology().GetVertexRecord(v)->m_nData] = p;
}

inline Vector GetPosition(const CPolygonMesh& mesh, const VertexHandle_t& v)
{
	const PolygonMeshStreamId_t id = mesh.GetVertexData().GetStreamTable().GetStandardStream(PMSA_POSITION);
	return mesh.GetVertexData().GetStreamValues<Vector>(id)[mesh.GetTopology().GetVertexRecord(v)->m_nData];
}

inline std::vector<VertexHandle_t> AddVerticesAt(CPolygonMesh& mesh, const std::vector<Vector>& positions)
{
	AddPositionStream(mesh);
	std::vector<VertexHandle_t> v(positions.size());
	mesh.AddVertices(int(v.size()), v.data());
	for (size_t i = 0; i < v.size(); ++i)
		SetPosition(mesh, v[i], positions[i]);
	return v;
}

inline FaceHandle_t AddFace(CPolygonMesh& mesh, const std::vector<VertexHandle_t>& loop)
{
	FaceHandle_t f;
	mesh.AddFace(loop.data(), int(loop.size()), &f, nullptr);
	return f;
}

// A w x h grid of quads in the z = 0 plane, vertex (i, j) at (i, j, 0), counter-clockwise faces seen from +z.
struct Grid_t
{
	std::vector<VertexHandle_t> m_Vertices; // (w + 1) * (h + 1), row by row
	std::vector<FaceHandle_t> m_Faces;      // w * h, row by row
	int m_nW = 0;
	VertexHandle_t At(int i, int j) const { return m_Vertices[size_t(j * (m_nW + 1) + i)]; }
};

inline Grid_t AddGrid(CPolygonMesh& mesh, int w, int h)
{
	AddPositionStream(mesh);
	Grid_t grid;
	grid.m_nW = w;
	std::vector<Vector> positions;
	for (int j = 0; j <= h; ++j)
	{
		for (int i = 0; i <= w; ++i)
			positions.emplace_back(float(i), float(j), 0.0f);
	}
	grid.m_Vertices = AddVerticesAt(mesh, positions);
	for (int j = 0; j < h; ++j)
	{
		for (int i = 0; i < w; ++i)
			grid.m_Faces.push_back(AddFace(mesh, {grid.At(i, j), grid.At(i + 1, j), grid.At(i + 1, j + 1), grid.At(i, j + 1)}));
	}
	return grid;
}

// Every face and every edge passes the consistency tests.
inline bool IsConsistent(const CPolygonMesh& mesh)
{
	const CHalfEdgeMesh& topology = mesh.GetTopology();
	PolygonMeshHandleList_t faces, halfEdges;
	topology.GetAllFaces(faces);
	topology.GetAllHalfEdges(halfEdges);
	for (const FaceHandle_t& f : faces)
	{
		if (!topology.IsFaceValid(f))
			return false;
	}
	for (const HalfEdgeHandle_t& h : halfEdges)
	{
		if (!topology.IsEdgeValid(h))
			return false;
	}
	return true;
}
} // namespace polymeshtest
