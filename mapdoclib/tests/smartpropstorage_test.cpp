// The smart-prop node's data in the map file: "evaluationVersion", the configuration and parameters, and the painted
// vertex data per element and model ("elementVertexData"), with what a save keeps before and after an evaluation.
#include "smartproptestsupport.h"

#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Node data written through the node's save, as KV3 text.
KeyValues3 SmartPropStoreSave(CMapSmartProp* node)
{
	// The node's save adds members to whatever value is on top of the context, so the value has to
	// be an empty table first. Push and pop are paired around the save.
	KeyValues3 table;
	table.SetToEmptyTable();
	CKV3TransferSaveContext context;
	context.PushValue(&table);
	node->SaveNodeDataKV3(&context);
	context.PopValue();
	return table;
}

// Loads KV3 text into the node; answers the transfer reports.
std::string SmartPropStoreLoad(CMapSmartProp* node, const char* text)
{
	KeyValues3 table;
	CUtlString error;
	// EXPECT rather than ASSERT, because an ASSERT returns without a value and this helper has to
	// return a string. The length leaves out the terminating zero. The text must start with the
	// KV3 header, so callers wrap bodies with SmartPropStoreWithHeader.
	EXPECT_TRUE(LoadKV3(&table, &error, text, int(std::strlen(text)), "test")) << error.Get();
	CKV3TransferLoadContext context;
	context.PushValue(&table);
	node->LoadNodeDataKV3(&context);
	context.PopValue();
	// An absent error text becomes the empty string, so callers can compare with "" to say that
	// nothing was reported.
	return context.GetErrorText().Get() ? context.GetErrorText().Get() : "";
}

std::string SmartPropStoreKV3Text(const KeyValues3& value)
{
	CUtlString text;
	CUtlString error;
	// The text comes out without a header. To load it again it has to go through
	// SmartPropStoreWithHeader, as the round-trip test does.
	EXPECT_TRUE(SaveKV3Text_NoHeader(&value, &error, &text)) << error.Get();
	return text.Get() ? text.Get() : "";
}

SmartPropElementPath_t SmartPropStorePath(std::initializer_list<int32> ids)
{
	// Ids keep the order they are given in, and that order is part of the key: {7, 1, 2} finds
	// only an entry stored as 7, 1, 2.
	SmartPropElementPath_t path;
	for (int32 id : ids)
		path.AddToTail(id);
	return path;
}

// Ends in a line break, so the body starts on its own line after the header comment.
const char kSmartPropStoreHeader[] =
	"<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
	"format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n";

std::string SmartPropStoreWithHeader(const char* body)
{
	return std::string(kSmartPropStoreHeader) + body;
}
} // namespace

// Loads one text with good, empty and repeated entries, checks what the store made of it, then
// saves and loads it into a second node to show that nothing is lost or reordered.
TEST_F(SmartPropDocTest, NodeDataRoundTripsVertexDataOfLongPathsAndMergesRepeatedModels)
{
	NewDocument();
	CMapSmartProp* node = AddSmartProp("prop", "");
	ASSERT_NE(node, nullptr);
	// Four entries, two of which survive: the seven-id path and the entry with no path. [ 9 ] has
	// an empty model list and [ 8 ] has none. The doubled backslash is a KV3 escape for one, so
	// the second model name differs from the first in letter case and slash direction only.
	const std::string text = SmartPropStoreWithHeader(R"({
		evaluationVersion = { m_nDefinitionVersion = 4 m_ClassNames = [ "B", "a" ] m_ClassVersions = [ 2, 1 ] }
		elementVertexData =
		[
			{
				elementPath = [ 1, 2, 3, 4, 5, 6, 7 ]
				modelVertexData =
				[
					{ modelName = resource_name:"models/a.zmdl" vertexData = { m_Streams = [ { m_Name = "PerVertexLighting" m_nMeshIndex = 0 m_nDrawCall = 1 m_Data = [ [ 1.0, 2.0, 3.0, 4.0 ] ] } ] } },
					{ modelName = resource_name:"MODELS\\A.zmdl" vertexData = { m_Streams = [ { m_Name = "second" m_nMeshIndex = 2 m_nDrawCall = 3 m_Data = [ ] } ] } },
				]
			},
			{ elementPath = [ 9 ] modelVertexData = [ ] },
			{ elementPath = [ 8 ] },
			{ modelVertexData = [ { modelName = resource_name:"models/b.zmdl" } ] },
		]
	})");
	EXPECT_EQ(SmartPropStoreLoad(node, text.c_str()), "");
	EXPECT_EQ(node->GetEvaluationVersion().m_nDefinitionVersion, 4);
	ASSERT_EQ(node->GetEvaluationVersion().m_ClassVersions.Count(), 2);
	// The names and versions are parallel arrays, paired by index and then sorted without regard
	// to letter case. By character code "B" (66) would come before "a" (97); here "a" comes first.
	EXPECT_STREQ(node->GetEvaluationVersion().m_ClassVersions[0].m_ClassName.Get(), "a") << "sorted by name";

	EXPECT_EQ(node->GetVertexDataStore().Count(), 2) << "elements without model data make no entry";
	const CUtlVector<SmartPropModelVertexData_t*>* seven = node->FindVertexDataList(SmartPropStorePath({1, 2, 3, 4, 5, 6, 7}));
	ASSERT_NE(seven, nullptr);
	// MODELS\A.zmdl finds the record already made for models/a.zmdl and is read into it. Loading a
	// record replaces its streams, so "PerVertexLighting" is gone and only "second" is left.
	ASSERT_EQ(seven->Count(), 1) << "the same model twice is one record";
	EXPECT_STREQ((*seven)[0]->m_ModelName.GetName(), "models/a.zmdl");
	ASSERT_EQ((*seven)[0]->m_Streams.Count(), 1) << "the second table's streams replaced the first's";
	EXPECT_STREQ((*seven)[0]->m_Streams[0].m_Name.Get(), "second");
	// A default-made path has no ids and is a valid key of its own.
	const CUtlVector<SmartPropModelVertexData_t*>* empty = node->FindVertexDataList(SmartPropElementPath_t());
	ASSERT_NE(empty, nullptr) << "no element path reads as the empty path";
	EXPECT_STREQ((*empty)[0]->m_ModelName.GetName(), "models/b.zmdl");

	// Never evaluated: the save writes back everything it holds; the seven ids come out as one array.
	const KeyValues3 saved = SmartPropStoreSave(node);
	const std::string savedText = SmartPropStoreKV3Text(saved);
	EXPECT_NE(savedText.find("elementPath = [ 1, 2, 3, 4, 5, 6, 7 ]"), std::string::npos) << savedText;
	EXPECT_NE(savedText.find("resource_name:\"models/b.zmdl\""), std::string::npos) << savedText;
	// A second node, so that the text compared at the end can only come from what was loaded and
	// not from data left in the first. It has no definition either, so its save also keeps
	// everything.
	CMapSmartProp* other = AddSmartProp("other", "");
	ASSERT_NE(other, nullptr);
	EXPECT_EQ(SmartPropStoreLoad(other, SmartPropStoreWithHeader(savedText.c_str()).c_str()), "");
	EXPECT_EQ(SmartPropStoreKV3Text(SmartPropStoreSave(other)), savedText) << "saved, loaded and saved again: equal";
}

// One element path written in two entries: their models meet in one list, a model named again (in other letter case)
// reads into its first record, and the same model under another path is a record of its own.
TEST_F(SmartPropDocTest, NodeDataOfOnePathInSeveralEntriesMergesByModel)
{
	NewDocument();
	CMapSmartProp* node = AddSmartProp("prop", "");
	ASSERT_NE(node, nullptr);
	const std::string text = SmartPropStoreWithHeader(R"({
		elementVertexData =
		[
			{ elementPath = [ 4 ] modelVertexData = [
				{ modelName = resource_name:"models/x.zmdl" vertexData = { m_Streams = [ { m_Name = "first" } ] } },
				{ modelName = resource_name:"models/y.zmdl" } ] },
			{ elementPath = [ 5 ] modelVertexData = [ { modelName = resource_name:"models/x.zmdl" } ] },
			{ elementPath = [ 4 ] modelVertexData = [
				{ modelName = resource_name:"MODELS/X.zmdl" vertexData = { m_Streams = [ { m_Name = "again" } ] } },
				{ modelName = resource_name:"models/z.zmdl" } ] },
		]
	})");
	EXPECT_EQ(SmartPropStoreLoad(node, text.c_str()), "");
	const CUtlVector<SmartPropModelVertexData_t*>* four = node->FindVertexDataList(SmartPropStorePath({4}));
	ASSERT_NE(four, nullptr);
	// Five models are named in the text. Under [ 4 ] the first entry gives x and y, and the later
	// one reads X into x's record and appends z, which makes three in first-seen order. The fifth
	// is x under [ 5 ].
	ASSERT_EQ(four->Count(), 3) << "x, y and z";
	EXPECT_STREQ((*four)[0]->m_ModelName.GetName(), "models/x.zmdl");
	ASSERT_EQ((*four)[0]->m_Streams.Count(), 1);
	EXPECT_STREQ((*four)[0]->m_Streams[0].m_Name.Get(), "again");
	EXPECT_STREQ((*four)[1]->m_ModelName.GetName(), "models/y.zmdl");
	EXPECT_STREQ((*four)[2]->m_ModelName.GetName(), "models/z.zmdl");
	const CUtlVector<SmartPropModelVertexData_t*>* five = node->FindVertexDataList(SmartPropStorePath({5}));
	ASSERT_NE(five, nullptr);
	EXPECT_EQ(five->Count(), 1);
	// Compares the pointers, not the contents: a record shared by both paths would let an edit of
	// one element's data change the other's.
	EXPECT_NE((*five)[0], (*four)[0]);
}

// Saves the same node twice, with only the procedural pass in between, so any difference in the
// text comes from the evaluation.
TEST_F(SmartPropDocTest, AnEvaluatedNodeSavesOnlyTheVertexDataItsOutputStillPlaces)
{
	NewDocument();
	CMapSmartProp* node = AddSmartProp("prop", "smartprops/crates.zsmart");
	ASSERT_NE(node, nullptr);
	// Three records, one for each outcome: a model that element 1 still places, a model it does
	// not place, and a placed model under an element the output lacks.
	const std::string text = SmartPropStoreWithHeader(R"({
		elementVertexData =
		[
			{ elementPath = [ 1 ] modelVertexData = [
				{ modelName = resource_name:"models/props/crate.zmdl" vertexData = { m_Streams = [ ] } },
				{ modelName = resource_name:"models/props/gone.zmdl" vertexData = { m_Streams = [ ] } } ] },
			{ elementPath = [ 5 ] modelVertexData = [ { modelName = resource_name:"models/props/crate.zmdl" } ] },
		]
	})");
	EXPECT_EQ(SmartPropStoreLoad(node, text.c_str()), "");
	const std::string before = SmartPropStoreKV3Text(SmartPropStoreSave(node));
	EXPECT_NE(before.find("gone.zmdl"), std::string::npos) << "kept while the node was not evaluated";
	EXPECT_NE(before.find("elementPath = [ 5 ]"), std::string::npos);
	// The pass evaluates the node. From here on a save has an output to compare the stored data
	// with.
	RunProceduralPass();
	const std::string after = SmartPropStoreKV3Text(SmartPropStoreSave(node));
	// The crate is kept under [ 1 ] while the same model under [ 5 ] is dropped, so a record needs
	// both its element and its model in the output to be written.
	EXPECT_NE(after.find("crate.zmdl"), std::string::npos) << after;
	EXPECT_EQ(after.find("gone.zmdl"), std::string::npos) << "a model the output no longer places";
	EXPECT_EQ(after.find("elementPath = [ 5 ]"), std::string::npos) << "an element the output no longer has";
}

// All cases load into one node, one after another, so each also shows that a load clears what the
// previous one left.
TEST_F(SmartPropDocTest, BadNodeDataFallsBackToDefaultsWithAReport)
{
	NewDocument();
	CMapSmartProp* node = AddSmartProp("prop", "");
	ASSERT_NE(node, nullptr);
	struct Case_t
	{
		const char* m_pBody;
		const char* m_pReport; // empty: no report
		int m_nStoreEntries;
	};
	// A model record of 5 is reported but still makes an empty record, so its path gets an entry.
	// An empty table as a model record does the same without a report. A table in place of the
	// elementVertexData array reads as no entries, also without a report.
	const Case_t cases[] = {
		{R"({ evaluationVersion = "three" })", "Class data is a 'string', not a table", 0},
		{R"({ elementVertexData = [ { elementPath = [ 1 ] modelVertexData = [ 5 ] } ] })",
			"Class data is a 'int', not a table", 1},
		{R"({ elementVertexData = { } })", "", 0},
		{R"({ elementVertexData = [ { elementPath = [ "7", true, 2.9 ] modelVertexData = [ { } ] } ] })", "", 1},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pBody);
		// A planted value: the -1 checked below can then only come from the load, also in the
		// cases whose text has no evaluationVersion at all.
		node->GetEvaluationVersionForModify().m_nDefinitionVersion = 9;
		const std::string report = SmartPropStoreLoad(node, SmartPropStoreWithHeader(c.m_pBody).c_str());
		if (c.m_pReport[0])
			EXPECT_NE(report.find(c.m_pReport), std::string::npos) << report;
		else
			EXPECT_EQ(report, "");
		EXPECT_EQ(node->GetEvaluationVersion().m_nDefinitionVersion, -1) << "a missing or bad record is never-evaluated";
		// The count goes 0, 1, 0, 1 over the cases. The third would still be 1 if a load added to
		// the store instead of replacing it.
		EXPECT_EQ(node->GetVertexDataStore().Count(), c.m_nStoreEntries);
	}
	// Path entries read the way integers are read anywhere: text parsed, true as 1, doubles truncated.
	EXPECT_NE(node->FindVertexDataList(SmartPropStorePath({7, 1, 2})), nullptr);
}

TEST_F(SmartPropDocTest, AnEmptyStoreWritesNoVertexDataAndCopiesAreDeep)
{
	NewDocument();
	CMapSmartProp* node = AddSmartProp("prop", "");
	ASSERT_NE(node, nullptr);
	// With nothing stored the member is left out altogether, not written as an empty array.
	EXPECT_EQ(SmartPropStoreKV3Text(SmartPropStoreSave(node)).find("elementVertexData"), std::string::npos);

	// The store keeps this pointer, not a copy of the list, so the record added to the list
	// further down is in the node's data without another insert. The test deletes neither the list
	// nor the record.
	auto* list = new CUtlVector<SmartPropModelVertexData_t*>();
	node->GetVertexDataStoreForModify().Insert(SmartPropStorePath({3}), list);
	EXPECT_EQ(SmartPropStoreKV3Text(SmartPropStoreSave(node)).find("elementPath"), std::string::npos)
		<< "an element with no model is not written";
	auto* record = new SmartPropModelVertexData_t();
	record->m_ModelName.SetName("models/a.zmdl");
	record->m_Streams.AddToTail();
	record->m_Streams[0].m_Data.AddToTail(Vector4D(1, 2, 3, 4));
	list->AddToTail(record);

	CMapSmartProp* copy = AddSmartProp("copy", "");
	ASSERT_NE(copy, nullptr);
	// Works off the updates queued so far, so that the vertex-data flag checked after the copy is
	// the copy's doing.
	RunProceduralPass();
	copy->CopyVertexData(node->GetVertexDataStore());
	EXPECT_TRUE(copy->GetUpdateFlags() & MAPSMARTPROP_UPDATE_VERTEX_DATA);
	// Changes the source after the copy was taken. A copy that shared the record or its stream
	// data would now read 9, 9, 9, 9 instead of 1, 2, 3, 4.
	record->m_Streams[0].m_Data[0] = Vector4D(9, 9, 9, 9);
	const CUtlVector<SmartPropModelVertexData_t*>* copied = copy->FindVertexDataList(SmartPropStorePath({3}));
	ASSERT_NE(copied, nullptr);
	ASSERT_EQ(copied->Count(), 1);
	EXPECT_NE((*copied)[0], record);
	EXPECT_EQ((*copied)[0]->m_Streams[0].m_Data[0], Vector4D(1, 2, 3, 4));
}
