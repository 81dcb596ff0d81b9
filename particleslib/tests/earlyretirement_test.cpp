// Early retirement: new effects whose children cover too much of a view are stopped, costliest first, and
// replaced where their definition names a replacement.
#include "particlemgrfixture.h"

#include <string>
#include <vector>

namespace
{
// A view at the world origin looking down +X, with screen x to the right (-Y) and screen y up (+Z); clip w is the
// depth. fov 90 degrees: a point (d, -d, 0) sits on the right edge of the screen.
VMatrix ViewDownX(float32 fovDegrees)
{
	const float32 invTan = 1.0f / std::tan(0.5f * fovDegrees * float32(M_PI / 180.0));
	VMatrix m;
	for (auto& row : m.m)
		for (float& v : row)
			v = 0.0f;
	m.m[0][1] = -invTan;
	m.m[1][2] = invTan;
	m.m[2][0] = 1.0f;
	m.m[3][0] = 1.0f;
	return m;
}

// A child collection's bounds: a segment of half length 1 along Y (radius 1) at depth x, centred on screen x
// (-1 left edge, 1 right edge). With the 90-degree view its screen radius is 1 / x and it covers (2 / x)^2.
struct Child_t
{
	float32 m_flDepth;
	float32 m_flScreenX;
	bool m_bAllowsReplacement;
};

struct RetireCase_t
{
	const char* m_pszWhat;
	std::vector<Child_t> m_Children;
	bool m_bReplacement;
	float32 m_flRetireCostVar; // the budget is 1000 times this; the root's cost is 1000, so coverage compares to it
	std::vector<bool> m_Stopped;
	bool m_bReplaced;
};

class EarlyRetirementTest : public ParticleMgrTest
{
protected:
	void SetUp() override
	{
		ParticleMgrTest::SetUp();
		m_Host.m_Views.push_back({90.0f, ViewDownX(90.0f)});
		ParticleDefinitionAnswers_t child;
		child.m_bEnablesRetirement = true;
		child.m_bAllowsReplacement = true;
		Define("fx/child", child);
		child.m_bAllowsReplacement = false;
		Define("fx/child_kept", child);
		Define("fx/cheap");
	}

	// A new root effect with the children given.
	CNewParticleEffect* MakeRoot(const char* name, bool replacement, const std::vector<Child_t>& children)
	{
		// Defining anew would forget the detail level the definition was weighed at.
		if (!m_pCollections->FindDefinition(name))
		{
			ParticleDefinitionAnswers_t root;
			root.m_flRetireCost = 1000.0f;
			root.m_pszReplacement = replacement ? "fx/cheap" : nullptr;
			Define(name, root);
		}
		CNewParticleEffect* effect = new CNewParticleEffect(&m_Manager, nullptr, name);
		for (const Child_t& c : children)
		{
			IParticleCollection* child =
				m_pCollections->AddChild(effect->GetCollection(), c.m_bAllowsReplacement ? "fx/child" : "fx/child_kept");
			ParticleCollectionState_t& state = child->State();
			state.m_bHasBounds = true;
			const float32 y = -c.m_flScreenX * c.m_flDepth;
			const float32 min[3] = {c.m_flDepth, y - 1.0f, 0.0f};
			const float32 max[3] = {c.m_flDepth, y + 1.0f, 0.0f};
			for (int k = 0; k < 3; ++k)
			{
				state.m_vBoundsMin[k] = min[k];
				state.m_vBoundsMax[k] = max[k];
			}
		}
		return effect;
	}

	static bool WasStopped(IParticleCollection* collection)
	{
		const ParticleCollectionState_t& s = collection->State();
		return s.m_nEmissionStops == 1 && !s.m_LastStop[0] && s.m_LastStop[1] && s.m_LastStop[2] && !s.m_LastStop[3];
	}

	CNewParticleEffect* FindEffect(const char* definition) const
	{
		for (CNewParticleEffect* e = m_Manager.GetFirstEffect(); e; e = e->m_pNext)
			if (std::string(e->GetDefinitionName()) == definition)
				return e;
		return nullptr;
	}
};

TEST_F(EarlyRetirementTest, CostliestChildrenGoFirstUntilTheBudgetHolds)
{
	// Coverage of a centred child: depth 5 -> 0.16, 10 -> 0.04, 20 -> 0.01 (times the root cost 1000).
	const RetireCase_t cases[] = {
		{"under the budget", {{10, 0, true}, {10, 0, true}}, false, 0.1f, {false, false}, false},
		{"largest first, then under", {{5, 0, true}, {10, 0, true}, {20, 0, true}}, false, 0.1f,
			{true, false, false}, false},
		{"by coverage, not by order", {{20, 0, true}, {10, 0, true}, {5, 0, true}}, false, 0.03f,
			{false, true, true}, false},
		{"one child and no replacement stays", {{5, 0, true}}, false, 0.1f, {false}, false},
		{"one child with a replacement goes", {{5, 0, true}}, true, 0.1f, {true}, true},
		{"a child that allows no replacement still counts", {{5, 0, false}, {10, 0, true}, {20, 0, true}}, false,
			0.1f, {false, false, false}, false},
		{"passed over, the next is taken", {{5, 0, false}, {10, 0, true}, {20, 0, true}}, false, 0.03f,
			{false, true, false}, false},
		// On the right edge half of each square is off screen: 0.02 each, 0.08 unclipped.
		{"clipped to the view", {{10, 1, true}, {10, 1, true}}, false, 0.05f, {false, false}, false},
		{"clipped, still over", {{10, 1, true}, {10, 1, true}}, false, 0.03f, {true, false}, false},
		{"behind the eye covers nothing", {{-10, 0, true}, {-10, 0, true}}, false, 0.001f, {false, false}, false},
		// Bounds around the eye fill the view (4).
		{"around the eye fills the view", {{0.5f, 0, true}, {20, 0, true}}, false, 1.0f, {true, false}, false},
		{"no budget retires nothing", {{0.5f, 0, true}, {0.5f, 0, true}}, true, 0.0f, {false, false}, false},
	};
	int n = 0;
	for (const RetireCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		m_Settings.m_flRetireCost = c.m_flRetireCostVar;
		const std::string name = "fx/root" + std::to_string(n++);
		CNewParticleEffect* root = MakeRoot(name.c_str(), c.m_bReplacement, c.m_Children);
		const float32 cp3[3] = {7.0f, 8.0f, 9.0f};
		root->GetCollection()->SetControlPoint(3, cp3);
		m_Manager.Update(0.05f, 1.0f, false);

		for (size_t i = 0; i < c.m_Stopped.size(); ++i)
			EXPECT_EQ(WasStopped(root->GetCollection()->GetChild(int(i))), c.m_Stopped[i]) << "child " << i;
		EXPECT_EQ(root->m_bMarkedForRemoval, c.m_bReplaced);
		CNewParticleEffect* replacement = FindEffect("fx/cheap");
		EXPECT_EQ(replacement != nullptr, c.m_bReplaced);
		if (replacement)
		{
			const ParticleCollectionState_t& fresh = replacement->GetCollection()->State();
			EXPECT_EQ(fresh.m_nSetControlPoints, uint64(1) << 3) << "control points are carried over";
			EXPECT_EQ(fresh.m_ControlPoints[3][2], 9.0f);
			EXPECT_EQ(fresh.m_nSimulations, 1) << "the rebuilt list takes the replacement in";
			EXPECT_EQ(root->GetCollection()->State().m_nSimulations, 0) << "a replaced root is not simulated";
			m_Manager.RemoveMarkedEffects();
			EXPECT_EQ(FindEffect(name.c_str()), nullptr);
			delete replacement;
		}
		else
		{
			EXPECT_EQ(root->GetCollection()->State().m_nSimulations, 1);
			delete root;
		}
		EXPECT_EQ(m_Manager.GetEffectCount(), 0);
	}
}

TEST_F(EarlyRetirementTest, OnlyNewEffectsAreWeighedOncePerDetailLevelWithAViewAndWhenEnabled)
{
	m_Settings.m_flRetireCost = 0.1f;
	const std::vector<Child_t> big = {{5, 0, true}, {5, 0, true}};
	struct Step_t
	{
		const char* m_pszWhat;
		int32 m_nDetailLevel;
		bool m_bViews;
		bool m_bEnabled;
		bool m_bAlreadySimulated;
		bool m_bRetired;
	} steps[] = {
		{"first at level 0", 0, true, true, false, true},
		{"level 0 again", 0, true, true, false, false},
		{"level 1", 1, true, true, false, true},
		{"no view", 2, false, true, false, false},
		{"weighing switched off", 3, true, false, false, false},
		{"an effect that has simulated", 4, true, true, true, false},
		{"level 4 still unweighed", 4, true, true, false, true},
	};
	for (const Step_t& step : steps)
	{
		SCOPED_TRACE(step.m_pszWhat);
		m_Host.m_nDetailLevel = step.m_nDetailLevel;
		if (!step.m_bViews)
			m_Host.m_Views.clear();
		else if (m_Host.m_Views.empty())
			m_Host.m_Views.push_back({90.0f, ViewDownX(90.0f)});
		m_Manager.SetEarlyRetirement(step.m_bEnabled);
		CNewParticleEffect* root = MakeRoot("fx/root", false, big);
		root->m_bSimulateOnce = !step.m_bAlreadySimulated;
		m_Manager.Update(0.05f, 1.0f, false);
		EXPECT_EQ(WasStopped(root->GetCollection()->GetChild(0)), step.m_bRetired);
		delete root;
	}
}

TEST_F(EarlyRetirementTest, AReplacementThatCannotBeMadeLeavesNothingBehind)
{
	m_Settings.m_flRetireCost = 0.1f;
	ParticleDefinitionAnswers_t root;
	root.m_flRetireCost = 1000.0f;
	root.m_pszReplacement = "fx/missing";
	Define("fx/root", root);
	CNewParticleEffect* effect = new CNewParticleEffect(&m_Manager, nullptr, "fx/root");
	IParticleCollection* child = m_pCollections->AddChild(effect->GetCollection(), "fx/child");
	child->State().m_bHasBounds = true;
	const float32 min[3] = {5.0f, -1.0f, 0.0f};
	const float32 max[3] = {5.0f, 1.0f, 0.0f};
	for (int k = 0; k < 3; ++k)
	{
		child->State().m_vBoundsMin[k] = min[k];
		child->State().m_vBoundsMax[k] = max[k];
	}
	m_Manager.Update(0.05f, 1.0f, false);
	EXPECT_TRUE(WasStopped(child));
	EXPECT_TRUE(effect->m_bMarkedForRemoval);
	EXPECT_EQ(m_Manager.GetEffectCount(), 1) << "no effect without a collection stays in the list";
	m_Manager.RemoveMarkedEffects();
	EXPECT_EQ(m_Manager.GetEffectCount(), 0);
	EXPECT_EQ(m_pCollections->GetLiveCollectionCount(), 0);
}

TEST_F(EarlyRetirementTest, ViewsWithoutAUsableAngleCoverNothing)
{
	m_Settings.m_flRetireCost = 0.1f;
	const float32 fovs[] = {0.0f, -30.0f, 180.0f, 270.0f, std::nanf("")};
	int n = 0;
	for (const float32 fov : fovs)
	{
		SCOPED_TRACE(fov);
		m_Host.m_Views = {{fov, ViewDownX(90.0f)}};
		const std::string name = "fx/root" + std::to_string(n++);
		CNewParticleEffect* root = MakeRoot(name.c_str(), true, {{5, 0, true}});
		m_Manager.Update(0.05f, 1.0f, false);
		EXPECT_FALSE(WasStopped(root->GetCollection()->GetChild(0)));
		EXPECT_FALSE(root->m_bMarkedForRemoval);
		delete root;
	}
	// A usable second view still weighs the effect.
	m_Host.m_Views = {{0.0f, ViewDownX(90.0f)}, {90.0f, ViewDownX(90.0f)}};
	CNewParticleEffect* root = MakeRoot("fx/rootlast", true, {{5, 0, true}});
	m_Manager.Update(0.05f, 1.0f, false);
	EXPECT_TRUE(WasStopped(root->GetCollection()->GetChild(0)));
	EXPECT_TRUE(root->m_bMarkedForRemoval);
}
} // namespace
