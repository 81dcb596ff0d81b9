// The tile mesh node: identity and defaults, its property-panel list, slots bound to the document's tile-set map
// manager, the transient stored face element around saving and loading, copying and merging of slots.
#include "mapmeshtestsupport.h"
#include "tiletestsupport.h"

#include <datamodel/dmattribute.h>
#include <keyvalues3/resourcename.h>
#include <mapdoclib/document/mapassetreferences.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/document/mapresourcetable.h>
#include <mapdoclib/tiles/maptilemesh.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <mapdoclib/tiles/tilemeshface.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Tests reach the mesh both through its own methods and through the property panel's callbacks, so
// the helpers here cover node creation, field lookup by label and access to the stored element.
class TileMeshNodeTest : public TileFixtureTest
{
protected:
	// Creates the document on first use and reuses it afterwards, so several meshes of one test
	// share a document and its map manager. With add false the node stays outside the world and
	// therefore unbound: it has no map manager and ignores slot changes.
	CMapTileMesh* NewTileMesh(const char* name, bool add = true)
	{
		if (!m_pDoc)
			NewDocument();
		auto* mesh = static_cast<CMapTileMesh*>(MakeNode("CMapTileMesh", name));
		if (mesh && add)
			m_pDoc->AddObject(mesh);
		return mesh;
	}
	// The property-panel field of the node's list with that label.
	static const MapNodePropertyDescriptor_t* Field(const CMapNode* node, const char* label)
	{
		// Only this one list is searched and m_pNext is not followed, which is enough because the
		// panel test requires the list to have no successor. A null list simply ends the search
		// with null.
		const MapNodeExtraAttributeList_t* list = node->GetExtraAttributeList();
		for (int i = 0; list && i < list->m_nCount; ++i)
		{
			// The match is exact, including case: "Tile height scale" and "Tile Set File 0"
			// capitalise their words differently.
			if (std::strcmp(list->m_pDescriptors[i].m_pszName, label) == 0)
				return &list->m_pDescriptors[i];
		}
		return nullptr;
	}
	static bool SetText(CMapNode* node, const char* label, const char* text)
	{
		// False covers both an unknown label and a value the callback refused.
		const MapNodePropertyDescriptor_t* field = Field(node, label);
		// The setter receives the address of a value in the field's own type: a CUtlString for a
		// file field, a float for the scale and a bool for the vis flag. Passing the char pointer
		// itself would hand it the wrong type.
		const CUtlString value(text);
		return field && field->m_pfnSet(node, &value);
	}
	static CDmElement* TileMeshData(CMapTileMesh* mesh)
	{
		return g_pDataModel->GetElement(mesh->GetTileMeshDataHandle());
	}
};

// The mesh is deliberately left out of the world, so these are the values before any binding to a
// map manager.
TEST_F(TileMeshNodeTest, ANewTileMeshIsAMeshWithNoSlotsAndScaleOne)
{
	NewDocument();
	CMapTileMesh* mesh = NewTileMesh("tm", false);
	ASSERT_NE(mesh, nullptr);
	EXPECT_STREQ(mesh->GetMapClassName(), "CMapTileMesh");
	EXPECT_STREQ(mesh->GetDescription(), "Tile Mesh");
	EXPECT_STREQ(CMapTileMesh::GetClassInfo().GetDisplayName(), "Tile Mesh");
	// The lookup ignores case and accepts base classes, but needs the whole name: "CMapTile" is a
	// prefix of "CMapTileMesh" and still does not match.
	const struct
	{
		const char* m_pszName;
		bool m_bKind;
	} kinds[] = {{"CMapTileMesh", true}, {"cmaptilemesh", true}, {"CMapMesh", true}, {"cmapmeshbase", true},
		{"CMapGroup", false}, {"CMapTile", false}};
	for (const auto& k : kinds)
		EXPECT_EQ(mesh->IsKindOfMapClassByName(k.m_pszName), k.m_bKind) << k.m_pszName;

	EXPECT_FLOAT_EQ(mesh->GetTileHeightScale(), 1.0f);
	EXPECT_FLOAT_EQ(mesh->GetValue<float>("tileHeightScale"), 1.0f);
	EXPECT_EQ(mesh->GetTileSetMapNameCount(), 0);
	EXPECT_EQ(mesh->GetTileSetMapHandleCount(), 0);
	// Asking for a slot beyond the empty list gives null, so callers need not check the count
	// first.
	EXPECT_EQ(mesh->GetTileSetForSlot(0), nullptr);
	EXPECT_EQ(mesh->GetTileSetMapManager(), nullptr);
	// Pending holds until the mesh joins a document's world; the bound mesh in the file field test
	// reports false.
	EXPECT_TRUE(mesh->IsTileMeshDataPending());
	EXPECT_NE(mesh->GetFaceManager(), nullptr);
	// Never the entity's physics type: always the mesh type.
	EXPECT_EQ(mesh->GetPhysicsType(), kTileMeshPhysicsType);
}

TEST_F(TileMeshNodeTest, ThePanelListHasTheVisFlagTheScaleAndSixteenFileFields)
{
	NewDocument();
	CMapTileMesh* mesh = NewTileMesh("tm", false);
	const MapNodeExtraAttributeList_t* list = mesh->GetExtraAttributeList();
	ASSERT_NE(list, nullptr);
	// One flag, one scale and sixteen file fields make 18. File field N sits at index N + 2, so
	// "Tile Set File 7" is at 9 and the last one, 15, at 17.
	ASSERT_EQ(list->m_nCount, 18);
	EXPECT_EQ(list->m_pNext, nullptr);
	const struct
	{
		int m_nIndex;
		const char* m_pszLabel;
		int32 m_nKind;
		const char* m_pszDefault;
	} rows[] = {{0, "Not a Vis Contributor", 29, "0"}, {1, "Tile height scale", 16, "1"},
		{2, "Tile Set File 0", 31, ""}, {9, "Tile Set File 7", 31, ""}, {17, "Tile Set File 15", 31, ""}};
	for (const auto& row : rows)
	{
		const MapNodePropertyDescriptor_t& d = list->m_pDescriptors[row.m_nIndex];
		EXPECT_STREQ(d.m_pszName, row.m_pszLabel);
		EXPECT_EQ(d.m_EditorInfo.m_nVariableType, row.m_nKind) << row.m_pszLabel;
		EXPECT_STREQ(d.m_pszDefault, row.m_pszDefault) << row.m_pszLabel;
	}
	// Index 5 is "Tile Set File 3" by the same offset of two; its editor parameter is the map file
	// extension.
	EXPECT_STREQ(list->m_pDescriptors[5].m_EditorInfo.m_EditorParam.Get(), "zmap");

	// Every callback refuses a node of another class.
	CMapNode* other = MakeNode("CMapTestNode", "other");
	float scale = 0.0f;
	// The callback is taken from the tile mesh's list and then handed the other node, so the
	// refusal has to come from the callback's own class check.
	EXPECT_FALSE(Field(mesh, "Tile height scale")->m_pfnGet(other, &scale));
	EXPECT_FALSE(SetText(other, "Tile Set File 0", "maps/x.zmap"));
	// The vis flag is the mesh's own.
	const bool on = true;
	EXPECT_TRUE(Field(mesh, "Not a Vis Contributor")->m_pfnSet(mesh, &on));
	EXPECT_TRUE(mesh->GetVisExclude());
}

TEST_F(TileMeshNodeTest, TheHeightScaleRefitsOnlyWhenItChanges)
{
	CMapTileMesh* mesh = NewTileMesh("tm");
	// The return value reports a change. The scale starts at 1, so setting 1 again returns false.
	EXPECT_FALSE(mesh->SetTileHeightScale(1.0f));
	EXPECT_TRUE(mesh->SetTileHeightScale(2.5f));
	EXPECT_FLOAT_EQ(mesh->GetValue<float>("tileHeightScale"), 2.5f);
	// NaN never equals the current value, not even NaN.
	EXPECT_TRUE(mesh->SetTileHeightScale(std::nanf("")));
	EXPECT_TRUE(mesh->SetTileHeightScale(std::nanf("")));
	const float two = 2.0f;
	EXPECT_TRUE(Field(mesh, "Tile height scale")->m_pfnSet(mesh, &two));
	EXPECT_FLOAT_EQ(mesh->GetTileHeightScale(), 2.0f);
	// The face manager must report the same scale as the node, also when the change comes through
	// the panel callback and replaces a NaN.
	EXPECT_FLOAT_EQ(mesh->GetFaceManager()->GetTileHeightScale(), 2.0f);
}

TEST_F(TileMeshNodeTest, AFileFieldOnABoundMeshGrowsTheSlotsUpToIt)
{
	// The fixture map has to be on disk before a slot names it, since a file that cannot be loaded
	// leaves the slot with the invalid handle.
	WriteTileSetFixtureMap();
	CMapTileMesh* mesh = NewTileMesh("tm");
	// Adding the mesh to the document is what gave it a manager; no other call is needed before
	// slots can be set.
	ASSERT_NE(mesh->GetTileSetMapManager(), nullptr);
	EXPECT_FALSE(mesh->IsTileMeshDataPending());

	// Setting slot 3 on an empty mesh grows both lists to 3 + 1 = 4 entries. Names and handles run
	// in parallel, so they must have the same length.
	ASSERT_TRUE(SetText(mesh, "Tile Set File 3", tiletest::kFixtureMapPath));
	ASSERT_EQ(mesh->GetTileSetMapNameCount(), 4);
	ASSERT_EQ(mesh->GetTileSetMapHandleCount(), 4);
	for (int slot = 0; slot < 3; ++slot)
	{
		// The slots skipped over are filled with the empty name and the invalid handle, so they
		// read as unused rather than as uninitialised entries.
		EXPECT_STREQ(mesh->GetTileSetMapName(slot), "") << slot;
		EXPECT_EQ(mesh->GetTileSetMapHandle(slot), kInvalidTileSetMapHandle) << slot;
	}
	const TileSetMapHandle_t handle = mesh->GetTileSetMapHandle(3);
	ASSERT_GE(handle.m_nIndex, 0);
	CMapTileObject* map = mesh->GetTileSetMapManager()->GetTileSetMap(handle);
	ASSERT_NE(map, nullptr);
	// The stored name is the tile object's form of the path.
	EXPECT_STREQ(mesh->GetTileSetMapName(3), map->GetTargetMapPath());
	CUtlString shown;
	EXPECT_TRUE(Field(mesh, "Tile Set File 3")->m_pfnGet(mesh, &shown));
	EXPECT_STREQ(shown.Get(), map->GetTargetMapPath());
	// The getter fails for slot 1, which exists but has no name, and below for slot 4, which lies
	// past the four entries.
	EXPECT_FALSE(Field(mesh, "Tile Set File 1")->m_pfnGet(mesh, &shown));
	EXPECT_FALSE(Field(mesh, "Tile Set File 4")->m_pfnGet(mesh, &shown));
	// The face manager sees the node's slots.
	EXPECT_EQ(mesh->GetFaceManager()->GetTileSetMapCount(), 4);
	EXPECT_EQ(mesh->GetFaceManager()->GetTileSetMapSlot(3).m_pTileObject, map);

	CUtlVector<CMapTileObject*> maps;
	CUtlVector<TileSetMapHandle_t> handles;
	// Both output lists are indexed by slot. An empty slot keeps its place as a null map, because
	// dropping it would shift the later maps away from their slot numbers.
	mesh->GetTileSetMaps(&maps, &handles);
	ASSERT_EQ(maps.Count(), 4);
	ASSERT_EQ(handles.Count(), 4);
	EXPECT_EQ(maps[0], nullptr);
	EXPECT_EQ(maps[3], map);
	EXPECT_EQ(handles[3], handle);

	// The same file again keeps the handle and the manager's count of users.
	const CUtlVector<TileSetMapUser_t>* users = mesh->GetTileSetMapManager()->GetUsers(handle);
	ASSERT_NE(users, nullptr);
	// The count is copied out and the user list fetched again after the call, so the comparison
	// does not depend on the old list pointer staying valid.
	const int before = (*users)[0].m_nRefCount;
	mesh->SetTileSetMap(3, tiletest::kFixtureMapPath);
	EXPECT_EQ(mesh->GetTileSetMapHandle(3), handle);
	EXPECT_EQ((*mesh->GetTileSetMapManager()->GetUsers(handle))[0].m_nRefCount, before);
}

TEST_F(TileMeshNodeTest, ASlotIndexNoTileMeshCanHoldLeavesTheSlotsAlone)
{
	WriteTileSetFixtureMap();
	CMapTileMesh* mesh = NewTileMesh("tm");
	ASSERT_NE(mesh->GetTileSetMapManager(), nullptr);
	mesh->SetTileSetMap(1, tiletest::kFixtureMapPath);
	ASSERT_EQ(mesh->GetTileSetMapNameCount(), 2);
	const TileSetMapHandle_t handle = mesh->GetTileSetMapHandle(1);
	// The last slot a tile mesh may hold still grows the lists; one past it is refused.
	for (int32 slot : {kTileMeshMaxSlots, kTileMeshMaxSlots + 1})
	{
		// Valid indices run from 0 to kTileMeshMaxSlots - 1. A refused index must neither grow a
		// list nor release the map already held in slot 1.
		mesh->SetTileSetMap(slot, tiletest::kFixtureMapPath);
		EXPECT_EQ(mesh->GetTileSetMapNameCount(), 2) << slot;
		EXPECT_EQ(mesh->GetTileSetMapHandleCount(), 2) << slot;
		EXPECT_EQ(mesh->GetTileSetMapHandle(1), handle) << slot;
	}
	// An empty name is enough to grow the lists to the highest index, and the existing slot keeps
	// its handle through the growth.
	mesh->SetTileSetMap(kTileMeshMaxSlots - 1, "");
	EXPECT_EQ(mesh->GetTileSetMapNameCount(), kTileMeshMaxSlots);
	EXPECT_EQ(mesh->GetTileSetMapHandle(1), handle);
}

TEST_F(TileMeshNodeTest, AMissingMapGivesItsSlotTheInvalidHandleAndTheEmptyName)
{
	WriteTileSetFixtureMap();
	CMapTileMesh* mesh = NewTileMesh("tm");
	mesh->SetTileSetMap(0, tiletest::kFixtureMapPath);
	const TileSetMapHandle_t loaded = mesh->GetTileSetMapHandle(0);
	ASSERT_GE(loaded.m_nIndex, 0);

	// A failed load does not fall back on the previous map: the slot is cleared and its use of the
	// old map is given up.
	mesh->SetTileSetMap(0, "maps/tiles/no_such_tileset.zmap");
	EXPECT_EQ(mesh->GetTileSetMapHandle(0), kInvalidTileSetMapHandle);
	EXPECT_STREQ(mesh->GetTileSetMapName(0), "");
	EXPECT_EQ(mesh->GetTileSetForSlot(0), nullptr);
	EXPECT_FALSE(mesh->GetTileSetMapManager()->IsValidHandle(loaded)) << "the old map lost its only user";

	// The callback succeeds although no map was loaded, so its result cannot be used to tell
	// whether the file exists. The lists still grow, here to 2 + 1 = 3 entries.
	ASSERT_TRUE(SetText(mesh, "Tile Set File 2", "maps/tiles/no_such_tileset.zmap"));
	ASSERT_EQ(mesh->GetTileSetMapHandleCount(), 3);
	EXPECT_EQ(mesh->GetTileSetMapHandle(2), kInvalidTileSetMapHandle);
	EXPECT_STREQ(mesh->GetTileSetMapName(2), "");
}

TEST_F(TileMeshNodeTest, AMeshLoadedAfterItsMapWentKeepsTheNameWithTheInvalidHandle)
{
	WriteTileSetFixtureMap();
	CMapTileMesh* mesh = NewTileMesh("tm");
	MapMeshTest::FillBox(mesh, Vector(0, 0, 0), Vector(256, 256, 64));
	mesh->SetTileSetMap(0, tiletest::kFixtureMapPath);
	const std::string saved = MapPath("tilemesh_lost_map.zmap");
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, saved.c_str(), false), MAP_FILE_SAVE_OK);
	// The document and the open files are let go before the fixture is deleted, so the load below
	// cannot be served by a copy still in memory. The mesh pointer is not used after this.
	m_pDoc.reset();
	GetMapFileManager().RemoveAllOpenFiles();
	std::filesystem::remove(MapPath(tiletest::kFixtureMapPath));

	CMapDoc loaded(nullptr, 3, 0);
	ASSERT_TRUE(loaded.LoadMap(saved.c_str()));
	CMapNode* node = tiletest::FindFixtureNode(loaded.GetWorld(), "tm");
	ASSERT_NE(node, nullptr);
	auto* copy = static_cast<CMapTileMesh*>(node);
	// The stored name is what the map file says; only the handle tells that nothing is loaded.
	ASSERT_EQ(copy->GetTileSetMapNameCount(), 1);
	// This differs from setting a slot to a missing file, which empties the name. Loading keeps
	// it, so a name alone does not prove that a map is present.
	EXPECT_STRNE(copy->GetTileSetMapName(0), "");
	ASSERT_EQ(copy->GetTileSetMapHandleCount(), 1);
	EXPECT_EQ(copy->GetTileSetMapHandle(0), kInvalidTileSetMapHandle);
	CUtlVector<CMapNode*> tileObjects;
	// The failed load must not leave a placeholder tile object in the world either.
	loaded.GetWorld()->CollectDescendants(&tileObjects, "CMapTileObject", 0, MAPNODE_ORDER_PARENT_FIRST);
	EXPECT_EQ(tileObjects.Count(), 0);
}

TEST_F(TileMeshNodeTest, AnUnboundOrParentlessMeshIgnoresSlotChanges)
{
	NewDocument();
	CMapTileMesh* loose = NewTileMesh("loose", false);
	// Without a manager there is nothing to resolve the path with, so the call leaves both lists
	// empty instead of storing a name for later.
	loose->SetTileSetMap(0, tiletest::kFixtureMapPath);
	EXPECT_EQ(loose->GetTileSetMapNameCount(), 0);
	EXPECT_EQ(loose->GetTileSetMapHandleCount(), 0);
}

TEST_F(TileMeshNodeTest, DestroyingTheMeshReleasesItsMaps)
{
	WriteTileSetFixtureMap();
	CMapTileMesh* mesh = NewTileMesh("tm");
	mesh->SetTileSetMap(0, tiletest::kFixtureMapPath);
	const TileSetMapHandle_t handle = mesh->GetTileSetMapHandle(0);
	// The manager and the map handle are fetched while the mesh is alive, because they are needed
	// after it is gone.
	CTileSetMapManager* manager = mesh->GetTileSetMapManager();
	ASSERT_TRUE(manager->IsValidHandle(handle));
	ASSERT_EQ(manager->GetUsers(handle)->Count(), 1);
	const DmElementHandle_t element = mesh->GetHandle();
	// The undo bit is masked out so that no undo record holds on to the removed mesh and keeps its
	// map in use.
	m_pDoc->RemoveObject(mesh, MAPDOC_REMOVE_DEFAULT & ~MAPDOC_REMOVE_RECORD_UNDO);
	// Removal may already have destroyed the element, so the handle is checked first to avoid
	// destroying it twice.
	if (IsAlive(element))
		g_pDataModel->DestroyElement(element);
	// The mesh was the map's only user.
	const CUtlVector<TileSetMapUser_t>* users = manager->GetUsers(handle);
	// Either outcome counts as released: the manager may have dropped the map with its last user,
	// or kept it with an empty user list.
	EXPECT_TRUE(!users || users->Count() == 0);
}

TEST_F(TileMeshNodeTest, SavingWritesATileMeshElementOnlyForTheSave)
{
	WriteTileSetFixtureMap();
	CMapTileMesh* mesh = NewTileMesh("tm");
	MapMeshTest::FillBox(mesh, Vector(0, 0, 0), Vector(256, 256, 64));
	mesh->SetTileSetMap(0, tiletest::kFixtureMapPath);

	// PreSaveToFile and PostSaveToFile form a pair around the save: the first builds the element
	// and hands it to the node, the second takes it away again.
	mesh->PreSaveToFile();
	CDmElement* data = TileMeshData(mesh);
	ASSERT_NE(data, nullptr);
	EXPECT_STREQ(data->GetTypeString(), "CDmeTileMesh");
	EXPECT_STREQ(data->GetName(), "tileMesh");
	// The handle is kept instead of the pointer, because the element is destroyed by
	// PostSaveToFile and only a handle can still be asked whether it is alive.
	const DmElementHandle_t written = data->GetHandle();
	mesh->PostSaveToFile();
	// Both halves matter: the node must forget the handle, and the element itself must be gone
	// from the data model.
	EXPECT_EQ(mesh->GetTileMeshDataHandle(), DMELEMENT_HANDLE_INVALID);
	EXPECT_FALSE(IsAlive(written));
}

TEST_F(TileMeshNodeTest, ALoadedMeshGetsItsSlotsBackAndConsumesTheStoredElement)
{
	WriteTileSetFixtureMap();
	CMapTileMesh* mesh = NewTileMesh("tm");
	MapMeshTest::FillBox(mesh, Vector(0, 0, 0), Vector(256, 256, 64));
	// Using slot 1 leaves slot 0 empty, which checks that a gap survives the file and that the map
	// does not move down to slot 0.
	mesh->SetTileSetMap(1, tiletest::kFixtureMapPath);
	mesh->SetTileHeightScale(3.0f);
	const std::string path = MapPath("tilemesh_saved.zmap");
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, path.c_str(), false), MAP_FILE_SAVE_OK);
	// A full save through the file manager must clean up the source mesh just as the direct pair
	// of calls does.
	EXPECT_EQ(mesh->GetTileMeshDataHandle(), DMELEMENT_HANDLE_INVALID);

	// The first document stays alive next to the loaded one, so the original mesh can still be
	// read for comparison.
	CMapDoc loaded(nullptr, 3, 0);
	ASSERT_TRUE(loaded.LoadMap(path.c_str()));
	CMapNode* node = tiletest::FindFixtureNode(loaded.GetWorld(), "tm");
	ASSERT_NE(node, nullptr);
	ASSERT_TRUE(node->IsKindOfMapClass("CMapTileMesh"));
	auto* copy = static_cast<CMapTileMesh*>(node);
	EXPECT_FLOAT_EQ(copy->GetTileHeightScale(), 3.0f);
	ASSERT_EQ(copy->GetTileSetMapNameCount(), 2);
	EXPECT_STREQ(copy->GetTileSetMapName(0), "");
	EXPECT_STREQ(copy->GetTileSetMapName(1), mesh->GetTileSetMapName(1));
	// Joining the world bound it: handles rebuilt from the names, the stored element gone.
	EXPECT_FALSE(copy->IsTileMeshDataPending());
	ASSERT_EQ(copy->GetTileSetMapHandleCount(), 2);
	EXPECT_EQ(copy->GetTileSetMapHandle(0), kInvalidTileSetMapHandle);
	// Only validity is checked here. The handle comes from the loaded document's manager and need
	// not equal the one in the source document.
	EXPECT_GE(copy->GetTileSetMapHandle(1).m_nIndex, 0);
	EXPECT_EQ(copy->GetTileMeshDataHandle(), DMELEMENT_HANDLE_INVALID);
	EXPECT_EQ(copy->GetMesh().GetFaceCount(), 6);
}

TEST_F(TileMeshNodeTest, CopyingTakesTheScaleAndTheSlotNames)
{
	WriteTileSetFixtureMap();
	CMapTileMesh* source = NewTileMesh("source");
	MapMeshTest::FillBox(source, Vector(0, 0, 0), Vector(128, 128, 128));
	source->SetTileSetMap(2, tiletest::kFixtureMapPath);
	source->SetTileHeightScale(0.5f);
	CMapTileMesh* target = NewTileMesh("target");
	// Both meshes are in the same document, so the copied names resolve through one manager and
	// give equal handles. The target had no slots and ends up with 2 + 1 = 3.
	target->CopyFrom(source, 0);
	EXPECT_FLOAT_EQ(target->GetTileHeightScale(), 0.5f);
	ASSERT_EQ(target->GetTileSetMapNameCount(), 3);
	ASSERT_EQ(target->GetTileSetMapHandleCount(), 3);
	// Both name the one managed map.
	EXPECT_EQ(target->GetTileSetMapHandle(2), source->GetTileSetMapHandle(2));
	EXPECT_EQ(target->GetMesh().GetFaceCount(), 6);
}

TEST_F(TileMeshNodeTest, MergingMapsSlotsOntoKnownMapsAndNewMapsOntoNewSlots)
{
	WriteTileSetFixtureMap();
	CMapTileMesh* target = NewTileMesh("target");
	MapMeshTest::FillBox(target, Vector(0, 0, 0), Vector(64, 64, 64));
	CMapTileMesh* other = NewTileMesh("other");
	MapMeshTest::FillBox(other, Vector(512, 0, 0), Vector(576, 64, 64));
	// Two slots of the other node name one map the target does not use yet.
	other->SetTileSetMap(0, tiletest::kFixtureMapPath);
	other->SetTileSetMap(1, tiletest::kFixtureMapPath);

	PolygonMeshHandleList_t faces;
	// The list goes in holding a face of the other mesh, and MergeMesh rewrites the entry in
	// place. The old handle has no meaning in the target's topology.
	faces.AddToTail(other->GetMesh().GetFirstFace());
	ASSERT_TRUE(target->MergeMesh(other, 0, nullptr, nullptr, nullptr, &faces));
	EXPECT_EQ(target->GetMesh().GetFaceCount(), 12);
	// The caller's handle now names a face of the target mesh.
	EXPECT_TRUE(target->GetMesh().GetTopology().IsFaceHandleValid(faces[0]));
	// The target had no slots, so slots 0 and 1 of the other mesh each get a new one. Two source
	// slots with the same map are not folded into one.
	ASSERT_EQ(target->GetTileSetMapHandleCount(), 2);
	EXPECT_EQ(target->GetTileSetMapHandle(0), other->GetTileSetMapHandle(0));
	EXPECT_EQ(target->GetTileSetMapHandle(1), other->GetTileSetMapHandle(0));

	// A third mesh whose map the target now knows lands on the last slot holding it.
	CMapTileMesh* third = NewTileMesh("third");
	MapMeshTest::FillBox(third, Vector(1024, 0, 0), Vector(1088, 64, 64));
	third->SetTileSetMap(0, tiletest::kFixtureMapPath);
	ASSERT_TRUE(target->MergeMesh(third, 0));
	// The map was already in the target before this merge, so no slot is added. The face count
	// grows from 12 to 12 + 6 = 18.
	EXPECT_EQ(target->GetTileSetMapHandleCount(), 2);
	EXPECT_EQ(target->GetMesh().GetFaceCount(), 18);
}

TEST_F(TileMeshNodeTest, TheIdPathOfATileMeshIsItsOwnId)
{
	CMapTileMesh* mesh = NewTileMesh("tm");
	CMapNodeIdPath path;
	// The path is filled with two stray ids first. If GetNodeIDPath appended instead of replacing,
	// the count would be 3 rather than 1.
	path.AddToTail(77);
	path.AddToTail(78);
	mesh->GetNodeIDPath(CMapInstancePath(), &path);
	ASSERT_EQ(path.Count(), 1);
	EXPECT_EQ(path[0], mesh->GetNodeID());
}
} // namespace

namespace
{
// How a face record stands before a pick straight down onto the box's top face.
enum class TileMeshPickFace_t
{
	// The records are left as the face manager made them.
	Dressed,
	Hidden,
	NotShown,
	NoRecord,
};

// Each case builds its own box, puts the record of the top face into one state and sends the same
// ray through HitTestTileMesh.
TEST_F(TileMeshNodeTest, AFaceIsPickedOnlyThroughAVisibleRecord)
{
	const struct
	{
		TileMeshPickFace_t m_State;
		bool m_bView2D;
		bool m_bHit;
	} cases[] = {
		{TileMeshPickFace_t::Dressed, false, true},
		{TileMeshPickFace_t::Dressed, true, true},
		// Tiles not shown, or none placed: the face itself is what the click meets.
		{TileMeshPickFace_t::NotShown, false, true},
		{TileMeshPickFace_t::Hidden, false, false},
		{TileMeshPickFace_t::NoRecord, false, false},
	};
	for (const auto& c : cases)
	{
		CMapTileMesh* mesh = NewTileMesh("picked");
		MapMeshTest::FillBox(mesh, Vector(0, 0, 0), Vector(256, 256, 256));
		// Filling the box must already have produced one record per face; the state changes below
		// depend on finding the top one.
		ASSERT_EQ(mesh->GetFaceManager()->GetFaceCount(), 6);
		DravikMeshHitTestQuery_t query;
		TraceRay_t ray;
		// The ray runs from z 1000 down to z -1000 through the middle of the box, meeting the top
		// at z 256 and the bottom at z 0.
		ray.m_vStart = Vector4D(128, 128, 1000, 0);
		ray.m_vDelta = Vector4D(0, 0, -2000, 0);
		query.m_Rays.AddToTail(ray);
		// A separate query finds the top face, so its hits are not mixed with those of the query
		// under test.
		DravikMeshHitTestQuery_t probe;
		probe.m_Rays.AddToTail(ray);
		// The plain mesh test works on the geometry alone. Its first hit is the top face, the
		// first one the ray meets.
		ASSERT_TRUE(mesh->HitTestMesh(probe));
		const FaceHandle_t top = probe.m_Hits[0].m_hFace;
		CTileMeshFace* face = mesh->GetFaceManager()->FindFace(top);
		ASSERT_NE(face, nullptr);
		// Across the cases the first argument decides: false with the other two true gives no hit,
		// while true with the other two false still hits.
		if (c.m_State == TileMeshPickFace_t::Hidden)
			face->SetDisplayState(false, true, true);
		else if (c.m_State == TileMeshPickFace_t::NotShown)
			face->SetDisplayState(true, false, false);
		else if (c.m_State == TileMeshPickFace_t::NoRecord)
			mesh->GetFaceManager()->RemoveFaceRecord(top);
		// The misses also rely on the bottom face, whose record is untouched, not counting as a
		// hit for a ray that reaches it from inside the box.
		EXPECT_EQ(mesh->HitTestTileMesh(query, c.m_bView2D), c.m_bHit) << int(c.m_State);
		bool topHit = false;
		for (const DravikMeshHitRecord_t& hit : query.m_Hits)
			topHit = topHit || hit.m_hFace == top;
		EXPECT_EQ(topHit, c.m_bHit) << int(c.m_State);
	}
}
} // namespace

namespace
{
TEST_F(TileMeshNodeTest, SelectionAndThePerFaceVariantFlagReachTheFaceTiles)
{
	CMapTileMesh* mesh = NewTileMesh("selected");
	MapMeshTest::FillBox(mesh, Vector(0, 0, 0), Vector(64, 64, 64));
	CTileMeshFaceManager* faces = mesh->GetFaceManager();
	ASSERT_EQ(faces->GetFaceCount(), 6);
	// A selected node highlights the first variant of every face; deselected, none.
	mesh->OnSelectionStateChanged(1);
	for (int i = 0; i < faces->GetFaceCount(); ++i)
		EXPECT_EQ(faces->GetFace(i)->GetTileInstances().GetHighlightIndex(), 0) << i;
	mesh->OnSelectionStateChanged(0);
	for (int i = 0; i < faces->GetFaceCount(); ++i)
		EXPECT_EQ(faces->GetFace(i)->GetTileInstances().GetHighlightIndex(), -1) << i;

	// Flag v highlights variant v - 1; only the low byte of the value counts.
	const struct
	{
		// The index is (value & 0xFF) - 1. For 0x101 the low byte is 1, giving index 0; for 0x100
		// it is 0, giving -1, no highlight. Each row changes the index left by the row before, so
		// an ignored call would show.
		int32 m_nValue;
		int32 m_nIndex;
	} flags[] = {{1, 0}, {3, 2}, {0, -1}, {0x101, 0}, {0x100, -1}};
	// Face 2 receives the flags while face 0 is watched, to show that a flag stays on its own
	// face.
	CTileMeshFace* face = faces->GetFace(2);
	for (const auto& f : flags)
	{
		mesh->OnFaceHook(face->GetFaceHandle(), f.m_nValue);
		EXPECT_EQ(face->GetTileInstances().GetHighlightIndex(), f.m_nIndex) << f.m_nValue;
		EXPECT_EQ(faces->GetFace(0)->GetTileInstances().GetHighlightIndex(), -1);
	}
}
} // namespace

namespace
{
// Records every offered resource as "kind:name".
class CTileMeshAssetRecorder : public IMapResourceRegistrationTable
{
public:
	void RegisterResource(int kind, const CResourceNameTyped& name) override
	{
		// A null name is recorded as empty text, because building a std::string from a null
		// pointer is undefined. Kind 2 with a name reads "2:" followed by that name.
		m_Offered.push_back(std::to_string(kind) + ":" + (name.GetName() ? name.GetName() : ""));
	}
	void RegisterNamedReference(const char*, const char*) override {}
	bool IncludesGeneratedContent() const override { return false; }

	std::vector<std::string> m_Offered;
};

TEST_F(TileMeshNodeTest, EveryNamedSlotIsOfferedAsAMapFileReference)
{
	WriteTileSetFixtureMap();
	CMapTileMesh* mesh = NewTileMesh("assets");
	MapMeshTest::FillBox(mesh, Vector(0, 0, 0), Vector(64, 64, 64));
	mesh->SetTileSetMap(1, tiletest::kFixtureMapPath);
	CTileMeshAssetRecorder recorder;
	MapAssetReferenceList_t list;
	list.m_pTable = &recorder;
	// The references reach the recorder through the table pointer in the list, so the recorder has
	// to outlive this call.
	mesh->CollectAssetReferences(&list);
	int maps = 0;
	for (const std::string& offered : recorder.m_Offered)
	{
		// rfind with position 0 can match only at the start, so this is a prefix test; a kind such
		// as 12 would not be counted.
		if (offered.rfind("2:", 0) == 0)
		{
			++maps;
			// Only part of the name is compared, because the slot stores the tile object's form of
			// the path and not the text that was passed in.
			EXPECT_NE(offered.find("tileset_fixture"), std::string::npos) << offered;
		}
	}
	// Slot 0 names nothing; slot 1 names the fixture map.
	EXPECT_EQ(maps, 1);
	// The mesh's own material comes first, as for any mesh.
	ASSERT_FALSE(recorder.m_Offered.empty());
	EXPECT_EQ(recorder.m_Offered[0].rfind("1:", 0), 0u);
}
} // namespace
