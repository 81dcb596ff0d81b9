// Editor meshes built in code for the editable-mesh tests (a box, a quad strip, any face list over positions), a
// recording change listener and a fixed owner node.
#pragma once

#include <mapdoclib/meshes/dravikmeshchangelistener.h>
#include <mapdoclib/meshes/dravikmeshowner.h>
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmeshedit.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DravikMeshTest
{
struct Built_t
{
	std::vector<VertexHandle_t> m_Vertices;
	std::vector<FaceHandle_t> m_Faces;
};

inline matrix3x4_t Identity()
{
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	return m;
}

inline matrix3x4_t Translation(const Vector& t)
{
	matrix3x4_t m = Identity();
	m.SetColumn(3, t);
	return m;
}

inline PolygonMeshStreamId_t PositionStream(const CPolygonMesh& mesh)
{
	return mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
}

inline Vector Position(const CPolygonMesh& mesh, const VertexHandle_t& h)
{
	const Vector* pPositions = mesh.m_VertexData.GetStreamValues<Vector>(PositionStream(mesh));
	const int i = mesh.GetVertexDataIndex(h);
	return pPositions && i >= 0 ? pPositions[i] : Vector(-999.0f, -999.0f, -999.0f);
}

// The standard streams first, then the vertices at the positions and one face per index loop, inside one edit that
// keeps no record: the mesh is as a file would hold it, no derived data (normals, tangents) computed yet.
inline Built_t Build(CDravikPolyMesh& mesh, const std::vector<Vector>& positions,
                     const std::vector<std::vector<int>>& faces)
{
	mesh.EnsureStandardStreams();
	CPolygonMeshScopedEdit edit(&mesh, "Build", false, false);
	Built_t built;
	built.m_Vertices.resize(positions.size());
	EXPECT_TRUE(mesh.AddVertices(int(positions.size()), built.m_Vertices.data()));
	Vector* pPositions = mesh.m_VertexData.GetStreamValues<Vector>(PositionStream(mesh));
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

// Closed box, faces wound outwards: -Z, +Z, -Y, +Y, -X, +X.
inline Built_t Box(CDravikPolyMesh& mesh, const Vector& mins = Vector(0, 0, 0), const Vector& maxs = Vector(1, 1, 1))
{
	std::vector<Vector> p;
	for (int i = 0; i < 8; ++i)
		p.push_back(Vector(i & 1 ? maxs.x : mins.x, (i >> 1) & 1 ? maxs.y : mins.y, (i >> 2) & 1 ? maxs.z : mins.z));
	return Build(mesh, p, {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}});
}

// nQuads unit quads along +X in z = 0, facing +Z; vertex 2i at (i, 0, 0), 2i+1 at (i, 1, 0).
inline Built_t QuadStrip(CDravikPolyMesh& mesh, int nQuads)
{
	std::vector<Vector> p;
	for (int i = 0; i <= nQuads; ++i)
	{
		p.push_back(Vector(float(i), 0.0f, 0.0f));
		p.push_back(Vector(float(i), 1.0f, 0.0f));
	}
	std::vector<std::vector<int>> faces;
	for (int i = 0; i < nQuads; ++i)
		faces.push_back({2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
	return Build(mesh, p, faces);
}

inline PolygonMeshHandleList_t List(const std::vector<ComponentHandleWithListPointer_t>& handles)
{
	PolygonMeshHandleList_t out;
	for (const ComponentHandleWithListPointer_t& h : handles)
		out.AddToTail(h);
	return out;
}

// Records what the mesh told it: the names of the edits started and finished, the faces changed by each finished
// edit (with their masks) and how often the materials changed.
class CRecordingListener final : public IDravikMeshChangeListener
{
public:
	struct Finished_t
	{
		std::string m_Name;
		std::vector<FaceHandle_t> m_Faces;
		std::vector<uint32> m_Masks;
	};

	void OnMeshEditStarted(CPolygonMeshEditRecord& record) override { m_Started.push_back(record.GetName()); }
	void OnMeshChanged(CPolygonMeshEditRecord& record) override
	{
		Finished_t finished;
		finished.m_Name = record.GetName();
		CUtlVector<FaceHandle_t> faces;
		record.GetChangedFaces(faces);
		for (const FaceHandle_t& h : faces)
		{
			finished.m_Faces.push_back(h);
			finished.m_Masks.push_back(record.GetFaceMask(h));
		}
		m_Finished.push_back(finished);
	}
	void OnMeshMaterialsChanged() override { ++m_nMaterialChanges; }

	std::vector<std::string> m_Started;
	std::vector<Finished_t> m_Finished;
	int m_nMaterialChanges = 0;
};

// An owner node with a fixed local matrix and optional deformer.
class CTestOwner final : public IDravikMeshOwner
{
public:
	void GetMeshLocalMatrix(matrix3x4_t& out) const override { out = m_Matrix; }
	const CLatticeDeformer* GetMeshActiveDeformer() const override { return m_pDeformer; }

	matrix3x4_t m_Matrix = Identity();
	const CLatticeDeformer* m_pDeformer = nullptr;
};
} // namespace DravikMeshTest
