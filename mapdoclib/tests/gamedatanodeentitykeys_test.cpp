// An entity's placement and keys written into an entity key set: declared members only.
#include "gamedatanodetestsupport.h"

#include <gamedata/entitykeyset.h>
#include <keyvalues3/keyvalues3.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
// Writes a node's origin, angles and keys into a key set and checks that each declared member
// receives its value in the declared type, while undeclared keys are left out. The helper turns an
// array into text such as "1 2 3", cutting fractions, and gives "" for a null value.
std::string Floats(KeyValues3* value)
{
	std::string text;
	for (int i = 0; value && i < value->GetArrayElementCount(); ++i)
		text += (text.empty() ? "" : " ") + std::to_string(int(value->GetArrayElement(i)->GetFloat()));
	return text;
}
} // namespace

TEST_F(GameDataNodeTest, EntityKeySetsReceiveThePlacementAndTheKeysTheyDeclare)
{
	CMapGameDataNode* entity = NewEntity("info_node", m_pWorld);
	entity->SetOrigin(Vector(1, 2, 3));
	entity->SetAngles(QAngle(0, 90, 0));
	entity->SetKeyValue("health", "10");
	entity->SetKeyValue("targetname", "door");
	entity->SetKeyValue("speed", "2.5");
	entity->SetKeyValue("undeclared", "x");

	CEntityKeySet keys;
	// The integer 0 declares the type, so the text "10" arrives as the number 10.
	keys.FindOrCreate("health")->SetInt(0);
	keys.FindOrCreate("targetname"); // declared without a type
	// With true the member is declared among the attributes, so 2.5 is looked for there and not
	// among the values.
	keys.FindOrCreate("speed", true)->SetFloat(0.0f);
	// The entity has no such key, so the preset text must survive the write.
	keys.FindOrCreate("untouched")->SetString("kept");

	entity->WriteToEntityKeyValues(&keys);
	KeyValues3* values = const_cast<KeyValues3*>(keys.GetValues());
	KeyValues3* attributes = const_cast<KeyValues3*>(keys.GetAttributes());
	KeyValues3* origin = values->FindMemberNoHint(KV3MemberName_t("origin"));
	// Origin and angles were not declared above, yet the write creates them.
	ASSERT_NE(origin, nullptr);
	EXPECT_EQ(Floats(origin), "1 2 3");
	EXPECT_EQ(origin->GetSubType(), KV3_SUBTYPE_VECTOR);
	KeyValues3* angles = values->FindMemberNoHint(KV3MemberName_t("angles"));
	ASSERT_NE(angles, nullptr);
	EXPECT_EQ(Floats(angles), "0 90 0");
	EXPECT_EQ(angles->GetSubType(), KV3_SUBTYPE_QANGLE);

	EXPECT_EQ(values->FindMemberNoHint(KV3MemberName_t("health"))->GetInt(), 10);
	EXPECT_STREQ(values->GetMemberString("targetname"), "door");
	EXPECT_FLOAT_EQ(attributes->FindMemberNoHint(KV3MemberName_t("speed"))->GetFloat(), 2.5f);
	EXPECT_STREQ(values->GetMemberString("untouched"), "kept");
	EXPECT_EQ(values->FindMemberNoHint(KV3MemberName_t("undeclared")), nullptr);
	EXPECT_EQ(attributes->FindMemberNoHint(KV3MemberName_t("undeclared")), nullptr);
}
