// Loading a map into a document: what happens before the file is read.
#include "mapdoctestsupport.h"
#include "mapmeshtestsupport.h"

#include <datamodel/dmelementframework.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapdocutilities.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/objectselectionset.h>
#include <mapdoclib/selection/visibilitymgr.h>
#include <testsupport/materialmod.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Notes, each time the element framework resolves its changes, whether the watched document was loading then and
// whether it had its map yet.
class CResolveWatcher final : public IDmElementFrameworkListener
{
public:
	// Keeps a bare pointer, so the document must outlive the watcher's time as a registered
	// listener.
	explicit CResolveWatcher(const CMapDoc* doc) : m_pDoc(doc) {}
	void OnChangesResolved() override
	{
		// The state is copied at the moment of the call; asking the document after the load would
		// only show how it ended up.
		m_Resolves.push_back(Resolve_t{m_pDoc->IsLoading(), m_pDoc->GetRootElement() != nullptr});
	}

	struct Resolve_t
	{
		bool m_bLoading;
		bool m_bHasMap;
	};
	const CMapDoc* m_pDoc;
	std::vector<Resolve_t> m_Resolves;
};
} // namespace

// Leaves an edit pending, loads a map and looks at the first resolve the load causes. That resolve
// must fall inside the load but before the document has its root element, so that old edits are
// not mixed with the elements that come from the file.
TEST_F(MapDocTest, PendingFrameworkChangesAreResolvedBeforeTheFileIsRead)
{
	NewDocument("stored.zmap");
	const std::string path = MapPath("stored.zmap");
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
	// The saving document is closed here, so the load below goes into a separate, fresh one.
	m_pDoc.reset();
	ASSERT_NE(g_pDmElementFramework, nullptr);
	ASSERT_EQ(g_pDmElementFramework->GetPhase(), DM_PHASE_EDITING);

	// An edit made before the load is still pending in the framework.
	CDmElement* pending = NewElement("DmElement", "pending");
	pending->SetValue<int>("value", 1);

	CMapDoc doc(nullptr, 3, 0);
	CResolveWatcher watcher(&doc);
	// Registered only around the load, so each noted resolve belongs to it. The removal comes
	// before the assertions because a failed ASSERT returns at once, and the framework would then
	// keep a pointer to a watcher that is gone from the stack.
	g_pDmElementFramework->AddListener(&watcher);
	const bool loaded = doc.LoadMap(path.c_str());
	g_pDmElementFramework->RemoveListener(&watcher);
	ASSERT_TRUE(loaded);

	ASSERT_FALSE(watcher.m_Resolves.empty());
	// Only the first resolve is checked for its state: later ones in the same load may well find
	// the map in place.
	EXPECT_TRUE(watcher.m_Resolves.front().m_bLoading);
	EXPECT_FALSE(watcher.m_Resolves.front().m_bHasMap) << "resolved before the map arrived";
	EXPECT_EQ(g_pDmElementFramework->GetPhase(), DM_PHASE_EDITING);
	const CUtlVector<DmElementHandle_t>& changed = g_pDmElementFramework->GetChangedElements();
	for (DmElementHandle_t handle : changed)
		EXPECT_NE(handle, pending->GetHandle()) << "the edit from before the load is no longer pending";
}

namespace
{
// Searches the whole tree below the world, not just its direct children, and returns the first
// node of that name, or null if there is none.
CMapNode* FindLoadedChildByName(CMapWorld* world, const char* name)
{
	CMapNodeIterator it;
	for (CMapNode* node = world->FirstDescendant(it); node; node = CMapNode::NextDescendant(it))
	{
		if (std::strcmp(node->GetName(), name) == 0)
			return node;
	}
	return nullptr;
}

// Gives an empty list for a null set or one without selection data, so a caller that must tell a
// missing set from an empty one checks the pointer first. The names are sorted to keep the
// comparisons independent of the order in which the set holds its nodes.
std::vector<std::string> NamesInStoredSet(CMapSelectionSet* set)
{
	std::vector<std::string> names;
	if (!set || !set->GetSelectionData())
		return names;
	CUtlVector<CMapNode*> nodes;
	set->GetSelectionData()->GetObjects(&nodes);
	for (CMapNode* node : nodes)
		names.emplace_back(node->GetName());
	std::sort(names.begin(), names.end());
	return names;
}

// Saves the document to its file, closes it and loads the file into a new document in its place.
bool SaveCloseAndLoadAgain(std::unique_ptr<CMapDoc>& doc, const std::string& path)
{
	// A failed save returns before anything is closed, so the caller still has its old document.
	if (GetMapFileManager().SaveMapFile(doc.get(), 1, nullptr, false) != MAP_FILE_SAVE_OK)
		return false;
	// From here on, pointers to nodes, worlds or managers of the old document are dangling;
	// callers fetch them again from the new one. The open files are dropped as well, before the
	// new document loads the same path.
	doc.reset();
	GetMapFileManager().RemoveAllOpenFiles();
	doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	return doc->LoadMap(path.c_str());
}

// The node as the only one of a top-level stored set of that name.
void PutInStoredSet(CMapDoc* doc, CMapNode* node, const char* setName)
{
	// The selection is only a carrier for one node and ends with this function; the stored set
	// takes its items over in the call below.
	CObjectSelectionSet only(node);
	doc->GetRootElement()->GetSelectionSetManager()->GetOrCreateSelectionSet(setName, nullptr)
		->AddItemsFromSelection(&only, SELECTION_MODE_ADD, 0);
}
} // namespace

// Covers each combination of hidden bits and set membership. "lost" is hidden and in no set, so it
// goes to lost_hidden_nodes; "kept" is hidden too, but already in "mine", so it is left alone.
// "automatic" has only the automatic bit and goes to Old Auto Hidden, while "both" has the two
// bits and lands in both sets.
TEST_F(MapDocTest, LoadingGathersHiddenNodesOutsideEverySetAndOldAutoHiddenNodesIntoSets)
{
	CMapDoc* doc = NewDocument("hidden.zmap");
	CMapNode* lost = AddNode("lost");
	CMapNode* kept = AddNode("kept");
	CMapNode* automatic = AddNode("automatic");
	CMapNode* both = AddNode("both");
	AddNode("shown");
	CVisibilityMgr* visibility = CVisibilityMgr::GetForWorld(doc->GetWorld());
	ASSERT_NE(visibility, nullptr);
	visibility->SetHiddenFlags(lost, VISIBILITY_HIDDEN);
	visibility->SetHiddenFlags(kept, VISIBILITY_HIDDEN);
	visibility->SetHiddenFlags(automatic, VISIBILITY_HIDDEN_AUTO);
	visibility->SetHiddenFlags(both, VISIBILITY_HIDDEN | VISIBILITY_HIDDEN_AUTO);
	PutInStoredSet(doc, kept, "mine");
	ASSERT_TRUE(SaveCloseAndLoadAgain(m_pDoc, MapPath("hidden.zmap")));
	CMapWorld* world = m_pDoc->GetWorld();
	ASSERT_NE(world, nullptr);
	CSelectionSetManager* sets = m_pDoc->GetRootElement()->GetSelectionSetManager();
	CMapSelectionSet* root = sets->GetRootSelectionSet();
	CMapSelectionSet* lostSet = sets->FindSelectionSet("lost_hidden_nodes", nullptr);
	CMapSelectionSet* autoSet = sets->FindSelectionSet("Old Auto Hidden", nullptr);
	ASSERT_NE(lostSet, nullptr);
	ASSERT_NE(autoSet, nullptr);
	EXPECT_EQ(lostSet->GetParentSet(), root);
	EXPECT_EQ(autoSet->GetParentSet(), root);
	EXPECT_EQ(NamesInStoredSet(lostSet), std::vector<std::string>({"both", "lost"}));
	EXPECT_EQ(NamesInStoredSet(autoSet), std::vector<std::string>({"automatic", "both"}));
	// The value is 3 when both sets had to be made, as here, and 0 when neither was, as in the
	// next test.
	EXPECT_EQ(m_pDoc->GetHiddenStateConversionFlags(), 3);
	EXPECT_EQ(m_pDoc->GetRootElement()->GetPrimaryHistory()->GetGroupCount(), 0) << "a map just loaded has nothing to undo";

	// The old automatic bit becomes the plain hidden bit; nothing else changes.
	CVisibilityMgr* loaded = CVisibilityMgr::GetForWorld(world);
	ASSERT_NE(loaded, nullptr);
	const std::pair<const char*, int> expected[] = {{"lost", VISIBILITY_HIDDEN}, {"kept", VISIBILITY_HIDDEN},
		{"automatic", VISIBILITY_HIDDEN}, {"both", VISIBILITY_HIDDEN}, {"shown", 0}};
	for (const auto& [name, bits] : expected)
	{
		CMapNode* node = FindLoadedChildByName(world, name);
		ASSERT_NE(node, nullptr) << name;
		EXPECT_EQ(loaded->GetHiddenFlags(node), bits) << name;
	}
}

// The counterpart of the test above: the one hidden node already belongs to a stored set and no
// node has the automatic bit, so the load must add no sets and leave "mine" as it was.
TEST_F(MapDocTest, LoadingAMapWithoutStrayHiddenNodesMakesNoHiddenNodeSets)
{
	CMapDoc* doc = NewDocument("tidy.zmap");
	CMapNode* kept = AddNode("kept");
	AddNode("shown");
	CVisibilityMgr::GetForWorld(doc->GetWorld())->SetHiddenFlags(kept, VISIBILITY_HIDDEN);
	PutInStoredSet(doc, kept, "mine");
	ASSERT_TRUE(SaveCloseAndLoadAgain(m_pDoc, MapPath("tidy.zmap")));
	CSelectionSetManager* sets = m_pDoc->GetRootElement()->GetSelectionSetManager();
	EXPECT_EQ(sets->FindSelectionSet("lost_hidden_nodes", nullptr), nullptr);
	EXPECT_EQ(sets->FindSelectionSet("Old Auto Hidden", nullptr), nullptr);
	EXPECT_EQ(NamesInStoredSet(sets->FindSelectionSet("mine", nullptr)), std::vector<std::string>({"kept"}));
	EXPECT_EQ(m_pDoc->GetHiddenStateConversionFlags(), 0);
	EXPECT_EQ(m_pDoc->GetRootElement()->GetPrimaryHistory()->GetGroupCount(), 0) << "a map just loaded has nothing to undo";
}

TEST_F(MapDocTest, NavigationNodesAddedOrCopiedAfterALoadTakeNumbersTheMapDoesNotHold)
{
	CMapDoc* doc = NewDocument("nodes.zmap");
	// The largest number is deliberately neither first nor last, so a counter taken from either
	// end of the list would give 6 or 3 instead of 10.
	for (const char* number : {"5", "9", "2"})
	{
		CMapEntity* node = CMapEntity::CreateNode(doc->GetFileId(), "", __FILE__, __LINE__);
		node->SetClassName("info_node", false);
		node->SetKeyValue("nodeid", number);
		doc->AddObject(node);
	}
	ASSERT_TRUE(SaveCloseAndLoadAgain(m_pDoc, MapPath("nodes.zmap")));
	CMapWorld* world = m_pDoc->GetWorld();
	ASSERT_NE(world, nullptr);
	// One above the largest loaded number: max(5, 9, 2) + 1 = 10. The gaps below 9 are not filled.
	EXPECT_EQ(world->GetNextInfoNodeNumber(), 10);

	CMapEntity* added = CMapEntity::CreateNode(m_pDoc->GetFileId(), "", __FILE__, __LINE__);
	// No "nodeid" is set here, so the number checked below can only come from adding the node to
	// the document. The class differs from that of the loaded nodes, yet it draws on the same
	// counter.
	added->SetClassName("info_node_air", false);
	m_pDoc->AddObject(added);
	EXPECT_STREQ(added->GetKeyValue("nodeid"), "10");

	CUtlVector<CMapNode*> inputs, copies;
	inputs.AddToTail(added);
	CMapDoc::CloneObjects(m_pDoc.get(), inputs, 0, nullptr, nullptr, &copies);
	ASSERT_EQ(copies.Count(), 1);
	ASSERT_NE(copies[0]->AsMapEntity(), nullptr);
	// The source holds 10, so a plain copy of its keys would repeat that number; the clone must
	// take the next one instead.
	EXPECT_STREQ(copies[0]->AsMapEntity()->GetKeyValue("nodeid"), "11");
}

// The next number would normally be the largest plus one, but 2147483647 + 1 does not fit an int32
// and could turn negative. The counter has to stay at the limit instead, both after the load and
// after another node is added.
TEST_F(MapDocTest, ALoadedNavigationNodeNumberAtTheLargestIntLeavesTheCounterThereWithoutWrapping)
{
	// "99999999999" reads as the largest int32 too: the number text saturates.
	CMapDoc* doc = NewDocument("fullnodes.zmap");
	for (const char* number : {"2147483647", "99999999999", "3"})
	{
		CMapEntity* node = CMapEntity::CreateNode(doc->GetFileId(), "", __FILE__, __LINE__);
		node->SetClassName("info_node", false);
		node->SetKeyValue("nodeid", number);
		doc->AddObject(node);
	}
	ASSERT_TRUE(SaveCloseAndLoadAgain(m_pDoc, MapPath("fullnodes.zmap")));
	CMapWorld* world = m_pDoc->GetWorld();
	ASSERT_NE(world, nullptr);
	EXPECT_EQ(world->GetNextInfoNodeNumber(), std::numeric_limits<int32>::max());

	CMapEntity* added = CMapEntity::CreateNode(m_pDoc->GetFileId(), "", __FILE__, __LINE__);
	added->SetClassName("info_node_air", false);
	m_pDoc->AddObject(added);
	// At the limit there is no higher number to give, so the added node gets the same number as a
	// loaded one; numbers are unique only below it.
	EXPECT_STREQ(added->GetKeyValue("nodeid"), "2147483647");
	EXPECT_EQ(world->GetNextInfoNodeNumber(), std::numeric_limits<int32>::max());
}

namespace
{
// Returns the file's raw bytes, or an empty string if it can't be opened. Searches for text that
// must be absent would succeed on an empty string, so a caller also looks for something that must
// be there.
std::string ReadSavedMapText(const std::string& path)
{
	std::string text;
	if (std::FILE* f = std::fopen(path.c_str(), "rb"))
	{
		char buffer[4096];
		for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), f)) > 0;)
			text.append(buffer, n);
		std::fclose(f);
	}
	return text;
}
} // namespace

// Hides a group, its child and an unrelated node, then removes the group under a recording
// history. The removed nodes stay alive for an undo, so the hidden states can't rely on their
// destruction to lose the entries; leaving the world has to drop them.
TEST_F(MapDocTest, ANodeLeavingItsWorldLeavesTheHiddenStatesOfItsMapAndIsNotSavedWithThem)
{
	CMapDoc* doc = NewDocument("leaving.zmap");
	// Activated before the history is fetched, since GetActiveHistory takes no document and the
	// test needs one that is recording.
	doc->Activate(1);
	CHistory* history = GetActiveHistory();
	ASSERT_TRUE(history->IsRecording());
	CMapNode* group = AddNode("crates", nullptr, "CMapGroup");
	CMapNode* inner = AddNode("inner_crate", group);
	CMapNode* kept = AddNode("kept_crate");
	CVisibilityMgr* visibility = CVisibilityMgr::GetForWorld(doc->GetWorld());
	ASSERT_NE(visibility, nullptr);
	visibility->SetHiddenFlags(group, VISIBILITY_HIDDEN);
	visibility->SetHiddenFlags(inner, VISIBILITY_HIDDEN);
	visibility->SetHiddenFlags(kept, VISIBILITY_HIDDEN);
	ASSERT_EQ(visibility->GetEntryCount(), 3);

	// The history keeps the removed nodes alive for an undo; the map's hidden states no longer name them.
	history->BeginNamedChange(nullptr, "remove crates");
	doc->RemoveObject(group, MAPDOC_REMOVE_DEFAULT);
	ASSERT_TRUE(IsAlive(group->GetHandle()));
	// Three entries become one: the group's own entry goes and so does that of inner_crate, which
	// was never named in the removal but left the world with its parent.
	ASSERT_EQ(visibility->GetEntryCount(), 1);
	EXPECT_EQ(g_pDataModel->GetElement(visibility->GetEntryNode(0)), kept);
	EXPECT_EQ(visibility->GetHiddenFlags(kept), VISIBILITY_HIDDEN);

	ASSERT_EQ(GetMapFileManager().SaveMapFile(doc, 1, nullptr, false), MAP_FILE_SAVE_OK);
	const std::string saved = ReadSavedMapText(MapPath("leaving.zmap"));
	// Shows that the file was read and holds node names as plain text, without which the two
	// absence checks below would prove nothing.
	EXPECT_NE(saved.find("kept_crate"), std::string::npos);
	EXPECT_EQ(saved.find("inner_crate"), std::string::npos) << "a removed node is not written with the map";
	// The quotes are part of the search, so only a complete string "crates" matches, not a longer
	// text that contains the word.
	EXPECT_EQ(saved.find("\"crates\""), std::string::npos);
}

namespace
{
// A document over a scratch mod (material services connected); the document goes before the mod.
class MapDocMaterialListTest : public MapMeshDocTest
{
protected:
	void SetUp() override
	{
		MapMeshDocTest::SetUp();
		ASSERT_TRUE(m_MaterialListMod.IsReady());
	}
	// The mod is a member of this derived class and so is destroyed before the members of the base
	// classes, m_pDoc among them. Releasing the document here, while the mod still stands, keeps
	// the order right.
	void TearDown() override
	{
		m_pDoc.reset();
		MapMeshDocTest::TearDown();
	}
	// The material names of the mesh's faces, sorted.
	static std::vector<std::string> FaceMaterials(CMapMesh* mesh)
	{
		std::vector<std::string> names;
		PolygonMeshHandleList_t faces;
		mesh->GetMesh().GetTopology().GetAllFaces(faces);
		for (const FaceHandle_t& face : faces)
			names.emplace_back(mesh->GetMesh().GetFaceMaterialName(face));
		std::sort(names.begin(), names.end());
		return names;
	}
	// Makes a box with the same material on its six faces and adds it straight under the world,
	// where FindMesh looks.
	CMapMesh* AddMaterialBox(const char* name, const char* material)
	{
		CMapMesh* mesh = NewMesh(name);
		MapMeshTest::FillBox(mesh, Vector(0, 0, 0), Vector(8, 8, 8), material);
		m_pDoc->AddObject(mesh, nullptr);
		return mesh;
	}
	// Looks only at direct children of the world. The first child of that name decides: if it
	// isn't a mesh, the result is null even when a later one would fit.
	CMapMesh* FindMesh(const char* name) const
	{
		CUtlVector<CMapNode*> children;
		m_pDoc->GetWorld()->GetChildren(&children);
		for (CMapNode* child : children)
		{
			if (child && std::strcmp(child->GetName(), name) == 0)
				return dynamic_cast<CMapMesh*>(child);
		}
		return nullptr;
	}

	testsupport::CMaterialTestMod m_MaterialListMod;
};
} // namespace

// The replacement list names materials in any case and with either separator; its second names lose their
// extension. Only faces of a listed material change; a list applied in order carries a face along a chain.
TEST_F(MapDocMaterialListTest, ReplacementsGiveEveryMeshFaceOfAListedMaterialItsNewName)
{
	NewDocument("listed.zmap");
	CMapMesh* mesh = AddMaterialBox("box", "materials/old/brick.zmat");
	CMapMesh* other = AddMaterialBox("other", "materials/old/wood.zmat");
	CMapMesh* chained = AddMaterialBox("chained", "materials/a.zmat");

	CUtlVector<MaterialReplacement_t> list;
	// The backslashes and capitals of the first line must still match "materials/old/brick.zmat".
	// The last line finds its material only after the second has run: that one turns a.zmat into
	// "materials/b", without its extension, which the third then turns into "materials/c".
	const char text[] = "Materials\\Old\\BRICK.zmat materials\\new\\stone.zmt\n"
						"materials/a.zmat materials/b.zmt\n"
						"MATERIALS/B materials/c\n";
	// The length leaves out the terminating zero that sizeof counts.
	ParseMaterialReplacements(text, int64(sizeof(text) - 1), &list);
	ASSERT_EQ(list.Count(), 3);
	// Counts changes, not distinct faces: 6 for the brick box, 6 for a to b and 6 more for b to c
	// on the same box, 18 in all. The wood box adds none.
	EXPECT_EQ(ApplyMaterialReplacements(m_pDoc->GetWorld(), list), 18);
	EXPECT_EQ(FaceMaterials(mesh), std::vector<std::string>(6, "materials/new/stone"));
	// The extension is still there, which shows that names not on the list aren't rewritten at
	// all.
	EXPECT_EQ(FaceMaterials(other), std::vector<std::string>(6, "materials/old/wood.zmat"));
	EXPECT_EQ(FaceMaterials(chained), std::vector<std::string>(6, "materials/c"));
}

// A map loaded while "materials/trans.txt" is there has the list applied to its meshes.
TEST_F(MapDocMaterialListTest, LoadingAMapAppliesTheContentsReplacementList)
{
	NewDocument("loaded.zmap");
	AddMaterialBox("box", "materials/old/brick.zmat");
	const std::string path = m_pDoc->GetFileName();
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
	// The document and the open files are closed first, so the box checked at the end comes from
	// the load.
	m_pDoc.reset();
	GetMapFileManager().RemoveAllOpenFiles();

	// The list is read as the relative path it is: from the current folder.
	ASSERT_TRUE(std::filesystem::create_directories(MapPath("work/materials")));
	WriteFile("work/materials/trans.txt", "materials/old/brick.zmat\tmaterials/new/stone.zmt\n");
	// Puts the current folder back on every way out, including the early return of a failed
	// ASSERT. The folder belongs to the whole process, so later tests would otherwise resolve
	// their relative paths from this one.
	struct CurrentFolderRestore_t
	{
		std::filesystem::path m_Previous;
		~CurrentFolderRestore_t()
		{
			// The overload with an error code reports a failure without a filesystem exception,
			// which must not escape a destructor.
			std::error_code error;
			std::filesystem::current_path(m_Previous, error);
		}
	} restore{std::filesystem::current_path()};
	// Changed only after the previous folder has been stored in restore, and before the load,
	// which looks up the list from here.
	std::filesystem::current_path(MapPath("work"));
	m_pDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(CMapDoc::LoadMap(m_pDoc.get(), path.c_str()));
	CMapMesh* loaded = FindMesh("box");
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(FaceMaterials(loaded), std::vector<std::string>(6, "materials/new/stone"));
}
