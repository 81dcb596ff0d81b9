// Key conditions of entities: whether the parent an entity names, or stands below, carries the asked class metadata.
#include "kv3fgdtestsupport.h"
#include "mapdoctestsupport.h"

#include <datamodel/datamodel.h>
#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/entities/mapentity.h>

#include <string>

namespace
{
// One class with the flag true, one with it false, and one for the children. The false one shows
// that the value is compared, not just the presence of the key.
constexpr const char kConditionClasses[] = R"(
@PointClass metadata { carries = true } = parent_with []
@PointClass metadata { carries = false } = parent_other []
@PointClass = child_thing []
)";

// Fixture with its own game data and a document. m_Wanted is the condition's argument: a table
// asking for "carries" to be true.
class MapEntityKeyConditionTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		for (const std::string& error : kv3fgdtest::LoadGameData(m_Config, kConditionClasses))
			ADD_FAILURE() << error;
		// The config becomes active before the document is created and before any entity looks up
		// its class.
		SetActiveGameConfig(&m_Config);
		NewDocument();
		m_Wanted.SetToEmptyTable();
		m_Wanted.FindOrCreateMember("carries")->SetBool(true);
	}
	void TearDown() override
	{
		// The active config points to a member of this fixture, so it is cleared before that
		// member is destroyed.
		SetActiveGameConfig(nullptr);
		MapDocTest::TearDown();
	}
	CMapEntity* MakeEntity(const char* className, const char* name, CMapNode* parent = nullptr)
	{
		CMapEntity* entity = CMapEntity::CreateNode(m_pDoc->GetFileId(), nullptr, __FILE__, __LINE__);
		m_pDoc->AddObject(entity, parent);
		entity->SetKeyValue("classname", className);
		// Without a name the key is not set at all, which differs from setting an empty one.
		if (name)
			entity->SetKeyValue("targetname", name);
		return entity;
	}
	CEditorGameConfig m_Config;
	KeyValues3 m_Wanted;
};
} // namespace

TEST_F(MapEntityKeyConditionTest, TheParentNamedByParentnameIsEveryEntityOfThatName)
{
	// Two entities share the name but for case, and the first one's class says false. "shared"
	// still expects true, so the search may not stop at the first match.
	MakeEntity("parent_other", "shared");
	MakeEntity("parent_with", "Shared");
	MakeEntity("parent_with", "lifter");
	MakeEntity("parent_other", "other");
	// A game-data node that is no entity carries the class but is no parent.
	auto* plain = g_pDataModel->GetElement<CMapGameDataNode>(
		g_pDataModel->CreateElement("CMapGameDataNode", "plain", m_pDoc->GetFileId()));
	ASSERT_NE(plain, nullptr);
	m_pDoc->AddObject(plain, nullptr);
	plain->SetKeyValue("classname", "parent_with");
	plain->SetKeyValue("targetname", "plain");

	struct Case_t
	{
		const char* m_pParentName;
		bool m_bExpected;
	};
	const Case_t cases[] = {
		{"lifter", true},
		{"LIFTER", true},
		{"lift*", true},
		{"shared", true},
		{"other", false},
		{"oth*", false},
		{"plain", false},
		{"nobody", false},
	};
	CMapEntity* child = MakeEntity("child_thing", "child");
	for (const Case_t& row : cases)
	{
		// The same child is used for each row, so the answer must follow the current key value and
		// not one kept from the row before.
		child->SetKeyValue("parentname", row.m_pParentName);
		EXPECT_EQ(CMapEntity::DoesParentHaveMetadata(child, &m_Wanted), row.m_bExpected) << row.m_pParentName;
		// The condition looked up by its name must agree with the direct call.
		EXPECT_EQ(child->EvaluateKeyCondition("DoesParentHaveMetadata", &m_Wanted), row.m_bExpected)
			<< row.m_pParentName;
	}
}

TEST_F(MapEntityKeyConditionTest, WithoutParentnameTheNearestEntityAboveIsTheParent)
{
	CMapEntity* outer = MakeEntity("parent_with", "outer");
	// inner stands between its child and outer. Its class says false, and that settles the answer
	// for below_inner although outer further up would say true.
	CMapEntity* inner = MakeEntity("parent_other", "inner", outer);
	CMapEntity* belowInner = MakeEntity("child_thing", "below_inner", inner);
	CMapEntity* belowOuter = MakeEntity("child_thing", "below_outer", outer);
	CMapEntity* alone = MakeEntity("child_thing", "alone");
	EXPECT_FALSE(CMapEntity::DoesParentHaveMetadata(belowInner, &m_Wanted)) << "only the nearest entity counts";
	EXPECT_TRUE(CMapEntity::DoesParentHaveMetadata(belowOuter, &m_Wanted));
	EXPECT_FALSE(CMapEntity::DoesParentHaveMetadata(alone, &m_Wanted));
	// An empty argument asks for a parent with a class only.
	KeyValues3 empty;
	// A table without members leaves nothing to compare, so below_inner now passes through inner,
	// which it failed on before. The entity standing alone still fails, because it has no parent
	// at all.
	empty.SetToEmptyTable();
	EXPECT_TRUE(CMapEntity::DoesParentHaveMetadata(belowInner, &empty));
	EXPECT_FALSE(CMapEntity::DoesParentHaveMetadata(alone, &empty));
}
