// Proxies and tile instance sets on the fixture tile set: the tile proxy's candidates and "tileSetName", the group
// proxy over weighted groups, the tile object that loads the fixture map, a tile without proxies placed, moved and
// baked into real copies.
#include "tiletestsupport.h"

#include <mapdoclib/instances/mapinstancehittest.h>
#include <mapdoclib/instances/mapprefabsubinstance.h>
#include <mapdoclib/tiles/mapgroupproxy.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <mapdoclib/tiles/tileinstanceset.h>
#include <mathlib/angles.h>
#include <plinth0/uniformrandomstream.h>

class TileFixtureProxyTest : public TileFixtureTest
{
protected:
	void SetUp() override
	{
		TileFixtureTest::SetUp();
		RandomSeed(102);
	}
	CMapTileObject* LoadFixtureTileObject()
	{
		WriteTileSetFixtureMap();
		NewDocument("tiles/user.zmap");
		CMapTileObject* object = CreateMapTileObject(m_pDoc->GetFileId(), "tiles", __FILE__, __LINE__);
		EXPECT_NE(object, nullptr);
		if (!object)
			return nullptr;
		object->SetTileSetMapIndex(1);
		object->SetTargetMapPath(tiletest::kFixtureMapPath);
		m_pDoc->AddObject(object);
		return object;
	}
};

TEST_F(TileFixtureProxyTest, TheTileProxyStandsForTheMatchingTilesByWeight)
{
	CMapTileSet* set = AddFixtureTileSet();
	ASSERT_NE(set, nullptr);
	auto* proxy = static_cast<CMapTileProxy*>(tiletest::FindFixtureNode(set, "tile_proxy"));
	ASSERT_NE(proxy, nullptr);
	EXPECT_EQ(proxy->GetTileSet(1), set);
	EXPECT_EQ(proxy->GetTileSet(0), set) << "index 0 is the enclosing tile set";

	// The proxy's own values ask for height 0 (the default): the flat tile fits, the ramp does not; once any
	// height will do, the ramp comes with its weight.
	CUtlVector<CMapNode*> nodes;
	CUtlVector<float> weights;
	for (int pass = 0; pass < 2; ++pass)
	{
		if (pass == 1)
		{
			for (int32 row = TILE_COMPONENT_TILE; row <= TILE_COMPONENT_CORNER3; ++row)
				ASSERT_TRUE(proxy->GetTileProperties().SetValue("height", row, "*")) << row;
		}
		proxy->GetCandidates(&nodes, &weights);
		ASSERT_GT(nodes.Count(), 0) << pass;
		ASSERT_EQ(weights.Count(), nodes.Count()) << pass;
		bool sawFlat = false;
		bool sawRamp = false;
		for (int32 i = 0; i < nodes.Count(); ++i)
		{
			ASSERT_TRUE(nodes[i]->IsKindOfMapClass("CMapTile"));
			EXPECT_EQ(weights[i], static_cast<CMapTile*>(nodes[i])->GetProbability());
			sawFlat = sawFlat || nodes[i] == FixtureTile(set, "flat");
			sawRamp = sawRamp || nodes[i] == FixtureTile(set, "ramp");
		}
		EXPECT_TRUE(sawFlat) << pass;
		EXPECT_EQ(sawRamp, pass == 1);
	}

	CUtlString value;
	ASSERT_TRUE(proxy->GetAttributeValueAsString("tileSetName", &value));
	EXPECT_STREQ(value.Get(), "terrain");
	CUtlVector<MapNodeAttributeChoice_t> choices;
	ASSERT_TRUE(proxy->GetAttributeChoices("tileSetName", &choices));
	ASSERT_EQ(choices.Count(), 2);
	EXPECT_STREQ(choices[0].m_szValue, "terrain");
	EXPECT_STREQ(choices[1].m_szLabel, "No Tile Set");

	EXPECT_TRUE(proxy->SetAttributeValueFromString("tileSetName", "No Tile Set"));
	EXPECT_EQ(proxy->GetTargetTileSetId(), -1);
	EXPECT_TRUE(proxy->SetAttributeValueFromString("tileSetName", "TERRAIN"));
	EXPECT_EQ(proxy->GetTargetTileSetId(), set->GetNodeID()) << "names compare without regard to case";
	EXPECT_TRUE(proxy->ResetAttributeToDefault("tileSetName"));
	EXPECT_EQ(proxy->GetTargetTileSetId(), -1);

	// Pasted elsewhere (remap mode 1) without its tile set, the target is cleared; mapped onto a tile set, it follows.
	proxy->SetTargetTileSetId(set->GetNodeID());
	MapNodeIdMap_t ids;
	ids.InsertOrReplace(set->GetNodeID(), set);
	proxy->RemapNodeReferences(0, &ids, nullptr);
	EXPECT_EQ(proxy->GetTargetTileSetId(), set->GetNodeID());
	MapNodeIdMap_t none;
	proxy->RemapNodeReferences(0, &none, nullptr);
	EXPECT_EQ(proxy->GetTargetTileSetId(), set->GetNodeID()) << "mode 0 keeps an unmapped target";
	proxy->RemapNodeReferences(1, &none, nullptr);
	EXPECT_EQ(proxy->GetTargetTileSetId(), -1);

	// The group proxy over the weighted variants, its old node-id target converted on registration.
	auto* groupProxy = static_cast<CMapGroupProxy*>(tiletest::FindFixtureNode(set, "group_proxy"));
	ASSERT_NE(groupProxy, nullptr);
	CMapNode* variants = tiletest::FindFixtureNode(m_pDoc->GetWorld(), "variants");
	ASSERT_NE(groupProxy->GetTargetGroup(), nullptr);
	EXPECT_EQ(groupProxy->GetTargetGroup(), variants);
	groupProxy->GetCandidates(&nodes, &weights);
	ASSERT_EQ(weights.Count(), 2);
	EXPECT_EQ(weights[0], 1.0f);
	EXPECT_EQ(weights[1], 3.0f);
	EXPECT_EQ(groupProxy->GetTileSet(0), set);

	// The tile requirements show as attributes only while the proxy is conditional.
	const auto requirementNames = [&] {
		CUtlVector<CUtlString> names;
		groupProxy->GetAttributeNames(0, &names, m_pDoc.get());
		int count = 0;
		for (const CUtlString& name : names)
			count += std::strncmp(name.Get(), "tile requirements", 17) == 0 ? 1 : 0;
		return count;
	};
	EXPECT_EQ(requirementNames(), 0);
	groupProxy->SetConditional(true);
	EXPECT_GT(requirementNames(), 0);
	groupProxy->SetConditional(false);
	EXPECT_EQ(requirementNames(), 0);

	// Copies take every setting and the target.
	auto* copy = static_cast<CMapGroupProxy*>(MakeNode("CMapGroupProxy", "copy"));
	groupProxy->SetProxyName("variety");
	groupProxy->SetRemovable(false);
	groupProxy->SetAlwaysOrientUp(true);
	groupProxy->SetProbability(0.25f);
	copy->CopyFrom(groupProxy, 0);
	EXPECT_STREQ(copy->GetProxyName(), "variety");
	EXPECT_FALSE(copy->IsRemovable());
	EXPECT_TRUE(copy->GetAlwaysOrientUp());
	EXPECT_EQ(copy->GetProbability(), 0.25f);
	EXPECT_EQ(copy->GetTargetGroupReferenceID(), groupProxy->GetTargetGroupReferenceID());
	g_pDataModel->DestroyElement(copy->GetHandle());
}

TEST_F(TileFixtureProxyTest, ATileWithoutProxiesIsPlacedMovedAndBaked)
{
	CMapTileObject* object = LoadFixtureTileObject();
	ASSERT_NE(object, nullptr);
	ASSERT_NE(object->GetTargetWorld(), nullptr);
	EXPECT_TRUE(object->GetTargetWorld()->IsManagedWorld());
	ASSERT_EQ(object->GetTileSets().Count(), 1);
	CMapTileSet* set = object->FindTileSetByName("TERRAIN");
	ASSERT_NE(set, nullptr);
	CMapTile* flat = FixtureTile(set, "flat");
	ASSERT_NE(flat, nullptr);

	CMapNode* container = AddNode("container");
	CMapNode* owner = AddNode("owner");
	CTileInstanceSet tiles;
	tiles.SetContext(m_pDoc.get(), container, owner);
	tiles.SetTile(flat->GetNodeID(), object, nullptr, 0, nullptr);
	ASSERT_EQ(tiles.GetDesc().m_Nodes.Count(), 1) << "the root only";
	EXPECT_EQ(tiles.GetDesc().m_NameChoices.Count(), 0);
	EXPECT_EQ(tiles.GetDesc().m_nTileSetMapIndex, 1);
	ASSERT_EQ(tiles.GetInstanceCount(), 1);
	EXPECT_EQ(tiles.GetTileRoot(), flat);

	// The instances follow their owner's file.
	EXPECT_EQ(tiles.GetInstance(0)->GetFileId(), object->GetFileId());
	tiles.SetContext(m_pDoc.get(), container, nullptr);
	tiles.SyncFileHandles();
	EXPECT_EQ(tiles.GetInstance(0)->GetFileId(), DMFILEID_INVALID);
	tiles.SetContext(m_pDoc.get(), container, owner);
	tiles.SyncFileHandles();
	EXPECT_EQ(tiles.GetInstance(0)->GetFileId(), owner->GetFileId());

	matrix3x4_t place;
	AnglesAndOriginToMatrix(QAngle(0, 90, 0), Vector(300, 0, 0), place);
	tiles.SetTransform(place, place);
	CMapPrefabSubInstance* instance = tiles.GetInstance(0);
	EXPECT_NEAR(instance->GetOrigin().x, 300.0f, 1e-3f);
	EXPECT_NEAR(instance->GetAngles().y, 90.0f, 1e-3f);
	EXPECT_LE(tiles.GetBounds().m_vMinBounds.x, tiles.GetBounds().m_vMaxBounds.x) << "bounds grown by the instance";

	// Picking: a ray through the placed tile hits its contents, one beside it does not.
	tiles.GetInstance(0)->EnsureBoundsUpToDate(0);
	const BoundingBox_t box = tiles.GetBounds();
	ASSERT_TRUE(box.IsValid());
	const Vector centre = (box.m_vMinBounds + box.m_vMaxBounds) * 0.5f;
	CHitTestContext through(centre + Vector(0, 0, 1000), Vector(0, 0, -2000));
	tiles.HitTest(&through);
	EXPECT_GT(through.GetHits().Count(), 0);
	CHitTestContext beside(Vector(box.m_vMaxBounds.x + 500, centre.y, 1000), Vector(0, 0, -2000));
	tiles.HitTest(&beside);
	EXPECT_EQ(beside.GetHits().Count(), 0);

	// Baked: a group under the parent holding a group with copies of the tile's children.
	tiles.SetTint(Color(128, 255, 255, 255));
	CUtlVector<CMapNode*> parts;
	CMapNode* parent = AddNode("bake parent");
	CMapNode* baked = tiles.BakeIntoGroup(parent, &parts);
	ASSERT_NE(baked, nullptr);
	EXPECT_EQ(baked->GetParent(), parent);
	ASSERT_EQ(parts.Count(), 1);
	EXPECT_EQ(parts[0]->GetParent(), baked);
	ASSERT_EQ(parts[0]->GetChildCount(), flat->GetChildCount());
	EXPECT_STREQ(parts[0]->GetChild(0)->GetName(), "flat_mesh");
	EXPECT_NEAR(parts[0]->GetOrigin().x, 300.0f, 1e-3f);

	// Hidden sets bake nothing.
	tiles.SetVisibility(false, true, true);
	EXPECT_EQ(tiles.BakeIntoGroup(parent, &parts), nullptr);
	EXPECT_EQ(parts.Count(), 0);
	tiles.ClearAll();
	EXPECT_EQ(container->GetChildCount(), 0);
}
