// The converter's road through prefabs: a new level-0 map with two prefabs of one map made as the map conversion makes
// them (backslashed path, overrides), a group with a data blob and an entity firing a prefab's relay; saved, loaded,
// activated and baked, and saved again as a keyvalues2 file equal byte for byte to a stored one. A second run asks for
// runtime entities. The blob's two side files equal stored bytes.
#include "mapprefabtestsupport.h"

#include <mapdoclib/document/buildnumber.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/instances/mapopaquedatablob.h>

#include <cstdlib>

namespace
{
class MapPrefabRoadTest : public MapPrefabTest
{
protected:
	// The stored file with the build's own number in place of "@BUILD@" (the number's formula is tested apart).
	static std::string Expected(const char* name)
	{
		std::string text = kv3fgdtest::ReadFile(prefabtest::FixturePath(name));
		const std::string marker = "@BUILD@";
		const size_t at = text.find(marker);
		if (at != std::string::npos)
			text.replace(at, marker.size(), std::to_string(GetBuildNumber()));
		return text;
	}
	static void Dump(const char* variable, const std::string& text)
	{
		if (const char* path = std::getenv(variable))
		{
			std::ofstream(path, std::ios::binary) << text;
		}
	}
	// Every node takes its node id as random seed: nodes made by the bake and nodes read from maps without a stored
	// seed draw theirs at random.
	static void FixRandomSeeds(CMapDoc* doc)
	{
		CMapWorld* world = doc->GetWorld();
		world->SetRandomSeed(1);
		CMapNodeIterator it;
		for (CMapNode* node = world->FirstDescendant(it); node; node = CMapNode::NextDescendant(it))
			node->SetRandomSeed(node->GetNodeID());
	}
	// Saves count element ids in tree order.
	static void MakeSaveReproducible(CMapRootElement* root, void*) { AssignCountingIds(root); }

	static constexpr uint8 kBlobBytes[] = {'g', 'r', 'a', 's', 's', 0x00, 0x01, 0x7f, 0xff, '\r', '\n'};

	// The map as the conversion leaves it.
	void BuildAndSaveNewMap(const std::string& path, bool runtimeEntities)
	{
		auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		ASSERT_EQ(doc->GetHelperMode(), 0);
		ASSERT_TRUE(doc->NewMap(path.c_str()));
		const DmFileHandle_t file = doc->GetFileId();

		CMapPrefab* first = CreateMapPrefab(file, "", "quarn1import/mapconvert", 1);
		ASSERT_NE(first, nullptr);
		doc->AddObject(first);
		first->SetOrigin(Vector(256, 0, 0));
		EXPECT_TRUE(first->SetTargetMapPath("maps\\prefab_a.zmap"));
		first->SetVariableOverride("message_text", "first door");
		first->SetTargetName("door_prefab", false);
		first->SetPrefabRuntimeEntity(runtimeEntities);

		CMapPrefab* second = CreateMapPrefab(file, "", "quarn1import/mapconvert", 2);
		ASSERT_NE(second, nullptr);
		doc->AddObject(second);
		second->SetOrigin(Vector(0, 512, 0));
		second->SetAngles(QAngle(0, 90, 0));
		EXPECT_TRUE(second->SetTargetMapPath("maps\\prefab_a.zmap"));
		second->SetVariableOverride("door_style", "fast");

		auto* button = CMapEntity::CreateNode(file, "", "quarn1import/mapconvert", 3);
		button->SetClassName("logic_relay", false);
		button->CMapGameDataNode::SetTargetName("road_button", false);
		button->SetOrigin(Vector(128, 0, 0));
		CMapEntityConnection open;
		open.SetOutputName("OnTrigger");
		open.SetTargetName("door_prefab");
		open.SetInputName("Open");
		button->AddConnection(open);
		doc->AddObject(button);

		CMapGroup* group = CreateMapGroup(file, "Q1 Detail Grass Data", "quarn1import/mapconvert", 4);
		doc->AddObject(group);
		CMapOpaqueDataBlob* blob = CMapOpaqueDataBlob::CreateNode(file, "", "quarn1import/mapconvert", 5);
		ASSERT_NE(blob, nullptr);
		blob->SetData(kBlobBytes, int(sizeof(kBlobBytes)), "maps/road/detail.dat");
		blob->SetOrigin(Vector(1, 2, 3));
		doc->AddObject(blob, group);

		FixRandomSeeds(doc.get());
		doc->SetPreSaveHook(&MakeSaveReproducible, nullptr);
		ASSERT_EQ(GetMapFileManager().SaveMapFile(doc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
	}

	// Loaded, activated, baked and saved again; answers the saved text.
	std::string LoadBakeAndSave(const std::string& path, const std::string& out)
	{
		auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		EXPECT_TRUE(CMapDoc::LoadMap(doc.get(), path.c_str()));
		doc->Activate(0);
		doc->BakeInstances(0, 0);
		CUtlVector<CMapNode*> left;
		CMapDoc::CollectNodesOfClass(doc->GetWorld(), "CMapInstance", MAPNODE_FILTER_KIND_OF_CLASS, &left);
		EXPECT_EQ(left.Count(), 0);
		EXPECT_EQ(doc->GetWorld()->GetChildWorlds().Count(), 0);

		CUtlVector<CMapNode*> blobs;
		CMapDoc::CollectNodesOfClass(doc->GetWorld(), "CMapOpaqueDataBlob", MAPNODE_FILTER_KIND_OF_CLASS, &blobs);
		EXPECT_EQ(blobs.Count(), 1);
		if (blobs.Count() == 1)
		{
			CUtlVector<MapNodeAuxiliaryFile_t> files;
			static_cast<CMapOpaqueDataBlob*>(blobs[0])->SerializeAuxiliaryDataFiles(nullptr, &files, false);
			EXPECT_EQ(files.Count(), 2);
			if (files.Count() == 2)
			{
				EXPECT_STREQ(files[0].m_Path.Get(), "maps/road/detail.dat");
				EXPECT_STREQ(files[1].m_Path.Get(), "maps/road/detail.kv3");
				const auto bytes = [](const MapNodeAuxiliaryFile_t& f) {
					return std::string(static_cast<const char*>(f.m_Content.Base()), size_t(f.m_Content.TellPut()));
				};
				EXPECT_EQ(bytes(files[0]), kv3fgdtest::ReadFile(prefabtest::FixturePath("road_detail.dat")));
				EXPECT_EQ(bytes(files[1]), kv3fgdtest::ReadFile(prefabtest::FixturePath("road_detail.kv3")));
			}
		}

		FixRandomSeeds(doc.get());
		doc->SetPreSaveHook(&MakeSaveReproducible, nullptr);
		EXPECT_EQ(GetMapFileManager().SaveMapFile(doc.get(), 1, out.c_str(), false), MAP_FILE_SAVE_OK);
		doc.reset();
		return kv3fgdtest::ReadFile(out);
	}
};
} // namespace

TEST_F(MapPrefabRoadTest, TwoPrefabsOfOneMapBakeIntoTheStoredFile)
{
	const std::string path = MapPath("maps/road.zmap");
	BuildAndSaveNewMap(path, false);
	const std::string saved = LoadBakeAndSave(path, MapPath("maps/road_baked.zmap"));
	Dump("MAPPREFAB_ROAD_DUMP", saved);
	EXPECT_EQ(saved, Expected("road_baked.zmap.kv2"));
	EXPECT_EQ(GetMapFileManager().GetOpenFileCount(), 0);
}

TEST_F(MapPrefabRoadTest, WithRuntimeEntitiesTheRelaysRouteThroughPointPrefabs)
{
	const std::string path = MapPath("maps/road.zmap");
	BuildAndSaveNewMap(path, true);
	const std::string saved = LoadBakeAndSave(path, MapPath("maps/road_runtime.zmap"));
	Dump("MAPPREFAB_ROAD_RUNTIME_DUMP", saved);
	EXPECT_EQ(saved, Expected("road_runtime.zmap.kv2"));
}
