// The geometry post-pass: displacement meshes welded into one smooth, baked-shadow terrain mesh, the stored set of
// displacements, and the removal of stored sets nobody joined.
#include "solidtestsupport.h"

#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/selectionset.h>

namespace
{
// A flat box whose top side carries a power-2 displacement that leaves it flat.
KeyValues* GeometryPassDisplacedBox(float x0, float x1)
{
	char start[64];
	// The start corner lies on the top side at the box's low x: for x0 = 64 the text is "[64 0
	// 16]".
	std::snprintf(start, sizeof(start), "[%g 0 16]", x0);
	DispTestBlock_t block;
	// The block only borrows this local buffer, so the solid has to be built before the function
	// returns.
	block.m_pStart = start;
	KeyValues* solid = SolidTestBox(Vector(x0, 0, 0), Vector(x1, 64, 16), {"nature/dirt"}, &block);
	KeyValues* disp = nullptr;
	// Searches the sides for the one with a dispinfo and keeps the earlier find when a side has
	// none.
	for (KeyValues* side = solid->GetFirstSubKey(); side; side = side->GetNextKey())
		disp = side->FindKey("dispinfo") ? side->FindKey("dispinfo") : disp;
	// Flat: no offsets, no distances.
	for (KeyValues* row = disp->FindKey("distances")->GetFirstSubKey(); row; row = row->GetNextKey())
		row->SetString(nullptr, "0 0 0 0 0");
	// Power 2 gives 2 * 2 + 1 = 5 points a row, hence five distances above and 5 * 3 = 15 offset
	// components here.
	for (KeyValues* row = disp->FindKey("offsets")->GetFirstSubKey(); row; row = row->GetNextKey())
		row->SetString(nullptr, "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
	return solid;
}

class GeometryPassTest : public ZmfSolidTest
{
protected:
	// A failed ASSERT leaves only this method, not the calling test.
	void AddDisplacedBox(float x0, float x1) { ASSERT_NE(AddSolid(Keep(GeometryPassDisplacedBox(x0, x1)), false), nullptr); }
	CSelectionSetManager* Sets() { return m_pDoc->GetRootElement()->GetSelectionSetManager(); }
};
} // namespace

TEST_F(GeometryPassTest, DisplacementsSharingAnEdgeBecomeOneSmoothTerrainMesh)
{
	// The boxes meet at x = 64, so their flat tops share a whole edge.
	AddDisplacedBox(0, 64);
	AddDisplacedBox(64, 128);
	ASSERT_EQ(m_pConverter->m_DisplacementMeshes.Count(), 2);
	ASSERT_EQ(WorldMeshes().Count(), 2);
	// An empty entry is enough to show that the pass clears this list.
	m_pConverter->m_CreatedNodes.AddToTail(ZmfCreatedNode_t{nullptr, nullptr});

	m_pConverter->PostProcessGeometry();

	EXPECT_EQ(m_pConverter->m_DisplacementMeshes.Count(), 0);
	EXPECT_EQ(m_pConverter->m_CreatedNodes.Count(), 0);
	const CUtlVector<CMapNode*> meshes = WorldMeshes();
	ASSERT_EQ(meshes.Count(), 1);
	CMapMesh* mesh = dynamic_cast<CMapMesh*>(meshes[0]);
	ASSERT_NE(mesh, nullptr);
	// One face for each of the two displacements, now in a single mesh.
	EXPECT_EQ(mesh->GetMesh().GetFaceCount(), 2);
	EXPECT_TRUE(mesh->GetVisExclude());
	EXPECT_EQ(mesh->GetDisableShadows(), 3);
	// The centre of the joined top: x 0 to 128, y 0 to 64, at height 16.
	EXPECT_EQ(mesh->GetOrigin(), Vector(64, 32, 16));
	PolygonMeshHandleList_t halfEdges;
	mesh->GetMesh().GetTopology().GetAllHalfEdges(halfEdges);
	// Without this check the loop below would pass on a mesh that has no edges.
	ASSERT_GT(halfEdges.Count(), 0);
	for (const HalfEdgeHandle_t& h : halfEdges)
		EXPECT_EQ(mesh->GetMesh().GetEdgeSmoothingMode(h), DRAVIK_EDGE_SOFT);
	// Instances are merged by default: no set of displacements.
	EXPECT_EQ(Sets()->FindSelectionSet("zmf displacements", nullptr), nullptr);
}

TEST_F(GeometryPassTest, WithoutInstanceMergingTheDisplacementsGoToTheirSet)
{
	SetMergeInstances(false);
	AddDisplacedBox(0, 64);
	// Starts at 512, far from the first box's end at 64, so there is no shared edge and two meshes
	// remain.
	AddDisplacedBox(512, 576);
	m_pConverter->PostProcessGeometry();
	const CUtlVector<CMapNode*> meshes = WorldMeshes();
	ASSERT_EQ(meshes.Count(), 2);
	CMapSelectionSet* set = Sets()->FindSelectionSet("zmf displacements", nullptr);
	ASSERT_NE(set, nullptr);
	ASSERT_NE(set->GetSelectionData(), nullptr);
	// Both meshes must have joined the set; an empty set would have been removed by the same pass.
	EXPECT_EQ(set->GetSelectionData()->GetCount(), 2);
}

TEST_F(GeometryPassTest, StoredSetsNobodyJoinedAreRemoved)
{
	SetMergeInstances(false);
	Sets()->GetOrCreateSelectionSet("empty visgroup", nullptr);
	// Confirms that the set exists first, so that its absence afterwards is the work of the pass.
	ASSERT_NE(Sets()->FindSelectionSet("empty visgroup", nullptr), nullptr);
	// No displacement at all: the displacement set is made and, empty, removed again.
	m_pConverter->PostProcessGeometry();
	EXPECT_EQ(Sets()->FindSelectionSet("empty visgroup", nullptr), nullptr);
	EXPECT_EQ(Sets()->FindSelectionSet("zmf displacements", nullptr), nullptr);
	// The root set has to survive the removal, since the other sets hang below it.
	EXPECT_NE(Sets()->GetRootSelectionSet(), nullptr);
}

TEST_F(GeometryPassTest, WithoutADocumentOnlyTheListsEmpty)
{
	// The pass must not touch the document from here on, yet it still has to empty its lists.
	m_pConverter->m_pDoc = nullptr;
	m_pConverter->m_CreatedNodes.AddToTail(ZmfCreatedNode_t{nullptr, nullptr});
	m_pConverter->m_LightProbeVolumes.AddToTail(nullptr);
	m_pConverter->PostProcessGeometry();
	EXPECT_EQ(m_pConverter->m_CreatedNodes.Count(), 0);
	EXPECT_EQ(m_pConverter->m_LightProbeVolumes.Count(), 0);
}
