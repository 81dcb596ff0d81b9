// The node's attribute table, its setters and their events, access by name, map-variable connections, and the
// transfer of tool attributes to element attributes and back around saving and loading.
#include "mapnodetestfixture.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <keyvalues3/keyvalues3.h>
#include <logtestsupport/logcapture.h>
#include <toolattributes/basetoolattr.h>
#include <toolattributes/concretetoolattrs.h>
#include <toolrenderutils/bonepose.h>

#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

// Exercises a node's named attributes by three routes: typed setters, access by string name, and
// the transfer to element attributes that runs around saving and loading. Tests make nodes through
// the fixture and compare m_Events, where notifications arrive as short words, so a test clears
// that list after its setup and just before the step it measures. The helper types add what a
// plain node lacks: an extra property, a colour with alpha, a record, and two names with one hash.
// Their values live in file-level statics or in locals of the test, so a test sets them before it
// relies on them.
TEST_F(MapNodeTest, TheTableAppendsTheSameNineAttributesOnEveryCall)
{
	CUtlVector<IBaseToolAttr*> out;
	CMapNode::GetAttributeTable_CMapNode(&out);
	CMapNode::GetAttributeTable_CMapNode(&out);
	ASSERT_EQ(out.Count(), 18);
	const char* names[] = {"origin", "angles", "scales", "uniformScale", "transform locked", "force hidden",
		"editor only", "customVisGroup", "randomSeed"};
	for (int i = 0; i < 9; ++i)
	{
		// The table hands out shared objects rather than fresh ones: entry i and entry i + 9 are
		// the same pointer. That is what lets later tests compare the result of a lookup by
		// pointer.
		EXPECT_EQ(out[i], out[i + 9]) << names[i];
		EXPECT_STREQ(out[i]->GetName(), names[i]);
		EXPECT_STREQ(out[i]->GetHelpContextName(), "dravik_embedded_properties");
		EXPECT_EQ(std::string(out[i]->GetHelpId()), std::string("EmbeddedProperty.CMapNode.") + names[i]);
	}
	CMapNode* node = AddNode("n");
	const HToolAttrTableInstance instance = node->GetToolAttrTableInstance();
	EXPECT_EQ(instance.m_nTypeToken, 0x1F736449u);
	// Indices 8, 3 and 2 stand for randomSeed, uniformScale and scales, by the order the loop
	// above has checked. A new entry placed before them moves these indices as well as the names
	// array.
	EXPECT_TRUE(out[8]->IsHiddenByDefault(instance)) << "randomSeed is listed only on request";
	bool known = false;
	EXPECT_TRUE(out[8]->IsDefaultValue(instance, &known)) << "a seed never shows as changed";
	EXPECT_TRUE(out[3]->IsSuppressed(instance)) << "uniform scale is hidden unless the class scales uniformly";
	EXPECT_FALSE(out[2]->IsSuppressed(instance));
	CUtlString helpContext, helpId;
	node->GetEmbeddedPropertyKeys(instance, &helpContext, &helpId);
	EXPECT_STREQ(helpId.Get(), "EmbeddedNode.CMapNode");
}

TEST_F(MapNodeTest, LockedTransformDropsPlacementWritesExceptInTheLoadPhase)
{
	CMapNode* node = AddNode("n");
	node->SetTransformLocked(true);
	// Locking sends events of its own, so the list is cleared after it. What the empty list shows
	// at the end is then due to the four placement setters alone.
	m_Events.clear();
	node->SetOriginValue(Vector(1, 2, 3));
	node->SetAnglesValue(QAngle(0, 90, 0));
	node->SetScalesValue(Vector(2, 2, 2));
	node->SetUniformScale(4);
	EXPECT_EQ(node->GetOrigin(), Vector(0, 0, 0));
	EXPECT_EQ(node->GetAngles(), QAngle(0, 0, 0));
	EXPECT_EQ(node->GetScales(), Vector(1, 1, 1));
	EXPECT_TRUE(m_Events.empty());

	node->SetTransformLocked(false);
	m_Events.clear();
	// Uniform scale and scales are two views of one value. Writing 2 fills the three axes with 2,
	// and reading after a write of (1, 3, 5) gives 1, not the average of 3.
	node->SetUniformScale(2);
	EXPECT_EQ(node->GetScales(), Vector(2, 2, 2));
	node->SetScalesValue(Vector(1, 3, 5));
	EXPECT_EQ(node->GetUniformScale(), 1.0f);
	// One event per write: the uniform write sends a single "core" although it changes three
	// components.
	EXPECT_EQ(m_Events, (std::vector<std::string>{"core", "core"}));
}

TEST_F(MapNodeTest, TransformLockSendsTwoEventsInOrderOnlyOnChange)
{
	CMapNode* node = AddNode("n");
	m_Events.clear();
	node->SetTransformLocked(true);
	// The comparison covers order as well as content, so "capabilities" arriving before "list"
	// would fail too.
	EXPECT_EQ(m_Events, (std::vector<std::string>{"list", "capabilities"}));
	m_Events.clear();
	// The lock is already on, so this call differs from the one above only in changing nothing. It
	// must send neither of the two events.
	node->SetTransformLocked(true);
	EXPECT_TRUE(m_Events.empty());
}

TEST_F(MapNodeTest, AttributesByNameIgnoreCaseAndUnknownNamesAnswerFalse)
{
	CMapNode* node = AddNode("n");
	EXPECT_TRUE(node->HasAttribute("Origin"));
	EXPECT_TRUE(node->SetAttributeValueFromString("ORIGIN", "1 2 3"));
	EXPECT_EQ(node->GetOrigin(), Vector(1, 2, 3));
	CUtlString text;
	EXPECT_TRUE(node->GetAttributeValueAsString("origin", &text));
	EXPECT_STREQ(text.Get(), "1 2 3");
	// The string is filled beforehand so that the empty result has a meaning: a failed lookup
	// clears the output and does not leave the caller with old text.
	text = "stale";
	EXPECT_FALSE(node->GetAttributeValueAsString("no such", &text));
	EXPECT_STREQ(text.Get(), "");
	EXPECT_FALSE(node->SetAttributeValueFromString("no such", "1"));
	EXPECT_FALSE(node->ResetAttributeToDefault("no such"));

	MapNodeAttributeDescription_t info;
	ASSERT_TRUE(node->GetAttributeEditorInfo("transform locked", &info));
	EXPECT_EQ(info.m_nVariableType, 29);
	EXPECT_TRUE(info.m_bAllowLinking);
	EXPECT_STREQ(info.m_HelpId.Get(), "EmbeddedProperty.CMapNode.transform locked");
	// The same info still holds the answer for "transform locked", so reading 13 here also shows
	// that the lookup replaced the earlier 29.
	ASSERT_TRUE(node->GetAttributeInfo("origin", &info));
	EXPECT_EQ(info.m_nVariableType, 13);

	CUtlVector<CUtlString> names;
	// Flag 0 lists the nine table attributes, randomSeed included, although that one is hidden by
	// default in the table instance.
	node->GetAttributeNames(0, &names, nullptr);
	EXPECT_EQ(names.Count(), 9);
	// The list is emptied between the calls so that the second count stands for flag 1 alone,
	// whether or not the call appends.
	names.RemoveAll();
	node->GetAttributeNames(1, &names, nullptr);
	EXPECT_EQ(names.Count(), 0) << "flag 1 lists only extra properties";
}

namespace
{
// A node class with one extra property (an integer) and one with a fixed choice that fills all 32 characters.
int32 s_nExtra = 5;
// Both callbacks ignore the node they are given and work on s_nExtra. Nodes of this class
// therefore share one value, and a test has to set it before relying on it.
MapNodePropertyDescriptor_t MakeExtraDescriptor()
{
	MapNodePropertyDescriptor_t d;
	d.m_pszName = "extraCount";
	d.m_EditorInfo.m_nVariableType = 4;
	d.m_pszDefault = "5";
	// The storage is untyped, so the cast is a contract: the caller must pass an int32 here and in
	// the setter below. Nothing in the callbacks checks it.
	d.m_pfnGet = [](CMapNode*, void* out) {
		*static_cast<int32*>(out) = s_nExtra;
		return true;
	};
	d.m_pfnSet = [](CMapNode*, const void* value) {
		s_nExtra = *static_cast<const int32*>(value);
		return true;
	};
	// The field is filled to its last byte and gets no terminator. Code that treats it as an
	// ordinary C string would read on into the bytes behind it.
	std::memset(d.m_FixedChoices[0].m_szValue, 'v', sizeof(d.m_FixedChoices[0].m_szValue));
	// Six bytes are the five letters and the terminator, so the label, unlike the value, ends
	// inside its field.
	std::memcpy(d.m_FixedChoices[0].m_szLabel, "label", 6);
	return d;
}
// The descriptor comes before the list because the list stores its address. Both are statics, so
// the pointer that GetExtraAttributeList returns stays valid for as long as nodes exist in a test.
const MapNodePropertyDescriptor_t s_ExtraDescriptor = MakeExtraDescriptor();
const MapNodeExtraAttributeList_t s_ExtraList{&s_ExtraDescriptor, 1, nullptr};

class CExtraNode : public CMapNode
{
	DECLARE_MAP_CLASS(CExtraNode, CMapNode)
	const MapNodeExtraAttributeList_t* GetExtraAttributeList() const override { return &s_ExtraList; }
};
IMPLEMENT_ELEMENT_FACTORY_LIST(TestExtraNode, CExtraNode, CMapNode, 0)
} // namespace

TEST_F(MapNodeTest, ExtraPropertiesNotifyOnlyOnRealChangeAndCopyChoicesBounded)
{
	// CreateElement finds the class by its registered name, so the factories have to be in place
	// before the node is requested.
	ResetDmElementFactoryInstallation();
	InstallDmElementFactories();
	auto* node = g_pDataModel->GetElement<CExtraNode>(g_pDataModel->CreateElement("TestExtraNode", "x", m_hFile));
	ASSERT_NE(node, nullptr);
	ASSERT_TRUE(m_pWorld->AddChild(node));
	// The static can carry a value from elsewhere, and adding the child may have sent events. Both
	// are reset so that writing "5" below really is a write of the current value.
	s_nExtra = 5;
	m_Events.clear();
	EXPECT_TRUE(node->SetAttributeValueFromString("EXTRACOUNT", "5"));
	EXPECT_TRUE(m_Events.empty()) << "the same value sends nothing";
	EXPECT_TRUE(node->SetAttributeValueFromString("extraCount", "7"));
	EXPECT_EQ(s_nExtra, 7);
	EXPECT_EQ(m_Events, (std::vector<std::string>{"value"}));
	CUtlString text;
	EXPECT_TRUE(node->GetAttributeValueAsString("extraCount", &text));
	EXPECT_STREQ(text.Get(), "7");
	// The default is the descriptor's text "5", so the reset has to take s_nExtra from 7 back to 5
	// through the same setter callback.
	EXPECT_TRUE(node->ResetAttributeToDefault("extraCount"));
	EXPECT_EQ(s_nExtra, 5);

	CUtlVector<MapNodeAttributeChoice_t> choices;
	ASSERT_TRUE(node->GetAttributeChoices("extraCount", &choices));
	ASSERT_EQ(choices.Count(), 1);
	// A field of 32 bytes leaves room for 31 characters and a terminator. The copy must add that
	// terminator itself, since the descriptor's field has none.
	EXPECT_EQ(std::strlen(choices[0].m_szValue), 31u) << "a full 32-character field is cut, not overrun";
	EXPECT_STREQ(choices[0].m_szLabel, "label");

	CUtlVector<CUtlString> names;
	node->GetAttributeNames(1, &names, nullptr);
	ASSERT_EQ(names.Count(), 1);
	EXPECT_STREQ(names[0].Get(), "extraCount");
}

TEST_F(MapNodeTest, VariableConnectionsReplaceByKeyAndReportIt)
{
	CMapNode* node = AddNode("n");
	m_Events.clear();
	// An unknown name is refused before anything is announced, which is why the list is still
	// empty on the next line.
	EXPECT_FALSE(node->ConnectAttributeToVariable("no such", "v"));
	EXPECT_TRUE(m_Events.empty());
	EXPECT_TRUE(node->ConnectAttributeToVariable("randomSeed", "first"));
	EXPECT_FALSE(m_bLastReplaced);
	// The key randomSeed is already connected, so its variable changes from "first" to "second" in
	// place. The replaced flag turns true and the count stays at 1.
	EXPECT_TRUE(node->ConnectAttributeToVariable("randomSeed", "second"));
	EXPECT_TRUE(m_bLastReplaced);
	EXPECT_EQ(node->GetVariableConnectionCount(), 1);
	EXPECT_STREQ(node->GetVariableNameForKey("RANDOMSEED"), "second");
	EXPECT_TRUE(node->ConnectAttributeToVariable("origin", "second"));
	// Two keys, randomSeed and origin, now name this variable. Removal goes by variable, so it
	// must continue after the first match: the count drops from 2 to 0.
	node->RemoveConnectionsToVariable("second");
	EXPECT_EQ(node->GetVariableConnectionCount(), 0);
}

// A damaged file can store more keys than names (or the reverse); entries without a partner are no connection, and a
// new connection pairs its key with its own variable, not with the first unpaired entry.
TEST_F(MapNodeTest, AConnectionMadeOnUnevenStoredListsPairsItsOwnKeyAndVariable)
{
	struct Case_t
	{
		const char* m_pszName;
		int m_nKeys;
		int m_nNames;
	};
	// Both cases leave a difference of 2, once on each side. That is why the expected message
	// further down can spell the 2 out.
	const Case_t cases[] = {{"more keys", 3, 1}, {"more names", 1, 3}};
	for (const Case_t& c : cases)
	{
		CMapNode* node = AddNode(c.m_pszName);
		// The two parallel arrays are written directly on the element, because connecting through
		// the node would add a key and a name together and could not make them uneven.
		CDmArrayAttributeOp<CUtlSymbolLarge> keys(node->CDmElement::FindAttribute("variableTargetKeys"));
		CDmArrayAttributeOp<CUtlSymbolLarge> names(node->CDmElement::FindAttribute("variableNames"));
		const char* storedKeys[] = {"angles", "scales", "uniformScale"};
		const char* storedNames[] = {"a", "b", "c"};
		// Inserting before position Count() appends, so the stored order is that of the literals.
		for (int i = 0; i < c.m_nKeys; ++i)
			keys.InsertBefore(keys.Count(), g_pDataModel->GetSymbol(storedKeys[i]));
		for (int i = 0; i < c.m_nNames; ++i)
			names.InsertBefore(names.Count(), g_pDataModel->GetSymbol(storedNames[i]));

		// Capturing starts once the lists are uneven, so the message can only come from the work
		// done by the connect call.
		testsupport::CLogCapture log;
		ASSERT_TRUE(node->ConnectAttributeToVariable("origin", "v")) << c.m_pszName;
		const std::string who = "Node '" + std::string(c.m_pszName) + "'";
		const std::string problem = " stores " + std::to_string(c.m_nKeys) + " variable keys but " +
			std::to_string(c.m_nNames) + " variable names; the 2 without a partner are dropped.";
		EXPECT_TRUE(log.Contains(who) && log.Contains(problem)) << log.All();
		// With keys angles, scales, uniformScale and the single name a, the lists are first cut to
		// one pair, and origin and v then both land at index 1. Without the cut, origin would sit
		// at index 3 and v at index 1, so v would appear to belong to scales.
		EXPECT_STREQ(node->GetVariableNameForKey("origin"), "v") << c.m_pszName;
		EXPECT_STREQ(node->GetKeyForVariable("v"), "origin") << c.m_pszName;
		EXPECT_STREQ(node->GetVariableNameForKey("angles"), "a") << c.m_pszName;
		// In the first case scales was stored without a name and dropped; in the second it was
		// never stored. For the variable b on the next line the two cases change places.
		EXPECT_EQ(node->GetVariableNameForKey("scales"), nullptr) << c.m_pszName;
		EXPECT_EQ(node->GetKeyForVariable("b"), nullptr) << c.m_pszName;
		// A key stored without a name is connected anew, once.
		if (c.m_nKeys > c.m_nNames)
		{
			// A capture of its own is needed, since the first one already contains the warning
			// about partners.
			testsupport::CLogCapture again;
			ASSERT_TRUE(node->ConnectAttributeToVariable("scales", "w"));
			EXPECT_STREQ(node->GetVariableNameForKey("scales"), "w");
			EXPECT_STREQ(node->GetVariableNameForKey("origin"), "v");
			// The three pairs are angles with a, origin with v and scales with w. The dropped
			// uniformScale does not come back.
			EXPECT_EQ(node->GetVariableConnectionCount(), 3);
			EXPECT_FALSE(again.Has("without a partner")) << "the lists are even again";
		}
	}
}

namespace
{
// A colour-with-alpha attribute, as game-data classes describe them.
class CColorAlphaAttr : public CBaseToolAttr, public IToolAttr_TypedValue<Color>
{
public:
	// The pointer is borrowed: the colour belongs to the test and must outlive the attribute.
	explicit CColorAlphaAttr(Color* storage) : m_pStorage(storage) { m_Name = "tint"; }
	ToolAttrValueKind_t GetValueKind() const override { return TOOLATTR_VALUE_COLOR_ALPHA; }
	// Returning this object exposes its typed colour interface. The transfer depends on that,
	// because the string setter below refuses everything and the string getter gives an empty
	// text.
	IToolAttr_Value* AsValue() override { return this; }
	bool SetValueFromString(const HToolAttrTableInstance&, const char*, uint32) override { return false; }
	void GetValueAsString(const HToolAttrTableInstance&, CUtlString* out) override { *out = ""; }
	bool GetGenericChoices(void*, const HToolAttrTableInstance&, CUtlVector<ToolAttrGenericChoice_t>*) override
	{
		return false;
	}
	bool SetValue(const HToolAttrTableInstance&, const Color& value, uint32) override
	{
		*m_pStorage = value;
		return true;
	}
	void GetValue(const HToolAttrTableInstance&, Color* out) override { *out = *m_pStorage; }
	bool GetValueSuggestions(const HToolAttrTableInstance&, CUtlVector<ToolAttrChoice_t<Color>>*) override
	{
		return false;
	}
	Color* m_pStorage;
};
} // namespace

TEST_F(MapNodeTest, ColourWithAlphaIsStoredAndReadLikeColour)
{
	CMapNode* node = AddNode("n");
	Color stored(10, 20, 30, 40);
	CColorAlphaAttr attribute(&stored);
	IBaseToolAttr* list[] = {&attribute};
	const HToolAttrTableInstance instance = node->GetToolAttrTableInstance();
	// Mode 0 writes the value from the attribute into an element attribute named after it. Mode 1,
	// used below, reads it back and removes the element attribute.
	CMapNode::TransferToolAttributesToElement(0, node, false, instance, list, 1);
	CDmAttribute* written = node->CDmElement::FindAttribute("tint");
	ASSERT_NE(written, nullptr);
	EXPECT_EQ(written->GetType(), AT_COLOR);
	EXPECT_EQ(written->GetValue<Color>(), Color(10, 20, 30, 40));
	// The element's value is changed between the two transfers. Without this, stored would still
	// hold (10, 20, 30, 40) and a read that did nothing could not be told from one that worked.
	written->SetValue<Color>(Color(1, 2, 3, 4));
	CMapNode::TransferToolAttributesToElement(1, node, false, instance, list, 1);
	EXPECT_EQ(stored, Color(1, 2, 3, 4));
	EXPECT_EQ(node->CDmElement::FindAttribute("tint"), nullptr);
}

TEST_F(MapNodeTest, SaveHooksWriteTemporariesNarrowChildrenAndLoadingReadsThemBack)
{
	CMapNode* node = AddNode("n");
	CMapNode* kept = AddNode("kept", node);
	node->SetOriginValue(Vector(1, 2, 3));
	node->SetTransformLocked(true);
	node->SetRandomSeed(77);
	const char* bones[] = {"root", "tip"};
	BoneTransform_t transforms[2];
	transforms[1].m_Values[0] = 5;
	node->SetBones(bones, transforms, 2);

	// A child of another file is not written into this file's children.
	const DmFileHandle_t other = g_pDataModel->FindOrCreateFileId("other.zmap");
	CMapNode* foreign = NewNode("foreign", other);
	ASSERT_TRUE(node->AddChild(foreign));
	// The file is set again after AddChild, so the child is in the other file at the time of the
	// save, whatever adding it to the parent did to its file.
	foreign->SetFileId(other);

	// This call changes the live node: temporary attributes appear on the element and the child
	// list shrinks from two to one. PostSaveToFile has to follow to undo both.
	node->PreSaveToFile();
	EXPECT_EQ(node->CDmElement::FindAttribute("origin")->GetValue<Vector>(), Vector(1, 2, 3));
	EXPECT_TRUE(node->CDmElement::FindAttribute("transformLocked")->GetValue<bool>());
	EXPECT_EQ(node->CDmElement::FindAttribute("randomSeed")->GetValue<int>(), 77);
	EXPECT_EQ(node->CDmElement::FindAttribute("uniformScale"), nullptr) << "never stored";
	EXPECT_EQ(node->CDmElement::FindAttribute("nodeData"), nullptr) << "empty node data writes nothing";
	EXPECT_EQ(node->CDmElement::FindAttribute("boneNames")->GetArrayCount(), 2);
	ASSERT_EQ(node->GetChildCount(), 1);
	EXPECT_EQ(node->GetChild(0), kept);
	EXPECT_NE(kept->CDmElement::FindAttribute("origin"), nullptr) << "children get the hook too";

	// Both children are back, so narrowing the list for the save lost neither the child nor its
	// link to the parent.
	node->PostSaveToFile();
	EXPECT_EQ(node->GetChildCount(), 2);
	// These are the stored names, which can differ from the table's: "transform locked" is stored
	// as transformLocked, "force hidden" as force_hidden and "editor only" as editorOnly.
	for (const char* name : {"origin", "angles", "scales", "transformLocked", "force_hidden", "editorOnly",
			 "customVisGroup", "randomSeed", "boneNames", "bonePositions", "boneRotations"})
		EXPECT_EQ(node->CDmElement::FindAttribute(name), nullptr) << name;
	EXPECT_EQ(kept->CDmElement::FindAttribute("origin"), nullptr);

	// Loading: stored values come back through the attributes, the locked transform notwithstanding.
	CMapNode* loaded = NewNode("loaded");
	// The node is locked while origin waits to be read. In the table origin stands at index 0 and
	// the lock at index 4, so the stored false cannot be relied on to unlock the node in time;
	// loading itself has to ignore the lock.
	loaded->SetTransformLocked(true);
	loaded->CDmElement::SetValue<Vector>("origin", Vector(7, 8, 9));
	loaded->CDmElement::SetValue<bool>("transformLocked", false);
	CDmArrayRef<CUtlSymbolLarge> nameArray(loaded->CreateAttribute("boneNames", AT_STRING_ARRAY));
	nameArray.AddToTail(g_pDataModel->GetSymbol("a"));
	nameArray.AddToTail(g_pDataModel->GetSymbol("b"));
	// Two names but one position and no rotations. The bone count follows the names, so bone 1
	// exists and its position has to come out as 0 instead of being read past the end of the
	// array.
	CDmArrayRef<Vector> positions(loaded->CreateAttribute("bonePositions", AT_VECTOR3_ARRAY));
	positions.AddToTail(Vector(1, 1, 1));
	loaded->PostLoadFromFile();
	EXPECT_EQ(loaded->GetOrigin(), Vector(7, 8, 9));
	EXPECT_FALSE(loaded->IsTransformLocked());
	ASSERT_NE(loaded->GetBonePose(), nullptr);
	ASSERT_EQ(loaded->GetBonePose()->GetBoneCount(), 2);
	EXPECT_EQ(loaded->GetBonePose()->GetBoneTransform(1).m_Values[0], 0.0f) << "a missing position reads as 0";
	EXPECT_EQ(loaded->GetBonePose()->GetBoneTransform(0).m_Values[0], 1.0f);
	EXPECT_EQ(loaded->CDmElement::FindAttribute("boneNames"), nullptr);
	EXPECT_EQ(loaded->CDmElement::FindAttribute("origin"), nullptr);
}

// A node whose element already has attributes of its stored names (a file's, left by a failed save) gets its values
// written into them: one attribute per name, holding what a save without them writes. Every stored name is found,
// whichever of them share a bucket of the name filter.
TEST_F(MapNodeTest, ASaveWritesEachStoredValueIntoTheAttributeAlreadyOfItsName)
{
	// These are eight of the nine table attributes. uniformScale is left out because a save never
	// stores it.
	const struct
	{
		const char* m_pszName;
		int m_nType;
	} stored[] = {{"origin", AT_VECTOR3}, {"angles", AT_QANGLE}, {"scales", AT_VECTOR3}, {"transformLocked", AT_BOOL},
		{"force_hidden", AT_BOOL}, {"editorOnly", AT_BOOL}, {"customVisGroup", AT_STRING}, {"randomSeed", AT_INT}};
	// Both nodes get equal values, so the leftover attributes are the only thing that can make
	// their saves differ.
	const auto prepare = [](CMapNode* node) {
		node->SetOriginValue(Vector(1, 2, 3));
		node->SetTransformLocked(true);
		node->SetRandomSeed(77);
	};
	CMapNode* plain = AddNode("plain");
	CMapNode* stale = AddNode("stale");
	prepare(plain);
	prepare(stale);
	for (const auto& s : stored)
	{
		CDmAttribute* old = stale->CDmElement::CreateAttribute(s.m_pszName, s.m_nType);
		ASSERT_NE(old, nullptr) << s.m_pszName;
		// One text serves the four value types; what each type makes of it does not matter, since
		// the save has to overwrite it.
		old->SetValueFromString("9 9 9");
	}
	plain->PreSaveToFile();
	stale->PreSaveToFile();
	for (const auto& s : stored)
	{
		const CDmAttribute* expected = plain->CDmElement::FindAttribute(s.m_pszName);
		const CDmAttribute* written = stale->CDmElement::FindAttribute(s.m_pszName);
		ASSERT_NE(expected, nullptr) << s.m_pszName;
		ASSERT_NE(written, nullptr) << s.m_pszName;
		// Comparing as text lets one check serve vectors, angles, booleans, strings and integers
		// alike.
		char want[128], got[128];
		expected->GetValueAsString(want, sizeof(want));
		written->GetValueAsString(got, sizeof(got));
		EXPECT_STREQ(got, want) << s.m_pszName;
		// A lookup by name returns one match even if the element held two, so duplicates only show
		// by walking the whole attribute list.
		int count = 0;
		for (const CDmAttribute* a = stale->FirstAttribute(); a; a = a->NextAttribute())
			count += std::strcmp(a->GetName(), s.m_pszName) == 0 ? 1 : 0;
		EXPECT_EQ(count, 1) << s.m_pszName;
	}
	plain->PostSaveToFile();
	stale->PostSaveToFile();
}

TEST_F(MapNodeTest, AStoredValueOfTheWrongTypeIsDroppedOnLoadSoTheNextSaveWritesTheNodesValue)
{
	struct WrongTypeCase_t
	{
		const char* m_pszName;
		int m_nExpectedType;
		void (*m_pfnStore)(CMapNode* node);
	};
	// Captureless lambdas let each row store a value of its own C++ type through one function
	// pointer type. The middle column is the type the next save has to produce.
	const WrongTypeCase_t cases[] = {
		{"origin", AT_VECTOR3, [](CMapNode* n) { n->CDmElement::SetValue<int>("origin", 5); }},
		{"force_hidden", AT_BOOL, [](CMapNode* n) { n->CDmElement::SetValue<float>("force_hidden", 1.0f); }},
		{"randomSeed", AT_INT, [](CMapNode* n) { n->CDmElement::SetValue<Vector>("randomSeed", Vector(1, 2, 3)); }},
	};
	for (const WrongTypeCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CMapNode* node = NewNode("loaded");
		// These values are set before loading so that an ignored stored value can be told from a
		// reset: the origin must remain (4, 5, 6), not return to zero.
		node->SetOriginValue(Vector(4, 5, 6));
		node->SetRandomSeed(99);
		c.m_pfnStore(node);
		node->PostLoadFromFile();
		EXPECT_EQ(node->CDmElement::FindAttribute(c.m_pszName), nullptr) << "a loaded node keeps no temporaries";
		EXPECT_EQ(node->GetOrigin(), Vector(4, 5, 6)) << "a value of another type is not read";
		EXPECT_EQ(node->GetRandomSeed(), 99);

		node->PreSaveToFile();
		const CDmAttribute* saved = node->CDmElement::FindAttribute(c.m_pszName);
		ASSERT_NE(saved, nullptr);
		// For origin the load dropped an int. Had it stayed on the element, the type here could
		// still be the int's and not AT_VECTOR3.
		EXPECT_EQ(saved->GetType(), c.m_nExpectedType) << "the save writes the node's own value";
		node->PostSaveToFile();
		// The node was never added to the world, so the test destroys it itself before the next
		// case makes another.
		g_pDataModel->DestroyElement(node->GetHandle());
	}
}

TEST_F(MapNodeTest, ASnapshotFileNameOutsideTheMapFolderIsRefusedNamingTheNode)
{
	CMapNode* node = AddNode("emitter");
	struct Case_t
	{
		const char* m_pName;
		bool m_bSafe;
	} cases[] = {
		{"particles/snap.vsnap", true},
		{"/etc/passwd", false},
		{"..\\up.vsnap", false},
		{"a/../../b.vsnap", false},
		{"C:/x.vsnap", false},
		{"a..b/c.vsnap", true},
	};
	// Only a whole ".." segment counts: "a..b" contains two dots and passes. A backslash separates
	// segments just as a slash does, and a leading slash or a drive prefix is refused.
	// "a/../../b.vsnap" goes down one level and up two, so it ends outside the folder.
	for (const Case_t& c : cases)
		EXPECT_EQ(IsSafeAuxiliaryFileName(c.m_pName), c.m_bSafe) << c.m_pName;

	testsupport::CLogCapture log;
	// Setting the name does not refuse it; the check comes when the files are collected. That is
	// why the log has to name both the node and the file.
	node->SetParticleSnapshotFile("../../outside.vsnap");
	CUtlVector<MapNodeAuxiliaryFile_t> files;
	node->SerializeAuxiliaryDataFiles(nullptr, &files, false);
	EXPECT_EQ(files.Count(), 0);
	EXPECT_TRUE(log.Has("\"emitter\"")) << log.All();
	EXPECT_TRUE(log.Has("../../outside.vsnap"));

	testsupport::CLogCapture log2;
	node->SetParticleSnapshotFile("inside.vsnap");
	node->SerializeAuxiliaryDataFiles(nullptr, &files, false);
	// This message belongs to a later step than the name check. Reaching it shows that
	// "inside.vsnap" was accepted, and that the first name was turned away for its path and not
	// for the missing data.
	EXPECT_TRUE(log2.Has("Particle snapshot data for file inside.vsnap is empty. File will not be generated.\n"));
}

namespace
{
// A record attribute: its sub-table holds the colour attribute above.
class CSubTable : public IToolAttr_Table
{
public:
	// The attribute is borrowed, and the table gives out this one pointer whatever instance it is
	// asked about.
	explicit CSubTable(IBaseToolAttr* attribute) : m_pAttribute(attribute) {}
	void GetAttributes(const HToolAttrTableInstance&, CUtlVector<IBaseToolAttr*>* out) override
	{
		out->AddToTail(m_pAttribute);
	}
	IBaseToolAttr* m_pAttribute;
};

// Reports itself as a struct and offers no value of its own. The transfer has to ask for the
// sub-table instance and handle the attributes found there, which is how the colour ends up one
// element deeper.
class CRecordAttr : public CBaseToolAttr
{
public:
	CRecordAttr(IToolAttr_Table* table, void* record) : m_pTable(table), m_pRecord(record) { m_Name = "record"; }
	ToolAttrValueKind_t GetValueKind() const override { return TOOLATTR_VALUE_STRUCT; }
	HToolAttrTableInstance GetSubTableInstance(const HToolAttrTableInstance&) override
	{
		HToolAttrTableInstance sub;
		// The instance pairs the record's object with the table that describes it. Both pointers
		// are borrowed from the test, which keeps them alive during the transfers.
		sub.m_pObject = m_pRecord;
		sub.m_pTable = m_pTable;
		return sub;
	}
	IToolAttr_Table* m_pTable;
	void* m_pRecord;
};
} // namespace

TEST_F(MapNodeTest, ARecordIsStoredAsASubElementAndLeavesNoLinkBehind)
{
	CMapNode* node = AddNode("n");
	Color stored(5, 6, 7, 8);
	CColorAlphaAttr colour(&stored);
	CSubTable table(&colour);
	CRecordAttr record(&table, &stored);
	IBaseToolAttr* list[] = {&record};
	const HToolAttrTableInstance instance = node->GetToolAttrTableInstance();
	// Both modes must remove the stored record. Only mode 1 is checked for reading the changed
	// colour back into stored; for mode 2 the test makes no statement about the value.
	for (int mode : {1, 2})
	{
		stored = Color(5, 6, 7, 8);
		// Writing the record creates a sub-element. Counting live elements shows that this element
		// is destroyed as well, which the missing link alone would not prove.
		const int before = g_pDataModel->GetLiveElementCount();
		CMapNode::TransferToolAttributesToElement(0, node, false, instance, list, 1);
		CDmAttribute* link = node->CDmElement::FindAttribute("record");
		ASSERT_NE(link, nullptr);
		ASSERT_EQ(link->GetType(), AT_ELEMENT);
		CDmElement* sub = link->GetValueElement();
		ASSERT_NE(sub, nullptr);
		EXPECT_EQ(sub->GetValue<Color>("tint"), Color(5, 6, 7, 8));
		sub->SetValue<Color>("tint", Color(9, 9, 9, 9));
		CMapNode::TransferToolAttributesToElement(mode, node, false, instance, list, 1);
		EXPECT_EQ(node->CDmElement::FindAttribute("record"), nullptr) << "mode " << mode << ": no dangling link";
		EXPECT_EQ(g_pDataModel->GetLiveElementCount(), before) << "mode " << mode;
		if (mode == 1)
		{
			EXPECT_EQ(stored, Color(9, 9, 9, 9));
		}
	}
}

// A file decides what a stored record's element reaches. Reading it back destroys that element and what it holds,
// but never a map node: not the node being read, not its world.
TEST_F(MapNodeTest, ReadingARecordWhoseElementReachesMapNodesDestroysNoNode)
{
	struct Case_t
	{
		const char* m_pName;
		bool m_bLinkIsTheNode; // the record's link names the node itself instead of a value element
	};
	const Case_t cases[] = {{"value element reaching the node and its world", false}, {"link to the node itself", true}};
	for (const Case_t& c : cases)
	{
		CMapNode* node = AddNode("n");
		const DmElementHandle_t nodeHandle = node->GetHandle();
		Color stored(5, 6, 7, 8);
		CColorAlphaAttr colour(&stored);
		CSubTable table(&colour);
		CRecordAttr record(&table, &stored);
		IBaseToolAttr* list[] = {&record};
		const HToolAttrTableInstance instance = node->GetToolAttrTableInstance();
		CMapNode::TransferToolAttributesToElement(0, node, false, instance, list, 1);
		CDmAttribute* link = node->CDmElement::FindAttribute("record");
		ASSERT_NE(link, nullptr) << c.m_pName;
		CDmElement* sub = link->GetValueElement();
		ASSERT_NE(sub, nullptr) << c.m_pName;
		// The handle is taken now because the read may destroy the element and leave sub dangling.
		// Later checks look the handle up and do not touch the pointer.
		const DmElementHandle_t subHandle = sub->GetHandle();
		if (c.m_bLinkIsTheNode)
			link->SetValue<DmElementHandle_t>(nodeHandle);
		else
		{
			// The value element now refers to the node and to its world. Destroying whatever the
			// element reaches, without an exception for map nodes, would take the whole map along.
			sub->CreateAttribute("owner", AT_ELEMENT)->SetValue<DmElementHandle_t>(nodeHandle);
			sub->CreateAttribute("world", AT_ELEMENT)->SetValue<DmElementHandle_t>(m_pWorld->GetHandle());
		}
		CMapNode::TransferToolAttributesToElement(1, node, false, instance, list, 1);
		EXPECT_NE(g_pDataModel->GetElement(nodeHandle), nullptr) << c.m_pName;
		EXPECT_NE(g_pDataModel->GetElement(m_pWorld->GetHandle()), nullptr) << c.m_pName;
		EXPECT_EQ(node->CDmElement::FindAttribute("record"), nullptr) << c.m_pName;
		if (!c.m_bLinkIsTheNode)
			EXPECT_EQ(g_pDataModel->GetElement(subHandle), nullptr) << c.m_pName << ": the value element goes";
		else if (g_pDataModel->GetElement(subHandle))
			g_pDataModel->DestroyElement(subHandle); // left unlinked by the test's own rewrite
	}
}

TEST_F(MapNodeTest, CopyFromRenamesOnceAndKeepsIdentityApart)
{
	CMapNode* source = AddNode("source");
	CMapNode* target = AddNode("target");
	source->SetOrigin(Vector(1, 2, 3));
	source->SetEditorOnly(true);
	m_Events.clear();
	target->CopyFrom(source, 0);
	// Origin and the editor-only flag change as well, yet a single event is expected, for the name
	// going from "target" to "source".
	EXPECT_EQ(m_Events, (std::vector<std::string>{"renamed"}));
	EXPECT_EQ(target->GetOrigin(), Vector(1, 2, 3));
	EXPECT_TRUE(target->IsEditorOnly());
	// The reference ID comes along with the copy while the node ID does not, so the two nodes can
	// still be told apart.
	EXPECT_EQ(target->GetReferenceID(), source->GetReferenceID());
	EXPECT_NE(target->GetNodeID(), source->GetNodeID());
	m_Events.clear();
	CMapNode* same = AddNode("same");
	CMapNode* other = NewNode("same");
	// Adding "same" may send events, so the list is cleared again. The copy below keeps an equal
	// name and therefore has no rename to report.
	m_Events.clear();
	other->CopyFrom(same, 2);
	EXPECT_TRUE(m_Events.empty());
	EXPECT_TRUE(other->IsRenderSuspended()) << "flag 2 suspends the copy first";
}

namespace
{
// The class name index files names by a 32-bit case-blind hash of the name (FNV-1a of the A-Z lowered bytes, with a
// final mix); two names that share it must both be found.
uint32 MapNodeAttrNamesHash(const std::string& name)
{
	// This repeats the index's hash and must stay in step with it. If the two drift apart, the
	// pair found here no longer collides in the index, and the test would pass without touching
	// the case it is for.
	uint32 hash = 0x811C9DC5u;
	for (unsigned char c : name)
	{
		// Lowering A to Z by hand leaves other bytes alone and does not depend on the locale, as
		// std::tolower would.
		if (c >= 'A' && c <= 'Z')
			c = static_cast<unsigned char>(c - 'A' + 'a');
		hash = (hash ^ c) * 16777619u;
	}
	return (hash ^ (hash << 17)) + (hash >> 21);
}

// The first two generated names with one hash: "prop0", "prop1", ... searched in order, so always the same pair.
std::pair<std::string, std::string> MapNodeAttrNamesCollidingPair()
{
	std::unordered_map<uint32, int> seen;
	seen.reserve(1 << 20);
	for (int i = 0; i < 4000000; ++i)
	{
		// emplace keeps the existing entry when the hash is already present, so it->second is the
		// earlier number and i the later one. With 32 bits a first collision is likely after some
		// 80,000 names, far below the limit of four million.
		const auto [it, inserted] = seen.emplace(MapNodeAttrNamesHash("prop" + std::to_string(i)), i);
		if (!inserted)
			return {"prop" + std::to_string(it->second), "prop" + std::to_string(i)};
	}
	// Two empty strings mean that no pair was found; the test checks for this before it uses the
	// names.
	return {};
}

int32 s_nMapNodeAttrNamesFirst = 0;
int32 s_nMapNodeAttrNamesSecond = 0;

struct MapNodeAttrNamesTable_t
{
	// The names must stay the first member. Members are initialised in order of declaration, and
	// the two attributes take c_str() pointers from this pair.
	std::pair<std::string, std::string> m_Names = MapNodeAttrNamesCollidingPair();
	CConcreteToolAttrGetSet<int32, CMapNode> m_First{m_Names.first.c_str(),
		[](CMapNode*) { return s_nMapNodeAttrNamesFirst; }, [](CMapNode*, int32 v) { s_nMapNodeAttrNamesFirst = v; }};
	CConcreteToolAttrGetSet<int32, CMapNode> m_Second{m_Names.second.c_str(),
		[](CMapNode*) { return s_nMapNodeAttrNamesSecond; }, [](CMapNode*, int32 v) { s_nMapNodeAttrNamesSecond = v; }};
};

MapNodeAttrNamesTable_t& MapNodeAttrNamesTable()
{
	// A function-local static runs the search once, on first use. It also keeps the addresses of
	// both attributes fixed, which the test needs for comparing pointers.
	static MapNodeAttrNamesTable_t s_Table;
	return s_Table;
}

// A class whose table holds, after the node's own, two attributes whose names share a hash.
class CCollidingNamesNode : public CMapNode
{
	DECLARE_MAP_CLASS(CCollidingNamesNode, CMapNode)
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override
	{
		// The base call comes first, so the node's own nine attributes keep indices 0 to 8 and the
		// two colliding ones follow.
		CMapNode::GetAttributeTable(out);
		out->AddToTail(&MapNodeAttrNamesTable().m_First);
		out->AddToTail(&MapNodeAttrNamesTable().m_Second);
	}
};
IMPLEMENT_ELEMENT_FACTORY_LIST(TestCollidingNamesNode, CCollidingNamesNode, CMapNode, 0)
} // namespace

TEST_F(MapNodeTest, EveryTableNameIsFoundByNameEvenWhenTwoNamesShareAHash)
{
	const MapNodeAttrNamesTable_t& table = MapNodeAttrNamesTable();
	const std::string& first = table.m_Names.first;
	const std::string& second = table.m_Names.second;
	ASSERT_FALSE(first.empty()) << "no two generated names share a hash";
	ASSERT_NE(first, second);
	ASSERT_EQ(MapNodeAttrNamesHash(first), MapNodeAttrNamesHash(second));

	ResetDmElementFactoryInstallation();
	InstallDmElementFactories();
	auto* node = g_pDataModel->GetElement<CCollidingNamesNode>(
		g_pDataModel->CreateElement("TestCollidingNamesNode", "c", m_hFile));
	ASSERT_NE(node, nullptr);
	ASSERT_TRUE(m_pWorld->AddChild(node));

	EXPECT_EQ(node->FindClassAttribute(first.c_str()), &table.m_First);
	// A lookup that trusts the hash would stop at m_First for this name too. Getting m_Second
	// shows that the names themselves are compared after the hash.
	EXPECT_EQ(node->FindClassAttribute(second.c_str()), &table.m_Second);
	std::string upperSecond = second;
	for (char& c : upperSecond)
		c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
	EXPECT_EQ(node->FindClassAttribute(upperSecond.c_str()), &table.m_Second) << "case still does not matter";
	EXPECT_EQ(node->FindClassAttribute("origin"), node->FindClassAttribute("Origin"));
	EXPECT_NE(node->FindClassAttribute("origin"), nullptr);

	// Each name reads and writes its own value.
	s_nMapNodeAttrNamesFirst = 1;
	// The two values differ, so a read or write that goes to the wrong attribute shows: setting
	// the second to 22 must leave the first at 1.
	s_nMapNodeAttrNamesSecond = 2;
	EXPECT_TRUE(node->HasAttribute(first.c_str()));
	EXPECT_TRUE(node->HasAttribute(second.c_str()));
	EXPECT_TRUE(node->SetAttributeValueFromString(second.c_str(), "22"));
	EXPECT_EQ(s_nMapNodeAttrNamesSecond, 22);
	EXPECT_EQ(s_nMapNodeAttrNamesFirst, 1);
	CUtlString text;
	EXPECT_TRUE(node->GetAttributeValueAsString(first.c_str(), &text));
	EXPECT_STREQ(text.Get(), "1");
	EXPECT_TRUE(node->GetAttributeValueAsString(second.c_str(), &text));
	EXPECT_STREQ(text.Get(), "22");
}
