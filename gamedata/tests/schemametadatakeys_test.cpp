/*
 * Checks the predefined metadata key objects against the string hashing they must agree with, then
 * uses them on a real table. The first test walks the key array and compares each stored token
 * with one computed from its name; the second writes members through key objects and reads them
 * back by plain text.
 */
#include <gamedata/schemametadatakeys.h>
#include <gtest/gtest.h>
#include <keyvalues3/keyvalues3.h>

#include <cctype>
#include <string>

TEST(SchemaMetadataKeys, TokensMatchTheNameInAnyCase)
{
	// The count is pinned, so adding or removing a key fails here until this number is changed
	// too.
	ASSERT_EQ(sizeof(g_SchemaMetadataKeys) / sizeof(g_SchemaMetadataKeys[0]), 16u);
	for (const SchemaMetadataKey* key : g_SchemaMetadataKeys)
	{
		std::string lower = key->m_pszName, upper = key->m_pszName;
		for (char& c : lower)
			c = char(std::tolower(static_cast<unsigned char>(c)));
		for (char& c : upper)
			c = char(std::toupper(static_cast<unsigned char>(c)));
		EXPECT_EQ(key->m_nToken, KV3MemberToken(key->m_pszName)) << key->m_pszName;
		EXPECT_EQ(key->m_nToken, KV3MemberToken(lower.c_str())) << key->m_pszName;
		EXPECT_EQ(key->m_nToken, KV3MemberToken(upper.c_str())) << key->m_pszName;
		EXPECT_EQ(key->m_nToken, MakeStringToken(key->m_pszName).GetHashCode()) << key->m_pszName;
		EXPECT_EQ(key->m_nSymbol, -1);
		// rfind with start position 0 can match only at index 0, which makes this a prefix test.
		EXPECT_EQ(std::string(key->m_pszName).rfind("MZData", 0), 0u) << key->m_pszName;
	}
	EXPECT_STREQ(g_MZDataNodeType.m_pszName, "MZDataNodeType");
	EXPECT_STREQ(g_MZDataEnableKey.m_pszName, "MZDataEnableKey");
}

TEST(SchemaMetadataKeys, WriteMembersFoundByTheirText)
{
	KeyValues3 table(KV3_TYPE_TABLE);
	table.SetMemberInt(g_MZDataNodeType, 7);
	table.SetMemberString(g_MZDataClassGroup, "lights");
	EXPECT_EQ(table.GetMemberInt("MZDataNodeType"), 7);
	EXPECT_EQ(table.GetMemberInt("mzdatanodetype"), 7);
	EXPECT_STREQ(table.GetMemberString("MZDataClassGroup"), "lights");
	EXPECT_STREQ(table.GetMemberNameText(0), "MZDataNodeType");
}
