// The instance as an edit scope: activation places the target at the one active instance, the scope's name, what
// it contains, and entering and leaving it through the document's edit-scope stack.
#include "mapinstancetestsupport.h"

#include <mapdoclib/instances/mapproxyinstance.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Adds a journal of activation events to the instance fixture. A test that wants the journal calls
// ListenToActivation first; for the others m_Activations stays empty.
class MapInstanceScopeTest : public MapInstanceTest
{
protected:
	// Static so that its address can be given to the dispatcher as a plain function. The context
	// is the address of m_Activations, and each event becomes one entry such as "a on" or "b off",
	// in order of arrival.
	static void OnActivation(void* context, const EventInstanceActivationChange_t* e)
	{
		static_cast<std::vector<std::string>*>(context)->push_back(
			std::string(e->m_pInstance->GetName()) + (e->m_bActivated ? " on" : " off"));
	}
	void ListenToActivation()
	{
		m_pDoc->GetToolEventDispatcher()->AddListener<EventInstanceActivationChange_t>(&OnActivation, &m_Activations);
		m_bListening = true;
	}
	void TearDown() override
	{
		// The listener holds a pointer into this fixture, so it is removed with the same function
		// and context it was added with. This comes before the base TearDown because the
		// dispatcher is reached through m_pDoc.
		if (m_bListening)
		{
			m_pDoc->GetToolEventDispatcher()->RemoveListener<EventInstanceActivationChange_t>(&OnActivation,
				&m_Activations);
		}
		MapInstanceTest::TearDown();
	}
	bool m_bListening = false;
	std::vector<std::string> m_Activations;
};
} // namespace

TEST_F(MapInstanceScopeTest, OnlyOneInstanceOfATargetIsActiveAndTheTargetSitsAtIt)
{
	CMapNode* target = AddNode("target");
	CMapInstance* a = AddPlainInstance("a", target, nullptr, Vector(100, 0, 0), QAngle(0, 90, 0));
	CMapInstance* b = AddPlainInstance("b", target, nullptr, Vector(0, 200, 0), QAngle(0, 180, 0));
	ListenToActivation();

	a->SetActivated(true);
	EXPECT_TRUE(a->IsActivated());
	ExpectNear(target->GetOrigin(), Vector(100, 0, 0), "target at a");
	EXPECT_NEAR(target->GetAngles().y, 90.0f, 1e-3f);

	// Nobody deactivates a here: both instances show the same target, which can sit at only one
	// place, so activating b has to turn a off.
	b->SetActivated(true);
	EXPECT_FALSE(a->IsActivated());
	EXPECT_TRUE(b->IsActivated());
	ExpectNear(target->GetOrigin(), Vector(0, 200, 0), "target at b");
	EXPECT_NEAR(target->GetAngles().y, 180.0f, 1e-3f);

	// While active, moving the instance carries the target along.
	b->SetOrigin(Vector(0, 250, 0));
	ExpectNear(target->GetOrigin(), Vector(0, 250, 0), "target follows b");

	b->SetActivated(false);
	ExpectNear(target->GetOrigin(), Vector(0, 0, 0), "back at the origin");
	EXPECT_NEAR(target->GetAngles().y, 0.0f, 1e-3f);
	// The order is part of the check: a is announced off before b is announced on, and moving the
	// active b in between adds no event.
	EXPECT_EQ(m_Activations, std::vector<std::string>({"a on", "a off", "b on", "b off"}));
}

// Records where the contents appear through the inactive instance, then requires their own
// matrices to equal that once the scope is entered. For entity, the yaw of 90 turns (8, 0, 0) into
// (0, 8, 0), so it stands at (64, 8, 0) with a yaw of 30 + 90 = 120.
TEST_F(MapInstanceScopeTest, WhileActiveAGroupsContentsStandAndFaceAsTheInstanceShowedThem)
{
	CMapNode* target = AddNode("target", nullptr, "CMapGroup");
	CMapNode* entity = AddNode("entity", target, "CMapEntity");
	entity->SetOrigin(Vector(8, 0, 0));
	entity->SetAngles(QAngle(0, 30, 0));
	CMapNode* inner = AddNode("inner", target, "CMapGroup");
	inner->SetOrigin(Vector(0, 4, 0));
	inner->SetAngles(QAngle(0, 10, 0));
	CMapNode* deep = AddNode("deep", inner, "CMapEntity");
	deep->SetOrigin(Vector(2, 6, 1));
	deep->SetAngles(QAngle(5, 40, 0));
	CMapInstance* instance = AddPlainInstance("inst", target, nullptr, Vector(64, 0, 0), QAngle(0, 90, 0));
	CMapNode* contents[] = {entity, inner, deep};
	matrix3x4_t seen[3], atRest[3];
	for (int i = 0; i < 3; ++i)
	{
		// Both matrices are taken before the scope is entered, since activation moves the contents
		// themselves: seen is the placement through the instance, atRest the one to return to.
		CMapInstancePath path;
		path.AddToTail(instance);
		path.GetNodeWorldTransform(contents[i], seen[i]);
		contents[i]->GetLocalMatrix(atRest[i]);
	}
	// Compares the whole 3x4 matrix, rotation and translation, with a tolerance because the
	// placement is the result of float arithmetic.
	auto expectPlacement = [](CMapNode* node, const matrix3x4_t& expected, const char* when) {
		matrix3x4_t placed;
		node->GetLocalMatrix(placed);
		for (int r = 0; r < 3; ++r)
		{
			for (int c = 0; c < 4; ++c)
				EXPECT_NEAR(placed[r][c], expected[r][c], 1e-3f) << node->GetName() << " " << when << " " << r << c;
		}
	};

	m_pDoc->ActivateEditScope(instance);
	ASSERT_TRUE(instance->IsActivated());
	// No tolerance here: the target itself must carry exactly the angles and origin of the
	// instance.
	EXPECT_EQ(target->GetAngles(), instance->GetAngles());
	EXPECT_EQ(target->GetOrigin(), instance->GetOrigin());
	for (int i = 0; i < 3; ++i)
		expectPlacement(contents[i], seen[i], "while active");

	// Leaving has to undo the move for nested contents too, so deep is checked as well as the
	// direct children of the target.
	m_pDoc->DeactivateEditScope();
	EXPECT_EQ(target->GetAngles(), QAngle(0, 0, 0));
	EXPECT_EQ(target->GetOrigin(), Vector(0, 0, 0));
	for (int i = 0; i < 3; ++i)
		expectPlacement(contents[i], atRest[i], "after leaving");
}

TEST_F(MapInstanceScopeTest, WithoutATargetActivationFailsButIsAnnounced)
{
	CMapInstance* empty = AddPlainInstance("empty", nullptr);
	ListenToActivation();
	empty->SetActivated(true);
	EXPECT_FALSE(empty->IsActivated());
	EXPECT_FALSE(empty->IsScopeActive());
	// The failed attempt is announced once, as off; a listener never hears an "on" for it.
	EXPECT_EQ(m_Activations, std::vector<std::string>({"empty off"}));
}

TEST_F(MapInstanceScopeTest, ScopeNameAndIcon)
{
	CMapInstance* instance = AddPlainInstance("inst", nullptr);
	// A fixed id makes the expected name predictable: with the id it is "Instance 7", without it
	// just "Instance".
	instance->SetNodeIDDirect(7);
	struct Case_t
	{
		bool m_bWithId;
		const char* m_pExpected;
	};
	const Case_t cases[] = {{true, "Instance 7"}, {false, "Instance"}};
	for (const Case_t& c : cases)
	{
		CUtlString name;
		instance->GetScopeDisplayName(c.m_bWithId, &name);
		EXPECT_STREQ(name.Get(), c.m_pExpected);
	}
	// The call through the interface takes no arguments and gives the name with the id.
	EXPECT_STREQ(static_cast<IMapEditScope*>(instance)->GetScopeDisplayName(), "Instance 7");
	EXPECT_STREQ(instance->GetScopeIconPath(), "game:tools/images/dravik/instance_path_instance.png");
	EXPECT_EQ(instance->GetScopeNode(), instance);
	EXPECT_EQ(instance->GetScopeMapRootElement(), nullptr);
}

// Mode 0 accepts the target and what lies under it. Mode 1 also follows instances found there:
// deep is under inner_target, which is shown by inner, which lies under outer_target. The outer
// instance is not part of its own contents.
TEST_F(MapInstanceScopeTest, ContainsWhatLiesUnderItsTargetAndOptionallyFurtherIn)
{
	CMapNode* outerTarget = AddNode("outer_target");
	CMapNode* direct = AddNode("direct", outerTarget);
	CMapNode* innerTarget = AddNode("inner_target");
	CMapNode* deep = AddNode("deep", innerTarget);
	CMapInstance* outer = AddPlainInstance("outer", outerTarget);
	AddPlainInstance("inner", innerTarget, outerTarget);
	CMapNode* elsewhere = AddNode("elsewhere");

	struct Case_t
	{
		CMapNode* m_pNode;
		int m_nMode;
		bool m_bContained;
	};
	const Case_t cases[] = {
		{direct, 0, true},
		{outerTarget, 0, true},
		{deep, 0, false},
		{deep, 1, true},
		{elsewhere, 1, false},
		{outer, 1, false},
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(outer->Contains(c.m_pNode, c.m_nMode), c.m_bContained) << c.m_pNode->GetName() << " " << c.m_nMode;
}

TEST_F(MapInstanceScopeTest, EnteringThroughTheDocumentEditsTheTargetInPlace)
{
	CMapNode* target = AddNode("target");
	CTestInstanceBox* part = AddBox("part", target, Vector(0, 0, 0));
	CMapInstance* instance = AddPlainInstance("inst", target, nullptr, Vector(64, 0, 0));
	EXPECT_TRUE(instance->AllowsActivation());

	// Goes through the document instead of SetActivated, so the document's default parent changes
	// along with the instance's state.
	m_pDoc->ActivateEditScope(instance);
	EXPECT_TRUE(instance->IsActivated());
	EXPECT_EQ(m_pDoc->GetDefaultParent(), target) << "new objects go under the target";
	ExpectNear(target->GetOrigin(), Vector(64, 0, 0), "the target sits at the instance");
	EXPECT_EQ(target->GetSelectionOwner(0), instance) << "the active instance answers for its target";
	// Cleared after entering, so that the single release expected below can only come from leaving
	// the scope.
	part->m_nReleases = 0;

	m_pDoc->DeactivateEditScope();
	EXPECT_FALSE(instance->IsActivated());
	ExpectNear(target->GetOrigin(), Vector(0, 0, 0), "the target is back at the origin");
	EXPECT_EQ(part->m_nReleases, 1) << "leaving the scope lets the contents drop cached data";
	EXPECT_EQ(target->GetSelectionOwner(0), target);
}

TEST_F(MapInstanceScopeTest, AProxyInstanceIsNeverAScope)
{
	CMapNode* target = AddNode("target");
	auto* proxy = static_cast<CMapProxyInstance*>(MakeNode("CMapProxyInstance", "proxy"));
	proxy->SetTarget(target);
	// The target is set before the proxy joins the document, so the counts below are those of a
	// linked proxy.
	m_pDoc->AddObject(proxy, nullptr);
	EXPECT_FALSE(proxy->AllowsActivation());
	// The second argument decides whether the proxy counts as a user of the target: 0 leaves it
	// out, 1 includes it.
	EXPECT_EQ(CMapNode::GetTargetCount(target, 0), 0);
	EXPECT_EQ(CMapNode::GetTargetCount(target, 1), 1);
}
