// Prefabs made from nodes of a document: the prefab's new map holds copies of the nodes with everything they own.
#include "mapprefabtestsupport.h"

#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/objectselectionset.h>
#include <mapdoclib/selection/visibilitymgr.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// The header line of a DMX file, up to its first line end.
std::string HeaderLine(const std::string& path)
{
	std::string line;
	// A file that cannot be opened leaves the line empty, so a caller that looks for a header
	// prefix fails its check instead of crashing.
	if (std::FILE* f = std::fopen(path.c_str(), "rb"))
	{
		// The read also stops at 200 characters, because a binary file without an early line end
		// would otherwise be read in full.
		for (int c = std::fgetc(f); c != EOF && c != '\n' && line.size() < 200; c = std::fgetc(f))
			line += char(c);
		std::fclose(f);
	}
	return line;
}

// The stored sets of the map the node belongs to: the document's, or for a node of a prefab's map that map's own.
CSelectionSetManager* SetsOf(CMapNode* node)
{
	CMapWorld* world = node->GetWorldIncludingSelf();
	// The world is asked who refers to it, since the walk starts from a node and has no root at
	// hand. Several attributes may refer to one world; the one that counts is named "world" and is
	// owned by a CMapRootElement. A node without a world skips the loop and gives null.
	for (const DmAttributeReference_t* ref = world ? g_pDataModel->FirstAttributeReference(world->GetHandle()) : nullptr;
		 ref; ref = g_pDataModel->NextAttributeReference(ref))
	{
		CDmAttribute* attribute = g_pDataModel->GetAttributeOfReference(ref);
		auto* root = attribute ? dynamic_cast<CMapRootElement*>(attribute->GetOwner()) : nullptr;
		if (root && std::string(attribute->GetName()) == "world")
			return root->GetSelectionSetManager();
	}
	return nullptr;
}

// The names of the sets holding the node, each as its chain below the root set ("outer/inner").
std::vector<std::string> SetChainsOf(CMapNode* node)
{
	std::vector<std::string> chains;
	CSelectionSetManager* manager = SetsOf(node);
	if (!manager)
		return chains;
	CUtlVector<CMapSelectionSet*> sets;
	manager->CollectSetsContainingObject(node, &sets);
	for (CMapSelectionSet* set : sets)
	{
		std::string chain;
		// Climbs from the set to the root set and puts each parent's name in front: "inner" first,
		// then "outer/inner". The root set itself is left out, so a set directly below it gives
		// just its own name.
		for (CMapSelectionSet* s = set; s && s != manager->GetRootSelectionSet(); s = s->GetParentSet())
			chain = chain.empty() ? std::string(s->GetName()) : std::string(s->GetName()) + "/" + chain;
		chains.push_back(chain);
	}
	// Sorted so that the tests can compare whole lists without relying on the order in which the
	// sets were collected.
	std::sort(chains.begin(), chains.end());
	return chains;
}

CMapEntity* AddDoor(CMapDoc* doc, const char* name)
{
	CMapEntity* door = CMapEntity::CreateNode(doc->GetFileId(), "", __FILE__, __LINE__);
	door->SetClassName("prop_door", false);
	door->SetKeyValue("targetname", name);
	doc->AddObject(door, nullptr);
	return door;
}

// Without a node the set is created with no selection, to serve as a parent for other sets;
// without a parent set, null is passed on and the tests expect the set directly below the root.
CMapSelectionSet* StoreSet(CMapDoc* doc, const char* name, CMapSelectionSet* parent, CMapNode* node)
{
	CSelectionSetManager* manager = doc->GetRootElement()->GetSelectionSetManager();
	if (!node)
		return manager->CreateStoredSelectionSet(name, nullptr, parent);
	CObjectSelectionSet one(node);
	return manager->CreateStoredSelectionSet(name, &one, parent);
}
} // namespace

TEST_F(MapPrefabTest, APrefabMadeFromNodesSavesItsEntitiesWithTheirKeys)
{
	CMapDoc* doc = NewDocumentInTree();
	CMapEntity* door = CMapEntity::CreateNode(doc->GetFileId(), "", __FILE__, __LINE__);
	door->SetClassName("prop_door", false);
	door->SetKeyValue("targetname", "made_door");
	door->SetKeyValue("skin", "3");
	doc->AddObject(door, nullptr);

	CUtlVector<CMapNode*> nodes;
	nodes.AddToTail(door);
	CMapPrefab* prefab = doc->CreatePrefabFromNodes("maps/made.zmap", nodes, false);
	ASSERT_NE(prefab, nullptr);
	// Saved in the map format's default encoding.
	EXPECT_EQ(HeaderLine(m_Folder + "/maps/made.zmap").rfind("<!-- dmx encoding binary ", 0), 0u)
	    << HeaderLine(m_Folder + "/maps/made.zmap");
	// Closing the document and dropping the open files makes the load below read the file from
	// disk instead of finding the map still open. The prefab and door pointers must not be used
	// after this.
	m_pDoc.reset();
	GetMapFileManager().RemoveAllOpenFiles();

	// The map the prefab wrote, read back on its own: the copy keeps its class and keys.
	m_pDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(m_pDoc->LoadMap((m_Folder + "/maps/made.zmap").c_str()));
	CMapEntityIONode* copy = Entity(m_pDoc->GetWorld(), "made_door");
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(prefabtest::EntityKeyText(copy, "classname"), "prop_door");
	EXPECT_EQ(prefabtest::EntityKeyText(copy, "skin"), "3");
}

TEST_F(MapPrefabTest, APrefabMadeFromNodesKeepsTheirSelectionSetsInItsOwnMap)
{
	CMapDoc* doc = NewDocumentInTree();
	CMapEntity* door = AddDoor(doc, "set_door");
	CMapEntity* loose = AddDoor(doc, "loose_door");
	// The door is put in a nested set and in a top-level one, so both the chain of parents and
	// membership in more than one set have to survive the copy.
	CMapSelectionSet* outer = StoreSet(doc, "outer", nullptr, nullptr);
	StoreSet(doc, "inner", outer, door);
	StoreSet(doc, "flat", nullptr, door);

	CUtlVector<CMapNode*> nodes;
	nodes.AddToTail(door);
	nodes.AddToTail(loose);
	CMapPrefab* prefab = doc->CreatePrefabFromNodes("maps/sets.zmap", nodes, false);
	ASSERT_NE(prefab, nullptr);
	CMapWorld* world = prefab->GetTargetWorld();
	ASSERT_NE(world, nullptr);
	CMapEntityIONode* copy = Entity(world, "set_door");
	CMapEntityIONode* looseCopy = Entity(world, "loose_door");
	ASSERT_NE(copy, nullptr);
	ASSERT_NE(looseCopy, nullptr);
	ASSERT_NE(SetsOf(copy), nullptr);
	// If both lookups gave the same manager, the chains below could come from the document's sets
	// and would prove nothing about the prefab's map.
	ASSERT_NE(SetsOf(copy), SetsOf(prefab)) << "the prefab's map has sets of its own";
	EXPECT_EQ(SetChainsOf(copy), std::vector<std::string>({"flat", "outer/inner"}))
		<< "the copy stands in the same-named chains of sets of the prefab's map";
	EXPECT_TRUE(SetChainsOf(looseCopy).empty()) << "a node in no set brings none";
}

TEST_F(MapPrefabTest, CopiesInTheSameMapJoinTheSetsOfTheirInputsWithTheirHiddenState)
{
	CMapDoc* doc = NewDocumentInTree();
	CMapEntity* door = AddDoor(doc, "shown_door");
	CMapEntity* hidden = AddDoor(doc, "hidden_door");
	CMapSelectionSet* outer = StoreSet(doc, "outer", nullptr, nullptr);
	StoreSet(doc, "inner", outer, door);
	StoreSet(doc, "both", nullptr, hidden);
	CVisibilityMgr* visibility = CVisibilityMgr::GetForWorld(doc->GetWorld());
	ASSERT_NE(visibility, nullptr);
	visibility->SetHiddenFlags(hidden, 1);

	struct Case_t
	{
		int m_nFlags;
		bool m_bJoins;
	};
	// The two cases differ only in MAPDOC_CLONE_SELECTION_SETS. With MAPDOC_CLONE_HIDDEN alone the
	// copy of the hidden door is expected in no set and with hidden bit 0; with both flags it is
	// in "both" with bit 1.
	for (const Case_t& c : {Case_t{MAPDOC_CLONE_HIDDEN, false},
			 Case_t{MAPDOC_CLONE_HIDDEN | MAPDOC_CLONE_SELECTION_SETS, true}})
	{
		CUtlVector<CMapNode*> inputs;
		inputs.AddToTail(door);
		inputs.AddToTail(hidden);
		CUtlVector<CMapNode*> copies;
		CMapDoc::CloneObjects(doc, inputs, c.m_nFlags, nullptr, nullptr, &copies);
		// The checks below go by position: copies[0] belongs to the shown door and copies[1] to
		// the hidden one, in the order of the inputs.
		ASSERT_EQ(copies.Count(), 2);
		const std::vector<std::string> none;
		EXPECT_EQ(SetChainsOf(copies[0]), c.m_bJoins ? std::vector<std::string>({"outer/inner"}) : none)
			<< "flags " << c.m_nFlags;
		EXPECT_EQ(SetChainsOf(copies[1]), c.m_bJoins ? std::vector<std::string>({"both"}) : none)
			<< "flags " << c.m_nFlags;
		EXPECT_EQ(visibility->GetHiddenFlags(copies[1]) & 1, c.m_bJoins ? 1 : 0)
			<< "the hidden state goes with the sets; flags " << c.m_nFlags;
		EXPECT_EQ(visibility->GetHiddenFlags(copies[0]), 0) << "a shown input leaves its copy shown";
	}
	EXPECT_EQ(SetChainsOf(door), std::vector<std::string>({"outer/inner"})) << "the inputs keep their sets";
}

TEST_F(MapPrefabTest, APrefabWhoseMapCannotBeMadeLeavesNoRecordAndIsReportedGone)
{
	CMapDoc* doc = NewDocumentInTree();
	doc->Activate(1);
	CHistory* history = GetActiveHistory();
	// With a history that is not recording, the equal counts below would hold trivially.
	ASSERT_TRUE(history->IsRecording());
	history->BeginNamedChange(nullptr, "prefabs");
	// This first prefab has to succeed and come before the counts are taken: it opens the map that
	// the second call collides with, and its own record and child are then part of the baseline.
	ASSERT_NE(doc->CreateNewPrefab("maps/taken.zmap", nullptr), nullptr);
	// Sums over all groups, so a record left in any group shows, not just one in the newest.
	auto recordCount = [history] {
		int count = 0;
		for (int g = 0; g < history->GetGroupCount(); ++g)
			count += history->GetGroup(g)->GetRecordCount();
		return count;
	};
	const int before = recordCount();
	const int children = doc->GetWorld()->GetChildCount();
	// Drops the lines of the first prefab, so that the journal checks see only the failed attempt:
	// exactly one arrival and one removal.
	m_Journal.m_Lines.clear();

	// The map is open already, so the second prefab cannot have it made for it.
	EXPECT_EQ(doc->CreateNewPrefab("maps/taken.zmap", nullptr), nullptr);
	EXPECT_EQ(recordCount(), before) << "the history keeps nothing of a prefab that was destroyed";
	EXPECT_EQ(doc->GetWorld()->GetChildCount(), children);
	EXPECT_EQ(m_Journal.Only("added"), std::vector<std::string>({"added "}));
	EXPECT_EQ(m_Journal.Only("removed"), std::vector<std::string>({"removed "}))
		<< "whoever heard of the prefab's arrival hears of its going";
}
