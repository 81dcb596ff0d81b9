// Small meshes built in code for the polygon-mesh tests: positions plus face loops of vertex indices.
#pragma once

#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmesh.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace PolygonMeshTest
{
struct Built_t
{
	std::vector<VertexHandle_t> m_Vertices;
	std::vector<FaceHandle_t> m_Faces;
};

inline Vector Position(const CPolygonMesh& mesh, const VertexHandle_t& h)
{
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	Vector v;
	mesh.GetVertexPosition(h, identity, v);
	return v;
}

inline Built_t Build(CPolygonMesh& mesh, const std::vector<Vector>& positions, const std::vector<std::vector<int>>& faces)
{
	Built_t built;
	const PolygonMeshStreamId_t id = mesh.m_VertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
	(void)id;
	built.m_Vertices.resize(positions.size());
	EXPECT_TRUE(mesh.AddVertices(int(positions.size()), built.m_Vertices.data()));
	Vector* pPositions = mesh.m_VertexData.GetStreamValues<Vector>(mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION));
	for (size_t i = 0; i < positions.size(); ++i)
		pPositions[mesh.GetVertexDataIndex(built.m_Vertices[i])] = positions[i];
	for (const std::vector<int>& loop : faces)
	{
		std::vector<VertexHandle_t> handles;
		for (int v : loop)
			handles.push_back(built.m_Vertices[size_t(v)]);
		FaceHandle_t hFace;
		EXPECT_TRUE(mesh.AddFace(handles.data(), int(handles.size()), &hFace, nullptr));
		built.m_Faces.push_back(hFace);
	}
	return built;
}

// Unit quad in z = 0, counter-clockwise seen from +z.
inline Built_t Quad(CPolygonMesh& mesh, float z = 0.0f)
{
	return Build(mesh, {{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}}, {{0, 1, 2, 3}});
}

// A strip of n unit quads along +x in z = 0: one border loop runs round all of it.
inline Built_t QuadStrip(CPolygonMesh& mesh, int n)
{
	std::vector<Vector> p;
	for (int i = 0; i <= n; ++i)
	{
		p.push_back(Vector(float(i), 0, 0));
		p.push_back(Vector(float(i), 1, 0));
	}
	std::vector<std::vector<int>> quads;
	for (int i = 0; i < n; ++i)
		quads.push_back({2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
	return Build(mesh, p, quads);
}

// Closed unit cube at the origin, faces wound outwards.
inline Built_t Cube(CPolygonMesh& mesh, Vector origin = Vector(0, 0, 0))
{
	std::vector<Vector> p;
	for (int i = 0; i < 8; ++i)
		p.push_back(origin + Vector(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)));
	return Build(mesh, p, {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}});
}

// Every face and half-edge passes the topology's own consistency checks.
inline void ExpectConsistent(const CPolygonMesh& mesh)
{
	PolygonMeshHandleList_t handles;
	mesh.m_Topology.GetAllFaces(handles);
	for (const FaceHandle_t& h : handles)
		EXPECT_TRUE(mesh.m_Topology.IsFaceValid(h));
	mesh.m_Topology.GetAllHalfEdges(handles);
	for (const HalfEdgeHandle_t& h : handles)
		EXPECT_TRUE(mesh.m_Topology.IsEdgeValid(h));
}

// A stream added to a data set and marked used.
inline PolygonMeshStreamId_t AddUsedStream(CPolygonMeshComponentData& data, int nType, const char* pszName, int nIndex,
	int nFlags, int nStandard)
{
	const PolygonMeshStreamId_t id = data.AddStream(nType, pszName, nIndex, 0, nFlags, nullptr, nStandard);
	EXPECT_NE(id, POLYGONMESH_INVALID_STREAM);
	data.SetStreamUsed(id, true);
	return id;
}

// Adds a subdivision stream of the stream's data type and binds the face-vertex stream to it: a subdivided
// corner's values of that stream are then its stored samples. Returns the subdivision stream.
inline PolygonMeshStreamId_t BindToNewSubdivisionStream(CPolygonMesh& mesh, PolygonMeshStreamId_t stream, const char* pszName)
{
	const int nType = GetStreamDataType(stream);
	const PolygonMeshStreamId_t samples = mesh.m_FaceVertexData.m_SubdivisionTable.AddStream(nType, pszName, 0, 0, 1, nullptr, -1);
	EXPECT_NE(samples, POLYGONMESH_INVALID_STREAM);
	mesh.m_FaceVertexData.GetPoolSet(nType)->SetSlotUsed(GetStreamSlot(samples), true);
	PolygonMeshStreamInfo_t& info = mesh.m_FaceVertexData.GetStreamTable().m_Info[PolygonMeshStreamTable_t::EntryIndex(nType, GetStreamSlot(stream))];
	info.m_nBindingTargetDataType = uint8(GetStreamDataType(samples));
	info.m_nBindingTargetSlot = uint8(GetStreamSlot(samples));
	return samples;
}

// The sample block of a subdivision stream at a corner (null without one).
template <class T>
T* SubdivisionSampleBlock(CPolygonMesh& mesh, PolygonMeshStreamId_t samples, const HalfEdgeHandle_t& h)
{
	return static_cast<T*>(
		mesh.m_FaceVertexData.GetPoolSet(GetStreamDataType(samples))->m_Blocks[GetStreamSlot(samples)][mesh.GetFaceVertexDataIndex(h)]);
}

inline matrix3x4_t Identity()
{
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	return m;
}
// A "displacement" subdivision stream of vectors, in use.
inline PolygonMeshStreamId_t AddDisplacementStream(CPolygonMesh& mesh)
{
	const PolygonMeshStreamId_t id = mesh.m_FaceVertexData.m_SubdivisionTable.AddStream(POLYGONMESH_DATA_VEC3, "displacement", 0, 0, 1, nullptr, -1);
	EXPECT_NE(id, POLYGONMESH_INVALID_STREAM);
	mesh.m_FaceVertexData.GetPoolSet(POLYGONMESH_DATA_VEC3)->SetSlotUsed(GetStreamSlot(id), true);
	return id;
}

inline void ExpectNear(const Vector& a, const Vector& b, float flTolerance = 1e-4f)
{
	EXPECT_NEAR(a.x, b.x, flTolerance);
	EXPECT_NEAR(a.y, b.y, flTolerance);
	EXPECT_NEAR(a.z, b.z, flTolerance);
}

// Sets an integer face attribute, making its standard stream when the mesh has none in use.
inline void SetFaceInt(CPolygonMesh& mesh, int nAttribute, const FaceHandle_t& hFace, int nValue)
{
	PolygonMeshStreamId_t id = mesh.m_FaceData.GetStreamTable().GetStandardStream(nAttribute);
	if (id == POLYGONMESH_INVALID_STREAM || !mesh.m_FaceData.IsStreamUsed(id))
		id = mesh.m_FaceData.EnsureStandardStream(POLYGONMESH_DATA_INT, nAttribute);
	ASSERT_NE(id, POLYGONMESH_INVALID_STREAM);
	mesh.m_FaceData.GetStreamValues<int>(id)[mesh.GetFaceDataIndex(hFace)] = nValue;
}

} // namespace PolygonMeshTest
