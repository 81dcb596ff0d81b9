// The road of a brush through the stored form: six separate quads built, welded at 0.001, exported, cleared
// and read back give the same mesh, record for record.
#include "polygonmeshtestsupport.h"

#include <algorithm>
#include <utility>

using namespace PolygonMeshTest;

namespace
{
struct Stored_t
{
	CUtlVector<int> m_Arrays[10];
	CPolygonMeshComponentData m_VertexData, m_FaceVertexData{ComponentHandleWithListPointer_t{}, true}, m_EdgeData, m_FaceData;

	void Export(const CPolygonMesh& mesh)
	{
		CUtlVector<int>* a = m_Arrays;
		mesh.ExportTopologyArrays(&a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7], &a[8], &a[9]);
		m_VertexData.CopyFrom(mesh.m_VertexData);
		m_FaceVertexData.CopyFrom(mesh.m_FaceVertexData);
		m_EdgeData.CopyFrom(mesh.m_EdgeData);
		m_FaceData.CopyFrom(mesh.m_FaceData);
	}
	bool Import(CPolygonMesh& mesh) const
	{
		const CUtlVector<int>* a = m_Arrays;
		mesh.SetTopologyFromIndexArrays(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
		return mesh.SetDataArraysFromLoaded(m_VertexData, m_FaceVertexData, m_EdgeData, m_FaceData);
	}
};

template <class T>
void ExpectSameValues(const T* pA, const T* pB, int n)
{
	ASSERT_EQ(pA == nullptr, pB == nullptr);
	for (int i = 0; pA && i < n; ++i)
		EXPECT_EQ(pA[i], pB[i]) << i;
}

// Owners are compared by the record index they name in their own mesh: the reload numbers handles afresh.
template <class T>
void ExpectSameData(const CPolygonMeshComponentData& a, const CHalfEdgeComponentList<T>& listA, const CPolygonMeshComponentData& b,
	const CHalfEdgeComponentList<T>& listB)
{
	ASSERT_EQ(a.GetElementCount(), b.GetElementCount());
	for (int i = 0; i < a.GetElementCount(); ++i)
	{
		EXPECT_GE(listA.RecordIndex(a.m_Owners[i]), 0) << i;
		EXPECT_EQ(listA.RecordIndex(a.m_Owners[i]), listB.RecordIndex(b.m_Owners[i])) << i;
	}
	CUtlVector<PolygonMeshStreamId_t> ids;
	a.GetStreamIds(ids);
	CUtlVector<PolygonMeshStreamId_t> otherIds;
	b.GetStreamIds(otherIds);
	ASSERT_EQ(ids.Count(), otherIds.Count());
	for (const PolygonMeshStreamId_t id : ids)
	{
		EXPECT_STREQ(a.GetStreamTable().GetName(id), b.GetStreamTable().GetName(id));
		const int n = a.GetElementCount();
		switch (GetStreamDataType(id))
		{
		case POLYGONMESH_DATA_VEC2:
			ExpectSameValues(a.GetStreamValues<Vector2D>(id), b.GetStreamValues<Vector2D>(id), n);
			break;
		case POLYGONMESH_DATA_VEC3:
			ExpectSameValues(a.GetStreamValues<Vector>(id), b.GetStreamValues<Vector>(id), n);
			break;
		case POLYGONMESH_DATA_INT:
			ExpectSameValues(a.GetStreamValues<int>(id), b.GetStreamValues<int>(id), n);
			break;
		default:
			break;
		}
	}
}
} // namespace

TEST(PolygonMeshStoredForm, BoxBrushRoundTrip)
{
	CPolygonMesh mesh;
	const PolygonMeshStreamId_t uv = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	const PolygonMeshStreamId_t material = mesh.m_FaceData.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_MATERIALINDEX);
	const PolygonMeshStreamId_t edgeFlags = mesh.m_EdgeData.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_FLAGS);
	mesh.FindOrAddMaterial("tools/toolsnodraw");
	mesh.FindOrAddMaterial("brick/wall01");

	// Six sides of a 64-unit box, each with its own four corners (as brush sides arrive), a hair apart.
	const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
	std::vector<Vector> p;
	std::vector<std::vector<int>> faces;
	for (int s = 0; s < 6; ++s)
	{
		std::vector<int> loop;
		for (int c = 0; c < 4; ++c)
		{
			const int i = sides[s][c];
			const float jitter = 0.0002f * float(s);
			p.push_back(Vector(64.0f * float(i & 1) + jitter, 64.0f * float((i >> 1) & 1), 64.0f * float((i >> 2) & 1)));
			loop.push_back(int(p.size()) - 1);
		}
		faces.push_back(loop);
	}
	const Built_t built = Build(mesh, p, faces);
	for (int f = 0; f < 6; ++f)
	{
		mesh.m_FaceData.GetStreamValues<int>(material)[mesh.GetFaceDataIndex(built.m_Faces[size_t(f)])] = f == 0 ? 0 : 1;
		PolygonMeshHandleList_t corners;
		mesh.GetFaceHalfEdges(built.m_Faces[size_t(f)], corners);
		for (int c = 0; c < corners.Count(); ++c)
			mesh.m_FaceVertexData.GetStreamValues<Vector2D>(uv)[mesh.GetFaceVertexDataIndex(corners[c])] = Vector2D(float(f), float(c));
	}
	PolygonMeshHandleList_t faceList;
	for (const FaceHandle_t& h : built.m_Faces)
		faceList.AddToTail(h);
	mesh.MergeFaceVerticesWithinDistance(faceList, 0.001f);
	ASSERT_EQ(mesh.GetVertexCount(), 8);
	ASSERT_EQ(mesh.GetEdgeCount(), 12);
	ASSERT_EQ(mesh.GetFaceCount(), 6);
	ExpectConsistent(mesh);
	// Corners kept their own values through the weld.
	for (int f = 0; f < 6; ++f)
	{
		PolygonMeshHandleList_t corners;
		mesh.GetFaceHalfEdges(built.m_Faces[size_t(f)], corners);
		for (const HalfEdgeHandle_t& h : corners)
			EXPECT_EQ(mesh.m_FaceVertexData.GetStreamValues<Vector2D>(uv)[mesh.GetFaceVertexDataIndex(h)].x, float(f));
	}
	for (int e = 0; e < mesh.m_EdgeData.GetElementCount(); ++e)
		mesh.m_EdgeData.GetStreamValues<int>(edgeFlags)[e] = e % 3;
	// One face subdivided: its corners carry level 2.
	PolygonMeshHandleList_t corners;
	mesh.GetFaceHalfEdges(built.m_Faces[3], corners);
	for (const HalfEdgeHandle_t& h : corners)
		mesh.m_FaceVertexData.SetSubdivisionLevel(mesh.GetFaceVertexDataIndex(h), 2);

	Stored_t stored;
	stored.Export(mesh);
	CPolygonMesh reference;
	reference.CopyFrom(mesh);

	mesh.Clear();
	EXPECT_EQ(mesh.GetVertexCount(), 0);
	EXPECT_NE(mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION), POLYGONMESH_INVALID_STREAM); // layout stays
	ASSERT_TRUE(stored.Import(mesh));
	mesh.RemoveInvalidComponents();

	// Same records in the same order, same links, same data indices.
	Stored_t again;
	again.Export(mesh);
	for (int a = 0; a < 10; ++a)
	{
		ASSERT_EQ(again.m_Arrays[a].Count(), stored.m_Arrays[a].Count()) << a;
		for (int i = 0; i < stored.m_Arrays[a].Count(); ++i)
			EXPECT_EQ(again.m_Arrays[a][i], stored.m_Arrays[a][i]) << a << " " << i;
	}
	// Same handles for the same records (the reference keeps the live handles, the reload gives serial 0 to
	// records in order), same streams and values, same owners by record.
	for (int i = 0; i < mesh.GetFaceCount(); ++i)
		EXPECT_EQ(mesh.GetFaceDataIndex(mesh.GetFaceByRecordIndex(i)), reference.GetFaceDataIndex(reference.GetFaceByRecordIndex(i)));
	ExpectSameData(mesh.m_VertexData, mesh.m_Topology.m_Vertices, reference.m_VertexData, reference.m_Topology.m_Vertices);
	ExpectSameData(mesh.m_FaceData, mesh.m_Topology.m_Faces, reference.m_FaceData, reference.m_Topology.m_Faces);
	// An edge element belongs to the pair's lower-slot half-edge; slots are renumbered by the reload, so only the
	// pair is kept, not which half of it names the edge.
	ASSERT_EQ(mesh.m_EdgeData.GetElementCount(), reference.m_EdgeData.GetElementCount());
	const auto pairOf = [](const CPolygonMesh& m, const HalfEdgeHandle_t& h) {
		const int a = m.m_Topology.m_HalfEdges.RecordIndex(h);
		const int b = m.m_Topology.m_HalfEdges.RecordIndex(m.GetHalfEdgeOpposite(h));
		return std::pair(std::min(a, b), std::max(a, b));
	};
	for (int i = 0; i < mesh.m_EdgeData.GetElementCount(); ++i)
	{
		EXPECT_EQ(pairOf(mesh, mesh.m_EdgeData.m_Owners[i]), pairOf(reference, reference.m_EdgeData.m_Owners[i])) << i;
		EXPECT_EQ(mesh.m_EdgeData.GetStreamValues<int>(edgeFlags)[i], reference.m_EdgeData.GetStreamValues<int>(edgeFlags)[i]);
	}
	ExpectSameData(mesh.m_FaceVertexData, mesh.m_Topology.m_HalfEdges, reference.m_FaceVertexData, reference.m_Topology.m_HalfEdges);
	for (int i = 0; i < mesh.m_FaceVertexData.GetElementCount(); ++i)
	{
		EXPECT_EQ(mesh.m_FaceVertexData.GetSubdivisionLevel(i), reference.m_FaceVertexData.GetSubdivisionLevel(i));
		EXPECT_EQ(mesh.m_FaceVertexData.GetStreamValues<Vector2D>(uv)[i], reference.m_FaceVertexData.GetStreamValues<Vector2D>(uv)[i]);
	}
	EXPECT_EQ(mesh.m_FaceVertexData.GetSubdividedElementCount(), 4);
	ExpectConsistent(mesh);
}
