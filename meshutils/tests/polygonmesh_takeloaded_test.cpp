// Installing loaded data sets by moving them in: the mesh ends exactly as the copying install leaves it (tables,
// values, owners, change counters, subdivision levels, patches and their pools), and the sets handed over are left
// empty; sets whose counts do not fit are refused and left as they were.
#include "polygonmeshtestsupport.h"

#include <meshtestsupport/polygonmeshstate.h>


using namespace PolygonMeshTest;

namespace
{
// The stored form of a mesh: its arrays and copies of its four sets.
struct Stored_t
{
	CUtlVector<int> m_Arrays[10];
	CPolygonMeshComponentData m_Sets[4] = {CPolygonMeshComponentData{}, CPolygonMeshComponentData{ComponentHandleWithListPointer_t{}, true},
		CPolygonMeshComponentData{}, CPolygonMeshComponentData{}};

	explicit Stored_t(const CPolygonMesh& mesh)
	{
		CUtlVector<int>* a = m_Arrays;
		mesh.ExportTopologyArrays(&a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7], &a[8], &a[9]);
		m_Sets[0].CopyFrom(mesh.m_VertexData);
		m_Sets[1].CopyFrom(mesh.m_FaceVertexData);
		m_Sets[2].CopyFrom(mesh.m_EdgeData);
		m_Sets[3].CopyFrom(mesh.m_FaceData);
	}
	void LoadTopology(CPolygonMesh& mesh) const
	{
		const CUtlVector<int>* a = m_Arrays;
		mesh.Clear();
		mesh.SetTopologyFromIndexArrays(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
	}
};

// A cube with streams of four data types, a second texture set, and two faces subdivided (levels 2 and 3) whose
// displacement patches hold distinct values.
void BuildCube(CPolygonMesh& mesh)
{
	const Built_t cube = Cube(mesh);
	const PolygonMeshStreamId_t texcoord = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	const PolygonMeshStreamId_t tangent = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC4, PMSA_TANGENT);
	const PolygonMeshStreamId_t flags = mesh.m_EdgeData.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_FLAGS);
	const PolygonMeshStreamId_t material = mesh.m_FaceData.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_MATERIALINDEX);
	for (int i = 0; i < mesh.m_FaceVertexData.GetElementCount(); ++i)
	{
		mesh.m_FaceVertexData.GetStreamValues<Vector2D>(texcoord)[i] = Vector2D(0.5f * float(i), -float(i));
		mesh.m_FaceVertexData.GetStreamValues<Vector4D>(tangent)[i] = Vector4D(1, 0, 0, i % 2 ? -1.0f : 1.0f);
	}
	for (int i = 0; i < mesh.m_EdgeData.GetElementCount(); ++i)
		mesh.m_EdgeData.GetStreamValues<int>(flags)[i] = i % 3;
	for (int i = 0; i < mesh.m_FaceData.GetElementCount(); ++i)
		mesh.m_FaceData.GetStreamValues<int>(material)[i] = i % 2;

	const PolygonMeshStreamId_t displacement = AddDisplacementStream(mesh);
	mesh.SetFaceSubdivisionLevel(cube.m_Faces[1], 2);
	mesh.SetFaceSubdivisionLevel(cube.m_Faces[4], 3);
	for (const int nFace : {1, 4})
	{
		PolygonMeshHandleList_t halfEdges;
		mesh.GetFaceHalfEdges(cube.m_Faces[nFace], halfEdges);
		const int nValues = GetSubdivisionBlockValueCount(nFace == 1 ? 2 : 3);
		for (const HalfEdgeHandle_t& h : halfEdges)
		{
			Vector* pSamples = SubdivisionSampleBlock<Vector>(mesh, displacement, h);
			ASSERT_NE(pSamples, nullptr);
			for (int j = 0; j < nValues; ++j)
				pSamples[j] = Vector(float(nFace), float(j), float(mesh.GetFaceVertexDataIndex(h)));
		}
	}
}

void ExpectMeshSetsEqual(const CPolygonMesh& a, const CPolygonMesh& b)
{
	{
		SCOPED_TRACE("vertex data");
		MeshTestSupport::ExpectComponentDataEqual(a.m_VertexData, b.m_VertexData);
	}
	{
		SCOPED_TRACE("face-vertex data");
		MeshTestSupport::ExpectComponentDataEqual(a.m_FaceVertexData, b.m_FaceVertexData);
	}
	{
		SCOPED_TRACE("edge data");
		MeshTestSupport::ExpectComponentDataEqual(a.m_EdgeData, b.m_EdgeData);
	}
	{
		SCOPED_TRACE("face data");
		MeshTestSupport::ExpectComponentDataEqual(a.m_FaceData, b.m_FaceData);
	}
}
} // namespace

TEST(PolygonMeshTakeLoaded, EndsAsTheCopyingInstallAndEmptiesTheSets)
{
	CPolygonMesh source;
	BuildCube(source);
	const Stored_t copied(source);
	Stored_t moved(source);

	// Both targets start from a mesh with other content and layouts, as a mesh node's mesh does when it is loaded.
	CPolygonMesh byCopy, byMove;
	for (CPolygonMesh* pTarget : {&byCopy, &byMove})
	{
		Quad(*pTarget);
		pTarget->m_FaceData.EnsureStandardStream(POLYGONMESH_DATA_VEC4, PMSA_TEXTUREAXISU);
		AddDisplacementStream(*pTarget);
	}
	copied.LoadTopology(byCopy);
	ASSERT_TRUE(byCopy.SetDataArraysFromLoaded(copied.m_Sets[0], copied.m_Sets[1], copied.m_Sets[2], copied.m_Sets[3]));
	moved.LoadTopology(byMove);
	ASSERT_TRUE(byMove.TakeDataArraysFromLoaded(moved.m_Sets[0], moved.m_Sets[1], moved.m_Sets[2], moved.m_Sets[3]));

	ExpectMeshSetsEqual(byCopy, byMove);
	ExpectConsistent(byMove);
	for (const CPolygonMeshComponentData& set : moved.m_Sets)
		EXPECT_EQ(set.GetElementCount(), 0);

	// The patches moved with their pools: the mesh can go on subdividing and freeing without the stored sets.
	PolygonMeshHandleList_t faces;
	byMove.m_Topology.GetAllFaces(faces);
	byMove.SetFaceSubdivisionLevel(faces[4], 0);
	byMove.SetFaceSubdivisionLevel(faces[0], 1);
	EXPECT_EQ(byMove.GetFaceSubdivisionLevel(faces[0]), 1);
	EXPECT_EQ(byMove.GetFaceSubdivisionLevel(faces[1]), 2);
}

TEST(PolygonMeshTakeLoaded, CountsThatDoNotFitAreRefusedAndLeaveTheSets)
{
	CPolygonMesh source;
	BuildCube(source);
	Stored_t stored(source);
	stored.m_Sets[2].AppendElement(ComponentHandleWithListPointer_t{});
	CPolygonMesh target;
	stored.LoadTopology(target);
	EXPECT_FALSE(target.TakeDataArraysFromLoaded(stored.m_Sets[0], stored.m_Sets[1], stored.m_Sets[2], stored.m_Sets[3]));
	EXPECT_EQ(target.m_VertexData.GetElementCount(), 0);
	EXPECT_EQ(stored.m_Sets[0].GetElementCount(), source.m_VertexData.GetElementCount());
	EXPECT_EQ(stored.m_Sets[1].GetElementCount(), source.m_FaceVertexData.GetElementCount());
	EXPECT_EQ(stored.m_Sets[1].GetSubdividedElementCount(), source.m_FaceVertexData.GetSubdividedElementCount());
}

// A plain set handed over as face-vertex data: its corners start without subdivision, as the copy does it.
TEST(PolygonMeshTakeLoaded, APlainSetAsFaceVertexDataStartsUnsubdivided)
{
	CPolygonMesh source;
	BuildCube(source);
	Stored_t copied(source);
	Stored_t moved(source);
	CPolygonMeshComponentData plainCopied, plainMoved;
	plainCopied.CopyFrom(source.m_FaceVertexData);
	plainMoved.CopyFrom(source.m_FaceVertexData);

	CPolygonMesh byCopy, byMove;
	copied.LoadTopology(byCopy);
	ASSERT_TRUE(byCopy.SetDataArraysFromLoaded(copied.m_Sets[0], plainCopied, copied.m_Sets[2], copied.m_Sets[3]));
	moved.LoadTopology(byMove);
	ASSERT_TRUE(byMove.TakeDataArraysFromLoaded(moved.m_Sets[0], plainMoved, moved.m_Sets[2], moved.m_Sets[3]));
	ExpectMeshSetsEqual(byCopy, byMove);
	EXPECT_EQ(byMove.m_FaceVertexData.GetSubdividedElementCount(), 0);
}
