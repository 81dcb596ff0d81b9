// The smart-prop locator: identity and kind, what its flags allow, its value setters and their notifications, the
// property panel's hidden attributes, the helper settings of sizers and rotators, and the hand-over of its values to
// the smart prop above it (here a test parent answering to "CMapSmartProp").
#include "mapdoctestsupport.h"

#include <datamodel/dmelementfactory.h>
#include <gamedata/gamedataclass.h>
#include <keyvalues3/resourcename.h>
#include <mapdoclib/transform/mapsmartproplocator.h>
#include <logtestsupport/logcapture.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Stands where the smart-prop node will: answers to its class name and records what its locators hand it.
class CTestSmartPropParent : public CMapNode
{
	// The class name declared here, the factory list below and the string given to AddNode must
	// agree, because the fixture creates this node by name and then casts the result to this type.
	DECLARE_MAP_ELEMENT_CLASS(CTestSmartPropParent, CMapNode)
	bool IsKindOfMapClass(const char* name) const override
	{
		// Answers to "CMapSmartProp" by name alone, without deriving from such a class. Other
		// names fall through to CMapNode, so the node's real ancestry still answers as well.
		return MapClassNameEquals(name, "CMapSmartProp") || CMapNode::IsKindOfMapClass(name);
	}
	// Keeps each call in order and passes nothing on to the base class. The argument stays a raw
	// pointer that the tests compare but do not dereference.
	void SetSmartPropState(int32 state, void* argument) override { m_States.push_back({state, argument}); }
	// Keeps the notification types in order and drops the child. Comparing the whole list with a
	// one-entry list therefore catches a second notification as well as one of the wrong type.
	void OnChildUpdated(CMapNode* /*child*/, int32 notifyType) override { m_Updates.push_back(notifyType); }

	std::vector<std::pair<int32, void*>> m_States;
	std::vector<int32> m_Updates;
};

// Counts the locator's render-dirty marks.
class CCountingSmartPropLocator : public CMapSmartPropLocator
{
	DECLARE_MAP_ELEMENT_CLASS(CCountingSmartPropLocator, CMapSmartPropLocator)
	void MarkRenderDirty(uint32 flags) override
	{
		// Counts calls, not flags: two marks with the same flags count as two. The base class
		// still gets the call, so the locator behaves as it would without the counter.
		++m_nRenderDirtyMarks;
		CMapSmartPropLocator::MarkRenderDirty(flags);
	}
	int m_nRenderDirtyMarks = 0;
};
} // namespace

// The factories stand outside the unnamed namespace and are what lets AddNode make the two test
// classes from their names. Each entry also gives the base class, which must match the one in the
// class declaration.
IMPLEMENT_ELEMENT_FACTORY_LIST(CTestSmartPropParent, CTestSmartPropParent, CMapNode, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CCountingSmartPropLocator, CCountingSmartPropLocator, CMapSmartPropLocator, 0)

namespace
{
class MapSmartPropLocatorTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		// The order matters: base set-up first, then the document, then the parent node under
		// which AddLocator hangs its locators unless told otherwise.
		MapDocTest::SetUp();
		NewDocument("smartprop.zmap");
		m_pParent = static_cast<CTestSmartPropParent*>(AddNode("smartprop", nullptr, "CTestSmartPropParent"));
	}
	// Makes a locator of the given type and flags with a snapping increment of 0. A null parent
	// stands for m_pParent; a test passes another node when it wants a locator without a smart
	// prop above it.
	CCountingSmartPropLocator* AddLocator(int32 type, uint32 flags, CMapNode* parent = nullptr)
	{
		auto* locator = static_cast<CCountingSmartPropLocator*>(
			AddNode("locator", parent ? parent : m_pParent, "CCountingSmartPropLocator"));
		// The kind is set once the node already has its parent, so this call may itself notify the
		// parent and mark the locator for redraw. Tests that count either one reset their records
		// first.
		locator->SetKind(type, flags, 0.0f);
		return locator;
	}
	// Asks the attribute itself whether the panel hides it for this locator, since the answer
	// depends on the locator's current type and flags.
	static bool IsHidden(CMapSmartPropLocator* locator, const char* name)
	{
		IBaseToolAttr* attribute = locator->FindToolAttribute(name);
		EXPECT_NE(attribute, nullptr) << name;
		// An unknown name has already failed the expectation above; returning false here avoids
		// using the null attribute and lets the test go on.
		return attribute && attribute->IsHiddenByDefault(locator->GetToolAttrTableInstance());
	}
	// Flattens the helper's parameters to "name=value " in their stored order, so one string
	// comparison checks names, values, order and count. Each entry ends in a blank, which is why
	// the expected strings do too.
	static std::string Settings(const CGameDataHelper& helper)
	{
		std::string out;
		const KeyValues3& settings = helper.m_ParametersKV3;
		for (int i = 0; i < settings.GetMemberCount(); ++i)
		{
			// A string is printed as it is and everything else is read as a bool. A helper setting
			// of another type, such as a number, would need its own branch here before a test
			// could compare it.
			const KeyValues3* value = settings.GetMember(i);
			out += std::string(settings.GetMemberNameText(i)) + "=" +
				   (value->IsString() ? value->GetString() : (value->GetBool() ? "true" : "false")) + " ";
		}
		return out;
	}

	CTestSmartPropParent* m_pParent = nullptr;
};

// One row for GetTransformCapabilities: the flags given to SetKind, the argument of the call, and
// the exact bit mask expected back.
struct CapabilityCase_t
{
	uint32 m_nFlags;
	bool m_bAll;
	int32 m_nExpected;
};
} // namespace

TEST_F(MapSmartPropLocatorTest, ClassIdentityTypeChainAndKinds)
{
	CMapSmartPropLocator* locator = AddLocator(SMARTPROPLOCATOR_TYPE_LOCATOR, 0);
	const CMapClassInfo& info = CMapSmartPropLocator::GetClassInfo();
	EXPECT_STREQ(info.GetClassName(), "CMapSmartPropLocator");
	EXPECT_STREQ(info.GetBaseClassName(), "CMapLocator");
	EXPECT_STREQ(info.GetDisplayName(), "Smart Prop Locator");

	// The node is made from its class info and never added to the document, so the test owns it
	// and destroys it by its handle further down.
	CMapNode* made = info.CreateNode(m_pDoc->GetFileId(), "made.cpp", 3);
	ASSERT_NE(made, nullptr);
	EXPECT_TRUE(made->IsMapClass("CMapSmartPropLocator"));
	EXPECT_EQ(made->GetScaleMode(), 1);
	// Depth counts the steps from the class up to an ancestor: 0 for the class itself, 1 for
	// CMapLocator, up to 6 for CDmElement. A class put into the middle of this chain shifts each
	// number after it.
	const std::pair<CUtlSymbolLarge, int> depths[] = {
		{CMapSmartPropLocator::GetStaticTypeSymbol(), 0}, {CMapLocator::GetStaticTypeSymbol(), 1},
		{CMapTransform::GetStaticTypeSymbol(), 2}, {CMapNode::GetStaticTypeSymbol(), 3},
		{CMapPoint::GetStaticTypeSymbol(), 4}, {CMapAtom::GetStaticTypeSymbol(), 5},
		{CDmElement::GetStaticTypeSymbol(), 6}};
	for (const auto& [symbol, depth] : depths)
		EXPECT_EQ(made->GetInheritanceDepth(symbol), depth);
	g_pDataModel->DestroyElement(made->GetHandle());

	// The look-up by name ignores case: "cmaplocator" and "CMAPTRANSFORM" both find their class.
	for (const char* name : {"CMapSmartPropLocator", "cmaplocator", "CMAPTRANSFORM"})
		EXPECT_TRUE(locator->IsKindOfMapClassByName(name)) << name;
	// A locator is not itself a kind of smart prop, which keeps it distinct from the parent it
	// reports to.
	EXPECT_FALSE(locator->IsKindOfMapClassByName("CMapSmartProp"));
	EXPECT_TRUE(locator->IsKindOfMapClass("CMapLocator"));
	EXPECT_EQ(locator->GetSmartPropFlags(), 1);
	EXPECT_FALSE(locator->ContributesToParentBounds());
	EXPECT_TRUE(locator->DrawsOnlyInFlaggedViews());
}

TEST_F(MapSmartPropLocatorTest, FlagsDecideWhatTheViewportMayDoWithIt)
{
	// With no flags set, all four groups of attributes are hidden. Each flag then brings back its
	// own group.
	CMapSmartPropLocator* locator = AddLocator(SMARTPROPLOCATOR_TYPE_LOCATOR, 0);
	EXPECT_TRUE(locator->HidesBaseNodeAttributes());
	EXPECT_TRUE(locator->HidesOrigin());
	EXPECT_TRUE(locator->HidesAngles());
	EXPECT_TRUE(locator->HidesUniformScale());
	// The move flag shows the origin and also the base node attributes, while the angles stay
	// hidden because the rotate flag is not set.
	locator->SetKind(SMARTPROPLOCATOR_TYPE_LOCATOR, SMARTPROPLOCATOR_FLAG_MOVE, 0.0f);
	EXPECT_FALSE(locator->HidesBaseNodeAttributes());
	EXPECT_FALSE(locator->HidesOrigin());
	EXPECT_TRUE(locator->HidesAngles());
	// SetKind replaces the flags instead of adding to them: the move flag is not in the new set,
	// so the origin is hidden again while angles and uniform scale appear.
	locator->SetKind(SMARTPROPLOCATOR_TYPE_LOCATOR, SMARTPROPLOCATOR_FLAG_ROTATE | SMARTPROPLOCATOR_FLAG_SCALE, 0.0f);
	EXPECT_TRUE(locator->HidesOrigin());
	EXPECT_FALSE(locator->HidesAngles());
	EXPECT_FALSE(locator->HidesUniformScale());

	// Bits 1 move, 2 rotate, 4 scale, 8 non-uniform scale; the uniform scale mode keeps 8 only for "all".
	const CapabilityCase_t cases[] = {
		{0, false, 0},
		{0, true, 8},
		{SMARTPROPLOCATOR_FLAG_MOVE, false, 1},
		{SMARTPROPLOCATOR_FLAG_MOVE, true, 15},
		{SMARTPROPLOCATOR_FLAG_ROTATE, true, 10},
		{SMARTPROPLOCATOR_FLAG_MOVE | SMARTPROPLOCATOR_FLAG_ROTATE, false, 3},
		{SMARTPROPLOCATOR_FLAG_EDITS, false, 7},
		{SMARTPROPLOCATOR_FLAG_EDITS, true, 15},
	};
	// Rotate with "all" gives 10, which is 2 for rotate plus 8. Move with "all" gives the full 15,
	// while move alone gives 1. The three edit flags without "all" give 1 + 2 + 4 = 7, so bit 8 is
	// left out.
	for (const CapabilityCase_t& c : cases)
	{
		// One locator serves all rows. That works because SetKind overwrites the flags of the row
		// before.
		locator->SetKind(SMARTPROPLOCATOR_TYPE_LOCATOR, c.m_nFlags, 0.0f);
		EXPECT_EQ(locator->GetTransformCapabilities(c.m_bAll), c.m_nExpected) << c.m_nFlags << " " << c.m_bAll;
	}
}

TEST_F(MapSmartPropLocatorTest, SettersPostAnUpdateOnlyOnChangeAndRedrawOnlyForDisplayValues)
{
	// The counting class is needed here, as the test checks the number of redraw marks and not
	// just the stored values.
	CCountingSmartPropLocator* locator = AddLocator(SMARTPROPLOCATOR_TYPE_ROTATOR, 0);
	// One setter with a fixed value, and whether that value is one the locator draws with. The
	// function gets the base type, so it goes through the same interface as other callers.
	struct SetterCase_t
	{
		const char* m_pszName;
		std::function<void(CMapSmartPropLocator*)> m_Set;
		bool m_bRedraws;
	};
	// Each value must differ from what a new locator holds. If it were equal, the first call would
	// change nothing and the expected update would not come.
	const SetterCase_t cases[] = {
		{"extentsMin", [](CMapSmartPropLocator* l) { l->SetExtentsMin(Vector(-1, -2, -3)); }, false},
		{"extentsMax", [](CMapSmartPropLocator* l) { l->SetExtentsMax(Vector(1, 2, 3)); }, false},
		{"editValue", [](CMapSmartPropLocator* l) { l->SetEditValue(45.0f); }, false},
		{"displayScale", [](CMapSmartPropLocator* l) { l->SetDisplayScale(2.0f); }, true},
		{"displayColor", [](CMapSmartPropLocator* l) { l->SetDisplayColor(Color(1, 2, 3, 4)); }, true},
		{"snapangle", [](CMapSmartPropLocator* l) { l->SetSnappingIncrement(15.0f); }, true},
		{"limitMin", [](CMapSmartPropLocator* l) { l->SetLimitMin(-90.0f); }, true},
		{"limitMax", [](CMapSmartPropLocator* l) { l->SetLimitMax(90.0f); }, true},
	};
	// Each setter runs twice with the same value: the first call must change and notify, the
	// second must do neither. Both records are cleared before each call, so the counts belong to
	// that call alone.
	for (const SetterCase_t& c : cases)
	{
		m_pParent->m_Updates.clear();
		locator->m_nRenderDirtyMarks = 0;
		c.m_Set(locator);
		EXPECT_EQ(m_pParent->m_Updates, (std::vector<int32>{MAPNODE_NOTIFY_CHANGED})) << c.m_pszName;
		// The update itself marks once; display values mark once more.
		EXPECT_EQ(locator->m_nRenderDirtyMarks, c.m_bRedraws ? 2 : 1) << c.m_pszName;

		m_pParent->m_Updates.clear();
		locator->m_nRenderDirtyMarks = 0;
		// Now the value is already stored, so neither the parent nor the renderer may hear of it.
		// Without this early return an edit that changes nothing would still cause work above the
		// locator.
		c.m_Set(locator);
		EXPECT_TRUE(m_pParent->m_Updates.empty()) << c.m_pszName;
		EXPECT_EQ(locator->m_nRenderDirtyMarks, 0) << c.m_pszName;
	}
	EXPECT_EQ(locator->GetExtentsMin(), Vector(-1, -2, -3));
	EXPECT_EQ(locator->GetDisplayColorValue(), Color(1, 2, 3, 4));
	EXPECT_EQ(locator->GetLimitMax(), 90.0f);
	Vector scale;
	// The scale is stored as one number and handed out on all three axes: 2.0 becomes (2, 2, 2).
	locator->GetDisplayScale(&scale);
	EXPECT_EQ(scale, Vector(2, 2, 2));

	// Through the tool attribute the value lands in the same member.
	IBaseToolAttr* attribute = locator->FindToolAttribute("editValue");
	ASSERT_NE(attribute, nullptr);
	ASSERT_NE(attribute->AsValue(), nullptr);
	// The text "12.5" is parsed and replaces the 45 left by the loop above, so the getter below
	// can only give 12.5 if the attribute wrote to the locator.
	EXPECT_TRUE(attribute->AsValue()->SetValueFromString(locator->GetToolAttrTableInstance(), "12.5", 0));
	EXPECT_EQ(locator->GetEditValue(), 12.5f);
}

TEST_F(MapSmartPropLocatorTest, SetKindWithTheStoredValuesChangesNothing)
{
	CCountingSmartPropLocator* locator = AddLocator(SMARTPROPLOCATOR_TYPE_SIZER, SMARTPROPLOCATOR_FLAG_MOVE);
	// AddLocator has already set this type and these flags with an increment of 0, so only the
	// third value changes here. SetKind must take it even though the kind stays the same.
	locator->SetKind(SMARTPROPLOCATOR_TYPE_SIZER, SMARTPROPLOCATOR_FLAG_MOVE, 5.0f);
	EXPECT_EQ(locator->GetSnappingIncrement(), 5.0f);

	// Drops the marks made so far, so that the repeated call below has to leave the counter at
	// exactly 0.
	locator->m_nRenderDirtyMarks = 0;
	locator->SetKind(SMARTPROPLOCATOR_TYPE_SIZER, SMARTPROPLOCATOR_FLAG_MOVE, 5.0f);
	EXPECT_EQ(locator->m_nRenderDirtyMarks, 0);

	// A new kind registers the locator again with its document.
	locator->SetKind(SMARTPROPLOCATOR_TYPE_ROTATOR, SMARTPROPLOCATOR_FLAG_MOVE, 5.0f);
	// Checks for at least one mark and not an exact number, because how often registering again
	// marks the locator is not part of the rule tested here.
	EXPECT_GT(locator->m_nRenderDirtyMarks, 0);
	EXPECT_EQ(locator->GetLocatorType(), SMARTPROPLOCATOR_TYPE_ROTATOR);
}

TEST_F(MapSmartPropLocatorTest, ThePropertyPanelShowsExtentsForSizerHandlesAndTheValueWhenAsked)
{
	// A sizer without handle flags has nothing to drag, so its extents stay hidden like the edit
	// value.
	CMapSmartPropLocator* locator = AddLocator(SMARTPROPLOCATOR_TYPE_SIZER, 0);
	EXPECT_TRUE(IsHidden(locator, "extentsMin"));
	EXPECT_TRUE(IsHidden(locator, "extentsMax"));
	EXPECT_TRUE(IsHidden(locator, "editValue"));
	// These five belong to the helper's drawing and limits. They exist as attributes that can be
	// found, but the panel hides them.
	for (const char* never : {"displayScale", "displayColor", "snapangle", "limitMin", "limitMax"})
		EXPECT_TRUE(IsHidden(locator, never)) << never;

	// One handle flag is enough to show both ends of the box: the flag names the Y maximum, yet
	// the minimum appears as well.
	locator->SetKind(SMARTPROPLOCATOR_TYPE_SIZER, SMARTPROPLOCATOR_FLAG_HANDLE_MAX_Y, 0.0f);
	EXPECT_FALSE(IsHidden(locator, "extentsMin"));
	EXPECT_FALSE(IsHidden(locator, "extentsMax"));
	// The handle flag goes with the old kind, so the extents are hidden again while the value flag
	// shows the edit value.
	locator->SetKind(SMARTPROPLOCATOR_TYPE_ROTATOR, SMARTPROPLOCATOR_FLAG_SHOW_VALUE, 0.0f);
	EXPECT_FALSE(IsHidden(locator, "editValue"));
	EXPECT_TRUE(IsHidden(locator, "extentsMin"));

	IBaseToolAttr* extents = locator->FindToolAttribute("extentsMin");
	CUtlString text;
	// The label in the panel is "Minimum" although the attribute is called extentsMin; the help
	// id, in contrast, is put together from the class name and the attribute name.
	extents->GetDisplayName(locator->GetToolAttrTableInstance(), &text);
	EXPECT_STREQ(text.Get(), "Minimum");
	EXPECT_STREQ(extents->GetHelpContextName(), "dravik_embedded_properties");
	EXPECT_STREQ(extents->GetHelpId(), "EmbeddedProperty.CMapSmartPropLocator.extentsMin");
}

TEST_F(MapSmartPropLocatorTest, DescriptionNamesTheTypeAndTheLocator)
{
	CMapSmartPropLocator* locator = AddLocator(SMARTPROPLOCATOR_TYPE_LOCATOR, 0);
	SmartPropLocatorIdentity_t identity;
	// Eight ids make up the element path. They are stored in the identity and read back in the
	// same order, but they do not show in the description.
	for (int32 id : {4, 8, 15, 16, 23, 42, 7, 9})
		identity.m_ElementPath.AddToTail(id);
	identity.m_Name = "door_hinge";
	locator->SetIdentity(identity);
	EXPECT_EQ(locator->GetIdentity().m_ElementPath, identity.m_ElementPath);
	EXPECT_EQ(locator->GetIdentity().m_ElementPath.Count(), 8);

	// Types 1 to 3 give their word followed by the identity's name. The values 0 and 4, just
	// outside that range, give the fixed text without the name.
	const std::pair<int32, const char*> cases[] = {{0, "Invalid locator type"}, {1, "Locator: door_hinge"},
		{2, "Sizer: door_hinge"}, {3, "Rotator: door_hinge"}, {4, "Invalid locator type"}};
	for (const auto& [type, text] : cases)
	{
		locator->SetKind(type, 0, 0.0f);
		EXPECT_STREQ(locator->GetDescription(), text);
	}
}

TEST_F(MapSmartPropLocatorTest, SizersAndRotatorsAskForTheirHelpersWithTheirSettings)
{
	// Two of the six handle flags are set, so exactly two of the enable_handle entries below must
	// come out true.
	CMapSmartPropLocator* locator = AddLocator(SMARTPROPLOCATOR_TYPE_SIZER,
		SMARTPROPLOCATOR_FLAG_HANDLE_MIN_X | SMARTPROPLOCATOR_FLAG_HANDLE_MAX_Z);
	CGameDataHelper helper;
	ASSERT_TRUE(locator->BuildHelperRecord(&helper));
	EXPECT_STREQ(helper.m_Name.Get(), "box_oriented");
	EXPECT_TRUE(helper.m_bKV3Parameters);
	// The box settings hold the names of the attributes to edit, not their values: box_min is the
	// text "extentsMin". The six handle switches are written out even when false.
	EXPECT_EQ(Settings(helper),
		"box_min=extentsMin box_max=extentsMax auto_center=false constrain_to_origin=false "
		"draw_unselected_box=false toggle_faces_with_selection_overlay=true enable_handle_min_x=true "
		"enable_handle_max_x=false enable_handle_min_y=false enable_handle_max_y=false enable_handle_min_z=false "
		"enable_handle_max_z=true ");

	// The same record is filled again. The expected text has no box settings left over, so
	// building a record must start with empty parameters.
	locator->SetKind(SMARTPROPLOCATOR_TYPE_ROTATOR, 0, 0.0f);
	ASSERT_TRUE(locator->BuildHelperRecord(&helper));
	EXPECT_STREQ(helper.m_Name.Get(), "axisrotator");
	EXPECT_EQ(Settings(helper),
		"angle_key=editValue radius_key=displayScale color_key=displayColor snapangle_key=snapangle ");
	// With the limits flag, three entries follow the four common ones. Without the flag they are
	// left out altogether instead of being written as false.
	locator->SetKind(SMARTPROPLOCATOR_TYPE_ROTATOR, SMARTPROPLOCATOR_FLAG_HAS_LIMITS, 0.0f);
	ASSERT_TRUE(locator->BuildHelperRecord(&helper));
	EXPECT_EQ(Settings(helper),
		"angle_key=editValue radius_key=displayScale color_key=displayColor snapangle_key=snapangle hasLimits=true "
		"limit_min_key=limitMin limit_max_key=limitMax ");

	locator->SetKind(SMARTPROPLOCATOR_TYPE_LOCATOR, 0, 0.0f);
	// A plain locator asks for no helper. The result tells the caller so, and the record's content
	// is not looked at in that case.
	EXPECT_FALSE(locator->BuildHelperRecord(&helper));
}

TEST_F(MapSmartPropLocatorTest, TheHelperKindsAreNotRegisteredSoTheRequestReportsTheNodeCoresMessage)
{
	// A document that creates every helper it can (mode 3) reports an unknown kind once per process: the factory
	// forgets what it reported first.
	CMapNodeFactory::ResetForTests();
	// The factory has to be set up again after the reset, before the document below creates nodes
	// through it.
	CMapNodeFactory::Initialize();
	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 3);
	ASSERT_TRUE(doc->NewMap(MapPath("helpers.zmap").c_str()));
	// The plain class is enough here since no redraw marks are counted. The node gets its name at
	// creation and joins this local document, not the fixture's.
	auto* locator = static_cast<CMapSmartPropLocator*>(
		CMapSmartPropLocator::CreateNode(doc->GetFileId(), "sizer", __FILE__, __LINE__));
	doc->AddObject(locator, nullptr);
	// The capture has to start before SetKind, because the helper is asked for during that call.
	testsupport::CLogCapture log;
	locator->SetKind(SMARTPROPLOCATOR_TYPE_SIZER, SMARTPROPLOCATOR_FLAG_HANDLE_MIN_X, 0.0f);
	EXPECT_TRUE(log.Contains("Can't find helper 'box_oriented' - fgd error?")) << log.All();
	// An unknown helper kind is reported and skipped; no empty entry is left in the locator's
	// list.
	EXPECT_EQ(locator->GetHelpers().Count(), 0);

	// On the clipboard nothing is asked for.
	locator->SetOnClipboard(true);
	// A second capture starts out empty, so the box helper's message from before cannot be found
	// in it.
	testsupport::CLogCapture quiet;
	// The rotator's helper has not been reported since the reset above, so the once-per-process
	// rule cannot be the reason for the silence: it has to come from the clipboard state.
	locator->SetKind(SMARTPROPLOCATOR_TYPE_ROTATOR, 0, 0.0f);
	EXPECT_FALSE(quiet.Contains("axisrotator")) << quiet.All();
	locator->SetOnClipboard(false);
}

TEST_F(MapSmartPropLocatorTest, StateZeroHandsTheLocatorToTheSmartPropAbove)
{
	CMapSmartPropLocator* locator = AddLocator(SMARTPROPLOCATOR_TYPE_LOCATOR, SMARTPROPLOCATOR_FLAG_MOVE);
	// With state 0 the locator passes itself to the smart prop as the argument. The null given
	// here is not what arrives.
	locator->SetSmartPropState(0, nullptr);
	ASSERT_EQ(m_pParent->m_States.size(), 1u);
	EXPECT_EQ(m_pParent->m_States[0].first, 0);
	EXPECT_EQ(m_pParent->m_States[0].second, static_cast<void*>(locator));
	// State 1 stops at the locator: the parent's list keeps its single entry from before.
	locator->SetSmartPropState(1, nullptr);
	EXPECT_EQ(m_pParent->m_States.size(), 1u);

	// Under anything else nothing is handed over.
	CMapNode* group = AddNode("plain");
	CMapSmartPropLocator* loose = AddLocator(SMARTPROPLOCATOR_TYPE_LOCATOR, 0, group);
	// The plain node does not answer to "CMapSmartProp", so the call ends there. The count on
	// m_pParent also shows that the locator does not look for some other smart prop in the
	// document.
	loose->SetSmartPropState(0, nullptr);
	EXPECT_EQ(m_pParent->m_States.size(), 1u);
}

TEST_F(MapSmartPropLocatorTest, TheAxisModelShowsOnlyWithItsFlag)
{
	CMapSmartPropLocator* locator = AddLocator(SMARTPROPLOCATOR_TYPE_LOCATOR, 0);
	CResourceNameTyped name;
	// Without the flag the call gives false, and the name is not read. Only a true result promises
	// a model name.
	EXPECT_FALSE(locator->GetHelperModel(&name));
	locator->SetKind(SMARTPROPLOCATOR_TYPE_LOCATOR, SMARTPROPLOCATOR_FLAG_SHOW_MODEL, 0.0f);
	ASSERT_TRUE(locator->GetHelperModel(&name));
	EXPECT_STREQ(name.GetName(), "models/editor/axis_helper_thick.zmdl");
}

TEST_F(MapSmartPropLocatorTest, EditedValuesTravelThroughTheirAttributesWhenTheMapIsWrittenAndRead)
{
	CMapSmartPropLocator* locator = AddLocator(SMARTPROPLOCATOR_TYPE_ROTATOR, SMARTPROPLOCATOR_FLAG_HAS_LIMITS);
	locator->SetExtentsMin(Vector(-4, -5, -6));
	locator->SetEditValue(30.0f);
	locator->SetDisplayScale(3.0f);
	locator->SetDisplayColor(Color(10, 20, 30, 40));
	locator->SetLimitMax(120.0f);

	// Before a write the values become element attributes of the node ...
	locator->PreSaveToFile();
	// The qualified call uses the element's own look-up, which finds attributes stored on the
	// element, as opposed to FindToolAttribute, which finds the panel's.
	const CDmAttribute* written = locator->CDmElement::FindAttribute("editValue");
	ASSERT_NE(written, nullptr);
	EXPECT_EQ(written->GetValue<float>(), 30.0f);
	ASSERT_NE(locator->CDmElement::FindAttribute("displayColor"), nullptr);

	// ... and after a read they are taken back from there.
	locator->SetExtentsMin(Vector(0, 0, 0));
	// Each value is overwritten with something else first. Otherwise the members would still hold
	// the old values and the checks below would pass without any reading back.
	locator->SetEditValue(0.0f);
	locator->SetDisplayScale(1.0f);
	locator->SetDisplayColor(Color(255, 255, 255, 255));
	locator->SetLimitMax(0.0f);
	locator->PostLoadFromFile();
	EXPECT_EQ(locator->GetExtentsMin(), Vector(-4, -5, -6));
	EXPECT_EQ(locator->GetEditValue(), 30.0f);
	EXPECT_EQ(locator->GetDisplayScaleValue(), 3.0f);
	EXPECT_EQ(locator->GetDisplayColorValue(), Color(10, 20, 30, 40));
	EXPECT_EQ(locator->GetLimitMax(), 120.0f);
	// Reading back also removes the attribute, so between load and save the value has one home,
	// the locator's member, and no second copy that could go stale.
	EXPECT_EQ(locator->CDmElement::FindAttribute("editValue"), nullptr);
}
