// Subdivision blocks go back to the pools of their level: when corners lose them (level 0, removed faces,
// cleared meshes, copies over them, dropped streams), when a copied corner takes the place of one, and when a
// data set or a whole mesh goes away.
#include "polygonmeshtestsupport.h"

#include <logtestsupport/logcapture.h>

#include <functional>

using namespace PolygonMeshTest;

namespace
{
// The pool's own report of blocks it still counts as taken when it is destroyed.
constexpr const char* STILL_ALLOCATED = "still allocated at destruction";

PolygonMeshStreamId_t AddSubdivisionStream(CPolygonMeshComponentData& corners, int nDataType, const char* pszName)
{
	const PolygonMeshStreamId_t id = corners.m_SubdivisionTable.AddStream(nDataType, pszName, 0, 0, 1, nullptr, -1);
	EXPECT_NE(id, POLYGONMESH_INVALID_STREAM);
	corners.GetPoolSet(nDataType)->SetSlotUsed(GetStreamSlot(id), true);
	return id;
}

// A 2 x 2 grid of quads whose corners carry a Vec3D "displacement" and a float "alpha" subdivision stream,
// every face at the given level: 16 corners with two blocks each.
Built_t SubdividedGrid(CPolygonMesh& mesh, int nLevel)
{
	AddSubdivisionStream(mesh.m_FaceVertexData, POLYGONMESH_DATA_VEC3, "displacement");
	AddSubdivisionStream(mesh.m_FaceVertexData, POLYGONMESH_DATA_FLOAT, "alpha");
	std::vector<Vector> p;
	for (int j = 0; j < 3; ++j)
	{
		for (int i = 0; i < 3; ++i)
			p.emplace_back(float(i), float(j), 0.0f);
	}
	const Built_t built = Build(mesh, p, {{0, 1, 4, 3}, {1, 2, 5, 4}, {3, 4, 7, 6}, {4, 5, 8, 7}});
	for (const FaceHandle_t& h : built.m_Faces)
		mesh.SetFaceSubdivisionLevel(h, nLevel);
	return built;
}

// Blocks a data set's pools count as taken, over every data type and level.
int AllocatedBlocks(const CPolygonMeshComponentData& corners)
{
	int n = 0;
	for (int t = 0; t < POLYGONMESH_DATA_TYPE_COUNT; ++t)
	{
		for (int nLevel = 1; nLevel <= POLYGONMESH_SUBDIVISION_LEVELS; ++nLevel)
			n += corners.GetPoolSet(t)->GetAllocatedBlockCount(nLevel);
	}
	return n;
}

// Blocks the corners hold.
int HeldBlocks(const CPolygonMeshComponentData& corners)
{
	int n = 0;
	for (int t = 0; t < POLYGONMESH_DATA_TYPE_COUNT; ++t)
	{
		const CPolygonMeshDataPoolSet& set = *corners.GetPoolSet(t);
		for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
		{
			for (const void* pBlock : set.m_Blocks[s])
				n += pBlock ? 1 : 0;
		}
	}
	return n;
}
} // namespace

TEST(PolygonMeshSubdivisionPools, CornersThatLoseTheirBlocksGiveThemBack)
{
	struct Case_t
	{
		const char* m_pszName;
		std::function<void(CPolygonMesh&, const Built_t&)> m_Operation;
	};
	const Case_t cases[] = {
		{"every face to level 0",
			[](CPolygonMesh& mesh, const Built_t& built) {
				for (const FaceHandle_t& h : built.m_Faces)
					mesh.SetFaceSubdivisionLevel(h, 0);
			}},
		{"every face removed",
			[](CPolygonMesh& mesh, const Built_t& built) {
				for (const FaceHandle_t& h : built.m_Faces)
					EXPECT_TRUE(mesh.RemoveFace(h, true));
			}},
		{"mesh cleared", [](CPolygonMesh& mesh, const Built_t&) { mesh.Clear(); }},
		{"a plain quad copied over it",
			[](CPolygonMesh& mesh, const Built_t&) {
				CPolygonMesh plain;
				Quad(plain);
				mesh.CopyFrom(plain);
			}},
		{"subdivision streams dropped",
			[](CPolygonMesh& mesh, const Built_t&) {
				EXPECT_TRUE(mesh.m_FaceVertexData.GetPoolSet(POLYGONMESH_DATA_VEC3)->SetSlotUsed(0, false));
				EXPECT_TRUE(mesh.m_FaceVertexData.GetPoolSet(POLYGONMESH_DATA_FLOAT)->SetSlotUsed(0, false));
			}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CPolygonMesh mesh;
		const Built_t built = SubdividedGrid(mesh, 2);
		ASSERT_EQ(AllocatedBlocks(mesh.m_FaceVertexData), 32);
		c.m_Operation(mesh, built);
		EXPECT_EQ(AllocatedBlocks(mesh.m_FaceVertexData), 0);
		EXPECT_EQ(HeldBlocks(mesh.m_FaceVertexData), 0);
	}

	// A level change swaps every block of the face for one of the new level.
	CPolygonMesh mesh;
	const Built_t built = SubdividedGrid(mesh, 2);
	mesh.SetFaceSubdivisionLevel(built.m_Faces[0], 3);
	const CPolygonMeshDataPoolSet& displacement = *mesh.m_FaceVertexData.GetPoolSet(POLYGONMESH_DATA_VEC3);
	EXPECT_EQ(displacement.GetAllocatedBlockCount(2), 12);
	EXPECT_EQ(displacement.GetAllocatedBlockCount(3), 4);
	EXPECT_EQ(AllocatedBlocks(mesh.m_FaceVertexData), HeldBlocks(mesh.m_FaceVertexData));
}

// A corner copied from a data set without one of this set's subdivision streams has no values of that stream:
// its old block goes back instead of staying behind at its old level.
TEST(PolygonMeshSubdivisionPools, CopiedCornerGivesBackTheBlockOfAStreamTheSourceLacks)
{
	CPolygonMeshComponentData corners(ComponentHandleWithListPointer_t{}, true);
	AddSubdivisionStream(corners, POLYGONMESH_DATA_VEC3, "displacement");
	AddSubdivisionStream(corners, POLYGONMESH_DATA_FLOAT, "alpha");
	corners.AppendElement(ComponentHandleWithListPointer_t{});
	corners.SetSubdivisionLevel(0, 3);
	for (const int t : {POLYGONMESH_DATA_VEC3, POLYGONMESH_DATA_FLOAT})
		corners.GetPoolSet(t)->SetElementLevel(0, 3);

	CPolygonMeshComponentData source(ComponentHandleWithListPointer_t{}, true);
	AddSubdivisionStream(source, POLYGONMESH_DATA_VEC3, "displacement");
	source.AppendElement(ComponentHandleWithListPointer_t{});
	source.SetSubdivisionLevel(0, 2);
	source.GetPoolSet(POLYGONMESH_DATA_VEC3)->SetElementLevel(0, 2);

	ASSERT_TRUE(corners.CopyFaceVertexElementFrom(0, source, 0));
	EXPECT_EQ(corners.GetSubdivisionLevel(0), 2);
	const CPolygonMeshDataPoolSet& displacement = *corners.GetPoolSet(POLYGONMESH_DATA_VEC3);
	const CPolygonMeshDataPoolSet& alpha = *corners.GetPoolSet(POLYGONMESH_DATA_FLOAT);
	EXPECT_EQ(displacement.GetAllocatedBlockCount(3), 0);
	EXPECT_EQ(displacement.GetAllocatedBlockCount(2), 1);
	EXPECT_EQ(alpha.GetAllocatedBlockCount(3), 0);
	EXPECT_EQ(alpha.m_Blocks[0][0], nullptr);
	EXPECT_EQ(AllocatedBlocks(corners), HeldBlocks(corners));
}

// Blocks still held when a data set or a mesh goes away return to their pools first; so do those of the whole
// mesh copies that refusable edits keep while they run. The pools then end with nothing taken and say nothing.
TEST(PolygonMeshSubdivisionPools, NothingIsLeftTakenWhenTheOwnerGoesAway)
{
	struct Case_t
	{
		const char* m_pszName;
		std::function<void()> m_Run;
	};
	const Case_t cases[] = {
		{"subdivided mesh destroyed",
			[] {
				CPolygonMesh mesh;
				SubdividedGrid(mesh, 5);
			}},
		{"mesh copy destroyed",
			[] {
				CPolygonMesh mesh;
				SubdividedGrid(mesh, 2);
				CPolygonMesh copy;
				copy.CopyFrom(mesh);
				EXPECT_EQ(AllocatedBlocks(copy.m_FaceVertexData), 32);
			}},
		{"face-vertex data set destroyed",
			[] {
				CPolygonMeshComponentData corners(ComponentHandleWithListPointer_t{}, true);
				AddSubdivisionStream(corners, POLYGONMESH_DATA_VEC4, "tint");
				for (int i = 0; i < 3; ++i)
				{
					corners.AppendElement(ComponentHandleWithListPointer_t{});
					corners.SetSubdivisionLevel(i, i + 1);
					corners.GetPoolSet(POLYGONMESH_DATA_VEC4)->SetElementLevel(i, i + 1);
				}
			}},
		{"pool set destroyed",
			[] {
				CPolygonMeshDataPoolSet set(POLYGONMESH_DATA_INT);
				set.SetSlotUsed(2, true);
				set.AppendElement();
				set.SetElementLevel(0, 4);
				EXPECT_EQ(set.GetAllocatedBlockCount(4), 1);
			}},
		{"edge weld on a subdivided mesh",
			[] {
				CPolygonMesh mesh;
				AddSubdivisionStream(mesh.m_FaceVertexData, POLYGONMESH_DATA_VEC3, "displacement");
				const Built_t quads = Build(mesh,
					{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}},
					{{0, 1, 2, 3}, {4, 5, 6, 7}});
				for (const FaceHandle_t& h : quads.m_Faces)
					mesh.SetFaceSubdivisionLevel(h, 2);
				const HalfEdgeHandle_t hA = mesh.m_Topology.FindHalfEdgeBetweenVertices(quads.m_Vertices[1], quads.m_Vertices[2]);
				const HalfEdgeHandle_t hB = mesh.m_Topology.FindHalfEdgeBetweenVertices(quads.m_Vertices[7], quads.m_Vertices[4]);
				EXPECT_TRUE(mesh.MergeEdges(hA, hB, 0.5f, nullptr));
				EXPECT_EQ(AllocatedBlocks(mesh.m_FaceVertexData), HeldBlocks(mesh.m_FaceVertexData));
			}},
		{"face collapse on a subdivided mesh",
			[] {
				CPolygonMesh mesh;
				const Built_t built = SubdividedGrid(mesh, 2);
				EXPECT_TRUE(mesh.CollapseFace(built.m_Faces[0], nullptr));
				EXPECT_EQ(AllocatedBlocks(mesh.m_FaceVertexData), HeldBlocks(mesh.m_FaceVertexData));
			}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		testsupport::CLogCapture log;
		c.m_Run();
		EXPECT_FALSE(log.Has(STILL_ALLOCATED)) << log.All();
	}
}
