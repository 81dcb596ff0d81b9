// Prefabs loading their target maps: where the loaded world hangs, the fallback to the error map for paths that leave
// the content tree, maps that fail and maps that would contain themselves, and the cases that load nothing.
#include "mapprefabtestsupport.h"

#include <mapdoclib/instances/mapprefabpaths.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/selectionset.h>
#include <mapdoclib/selection/visibilitymgr.h>

#include <filesystem>

TEST_F(MapPrefabTest, APrefabLoadsItsTargetMapBelowItsOwnWorld)
{
	CMapDoc* doc = NewDocumentInTree();
	CMapPrefab* prefab = AddPrefab("maps\\prefab_b.zmap");
	ASSERT_NE(prefab, nullptr);
	EXPECT_STREQ(prefab->GetTargetMapPath(), "maps/prefab_b.zmap");

	CMapWorld* target = prefab->GetTargetWorld();
	ASSERT_NE(target, nullptr);
	EXPECT_EQ(target->GetParent(), doc->GetWorld());
	EXPECT_NE(prefab->GetLoadedTargetRoot(), nullptr);
	CMapEntityIONode* door = Entity(target, "b_door");
	ASSERT_NE(door, nullptr);
	EXPECT_EQ(CMapPrefab::FindOwningPrefab(door), prefab);
	EXPECT_EQ(CMapPrefab::FindOwningPrefab(prefab), nullptr);
	// Nodes of the loaded map are seen through the prefab: their unique id paths start with its id.
	ASSERT_EQ(door->GetUniqueIdPath().Count(), 2);
	EXPECT_EQ(door->GetUniqueIdPath()[0], prefab->GetNodeID());
	EXPECT_STREQ(prefab->GetDescription(), "Prefab (maps/prefab_b.zmap)");
}

TEST_F(MapPrefabTest, PathsThatLeaveTheContentTreeOrFailLoadTheErrorMapWithAWarning)
{
	// A real map beside the content tree: the refused paths below name it, so only the check keeps it out.
	const std::string outsideName = std::filesystem::path(m_Folder).filename().string() + "_outside.zmap";
	const std::string outside = m_Folder + "/../" + outsideName;
	std::ofstream(outside, std::ios::binary) << prefabtest::MakeMapText("outside_door", "");
	struct Case_t
	{
		std::string m_Path;
		const char* m_pszWarning;
	};
	const Case_t cases[] = {
		{"../" + outsideName, "leaves the content tree"},
		{"maps/../../" + outsideName, "leaves the content tree"},
		{"c:/maps/prefab_b.zmap", "leaves the content tree"},
		{"maps/missing.zmap", "failed to load map"},
	};
	NewDocumentInTree();
	for (const Case_t& c : cases)
	{
		testsupport::CLogCapture log;
		CMapPrefab* prefab = AddPrefab(c.m_Path.c_str(), nullptr, "guarded");
		ASSERT_NE(prefab, nullptr);
		CMapWorld* target = prefab->GetTargetWorld();
		ASSERT_NE(target, nullptr) << c.m_Path;
		EXPECT_NE(Entity(target, "error_marker"), nullptr) << c.m_Path;
		EXPECT_EQ(Entity(target, "outside_door"), nullptr) << c.m_Path;
		// The stored text stays as given.
		EXPECT_STREQ(prefab->GetTargetMapPath(), NormalizePrefabMapPath(c.m_Path.c_str()).Get());
		EXPECT_TRUE(log.Has(c.m_pszWarning)) << log.All();
		EXPECT_TRUE(log.Has(c.m_Path.c_str())) << log.All();
		// Names are made unique in the world: the warning names the node as it is called.
		EXPECT_TRUE(log.Has((std::string("\"") + prefab->GetName() + "\"").c_str())) << log.All();
	}
	std::filesystem::remove(outside);
}

TEST_F(MapPrefabTest, WhenTheErrorMapFailsTooThePrefabStaysUnloaded)
{
	std::filesystem::remove(m_Folder + "/maps/error.zmap");
	NewDocumentInTree();
	testsupport::CLogCapture log;
	CMapPrefab* prefab = AddPrefab("maps/missing.zmap");
	ASSERT_NE(prefab, nullptr);
	EXPECT_EQ(prefab->GetTargetWorld(), nullptr);
	EXPECT_EQ(prefab->GetLoadedTargetRoot(), nullptr);
	EXPECT_TRUE(log.Has("maps/missing.zmap")) << log.All();
	EXPECT_TRUE(log.Has("stays unloaded")) << log.All();
}

TEST_F(MapPrefabTest, AMapShowingItselfThroughAnotherMapLoadsTheErrorMapUnderAThirdMap)
{
	WriteMap("loop_a.zmap", prefabtest::MakeMapText("in_a", "maps/loop_b.zmap"));
	WriteMap("loop_b.zmap", prefabtest::MakeMapText("in_b", "maps/loop_a.zmap"));
	NewDocumentInTree("c.zmap");
	testsupport::CLogCapture log;
	CMapPrefab* outer = AddPrefab("maps/loop_a.zmap");
	ASSERT_NE(outer, nullptr);
	CMapWorld* a = outer->GetTargetWorld();
	ASSERT_NE(Entity(a, "in_a"), nullptr);
	CMapPrefab* inA = NestedPrefab(a);
	ASSERT_NE(inA, nullptr);
	CMapWorld* b = inA->GetTargetWorld();
	ASSERT_NE(Entity(b, "in_b"), nullptr);
	// B's world hangs below A's world, not below the prefab: only the chain of owners leads back to A.
	EXPECT_EQ(b->GetParent(), a);
	CMapPrefab* inB = NestedPrefab(b);
	ASSERT_NE(inB, nullptr);
	CMapWorld* again = inB->GetTargetWorld();
	ASSERT_NE(again, nullptr);
	EXPECT_NE(Entity(again, "error_marker"), nullptr);
	EXPECT_EQ(Entity(again, "in_a"), nullptr);
	EXPECT_TRUE(inB->IsRecursiveTargetMap("maps/loop_a.zmap"));
	EXPECT_TRUE(inB->IsRecursiveTargetMap("maps\\LOOP_B.zmap"));
	EXPECT_FALSE(inB->IsRecursiveTargetMap("maps/prefab_b.zmap"));
	EXPECT_TRUE(log.Has("would contain itself")) << log.All();
	// A's shared world stayed where it was.
	EXPECT_EQ(a->GetParent(), m_pDoc->GetWorld());
}

TEST_F(MapPrefabTest, AChainOfDistinctMapsDeeperThanTheNestingLimitLoadsTheErrorMapAndSaysHowDeep)
{
	// deep_0 holds a prefab of deep_1, and so on: no map repeats, the chain only grows past the limit.
	const int maps = CMapPrefab::kMaxPrefabNesting + 3;
	for (int i = 0; i < maps; ++i)
	{
		const std::string next = i + 1 < maps ? "maps/deep_" + std::to_string(i + 1) + ".zmap" : "";
		WriteMap("deep_" + std::to_string(i) + ".zmap", prefabtest::MakeMapText("in_" + std::to_string(i), next));
	}
	NewDocumentInTree("c.zmap");
	testsupport::CLogCapture log;
	CMapPrefab* prefab = AddPrefab("maps/deep_0.zmap");
	int loaded = 0;
	while (prefab && Entity(prefab->GetTargetWorld(), ("in_" + std::to_string(loaded)).c_str()))
	{
		prefab = NestedPrefab(prefab->GetTargetWorld());
		++loaded;
	}
	// The document's prefab and the prefabs of the first kMaxPrefabNesting maps load; the next one is refused.
	EXPECT_EQ(loaded, CMapPrefab::kMaxPrefabNesting + 1);
	ASSERT_NE(prefab, nullptr);
	EXPECT_NE(Entity(prefab->GetTargetWorld(), "error_marker"), nullptr) << log.All();
	const std::string refused = "maps/deep_" + std::to_string(loaded) + ".zmap";
	const testsupport::LoggedLine_t* deep = log.Find("more than 32 prefabs deep");
	ASSERT_NE(deep, nullptr) << log.All();
	EXPECT_NE(deep->m_Text.find(refused), std::string::npos) << deep->m_Text;
	// Nothing repeats: no message says a map would contain itself, nor that the error map failed.
	EXPECT_FALSE(log.Has("would contain itself")) << log.All();
	EXPECT_FALSE(log.Has("stays unloaded")) << log.All();
	EXPECT_FALSE(prefab->IsRecursiveTargetMap(refused.c_str()));
}

TEST_F(MapPrefabTest, AMapShowingItselfUnderAnotherSpellingOfItsPathLoadsTheErrorMapAtOnce)
{
	// Each map holds a prefab of itself written another way: the same file, so its first nested copy is already the
	// repeat.
	const char* const spellings[] = {"maps/./spelt.zmap", "maps//spelt.zmap", "./maps/spelt.zmap", "maps/.//./spelt.zmap"};
	for (const char* spelling : spellings)
	{
		SCOPED_TRACE(spelling);
		WriteMap("spelt.zmap", prefabtest::MakeMapText("in_spelt", spelling));
		NewDocumentInTree("c.zmap");
		CMapPrefab* outer = AddPrefab("maps/spelt.zmap");
		ASSERT_NE(outer, nullptr);
		CMapWorld* first = outer->GetTargetWorld();
		ASSERT_NE(Entity(first, "in_spelt"), nullptr);
		CMapPrefab* inner = NestedPrefab(first);
		ASSERT_NE(inner, nullptr);
		EXPECT_TRUE(inner->IsRecursiveTargetMap(spelling));
		CMapWorld* again = inner->GetTargetWorld();
		ASSERT_NE(again, nullptr);
		EXPECT_NE(Entity(again, "error_marker"), nullptr);
		EXPECT_EQ(Entity(again, "in_spelt"), nullptr);
	}
}

TEST_F(MapPrefabTest, APrefabOfTheDocumentsOwnMapLoadsTheErrorMap)
{
	NewDocumentInTree("self.zmap");
	CMapPrefab* prefab = AddPrefab("maps/self.zmap");
	ASSERT_NE(prefab, nullptr);
	EXPECT_TRUE(prefab->IsRecursiveTargetMap((m_Folder + "/maps/self.zmap").c_str()));
	EXPECT_NE(Entity(prefab->GetTargetWorld(), "error_marker"), nullptr);
}

TEST_F(MapPrefabTest, NestedPrefabsLoadOnlyWhenLoadIfNestedIsOn)
{
	NewDocumentInTree();
	CMapPrefab* prefab = AddPrefab("maps/prefab_a.zmap");
	ASSERT_NE(prefab, nullptr);
	CUtlVector<CMapNode*> nested;
	CMapDoc::CollectNodesOfClass(prefab->GetTargetWorld(), "CMapPrefab", MAPNODE_FILTER_SKIP_WORLDS, &nested);
	ASSERT_EQ(nested.Count(), 2);
	auto* b = static_cast<CMapPrefab*>(nested[0]);
	auto* c = static_cast<CMapPrefab*>(nested[1]);
	EXPECT_TRUE(b->IsNested());
	EXPECT_TRUE(b->GetLoadIfNested());
	EXPECT_FALSE(c->GetLoadIfNested());
	EXPECT_NE(Entity(b->GetTargetWorld(), "b_door"), nullptr);
	EXPECT_EQ(c->GetTargetWorld(), nullptr);
	EXPECT_FALSE(c->IsEditable());
	// Switching it on loads it at once.
	c->SetLoadIfNested(true);
	EXPECT_NE(Entity(c->GetTargetWorld(), "c_door"), nullptr);
	// The prefab in the document is not nested: the option does not hold it back.
	EXPECT_FALSE(prefab->IsNested());
}

TEST_F(MapPrefabTest, NothingLoadsWithoutAWorldOrInADocumentThatLoadsNoPrefabs)
{
	NewDocumentInTree("c.zmap", 4);
	CMapPrefab* prefab = AddPrefab("maps/prefab_b.zmap");
	ASSERT_NE(prefab, nullptr);
	EXPECT_EQ(prefab->GetTargetWorld(), nullptr);

	m_pDoc.reset();
	NewDocumentInTree("d.zmap");
	CMapPrefab* loose = MakePrefab("maps/prefab_b.zmap");
	loose->LoadTargetMap();
	EXPECT_EQ(loose->GetTargetWorld(), nullptr);
	m_pDoc->AddObject(loose);
	EXPECT_NE(loose->GetTargetWorld(), nullptr);
}

TEST_F(MapPrefabTest, ChangingThePathReleasesTheOldMapAndLoadsTheNewOne)
{
	NewDocumentInTree();
	CMapPrefab* prefab = AddPrefab("maps/prefab_b.zmap");
	ASSERT_NE(prefab, nullptr);
	CMapWorld* first = prefab->GetTargetWorld();
	ASSERT_NE(Entity(first, "b_door"), nullptr);
	const int openFile = GetMapFileManager().FindOpenFile("maps/prefab_b.zmap");
	EXPECT_GE(openFile, 0);

	// Equal paths (case, slashes) change nothing.
	EXPECT_FALSE(prefab->SetTargetMapPath("MAPS\\prefab_b.zmap"));
	EXPECT_EQ(prefab->GetTargetWorld(), first);

	prefab->SetTargetMapPathAndReload("maps/prefab_c.zmap");
	EXPECT_NE(Entity(prefab->GetTargetWorld(), "c_door"), nullptr);
	EXPECT_EQ(GetMapFileManager().FindOpenFile("maps/prefab_b.zmap"), -1);
	EXPECT_EQ(m_pDoc->GetWorld()->GetChildWorlds().Count(), 1);
}

TEST_F(MapPrefabTest, LoadingADocumentGathersTheStrayHiddenNodesOfItsPrefabsMapsInThoseMaps)
{
	{
		CMapDoc source(nullptr, 3, 0);
		ASSERT_TRUE(source.NewMap((m_Folder + "/maps/strays.zmap").c_str()));
		CMapEntity* lamp = CMapEntity::CreateNode(source.GetFileId(), "lamp", __FILE__, __LINE__);
		ASSERT_NE(lamp, nullptr);
		lamp->SetClassName("prop_door", false);
		source.AddObject(lamp);
		CVisibilityMgr::GetForWorld(source.GetWorld())->SetHiddenFlags(lamp, VISIBILITY_HIDDEN_AUTO);
		ASSERT_EQ(GetMapFileManager().SaveMapFile(&source, 1, nullptr, false), MAP_FILE_SAVE_OK);
	}
	CMapDoc* doc = NewDocumentInTree("outer.zmap");
	ASSERT_NE(AddPrefab("maps/strays.zmap")->GetTargetWorld(), nullptr);
	ASSERT_EQ(GetMapFileManager().SaveMapFile(doc, 1, nullptr, false), MAP_FILE_SAVE_OK);
	const std::string path = MapPath("maps/outer.zmap");
	m_pDoc.reset();
	GetMapFileManager().RemoveAllOpenFiles();

	m_pDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(m_pDoc->LoadMap(path.c_str()));
	CMapPrefab* prefab = NestedPrefab(m_pDoc->GetWorld());
	ASSERT_NE(prefab, nullptr);
	CMapWorld* inner = prefab->GetTargetWorld();
	ASSERT_NE(inner, nullptr);
	CMapRootElement* innerRoot = prefab->GetLoadedTargetRoot();
	ASSERT_NE(innerRoot, nullptr);
	CMapSelectionSet* set = innerRoot->GetSelectionSetManager()->FindSelectionSet("Old Auto Hidden", nullptr);
	ASSERT_NE(set, nullptr) << "the set is made in the prefab's own map";
	ASSERT_NE(set->GetSelectionData(), nullptr);
	CUtlVector<CMapNode*> members;
	set->GetSelectionData()->GetObjects(&members);
	ASSERT_EQ(members.Count(), 1);
	EXPECT_STREQ(members[0]->GetName(), "lamp");
	EXPECT_EQ(CVisibilityMgr::GetForWorld(inner)->GetHiddenFlags(members[0]), VISIBILITY_HIDDEN);
	EXPECT_EQ(m_pDoc->GetRootElement()->GetSelectionSetManager()->FindSelectionSet("Old Auto Hidden", nullptr),
		nullptr)
		<< "the document's own map has no such node";
}

TEST_F(MapPrefabTest, TheDocumentsHistoryRecordsNothingOfANodeInAPrefabsMap)
{
	CMapDoc* doc = NewDocumentInTree();
	doc->Activate(1);
	CMapPrefab* prefab = AddPrefab("maps/prefab_a.zmap");
	CMapWorld* inner = prefab->GetTargetWorld();
	ASSERT_NE(inner, nullptr);
	ASSERT_GT(inner->GetChildCount(), 0);
	CMapNode* innerNode = inner->GetChild(0);
	ASSERT_NE(innerNode, nullptr);
	CMapRootElement* innerRoot = prefab->GetLoadedTargetRoot();
	ASSERT_NE(innerRoot, nullptr);

	CHistory* history = GetActiveHistory();
	ASSERT_EQ(history, doc->GetRootElement()->GetPrimaryHistory());
	ASSERT_TRUE(history->IsRecording());
	history->BeginNamedChange(nullptr, "edit");
	const int before = history->GetGroup(history->GetGroupCount() - 1)->GetRecordCount();
	history->MarkModified(innerNode, 1);
	history->MarkCreated(innerNode, 1);
	EXPECT_EQ(history->GetGroup(history->GetGroupCount() - 1)->GetRecordCount(), before)
		<< "the node belongs to the prefab's map and its history";

	// The prefab's own history takes it.
	CHistory* own = innerRoot->GetPrimaryHistory();
	ASSERT_NE(own, nullptr);
	own->SetEnabled(true);
	own->BeginNamedChange(nullptr, "inner edit");
	ASSERT_GT(own->GetGroupCount(), 0);
	const int ownBefore = own->GetGroup(own->GetGroupCount() - 1)->GetRecordCount();
	own->MarkModified(innerNode, 0);
	EXPECT_EQ(own->GetGroup(own->GetGroupCount() - 1)->GetRecordCount(), ownBefore + 1);

	// Closing the document frees the prefab's map node by node: the prefab's history, which holds one of them,
	// goes before them (the sanitizer build sees a history that outlived its nodes).
	m_pDoc.reset();
	EXPECT_EQ(GetActiveHistory(), GetDefaultHistory());
}

TEST_F(MapPrefabTest, ADocumentWithNestedNodesEntitiesAndPrefabsOfOneMapUnloadsCleanly)
{
	// Closing a document frees its file's nodes one by one in no tree order: children before or after their parents,
	// entities before or after their world, the copies the second prefab took of the first prefab's map among them.
	for (const bool bake : {false, true})
	{
		CMapDoc* doc = NewDocumentInTree();
		doc->Activate(1);
		CMapNode* group = AddNode("group");
		ASSERT_NE(group, nullptr);
		CMapNode* inner = AddNode("inner", group);
		ASSERT_NE(AddNode("relay", inner, "CMapGameDataNode"), nullptr);
		ASSERT_NE(AddNode("crate", group, "CMapGameDataNode"), nullptr);
		CMapPrefab* first = AddPrefab("maps/prefab_a.zmap", nullptr, "first");
		CMapPrefab* second = AddPrefab("maps/prefab_a.zmap", inner, "second");
		ASSERT_TRUE(first && second);
		ASSERT_NE(first->GetTargetWorld(), nullptr);
		ASSERT_NE(second->GetTargetWorld(), nullptr);
		EXPECT_NE(first->GetTargetWorld(), second->GetTargetWorld()) << "each prefab has its own copy of the map";
		if (bake)
			doc->BakeInstances(0, 0);
		m_pDoc.reset();
		EXPECT_EQ(GetMapFileManager().GetOpenFileCount(), 0) << "bake " << bake;
	}
}

TEST_F(MapPrefabTest, AMapFileThatCannotBeReadOrHoldsNoWorldLoadsTheErrorMap)
{
	const std::string whole = prefabtest::MakeMapText("damaged_door", "");
	struct Case_t
	{
		const char* m_pszName;
		std::string m_Text;
	};
	const Case_t cases[] = {
		{"empty.zmap", ""},
		{"truncated.zmap", whole.substr(0, whole.size() / 2)},
		{"garbage.zmap", std::string("\x01\x02\xff\xfe not a map at all {{{ [[[", 30)},
		{"header_only.zmap", "<!-- dmx encoding keyvalues2 4 format zmap 40 -->\n"},
		{"no_world.zmap", "<!-- dmx encoding keyvalues2 4 format zmap 40 -->\n\"CMapRootElement\"\n{\n"
						  "\t\"editorversion\" \"int\" \"400\"\n}\n"},
		{"world_not_a_world.zmap", "<!-- dmx encoding keyvalues2 4 format zmap 40 -->\n\"CMapRootElement\"\n{\n"
								   "\t\"editorversion\" \"int\" \"400\"\n\t\"world\" \"DmElement\"\n\t{\n\t}\n}\n"},
	};
	NewDocumentInTree();
	for (const Case_t& c : cases)
	{
		WriteMap(c.m_pszName, c.m_Text);
		testsupport::CLogCapture log;
		CMapPrefab* prefab = AddPrefab((std::string("maps/") + c.m_pszName).c_str(), nullptr, "damaged");
		ASSERT_NE(prefab, nullptr) << c.m_pszName;
		CMapWorld* target = prefab->GetTargetWorld();
		ASSERT_NE(target, nullptr) << c.m_pszName;
		EXPECT_NE(Entity(target, "error_marker"), nullptr) << c.m_pszName;
		EXPECT_EQ(Entity(target, "damaged_door"), nullptr) << c.m_pszName << ": nothing of the damaged file is shown";
		EXPECT_TRUE(log.Has("failed to load map")) << c.m_pszName << ": " << log.All();
		EXPECT_TRUE(log.Has(c.m_pszName)) << log.All();
		EXPECT_STREQ(prefab->GetTargetMapPath(), (std::string("maps/") + c.m_pszName).c_str())
			<< "the path stays for a repaired file";
	}
}
