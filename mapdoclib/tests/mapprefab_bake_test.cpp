// A prefab moved with its contents kept in place: the shared map's contents take the opposite change and the other
// prefabs of the same map follow, so that nothing shown anywhere moves.
#include "mapprefabtestsupport.h"

#include <mapdoclib/nodes/mapworld.h>
#include <mathlib/angles.h>
#include <mathlib/matrix3x4.h>
#include <modeltestsupport/transformchecks.h>

#include <gtest/gtest.h>

namespace
{
// Where the door of prefab_b.zmap is seen through a prefab.
Vector DoorThrough(const CMapPrefab* prefab)
{
	CMapWorld* world = prefab->GetTargetWorld();
	CMapEntityIONode* door = world ? world->FindEntityByName("b_door", false) : nullptr;
	if (!door)
		return Vector(1e30f, 1e30f, 1e30f);
	matrix3x4_t placement;
	AnglesAndOriginToMatrix(prefab->GetAnglesValue(), prefab->GetOriginValue(), placement);
	return Matrix3x4TransformPoint(placement, door->GetOriginValue());
}
} // namespace

TEST_F(MapPrefabTest, BakingATransformMovesThePrefabButNothingItOrItsTwinShows)
{
	struct Case_t
	{
		const char* m_pszWhat;
		Vector m_vOrigin;
		QAngle m_Angles;
		Vector m_vTwinOrigin;
		QAngle m_TwinAngles;
		Vector m_vNewOrigin;
		QAngle m_NewAngles;
	};
	const Case_t cases[] = {
		{"a move", Vector(100, 0, 0), QAngle(0, 0, 0), Vector(0, 500, 0), QAngle(0, 0, 0), Vector(160, 20, 8),
			QAngle(0, 0, 0)},
		{"a turn and a move", Vector(100, 0, 0), QAngle(0, 0, 0), Vector(0, 500, 0), QAngle(0, 0, 0),
			Vector(300, 50, 0), QAngle(0, 90, 0)},
		{"turned prefabs", Vector(100, 0, 0), QAngle(0, 30, 0), Vector(0, 500, 0), QAngle(0, 90, 0),
			Vector(-40, 70, 16), QAngle(0, 135, 0)},
		{"a pitch", Vector(0, 0, 0), QAngle(0, 0, 0), Vector(0, 500, 0), QAngle(0, 45, 0), Vector(10, 0, 0),
			QAngle(30, 0, 0)},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		CMapDoc* doc = NewDocumentInTree();
		CMapPrefab* moved = AddPrefab("maps/prefab_b.zmap", nullptr, "moved");
		CMapPrefab* twin = AddPrefab("maps/prefab_b.zmap", nullptr, "twin");
		moved->SetOrigin(c.m_vOrigin);
		moved->SetAngles(c.m_Angles);
		twin->SetOrigin(c.m_vTwinOrigin);
		twin->SetAngles(c.m_TwinAngles);
		ASSERT_NE(moved->GetTargetWorld(), nullptr);
		ASSERT_NE(twin->GetTargetWorld(), nullptr);
		const Vector seenThroughMoved = DoorThrough(moved);
		const Vector seenThroughTwin = DoorThrough(twin);

		moved->BakeTransform(c.m_vNewOrigin, c.m_NewAngles, Vector(2, 2, 2));
		EXPECT_EQ(moved->GetOriginValue(), c.m_vNewOrigin);
		EXPECT_EQ(moved->GetAnglesValue(), c.m_NewAngles);
		EXPECT_FALSE(moved->IsActivated()) << "the scope is left again";
		EXPECT_EQ(doc->GetEditScopeStack().Top(), nullptr);
		ASSERT_NE(twin->GetTargetWorld(), nullptr);
		EXPECT_TRUE(modeltest::VectorsNear(DoorThrough(moved), seenThroughMoved, 1e-3f)) << "the moved prefab's door";
		EXPECT_TRUE(modeltest::VectorsNear(DoorThrough(twin), seenThroughTwin, 1e-3f)) << "the twin's door";
		m_pDoc.reset();
	}
}

TEST_F(MapPrefabTest, ATwinTurnedAboutOneAxisKeepsItsAnglesPlusTheChange)
{
	NewDocumentInTree();
	CMapPrefab* moved = AddPrefab("maps/prefab_b.zmap", nullptr, "moved");
	CMapPrefab* twin = AddPrefab("maps/prefab_b.zmap", nullptr, "twin");
	twin->SetAngles(QAngle(0, 170, 0));
	moved->BakeTransform(Vector(0, 0, 0), QAngle(0, 30, 0), Vector(1, 1, 1));
	// 200 degrees, not the -160 a matrix would answer.
	EXPECT_NEAR(twin->GetAnglesValue().y, 200.0f, 1e-4f);
	EXPECT_NEAR(twin->GetAnglesValue().x, 0.0f, 1e-4f);
}

TEST_F(MapPrefabTest, BakingATransformNeedsADocument)
{
	CMapPrefab* loose = CreateMapPrefab(DMFILEID_INVALID, "loose", __FILE__, __LINE__);
	ASSERT_NE(loose, nullptr);
	loose->BakeTransform(Vector(1, 2, 3), QAngle(0, 90, 0), Vector(1, 1, 1));
	EXPECT_EQ(loose->GetOriginValue(), Vector(0, 0, 0));
	EXPECT_EQ(loose->GetAnglesValue(), QAngle(0, 0, 0));
	g_pDataModel->DestroyElement(loose->GetHandle());
}

TEST_F(MapPrefabTest, BakingATransformIsAnEditOfThePrefabsMapFile)
{
	NewDocumentInTree();
	CMapPrefab* moved = AddPrefab("maps/prefab_b.zmap", nullptr, "moved");
	CMapPrefab* twin = AddPrefab("maps/prefab_b.zmap", nullptr, "twin");
	CMapFileManager& files = GetMapFileManager();
	const int file = files.FindOpenFile("maps/prefab_b.zmap");
	ASSERT_GE(file, 0);
	const uint64 changesBefore = files.GetChangeCount(file);
	const int referencesBefore = files.GetReferenceCount(file);
	CMapEntityIONode* door = Entity(moved->GetTargetWorld(), "b_door");
	ASSERT_NE(door, nullptr);
	const Vector doorBefore = door->GetOriginValue();

	moved->BakeTransform(Vector(64, 0, 0), QAngle(0, 0, 0), Vector(1, 1, 1));
	// The map's file is changed, and the moved prefab's copy is the one that holds the change.
	ASSERT_EQ(files.FindOpenFile("maps/prefab_b.zmap"), file);
	EXPECT_GT(files.GetChangeCount(file), changesBefore);
	uint64 movedStamp = 0;
	ASSERT_TRUE(files.GetReferenceInfo(moved, nullptr, &movedStamp));
	EXPECT_EQ(movedStamp, files.GetChangeCount(file));
	// The twin's copy took the same change; the file is still loaded once for both.
	EXPECT_EQ(files.GetReferenceCount(file), referencesBefore);
	CMapEntityIONode* twinDoor = Entity(twin->GetTargetWorld(), "b_door");
	ASSERT_NE(twinDoor, nullptr);
	EXPECT_EQ(twinDoor->GetOriginValue(), doorBefore - Vector(64, 0, 0));

	// Saved, the file holds the contents in the map's own frame where the bake left them.
	ASSERT_EQ(files.SaveMapFile(moved, 1, "maps/prefab_b_baked.zmap", false), MAP_FILE_SAVE_OK);
	CMapPrefab* reader = AddPrefab("maps/prefab_b_baked.zmap", nullptr, "reader");
	CMapEntityIONode* savedDoor = Entity(reader->GetTargetWorld(), "b_door");
	ASSERT_NE(savedDoor, nullptr);
	EXPECT_EQ(savedDoor->GetOriginValue(), doorBefore - Vector(64, 0, 0));
}

// The bake edits the moved prefab's own copy and lets the scope's end hand it to the twin: the twin then shows a
// fresh copy of the file with the baked contents, and the document still takes everything with it.
TEST_F(MapPrefabTest, BakingEditsItsOwnCopyAndLeavingTheScopeRefreshesTheTwin)
{
	CMapFileManager& files = GetMapFileManager();
	const int elementsBefore = g_pDataModel->GetLiveElementCount();
	NewDocumentInTree();
	CMapPrefab* moved = AddPrefab("maps/prefab_b.zmap", nullptr, "moved");
	CMapPrefab* twin = AddPrefab("maps/prefab_b.zmap", nullptr, "twin");
	ASSERT_NE(moved->GetTargetWorld(), nullptr);
	ASSERT_NE(twin->GetTargetWorld(), nullptr);
	const int file = files.FindOpenFile("maps/prefab_b.zmap");
	ASSERT_GE(file, 0);
	const uint64 changesBefore = files.GetChangeCount(file);
	const DmElementHandle_t movedWorld = moved->GetTargetWorld()->GetHandle();
	const DmElementHandle_t twinWorldBefore = twin->GetTargetWorld()->GetHandle();
	const Vector doorBefore = Entity(moved->GetTargetWorld(), "b_door")->GetOriginValue();

	moved->BakeTransform(Vector(0, 32, 0), QAngle(0, 90, 0), Vector(1, 1, 1));
	// The door of the map's frame, where a prefab turned a quarter and moved by (0, 32, 0) shows it in place.
	matrix3x4_t newPlacement, inverseNew;
	AnglesAndOriginToMatrix(QAngle(0, 90, 0), Vector(0, 32, 0), newPlacement);
	InvertAffineMatrix3x4(newPlacement, inverseNew);
	const Vector bakedDoor = Matrix3x4TransformPoint(inverseNew, doorBefore);

	EXPECT_GT(files.GetChangeCount(file), changesBefore);
	ASSERT_NE(moved->GetTargetWorld(), nullptr);
	EXPECT_EQ(moved->GetTargetWorld()->GetHandle(), movedWorld) << "the moved prefab keeps the copy it edited";
	ASSERT_NE(twin->GetTargetWorld(), nullptr);
	EXPECT_NE(twin->GetTargetWorld()->GetHandle(), twinWorldBefore) << "the twin shows a fresh copy";
	EXPECT_FALSE(IsAlive(twinWorldBefore)) << "the twin's old copy goes";
	CMapEntityIONode* movedDoor = Entity(moved->GetTargetWorld(), "b_door");
	CMapEntityIONode* twinDoor = Entity(twin->GetTargetWorld(), "b_door");
	ASSERT_NE(movedDoor, nullptr);
	ASSERT_NE(twinDoor, nullptr);
	EXPECT_TRUE(modeltest::VectorsNear(movedDoor->GetOriginValue(), bakedDoor, 1e-3f));
	EXPECT_TRUE(modeltest::VectorsNear(twinDoor->GetOriginValue(), bakedDoor, 1e-3f)) << "the twin's door";
	uint64 movedStamp = 0, twinStamp = 0;
	ASSERT_TRUE(files.GetReferenceInfo(moved, nullptr, &movedStamp));
	ASSERT_TRUE(files.GetReferenceInfo(twin, nullptr, &twinStamp));
	EXPECT_EQ(movedStamp, files.GetChangeCount(file));
	EXPECT_EQ(twinStamp, files.GetChangeCount(file)) << "the twin is no longer stale";

	// Saved and read again, the file holds the baked positions.
	ASSERT_EQ(files.SaveMapFile(twin, 1, "maps/prefab_b_rebaked.zmap", false), MAP_FILE_SAVE_OK);
	CMapPrefab* reader = AddPrefab("maps/prefab_b_rebaked.zmap", nullptr, "reader");
	CMapEntityIONode* savedDoor = Entity(reader->GetTargetWorld(), "b_door");
	ASSERT_NE(savedDoor, nullptr);
	EXPECT_TRUE(modeltest::VectorsNear(savedDoor->GetOriginValue(), bakedDoor, 1e-3f));

	m_pDoc.reset();
	EXPECT_EQ(files.GetOpenFileCount(), 0);
	EXPECT_EQ(g_pDataModel->GetLiveElementCount(), elementsBefore) << "nothing of the document or its copies";
}

// Inside a scope the user already opened, the bake is one more edit of that prefab's copy: the twin keeps what it
// showed until the scope is left.
TEST_F(MapPrefabTest, BakingInsideAnOpenScopeLeavesTheTwinUntilTheScopeIsLeft)
{
	CMapDoc* doc = NewDocumentInTree();
	CMapPrefab* moved = AddPrefab("maps/prefab_b.zmap", nullptr, "moved");
	CMapPrefab* twin = AddPrefab("maps/prefab_b.zmap", nullptr, "twin");
	ASSERT_NE(twin->GetTargetWorld(), nullptr);
	const Vector doorBefore = Entity(twin->GetTargetWorld(), "b_door")->GetOriginValue();
	doc->ActivateEditScope(moved);
	ASSERT_TRUE(moved->IsActivated());

	moved->BakeTransform(Vector(64, 0, 0), QAngle(0, 0, 0), Vector(1, 1, 1));
	EXPECT_TRUE(moved->IsActivated()) << "the user's scope stays open";
	EXPECT_EQ(Entity(twin->GetTargetWorld(), "b_door")->GetOriginValue(), doorBefore) << "the twin's copy is not edited";
	EXPECT_EQ(twin->GetOriginValue(), Vector(64, 0, 0)) << "the twin follows the move at once";

	doc->DeactivateEditScope();
	ASSERT_NE(twin->GetTargetWorld(), nullptr);
	EXPECT_EQ(Entity(twin->GetTargetWorld(), "b_door")->GetOriginValue(), doorBefore - Vector(64, 0, 0));
	EXPECT_EQ(Entity(moved->GetTargetWorld(), "b_door")->GetOriginValue(), doorBefore - Vector(64, 0, 0));
}
