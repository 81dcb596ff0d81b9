// The terrain prefab: the referenced map's first terrain as the inner element set, reloads on a path change only,
// no inner set for files that do not load or hold no terrain, the edit scope's names and containment, and the refusal
// of files that would contain the prefab's own document.
#include "terraintestsupport.h"

#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/terrain/terrainprefab.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The tests save their source maps first and only then build the outer terrain and the prefab.
// That order matters: WriteTerrainPrefabMap replaces m_pDoc twice, so a node added before it would
// belong to a document the fixture has dropped.
class TerrainPrefabTest : public TerrainTest
{
protected:
	// Writes a map whose world holds one terrain per name (in order), each with one element named "<terrain>_layer".
	std::string WriteTerrainPrefabMap(const char* file, std::vector<const char*> terrains)
	{
		// The source map is built in the fixture's own document, because AddTerrain adds to
		// m_pDoc. An empty name list skips the loop and saves a map without a terrain.
		NewDocument("prefab_source.zmap");
		for (const char* name : terrains)
		{
			CMapTerrain* terrain = AddTerrain(name);
			terrain->SetScales(Vector(256, 256, 64));
			AddNode((std::string(name) + "_layer").c_str(), terrain, "CMapTerrainLayerPaintable");
		}
		const std::string path = MapPath(file);
		EXPECT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, path.c_str(), false), MAP_FILE_SAVE_OK);
		// A fresh document keeps the terrains just saved out of the one that will hold the prefab.
		NewDocument();
		return path;
	}
	CMapTerrainPrefab* AddTerrainPrefab(CMapNode* parent, const std::string& path)
	{
		// The prefab joins the document before it gets its path, so the target is set on a node
		// that already has its parent. If creation fails, MakeTerrainNode has recorded the failure
		// and the caller gets null to assert on.
		auto* prefab = MakeTerrainNode<CMapTerrainPrefab>("CMapTerrainPrefab", "prefab", parent);
		if (prefab)
			prefab->SetTargetFilePath(path.c_str());
		return prefab;
	}
	// A null set gives an empty list, so the result of GetInnerElementSet can be passed straight
	// in.
	static std::vector<std::string> TerrainPrefabElementNames(ITerrainElementSet* set)
	{
		std::vector<std::string> names;
		CUtlVector<CMapTerrainElement*> elements;
		if (set)
			CollectTerrainElements(set, &elements, true);
		for (CMapTerrainElement* element : elements)
			names.push_back(element->GetName());
		return names;
	}
};
} // namespace

TEST_F(TerrainPrefabTest, TheFirstTerrainOfTheReferencedMapIsTheInnerSet)
{
	const std::string path = WriteTerrainPrefabMap("two_terrains.zmap", {"first", "second"});
	CMapTerrain* outer = AddTerrain("outer");
	CMapTerrainPrefab* prefab = AddTerrainPrefab(outer, path);
	ASSERT_NE(prefab, nullptr);
	ASSERT_NE(prefab->GetLoadedRoot(), nullptr);
	ASSERT_NE(prefab->GetLoadedWorld(), nullptr);
	EXPECT_EQ(prefab->GetLoadedWorld()->GetParent(), prefab);
	ASSERT_NE(prefab->GetInnerTerrain(), nullptr);
	EXPECT_STREQ(prefab->GetInnerTerrain()->GetName(), "first");
	EXPECT_TRUE(prefab->GetInnerTerrain()->AreUpdatesSuspended()) << "its elements update through the outer terrain";
	EXPECT_EQ(prefab->GetInnerElementSet(), static_cast<ITerrainElementSet*>(prefab->GetInnerTerrain()));
	EXPECT_EQ(prefab->GetNestedElementSet(), prefab->GetInnerElementSet());
	EXPECT_EQ(TerrainPrefabElementNames(prefab->GetInnerElementSet()), std::vector<std::string>{"first_layer"});
	// The outer terrain's recursive listing reaches into the prefab.
	EXPECT_EQ(TerrainPrefabElementNames(outer), (std::vector<std::string>{"prefab", "first_layer"}));
	EXPECT_STREQ(CMapTerrainPrefab::GetClassInfo().GetDisplayName(), "Prefab Group");
}

TEST_F(TerrainPrefabTest, TheSamePathChangesNothingAndAnotherPathReloads)
{
	const std::string a = WriteTerrainPrefabMap("a.zmap", {"alpha"});
	const std::string b = WriteTerrainPrefabMap("b.zmap", {"beta"});
	CMapTerrainPrefab* prefab = AddTerrainPrefab(AddTerrain("outer"), a);
	ASSERT_NE(prefab, nullptr);
	// Both pointers are kept from the first load; finding them unchanged after the same path is
	// set again shows that nothing was replaced.
	CMapNode* world = prefab->GetLoadedWorld();
	CMapRootElement* root = prefab->GetLoadedRoot();
	ASSERT_NE(world, nullptr);
	prefab->SetTargetFilePath(a.c_str());
	EXPECT_EQ(prefab->GetLoadedWorld(), world);
	EXPECT_EQ(prefab->GetLoadedRoot(), root);
	prefab->SetTargetFilePath(b.c_str());
	ASSERT_NE(prefab->GetInnerTerrain(), nullptr);
	EXPECT_STREQ(prefab->GetInnerTerrain()->GetName(), "beta");
	// Counts the worlds among the prefab's direct children: after a and then b it must be 1, and a
	// world left over from a would make it 2.
	int worlds = 0;
	for (int i = 0; i < prefab->GetChildCount(); ++i)
		worlds += dynamic_cast<CMapWorld*>(prefab->GetChild(i)) ? 1 : 0;
	EXPECT_EQ(worlds, 1) << "the old world is detached when the new file arrives";
}

TEST_F(TerrainPrefabTest, FilesThatDoNotLoadOrHoldNoTerrainGiveNoInnerSet)
{
	const std::string empty = WriteTerrainPrefabMap("no_terrain.zmap", {});
	struct Case_t
	{
		std::string m_Path;
		bool m_bLoads;
	};
	// A file that was not written and an empty path both give no root. The map without a terrain
	// does load, so its root exists while the inner terrain is still null.
	const Case_t cases[] = {{MapPath("missing.zmap"), false}, {empty, true}, {"", false}};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_Path);
		CMapTerrainPrefab* prefab = AddTerrainPrefab(AddTerrain("outer"), c.m_Path);
		ASSERT_NE(prefab, nullptr);
		EXPECT_EQ(prefab->GetLoadedRoot() != nullptr, c.m_bLoads);
		EXPECT_EQ(prefab->GetInnerTerrain(), nullptr);
		EXPECT_EQ(prefab->GetInnerElementSet(), nullptr);
		EXPECT_TRUE(TerrainPrefabElementNames(prefab->GetInnerElementSet()).empty());
	}
}

TEST_F(TerrainPrefabTest, TheEditScopeNamesTheFileAndContainsWhatLiesBelow)
{
	const std::string path = WriteTerrainPrefabMap("scoped.zmap", {"inner"});
	CMapTerrainPrefab* prefab = AddTerrainPrefab(AddTerrain("outer"), path);
	ASSERT_NE(prefab, nullptr);
	IMapEditScope* scope = prefab->GetEditScope();
	ASSERT_EQ(scope, static_cast<IMapEditScope*>(prefab));
	EXPECT_EQ(scope->GetScopeNode(), prefab);
	EXPECT_EQ(scope->GetEditScopeRootNode(), prefab);
	EXPECT_EQ(scope->GetScopeMapRootElement(), prefab->GetLoadedRoot());
	EXPECT_STREQ(scope->GetScopeDisplayName(), "Terrain Prefab");
	EXPECT_STREQ(scope->GetScopeIconPath(), "game:tools/images/dravik/instance_path_prefab.png");
	EXPECT_FALSE(scope->IsScopeActive());
	scope->ActivateScope();
	EXPECT_TRUE(scope->IsScopeActive());
	scope->DeactivateScope();
	EXPECT_FALSE(scope->IsScopeActive());

	const struct
	{
		const char* m_pPath;
		const char* m_pName;
	} names[] = {
		{"maps/terrain/hills.zmap", "Terrain Prefab: hills.zmap"},
		{"maps\\hills.zmap", "Terrain Prefab: hills.zmap"},
		{"", "Terrain Prefab: "},
	};
	for (const auto& n : names)
	{
		// The test writes none of these files, so the expected text comes from the path alone: the
		// part after the last slash or backslash follows the prefix. An empty path leaves the
		// prefix with its trailing space.
		auto* loose = MakeTerrainNode<CMapTerrainPrefab>("CMapTerrainPrefab", "loose", nullptr);
		ASSERT_NE(loose, nullptr);
		loose->SetTargetFilePath(n.m_pPath);
		CUtlString text;
		loose->GetDetailedScopeDisplayName(&text);
		EXPECT_STREQ(text.Get(), n.m_pName);
	}

	CMapTerrain* inner = prefab->GetInnerTerrain();
	ASSERT_NE(inner, nullptr);
	// The second argument changes the answer for the same node. With 1 the inner terrain, which
	// lies below the prefab's loaded world, is contained and the outer terrain above the prefab is
	// not. With 0 the prefab contains itself.
	EXPECT_TRUE(scope->Contains(inner, 1));
	EXPECT_FALSE(scope->Contains(prefab->GetParent(), 1));
	EXPECT_TRUE(scope->Contains(prefab, 0));
	EXPECT_FALSE(scope->Contains(inner, 0)) << "the walk up meets the loaded world first";
	EXPECT_FALSE(scope->Contains(inner, 2));
}

TEST_F(TerrainPrefabTest, AFileThatWouldContainThePrefabsOwnDocumentIsInTheChain)
{
	const std::string path = WriteTerrainPrefabMap("chain.zmap", {"inner"});
	CMapTerrainPrefab* prefab = AddTerrainPrefab(AddTerrain("outer"), path);
	ASSERT_NE(prefab, nullptr);
	// The prefab sits in m_pDoc, so loading that document through it would nest the document in
	// itself. The prefab does not count as its own encloser.
	EXPECT_TRUE(prefab->IsReferencedBy(static_cast<IMapFileReference*>(m_pDoc.get())));
	EXPECT_FALSE(prefab->IsReferencedBy(static_cast<IMapFileReference*>(prefab)));
	EXPECT_FALSE(prefab->IsReferencedBy(nullptr));
	// A prefab inside the inner terrain is enclosed by this one.
	auto* nested = MakeTerrainNode<CMapTerrainPrefab>("CMapTerrainPrefab", "nested", prefab->GetInnerTerrain());
	ASSERT_NE(nested, nullptr);
	// No target path is set on nested, so this answer rests on its place below prefab's inner
	// terrain.
	EXPECT_TRUE(nested->IsReferencedBy(static_cast<IMapFileReference*>(prefab)));
	EXPECT_TRUE(prefab->IsMapFileActive());
}
