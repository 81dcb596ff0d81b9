// Picking an entity's model: the bounding sphere first, then the model's triangles where the ray meets them, placed
// and turned with the entity; hidden helpers are not picked.
#include "modelhelpertestsupport.h"

#include <toolrenderutils/hittestcontext.h>

#include <modeltestsupport/testboxmodel.h>
#include <modeltestsupport/testtriangles.h>

#include <gtest/gtest.h>

namespace
{
class ModelHelperHitTest : public ModelHelperTest
{
protected:
	void SetUp() override
	{
		ModelHelperTest::SetUp();
		// The box of triangles spans x -1..1, y -2..2, z -3..3; turned a quarter about z, its y extent lies along
		// world x.
		m_Resources.Add("models/pickbox.zmdl",
			modeltest::CreateTestBoxModel(m_MeshSystem, "models/pickbox.zmdl", Vector(-1, -2, -3), Vector(1, 2, 3),
				modeltest::SharedTestMaterials().Get("materials/box.zmat")));
		const CGameDataHelper declaration = Declaration("studio", {"models/pickbox.mdl"});
		CBaseHelper* helper = CModelHelper::Create(&declaration, m_pEntity);
		ASSERT_NE(helper, nullptr);
		m_pEntity->AddHelpers(&helper, 1, m_pDoc.get());
		m_pModelHelper = static_cast<CModelHelper*>(helper);
		m_pEntity->SetOrigin(Vector(100, 0, 0));
		m_pEntity->SetAngles(QAngle(0, 90, 0));
	}
	// Declared after the fixture's document, which goes in TearDown: the models outlive their instances.
	modeltest::CScopedToolMeshSystem m_MeshSystem;
	CModelHelper* m_pModelHelper = nullptr;
};
} // namespace

TEST_F(ModelHelperHitTest, ARayIsTestedAgainstTheTurnedModel)
{
	const struct
	{
		Vector start;
		bool hit;
		float fraction;
	} cases[] = {
		{Vector(100, 0, 50), true, 0.47f},  // through the top at z = 3
		{Vector(101.5f, 0, 50), true, 0.47f}, // inside the model's y extent, now along x
		{Vector(100, 1.5f, 50), false, 0.0f}, // outside its x extent, now along y
		{Vector(300, 0, 50), false, 0.0f},    // nowhere near the bounding sphere
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.start.x + c.start.y);
		CHitTestContext pick(c.start, Vector(0, 0, -100));
		m_pModelHelper->HitTest(&pick);
		ASSERT_EQ(pick.GetHits().Count(), c.hit ? 1 : 0);
		if (c.hit)
		{
			EXPECT_EQ(pick.GetHits()[0].m_pObject, static_cast<IHitTestable*>(m_pEntity));
			EXPECT_NEAR(pick.GetHits()[0].m_flDistance, c.fraction, 1e-4f);
			EXPECT_NEAR(pick.GetHits()[0].m_vPosition.z, 3.0f, 1e-4f);
		}
	}
}

TEST_F(ModelHelperHitTest, HiddenHelpersAndRaysThatStopShortPickNothing)
{
	CHitTestContext shortRay(Vector(100, 0, 50), Vector(0, 0, -40));
	m_pModelHelper->HitTest(&shortRay);
	EXPECT_EQ(shortRay.GetHits().Count(), 0);

	m_pModelHelper->SetVisible(false);
	CHitTestContext pick(Vector(100, 0, 50), Vector(0, 0, -100));
	m_pModelHelper->HitTest(&pick);
	EXPECT_EQ(pick.GetHits().Count(), 0);
}
