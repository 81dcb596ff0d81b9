// The particle-system manager module loaded for real, and test hosts for the manager and a holder.
#pragma once

#include <gtest/gtest.h>
#include <materialsystem2/imaterialsystem2.h>
#include <mathlib/vmatrix.h>
#include <particleslib/newparticleeffect.h>
#include <particleslib/particlemgr.h>
#include <particleslib/particleproperty.h>
#include <plinth0/plat_module.h>
#include <plinth0/threadpool.h>

#include <string>
#include <vector>

// Answers the manager from public fields, so a test steers it by changing them between calls. By
// default there are no views and no thread pool, and visibility is 1. Release, OnSimulationStart
// and OnUpdateFinished do nothing but count, which lets a test check how often they were called.
class CTestMgrHost final : public IParticleMgrHost
{
public:
	struct View_t
	{
		float32 m_flFov;
		VMatrix m_WorldToScreen;
	};

	void Release() override { ++m_nReleases; }
	float32 GetTimeGroupTime(int32) override { return 0.0f; }
	int32 QueryVisibility(CNewParticleEffect* const*, int32, bool*) override { return m_nVisibility; }
	int32 GetViewCount() override { return int32(m_Views.size()); }
	// Both outputs stay untouched when this returns false: with two views, -1 and 2 are refused
	// while 0 and 1 are answered.
	bool GetView(int32 view, float32& fovDegrees, VMatrix& worldToScreen) override
	{
		if (view < 0 || view >= int32(m_Views.size()))
			return false;
		fovDegrees = m_Views[size_t(view)].m_flFov;
		worldToScreen = m_Views[size_t(view)].m_WorldToScreen;
		return true;
	}
	int32 GetDetailLevel() override { return m_nDetailLevel; }
	void OnSimulationStart() override { ++m_nStarts; }
	void OnSimulationEnd() override {}
	void OnUpdateFinished() override { ++m_nUpdatesFinished; }
	IThreadPool* GetThreadPool() override { return m_pPool; }
	// The flag can only narrow the interface's own rule: a slot the base refuses stays refused
	// even when the flag is true.
	bool AcceptsViewSlot(int32 slot) override { return m_bAcceptViewSlots && IParticleMgrHost::AcceptsViewSlot(slot); }

	bool m_bAcceptViewSlots = true;
	int32 m_nVisibility = 1;
	int32 m_nReleases = 0;
	int32 m_nStarts = 0;
	int32 m_nUpdatesFinished = 0;
	int32 m_nDetailLevel = 0;
	std::vector<View_t> m_Views;
	IThreadPool* m_pPool = nullptr;
};

class CTestPropertyHost final : public IParticlePropertyHost
{
public:
	void OnMissingDefinition(const char* name) override { m_Missing.push_back(name); }
	void OnEffectCreated(const char* name, CNewParticleEffect*) override { m_Created.push_back(name); }
	void OnEffectDropped(CNewParticleEffect*) override { ++m_nDropped; }
	int32 GetViewCount() override { return int32(m_Views.size()); }
	// There is no range check: view must be below GetViewCount() and its entry must hold at least
	// three floats.
	void GetViewPosition(int32 view, float32 out[3]) override
	{
		for (int k = 0; k < 3; ++k)
			out[k] = m_Views[size_t(view)][k];
	}
	void* GetViewerEntity() override { return nullptr; }
	bool GetAttachmentPosition(void*, int32, int32, float32 out[3]) override
	{
		// One fixed point whatever is asked, with a different value per axis so that a test can
		// tell the axes apart.
		out[0] = 1.0f;
		out[1] = 2.0f;
		out[2] = 3.0f;
		return true;
	}
	void* GetOwnerSceneObject() override { return m_pOwnerSceneObject; }

	std::vector<std::string> m_Missing;
	std::vector<std::string> m_Created;
	std::vector<std::vector<float32>> m_Views;
	int32 m_nDropped = 0;
	void* m_pOwnerSceneObject = nullptr;
};

class ParticleMgrTest : public testing::Test
{
protected:
	void SetUp() override
	{
		m_pCollections = static_cast<IParticleCollectionSystem*>(
			Plat_LoadModuleInterface("particles", PARTICLE_COLLECTION_SYSTEM_INTERFACE_VERSION));
		// A fatal assertion leaves only SetUp; gtest still runs TearDown, which is why that tests
		// m_pCollections before using it.
		ASSERT_NE(m_pCollections, nullptr) << "the particles module must sit beside the test";
		m_pCollections->Reset();
		// The material system answers "connected" between Connect and Disconnect.
		m_pMaterials = static_cast<IMaterialSystem2*>(
			Plat_LoadModuleInterface("materialsystem2", MATERIALSYSTEM2_INTERFACE_VERSION));
		ASSERT_NE(m_pMaterials, nullptr) << "the materialsystem2 module must sit beside the test";
		ASSERT_TRUE(m_pMaterials->Connect(nullptr));
		m_Manager.SetMaterialSystem(m_pMaterials);
		m_Settings.m_bSimulate = true;
		m_Settings.m_flTimescale = 1.0f;
		// Passes the address, so a test can change m_Settings later and the new values take
		// effect.
		m_Manager.SetSettingsOverride(&m_Settings);
		m_Manager.Init(&m_Host, m_pCollections);
		ResetParticlePropertyOnceReports();
	}
	void TearDown() override
	{
		// Shutdown comes first, while the collection system and the pool still exist. A pool that
		// a test puts in the host is the fixture's to destroy.
		m_Manager.Shutdown();
		if (m_pCollections)
			m_pCollections->Reset();
		if (m_Host.m_pPool)
			DestroyThreadPool(m_Host.m_pPool);
	}
	IParticleSystemDefinition* Define(const char* name, ParticleDefinitionAnswers_t answers = {})
	{
		return m_pCollections->AddDefinition(name, answers);
	}

	IParticleCollectionSystem* m_pCollections = nullptr;
	IMaterialSystem2* m_pMaterials = nullptr;
	ParticleSettings_t m_Settings;
	// Declared before m_Manager so that it is destroyed after it, as is m_Settings, whose address
	// the manager was also given.
	CTestMgrHost m_Host;
	CParticleMgr m_Manager;
};
