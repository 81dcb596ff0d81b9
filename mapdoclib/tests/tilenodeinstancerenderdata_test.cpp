// The per-instance render record of a mesh node: streams in at most eight slots, the vertex count, material
// overrides by material name, and the render-dirty marks on the mesh and on the nodes of the instance path.
#include "mapmeshtestsupport.h"

#include <mapdoclib/tiles/nodeinstancerenderdata.h>

#include <vector>

namespace
{
// Counts the render-dirty marks of mesh nodes.
struct TileRenderDataDirty_t
{
	std::vector<CMapMeshBase*> m_Marked;
	static void OnDirty(void* user, CMapMeshBase* node)
	{
		static_cast<TileRenderDataDirty_t*>(user)->m_Marked.push_back(node);
	}
	int CountOf(CMapMeshBase* node) const
	{
		int count = 0;
		for (CMapMeshBase* marked : m_Marked)
			count += marked == node ? 1 : 0;
		return count;
	}
};
} // namespace

class TileRenderDataTest : public MapMeshDocTest
{
protected:
	void SetUp() override
	{
		MapMeshDocTest::SetUp();
		NewDocument();
		m_pMesh = AddBox("m", Vector(0, 0, 0), Vector(1, 1, 1));
		m_pMesh->GetMesh().FindOrAddMaterial("materials/dev/second.zmat");
		// A mesh on the instance path, so its marks show that the path's nodes are told.
		m_pPathMesh = AddBox("onpath", Vector(4, 0, 0), Vector(5, 1, 1));
		m_Path.AddToTail(m_pPathMesh);
		m_pMesh->AddRenderListener(&TileRenderDataDirty_t::OnDirty, &m_Dirty);
		m_pPathMesh->AddRenderListener(&TileRenderDataDirty_t::OnDirty, &m_Dirty);
		m_pRecord = m_pMesh->GetOrCreateInstanceData(m_Path);
		ASSERT_NE(m_pRecord, nullptr);
	}
	void TearDown() override
	{
		m_pMesh->RemoveRenderListener(&TileRenderDataDirty_t::OnDirty, &m_Dirty);
		m_pPathMesh->RemoveRenderListener(&TileRenderDataDirty_t::OnDirty, &m_Dirty);
		MapMeshDocTest::TearDown();
	}
	CMapMesh* m_pMesh = nullptr;
	CMapMesh* m_pPathMesh = nullptr;
	CMapInstancePath m_Path;
	CNodeInstanceRenderData* m_pRecord = nullptr;
	TileRenderDataDirty_t m_Dirty;
};

TEST_F(TileRenderDataTest, StreamsTakeAtMostEightSlots)
{
	EXPECT_FALSE(m_pRecord->HasStreams());
	const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	for (int i = 0; i < CNodeInstanceRenderData::kMaxStreams; ++i)
		EXPECT_TRUE(m_pRecord->SetStreamData(PolygonMeshStreamId_t(10 + i), 1, values, 8)) << i;
	EXPECT_TRUE(m_pRecord->HasStreams());
	EXPECT_EQ(m_pRecord->GetStreams().GetStreamCount(), 8);
	EXPECT_FALSE(m_pRecord->SetStreamData(PolygonMeshStreamId_t(99), 1, values, 4)) << "no ninth slot";
	EXPECT_EQ(m_pRecord->FindStream(PolygonMeshStreamId_t(99), 1), nullptr);

	// A known stream is replaced in its slot; the kind is part of the key.
	EXPECT_TRUE(m_pRecord->SetStreamData(PolygonMeshStreamId_t(10), 1, values + 4, 4));
	const IStreamDataBuffer* stream = m_pRecord->FindStream(PolygonMeshStreamId_t(10), 1);
	ASSERT_NE(stream, nullptr);
	ASSERT_EQ(stream->GetValueCount(), 4);
	EXPECT_EQ(stream->GetFloats()[0], 5.0f);
	EXPECT_EQ(m_pRecord->FindStream(PolygonMeshStreamId_t(10), 0), nullptr);
	EXPECT_FALSE(m_pRecord->SetStreamData(PolygonMeshStreamId_t(10), 0, values, 4)) << "vertex data is another key";
	EXPECT_FALSE(m_pRecord->SetStreamData(PolygonMeshStreamId_t(10), 1, nullptr, 4));

	m_pRecord->InvalidateStream(PolygonMeshStreamId_t(10), 1);
	EXPECT_EQ(m_pRecord->FindStream(PolygonMeshStreamId_t(10), 1), nullptr);
	EXPECT_EQ(m_pRecord->GetStreams().GetStreamCount(), 7);
	m_pRecord->Reset();
	EXPECT_FALSE(m_pRecord->HasStreams());
	EXPECT_EQ(m_pRecord->GetVertexCount(), 0);
}

TEST_F(TileRenderDataTest, VertexCountSizesEveryStreamByItsComponents)
{
	const float values[6] = {1, 2, 3, 4, 5, 6};
	m_pRecord->SetStreamData(PolygonMeshStreamId_t(1), 1, values, 6, 3);
	m_pRecord->SetStreamData(PolygonMeshStreamId_t(2), 0, values, 4, 4);
	m_pRecord->SetVertexCount(5);
	EXPECT_EQ(m_pRecord->GetVertexCount(), 5);
	EXPECT_EQ(m_pRecord->FindStream(PolygonMeshStreamId_t(1), 1)->GetValueCount(), 15);
	EXPECT_EQ(m_pRecord->FindStream(PolygonMeshStreamId_t(2), 0)->GetValueCount(), 20);
	EXPECT_EQ(m_pRecord->FindStream(PolygonMeshStreamId_t(1), 1)->GetFloats()[5], 6.0f) << "kept values stay";

	// An unchanged count leaves a stream whose data was set since alone.
	m_pRecord->SetStreamData(PolygonMeshStreamId_t(1), 1, values, 3, 3);
	m_pRecord->SetVertexCount(5);
	EXPECT_EQ(m_pRecord->FindStream(PolygonMeshStreamId_t(1), 1)->GetValueCount(), 3);
}

TEST_F(TileRenderDataTest, MaterialOverridesByName)
{
	const struct
	{
		const char* m_pszOld;
		const char* m_pszNew;
		int m_nIndex;
	} cases[] = {
		{"materials/dev/a.zmat", "materials/dev/red.zmat", 0},
		{"MATERIALS/DEV/SECOND.ZMAT", "materials/dev/blue.zmat", 1},
		{"materials/dev/unused.zmat", "materials/dev/green.zmat", -1},
		{nullptr, "materials/dev/green.zmat", -1},
	};
	for (const auto& c : cases)
		EXPECT_EQ(m_pRecord->SetMaterialOverride(c.m_pszOld, c.m_pszNew), c.m_nIndex) << (c.m_pszOld ? c.m_pszOld : "null");
	EXPECT_STREQ(m_pRecord->GetMaterialOverride(0), "materials/dev/red.zmat");
	EXPECT_STREQ(m_pRecord->GetMaterialOverride(1), "materials/dev/blue.zmat");
	EXPECT_EQ(m_pRecord->GetMaterialOverride(2), nullptr) << "past the end";
	EXPECT_EQ(m_pRecord->AddMaterialOverride("materials/dev/a.zmat", "materials/dev/x.zmat"), 0);
	EXPECT_STREQ(m_pRecord->GetMaterialOverride(0), "materials/dev/x.zmat");

	m_pRecord->ClearMaterialOverrides();
	EXPECT_EQ(m_pRecord->GetMaterialOverride(0), nullptr);
	EXPECT_EQ(m_pRecord->GetMaterialOverride(1), nullptr);

	// A record whose owner is no mesh overrides nothing.
	CNodeInstanceRenderData loose(AddNode("plain"), m_Path);
	EXPECT_EQ(loose.SetMaterialOverride("materials/dev/a.zmat", "materials/dev/red.zmat"), -1);
}

TEST_F(TileRenderDataTest, ChangesMarkTheMeshAndThePathNodes)
{
	const float values[4] = {1, 2, 3, 4};
	const struct
	{
		const char* m_pszWhat;
		void (*m_pfnChange)(CNodeInstanceRenderData*, const float*);
	} cases[] = {
		{"stream data", [](CNodeInstanceRenderData* r, const float* v) { r->SetStreamData(PolygonMeshStreamId_t(3), 1, v, 4); }},
		{"invalidate", [](CNodeInstanceRenderData* r, const float*) { r->InvalidateStream(PolygonMeshStreamId_t(3), 1); }},
		{"reset", [](CNodeInstanceRenderData* r, const float*) { r->Reset(); }},
		{"override", [](CNodeInstanceRenderData* r, const float*) { r->SetMaterialOverride("materials/dev/a.zmat", "materials/dev/b.zmat"); }},
		{"clear overrides", [](CNodeInstanceRenderData* r, const float*) { r->ClearMaterialOverrides(); }},
		{"release", [](CNodeInstanceRenderData* r, const float*) { r->Release(); }},
	};
	for (const auto& c : cases)
	{
		m_Dirty.m_Marked.clear();
		c.m_pfnChange(m_pRecord, values);
		EXPECT_GE(m_Dirty.CountOf(m_pMesh), 1) << c.m_pszWhat;
		EXPECT_GE(m_Dirty.CountOf(m_pPathMesh), 1) << c.m_pszWhat;
	}

	// A vertex count that does not change marks nothing; releasing for a going node tells nobody.
	m_Dirty.m_Marked.clear();
	m_pRecord->SetVertexCount(0);
	m_pRecord->Release(false);
	EXPECT_TRUE(m_Dirty.m_Marked.empty());
}

TEST_F(TileRenderDataTest, AMeshGoingAfterItsPathNodesTouchesNone)
{
	// The path's node is destroyed first; destroying the mesh afterwards must not reach it.
	CMapMesh* mesh = AddBox("late", Vector(0, 0, 0), Vector(1, 1, 1));
	CMapNode* pathNode = AddNode("gone");
	CMapInstancePath path;
	path.AddToTail(pathNode);
	const float values[4] = {1, 2, 3, 4};
	ASSERT_NE(mesh->GetOrCreateInstanceData(path), nullptr);
	mesh->GetOrCreateInstanceData(path)->SetStreamData(PolygonMeshStreamId_t(3), 1, values, 4);
	const int before = m_pDoc->GetWorld()->GetChildCount();
	m_pDoc->RemoveObject(pathNode, 0);
	// Under the sanitizer, marking the freed path node render-dirty here is a use after free.
	m_pDoc->RemoveObject(mesh, 0);
	EXPECT_EQ(m_pDoc->GetWorld()->GetChildCount(), before - 2);
}
