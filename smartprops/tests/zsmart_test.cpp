// zsmart files: hand-written definitions load and save back byte for byte; nested references resolve through the
// loader (to itself and to a second file, cycles included); the root owns its tree.
#include "smartproptesthelpers.h"

#include <keyvalues3/resourcehandletable.h>
#include <schemasystem/schemaregistration.h>
#include <smartprops/smartpropchoice.h>
#include <smartprops/smartpropconfiguration.h>
#include <smartprops/smartpropdefinition.h>
#include <smartprops/smartpropelement.h>
#include <smartprops/smartpropmodifier.h>
#include <smartprops/smartpropparameter.h>
#include <smartprops/smartproproot.h>
#include <testsupport/filebytes.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace smartproptest;

// A group kind aligned past what allocation through a schema binding allows (16 bytes): a file may still name it.
class alignas(32) CTestZsmartWideGroup final : public CSmartPropElement_Group
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CTestZsmartWideGroup);
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
};

SCHEMA_BEGIN_CLASS(CTestZsmartWideGroup)
	SCHEMA_BASE(CSmartPropElement_Group)
SCHEMA_END_CLASS()

namespace
{
std::string Fixture(const char* name)
{
	return testsupport::ReadFileBytes(std::string(QUARN_TEST_SOURCE_DIR "/fixtures/zsmart/") + name, "<missing>");
}

class CMemoryFiles final : public ISmartPropFileSource
{
public:
	bool ReadFile(const char* path, CUtlString* text) override
	{
		++m_nReads;
		auto it = m_Files.find(path);
		if (it == m_Files.end())
			return false;
		*text = it->second.c_str();
		return true;
	}
	std::map<std::string, std::string> m_Files;
	int m_nReads = 0;
};

const char kZsmartHeaderForDamagedCases[] = "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
											 "format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n";

std::string RoundTrip(const std::string& text, std::string* errors = nullptr)
{
	CUtlString error;
	CSmartPropRoot* root = LoadSmartPropRootFromText(text.c_str(), "test.zsmart", &error);
	if (errors)
		*errors = error.Get();
	if (!root)
		return "<no root>";
	CUtlString out;
	SaveSmartPropRootToText(*root, &out, &error);
	delete root;
	return out.Get();
}
} // namespace

TEST(SmartPropZsmart, FixturesSaveBackByteForByte)
{
	for (const char* name : {"main.zsmart", "second.zsmart"})
	{
		const std::string text = Fixture(name);
		std::string errors;
		EXPECT_EQ(RoundTrip(text, &errors), text) << name;
		EXPECT_EQ(errors, "") << name;
	}
}

TEST(SmartPropZsmart, LoadedTreeHoldsWhatTheFileSays)
{
	CUtlString error;
	CSmartPropRoot* root = LoadSmartPropRootFromText(Fixture("main.zsmart").c_str(), "main.zsmart", &error);
	ASSERT_NE(root, nullptr);
	EXPECT_EQ(root->m_nContentVersion, 4);
	ASSERT_EQ(root->GetVariableCount(), 26);
	EXPECT_EQ(root->FindVariableIndex("SCALEMODE"), 20);
	EXPECT_EQ(root->FindVariableIndex("nothing"), -1);
	CSmartPropVariable_ScaleMode* scale = dynamic_cast<CSmartPropVariable_ScaleMode*>(root->m_Variables[20]);
	ASSERT_NE(scale, nullptr);
	EXPECT_EQ(scale->m_DefaultValue, 3);
	int32 kind = -9, dataType = -9;
	CUtlString detail;
	root->GetVariableTypeInfo(13, &kind, &detail, &dataType);
	EXPECT_EQ(kind, 4);
	EXPECT_EQ(dataType, 1);
	EXPECT_EQ(detail, CUtlString("SmartPropSpace_t"));
	root->GetVariableTypeInfo(99, &kind, nullptr, nullptr); // out of range: nothing written
	EXPECT_EQ(kind, 4);

	ASSERT_EQ(root->m_Children.Count(), 4);
	CSmartPropElement_Group* group = dynamic_cast<CSmartPropElement_Group*>(root->m_Children[0]);
	ASSERT_NE(group, nullptr);
	ASSERT_EQ(group->m_Children.Count(), 3);
	EXPECT_EQ(group->m_Children[1], nullptr);
	CSmartPropElement_Model* model = dynamic_cast<CSmartPropElement_Model*>(group->m_Children[0]);
	ASSERT_NE(model, nullptr);
	EXPECT_EQ(model->m_nDetailObjectFadeLevel, 5);
	EXPECT_FALSE(group->m_Children[2]->UsesLocalEvaluationState());
	EXPECT_FALSE(root->m_Children[1]->UsesLocalEvaluationState());
	EXPECT_TRUE(root->m_Children[2]->UsesLocalEvaluationState());

	// Every element of the tree once, in tree order.
	const CUtlVector<CSmartPropElement*>& owned = root->GetOwnedElements();
	ASSERT_EQ(owned.Count(), 6);
	const int32 ids[] = {1, 2, 3, 4, 5, 6};
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(owned[i]->m_nElementID, ids[i]);

	group->RemoveNullEntries();
	EXPECT_EQ(group->m_Children.Count(), 2);

	CUtlVector<CResourceNameTyped> references;
	for (const CSmartPropElement* element : owned)
		element->CollectResourceReferences(nullptr, references);
	ASSERT_EQ(references.Count(), 1);
	EXPECT_STREQ(references[0].GetName(), "models/crate.zmdl");
	delete root;
}

TEST(SmartPropZsmart, ParameterDescriptions)
{
	CUtlString error;
	CSmartPropRoot* root = LoadSmartPropRootFromText(Fixture("main.zsmart").c_str(), "main.zsmart", &error);
	ASSERT_NE(root, nullptr);
	CUtlVector<SmartPropParameterDesc_t> descs;
	root->CollectParameterDescriptions(descs);
	// The choice first, then the exposed variables in order.
	ASSERT_EQ(descs.Count(), 5);
	EXPECT_EQ(descs[0].m_nKind, 4);
	EXPECT_EQ(descs[0].m_Name, CUtlString("Finish"));
	EXPECT_STREQ(descs[0].m_DefaultValue.GetString(), "Wood");
	ASSERT_EQ(descs[0].m_OptionNames.Count(), 2);
	EXPECT_EQ(descs[0].m_OptionDisplayNames[1], CUtlString("Metallic"));
	EXPECT_EQ(descs[1].m_Name, CUtlString("label"));
	EXPECT_EQ(descs[2].m_Name, CUtlString("count"));
	EXPECT_EQ(descs[2].m_MinValue.GetInt(), 1);
	EXPECT_EQ(descs[2].m_MaxValue.GetInt(), 9);
	EXPECT_EQ(descs[3].m_MaxValue.GetDouble(), 8.0);
	EXPECT_EQ(descs[3].m_MaxValue.GetSubType(), KV3_SUBTYPE_FLOAT32);
	EXPECT_EQ(descs[4].m_Name, CUtlString("space"));
	EXPECT_STREQ(descs[4].m_DefaultValue.GetString(), "OBJECT");
	ASSERT_EQ(descs[4].m_OptionNames.Count(), 3);
	EXPECT_EQ(descs[4].m_OptionDisplayNames[2], CUtlString("Element space"));

	CSmartPropParameterValueStore store;
	store.AddValue(12, "count", [] {
		KeyValues3 v;
		v.SetInt(7);
		return v;
	}());
	store.RebuildIdIndex();
	KeyValues3 value;
	root->GetVariableValue(2, store, &value);
	EXPECT_EQ(value.GetInt(), 7);
	root->GetVariableValue(3, store, &value);
	EXPECT_DOUBLE_EQ(value.GetDouble(), 1.5);
	EXPECT_EQ(root->GetChoice(1), nullptr);
	EXPECT_EQ(root->GetChoice(-1), nullptr);
	ASSERT_NE(root->GetChoice(0), nullptr);
	CUtlString scratch;
	EXPECT_STREQ(root->GetChoice(0)->GetSelectedText(store, &scratch), "Wood");
	EXPECT_EQ(root->GetChoice(0)->FindOption("METAL"), &root->GetChoice(0)->m_Options[1]);
	delete root;
}

TEST(SmartPropZsmart, LoaderResolvesSelfSecondAndCycles)
{
	CMemoryFiles files;
	files.m_Files["smartprops/main.zsmart"] = Fixture("main.zsmart");
	files.m_Files["smartprops/second.zsmart"] = Fixture("second.zsmart");
	CResourceHandleTable handles;
	{
		CSmartPropDefinitionLoader loader(&files, &handles);
		const SmartPropDefinitionResource_t* main = loader.Load("smartprops/main.zsmart");
		ASSERT_NE(main, nullptr);
		EXPECT_STREQ(main->m_Name.GetName(), "smartprops/main.zsmart");
		ASSERT_EQ(main->m_References.Count(), 1);
		EXPECT_STREQ(GetResourceHandleName(main->m_References[0]), "smartprops/second.zsmart");
		const SmartPropDefinitionResource_t* second = main->m_ReferencedData[0];
		ASSERT_NE(second, nullptr);
		// The second file refers back to the first: the same entry, read once.
		ASSERT_EQ(second->m_ReferencedData.Count(), 1);
		EXPECT_EQ(second->m_ReferencedData[0], main);
		EXPECT_EQ(files.m_nReads, 2);
		const CSmartPropElement_SmartProp* self = dynamic_cast<const CSmartPropElement_SmartProp*>(main->m_pRoot->m_Children[1]);
		const CSmartPropElement_SmartProp* other = dynamic_cast<const CSmartPropElement_SmartProp*>(main->m_pRoot->m_Children[2]);
		ASSERT_TRUE(self && other);
		EXPECT_EQ(self->m_nResolvedSmartPropIndex, 2147483647);
		EXPECT_EQ(other->m_nResolvedSmartPropIndex, 0);
		EXPECT_EQ(loader.Load("smartprops/MAIN.zsmart"), main);
		EXPECT_EQ(loader.Load("smartprops/missing.zsmart"), nullptr);
		EXPECT_NE(std::string(loader.GetLastError().Get()).find("smartprops/missing.zsmart"), std::string::npos);
	}
	// Every counted reference was dropped again.
	EXPECT_EQ(handles.GetReleaseCount(), 2);
}

// Nested names in any letter case share one reference, numbered in the order first met; every named file is read
// once, marked loaded, and found again through its handle.
TEST(SmartPropZsmart, LoaderNumbersRepeatedReferencesByFirstMeeting)
{
	const std::string header = "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
							   "format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n";
	const char* targets[] = {"smartprops/b.zsmart", "SMARTPROPS/A.zsmart", "smartprops/B.ZSMART", "smartprops/c.zsmart",
		"smartprops/a.zsmart", "smartprops/Main.zsmart"};
	std::string main = header + "{ m_Children = [ { _class = \"CSmartPropElement_Group\" m_Children = [\n";
	for (const char* target : targets)
		main += std::string("{ _class = \"CSmartPropElement_SmartProp\" m_sSmartProp = resource_name:\"") + target + "\" },\n";
	main += "] } ] }";
	CMemoryFiles files;
	files.m_Files["smartprops/main.zsmart"] = main;
	files.m_Files["smartprops/a.zsmart"] = header + "{ m_Children = [ { _class = \"CSmartPropElement_SmartProp\" "
												   "m_sSmartProp = resource_name:\"smartprops/b.zsmart\" } ] }";
	files.m_Files["smartprops/b.zsmart"] = header + "{ m_Children = [] }";
	CResourceHandleTable handles;
	CSmartPropDefinitionLoader loader(&files, &handles);
	const SmartPropDefinitionResource_t* loaded = loader.Load("smartprops/main.zsmart");
	ASSERT_NE(loaded, nullptr);
	ASSERT_EQ(loaded->m_References.Count(), 3);
	EXPECT_STREQ(GetResourceHandleName(loaded->m_References[0]), "smartprops/b.zsmart");
	EXPECT_STREQ(GetResourceHandleName(loaded->m_References[1]), "smartprops/a.zsmart");
	EXPECT_STREQ(GetResourceHandleName(loaded->m_References[2]), "smartprops/c.zsmart");
	const CSmartPropElement* group = loaded->m_pRoot->m_Children[0];
	CUtlVector<CSmartPropElement*> children;
	group->CollectChildren(children);
	ASSERT_EQ(children.Count(), 6);
	const int32 expected[] = {0, 1, 0, 2, 1, 2147483647};
	for (int i = 0; i < 6; ++i)
	{
		const CSmartPropElement_SmartProp* reference = dynamic_cast<const CSmartPropElement_SmartProp*>(children[i]);
		ASSERT_NE(reference, nullptr);
		EXPECT_EQ(reference->m_nResolvedSmartPropIndex, expected[i]) << targets[i];
	}
	// b is shared by main and a; c has no file (its read fails once).
	const SmartPropDefinitionResource_t* b = loaded->m_ReferencedData[0];
	const SmartPropDefinitionResource_t* a = loaded->m_ReferencedData[1];
	ASSERT_TRUE(a && b);
	EXPECT_EQ(loaded->m_ReferencedData[2], nullptr);
	ASSERT_EQ(a->m_ReferencedData.Count(), 1);
	EXPECT_EQ(a->m_ReferencedData[0], b);
	EXPECT_EQ(files.m_nReads, 4);
	EXPECT_EQ(loader.Find(loaded->m_References[0]), b);
	EXPECT_EQ(loader.Find(loaded->m_References[1]), a);
	EXPECT_EQ(loader.Find(loaded->m_References[2]), nullptr);
	EXPECT_EQ(loader.Find(nullptr), nullptr);
	EXPECT_EQ(handles.GetResourceState(loaded->m_References[0]), RESOURCE_STATE_LOADED);
	EXPECT_EQ(handles.GetResourceState(loaded->m_References[2]), 0);
	EXPECT_EQ(loader.Load("SMARTPROPS/B.zsmart"), b);
	EXPECT_EQ(files.m_nReads, 4);
}

// Nested names come from mod files as much as a map's own names do: one that is absolute or climbs out of the
// content folders is never read, and the definition keeps the references that are good.
TEST(SmartPropZsmart, LoaderRefusesNestedNamesThatLeaveTheContentFolders)
{
	const std::string header = "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
							   "format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n";
	const char* targets[] = {"../escape.zsmart", "smartprops/../../escape.zsmart", "smartprops/a/../../../escape.zsmart",
		"/content/escape.zsmart", "c:/content/escape.zsmart", "smartprops/good.zsmart"};
	std::string main = header + "{ m_Children = [\n";
	CMemoryFiles files;
	for (const char* target : targets)
	{
		main += std::string("{ _class = \"CSmartPropElement_SmartProp\" m_sSmartProp = resource_name:\"") + target + "\" },\n";
		files.m_Files[target] = header + "{ m_Children = [] }";
	}
	main += "] }";
	files.m_Files["smartprops/main.zsmart"] = main;
	CResourceHandleTable handles;
	CSmartPropDefinitionLoader loader(&files, &handles);
	const SmartPropDefinitionResource_t* loaded = loader.Load("smartprops/main.zsmart");
	ASSERT_NE(loaded, nullptr);
	// The names are made resource names on load: absolute ones are refused there, the climbing ones become one.
	ASSERT_EQ(loaded->m_References.Count(), 2);
	EXPECT_STREQ(GetResourceHandleName(loaded->m_References[0]), "../escape.zsmart");
	EXPECT_EQ(loaded->m_ReferencedData[0], nullptr);
	EXPECT_NE(handles.GetResourceState(loaded->m_References[0]), RESOURCE_STATE_LOADED);
	EXPECT_STREQ(GetResourceHandleName(loaded->m_References[1]), "smartprops/good.zsmart");
	EXPECT_NE(loaded->m_ReferencedData[1], nullptr);
	EXPECT_EQ(files.m_nReads, 2) << "only the main file and the good reference are read";
	EXPECT_NE(std::string(loader.GetLastError().Get()).find("may not be absolute or climb out of the content folders"),
		std::string::npos);
	EXPECT_EQ(loader.Load("../escape.zsmart"), nullptr);
	EXPECT_EQ(files.m_nReads, 2);
}

// A chain of nested definitions is loaded to its end however long it is: every link holds the next one, and a link
// asked for later answers with its own references rather than a cut-off copy. The last link points back to the first.
TEST(SmartPropZsmart, LoaderFollowsLongChainsToTheirEnd)
{
	const std::string header = "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
							   "format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n";
	constexpr int kLinks = 150;
	auto linkName = [](int i) { return "smartprops/link_" + std::to_string(i) + ".zsmart"; };
	CMemoryFiles files;
	for (int i = 0; i < kLinks; ++i)
	{
		files.m_Files[linkName(i)] = header + "{ m_Children = [ { _class = \"CSmartPropElement_SmartProp\" "
											  "m_sSmartProp = resource_name:\"" + linkName((i + 1) % kLinks) + "\" } ] }";
	}
	CResourceHandleTable handles;
	CSmartPropDefinitionLoader loader(&files, &handles);
	const SmartPropDefinitionResource_t* first = loader.Load(linkName(0).c_str());
	ASSERT_NE(first, nullptr);
	const SmartPropDefinitionResource_t* link = first;
	for (int i = 0; i < kLinks; ++i)
	{
		ASSERT_EQ(link->m_ReferencedData.Count(), 1) << i;
		ASSERT_NE(link->m_ReferencedData[0], nullptr) << i;
		EXPECT_EQ(handles.GetResourceState(link->m_References[0]), RESOURCE_STATE_LOADED) << i;
		link = link->m_ReferencedData[0];
	}
	EXPECT_EQ(link, first);
	EXPECT_EQ(files.m_nReads, kLinks);
	const SmartPropDefinitionResource_t* deep = loader.Load(linkName(100).c_str());
	ASSERT_NE(deep, nullptr);
	ASSERT_EQ(deep->m_ReferencedData.Count(), 1);
	ASSERT_NE(deep->m_ReferencedData[0], nullptr);
	EXPECT_STREQ(deep->m_ReferencedData[0]->m_Name.GetName(), linkName(101).c_str());
	EXPECT_EQ(files.m_nReads, kLinks);
}

TEST(SmartPropZsmart, BadClassesGiveNullSlotsWithReports)
{
	const char* text = R"({
	m_Children =
	[
		null,
		{ _class = "CSmartPropElement_Group" },
		{ m_nElementID = 3 },
		{ _class = "CSmartPropVariable_Bool" },
		{ _class = "CNoSuchClass" },
	]
	m_Modifiers = [ { _class = "CSmartPropModifier" } ]
})";
	std::string errors;
	CSmartPropRoot root;
	errors = LoadFromText(root, text);
	ASSERT_EQ(root.m_Children.Count(), 5);
	EXPECT_EQ(root.m_Children[0], nullptr);
	EXPECT_NE(dynamic_cast<CSmartPropElement_Group*>(root.m_Children[1]), nullptr);
	EXPECT_EQ(root.m_Children[2], nullptr);
	EXPECT_EQ(root.m_Children[3], nullptr);
	EXPECT_EQ(root.m_Children[4], nullptr);
	ASSERT_EQ(root.m_Modifiers.Count(), 1);
	EXPECT_EQ(root.m_Modifiers[0], nullptr);
	EXPECT_NE(errors.find("Tried to load a polymorphic pointer with no '_class' key"), std::string::npos);
	EXPECT_NE(errors.find("Failed to allocate an instance of class 'CSmartPropVariable_Bool'"), std::string::npos);
	EXPECT_NE(errors.find("Failed to allocate an instance of class 'CNoSuchClass'"), std::string::npos);
	EXPECT_NE(errors.find("Failed to allocate an instance of class 'CSmartPropModifier'"), std::string::npos);
	// A table in place of the array empties the list.
	CSmartPropRoot other;
	LoadFromText(other, "{ m_Children = { a = 1 } }");
	EXPECT_TRUE(other.m_Children.IsEmpty());
}

// A class that is registered, allocatable by its flags and of the right base, but that its binding still cannot
// make: the slot is null with the allocation report, and the load goes on with the next slot.
TEST(SmartPropZsmart, ClassItsBindingCannotMakeGivesANullSlot)
{
	ASSERT_NE(CTestZsmartWideGroup::Schema_StaticBinding()->GetAllocationRefusal(), nullptr);
	CSmartPropRoot root;
	const std::string errors = LoadFromText(root, R"({
	m_Children = [ { _class = "CTestZsmartWideGroup" }, { _class = "CSmartPropElement_Group" m_nElementID = 4 } ]
})");
	ASSERT_EQ(root.m_Children.Count(), 2);
	EXPECT_EQ(root.m_Children[0], nullptr);
	ASSERT_NE(root.m_Children[1], nullptr);
	EXPECT_EQ(root.m_Children[1]->m_nElementID, 4);
	EXPECT_NE(errors.find("m_Children[0]: Failed to allocate an instance of class 'CTestZsmartWideGroup'"), std::string::npos)
		<< errors;
}

// Damaged definitions load what they can; the caller's message names the file once per report, then the member
// that is wrong, and the damaged members keep their defaults.
TEST(SmartPropZsmart, DamagedDefinitionsNameTheFileAndTheMember)
{
	struct DamagedCase_t
	{
		const char* m_pszBody;
		const char* m_pszMessage;
	};
	const DamagedCase_t cases[] = {
		{"{ m_nContentVersion = \"abc\" }", "bad.zsmart|m_nContentVersion: Unable to parse \"abc\" as int32"},
		{"{ m_Choices = [ 1 ] }", "bad.zsmart|m_Choices[0]: Tried to load a polymorphic pointer with no '_class' key"},
		{"{ m_Children = [ { _class = \"CSmartPropElement_Group\" m_Modifiers = [ { _class = \"CNoSuchModifier\" } ] } ] }",
			"bad.zsmart|m_Children[0].m_Modifiers[0]: Failed to allocate an instance of class 'CNoSuchModifier'"},
		{"[ 1, 2 ]", "bad.zsmart: Class data is a 'array', not a table\n"},
	};
	for (const DamagedCase_t& c : cases)
	{
		const std::string text = std::string(kZsmartHeaderForDamagedCases) + c.m_pszBody;
		CUtlString error;
		CSmartPropRoot* root = LoadSmartPropRootFromText(text.c_str(), "bad.zsmart", &error);
		ASSERT_NE(root, nullptr) << c.m_pszBody;
		const std::string message = error.Get();
		EXPECT_EQ(message.rfind(c.m_pszMessage, 0), 0u) << c.m_pszBody << "\n" << message;
		EXPECT_EQ(message.find("bad.zsmart: bad.zsmart"), std::string::npos) << message;
		EXPECT_EQ(root->m_nContentVersion, 0);
		CUtlString saved;
		EXPECT_TRUE(SaveSmartPropRootToText(*root, &saved, &error)) << error.Get();
		delete root;
	}

	// Through the loader the message is the same.
	CMemoryFiles files;
	files.m_Files["smartprops/bad.zsmart"] = std::string(kZsmartHeaderForDamagedCases) + "{ m_nContentVersion = \"abc\" }";
	CResourceHandleTable handles;
	CSmartPropDefinitionLoader loader(&files, &handles);
	EXPECT_NE(loader.Load("smartprops/bad.zsmart"), nullptr);
	EXPECT_STREQ(loader.GetLastError().Get(), "smartprops/bad.zsmart|m_nContentVersion: Unable to parse \"abc\" as int32");
}

TEST(SmartPropZsmart, ReferenceWithAnotherExtensionLoadsEmpty)
{
	CSmartPropElement_SmartProp reference;
	LoadFromText(reference, "{ m_sSmartProp = resource_name:\"models/crate.zmdl\" }");
	EXPECT_STREQ(reference.m_sSmartProp.GetName(), "");
	LoadFromText(reference, "{ m_sSmartProp = resource_name:\"a/b.zsmart\" m_bLocalEvaluationState = false }");
	EXPECT_STREQ(reference.m_sSmartProp.GetName(), "a/b.zsmart");
	EXPECT_FALSE(reference.UsesLocalEvaluationState());
}

// The fade level is a plain enum member: its name and its number load alike, a missing member is NORMAL, and it is
// saved by name, or as the number when no enumerator has it.
TEST(SmartPropZsmart, FadeLevelsLoadByNameOrNumberAndSaveByName)
{
	struct Case_t
	{
		const char* m_pszText;
		int32 m_nLevel;
		const char* m_pszSaved;
	};
	const Case_t cases[] = {
		{"{ m_nDetailObjectFadeLevel = \"NORMAL\" }", 3, "m_nDetailObjectFadeLevel = \"NORMAL\""},
		{"{ m_nDetailObjectFadeLevel = 3 }", 3, "m_nDetailObjectFadeLevel = \"NORMAL\""},
		{"{ m_nDetailObjectFadeLevel = 1 }", 1, "m_nDetailObjectFadeLevel = \"MOST_AGGRESSIVE\""},
		{"{ }", 3, "m_nDetailObjectFadeLevel = \"NORMAL\""},
		{"{ m_nDetailObjectFadeLevel = 9 }", 9, "m_nDetailObjectFadeLevel = 9"},
	};
	for (const Case_t& c : cases)
	{
		CSmartPropElement_Model model;
		LoadFromText(model, c.m_pszText);
		EXPECT_EQ(model.m_nDetailObjectFadeLevel, c.m_nLevel) << c.m_pszText;
		const std::string saved = SaveToText(model, "CSmartPropElement_Model");
		EXPECT_NE(saved.find(c.m_pszSaved), std::string::npos) << c.m_pszText << "\n" << saved;
	}
}

TEST(SmartPropZsmart, RootOwnsSharedAndDeepObjectsOnce)
{
	// A tree built by hand that holds one element twice, and a chain deeper than any recursion would like: the
	// root frees every object once (the sanitizer run reports double frees and leaks).
	CSmartPropRoot* root = new CSmartPropRoot();
	CSmartPropElement_Group* shared = new CSmartPropElement_Group();
	root->m_Children.AddToTail(shared);
	root->m_Children.AddToTail(shared);
	CSmartPropElement_Group* parent = shared;
	for (int i = 0; i < 20000; ++i)
	{
		CSmartPropElement_Group* child = new CSmartPropElement_Group();
		parent->m_Children.AddToTail(child);
		parent = child;
	}
	root->TakeOwnershipOfTree();
	EXPECT_EQ(root->GetOwnedElements().Count(), 20001);
	delete root;
}

TEST(SmartPropZsmart, TreeDeeperThanTheSaveLimitKeepsNoHalfSavedElement)
{
	// A chain of groups deeper than the save depth: the refused group is reported, and the elements that were being
	// saved around it (and any saved after it) are null rather than tables cut off part way.
	CSmartPropRoot* root = new CSmartPropRoot();
	CSmartPropElement_Group* parent = new CSmartPropElement_Group();
	root->m_Children.AddToTail(parent);
	for (int i = 0; i < 80; ++i)
	{
		CSmartPropElement_Group* child = new CSmartPropElement_Group();
		parent->m_Children.AddToTail(child);
		parent = child;
	}
	root->m_Children.AddToTail(new CSmartPropElement_Group());
	root->TakeOwnershipOfTree();

	KeyValues3 value;
	CKV3TransferSaveContext context;
	context.PrepareClassTable(&value, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr);
	context.PushValue(&value);
	root->Save(&context);
	context.PopValue();
	EXPECT_NE(std::string(context.GetErrorText().Get()).find("Stack depth limit hit (64)"), std::string::npos);
	KeyValues3* children = value.FindMemberNoHint("m_Children");
	ASSERT_TRUE(children && children->IsArray());
	ASSERT_EQ(children->GetArrayElementCount(), 2);
	EXPECT_TRUE(children->GetArrayElement(0)->IsNull()) << ToText(*children->GetArrayElement(0)).substr(0, 200);
	EXPECT_TRUE(children->GetArrayElement(1)->IsNull());
	delete root;
}
