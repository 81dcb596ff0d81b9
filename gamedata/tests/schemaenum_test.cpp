// Choice lists built from schema enums.
#include <gamedata/gamedatavariable.h>

#include <schemasystem/schemabinding.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
const SchemaMetadataEntryData_t kSuppressed[] = {{"MPropertySuppressEnumerator", nullptr}};
const SchemaMetadataEntryData_t kNamed[] = {{"MPropertyFriendlyName", "Shiny"}, {"MPropertyDescription", "Very shiny"}};
const SchemaMetadataEntryData_t kNotAFlag[] = {{"MEnumeratorIsNotAFlag", nullptr}};

// A row holds the name, the value, the number of metadata entries and the entries themselves. The
// count has to match its array, as the 2 does for kNamed.
const SchemaEnumeratorInfoData_t kEnumerators[] = {
	{"FINISH_NONE", 0, 0, nullptr},
	{"FINISH_SHINY", 1, 2, kNamed},
	{"FINISH_HIDDEN", 2, 1, kSuppressed},
	{"FINISH_MATTE", 4, 0, nullptr},
	{"FINISH_ALL", 5, 1, kNotAFlag},
};
// The 5 is the number of rows in kEnumerators and has to change with them.
const SchemaEnumBinding kFinish = {"Finish_t", 4, 5, kEnumerators, nullptr};

std::vector<std::string> Values(const CGameDataItemSet& set)
{
	std::vector<std::string> values;
	for (int i = 0; i < set.Count(); ++i)
		values.emplace_back(set.GetItem(i).m_Value.Get());
	return values;
}
} // namespace

TEST(GameDataSchemaEnumChoices, ModesChooseTheEnumerators)
{
	// Mode 0 makes a plain choice list: only the suppressed enumerator is dropped, and flag values
	// stay 0. The caller owns the returned set.
	std::unique_ptr<CGameDataItemSet> choices(BuildItemSetFromSchemaEnum(&kFinish, 0));
	EXPECT_EQ(choices->m_eType, GDVT_CHOICES);
	EXPECT_EQ(Values(*choices), (std::vector<std::string>{"FINISH_NONE", "FINISH_SHINY", "FINISH_MATTE", "FINISH_ALL"}));
	EXPECT_STREQ(choices->GetItem(1).m_FriendlyName.Get(), "Shiny");
	EXPECT_STREQ(choices->GetItem(1).m_Description.Get(), "Very shiny");
	// An enumerator without a friendly name shows its own name.
	EXPECT_STREQ(choices->GetItem(2).m_FriendlyName.Get(), "FINISH_MATTE");
	EXPECT_EQ(choices->GetItem(1).m_nFlagValue, 0u);
	EXPECT_FALSE(choices->m_bOverlappingFlags);

	// Both flag modes also drop FINISH_NONE, whose value is 0, and FINISH_ALL, which is marked as
	// not a flag. They differ in the overlap mark, which only mode 2 sets.
	for (int mode : {1, 2})
	{
		std::unique_ptr<CGameDataItemSet> flags(BuildItemSetFromSchemaEnum(&kFinish, mode));
		EXPECT_EQ(flags->m_eType, GDVT_FLAGCHOICES);
		EXPECT_EQ(Values(*flags), (std::vector<std::string>{"FINISH_SHINY", "FINISH_MATTE"})) << mode;
		EXPECT_EQ(flags->GetItem(1).m_nFlagValue, 4u);
		EXPECT_EQ(flags->m_bOverlappingFlags, mode == 2);
	}
	// Mode 3 keeps the zero enumerator but still drops FINISH_ALL, and FINISH_MATTE has flag value
	// 0 here instead of 4.
	std::unique_ptr<CGameDataItemSet> noValues(BuildItemSetFromSchemaEnum(&kFinish, 3));
	EXPECT_EQ(Values(*noValues), (std::vector<std::string>{"FINISH_NONE", "FINISH_SHINY", "FINISH_MATTE"}));
	EXPECT_EQ(noValues->GetItem(2).m_nFlagValue, 0u);

	// The copy keeps the items and the list type but not the overlap mark.
	std::unique_ptr<CGameDataItemSet> overlapping(BuildItemSetFromSchemaEnum(&kFinish, 2));
	CGameDataItemSet copy(*overlapping);
	EXPECT_EQ(copy.Count(), 2);
	EXPECT_EQ(copy.GetItem(0).m_nFlagValue, 1u);
	EXPECT_FALSE(copy.m_bOverlappingFlags);
}
