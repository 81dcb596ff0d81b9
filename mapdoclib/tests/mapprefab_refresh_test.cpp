// Pushing one referrer's data to the stale ones leaves the data model as editable as before: whatever the refresh
// handed out is still destroyed with its owner, and the same paths open again in the same process.
#include "mapprefabtestsupport.h"

#include <datamodel/dmelementframework.h>
#include <mapdoclib/nodes/mapworld.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr const char* kSharedMap = "maps/prefab_b.zmap";
}

TEST_F(MapFileTest, APushLeavesTheElementFrameworkEditingSoRefreshedDataIsStillDestroyed)
{
	CMapFileManager manager;
	const std::string path = MapPath("pushed.zmap");
	const int elementsBefore = g_pDataModel->GetLiveElementCount();
	CRecordingReferrer pusher, stale;
	ASSERT_TRUE(manager.CreateNewMapFile(&pusher, path.c_str()));
	ASSERT_TRUE(manager.LoadMapFile(&stale, path.c_str()));
	const DmElementHandle_t staleBefore = stale.m_pRoot->GetHandle();

	ASSERT_TRUE(manager.PushReferenceChanges(&pusher, true));
	ASSERT_EQ(stale.LastReason(), MAP_FILE_REFRESHED);
	ASSERT_NE(stale.m_pRoot, nullptr);
	EXPECT_NE(stale.m_pRoot->GetHandle(), staleBefore);
	EXPECT_EQ(g_pDmElementFramework->GetPhase(), DM_PHASE_EDITING);

	// Each release takes its referrer's data with it; the last one closes the file.
	const DmElementHandle_t refreshed = stale.m_pRoot->GetHandle();
	const DmElementHandle_t pushed = pusher.m_pRoot->GetHandle();
	ASSERT_TRUE(manager.RemoveReference(&stale));
	EXPECT_EQ(g_pDataModel->GetElement(refreshed), nullptr) << "the refreshed copy";
	ASSERT_TRUE(manager.RemoveReference(&pusher));
	EXPECT_EQ(g_pDataModel->GetElement(pushed), nullptr) << "the pushed data";
	EXPECT_EQ(manager.GetOpenFileCount(), 0);
	EXPECT_EQ(g_pDataModel->GetLiveElementCount(), elementsBefore);

	// The path opens again, with a root the data model really made.
	CRecordingReferrer again;
	ASSERT_TRUE(manager.CreateNewMapFile(&again, path.c_str()));
	ASSERT_NE(again.m_pRoot, nullptr);
	EXPECT_TRUE(manager.RemoveReference(&again));
}

TEST_F(MapPrefabTest, AnEditedPrefabRefreshesItsTwinAndTheDocumentStillTakesBothWithIt)
{
	CMapFileManager& files = GetMapFileManager();
	const int elementsBefore = g_pDataModel->GetLiveElementCount();

	CMapDoc* doc = NewDocumentInTree();
	CMapPrefab* edited = AddPrefab(kSharedMap, nullptr, "edited");
	CMapPrefab* twin = AddPrefab(kSharedMap, nullptr, "twin");
	ASSERT_NE(edited->GetTargetWorld(), nullptr);
	ASSERT_NE(twin->GetTargetWorld(), nullptr);
	const DmElementHandle_t editedHandle = edited->GetHandle();
	const DmElementHandle_t twinHandle = twin->GetHandle();
	const DmElementHandle_t twinWorldBefore = twin->GetTargetWorld()->GetHandle();

	// The door moves inside the edited prefab's scope; leaving the scope pushes the map to the twin.
	doc->ActivateEditScope(edited);
	ASSERT_TRUE(edited->IsActivated());
	CMapEntityIONode* door = Entity(edited->GetTargetWorld(), "b_door");
	ASSERT_NE(door, nullptr);
	door->SetOrigin(Vector(40, 16, 0));
	files.NotifyMapFileChanged(edited, false);
	doc->DeactivateEditScope();

	ASSERT_NE(twin->GetTargetWorld(), nullptr);
	EXPECT_NE(twin->GetTargetWorld()->GetHandle(), twinWorldBefore) << "the twin shows a fresh copy";
	EXPECT_FALSE(IsAlive(twinWorldBefore)) << "the copy the twin showed before goes";
	CMapEntityIONode* twinDoor = Entity(twin->GetTargetWorld(), "b_door");
	ASSERT_NE(twinDoor, nullptr);
	EXPECT_EQ(twinDoor->GetOriginValue(), Vector(40, 16, 0));

	m_pDoc.reset();
	EXPECT_FALSE(IsAlive(editedHandle)) << "the edited prefab";
	EXPECT_FALSE(IsAlive(twinHandle)) << "the refreshed twin";
	EXPECT_EQ(files.FindOpenFile(kSharedMap), -1) << "no reference of the shared map is left";
	EXPECT_EQ(files.GetOpenFileCount(), 0);
	EXPECT_EQ(g_pDataModel->GetLiveElementCount(), elementsBefore) << "nothing of the document or its copies";

	// The same document path opens again in the same process.
	NewDocumentInTree();
	EXPECT_NE(m_pDoc->GetWorld(), nullptr);
	EXPECT_EQ(files.GetOpenFileCount(), 1);
}
