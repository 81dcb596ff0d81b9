// Per-draw-call vertex streams: their stored form, updates by (mesh, draw call, name) and grouping by draw call.
#include <mapdoclib/smartprop/mapsmartpropvertexdata.h>
#include <mapdoclib/smartprop/smartpropvertexstreams.h>

#include <gtest/gtest.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>

#include <string>

namespace
{
// Takes text without a header. A parse error fails the test through EXPECT but still returns a
// value, since an ASSERT cannot be used in a function that returns one.
KeyValues3 SmartPropStreamsParse(const char* text)
{
	KeyValues3 value;
	CUtlString error;
	EXPECT_TRUE(LoadKV3Text_NoHeader(&value, &error, text)) << (error.Get() ? error.Get() : "");
	return value;
}

// Loads into the caller's list, which may already hold records. The error text is copied into the
// result, because the context that owns it ends with this function.
std::string SmartPropStreamsLoad(SmartPropVertexStreamList_t& list, const char* text)
{
	KeyValues3 root = SmartPropStreamsParse(text);
	CKV3TransferLoadContext context;
	context.PushValue(&root);
	LoadVertexStreams(&list, &context);
	return context.GetErrorText().Get() ? context.GetErrorText().Get() : "";
}

// Three different vectors, with a negative, a fraction and a zero among them. Tests take the first
// 1 or 3 by passing a count.
const Vector4D kSmartPropStreamValues[] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {-1, 0.5f, 0, 1}};
} // namespace

// Checks the stored form first and then loads the same table into a new list, so a mistake made
// alike by save and load would still be seen.
TEST(SmartPropVertexStreams, SaveThenLoadKeepsEveryRecordAndCountsTheLoad)
{
	SmartPropVertexStreamList_t list;
	AddOrUpdateVertexStream(list, "PerVertexLighting", 0, 1, kSmartPropStreamValues, 3);
	AddOrUpdateVertexStream(list, "Other", 2, 0, kSmartPropStreamValues, 1);

	KeyValues3 root;
	root.SetToEmptyTable();
	CKV3TransferSaveContext save;
	save.PushValue(&root);
	SaveVertexStreams(list, &save);
	EXPECT_TRUE(save.IsOk());
	KeyValues3* streams = root.FindMemberNoHint("m_Streams");
	ASSERT_TRUE(streams && streams->IsArray());
	ASSERT_EQ(streams->GetArrayElementCount(), 2);
	KeyValues3* first = streams->GetArrayElement(0);
	EXPECT_STREQ(first->GetMemberString("m_Name"), "PerVertexLighting");
	EXPECT_EQ(first->GetMemberInt("m_nMeshIndex"), 0);
	EXPECT_EQ(first->GetMemberInt("m_nDrawCall"), 1);
	// GetMemberInt reads the number whatever its stored width, so the subtype is checked by
	// itself.
	EXPECT_EQ(first->FindMemberNoHint("m_nDrawCall")->GetSubType(), KV3_SUBTYPE_INT32);

	SmartPropVertexStreamList_t loaded;
	CKV3TransferLoadContext load;
	load.PushValue(&root);
	LoadVertexStreams(&loaded, &load);
	EXPECT_TRUE(load.IsOk()) << load.GetErrorText().Get();
	ASSERT_EQ(loaded.Count(), 2);
	EXPECT_STREQ(loaded[0].m_Name.Get(), "PerVertexLighting");
	EXPECT_EQ(loaded[0].m_nMeshIndex, 0);
	EXPECT_EQ(loaded[0].m_nDrawCall, 1);
	ASSERT_EQ(loaded[0].m_Data.Count(), 3);
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(loaded[0].m_Data[i], kSmartPropStreamValues[i]) << i;
	// Loading counts as one change to each record. The count goes up with each later update, which
	// tells a changed stream from an unchanged one.
	EXPECT_EQ(loaded[0].m_nChangeCount, 1u);
	EXPECT_EQ(loaded[1].m_nMeshIndex, 2);
	EXPECT_EQ(loaded[1].m_Data.Count(), 1);
}

// The second save finds m_Streams already in the table, reports it and leaves the array with its
// one record instead of two. Each list therefore needs a table of its own.
TEST(SmartPropVertexStreams, SavingTwiceIntoOneTableReportsADoubleSave)
{
	SmartPropVertexStreamList_t list;
	AddOrUpdateVertexStream(list, "PerVertexLighting", 0, 0, kSmartPropStreamValues, 1);
	KeyValues3 root;
	root.SetToEmptyTable();
	CKV3TransferSaveContext save;
	save.PushValue(&root);
	SaveVertexStreams(list, &save);
	SaveVertexStreams(list, &save);
	EXPECT_NE(std::string(save.GetErrorText().Get()).find("Double-save to Member 'm_Streams'"), std::string::npos);
	EXPECT_EQ(root.FindMemberNoHint("m_Streams")->GetArrayElementCount(), 1);
}

// Malformed stored forms load as far as they go.
struct SmartPropStreamsLoadCase_t
{
	const char* m_pText;
	int m_nRecords;
	const char* m_pName;
	int m_nDataCount;
	// Compared only when m_nDataCount is above zero; the other cases leave it empty.
	Vector4D m_vFirst;
	// Part of the expected report. Empty means that the load must report nothing at all.
	const char* m_pError;
};

TEST(SmartPropVertexStreams, MalformedFormsLoadWhatTheyCan)
{
	const SmartPropStreamsLoadCase_t cases[] = {
		// A table in place of the array: an empty list.
		{"{ m_Streams = { a = 1 } }", 0, "", 0, {}, ""},
		// An array of four numbers is one vector.
		{"{ m_Streams = [ { m_Name = \"PerVertexLighting\" m_nMeshIndex = 1 m_nDrawCall = 2 m_Data = [ [1.0, 2.0, 3.0, 4.0] ] } ] }",
			1, "PerVertexLighting", 1, {1, 2, 3, 4}, ""},
		// Missing members give the empty name, zero indices and no data.
		{"{ m_Streams = [ { } ] }", 1, "", 0, {}, ""},
		// A text of four blank-separated numbers is one vector too.
		{"{ m_Streams = [ { m_Data = [ \"1 2 3 4\", \"5 6 7 8\" ] } ] }", 1, "", 2, {1, 2, 3, 4}, ""},
		// A short vector reads as far as it goes.
		{"{ m_Streams = [ { m_Data = [ [ 1.0, 2.0 ] ] } ] }", 1, "", 1, {1, 2, 0, 0}, ""},
		// A record that is not a table is reported and read as empty.
		{"{ m_Streams = [ \"oops\" ] }", 1, "", 0, {}, "Class data is a 'string', not a table"},
		// The whole value not a table.
		{"[ 1, 2 ]", 0, "", 0, {}, "Class data is a 'array', not a table"},
	};
	for (const SmartPropStreamsLoadCase_t& c : cases)
	{
		SmartPropVertexStreamList_t list;
		// A record from before the load. Each case has to lose it, also those that expect no
		// records, so a load replaces the list even when the text is malformed.
		AddOrUpdateVertexStream(list, "Stale", 9, 9, kSmartPropStreamValues, 3);
		const std::string errors = SmartPropStreamsLoad(list, c.m_pText);
		// ASSERT, because the checks below index list[0] by this count.
		ASSERT_EQ(list.Count(), c.m_nRecords) << c.m_pText;
		if (*c.m_pError)
		{
			EXPECT_NE(errors.find(c.m_pError), std::string::npos) << c.m_pText << "\n" << errors;
		}
		else
		{
			EXPECT_TRUE(errors.empty()) << c.m_pText << "\n" << errors;
		}
		// There is no first record to look at.
		if (c.m_nRecords == 0)
			continue;
		EXPECT_STREQ(list[0].m_Name.Get() ? list[0].m_Name.Get() : "", c.m_pName) << c.m_pText;
		ASSERT_EQ(list[0].m_Data.Count(), c.m_nDataCount) << c.m_pText;
		if (c.m_nDataCount > 0)
		{
			EXPECT_EQ(list[0].m_Data[0], c.m_vFirst) << c.m_pText;
		}
	}
}

TEST(SmartPropVertexStreams, UpdatesMatchMeshDrawCallAndNameIgnoringCase)
{
	SmartPropVertexStreamList_t list;
	// The loaded name is all lower case, so the update below meets a name that differs in letter
	// case only.
	SmartPropStreamsLoad(list,
		"{ m_Streams = [ { m_Name = \"pervertexlighting\" m_nMeshIndex = 0 m_nDrawCall = 1 m_Data = [ [1.0,1.0,1.0,1.0] ] } ] }");
	ASSERT_EQ(list.Count(), 1);
	EXPECT_EQ(list[0].m_nChangeCount, 1u);

	// Finds the record by (0, 1) and the name. The three new vectors replace the single loaded
	// one, and the change count goes from 1 to 2.
	AddOrUpdateVertexStream(list, "PerVertexLighting", 0, 1, kSmartPropStreamValues, 3);
	ASSERT_EQ(list.Count(), 1);
	EXPECT_EQ(list[0].m_Data.Count(), 3);
	EXPECT_EQ(list[0].m_Data[2], kSmartPropStreamValues[2]);
	EXPECT_EQ(list[0].m_nChangeCount, 2u);

	// Another draw call or mesh is another record.
	AddOrUpdateVertexStream(list, "PerVertexLighting", 0, 2, kSmartPropStreamValues, 1);
	// Now there are three keys under one name: (0, 1), (0, 2) and (1, 1). A new record starts with
	// a change count of 1.
	AddOrUpdateVertexStream(list, "PerVertexLighting", 1, 1, kSmartPropStreamValues, 1);
	EXPECT_EQ(list.Count(), 3);
	EXPECT_EQ(list[1].m_nChangeCount, 1u);
}

TEST(SmartPropVertexStreams, GroupingKeepsFirstSeenOrderAcrossLists)
{
	SmartPropVertexStreamList_t nodeStored, instanceHeld;
	AddOrUpdateVertexStream(nodeStored, "A", 0, 1, kSmartPropStreamValues, 1);
	AddOrUpdateVertexStream(nodeStored, "B", 0, 0, kSmartPropStreamValues, 1);
	AddOrUpdateVertexStream(nodeStored, "C", 0, 1, kSmartPropStreamValues, 1);
	AddOrUpdateVertexStream(instanceHeld, "D", 0, 0, kSmartPropStreamValues, 1);
	AddOrUpdateVertexStream(instanceHeld, "E", 1, 0, kSmartPropStreamValues, 1);

	// The groups hold pointers to the records inside the two lists. All streams are added before
	// the grouping, since a list that grows may move its records and leave these pointers
	// dangling.
	CUtlVector<CUtlVector<const SmartPropMeshVertexStream_t*>> groups;
	GroupVertexStreamsByDrawCall(nodeStored, groups);
	// Adds to the groups of the first call instead of starting over. A (0, 1) opens group 0, B (0,
	// 0) group 1, and C joins A. From the second list D joins B, and E (1, 0) opens group 2.
	GroupVertexStreamsByDrawCall(instanceHeld, groups);
	ASSERT_EQ(groups.Count(), 3);
	const char* expected[3][2] = {{"A", "C"}, {"B", "D"}, {"E", nullptr}};
	for (int g = 0; g < 3; ++g)
	{
		// A null second name marks a group with one stream.
		ASSERT_EQ(groups[g].Count(), expected[g][1] ? 2 : 1) << g;
		for (int r = 0; r < groups[g].Count(); ++r)
			EXPECT_STREQ(groups[g][r]->m_Name.Get(), expected[g][r]) << g << "," << r;
	}
}

// A record's name is read by the value's text form, whatever its type; a record that is no table is reported once, not
// once per member, and reads as an empty record.
TEST(SmartPropVertexStreams, NamesReadByTheirTextAndABadRecordIsReportedOnce)
{
	struct
	{
		const char* m_pText;
		const char* m_pName;
		// How often "not a table" must occur in the errors. The number 12 as a record gives one
		// report; a null record gives none and still reads as an empty record.
		int m_nReports;
	} const cases[] = {
		{"{ m_Streams = [ { m_Name = 7 m_nMeshIndex = 1 } ] }", "7", 0},
		{"{ m_Streams = [ { m_Name = true } ] }", "true", 0},
		{"{ m_Streams = [ { m_Name = \"PerVertexLighting\" } ] }", "PerVertexLighting", 0},
		{"{ m_Streams = [ 12 ] }", "", 1},
		{"{ m_Streams = [ null ] }", "", 0},
	};
	for (const auto& c : cases)
	{
		SmartPropVertexStreamList_t list;
		const std::string errors = SmartPropStreamsLoad(list, c.m_pText);
		// A record that cannot be read keeps its place in the list, so the count is 1 in every
		// case.
		ASSERT_EQ(list.Count(), 1) << c.m_pText;
		EXPECT_STREQ(list[0].m_Name.Get() ? list[0].m_Name.Get() : "", c.m_pName) << c.m_pText;
		int reports = 0;
		// Each search starts one character past the last hit, so every report is counted once and
		// the loop ends when no further one is found.
		for (size_t at = errors.find("not a table"); at != std::string::npos; at = errors.find("not a table", at + 1))
			++reports;
		EXPECT_EQ(reports, c.m_nReports) << c.m_pText << "\n" << errors;
		EXPECT_EQ(list[0].m_Data.Count(), 0) << c.m_pText;
	}
}
