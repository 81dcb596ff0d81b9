// A group, and an entity by the same rule, carries its children as one rigid body: moving or turning it moves and turns
// every child, nested owners and their children included, while a node that instances show stays where they show it
// from. An active instance of a group that is turned and then left puts the group's contents back exactly as they were.
#include "mapinstancetestsupport.h"

#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/nodes/mapinstancepath.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
class MapGroupTurnTest : public MapInstanceTest
{
protected:
	// An owner (a group unless said otherwise) holding an entity and a turned inner owner of the same class with a turned
	// entity of its own.
	void BuildContents(const char* ownerClass = "CMapGroup")
	{
		m_pGroup = AddNode("group", nullptr, ownerClass);
		CMapNode* entity = AddNode("entity", m_pGroup, "CMapEntity");
		entity->SetOrigin(Vector(8, 0, 0));
		entity->SetAngles(QAngle(0, 30, 0));
		CMapNode* inner = AddNode("inner", m_pGroup, ownerClass);
		inner->SetOrigin(Vector(0, 4, 0));
		inner->SetAngles(QAngle(0, 10, 0));
		CMapNode* deep = AddNode("deep", inner, "CMapEntity");
		deep->SetOrigin(Vector(2, 6, 1));
		deep->SetAngles(QAngle(5, 40, 0));
		m_Contents[0] = entity;
		m_Contents[1] = inner;
		m_Contents[2] = deep;
	}
	static void ExpectPlacement(CMapNode* node, const matrix3x4_t& expected, const char* when)
	{
		matrix3x4_t placed;
		node->GetLocalMatrix(placed);
		for (int r = 0; r < 3; ++r)
		{
			for (int c = 0; c < 4; ++c)
				EXPECT_NEAR(placed[r][c], expected[r][c], 1e-3f) << node->GetName() << " " << when << " " << r << c;
		}
	}

	CMapNode* m_pGroup = nullptr;
	CMapNode* m_Contents[3] = {};
};
} // namespace

TEST_F(MapGroupTurnTest, EveryChildMovesAndTurnsWithTheGroupOrEntity)
{
	const struct
	{
		const char* m_pszOwner;
		const char* m_pszSetter;
		std::function<void(CMapNode*)> m_Move;
	} cases[] = {
		{"CMapGroup", "SetAngles", [](CMapNode* g) { g->SetAngles(QAngle(0, 90, 0)); }},
		{"CMapGroup", "SetOrigin", [](CMapNode* g) { g->SetOrigin(Vector(16, -8, 4)); }},
		{"CMapGroup", "SetOriginAndAngles", [](CMapNode* g) {
			 static_cast<CMapGroup*>(g)->SetOriginAndAngles(Vector(16, -8, 4), QAngle(20, 135, -10));
		 }},
		{"CMapEntity", "SetAngles", [](CMapNode* e) { e->SetAngles(QAngle(0, 90, 0)); }},
		{"CMapEntity", "SetAngles pitched", [](CMapNode* e) { e->SetAngles(QAngle(30, -45, 10)); }},
		{"CMapEntity", "SetOrigin", [](CMapNode* e) { e->SetOrigin(Vector(16, -8, 4)); }},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::string(c.m_pszOwner) + " " + c.m_pszSetter);
		NewDocument();
		BuildContents(c.m_pszOwner);
		matrix3x4_t before[3], oldGroup, newGroup, inverseOld, change;
		for (int i = 0; i < 3; ++i)
			m_Contents[i]->GetLocalMatrix(before[i]);
		m_pGroup->GetLocalMatrix(oldGroup);
		c.m_Move(m_pGroup);
		m_pGroup->GetLocalMatrix(newGroup);
		ASSERT_TRUE(InvertMatrix3x4General(oldGroup, inverseOld));
		ConcatMatrices3x4(newGroup, inverseOld, change);
		for (int i = 0; i < 3; ++i)
		{
			matrix3x4_t expected;
			ConcatMatrices3x4(change, before[i], expected);
			ExpectPlacement(m_Contents[i], expected, c.m_pszSetter);
		}
	}
}

TEST_F(MapGroupTurnTest, ANodeThatAnInstanceShowsStaysWhenItsGroupOrEntityMoves)
{
	for (const char* ownerClass : {"CMapGroup", "CMapEntity"})
	{
		SCOPED_TRACE(ownerClass);
		NewDocument();
		CMapNode* owner = AddNode("owner", nullptr, ownerClass);
		CMapNode* shown = AddNode("shown", owner);
		shown->SetOrigin(Vector(8, 0, 0));
		CMapNode* plain = AddNode("plain", owner);
		plain->SetOrigin(Vector(8, 0, 0));
		AddPlainInstance("inst", shown, nullptr, Vector(100, 0, 0));

		owner->SetAngles(QAngle(0, 90, 0));
		ExpectNear(shown->GetOrigin(), Vector(8, 0, 0), "what an instance shows stays in the frame it is shown from");
		EXPECT_EQ(shown->GetAngles(), QAngle(0, 0, 0));
		ExpectNear(plain->GetOrigin(), Vector(0, 8, 0), "the other child goes round");
		owner->SetOrigin(Vector(0, 0, 16));
		ExpectNear(shown->GetOrigin(), Vector(8, 0, 0), "and stays when its owner moves");
		ExpectNear(plain->GetOrigin(), Vector(0, 8, 16), "the other child goes up");
	}
}

TEST_F(MapGroupTurnTest, TurningAnActiveInstanceOfAGroupLeavesTheContentsAsTheyWereOnceLeft)
{
	BuildContents();
	matrix3x4_t atRest[3];
	for (int i = 0; i < 3; ++i)
		m_Contents[i]->GetLocalMatrix(atRest[i]);
	CMapInstance* instance = AddPlainInstance("inst", m_pGroup, nullptr, Vector(64, 0, 0));

	m_pDoc->ActivateEditScope(instance);
	ASSERT_TRUE(instance->IsActivated());
	instance->SetAngles(QAngle(0, 90, 0));
	instance->SetOrigin(Vector(0, 32, 8));
	// The contents face the way the instance now shows them.
	for (int i = 0; i < 3; ++i)
	{
		CMapInstancePath path;
		path.AddToTail(instance);
		matrix3x4_t seen;
		path.GetNodeWorldTransform(m_Contents[i], seen);
		ExpectPlacement(m_Contents[i], seen, "while active");
	}

	m_pDoc->DeactivateEditScope();
	for (int i = 0; i < 3; ++i)
		ExpectPlacement(m_Contents[i], atRest[i], "after leaving");
}
