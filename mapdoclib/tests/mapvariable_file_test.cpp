// Map variables in the map file: the set, its choice groups and the bindings are written with the map and come back on
// load, with the parsed types rebuilt and every bound key set; a file whose value list is shorter than its names is
// read within its arrays.
#include "mapdoctestsupport.h"

#include <datamodel/dmarrayattributeop.h>
#include <mapdoclib/instances/mapvariableset.h>
#include <testsupport/filebytes.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// SaveMapWithVariables destroys its own document before it returns, so whatever Load then finds in
// m_pDoc was read from the file and not left over in memory.
class MapVariableFileTest : public MapDocTest
{
protected:
	static GameDataValueType TypeOf(const char* text)
	{
		GameDataValueType type;
		type.Parse(text);
		return type;
	}

	// A map with two variables, a group whose active choice sets one of them, and two nodes bound to them.
	std::string SaveMapWithVariables()
	{
		const std::string path = MapPath("variables.zmap");
		auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		EXPECT_TRUE(doc->NewMap(path.c_str()));
		CMapVariableSet* set = GetMapVariableSet(doc->GetRootElement());
		EXPECT_NE(set, nullptr);
		auto add = [&](const char* name) {
			CMapNode* node = g_pDataModel->GetElement<CMapNode>(
				g_pDataModel->CreateElement("CMapTestNode", name, doc->GetFileId()));
			doc->AddObject(node, nullptr);
			return node;
		};
		// Bindings go by name, so a key can be connected before its variable exists; the two
		// variables are added only afterwards.
		EXPECT_TRUE(add("door")->ConnectAttributeToVariable("customVisGroup", "doorName"));
		EXPECT_TRUE(add("lamp")->ConnectAttributeToVariable("customVisGroup", "lampColour"));
		set->AddVariable("doorName", TypeOf("string"), nullptr, "gate");
		set->AddVariable("lampColour", TypeOf("choices"), "warm", "white");
		CMapVariableChoiceGroup* group = set->AddChoiceGroup("mood");
		group->AddVariable("lampColour");
		CMapVariableChoice* choice = group->AddChoice("evening");
		// Choice values are matched to the group's variables by position. The group lists only
		// lampColour, so "amber" at position 0 is the value for lampColour.
		CDmArrayRef<CUtlSymbolLarge>(choice->FindAttribute("m_ChoiceValues")).AddToTail(g_pDataModel->GetSymbol("amber"));
		group->SetActiveValue("evening");
		EXPECT_EQ(GetMapFileManager().SaveMapFile(doc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
		doc.reset();
		return path;
	}

	CMapDoc* Load(const std::string& path)
	{
		m_pDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		EXPECT_TRUE(CMapDoc::LoadMap(m_pDoc.get(), path.c_str()));
		return m_pDoc.get();
	}
	// Returns a readable text for a node that did not load, so the string comparison fails with a
	// clear message instead of dereferencing null.
	const char* KeyOf(const char* nodeName)
	{
		CMapNode* node = m_pDoc->GetWorld()->FindNodeByName(nodeName);
		return node ? node->GetCustomVisGroupName() : "(missing)";
	}
};
} // namespace

TEST_F(MapVariableFileTest, VariablesGroupsAndBindingsComeBackWithTheMap)
{
	const std::string path = SaveMapWithVariables();
	const std::string text = testsupport::ReadFileBytes(path);
	EXPECT_NE(text.find("\"mapVariables\" \"CMapVariableSet\""), std::string::npos);
	EXPECT_NE(text.find("\"CMapVariableChoiceGroup\""), std::string::npos);

	CMapDoc* doc = Load(path);
	CMapVariableSet* set = GetMapVariableSet(doc->GetRootElement());
	ASSERT_NE(set, nullptr);
	ASSERT_EQ(set->GetVariableCount(), 2);
	EXPECT_STREQ(set->GetVariableValueByName("doorName"), "gate");
	EXPECT_EQ(set->GetVariableType(0), GDVT_STRING);
	EXPECT_EQ(set->GetVariableType(1), GDVT_CHOICES);
	EXPECT_STREQ(set->GetVariableTypeParameters(1), "warm");
	ASSERT_EQ(set->GetChoiceGroupCount(), 1);
	EXPECT_STREQ(set->GetChoiceGroupName(0), "mood");
	EXPECT_STREQ(set->GetChoiceGroupActiveValue(0), "evening");
	EXPECT_STREQ(set->GetChoiceName(0, 0), "evening");
	EXPECT_EQ(set->GetWorld(), doc->GetWorld());
	// No group lists doorName, so the door key takes the variable's own value. lampColour's own
	// value is "white", but the active choice "evening" gives "amber".
	EXPECT_STREQ(KeyOf("door"), "gate");
	EXPECT_STREQ(KeyOf("lamp"), "amber") << "the active choice wins";
}

TEST_F(MapVariableFileTest, AShortValueListLoadsAsEmptyValues)
{
	const std::string path = SaveMapWithVariables();
	std::string text = testsupport::ReadFileBytes(path);
	// The file keeps the first value only.
	const std::string values = "\"variableValues\" \"string_array\" ";
	const size_t at = text.find(values);
	ASSERT_NE(at, std::string::npos);
	// Searching from the attribute's own text makes this the bracket of the value array and not
	// that of an earlier one. If it is not found, the second search starts at npos and fails too,
	// so the single assertion on close covers both.
	const size_t open = text.find('[', at);
	const size_t close = text.find(']', open);
	ASSERT_NE(close, std::string::npos);
	// The replaced span includes both brackets, hence the + 1. The names array is untouched and
	// still holds two entries against one value.
	text.replace(open, close - open + 1, "[\n\t\t\"gate\"\n\t]");
	ASSERT_TRUE(testsupport::WriteFileBytes(path, text));

	CMapDoc* doc = Load(path);
	CMapVariableSet* set = GetMapVariableSet(doc->GetRootElement());
	ASSERT_NE(set, nullptr);
	ASSERT_EQ(set->GetVariableCount(), 2);
	// Loading extends the values to the number of names, so index 1 can be read. The lamp still
	// gets "amber" because that text comes from the choice, which the edit left alone.
	EXPECT_EQ(set->m_VariableValues.Count(), 2);
	EXPECT_STREQ(set->GetVariableValue(1), "");
	EXPECT_STREQ(KeyOf("door"), "gate");
	EXPECT_STREQ(KeyOf("lamp"), "amber");
}
