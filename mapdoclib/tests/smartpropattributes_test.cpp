// The smart-prop node's fixed attributes: the table (names, texts, groups, choices, ranges, metadata), what each
// setter does besides storing, the writable and hidden rules, and the input-shape list edited as an array.
#include "docrenderview.h"
#include "mapdoctestsupport.h"

#include <mapdoclib/nodes/mapnodereference.h>
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <toolattributes/concretetoolattrs.h>
#include <toolattributes/toolattrtable.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace
{
class SmartPropAttributesTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
		// The cast is unchecked and relies on the class name given to MakeNode.
		m_pNode = static_cast<CMapSmartProp*>(MakeNode("CMapSmartProp", "prop"));
		ASSERT_NE(m_pNode, nullptr);
		m_pDoc->AddObject(m_pNode, nullptr);
		// The table belongs to the class and not to a node. Each access therefore passes
		// Instance(), which tells the shared attribute objects which node to read or write.
		CMapSmartProp::GetAttributeTable_CMapSmartProp(&m_Attributes);
		m_pView = std::make_unique<CDocumentRenderView>(m_pDoc.get());
	}
	void TearDown() override
	{
		// The view was built on the raw document pointer, so it goes before the base class tears
		// the document down.
		m_pView.reset();
		MapDocTest::TearDown();
	}
	uint32 RenderDirtyBits() const { return m_pView->DirtyBits(m_pNode->GetToolRenderable()); }

	IBaseToolAttr* Find(const char* name) const
	{
		for (IBaseToolAttr* attribute : m_Attributes)
		{
			if (std::string(attribute->GetName()) == name)
				return attribute;
		}
		// An unknown name records a failure and answers null. Most callers use the result at once,
		// so a mistyped name ends in this message followed by a null access.
		ADD_FAILURE() << "no attribute " << name;
		return nullptr;
	}
	HToolAttrTableInstance Instance() const { return m_pNode->GetToolAttrTableInstance(); }
	std::string Text(const char* name) const
	{
		CUtlString text;
		Find(name)->AsValue()->GetValueAsString(Instance(), &text);
		// Text that was not set may be a null pointer, from which a std::string must not be built.
		return text.Get() ? text.Get() : "";
	}
	// Consumes the update requests and render marks so far.
	void Settle()
	{
		// Pending evaluations run first because they may mark render data themselves; the view's
		// update comes last and takes up those marks together with the one set in between.
		CMapDoc::UpdateDirtyProceduralObjects(m_pDoc.get(), false);
		m_pNode->MarkRenderDirty(1);
		m_pView->Update();
		// A failing ASSERT leaves only this helper, not the test that called it, so the test goes
		// on after the failure is recorded.
		ASSERT_EQ(RenderDirtyBits(), 0u);
		ASSERT_EQ(m_pNode->GetUpdateFlags(), 0u);
	}

	CMapSmartProp* m_pNode = nullptr;
	CUtlVector<IBaseToolAttr*> m_Attributes;
	std::unique_ptr<CDocumentRenderView> m_pView;
};

// The table ----------------------------------------------------------------------------------------------------------------

struct SmartPropAttrRow_t
{
	// Names are compared letter for letter and also form the end of the help id.
	const char* m_pszName;
	// The shown text can read differently from the name: "disableShadows" is shown as "Cast
	// Shadows", and its value 0 is the choice "Enabled".
	const char* m_pszDisplayName;
	const char* m_pszGroup;
	int32 m_nSortPriority;
	ToolAttrValueKind_t m_nValueKind;
};

// Rows are matched to attributes by position, so a new attribute needs its row at the same place.
// Inserted elsewhere, it makes every row between the two places fail.
const SmartPropAttrRow_t s_SmartPropAttrRows[] = {
	{"smartPropFilename", "Smart Prop File", "", 0, TOOLATTR_VALUE_STRING},
	{"rendercolor", "Whole object tint color", "", 0, TOOLATTR_VALUE_COLOR},
	{"evaluationLocked", "Lock Evaluation", "", 0, TOOLATTR_VALUE_BOOL},
	{"constrainToPrefab", "Constrain To Prefab", "", 0, TOOLATTR_VALUE_BOOL},
	{"shapeReferences", "Input Shapes", "", -1, TOOLATTR_VALUE_ARRAY},
	{"alpha", "Alpha", "Render Properties", -2, TOOLATTR_VALUE_INT},
	{"cullDistance", "Cull Distance", "Render Properties", -2, TOOLATTR_VALUE_FLOAT},
	{"fadeStartDistance", "Fade Start Distance", "Render Properties", -2, TOOLATTR_VALUE_FLOAT},
	{"lightingOriginName", "Lighting Origin", "Lighting", -2, TOOLATTR_VALUE_STRING},
	{"disableShadows", "Cast Shadows", "Lighting", -2, TOOLATTR_VALUE_INT},
	{"bakedLigthtingMode", "Baked Lighting Mode", "Lighting", -2, TOOLATTR_VALUE_INT},
	{"lightmapScaleBias", "Lightmap Scale Bias", "Lighting", -2, TOOLATTR_VALUE_INT},
	{"bakeLightingDoubleSided", "Bake Lighting As If Double-Sided", "Lighting", -2, TOOLATTR_VALUE_BOOL},
	{"emissiveLightingEnabled", "Emissive", "Lighting", -2, TOOLATTR_VALUE_BOOL},
	{"emissiveLightingBoost", "Emissive Boost", "Lighting", -2, TOOLATTR_VALUE_FLOAT},
	{"collisionMode", "Collisions", "Build Settings", -2, TOOLATTR_VALUE_INT},
	{"isVisOccluder", "Vis Occluder", "Build Settings", -2, TOOLATTR_VALUE_BOOL},
	{"renderToCubeMaps", "Render To Cubemaps", "Build Settings", -2, TOOLATTR_VALUE_BOOL},
	{"disabledInLowQuality", "Disable in low quality mode", "Build Settings", -2, TOOLATTR_VALUE_BOOL},
	{"bakeToWorld", "Bake To World", "Build Settings", -2, TOOLATTR_VALUE_BOOL},
	{"disableMerging", "Disable Merging", "Build Settings", -2, TOOLATTR_VALUE_BOOL},
	{"renderWithDynamic", "Render with Dynamic Objects", "Build Settings", -2, TOOLATTR_VALUE_BOOL},
};

TEST_F(SmartPropAttributesTest, TheTableListsTwentyTwoAttributesInOrder)
{
	// The sizes must agree before the loop uses one index for both lists.
	ASSERT_EQ(m_Attributes.Count(), int(std::size(s_SmartPropAttrRows)));
	for (int i = 0; i < m_Attributes.Count(); ++i)
	{
		const SmartPropAttrRow_t& row = s_SmartPropAttrRows[i];
		IBaseToolAttr* attribute = m_Attributes[i];
		SCOPED_TRACE(row.m_pszName);
		EXPECT_STREQ(attribute->GetName(), row.m_pszName);
		CUtlString display;
		attribute->GetDisplayName(Instance(), &display);
		EXPECT_STREQ(display.Get(), row.m_pszDisplayName);
		EXPECT_STREQ(attribute->GetGroupName(), row.m_pszGroup);
		EXPECT_EQ(attribute->GetSortPriority(), row.m_nSortPriority);
		EXPECT_EQ(attribute->GetValueKind(), row.m_nValueKind);
		EXPECT_STREQ(attribute->GetOwnerClassName(), "CMapSmartProp");
		EXPECT_STREQ(attribute->GetHelpContextName(), "dravik_embedded_properties");
		// For "alpha" the full id is "EmbeddedProperty.CMapSmartProp.alpha".
		EXPECT_EQ(std::string(attribute->GetHelpId()), std::string("EmbeddedProperty.CMapSmartProp.") + row.m_pszName);
	}

	// A second call appends the same objects again.
	CUtlVector<IBaseToolAttr*> again;
	CMapSmartProp::GetAttributeTable_CMapSmartProp(&again);
	ASSERT_EQ(again.Count(), m_Attributes.Count());
	// Pointers are compared, not contents: both lists refer to the same attribute objects, so a
	// caller must not delete what it receives.
	for (int i = 0; i < again.Count(); ++i)
		EXPECT_EQ(again[i], m_Attributes[i]);

	// The node lists its own attributes after those of every node.
	CUtlVector<IBaseToolAttr*> nodeAttributes, baseAttributes;
	m_pNode->GetAttributeTable(&nodeAttributes);
	CMapNode::GetAttributeTable_CMapNode(&baseAttributes);
	ASSERT_EQ(nodeAttributes.Count(), baseAttributes.Count() + m_Attributes.Count());
	// With n base attributes at indices 0 to n - 1, the first smart-prop attribute has to sit at
	// index n.
	EXPECT_EQ(nodeAttributes[baseAttributes.Count()], m_Attributes[0]);
}

TEST_F(SmartPropAttributesTest, HelpTextsDescribeTheSettings)
{
	const char* const expected[][2] = {
		{"smartPropFilename", "Specifies the smart prop which this object will instantiate"},
		{"evaluationLocked", "Disable updates from the specified smart prop file."},
		{"alpha", "Alpha of the fade, where 0 = fully transparent and 255 = fully opaque."},
		{"disableShadows", "what type of shadows should be cast from this object."},
		{"renderWithDynamic", "Render this object with other dynamic objects"},
		{"shapeReferences", ""},
	};
	for (const auto& pair : expected)
	{
		CUtlString help;
		Find(pair[0])->GetDescription(Instance(), &help);
		// EXPECT_STREQ treats a null pointer and an empty string as different, so a missing help
		// text is turned into "" before it is compared with the empty row.
		EXPECT_STREQ(help.Get() ? help.Get() : "", pair[1]) << pair[0];
	}
}

struct SmartPropChoiceRow_t
{
	const char* m_pszAttribute;
	// Each pair holds the value as text and then its label.
	std::vector<std::pair<const char*, const char*>> m_Choices;
};

TEST_F(SmartPropAttributesTest, EnumeratedSettingsOfferTheirChoicesInOrder)
{
	// The first text is the value and not a position: "collisionMode" goes from 0 straight to 6.
	// For "lightmapScaleBias" the value is a power of two, so -3 scales by 1/8 and 3 by 8.
	const SmartPropChoiceRow_t rows[] = {
		{"disableShadows",
			{{"0", "Enabled"}, {"1", "No Shadows"}, {"2", "Only Realtime Shadows"}, {"3", "Only Baked Shadows"}}},
		{"bakedLigthtingMode", {{"-1", "Default"}, {"0", "Lightprobed"}, {"1", "Lightmapped"}}},
		{"lightmapScaleBias",
			{{"-3", "Scale down by 8"}, {"-2", "Scale down by 4"}, {"-1", "Scale down by 2"}, {"0", "Default (no scale)"},
				{"1", "Scale up by 2"}, {"2", "Scale up by 4"}, {"3", "Scale up by 8"}}},
		{"collisionMode", {{"-1", "Default"}, {"0", "Not Solid"}, {"6", "Use ZPhysics"}}},
	};
	for (const SmartPropChoiceRow_t& row : rows)
	{
		SCOPED_TRACE(row.m_pszAttribute);
		IBaseToolAttr* attribute = Find(row.m_pszAttribute);
		EXPECT_EQ(attribute->GetEditorKind(), TOOLATTR_EDITOR_CHOICES);
		CUtlVector<ToolAttrGenericChoice_t> choices;
		ASSERT_TRUE(attribute->AsValue()->GetGenericChoices(nullptr, Instance(), &choices));
		ASSERT_EQ(choices.Count(), int(row.m_Choices.size()));
		for (int i = 0; i < choices.Count(); ++i)
		{
			EXPECT_STREQ(choices[i].m_sValue.Get(), row.m_Choices[size_t(i)].first) << i;
			EXPECT_STREQ(choices[i].m_sLabel.Get(), row.m_Choices[size_t(i)].second) << i;
		}
	}
}

TEST_F(SmartPropAttributesTest, RangesMetadataAndEditorsOfTheSettings)
{
	const ToolAttrRange_t<int32>* alpha = Find("alpha")->AsValue()->GetIntRange();
	ASSERT_NE(alpha, nullptr);
	EXPECT_EQ(Find("alpha")->GetEditorKind(), TOOLATTR_EDITOR_RANGE);
	EXPECT_EQ(alpha->m_Min, 0);
	EXPECT_EQ(alpha->m_Max, 255);
	const ToolAttrRange_t<float32>* boost = Find("emissiveLightingBoost")->AsValue()->GetFloatRange();
	ASSERT_NE(boost, nullptr);
	EXPECT_EQ(Find("emissiveLightingBoost")->GetEditorKind(), TOOLATTR_EDITOR_RANGE);
	EXPECT_FLOAT_EQ(boost->m_Min, 0.0f);
	EXPECT_FLOAT_EQ(boost->m_Max, 8.0f);

	auto member = [&](const char* attribute, const char* key) {
		const KeyValues3* value = const_cast<KeyValues3*>(Find(attribute)->GetMetadata())->FindMemberNoHint(key);
		return std::string(value ? value->GetString() : "<none>");
	};
	// These expressions name other attributes as plain text, so renaming "evaluationLocked" or
	// "emissiveLightingEnabled" means changing them as well.
	EXPECT_EQ(member("constrainToPrefab", "readonly_expr"), "evaluationLocked == true");
	EXPECT_EQ(member("emissiveLightingBoost", "readonly_expr"), "emissiveLightingEnabled == false");
	EXPECT_EQ(member("rendercolor", "serialization_name"), "tintColor");
	const KeyValues3* fgdType =
		const_cast<KeyValues3*>(Find("lightingOriginName")->GetMetadata())->FindMemberNoHint("fgd_type");
	ASSERT_NE(fgdType, nullptr);
	EXPECT_EQ(fgdType->GetInt(), 1);

	EXPECT_EQ(Find("smartPropFilename")->GetEditorKind(), TOOLATTR_EDITOR_RESOURCE);
	EXPECT_STREQ(Find("smartPropFilename")->GetEditorParam(), "zsmart");
	// Other settings depend on these two: "constrainToPrefab" becomes read-only with the lock, and
	// "fadeStartDistance" is writable only with a positive cull distance. The editor has to be
	// rebuilt to show that.
	EXPECT_TRUE(Find("evaluationLocked")->ShouldRebuildPropertyEditorOnChange());
	EXPECT_TRUE(Find("cullDistance")->ShouldRebuildPropertyEditorOnChange());
	EXPECT_FALSE(Find("alpha")->ShouldRebuildPropertyEditorOnChange());
	EXPECT_EQ(Find("shapeReferences")->GetAutoExpand(), 1);
	// This flag describes the list to the editor. InsertElement and RemoveElements still work when
	// called directly, as the shape-list tests below rely on.
	EXPECT_FALSE(Find("shapeReferences")->AsArray()->IsResizable());
}

// Accessors ----------------------------------------------------------------------------------------------------------------

struct SmartPropSetterRow_t
{
	const char* m_pszAttribute;
	const char* m_pszValue;
	// What the setter adds to storing: render data marked dirty, a full evaluation requested (whose request marks
	// render data dirty too).
	bool m_bRenderDirty;
	// True here requires m_bRenderDirty to be true as well, because the evaluation request marks
	// render data by itself.
	bool m_bEvaluate;
};

TEST_F(SmartPropAttributesTest, EachSetterStoresAndMarksOnlyWhatItMust)
{
	// The rows run on one node and earlier values stay in place. "evaluationLocked" is still 1
	// when "constrainToPrefab" is set, and the full update is requested all the same.
	// "cullDistance" is 100 by the time "fadeStartDistance" is set, which keeps that attribute
	// writable.
	const SmartPropSetterRow_t rows[] = {
		{"evaluationLocked", "1", true, false},
		{"constrainToPrefab", "1", true, true},
		{"alpha", "128", true, false},
		{"cullDistance", "100", true, false},
		{"fadeStartDistance", "-30", true, false},
		{"lightingOriginName", "lamp", false, false},
		{"disableShadows", "2", false, false},
		{"bakedLigthtingMode", "1", false, false},
		{"lightmapScaleBias", "-2", false, false},
		{"bakeLightingDoubleSided", "1", false, false},
		{"emissiveLightingEnabled", "0", false, false},
		{"emissiveLightingBoost", "4", false, false},
		{"collisionMode", "6", false, false},
		{"isVisOccluder", "1", false, false},
		{"renderToCubeMaps", "0", false, false},
		{"disabledInLowQuality", "1", false, false},
		{"bakeToWorld", "1", false, false},
		{"disableMerging", "1", false, false},
		{"renderWithDynamic", "1", false, false},
	};
	for (const SmartPropSetterRow_t& row : rows)
	{
		SCOPED_TRACE(row.m_pszAttribute);
		// Marks left by the previous row are cleared first, so what is found below comes from this
		// setter alone.
		Settle();
		IToolAttr_Value* value = Find(row.m_pszAttribute)->AsValue();
		ASSERT_TRUE(value->SetValueFromString(Instance(), row.m_pszValue, 0));
		// The value is read back as text, so a row must spell it the way the attribute prints it:
		// "100" and not "100.0".
		EXPECT_EQ(Text(row.m_pszAttribute), row.m_pszValue);
		EXPECT_EQ((RenderDirtyBits() & 1) != 0, row.m_bRenderDirty);
		EXPECT_EQ((m_pNode->GetUpdateFlags() & MAPSMARTPROP_UPDATE_FULL) != 0, row.m_bEvaluate);

		// The same value again: the comparing setters do nothing.
		Settle();
		value->SetValueFromString(Instance(), row.m_pszValue, 0);
		// All bits are checked here, not just the lowest one, so a repeated value must leave no
		// mark of any sort.
		EXPECT_EQ(RenderDirtyBits(), 0u);
		EXPECT_EQ(m_pNode->GetUpdateFlags(), 0u);
	}
}

// A not-a-number value compares unequal even to itself, so a setter that skips equal values sees a
// change on every call.
TEST_F(SmartPropAttributesTest, ANotANumberCullDistanceIsStoredAgainEveryTime)
{
	// The typed interface takes the float directly, without depending on how the text conversion
	// treats not-a-number.
	auto* typed = dynamic_cast<IToolAttr_TypedValue<float32>*>(Find("cullDistance")->AsValue());
	ASSERT_NE(typed, nullptr);
	const float nan = std::numeric_limits<float>::quiet_NaN();
	for (int i = 0; i < 2; ++i)
	{
		Settle();
		typed->SetValue(Instance(), nan, 0);
		// The second pass is the telling one: the stored value is already not-a-number, and the
		// write still marks render data.
		EXPECT_EQ(RenderDirtyBits() & 1, 1u) << i;
		EXPECT_TRUE(std::isnan(m_pNode->GetCullDistance()));
	}
	// From 0 to 0 nothing happens.
	typed->SetValue(Instance(), 0.0f, 0);
	// The write before this replaced not-a-number with 0 and was a real change. Its mark is
	// cleared here so that the second 0 is judged alone.
	Settle();
	typed->SetValue(Instance(), 0.0f, 0);
	EXPECT_EQ(RenderDirtyBits(), 0u);
}

// Whoever unlocks a node and wants it brought up to date has to request the evaluation separately.
TEST_F(SmartPropAttributesTest, UnlockingDoesNotByItselfReEvaluate)
{
	IToolAttr_Value* locked = Find("evaluationLocked")->AsValue();
	locked->SetValueFromString(Instance(), "1", 0);
	// The lock is set and its marks are consumed first, so an update flag found at the end could
	// only come from unlocking.
	Settle();
	locked->SetValueFromString(Instance(), "0", 0);
	EXPECT_FALSE(m_pNode->IsEvaluationLocked());
	EXPECT_EQ(m_pNode->GetUpdateFlags(), 0u);
}

TEST_F(SmartPropAttributesTest, FadeStartIsWritableOnlyWithAPositiveCullDistance)
{
	IBaseToolAttr* fade = Find("fadeStartDistance");
	IToolAttr_Value* cull = Find("cullDistance")->AsValue();
	// 0 is the border case: the rule is greater than zero, not merely non-negative.
	for (const char* distance : {"0", "-5"})
	{
		cull->SetValueFromString(Instance(), distance, 0);
		EXPECT_FALSE(fade->IsWritable(Instance())) << distance;
	}
	cull->SetValueFromString(Instance(), "100", 0);
	EXPECT_TRUE(fade->IsWritable(Instance()));
}

TEST_F(SmartPropAttributesTest, TheTintGoesThroughTheNodesRenderColour)
{
	IToolAttr_Value* tint = Find("rendercolor")->AsValue();
	Settle();
	ASSERT_TRUE(tint->SetValueFromString(Instance(), "10 20 30 255", 0));
	Color color;
	// The colour is read from the node and not back through the attribute, which shows that the
	// setter reached the node's own render colour.
	m_pNode->GetRenderColor(&color);
	EXPECT_EQ(color.r(), 10);
	EXPECT_EQ(color.g(), 20);
	EXPECT_EQ(color.b(), 30);
	// Unlike "alpha", which only marks render data, a new tint requests a full evaluation.
	EXPECT_TRUE(m_pNode->GetUpdateFlags() & MAPSMARTPROP_UPDATE_FULL);
}

TEST_F(SmartPropAttributesTest, UntouchedSettingsAreAtTheirDefaults)
{
	for (IBaseToolAttr* attribute : m_Attributes)
	{
		bool known = false;
		// The answer and the "known" flag are checked separately, so a true given without a known
		// default does not pass.
		EXPECT_TRUE(attribute->IsDefaultValue(Instance(), &known)) << attribute->GetName();
		EXPECT_TRUE(known) << attribute->GetName();
	}
	Find("alpha")->AsValue()->SetValueFromString(Instance(), "12", 0);
	bool known = false;
	// One changed value has to turn the answer, otherwise an attribute that always claims its
	// default would pass the loop above.
	EXPECT_FALSE(Find("alpha")->IsDefaultValue(Instance(), &known));
}

// Input shapes as an array -------------------------------------------------------------------------------------------------

class SmartPropShapeListTest : public SmartPropAttributesTest
{
protected:
	// References named "r0".."r<n-1>", owned by the node, each aimed at a node of its own.
	void MakeReferences(int count)
	{
		CUtlVector<CMapNodeReference>& references = m_pNode->GetShapeReferences();
		// Reserving first keeps the list from growing while it is filled, since growth would copy
		// the references and drop their owners. It also leaves the capacity equal to the count,
		// which the growth test below relies on.
		references.EnsureCapacity(count);
		for (int i = 0; i < count; ++i)
		{
			const std::string name = "r" + std::to_string(i);
			CMapNode* target = AddNode(("target" + std::to_string(i)).c_str());
			m_Targets.push_back(target);
			// This reference into the list stays good through the loop body because the space was
			// reserved and nothing is added before it is last used.
			CMapNodeReference& reference = references[references.AddToTail()];
			// The target is stored as an id, and the reference needs its owner to find the node
			// behind that id.
			reference.SetOwnerNode(m_pNode);
			reference.SetName(name.c_str());
			reference.SetTargetReferenceID(target->GetReferenceID());
		}
	}
	std::vector<std::string> Names() const
	{
		std::vector<std::string> names;
		for (const CMapNodeReference& reference : m_pNode->GetShapeReferences())
			names.push_back(reference.GetName());
		return names;
	}
	IToolAttr_Array* Array() const { return Find("shapeReferences")->AsArray(); }

	// Entry i is the node that "r<i>" is aimed at when the list is made. The pointers are only
	// borrowed.
	std::vector<CMapNode*> m_Targets;
};

TEST_F(SmartPropShapeListTest, InputShapesAreHiddenExactlyWhileThereAreNone)
{
	IBaseToolAttr* shapes = Find("shapeReferences");
	// Hidden and empty are separate questions that must change together when the first reference
	// arrives.
	EXPECT_TRUE(shapes->IsSuppressed(Instance()));
	EXPECT_TRUE(shapes->IsValueEmpty(Instance()));
	MakeReferences(1);
	EXPECT_FALSE(shapes->IsSuppressed(Instance()));
	EXPECT_FALSE(shapes->IsValueEmpty(Instance()));
	// An instance that names no smart prop hides nothing.
	HToolAttrTableInstance other = Instance();
	other.m_nTypeToken = ToolAttrTypeToken("CMapNodeReference");
	EXPECT_FALSE(shapes->IsSuppressed(other));
}

TEST_F(SmartPropShapeListTest, InsertRemoveAndSwapEditTheList)
{
	MakeReferences(2);
	// An insert at 0 moves the others up by one. The new reference has an empty name and target id
	// 0, so it aims at nothing yet.
	ASSERT_NE(Array()->InsertElement(Instance(), 0), nullptr);
	EXPECT_EQ(Names(), (std::vector<std::string>{"", "r0", "r1"}));
	EXPECT_EQ(m_pNode->GetShapeReferences()[0].GetTargetReferenceID(), 0u);

	// An index equal to the count (3 here) appends at the end.
	Array()->InsertElement(Instance(), 3);
	m_pNode->GetShapeReferences()[3].SetName("r3");
	m_pNode->GetShapeReferences()[0].SetName("first");
	// The arguments are a start index and a count. From "first", "r0", "r1", "r3", removing 2 from
	// index 1 leaves "first" and "r3".
	EXPECT_TRUE(Array()->RemoveElements(Instance(), 1, 2));
	EXPECT_EQ(Names(), (std::vector<std::string>{"first", "r3"}));

	// Swapping an element with itself counts as success and changes nothing.
	EXPECT_TRUE(Array()->SwapElements(Instance(), 1, 1));
	EXPECT_EQ(Names(), (std::vector<std::string>{"first", "r3"}));
	EXPECT_TRUE(Array()->SwapElements(Instance(), 0, 1));
	EXPECT_EQ(Names(), (std::vector<std::string>{"r3", "first"}));

	CUtlVector<ToolAttrGenericChoice_t> choices;
	EXPECT_FALSE(Array()->GetElementChoices(Instance(), &choices));
}

TEST_F(SmartPropShapeListTest, AnElementIsEditedThroughTheReferencesOwnAttributes)
{
	MakeReferences(2);
	// The element attribute stands for the whole struct at index 1 and carries the array's name.
	// The reference's own fields are reached through the sub-table instance it gives out.
	IBaseToolAttr* element = Array()->GetElementAttribute(Instance(), 1);
	ASSERT_NE(element, nullptr);
	EXPECT_EQ(element->GetValueKind(), TOOLATTR_VALUE_STRUCT);
	EXPECT_STREQ(element->GetName(), "shapeReferences");
	const HToolAttrTableInstance sub = element->GetSubTableInstance(Instance());
	ASSERT_TRUE(sub.IsValid());
	// The instance points straight into the list's storage, so it must not be used after an insert
	// that makes the list grow.
	EXPECT_EQ(sub.m_pObject, &m_pNode->GetShapeReferences()[1]);
	EXPECT_STREQ(sub.m_pszTypeName, "CMapNodeReference");

	// Aiming the reference at another node through its "targetNodeID".
	IBaseToolAttr* target = ToolAttrTable_FindAttributeByName(sub, "targetNodeID");
	ASSERT_NE(target, nullptr);
	// This attribute takes the node id, whereas MakeReferences stores a reference id; the two are
	// different numbers to look up.
	const std::string id = std::to_string(m_Targets[0]->GetNodeID());
	ASSERT_TRUE(target->AsValue()->SetValueFromString(sub, id.c_str(), 0));
	EXPECT_EQ(m_pNode->GetShapeReferences()[1].GetTargetNode(), m_Targets[0]);
}

// A list that grows copies its references, and a copy has no owner: without being owned again the references lose
// their targets, and the node's input shapes vanish until the next reload.
TEST_F(SmartPropShapeListTest, ReferencesKeepTheirTargetsWhenAnInsertGrowsTheList)
{
	MakeReferences(4);
	// The targets must resolve before the insert, otherwise a null afterwards would say nothing
	// about growth.
	for (int i = 0; i < 4; ++i)
		ASSERT_EQ(m_pNode->GetShapeReferences()[i].GetTargetNode(), m_Targets[size_t(i)]) << i;
	const int capacity = m_pNode->GetShapeReferences().NumAllocated();
	// Four references fill the capacity of 4 exactly, so the next insert is forced to allocate new
	// storage and copy them.
	ASSERT_EQ(capacity, 4);

	ASSERT_NE(Array()->InsertElement(Instance(), 0), nullptr);
	// If the list had not grown, no reference would have been copied to new storage and the checks
	// below would prove nothing.
	ASSERT_GT(m_pNode->GetShapeReferences().NumAllocated(), capacity);
	for (int i = 0; i < 4; ++i)
	{
		// The insert at 0 moved each old reference up by one, so "r0" is now at index 1.
		const CMapNodeReference& reference = m_pNode->GetShapeReferences()[i + 1];
		// The owner is checked as well as the target, since a lost owner is the cause and a lost
		// target its effect.
		EXPECT_EQ(reference.GetOwnerNode(), m_pNode) << i;
		EXPECT_EQ(reference.GetTargetNode(), m_Targets[size_t(i)]) << i;
	}
}
} // namespace
