// The parameters of a smart-prop definition as tool attributes of the node: description into value kind, editor kind,
// ranges and choices; text forms against the node's value store; writability by evaluation status; default, reset,
// removal and copying.
#include "modelhelpertestsupport.h"
#include "smartproptestsupport.h"

#include <mapdoclib/nodes/mapnodeevents.h>
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/smartprop/mapsmartpropparameter.h>
#include <smartprops/smartproptypes.h>
#include <toolrenderutils/toolmodel.h>
#include <toolrenderutils/toolservices.h>

#include <cmath>

namespace
{
// The descriptions built by hand and the store entries written by hand share this id, so a
// parameter finds its value without each test naming an id. The definition text further down uses
// ids of its own, 30 to 34.
constexpr int32 kSmartPropParamId = 7;

// Counts the value-change events of one node.
struct SmartPropParamEventCount_t
{
	// Set this before the listener is added; while it is null, no event about a real node is
	// counted.
	CMapNode* m_pNode = nullptr;
	int m_nCount = 0;
};
// Registered with the address of a SmartPropParamEventCount_t as context, which must stay alive
// until the listener is removed.
void SmartPropParamCountValueEvent(void* context, const EventMapNodeAttributeValueChanged_t* event)
{
	SmartPropParamEventCount_t* count = static_cast<SmartPropParamEventCount_t*>(context);
	// The comparison adds 1 or 0. An event naming two nodes adds 0 even if ours is among them, and
	// the entry at index 0 is read only once the count is known to be 1.
	count->m_nCount += event->m_nCount == 1 && event->m_pNodes[0] == count->m_pNode;
}

// Leaves default, limits, options, model and expressions untouched; a test fills in just those it
// is about. With no limits given, a number therefore gets no range editor.
SmartPropParameterDesc_t SmartPropParamDesc(int32 kind, int32 dataType, const char* name = "size")
{
	SmartPropParameterDesc_t desc;
	desc.m_nKind = kind;
	desc.m_nDataType = dataType;
	desc.m_nElementID = kSmartPropParamId;
	desc.m_Name = name;
	desc.m_DisplayName = "Size";
	return desc;
}

// The nodes here have no definition, so nothing fills their value store. Parameters are created
// apart from the node and meet it only through the table instance and the shared id, which lets
// each test choose between a stored value and none.
class SmartPropParameterTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		// Installed before any parameter exists, because describing a material group parameter
		// already looks up its model through this system.
		SetToolResourceSystem(&m_Resources);
		NewDocument();
		m_pNode = MakeSmartProp("prop");
	}
	void TearDown() override
	{
		// The parameters go first: a material group parameter holds a reference on its model and
		// gives it back on destruction, so the resource system must still be installed at that
		// point.
		m_Parameters.clear();
		SetToolResourceSystem(nullptr);
		MapDocTest::TearDown();
	}

	CMapSmartProp* MakeSmartProp(const char* name)
	{
		CMapNode* node = MakeNode("CMapSmartProp", name);
		// An EXPECT, since googletest's ASSERT macros return without a value and cannot be used in
		// a function that returns a pointer.
		EXPECT_TRUE(node && node->IsKindOfMapClass("CMapSmartProp"));
		m_pDoc->AddObject(node, nullptr);
		return static_cast<CMapSmartProp*>(node);
	}
	CMapSmartPropParameter* MakeParameter(const SmartPropParameterDesc_t& desc)
	{
		// Each parameter has its own allocation, so pointers handed out earlier stay valid when
		// the vector grows. They last until TearDown clears it.
		m_Parameters.push_back(std::make_unique<CMapSmartPropParameter>());
		m_Parameters.back()->InitializeParameter(desc);
		return m_Parameters.back().get();
	}
	// The node's value store holds an entry for the parameter, starting at the default.
	static void StoreValue(CMapSmartProp* node, const KeyValues3& value, int32 id = kSmartPropParamId)
	{
		CSmartPropParameterValueStore& store = node->GetConfiguration().GetValueStore();
		// A false from SetValueById is not taken as proof that the entry is missing, so
		// GetValueById with a null output asks whether the id exists. Only then is an entry added;
		// repeated calls for one node, as in a loop over cases, keep a single entry.
		if (!store.SetValueById(id, value) && !store.GetValueById(id, nullptr))
		{
			store.AddValue(id, "size", value);
			// The new entry was appended under its id, and every read in these tests goes by id,
			// so the index has to be brought up to date before the next lookup.
			store.RebuildIdIndex();
		}
	}
	// The result of the lookup is dropped, so use this only where the entry is known to exist. To
	// test for existence, call GetValueById with a null output instead.
	static KeyValues3 StoredValue(CMapSmartProp* node, int32 id = kSmartPropParamId)
	{
		KeyValues3 value;
		node->GetConfiguration().GetValueStore().GetValueById(id, &value);
		return value;
	}
	static std::string TextOf(CMapSmartPropParameter* parameter, CMapSmartProp* node)
	{
		CUtlString text;
		parameter->GetValueAsString(node->GetToolAttrTableInstance(), &text);
		// Get may give null for an empty string, and a std::string must not be built from a null
		// pointer, so both cases become "".
		return text.Get() ? text.Get() : "";
	}
	// Runs the document's procedural pass, which consumes the update requests so far: a test then sees only what its
	// own edit asks for.
	void ForgetRequests(CMapSmartProp* node)
	{
		CMapDoc::UpdateDirtyProceduralObjects(m_pDoc.get(), false);
		// If this fails, the ASSERT leaves only this helper; the calling test runs on and is
		// reported as failed.
		ASSERT_EQ(node->GetUpdateFlags(), 0u);
	}

	CTestToolResources m_Resources;
	CMapSmartProp* m_pNode = nullptr;
	std::vector<std::unique_ptr<CMapSmartPropParameter>> m_Parameters;
};

// Descriptions ---------------------------------------------------------------------------------------------------------

struct SmartPropKindCase_t
{
	int32 m_nKind;
	int32 m_nDataType;
	// -1 stands for a parameter without a value kind, which is expected for data types 0 and 12
	// and for the kind SMARTPROP_PARAM_NONE.
	int32 m_nValueKind;
	int32 m_nEditorKind;
	const char* m_pszEditorParam;
	const char* m_pszTypeEditor;
};

// The kind is decided before the data type: type 2 is a bool under SMARTPROP_PARAM_VALUE but gives
// -1 under SMARTPROP_PARAM_NONE. Type 1 is a string under all kinds that take it, and there the
// kind picks the editor.
TEST_F(SmartPropParameterTest, EachKindOfParameterGetsItsValueKindAndEditor)
{
	// The material group and choice rows carry neither model nor options, so their choices editor
	// follows from the kind alone. A surface property keeps editor kind 0 and is told apart by its
	// type editor name.
	const SmartPropKindCase_t cases[] = {
		{SMARTPROP_PARAM_VALUE, 0, -1, 0, "", ""},
		{SMARTPROP_PARAM_VALUE, 1, TOOLATTR_VALUE_STRING, 0, "", ""},
		{SMARTPROP_PARAM_VALUE, 2, TOOLATTR_VALUE_BOOL, 0, "", ""},
		{SMARTPROP_PARAM_VALUE, 3, TOOLATTR_VALUE_INT, 0, "", ""},
		{SMARTPROP_PARAM_VALUE, 4, TOOLATTR_VALUE_FLOAT, 0, "", ""},
		{SMARTPROP_PARAM_VALUE, 5, TOOLATTR_VALUE_VECTOR2, 0, "", ""},
		{SMARTPROP_PARAM_VALUE, 6, TOOLATTR_VALUE_VECTOR, 0, "", ""},
		{SMARTPROP_PARAM_VALUE, 7, TOOLATTR_VALUE_VECTOR4, 0, "", ""},
		{SMARTPROP_PARAM_VALUE, 8, TOOLATTR_VALUE_COLOR, 0, "", ""},
		{SMARTPROP_PARAM_VALUE, 9, TOOLATTR_VALUE_ANGLES, 0, "", ""},
		{SMARTPROP_PARAM_VALUE, 12, -1, 0, "", ""},
		{SMARTPROP_PARAM_MATERIAL_GROUP, 1, TOOLATTR_VALUE_STRING, TOOLATTR_EDITOR_CHOICES, "", ""},
		{SMARTPROP_PARAM_MODEL, 1, TOOLATTR_VALUE_STRING, TOOLATTR_EDITOR_RESOURCE, "zmdl", ""},
		{SMARTPROP_PARAM_MATERIAL, 1, TOOLATTR_VALUE_STRING, TOOLATTR_EDITOR_RESOURCE, "zmat", ""},
		{SMARTPROP_PARAM_CHOICE, 1, TOOLATTR_VALUE_STRING, TOOLATTR_EDITOR_CHOICES, "", ""},
		{SMARTPROP_PARAM_SURFACE_PROPERTY, 1, TOOLATTR_VALUE_STRING, 0, "", "SurfacePropPicker()"},
		{SMARTPROP_PARAM_NONE, 2, -1, 0, "", ""},
	};
	for (const SmartPropKindCase_t& c : cases)
	{
		// Names the failing row in the output, since all rows run through the same expectations.
		SCOPED_TRACE(testing::Message() << "kind " << c.m_nKind << " type " << c.m_nDataType);
		CMapSmartPropParameter* parameter = MakeParameter(SmartPropParamDesc(c.m_nKind, c.m_nDataType));
		EXPECT_EQ(parameter->GetValueKind(), c.m_nValueKind);
		EXPECT_EQ(parameter->GetEditorKind(), c.m_nEditorKind);
		EXPECT_STREQ(parameter->GetEditorParam(), c.m_pszEditorParam);
		EXPECT_STREQ(parameter->GetTypeEditorName(), c.m_pszTypeEditor);
		EXPECT_STREQ(parameter->GetName(), "size");
		EXPECT_STREQ(parameter->GetGroupName(), "+Parameters");
		EXPECT_EQ(parameter->GetParameterID(), kSmartPropParamId);
		CUtlString display;
		parameter->GetDisplayName(m_pNode->GetToolAttrTableInstance(), &display);
		EXPECT_STREQ(display.Get(), "Size");
	}
}

struct SmartPropRangeCase_t
{
	int32 m_nDataType;
	// Both limits are held as doubles for either data type; the integer rows use whole numbers, so
	// the cast to int32 loses nothing.
	double m_flMin;
	double m_flMax;
	bool m_bRange;
};

// Equal limits (5 and 5) and reversed ones (10 and 2) count as no range, and the editor stays the
// default one. The row -10 to -5 shows that the two limits are compared with each other, not with
// zero.
TEST_F(SmartPropParameterTest, ANumberHasARangeOnlyWhenItsMaximumExceedsItsMinimum)
{
	const SmartPropRangeCase_t cases[] = {
		{3, 5, 5, false},
		{3, -10, -5, true},
		{3, 10, 2, false},
		{4, 1.5, 1.5, false},
		{4, 0.0, 8.0, true},
		{4, 2.0, -2.0, false},
	};
	for (const SmartPropRangeCase_t& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "type " << c.m_nDataType << " " << c.m_flMin << ".." << c.m_flMax);
		SmartPropParameterDesc_t desc = SmartPropParamDesc(SMARTPROP_PARAM_VALUE, c.m_nDataType);
		// The limits are written in the type that matches the parameter, integers for type 3 and
		// doubles for type 4, and are read back through the accessor of that same type.
		if (c.m_nDataType == 3)
		{
			desc.m_MinValue.SetInt(int32(c.m_flMin));
			desc.m_MaxValue.SetInt(int32(c.m_flMax));
		}
		else
		{
			desc.m_MinValue.SetDouble(c.m_flMin);
			desc.m_MaxValue.SetDouble(c.m_flMax);
		}
		CMapSmartPropParameter* parameter = MakeParameter(desc);
		EXPECT_EQ(parameter->GetEditorKind(), c.m_bRange ? TOOLATTR_EDITOR_RANGE : TOOLATTR_EDITOR_DEFAULT);
		CUtlVector<ToolAttrGenericChoice_t> choices;
		EXPECT_FALSE(parameter->GetGenericChoices(nullptr, m_pNode->GetToolAttrTableInstance(), &choices));
		if (c.m_nDataType == 3)
		{
			// Only the accessor of the parameter's own number type may answer; the other gives
			// null even when a range exists.
			EXPECT_EQ(parameter->GetFloatRange(), nullptr);
			const ToolAttrRange_t<int32>* range = parameter->GetIntRange();
			// The ASSERT compares presence with the expected flag, so rows without a range go on
			// with a null pointer and need the check below before reading it.
			ASSERT_EQ(range != nullptr, c.m_bRange);
			if (range)
			{
				EXPECT_EQ(range->m_Min, int32(c.m_flMin));
				EXPECT_EQ(range->m_Max, int32(c.m_flMax));
				EXPECT_FALSE(range->m_bFlag);
			}
		}
		else
		{
			EXPECT_EQ(parameter->GetIntRange(), nullptr);
			const ToolAttrRange_t<float32>* range = parameter->GetFloatRange();
			ASSERT_EQ(range != nullptr, c.m_bRange);
			if (range)
			{
				// The range holds 32-bit floats while the table holds doubles, so the expected
				// value is narrowed first and compared with float tolerance.
				EXPECT_FLOAT_EQ(range->m_Min, float(c.m_flMin));
				EXPECT_FLOAT_EQ(range->m_Max, float(c.m_flMax));
			}
		}
	}
}

// A resource is picked through its editor by file type, "zmdl" for a model. The choices query must
// therefore answer false and leave the vector empty, which differs from answering true with an
// empty list.
TEST_F(SmartPropParameterTest, ResourceParametersOfferNoChoices)
{
	CMapSmartPropParameter* parameter = MakeParameter(SmartPropParamDesc(SMARTPROP_PARAM_MODEL, 1));
	CUtlVector<ToolAttrGenericChoice_t> choices;
	EXPECT_FALSE(parameter->GetGenericChoices(nullptr, m_pNode->GetToolAttrTableInstance(), &choices));
	EXPECT_EQ(choices.Count(), 0);
}

TEST_F(SmartPropParameterTest, AnEnumeratedOptionWithoutLabelIsLabelledWithItsName)
{
	SmartPropParameterDesc_t desc = SmartPropParamDesc(SMARTPROP_PARAM_CHOICE, 1);
	desc.m_OptionNames.AddToTail(CUtlString("oak"));
	desc.m_OptionDisplayNames.AddToTail(CUtlString("Oak Wood"));
	desc.m_OptionNames.AddToTail(CUtlString("pine"));
	// Names and labels are two arrays matched by index, so an option without a label still needs
	// an empty entry here; skipping it would shift the labels of all options after it.
	desc.m_OptionDisplayNames.AddToTail(CUtlString(""));
	CMapSmartPropParameter* parameter = MakeParameter(desc);

	CUtlVector<ToolAttrGenericChoice_t> choices;
	ASSERT_TRUE(parameter->GetGenericChoices(nullptr, m_pNode->GetToolAttrTableInstance(), &choices));
	ASSERT_EQ(choices.Count(), 2);
	EXPECT_STREQ(choices[0].m_sValue.Get(), "oak");
	EXPECT_STREQ(choices[0].m_sLabel.Get(), "Oak Wood");
	EXPECT_STREQ(choices[1].m_sValue.Get(), "pine");
	EXPECT_STREQ(choices[1].m_sLabel.Get(), "pine");
}

TEST_F(SmartPropParameterTest, AMaterialGroupParameterOffersTheGroupsOfItsModel)
{
	// Three groups: the first and the third without a name.
	CModelAccess model;
	model.m_Name = "models/crate.zmdl";
	// The position of the unnamed groups matters: the one at index 0 is the default group, while
	// the one at index 2 has to be given a name made from its index.
	modeltest::SetTestMaterialGroups(model, {{"", {}}, {"wood", {}}, {"", {}}}, modeltest::SharedTestMaterials());
	m_Resources.Add("models/crate.zmdl", &model);

	SmartPropParameterDesc_t desc = SmartPropParamDesc(SMARTPROP_PARAM_MATERIAL_GROUP, 1);
	desc.m_ModelName = "models/crate.zmdl";
	{
		// A local in its own block rather than one from MakeParameter, so that its destructor has
		// run by the time the reference count is checked after the block.
		CMapSmartPropParameter parameter;
		parameter.InitializeParameter(desc);
		// Describing the parameter loads the model at once and keeps one reference; the choices
		// are asked for only later. Exactly one lookup is expected for it.
		EXPECT_EQ(m_Resources.Get("models/crate.zmdl")->m_nRefs, 1);
		ASSERT_EQ(m_Resources.m_Lookups.size(), 1u);
		EXPECT_EQ(m_Resources.m_Lookups[0], "load models/crate.zmdl");

		CUtlVector<ToolAttrGenericChoice_t> choices;
		ASSERT_TRUE(parameter.GetGenericChoices(nullptr, m_pNode->GetToolAttrTableInstance(), &choices));
		ASSERT_EQ(choices.Count(), 3);
		// Each pair is stored value, then label. Group 0 is stored as the empty string and
		// labelled "default"; "wood" serves as both; the unnamed third group becomes "Unnamed
		// Group 2", counting from zero.
		const char* const expected[3][2] = {{"", "default"}, {"wood", "wood"}, {"Unnamed Group 2", "Unnamed Group 2"}};
		for (int i = 0; i < 3; ++i)
		{
			EXPECT_STREQ(choices[i].m_sValue.Get(), expected[i][0]) << i;
			EXPECT_STREQ(choices[i].m_sLabel.Get(), expected[i][1]) << i;
		}

		// Describing it again drops the reference before taking the next one.
		parameter.InitializeParameter(desc);
		// A second description that kept the old reference would leave 2 here, and the model would
		// then never get back to 0.
		EXPECT_EQ(m_Resources.Get("models/crate.zmdl")->m_nRefs, 1);
	}
	// The attribute lets go of the model with its life.
	EXPECT_EQ(m_Resources.Get("models/crate.zmdl")->m_nRefs, 0);
}

TEST_F(SmartPropParameterTest, AMaterialGroupParameterWithoutAUsableModelOffersOnlyTheDefault)
{
	// This entry exists but fails to load, whereas "models/absent.zmdl" in the loop is not
	// registered at all. The two failures must look the same to the user of the choices.
	m_Resources.Add("models/broken.zmdl", nullptr)->m_bLoadable = false;
	// Four ways to have no model: no name, a file of another type, a file that fails to load, and
	// an unknown file.
	for (const char* path : {"", "materials/stone.zmat", "models/broken.zmdl", "models/absent.zmdl"})
	{
		SCOPED_TRACE(path);
		SmartPropParameterDesc_t desc = SmartPropParamDesc(SMARTPROP_PARAM_MATERIAL_GROUP, 1);
		desc.m_ModelName = path;
		CMapSmartPropParameter* parameter = MakeParameter(desc);
		CUtlVector<ToolAttrGenericChoice_t> choices;
		// The query still answers true with one entry, so the editor has something to show and the
		// empty value, the default group, can be chosen.
		ASSERT_TRUE(parameter->GetGenericChoices(nullptr, m_pNode->GetToolAttrTableInstance(), &choices));
		ASSERT_EQ(choices.Count(), 1);
		EXPECT_STREQ(choices[0].m_sValue.Get(), "");
		EXPECT_STREQ(choices[0].m_sLabel.Get(), "default");
	}
	// A model of another type is never asked for.
	for (const std::string& lookup : m_Resources.m_Lookups)
		EXPECT_EQ(lookup.find("stone"), std::string::npos) << lookup;
}

TEST_F(SmartPropParameterTest, MetadataAllowsLinkingAndCarriesTheGivenExpressions)
{
	SmartPropParameterDesc_t plain = SmartPropParamDesc(SMARTPROP_PARAM_VALUE, 2);
	// Nothing is written through the pointer despite the cast; it serves the member lookups below.
	KeyValues3* metadata = const_cast<KeyValues3*>(MakeParameter(plain)->GetMetadata());
	// The fallback is false, so a missing member fails the check just as a false one would.
	EXPECT_TRUE(metadata->GetMemberBool("allow_linking", false));
	// Without an expression the key is left out altogether, not written as an empty string, so a
	// reader may treat its presence as "there is something to evaluate".
	EXPECT_EQ(metadata->FindMemberNoHint("suppress_expr"), nullptr);
	EXPECT_EQ(metadata->FindMemberNoHint("readonly_expr"), nullptr);

	SmartPropParameterDesc_t expressions = plain;
	// The two names differ between description and metadata: the hide expression ends up under
	// suppress_expr, the read-only expression under readonly_expr. The text is passed on
	// unchanged.
	expressions.m_HideExpression = "count < 2";
	expressions.m_ReadOnlyExpression = "locked";
	metadata = const_cast<KeyValues3*>(MakeParameter(expressions)->GetMetadata());
	ASSERT_NE(metadata->FindMemberNoHint("suppress_expr"), nullptr);
	EXPECT_STREQ(metadata->FindMemberNoHint("suppress_expr")->GetString(), "count < 2");
	ASSERT_NE(metadata->FindMemberNoHint("readonly_expr"), nullptr);
	EXPECT_STREQ(metadata->FindMemberNoHint("readonly_expr")->GetString(), "locked");
}

// Text forms -----------------------------------------------------------------------------------------------------------

struct SmartPropTextCase_t
{
	int32 m_nDataType;
	const char* m_pszText;
	// The text read back after the edit. It can differ from what was typed: "1" for a bool comes
	// back as "true".
	const char* m_pszShown;
	// The type the store must hold, not the text. Vectors, colours and angles are all arrays
	// there, and a float is kept as a double.
	KV3BasicType_t m_nStoredType;
};

TEST_F(SmartPropParameterTest, TextIsStoredAndShownByValueKind)
{
	const SmartPropTextCase_t cases[] = {
		{1, "oak plank", "oak plank", KV3_TYPE_STRING},
		// The shown words read back (not only "1" and "0").
		{2, "true", "true", KV3_TYPE_BOOL},
		{2, "1", "true", KV3_TYPE_BOOL},
		{2, "false", "false", KV3_TYPE_BOOL},
		{3, "42", "42", KV3_TYPE_INT},
		{4, "2.5", "2.5", KV3_TYPE_DOUBLE},
		{5, "1 2", "1 2", KV3_TYPE_ARRAY},
		{6, "1 2 3", "1 2 3", KV3_TYPE_ARRAY},
		{7, "1 2 3 4", "1 2 3 4", KV3_TYPE_ARRAY},
		{8, "255 0 0", "255 0 0", KV3_TYPE_ARRAY},
		{9, "0 90 0", "0 90 0", KV3_TYPE_ARRAY},
	};
	for (const SmartPropTextCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszText);
		CMapSmartPropParameter* parameter = MakeParameter(SmartPropParamDesc(SMARTPROP_PARAM_VALUE, c.m_nDataType));
		// All cases share one node and one id, so the entry is set back to a null value first.
		// Otherwise "1" after "true" would be an equal value and would request no update.
		StoreValue(m_pNode, KeyValues3());
		// Clears the full update asked for by the previous case; without this, the flag check at
		// the end of the loop would pass on an old request.
		ForgetRequests(m_pNode);
		EXPECT_TRUE(parameter->SetValueFromString(m_pNode->GetToolAttrTableInstance(), c.m_pszText, 0));
		EXPECT_EQ(TextOf(parameter, m_pNode), c.m_pszShown);
		const KeyValues3 stored = StoredValue(m_pNode);
		EXPECT_EQ(stored.GetType(), c.m_nStoredType);
		// Tests the one bit, so other update flags may be set beside it.
		EXPECT_TRUE(m_pNode->GetUpdateFlags() & MAPSMARTPROP_UPDATE_FULL);
	}
}

// Text for a colour holds three channels and gives an array of three, with no fourth element for
// alpha.
TEST_F(SmartPropParameterTest, AColourIsStoredAsThreeIntegers)
{
	CMapSmartPropParameter* parameter = MakeParameter(SmartPropParamDesc(SMARTPROP_PARAM_VALUE, 8));
	StoreValue(m_pNode, KeyValues3());
	parameter->SetValueFromString(m_pNode->GetToolAttrTableInstance(), "255 0 0", 0);
	KeyValues3 stored = StoredValue(m_pNode);
	ASSERT_EQ(stored.GetArrayElementCount(), 3);
	int32 channels[3] = {};
	ASSERT_TRUE(stored.GetIntArray(3, channels));
	EXPECT_EQ(channels[0], 255);
	EXPECT_EQ(channels[1], 0);
	EXPECT_EQ(channels[2], 0);
	// GetIntArray shows the numbers but not how each was stored, so the element types are checked
	// as well.
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(stored.GetArrayElement(i)->GetType(), KV3_TYPE_INT) << i;
}

TEST_F(SmartPropParameterTest, WithoutAStoredValueTheDefaultIsShownAndEditsChangeNothing)
{
	SmartPropParameterDesc_t desc = SmartPropParamDesc(SMARTPROP_PARAM_VALUE, 3);
	desc.m_DefaultValue.SetInt(12);
	CMapSmartPropParameter* parameter = MakeParameter(desc);
	EXPECT_EQ(TextOf(parameter, m_pNode), "12");

	ForgetRequests(m_pNode);
	// The answer is true although nothing was stored, so a caller must not read it as "the value
	// changed". With no entry in the store, the text stays at the default 12, no entry is made and
	// no update is requested.
	EXPECT_TRUE(parameter->SetValueFromString(m_pNode->GetToolAttrTableInstance(), "5", 0));
	EXPECT_EQ(TextOf(parameter, m_pNode), "12");
	EXPECT_FALSE(m_pNode->GetConfiguration().GetValueStore().GetValueById(kSmartPropParamId, nullptr));
	EXPECT_EQ(m_pNode->GetUpdateFlags(), 0u);
}

// Defaults come in the forms the definition's variables write them (a colour record, an angle array).
TEST_F(SmartPropParameterTest, DefaultsOfRecordTypesAreShownAsTheirNumbers)
{
	SmartPropParameterDesc_t colour = SmartPropParamDesc(SMARTPROP_PARAM_VALUE, 8);
	// The alpha of 255 is part of the default but does not appear in the text, which is "10 20
	// 30". No value is stored in this test, so TextOf always falls back to the default.
	colour.m_DefaultValue.SetColor(Color(10, 20, 30, 255));
	EXPECT_EQ(TextOf(MakeParameter(colour), m_pNode), "10 20 30");
	SmartPropParameterDesc_t angles = SmartPropParamDesc(SMARTPROP_PARAM_VALUE, 9);
	const float turn[3] = {0.0f, 90.0f, 0.0f};
	// The subtype marks the three floats as angles, and they are still shown as plain numbers: "0
	// 90 0".
	angles.m_DefaultValue.SetFloatArray(3, turn, KV3_SUBTYPE_QANGLE);
	EXPECT_EQ(TextOf(MakeParameter(angles), m_pNode), "0 90 0");
	SmartPropParameterDesc_t flag = SmartPropParamDesc(SMARTPROP_PARAM_VALUE, 2);
	flag.m_DefaultValue.SetBool(true);
	EXPECT_EQ(TextOf(MakeParameter(flag), m_pNode), "true");
}

TEST_F(SmartPropParameterTest, AnEqualValueRequestsNoUpdate)
{
	CMapSmartPropParameter* parameter = MakeParameter(SmartPropParamDesc(SMARTPROP_PARAM_VALUE, 3));
	KeyValues3 value;
	value.SetInt(3);
	StoreValue(m_pNode, value);
	ForgetRequests(m_pNode);
	// The text "3" becomes the integer 3, which equals the stored one. The edit counts as
	// successful, but the node is spared a needless evaluation.
	EXPECT_TRUE(parameter->SetValueFromString(m_pNode->GetToolAttrTableInstance(), "3", 0));
	EXPECT_EQ(m_pNode->GetUpdateFlags(), 0u);
}

TEST_F(SmartPropParameterTest, AnEditIsOneValueChangeOfTheNode)
{
	CMapSmartPropParameter* parameter = MakeParameter(SmartPropParamDesc(SMARTPROP_PARAM_VALUE, 3));
	StoreValue(m_pNode, KeyValues3());
	SmartPropParamEventCount_t count;
	count.m_pNode = m_pNode;
	// Added after StoreValue, so that only the edit itself can be counted.
	m_pDoc->GetToolEventDispatcher()->AddListener(&SmartPropParamCountValueEvent, &count);
	parameter->SetValueFromString(m_pNode->GetToolAttrTableInstance(), "9", 0);
	// Removed with the same function and context it was added with, and before the local counter
	// it points to goes out of scope.
	m_pDoc->GetToolEventDispatcher()->RemoveListener(&SmartPropParamCountValueEvent, &count);
	EXPECT_EQ(count.m_nCount, 1);
}

// Writability ------------------------------------------------------------------------------------------------------------

TEST_F(SmartPropParameterTest, AParameterIsWritableOnlyWhileTheNodeWouldEvaluate)
{
	CMapSmartPropParameter* parameter = MakeParameter(SmartPropParamDesc(SMARTPROP_PARAM_VALUE, 3));
	const HToolAttrTableInstance instance = m_pNode->GetToolAttrTableInstance();

	// Never evaluated: status 0 even when locked.
	m_pNode->SetEvaluationLocked(true);
	ASSERT_EQ(m_pNode->GetEvaluationStatus(), MAPSMARTPROP_STATUS_OK);
	EXPECT_TRUE(parameter->IsWritable(instance));

	// Evaluated against a version the (absent) definition does not have: the version changed.
	m_pNode->SetEvaluationLocked(false);
	m_pNode->GetEvaluationVersionForModify().m_nDefinitionVersion = 4;
	ASSERT_EQ(m_pNode->GetEvaluationStatus(), MAPSMARTPROP_STATUS_VERSION_CHANGED);
	EXPECT_FALSE(parameter->IsWritable(instance));

	// The version is still 4 from the step before, yet the status is now locked rather than
	// version changed.
	m_pNode->SetEvaluationLocked(true);
	ASSERT_EQ(m_pNode->GetEvaluationStatus(), MAPSMARTPROP_STATUS_LOCKED);
	EXPECT_FALSE(parameter->IsWritable(instance));

	// An instance that names no node.
	HToolAttrTableInstance other = instance;
	// A copy of the working instance in which only the type token differs, so a refusal points to
	// the token.
	other.m_nTypeToken = ToolAttrTypeToken("CMapNodeReference");
	m_pNode->SetEvaluationLocked(false);
	// The lock is lifted and the version 4 taken back first, so that neither of them can account
	// for the refusal.
	m_pNode->GetEvaluationVersionForModify().m_nDefinitionVersion = -1;
	EXPECT_FALSE(parameter->IsWritable(other));
}

// Default, reset and removal ---------------------------------------------------------------------------------------------

TEST_F(SmartPropParameterTest, AValueAtItsDefaultResetsWithoutAnUpdate)
{
	SmartPropParameterDesc_t desc = SmartPropParamDesc(SMARTPROP_PARAM_VALUE, 4);
	desc.m_DefaultValue.SetDouble(1.5);
	CMapSmartPropParameter* parameter = MakeParameter(desc);
	const HToolAttrTableInstance instance = m_pNode->GetToolAttrTableInstance();
	StoreValue(m_pNode, desc.m_DefaultValue);
	ForgetRequests(m_pNode);

	// Starts as false so that the check for true proves the call has set it. It tells whether the
	// question could be answered at all, apart from the answer itself.
	bool known = false;
	EXPECT_TRUE(parameter->IsDefaultValue(instance, &known));
	EXPECT_TRUE(known);
	// True means that the value is at its default afterwards, not that something was changed.
	EXPECT_TRUE(parameter->ResetToDefaultValue(instance));
	EXPECT_EQ(m_pNode->GetUpdateFlags(), 0u);
}

TEST_F(SmartPropParameterTest, AChangedValueIsNotDefaultAndResetsToIt)
{
	SmartPropParameterDesc_t desc = SmartPropParamDesc(SMARTPROP_PARAM_VALUE, 4);
	desc.m_DefaultValue.SetDouble(1.5);
	CMapSmartPropParameter* parameter = MakeParameter(desc);
	const HToolAttrTableInstance instance = m_pNode->GetToolAttrTableInstance();
	StoreValue(m_pNode, desc.m_DefaultValue);
	parameter->SetValueFromString(instance, "6", 0);
	// Comes after the edit to "6", whose own update request would otherwise hide whether the reset
	// asks for one.
	ForgetRequests(m_pNode);

	bool known = false;
	EXPECT_FALSE(parameter->IsDefaultValue(instance, &known));
	EXPECT_TRUE(known);
	EXPECT_TRUE(parameter->ResetToDefaultValue(instance));
	EXPECT_TRUE(m_pNode->GetUpdateFlags() & MAPSMARTPROP_UPDATE_FULL);
	EXPECT_EQ(TextOf(parameter, m_pNode), "1.5");
	EXPECT_TRUE(parameter->IsDefaultValue(instance, &known));
}

TEST_F(SmartPropParameterTest, ResettingAParameterWithoutAStoredValueAnswersFalse)
{
	CMapSmartPropParameter* parameter = MakeParameter(SmartPropParamDesc(SMARTPROP_PARAM_VALUE, 3));
	ForgetRequests(m_pNode);
	// Unlike SetValueFromString, which answers true without an entry, a reset answers false here.
	// It does not create an entry holding the default either.
	EXPECT_FALSE(parameter->ResetToDefaultValue(m_pNode->GetToolAttrTableInstance()));
	EXPECT_EQ(m_pNode->GetUpdateFlags(), 0u);
	EXPECT_FALSE(m_pNode->GetConfiguration().GetValueStore().GetValueById(kSmartPropParamId, nullptr));
}

TEST_F(SmartPropParameterTest, OnlyAParameterWithoutTextFormOffersToRemoveItsValue)
{
	const HToolAttrTableInstance instance = m_pNode->GetToolAttrTableInstance();
	bool known = false;
	// Data type 0 gives the parameter no value kind and so no text to edit, which leaves removal
	// as the thing to offer. Type 3 has a text form and answers false.
	EXPECT_TRUE(MakeParameter(SmartPropParamDesc(SMARTPROP_PARAM_VALUE, 0))->QueryUndescribedValue(instance, &known));
	EXPECT_TRUE(known);
	// Set back to false, or the second check would pass on what the first call left behind.
	known = false;
	EXPECT_FALSE(MakeParameter(SmartPropParamDesc(SMARTPROP_PARAM_VALUE, 3))->QueryUndescribedValue(instance, &known));
	EXPECT_TRUE(known);
}

TEST_F(SmartPropParameterTest, RemovingAValueDropsItUntilTheStoreIsSynchronisedAgain)
{
	CMapSmartPropParameter* parameter = MakeParameter(SmartPropParamDesc(SMARTPROP_PARAM_VALUE, 3));
	const HToolAttrTableInstance instance = m_pNode->GetToolAttrTableInstance();
	KeyValues3 value;
	value.SetInt(8);
	StoreValue(m_pNode, value);
	ForgetRequests(m_pNode);

	// Removal deletes the entry, while a reset keeps it and writes the default into it. The node
	// must be evaluated anew because its stored 8 is gone.
	EXPECT_TRUE(parameter->RemoveOverride(instance));
	EXPECT_TRUE(m_pNode->GetUpdateFlags() & MAPSMARTPROP_UPDATE_FULL);
	EXPECT_FALSE(m_pNode->GetConfiguration().GetValueStore().GetValueById(kSmartPropParamId, nullptr));

	// Nothing left to remove, and an edit has no entry to change.
	ForgetRequests(m_pNode);
	EXPECT_FALSE(parameter->RemoveOverride(instance));
	// An edit does not bring the entry back, so after a removal the parameter shows its default
	// and ignores edits until an entry exists again.
	parameter->SetValueFromString(instance, "3", 0);
	EXPECT_FALSE(m_pNode->GetConfiguration().GetValueStore().GetValueById(kSmartPropParamId, nullptr));
	EXPECT_EQ(m_pNode->GetUpdateFlags(), 0u);
}

// Copying between nodes --------------------------------------------------------------------------------------------------

TEST_F(SmartPropParameterTest, CopyingAValueChangesOnlyADifferentTarget)
{
	CMapSmartProp* other = MakeSmartProp("other");
	CMapSmartPropParameter* parameter = MakeParameter(SmartPropParamDesc(SMARTPROP_PARAM_VALUE, 3));
	KeyValues3 five, nine;
	five.SetInt(5);
	nine.SetInt(9);
	StoreValue(m_pNode, five);
	StoreValue(other, five);
	ForgetRequests(other);

	// Equal values: copied (true) but nothing to evaluate.
	EXPECT_TRUE(parameter->CopyValue(m_pNode->GetToolAttrTableInstance(), other->GetToolAttrTableInstance()));
	EXPECT_EQ(other->GetUpdateFlags(), 0u);

	// Written straight into the source's store, so the only request that can reach the target
	// comes from the copy below.
	StoreValue(m_pNode, nine);
	EXPECT_TRUE(parameter->CopyValue(m_pNode->GetToolAttrTableInstance(), other->GetToolAttrTableInstance()));
	EXPECT_TRUE(other->GetUpdateFlags() & MAPSMARTPROP_UPDATE_FULL);
	EXPECT_EQ(StoredValue(other).GetInt(), 9);
}

TEST_F(SmartPropParameterTest, CopyingFromANodeWithoutValueOrToNoNodeFails)
{
	CMapSmartProp* other = MakeSmartProp("other");
	CMapSmartPropParameter* parameter = MakeParameter(SmartPropParamDesc(SMARTPROP_PARAM_VALUE, 3));
	KeyValues3 five;
	five.SetInt(5);
	StoreValue(other, five);
	// A source without an entry makes the copy fail; its default is not copied in its place, and
	// the target keeps its 5.
	EXPECT_FALSE(parameter->CopyValue(m_pNode->GetToolAttrTableInstance(), other->GetToolAttrTableInstance()));
	EXPECT_EQ(StoredValue(other).GetInt(), 5);

	HToolAttrTableInstance notANode = other->GetToolAttrTableInstance();
	notANode.m_nTypeToken = ToolAttrTypeToken("CMapNodeReference");
	// The source now has a value, so the second failure can only come from the target.
	StoreValue(m_pNode, five);
	EXPECT_FALSE(parameter->CopyValue(m_pNode->GetToolAttrTableInstance(), notANode));
}
} // namespace

// The node's parameter list ----------------------------------------------------------------------------------------------

namespace
{
// Each entry covers one case: "count" has limits, "lit" no display name, "height" is not exposed,
// "skin" has no default, and the option "plain" has no label. Keep the spelling of the
// m_nParamater keys: the range 1 to 5 expected below is read from them. The tests rely on the
// order too, since they fetch parameters by index.
const char s_SmartPropParamDefinition[] = R"(<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->
{
	m_nContentVersion = 3
	m_Variables =
	[
		{ _class = "CSmartPropVariable_Int" m_nElementID = 31 m_VariableName = "count" m_bExposeAsParameter = true m_DisplayName = "Count" m_DefaultValue = 2 m_nParamaterMinValue = 1 m_nParamaterMaxValue = 5 },
		{ _class = "CSmartPropVariable_Bool" m_nElementID = 32 m_VariableName = "lit" m_bExposeAsParameter = true m_DefaultValue = true },
		{ _class = "CSmartPropVariable_Float" m_nElementID = 33 m_VariableName = "height" m_DefaultValue = 4.0 },
		{ _class = "CSmartPropVariable_MaterialGroup" m_nElementID = 34 m_VariableName = "skin" m_bExposeAsParameter = true m_sModelName = "models/crate.zmdl" },
	]
	m_Choices =
	[
		{
			_class = "CSmartPropChoice"
			m_nElementID = 30
			m_Name = "Finish"
			m_DefaultOption = "plain"
			m_Options = [ { m_Name = "plain" }, { m_Name = "painted" m_DisplayName = "Painted" } ]
		},
	]
	m_Children = [ { _class = "CSmartPropElement_Model" m_nElementID = 1 m_sModelName = "models/crate.zmdl" } ]
}
)";

// A valid definition with a child but neither variables nor choices, so that an empty parameter
// list cannot be put down to a failed load.
const char s_SmartPropNoParamDefinition[] = R"(<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->
{
	m_Children = [ { _class = "CSmartPropElement_Model" m_nElementID = 1 m_sModelName = "models/crate.zmdl" } ]
}
)";

struct SmartPropParamListCount_t
{
	int m_nCount = 0;
};
// Counts the list events of every node in the document, so tests compare the count before and
// after a step or ask for a minimum, not for an exact number.
void SmartPropParamCountListEvent(void* context, const EventMapNodeAttributeListChanged_t*)
{
	++static_cast<SmartPropParamListCount_t*>(context)->m_nCount;
}

// Here the parameters come from definition files and belong to the node, which also fills its
// value store from them. This covers the path from file to attribute that the hand-built
// parameters above leave out.
class SmartPropParameterListTest : public SmartPropDocTest
{
protected:
	void SetUp() override
	{
		SmartPropDocTest::SetUp();
		SetToolResourceSystem(&m_Resources);
		m_Model.m_Name = "models/crate.zmdl";
		modeltest::SetTestMaterialGroups(m_Model, {{"", {}}, {"wood", {}}, {"", {}}}, modeltest::SharedTestMaterials());
		m_Resources.Add("models/crate.zmdl", &m_Model);
		m_Files.Set("smartprops/params.zsmart", s_SmartPropParamDefinition);
		m_Files.Set("smartprops/plain.zsmart", s_SmartPropNoParamDefinition);
		NewDocument();
		// The dispatcher is reached through the document, so the listener can only be added once
		// that exists.
		m_pDoc->GetToolEventDispatcher()->AddListener(&SmartPropParamCountListEvent, &m_ListEvents);
	}
	void TearDown() override
	{
		// Must come before the base class tears down, while the document and its dispatcher are
		// still there.
		m_pDoc->GetToolEventDispatcher()->RemoveListener(&SmartPropParamCountListEvent, &m_ListEvents);
		SmartPropDocTest::TearDown();
		// Done last, since parameters held by the nodes may keep a reference on the crate model
		// until the base class has cleaned up.
		SetToolResourceSystem(nullptr);
	}
	static std::vector<std::string> ParameterNames(CMapSmartProp* node)
	{
		CUtlVector<IBaseToolAttr*> attributes;
		node->GetDynamicAttributes(&attributes);
		std::vector<std::string> names;
		for (IBaseToolAttr* attribute : attributes)
			names.push_back(attribute->GetName());
		return names;
	}

	CTestToolResources m_Resources;
	// A member rather than a local, because m_Resources is given its address and needs it
	// throughout the test.
	CModelAccess m_Model;
	SmartPropParamListCount_t m_ListEvents;
};

TEST_F(SmartPropParameterListTest, TheExposedParametersBecomeAttributesWithStoredDefaults)
{
	CMapSmartProp* node = AddSmartProp("prop", "smartprops/params.zsmart");
	ASSERT_NE(node->GetLoadedDefinition(), nullptr);
	// The choice comes first although the file lists it after the variables; then follow the
	// exposed variables in file order. "height" is missing because it is not exposed. Index 1 is
	// therefore "count" in all tests of this fixture.
	EXPECT_EQ(ParameterNames(node), (std::vector<std::string>{"Finish", "count", "lit", "skin"}));
	EXPECT_GE(m_ListEvents.m_nCount, 1);

	// Found by name without regard to case, also among all the node's attributes.
	EXPECT_EQ(node->FindDynamicAttribute("COUNT"), node->GetParameter(1));
	// A variable that is not exposed cannot be found as an attribute, even under its exact name.
	EXPECT_EQ(node->FindDynamicAttribute("height"), nullptr);
	EXPECT_EQ(node->FindToolAttribute("count"), node->GetParameter(1));

	const HToolAttrTableInstance instance = node->GetToolAttrTableInstance();
	// "Finish" takes its default option, "count" and "lit" their default values, and "skin", which
	// has none, shows an empty text.
	const std::pair<const char*, const char*> shown[] = {{"Finish", "plain"}, {"count", "2"}, {"lit", "true"}, {"skin", ""}};
	for (const auto& pair : shown)
	{
		CUtlString text;
		node->FindDynamicAttribute(pair.first)->AsValue()->GetValueAsString(instance, &text);
		EXPECT_STREQ(text.Get() ? text.Get() : "", pair.second) << pair.first;
		// The entry must exist for "skin" as well, although its text is empty: a parameter without
		// an entry would take no edits.
		EXPECT_TRUE(node->GetConfiguration().GetValueStore().GetValueById(
			static_cast<CMapSmartPropParameter*>(node->FindDynamicAttribute(pair.first))->GetParameterID(), nullptr))
			<< pair.first;
	}

	const ToolAttrRange_t<int32>* range = node->GetParameter(1)->GetIntRange();
	ASSERT_NE(range, nullptr);
	EXPECT_EQ(range->m_Min, 1);
	EXPECT_EQ(range->m_Max, 5);

	CUtlVector<ToolAttrGenericChoice_t> finishes, skins;
	ASSERT_TRUE(node->GetParameter(0)->GetGenericChoices(nullptr, instance, &finishes));
	ASSERT_EQ(finishes.Count(), 2);
	EXPECT_STREQ(finishes[1].m_sLabel.Get(), "Painted");
	ASSERT_TRUE(node->GetParameter(3)->GetGenericChoices(nullptr, instance, &skins));
	ASSERT_EQ(skins.Count(), 3);
	EXPECT_STREQ(skins[0].m_sLabel.Get(), "default");
	EXPECT_STREQ(skins[1].m_sLabel.Get(), "wood");
	EXPECT_STREQ(skins[2].m_sLabel.Get(), "Unnamed Group 2");
}

TEST_F(SmartPropParameterListTest, AnEditedValueOutlivesARebuildAndALockedNodeRefusesEdits)
{
	CMapSmartProp* node = AddSmartProp("prop", "smartprops/params.zsmart");
	const HToolAttrTableInstance instance = node->GetToolAttrTableInstance();
	ASSERT_TRUE(node->GetParameter(1)->IsWritable(instance));
	node->GetParameter(1)->SetValueFromString(instance, "4", 0);
	// The value lives in the node's store and not in the parameter, so "4" has to survive instead
	// of falling back to the default 2. The parameter is fetched by index again afterwards; do not
	// keep a pointer to it across a rebuild.
	node->RebuildParameters();
	CUtlString text;
	node->GetParameter(1)->GetValueAsString(instance, &text);
	EXPECT_STREQ(text.Get(), "4");

	// Once evaluated, a locked node's parameters are read-only.
	RunProceduralPass();
	// Needed for the lock to count: a node that was never evaluated stays writable even when
	// locked.
	ASSERT_TRUE(node->IsEvaluated());
	IBaseToolAttr* locked = node->FindToolAttribute("evaluationLocked");
	ASSERT_NE(locked, nullptr);
	// The lock is set through its tool attribute, the way an editor would, rather than with
	// SetEvaluationLocked.
	locked->AsValue()->SetValueFromString(instance, "1", 0);
	for (int i = 0; i < node->GetParameterCount(); ++i)
		EXPECT_FALSE(node->GetParameter(i)->IsWritable(instance)) << i;
	locked->AsValue()->SetValueFromString(instance, "0", 0);
	EXPECT_TRUE(node->GetParameter(1)->IsWritable(instance));
}

TEST_F(SmartPropParameterListTest, ADefinitionWithoutParametersLeavesNoneAndStillAnnouncesTheList)
{
	CMapSmartProp* node = AddSmartProp("prop", "smartprops/params.zsmart");
	ASSERT_EQ(node->GetParameterCount(), 4);
	const int before = m_ListEvents.m_nCount;
	// Going from four parameters to none must still send the event, or a listener would go on
	// showing the old four.
	node->SetSmartPropFilename("smartprops/plain.zsmart");
	EXPECT_EQ(node->GetParameterCount(), 0);
	EXPECT_GT(m_ListEvents.m_nCount, before);
	EXPECT_TRUE(ParameterNames(node).empty());

	const int beforeAbsent = m_ListEvents.m_nCount;
	// No such file was registered in SetUp. The list is empty before and after, yet the event is
	// expected again: it follows the change of definition, not a difference in the number of
	// parameters.
	node->SetSmartPropFilename("smartprops/absent.zsmart");
	EXPECT_EQ(node->GetParameterCount(), 0);
	EXPECT_GT(m_ListEvents.m_nCount, beforeAbsent);
}
} // namespace
