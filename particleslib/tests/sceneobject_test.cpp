// Effects drawn by scene objects of the scene system module, loaded for real: creation under the owner's object,
// view masks from view slots, and release of the collection together with its object.
#include "particlemgrfixture.h"

#include <particleslib/particleenums.h>
#include <plinth0/appsystem.h>

namespace
{
// Object counts are judged against a baseline taken in SetUp, so scene objects that already exist
// in the module do not disturb a test.
class SceneObjectTest : public ParticleMgrTest
{
protected:
	void SetUp() override
	{
		ParticleMgrTest::SetUp();
		auto* sceneSystem = static_cast<IAppSystem*>(Plat_LoadModuleInterface("scenesystem", "SceneSystem_002"));
		ASSERT_NE(sceneSystem, nullptr) << "the scenesystem module must sit beside the test";
		m_pScene = static_cast<IParticleSceneSystem*>(sceneSystem->QueryInterface(PARTICLE_SCENE_SYSTEM_INTERFACE_VERSION));
		ASSERT_NE(m_pScene, nullptr);
		// Handed over before any test body runs, because an effect asks for its scene object while
		// it is being constructed.
		m_Manager.SetSceneSystem(m_pScene);
		m_nObjectsBefore = m_pScene->GetParticleObjectCount();
	}
	void TearDown() override
	{
		// Shutdown comes before the count, so effects the manager still holds have let go of their
		// scene objects by then. One test calls Shutdown itself, so the second call here must be
		// harmless.
		m_Manager.Shutdown();
		// gtest runs TearDown even after a fatal failure in SetUp, and then m_pScene can still be
		// null.
		if (m_pScene)
		{
			EXPECT_EQ(m_pScene->GetParticleObjectCount(), m_nObjectsBefore) << "an effect left its scene object behind";
		}
		ParticleMgrTest::TearDown();
	}

	IParticleSceneSystem* m_pScene = nullptr;
	int m_nObjectsBefore = 0;
	// Of these two ints only the addresses are used, as identities for the owner and its scene
	// object; their values are not read here.
	int m_OwnerSceneObject = 0;
	int m_Owner = 0;
};

TEST_F(SceneObjectTest, OwnerWithSceneObjectGetsOneAndReleasesTheCollectionThroughIt)
{
	Define("fire");
	auto* effect = new CNewParticleEffect(&m_Manager, &m_Owner, "fire", &m_OwnerSceneObject);
	ASSERT_TRUE(effect->IsValid());
	ASSERT_NE(effect->GetSceneObject(), nullptr);
	EXPECT_EQ(m_pScene->GetParticleObjectCount(), m_nObjectsBefore + 1);
	EXPECT_EQ(m_pCollections->GetLiveCollectionCount(), 1);

	delete effect;
	EXPECT_EQ(m_pScene->GetParticleObjectCount(), m_nObjectsBefore);
	EXPECT_EQ(m_pCollections->GetLiveCollectionCount(), 0) << "the scene system must release the collection";
}

TEST_F(SceneObjectTest, WithoutOwnerObjectOrSceneSystemNoObjectAndManagerReleases)
{
	Define("fire");
	struct Case_t
	{
		const char* m_pszWhat;
		bool m_bOwnerObject;
		bool m_bSceneSystem;
	};
	// Each case takes away one of the two conditions and keeps the other, so either one missing is
	// enough to leave the effect without a scene object.
	const Case_t cases[] = {{"owner without scene object", false, true}, {"no scene system", true, false}};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		m_Manager.SetSceneSystem(c.m_bSceneSystem ? m_pScene : nullptr);
		auto* effect =
			new CNewParticleEffect(&m_Manager, &m_Owner, "fire", c.m_bOwnerObject ? &m_OwnerSceneObject : nullptr);
		ASSERT_TRUE(effect->IsValid());
		EXPECT_EQ(effect->GetSceneObject(), nullptr);
		EXPECT_EQ(m_pScene->GetParticleObjectCount(), m_nObjectsBefore);
		delete effect;
		EXPECT_EQ(m_pCollections->GetLiveCollectionCount(), 0);
	}
}

TEST_F(SceneObjectTest, ViewSlotSetsTheMaskOfItsViewWhenTheHostAccepts)
{
	Define("fire");
	constexpr uint64 kAllViews = ~uint64(0);
	struct Case_t
	{
		int32 m_nSlot;
		bool m_bAccept;
		uint64 m_nMask;
	};
	// Slot n becomes bit n, so slot 5 gives 0x20 and slot 63 the top bit. C++ leaves a 64-bit
	// shift by 64 or by a negative count undefined, so such slots must be sorted out before
	// shifting.
	const Case_t cases[] = {
		{0, true, uint64(1)},
		{5, true, uint64(1) << 5},
		{63, true, uint64(1) << 63},
		{5, false, kAllViews}, // the host turns it down: the object keeps drawing everywhere
		{64, true, kAllViews}, // no mask bit for it
		{-2, true, kAllViews},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_nSlot);
		// The flag stays on the host from one pass to the next, so each case sets it before
		// SetViewSlot.
		m_Host.m_bAcceptViewSlots = c.m_bAccept;
		CNewParticleEffect effect(&m_Manager, &m_Owner, "fire", &m_OwnerSceneObject);
		ASSERT_NE(effect.GetSceneObject(), nullptr);
		// A new object starts out visible in all views, so a different mask further down can only
		// come from SetViewSlot.
		EXPECT_EQ(m_pScene->GetViewMask(effect.GetSceneObject()), kAllViews);
		effect.SetViewSlot(c.m_nSlot);
		// The slot is remembered even when it changes no mask: after slot 64 the member reads 64
		// while all mask bits stay set.
		EXPECT_EQ(effect.m_nViewSlot, c.m_nSlot);
		EXPECT_EQ(m_pScene->GetViewMask(effect.GetSceneObject()), c.m_nMask);
	}
}

TEST_F(SceneObjectTest, SameViewSlotAgainLeavesTheMaskAlone)
{
	Define("fire");
	CNewParticleEffect effect(&m_Manager, &m_Owner, "fire", &m_OwnerSceneObject);
	effect.SetViewSlot(2);
	ASSERT_EQ(m_pScene->GetViewMask(effect.GetSceneObject()), uint64(4));
	// Slot 2 would write 4, and no single slot gives 0x30, so a repeated write by the effect would
	// show up here.
	m_pScene->SetViewMask(effect.GetSceneObject(), 0x30);
	effect.SetViewSlot(2);
	EXPECT_EQ(m_pScene->GetViewMask(effect.GetSceneObject()), uint64(0x30));
	// A different slot replaces the whole mask: 1 << 1 is 2, and nothing of 0x30 is left.
	effect.SetViewSlot(1);
	EXPECT_EQ(m_pScene->GetViewMask(effect.GetSceneObject()), uint64(2));
}

TEST_F(SceneObjectTest, HolderAndReplacementDrawUnderTheOwnersObject)
{
	Define("fire");
	Define("smoke");
	CTestPropertyHost propertyHost;
	// Here the owner's scene object reaches the effect through the property host, not as a
	// constructor argument.
	propertyHost.m_pOwnerSceneObject = &m_OwnerSceneObject;
	const float32 origin[3] = {0.0f, 0.0f, 0.0f};
	{
		// The block ends the holder's life before the manager is shut down below.
		CParticleProperty holder(&m_Manager, &propertyHost, &m_Owner, origin);
		CNewParticleEffect* effect = holder.Create("fire", PATTACH_ABSORIGIN, 0, origin);
		ASSERT_NE(effect, nullptr);
		EXPECT_NE(effect->GetSceneObject(), nullptr);
		CNewParticleEffect* replacement = effect->Replace("smoke");
		ASSERT_NE(replacement, nullptr);
		EXPECT_NE(replacement->GetSceneObject(), nullptr);
		EXPECT_NE(replacement->GetSceneObject(), effect->GetSceneObject());
		// Replace leaves the old effect and its scene object alive for now, which is why two
		// objects are counted and effect may still be read above.
		EXPECT_EQ(m_pScene->GetParticleObjectCount(), m_nObjectsBefore + 2);
	}
	m_Manager.Shutdown();
	EXPECT_EQ(m_pCollections->GetLiveCollectionCount(), 0);
}
} // namespace
