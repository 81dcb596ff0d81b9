// What the split writes into the prefab maps' files: the copied entities with their keys, and a top map holding an
// instance whose loaded map hangs below its world.
#include "zmftozmaptestsupport.h"

#include <zmftozmap/prefabmaps.h>

#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/instances/mapprefab.h>

namespace
{
CMapEntity* ZmfSplitFilesEntity(CMapDoc* doc, const char* className, const char* skin)
{
	CMapEntity* entity = CMapEntity::CreateNode(doc->GetFileId(), "", __FILE__, __LINE__);
	entity->SetClassName(className, false);
	entity->SetKeyValue("skin", skin);
	doc->AddObject(entity, nullptr);
	return entity;
}
} // namespace

TEST_F(ZmfConverterTest, SplitPrefabMapsKeepTheKeysOfTheirEntitiesBesideAnInstance)
{
	// The instance map the top map's prefab shows.
	CMapDoc* part = NewDocument("maps/instances/part.zmap");
	ZmfSplitFilesEntity(part, "info_target", "1");
	ASSERT_TRUE(SaveMapDocumentFile(part, MapPath("maps/instances/part.zmap").c_str(), 0));
	m_pDoc.reset();
	GetMapFileManager().RemoveAllOpenFiles();

	CMapDoc* doc = NewDocument("maps/town.zmap");
	ZmfSplitFilesEntity(doc, "prop_static", "7");
	ZmfSplitFilesEntity(doc, "logic_auto", "2");
	CMapPrefab* instance = CreateMapPrefab(doc->GetFileId(), "", __FILE__, __LINE__);
	doc->AddObject(instance, nullptr);
	instance->SetTargetMapPath("maps/instances/part.zmap");
	const std::string topPath = MapPath("maps/town.zmap");
	ASSERT_TRUE(SaveMapDocumentFile(doc, topPath.c_str(), 0));
	m_pDoc.reset();
	GetMapFileManager().RemoveAllOpenFiles();

	// The top map, loaded again, holds the instance's map below its world beside the prefab: the split must leave
	// that world to its prefab (taking it as a node of its own destroyed it twice).
	EXPECT_TRUE(WriteGameplayAndPrefabMaps(nullptr, topPath.c_str())) << Logged();
	GetMapFileManager().RemoveAllOpenFiles();

	const struct
	{
		const char* m_pMap;
		const char* m_pClass;
		const char* m_pSkin;
	} kept[] = {
		{"maps/prefabs/town/town_environment_prefab.zmap", "prop_static", "7"},
		{"maps/prefabs/town/town_gameplay.zmap", "logic_auto", "2"},
	};
	for (const auto& expected : kept)
	{
		SCOPED_TRACE(expected.m_pMap);
		m_pDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		ASSERT_TRUE(m_pDoc->LoadMap(MapPath(expected.m_pMap).c_str()));
		CMapEntity* found = nullptr;
		for (CMapNode* child : ZmfChildren(m_pDoc->GetWorld()))
		{
			if (auto* entity = dynamic_cast<CMapEntity*>(child); entity && entity->ClassNameMatches(expected.m_pClass))
				found = entity;
		}
		ASSERT_NE(found, nullptr);
		EXPECT_STREQ(found->GetKeyValue("skin"), expected.m_pSkin);
		m_pDoc.reset();
		GetMapFileManager().RemoveAllOpenFiles();
	}
	// The gameplay map keeps the instance as a prefab of the instance map.
	m_pDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(m_pDoc->LoadMap(MapPath("maps/prefabs/town/town_gameplay.zmap").c_str()));
	int prefabs = 0;
	for (CMapNode* child : ZmfChildren(m_pDoc->GetWorld()))
	{
		if (auto* prefab = dynamic_cast<CMapPrefab*>(child))
		{
			++prefabs;
			EXPECT_STREQ(prefab->GetTargetMapPath(), "maps/instances/part.zmap");
		}
	}
	EXPECT_EQ(prefabs, 1);
}
