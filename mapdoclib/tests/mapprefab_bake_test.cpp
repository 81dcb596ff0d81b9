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
