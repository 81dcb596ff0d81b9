// Key look-up by name: letter case of A-Z only is ignored, the whole name must match, and among spellings of one name
// the newest attribute (the head of the list) is found.
#include "gamedatanodetestsupport.h"

#include <string>

TEST_F(GameDataNodeTest, KeyLookUpIgnoresOnlyAsciiLetterCaseAndMatchesWholeNames)
{
	CMapGameDataNode* entity = NewEntity("");
	CEditGameClassProps* props = entity->GetProperties();
	ASSERT_NE(props, nullptr);
	// Stored straight on the element, so no write path folds or merges names.
	props->SetValue("targetname", "plain");
	props->SetValue("Health", "50");
	props->SetValue("caf\xc3\xa9", "accented");
	props->SetValue("x", "short");

	const struct
	{
		const char* m_pName;
		const char* m_pExpected; // null: not found
	} cases[] = {
		{"targetname", "plain"},
		{"TARGETNAME", "plain"},
		{"TargetName", "plain"},
		{"target", nullptr},
		{"targetnames", nullptr},
		{"health", "50"},
		{"HEALTH", "50"},
		{"caf\xc3\xa9", "accented"},
		{"CAF\xc3\xa9", "accented"},
		{"caf\xc3\x89", nullptr}, // bytes above 127 are compared as they are
		{"X", "short"},
		{"", nullptr},
		{"[", nullptr}, // the byte after 'Z' is no letter
	};
	for (const auto& c : cases)
	{
		const CDmAttribute* found = entity->FindKeyAttribute(c.m_pName);
		const char* value = entity->GetKeyValue(c.m_pName);
		if (!c.m_pExpected)
		{
			EXPECT_EQ(found, nullptr) << c.m_pName;
			EXPECT_EQ(value, nullptr) << c.m_pName;
			continue;
		}
		ASSERT_NE(found, nullptr) << c.m_pName;
		EXPECT_STREQ(value, c.m_pExpected) << c.m_pName;
	}
	EXPECT_EQ(entity->FindKeyAttribute(nullptr), nullptr);

	// A second spelling added later comes first in the list and is the one found, for every spelling asked.
	props->SetValue("TARGETNAME", "newer");
	for (const char* name : {"targetname", "TargetName", "TARGETNAME"})
		EXPECT_STREQ(entity->GetKeyValue(name), "newer") << name;
	props->RemoveAttribute("TARGETNAME");
	EXPECT_STREQ(entity->GetKeyValue("TARGETNAME"), "plain") << "the older spelling is found again";
}
