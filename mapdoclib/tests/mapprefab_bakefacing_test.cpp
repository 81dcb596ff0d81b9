// Baking a turn into a prefab keeps what it shows facing the way it was seen: the map's contents turn by the opposite
// change, their own angles included, not only their origins.
#include "mapprefabtestsupport.h"

#include <mapdoclib/nodes/mapworld.h>
#include <mathlib/angles.h>
#include <mathlib/matrix3x4.h>

#include <gtest/gtest.h>

namespace
{
// The door of prefab_b.zmap as the prefab shows it: the prefab's placement times the door's own.
bool DoorPlacementSeenThrough(const CMapPrefab* prefab, matrix3x4_t& out)
{
	CMapWorld* world = prefab->GetTargetWorld();
	CMapEntityIONode* door = world ? world->FindEntityByName("b_door", false) : nullptr;
	if (!door)
		return false;
	matrix3x4_t placement, doorLocal;
	AnglesAndOriginToMatrix(prefab->GetAnglesValue(), prefab->GetOriginValue(), placement);
	AnglesAndOriginToMatrix(door->GetAnglesValue(), door->GetOriginValue(), doorLocal);
	ConcatMatrices3x4(placement, doorLocal, out);
	return true;
}
} // namespace

TEST_F(MapPrefabTest, BakingATurnKeepsTheShownContentsFacingAsTheyWere)
{
	const struct
	{
		QAngle m_DoorAngles;
		Vector m_vNewOrigin;
		QAngle m_NewAngles;
	} cases[] = {
		{QAngle(0, 0, 0), Vector(300, 50, 0), QAngle(0, 90, 0)},
		{QAngle(0, 25, 0), Vector(-40, 70, 16), QAngle(0, 135, 0)},
		{QAngle(10, 0, 0), Vector(10, 0, 0), QAngle(30, 0, 0)},
	};
	for (const auto& c : cases)
	{
		NewDocumentInTree();
		CMapPrefab* prefab = AddPrefab("maps/prefab_b.zmap");
		prefab->SetOrigin(Vector(100, 0, 0));
		ASSERT_NE(prefab->GetTargetWorld(), nullptr);
		CMapEntityIONode* door = Entity(prefab->GetTargetWorld(), "b_door");
		ASSERT_NE(door, nullptr);
		door->SetAngles(c.m_DoorAngles);
		matrix3x4_t before, after;
		ASSERT_TRUE(DoorPlacementSeenThrough(prefab, before));

		prefab->BakeTransform(c.m_vNewOrigin, c.m_NewAngles, Vector(1, 1, 1));
		ASSERT_TRUE(DoorPlacementSeenThrough(prefab, after));
		for (int r = 0; r < 3; ++r)
		{
			for (int col = 0; col < 4; ++col)
				EXPECT_NEAR(after[r][col], before[r][col], 1e-3f) << "turn " << c.m_NewAngles.y << " row " << r << col;
		}
		m_pDoc.reset();
	}
}
