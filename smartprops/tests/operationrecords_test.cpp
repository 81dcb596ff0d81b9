// Records of the colour and material operations and their vector transfer.
#include "smartproptesthelpers.h"

#include <smartprops/smartpropclassdefaults.h>
#include <smartprops/smartpropoperationrecords.h>

#include <gtest/gtest.h>

using namespace smartproptest;

namespace
{
// A holder with one list member, loaded and saved as a class table.
template <class T>
struct ListHolder_t
{
	// Filled by Load, or directly by tests that need a list without parsing text.
	CUtlVector<T> m_List;
	// The key must be the same as in Save, because the tests compare the saved text with text they
	// loaded under "m_List".
	void Load(CKV3TransferLoadContext* context) { LoadRecordVector(context, "m_List", nullptr, m_List); }
	void Save(CKV3TransferSaveContext* context) const { SaveRecordVector(context, "m_List", m_List); }
};
} // namespace

TEST(SmartPropOperationRecords, ColorChoicesFromEmptyTables)
{
	ListHolder_t<ColorChoice_t> holder;
	EXPECT_EQ(LoadFromText(holder, "{ m_List = [ {}, {}, {} ] }"), "");
	ASSERT_EQ(holder.m_List.Count(), 3);
	// The exact layout is part of the check, including the comma after the last record. Each empty
	// table has become a full record with white and weight 1.0.
	EXPECT_EQ(SaveToText(holder), "{\n\tm_List =\n\t[\n"
								  "\t\t{\n\t\t\tm_Color = [ 255, 255, 255 ]\n\t\t\tm_flWeight = 1.0\n\t\t},\n"
								  "\t\t{\n\t\t\tm_Color = [ 255, 255, 255 ]\n\t\t\tm_flWeight = 1.0\n\t\t},\n"
								  "\t\t{\n\t\t\tm_Color = [ 255, 255, 255 ]\n\t\t\tm_flWeight = 1.0\n\t\t},\n\t]\n}\n");
	// Loads into the holder that still has three records. A table where an array is expected
	// empties the list rather than leaving the old records in it.
	LoadFromText(holder, "{ m_List = { a = 1 } }");
	EXPECT_TRUE(holder.m_List.IsEmpty());
	EXPECT_EQ(SaveToText(holder), "{\n\tm_List = []\n}\n");
}

TEST(SmartPropOperationRecords, ReplacementsAndGroupsKeepTheirValues)
{
	ListHolder_t<CSmartPropMaterialReplacement> replacements;
	// One material is a literal with its resource_name flag, the other is bound to a source name.
	// Both forms must come back unchanged, so the same text serves as input and as expected
	// output.
	const char* text = "{\n\tm_List =\n\t[\n\t\t{\n\t\t\tm_OriginalMaterial = resource_name:\"materials/a.zmat\"\n"
					   "\t\t\tm_ReplacementMaterial =\n\t\t\t{\n\t\t\t\tm_SourceName = \"paint\"\n\t\t\t}\n\t\t},\n\t]\n}\n";
	EXPECT_EQ(LoadFromText(replacements, text), "");
	EXPECT_EQ(SaveToText(replacements), text);

	ListHolder_t<MaterialGroupChoice_t> groups;
	// The weight is left out and must appear in the saved text as its default, 1.0.
	LoadFromText(groups, "{ m_List = [ { m_MaterialGroupName = \"rusty\" } ] }");
	ASSERT_EQ(groups.m_List.Count(), 1);
	EXPECT_EQ(SaveToText(groups), "{\n\tm_List =\n\t[\n\t\t{\n\t\t\tm_MaterialGroupName = \"rusty\"\n"
								  "\t\t\tm_flWeight = 1.0\n\t\t},\n\t]\n}\n");
	EXPECT_TRUE(IsUsableClassDefaults(GetClassDefaults<MaterialGroupChoice_t>()));
}

TEST(SmartPropOperationRecords, ElementOperations)
{
	CUtlVector<ColorChoice_t> list;
	// Code 6 with 4 brings the empty list to four records and returns the address of the vector as
	// an integer. Code 0 returns the count.
	EXPECT_EQ(RecordVectorOps(6, list, 4, 0), int64(reinterpret_cast<intptr_t>(&list)));
	EXPECT_EQ(RecordVectorOps(0, list, 0, 0), 4);
	// Gives record 3 a weight that differs from the default, so finding 5.0 in record 0 after the
	// next call shows that it came from there.
	list[3].m_flWeight = CSmartPropAttributeFloat(5.0f);
	RecordVectorOps(3, list, 0, 3);
	KeyValues3 weight;
	list[0].m_flWeight.SaveToKV3Value(weight);
	EXPECT_FLOAT_EQ(weight.GetFloat(), 5.0f);
	// The count goes from four to three here, stays at three after the next call, and reaches five
	// after the call with 1 and 2.
	RecordVectorOps(5, list, 3, 1);
	EXPECT_EQ(RecordVectorOps(0, list, 0, 0), 3);
	RecordVectorOps(6, list, 3, 0);
	EXPECT_EQ(RecordVectorOps(0, list, 0, 0), 3);
	RecordVectorOps(4, list, 1, 2);
	EXPECT_EQ(list.Count(), 5);
	// A code that is not handled returns -1.
	EXPECT_EQ(RecordVectorOps(9, list, 0, 0), -1);
}

TEST(SmartPropOperationRecords, ListStorageIsCountedInTheSavedBytes)
{
	ListHolder_t<ColorChoice_t> holder;
	holder.m_List.SetCount(3);
	std::string errors;
	uint64 bytes = 0;
	KeyValues3 saved = SaveAtDepth(holder, 1, &errors, &bytes);
	EXPECT_EQ(errors, "");
	// The storage size is rounded up to a multiple of 16. With a record of 40 bytes, for example,
	// 3 * 40 = 120, and (120 + 15) / 16 * 16 = 128.
	EXPECT_EQ(bytes, uint64((3 * sizeof(ColorChoice_t) + 15) / 16 * 16));
	KeyValues3* list = saved.FindMemberNoHint("m_List");
	ASSERT_TRUE(list && list->IsArray());
	ASSERT_EQ(list->GetArrayElementCount(), 3);
	for (int i = 0; i < 3; ++i)
		EXPECT_TRUE(list->GetArrayElement(i)->IsTable()) << i;
}

TEST(SmartPropOperationRecords, ARecordTheDepthLimitCutsOffIsSavedAsNull)
{
	// At 62 values deep a record's table still fits under the limit of 64 but its attributes do not: the record and
	// every record after it (the save has failed) are null rather than tables of null members.
	ListHolder_t<CSmartPropMaterialReplacement> holder;
	holder.m_List.SetCount(2);
	std::string errors;
	KeyValues3 saved = SaveAtDepth(holder, 62, &errors);
	EXPECT_NE(errors.find("Stack depth limit hit (64)"), std::string::npos) << errors;
	KeyValues3* list = saved.FindMemberNoHint("m_List");
	ASSERT_TRUE(list && list->IsArray());
	// Records that could not be saved keep their places in the array.
	ASSERT_EQ(list->GetArrayElementCount(), 2);
	EXPECT_TRUE(list->GetArrayElement(0)->IsNull()) << ToText(*list);
	EXPECT_TRUE(list->GetArrayElement(1)->IsNull()) << ToText(*list);
}
