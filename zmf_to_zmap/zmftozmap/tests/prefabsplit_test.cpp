// The split of a converted top map into its gameplay and prefab maps: the categories with the group rule, the names
// of the maps, and what the top map keeps.
#include "zmftozmaptestsupport.h"

#include <zmftozmap/prefabmaps.h>

#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/instances/mapprefab.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/objectselectionset.h>

namespace
{
// A node tree in text: an entity class, "mesh", or "group(a,b,...)".
struct ZmfSplitCase_t
{
	// Text in the form ZmfSplitBuilder reads, without spaces, since a space would become part of a
	// class name.
	const char* m_pTree;
	ZmfPrefabCategory_t m_Category;
};

// Half the children is a whole number: of 3 it is 1, so one env_fog makes a lighting group; of 4
// it is 2, so one light_spot is too few; of 5 it is 2, so two props are enough. An empty group
// would reach its half of 0, which is why at least one child is asked for as well. Class names
// match whatever their case.
const ZmfSplitCase_t kZmfSplitCases[] = {
	{"prop_static", ZMF_PREFAB_ENVIRONMENT},
	{"prop_physics_override", ZMF_PREFAB_ENVIRONMENT},
	{"PROP_DYNAMIC", ZMF_PREFAB_ENVIRONMENT},
	{"mesh", ZMF_PREFAB_ENVIRONMENT},
	{"light_spot", ZMF_PREFAB_ENVIRONMENT},
	{"func_clip_vphysics", ZMF_PREFAB_ENVIRONMENT},
	{"light_environment", ZMF_PREFAB_LIGHTING},
	{"env_sky", ZMF_PREFAB_LIGHTING},
	{"env_combined_light_probe_volume", ZMF_PREFAB_CUBEMAPS},
	{"snd_event_point", ZMF_PREFAB_AUDIO},
	{"env_soundscape_proxy", ZMF_PREFAB_AUDIO},
	{"point_nav_walkable", ZMF_PREFAB_NAV},
	{"logic_relay", ZMF_PREFAB_GAMEPLAY},
	{"group()", ZMF_PREFAB_GAMEPLAY},
	// The group rule: at least one child and at least half the children (halved with truncation).
	{"group(prop_static,logic_relay)", ZMF_PREFAB_ENVIRONMENT},
	{"group(env_fog,logic_relay,logic_auto)", ZMF_PREFAB_LIGHTING},
	{"group(light_spot,logic_relay,logic_auto,logic_case)", ZMF_PREFAB_GAMEPLAY},
	{"group(prop_static,prop_static,logic_relay,logic_auto,logic_case)", ZMF_PREFAB_ENVIRONMENT},
	// Each environment test counts by itself: one prop and one light of four children are not enough.
	{"group(prop_static,light_spot,logic_relay,logic_auto)", ZMF_PREFAB_GAMEPLAY},
	{"group(group(mesh,mesh),logic_relay)", ZMF_PREFAB_ENVIRONMENT},
	{"group(logic_relay,snd_event_point)", ZMF_PREFAB_AUDIO},
};

// Turns the short text form into real nodes of a document by recursive descent. The document is
// borrowed and must outlive the builder.
class ZmfSplitBuilder
{
public:
	explicit ZmfSplitBuilder(CMapDoc* doc) : m_pDoc(doc) {}

	// Builds the text's tree under parent and returns its top node.
	CMapNode* Build(const std::string& text, CMapNode* parent)
	{
		std::size_t at = 0;
		return Parse(text, at, parent);
	}

private:
	// Reads one node from the cursor at and leaves the cursor just behind it. In
	// "group(prop_static,logic_relay)" the word ends at 5, the first child stops on the comma at
	// 17, the second on the bracket at 29, and the group itself ends at 30. The cursor is shared
	// by reference, so a nested group moves its parent's position too.
	CMapNode* Parse(const std::string& text, std::size_t& at, CMapNode* parent)
	{
		// A word ends at a bracket, a comma or the end of the text; a lone class name has none of
		// these and takes the whole rest.
		std::size_t end = text.find_first_of("(,)", at);
		const std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
		at = end == std::string::npos ? text.size() : end;
		CMapNode* node = nullptr;
		if (word == "group")
		{
			node = CreateMapGroup(m_pDoc->GetFileId(), "", __FILE__, __LINE__);
			// The group joins the document before its children are read, so each child is added to
			// a parent that already has its place.
			m_pDoc->AddObject(node, parent);
			++at; // '('
			// For "group()" the loop does not run and the group stays without children. Only the
			// word group may be followed by a bracket.
			while (at < text.size() && text[at] != ')')
			{
				if (text[at] == ',')
				{
					++at;
					continue;
				}
				Parse(text, at, node);
			}
			++at; // ')'
		}
		else if (word == "mesh")
		{
			node = CreateMapMesh(m_pDoc->GetFileId(), "", __FILE__, __LINE__);
			m_pDoc->AddObject(node, parent);
		}
		else
		{
			CMapEntity* entity = CMapEntity::CreateNode(m_pDoc->GetFileId(), "", __FILE__, __LINE__);
			m_pDoc->AddObject(entity, parent);
			entity->SetClassName(word.c_str(), false);
			node = entity;
		}
		return node;
	}

	CMapDoc* m_pDoc;
};

struct ZmfPathCase_t
{
	const char* m_pTop;
	const char* m_pGameplay;
};

// The extension is cut whatever its case, while the map's name keeps its capitals; backslashes
// become slashes. A dot in a folder, as in sub.dir, is not taken for an extension, and a bare name
// gives a relative path.
const ZmfPathCase_t kZmfGameplayPathCases[] = {
	{"/c/maps/arena.zmap", "/c/maps/prefabs/arena/arena_gameplay.zmap"},
	{"C:\\mod\\maps\\Arena.ZMAP", "C:/mod/maps/prefabs/Arena/Arena_gameplay.zmap"},
	{"arena.zmap", "prefabs/arena/arena_gameplay.zmap"},
	{"maps/sub.dir/arena", "maps/sub.dir/prefabs/arena/arena_gameplay.zmap"},
};
} // namespace

// All the cases build into one document, but each node is classified by itself, so the nodes of
// earlier cases have no influence.
TEST_F(ZmfConverterTest, WorldChildrenGoToTheFirstCategoryTheyBelongTo)
{
	CMapDoc* doc = NewDocument();
	ZmfSplitBuilder builder(doc);
	for (const ZmfSplitCase_t& c : kZmfSplitCases)
	{
		SCOPED_TRACE(c.m_pTree);
		CMapNode* node = builder.Build(c.m_pTree, nullptr);
		ASSERT_NE(node, nullptr);
		EXPECT_EQ(ClassifyPrefabNode(node), c.m_Category);
	}
}

TEST_F(ZmfConverterTest, PrefabMapNamesComeFromPathsAndNeverNameTheTopMap)
{
	for (const ZmfPathCase_t& c : kZmfGameplayPathCases)
	{
		SCOPED_TRACE(c.m_pTop);
		CUtlString gameplay;
		ASSERT_TRUE(MakeGameplayMapPath(c.m_pTop, &gameplay));
		EXPECT_STREQ(gameplay.Get(), c.m_pGameplay);
		// The gameplay category is tried as well: no path the split writes to may be the top
		// map's, or the split would overwrite its own source.
		for (int category = 0; category < ZMF_PREFAB_CATEGORY_COUNT; ++category)
		{
			CUtlString prefab;
			ASSERT_TRUE(MakePrefabMapPath(gameplay.Get(), GetPrefabCategorySuffix(ZmfPrefabCategory_t(category)),
				&prefab));
			EXPECT_NE(std::string(prefab.Get()), std::string(c.m_pTop));
		}
	}
	CUtlString out;
	// A folder without a file name gives no map name to build on.
	EXPECT_FALSE(MakeGameplayMapPath("/c/maps/", &out));
	// The prefab's name is made by replacing the ending _gameplay.zmap with the suffix; a path
	// without that ending is refused.
	EXPECT_FALSE(MakePrefabMapPath("/c/maps/arena.zmap", "_nav_prefab.zmap", &out));
	EXPECT_TRUE(MakePrefabMapPath("/c/x_gameplay.zmap", "_nav_prefab.zmap", &out));
	EXPECT_STREQ(out.Get(), "/c/x_nav_prefab.zmap");
}

TEST_F(ZmfConverterTest, SplitWritesSixMapsAndKeepsOnlyTheInfodecalSet)
{
	CMapDoc* doc = NewDocument("maps/cube.zmap");
	ZmfSplitBuilder builder(doc);
	// A mesh without faces would not survive the load: a prop stands for the geometry.
	CMapNode* prop = builder.Build("prop_static", nullptr);
	builder.Build("light_environment", nullptr);
	builder.Build("group(logic_relay,logic_auto)", nullptr);
	CMapNode* overlay = builder.Build("info_overlay", nullptr);
	// Three sets are saved: one of props, the infodecal set, and one nested below it whose name
	// only begins the same. The last shows that the name must match as a whole and that being
	// nested does not save a set.
	CSelectionSetManager* manager = doc->GetRootElement()->GetSelectionSetManager();
	CMapSelectionSet* trees = manager->GetOrCreateSelectionSet("Trees", nullptr);
	CMapSelectionSet* decals = manager->GetOrCreateSelectionSet("infodecal overlays", nullptr);
	manager->GetOrCreateSelectionSet("infodecal overlays2", decals);
	CObjectSelectionSet propSet(prop), overlaySet(overlay);
	trees->AddItemsFromSelection(&propSet, SELECTION_MODE_ADD, 0);
	decals->AddItemsFromSelection(&overlaySet, SELECTION_MODE_ADD, 0);
	const std::string topPath = MapPath("maps/cube.zmap");
	ASSERT_TRUE(SaveMapDocumentFile(doc, topPath.c_str(), 0));
	// The document is closed before the split, which is given only a path and loads the saved file
	// itself.
	m_pDoc.reset();
	GetMapFileManager().RemoveAllOpenFiles();

	EXPECT_TRUE(WriteGameplayAndPrefabMaps(nullptr, topPath.c_str())) << Logged();
	for (int category = 0; category < ZMF_PREFAB_CATEGORY_COUNT; ++category)
	{
		const std::string path =
			MapPath(std::string("maps/prefabs/cube/cube") + GetPrefabCategorySuffix(ZmfPrefabCategory_t(category)));
		EXPECT_TRUE(std::filesystem::exists(path)) << path;
	}
	GetMapFileManager().RemoveAllOpenFiles();

	m_pDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(m_pDoc->LoadMap(topPath.c_str()));
	const std::vector<CMapNode*> top = ZmfChildren(m_pDoc->GetWorld());
	ASSERT_EQ(top.size(), 6u);
	// The order counts: the prefabs stand in the world in the order of the categories, with the
	// gameplay map last.
	const char* const suffixes[] = {"cube_environment_prefab.zmap", "cube_lighting_prefab.zmap",
		"cube_cubemaps_prefab.zmap", "cube_audio_prefab.zmap", "cube_nav_prefab.zmap", "cube_gameplay.zmap"};
	for (int i = 0; i < 6; ++i)
	{
		CMapPrefab* prefab = dynamic_cast<CMapPrefab*>(top[std::size_t(i)]);
		ASSERT_NE(prefab, nullptr);
		const std::string target = prefab->GetTargetMapPath();
		EXPECT_NE(target.find(suffixes[i]), std::string::npos) << target;
	}
	CSelectionSetManager* loaded = m_pDoc->GetRootElement()->GetSelectionSetManager();
	CUtlVector<CUtlString> names;
	loaded->GetAllSelectionSetNames(&names);
	bool hasDecals = false, hasOthers = false;
	for (const CUtlString& name : names)
	{
		// Set names are compared in full. A set without a name counts neither as the decals nor as
		// a leftover.
		if (std::string(name.Get()) == "infodecal overlays")
			hasDecals = true;
		else if (*name.Get())
			hasOthers = true;
	}
	EXPECT_TRUE(hasDecals);
	EXPECT_FALSE(hasOthers);
}

// The split is called here on the open document and not through a saved file. With nothing in the
// world, each category still writes its map and leaves its prefab, so the top map has the same
// shape whatever it held.
TEST_F(ZmfConverterTest, EmptyCategoriesStillGetTheirMaps)
{
	CMapDoc* doc = NewDocument("maps/empty.zmap");
	const std::string gameplay = MapPath("maps/prefabs/empty/empty_gameplay.zmap");
	EXPECT_TRUE(SplitWorldIntoPrefabMaps(nullptr, doc, gameplay.c_str())) << Logged();
	// One prefab per category; the prefabs' loaded maps hang below the world as worlds of their own.
	int prefabs = 0;
	// Prefabs are counted by class, since the plain number of children would take in the loaded
	// worlds too.
	for (CMapNode* child : ZmfChildren(doc->GetWorld()))
		prefabs += child->IsKindOfMapClass("CMapPrefab") ? 1 : 0;
	EXPECT_EQ(prefabs, 6);
	EXPECT_TRUE(std::filesystem::exists(MapPath("maps/prefabs/empty/empty_audio_prefab.zmap")));
	EXPECT_TRUE(std::filesystem::exists(gameplay));
}
