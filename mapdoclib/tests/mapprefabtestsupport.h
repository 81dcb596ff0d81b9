// Prefab tests: a scratch content tree (the test folder on the "CONTENT" search path) holding the fixture maps under
// "maps/", the prefab fixture game data as the active configuration, and documents made in that tree.
#pragma once

#include "kv3fgdtestsupport.h"
#include "mapdoctestsupport.h"

#include <logtestsupport/logcapture.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/instances/mapprefab.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace prefabtest
{
// The prefab fixture classes, loaded once per process.
inline CEditorGameConfig& FixtureConfig()
{
	static CEditorGameConfig* s_pConfig = [] {
		auto* config = new CEditorGameConfig();
		for (const std::string& error : kv3fgdtest::LoadGameData(
				 *config, kv3fgdtest::ReadFile(QUARN_TEST_SOURCE_DIR "/data/prefab/prefabclasses.fgd")))
			ADD_FAILURE() << error;
		return config;
	}();
	return *s_pConfig;
}

inline std::string FixturePath(const std::string& name)
{
	return std::string(QUARN_TEST_SOURCE_DIR "/data/prefab/") + name;
}

// A map whose world holds one entity (a prop_door named entityName) and, when targetMap is given, one prefab of it.
inline std::string MakeMapText(const std::string& entityName, const std::string& targetMap, bool loadIfNested = true)
{
	std::string text = "<!-- dmx encoding keyvalues2 4 format zmap 40 -->\n"
					   "\"CMapRootElement\"\n{\n\t\"editorversion\" \"int\" \"400\"\n"
					   "\t\"world\" \"CMapWorld\"\n\t{\n\t\t\"nodeID\" \"int\" \"1\"\n"
					   "\t\t\"children\" \"element_array\"\n\t\t[\n"
					   "\t\t\t\"CMapEntity\"\n\t\t\t{\n\t\t\t\t\"nodeID\" \"int\" \"2\"\n"
					   "\t\t\t\t\"entity_properties\" \"EditGameClassProps\"\n\t\t\t\t{\n"
					   "\t\t\t\t\t\"classname\" \"string\" \"prop_door\"\n"
					   "\t\t\t\t\t\"targetname\" \"string\" \"" +
		entityName + "\"\n\t\t\t\t}\n\t\t\t}";
	if (!targetMap.empty())
	{
		text += ",\n\t\t\t\"CMapPrefab\"\n\t\t\t{\n\t\t\t\t\"nodeID\" \"int\" \"3\"\n"
				"\t\t\t\t\"targetMapPath\" \"string\" \"" +
			targetMap + "\"\n\t\t\t\t\"loadIfNested\" \"bool\" \"" + (loadIfNested ? "1" : "0") + "\"\n\t\t\t}";
	}
	text += "\n\t\t]\n\t}\n}\n";
	return text;
}
// An entity's key text, "<absent>" where the node is no entity or has no such key.
inline std::string EntityKeyText(const CMapEntityIONode* node, const char* key)
{
	auto* entity = dynamic_cast<const CMapGameDataNode*>(node);
	const char* text = entity ? entity->GetKeyValue(key) : nullptr;
	return text ? text : "<absent>";
}
} // namespace prefabtest

class MapPrefabTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		// At the head: a test that started an application before this one may have left content folders of its own.
		g_pFullFileSystem->AddSearchPath(m_Folder.c_str(), "CONTENT", PATH_ADD_TO_HEAD);
		SetActiveGameConfig(&prefabtest::FixtureConfig());
		std::filesystem::create_directories(m_Folder + "/maps");
		InstallMap("error.zmap.kv2", "error.zmap");
		InstallMap("prefab_a.zmap.kv2", "prefab_a.zmap");
		InstallMap("prefab_b.zmap.kv2", "prefab_b.zmap");
		InstallMap("prefab_c.zmap.kv2", "prefab_c.zmap");
	}
	void TearDown() override
	{
		SetActiveGameConfig(nullptr);
		g_pFullFileSystem->RemoveSearchPath(m_Folder.c_str(), "CONTENT");
		MapDocTest::TearDown();
	}

	void InstallMap(const std::string& fixture, const std::string& name)
	{
		WriteFile("maps/" + name, kv3fgdtest::ReadFile(prefabtest::FixturePath(fixture)));
	}
	void WriteMap(const std::string& name, const std::string& text) { WriteFile("maps/" + name, text); }
	CMapDoc* NewDocumentInTree(const char* name = "c.zmap", int flags = 3)
	{
		return NewDocument((std::string("maps/") + name).c_str(), flags);
	}
	CMapPrefab* MakePrefab(const char* path, const char* name = "prefab")
	{
		CMapPrefab* prefab = CreateMapPrefab(m_pDoc->GetFileId(), name, __FILE__, __LINE__);
		EXPECT_NE(prefab, nullptr);
		if (prefab && path)
			prefab->SetTargetMapPath(path);
		return prefab;
	}
	CMapPrefab* AddPrefab(const char* path, CMapNode* parent = nullptr, const char* name = "prefab")
	{
		CMapPrefab* prefab = MakePrefab(path, name);
		if (prefab)
			m_pDoc->AddObject(prefab, parent);
		return prefab;
	}
	static CMapEntityIONode* Entity(const CMapWorld* world, const char* name)
	{
		return world ? world->FindEntityByName(name, false) : nullptr;
	}
	// The prefab inside a loaded world (the first one).
	static CMapPrefab* NestedPrefab(const CMapWorld* world)
	{
		CUtlVector<CMapNode*> prefabs;
		if (world)
			CMapDoc::CollectNodesOfClass(world, "CMapPrefab", MAPNODE_FILTER_SKIP_WORLDS, &prefabs);
		return prefabs.Count() ? static_cast<CMapPrefab*>(prefabs[0]) : nullptr;
	}
};
