// Groups and weighted groups: class identity, the random editor colour, children moving with the group, description
// events, the deformation mode and its walk, merging, and the weighted group's probability.
#include "mapdoctestsupport.h"

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/instances/mapspawngroup.h>
#include <mathlib/vmatrix.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

// A node with a settable deformation kind that counts the geometry invalidations it receives.
class CTestDeformedNode : public CMapNode
{
	DECLARE_MAP_CLASS(CTestDeformedNode, CMapNode)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	// Takes children of every kind, so a test can hang nodes below this one and see whether a walk
	// reaches them.
	bool AcceptsChild(const CMapNode*) const override { return true; }
	// Returned as set, with no range check. Tests can therefore use kinds such as 2 and 3, which a
	// group's own mode setter ignores.
	int32 GetDeformationMode() const override { return m_nKind; }
	// Only counts and does not call the base class, so the total is exactly the number of calls
	// this node received.
	void InvalidateGeometry() override { ++m_nInvalidations; }

	int32 m_nKind = 0;
	int m_nInvalidations = 0;
};

// MakeNode is given this class by its name as a string, so the factory has to be registered under
// that name.
IMPLEMENT_ELEMENT_FACTORY_LIST(CTestDeformedNode, CTestDeformedNode, CMapNode, 0)

const CMapClassInfo& CTestDeformedNode::GetClassInfo()
{
	static const CMapClassInfo s_Info("CTestDeformedNode", "CMapNode", &CreateMapNodeOfType<CTestDeformedNode>);
	return s_Info;
}

namespace
{
class MapGroupTest : public MapDocTest
{
protected:
	// The order matters: the base fixture comes first, then the document, and the listener last,
	// because the dispatcher it registers with belongs to the document.
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
		// The callback captures nothing and gets the fixture back through its self argument. It
		// stores the node's name at the time of the event, so a test can compare both the number
		// and the source of the events after nodes have changed.
		m_pDoc->GetToolEventDispatcher()->AddListener<EventMapNodeDescriptionChanged_t>(
			[](void* self, const EventMapNodeDescriptionChanged_t* e) {
				static_cast<MapGroupTest*>(self)->m_Descriptions.push_back(e->m_pNode->GetName());
			},
			this);
	}
	CMapGroup* NewGroup(const char* name, const char* type = "CMapGroup")
	{
		// Gives null when the named type does not make a group, so a caller that passes a type
		// from a table checks the result before using it.
		return dynamic_cast<CMapGroup*>(MakeNode(type, name));
	}
	CTestDeformedNode* Deformed(const char* name, int32 kind, CMapNode* parent)
	{
		auto* node = static_cast<CTestDeformedNode*>(MakeNode("CTestDeformedNode", name));
		node->m_nKind = kind;
		// An EXPECT rather than an ASSERT, since a fatal gtest assertion can only be used in a
		// function that returns void.
		EXPECT_TRUE(parent->AddChild(node));
		return node;
	}

	std::vector<std::string> m_Descriptions;
};

void ExpectNear(const Vector& a, const Vector& b)
{
	EXPECT_NEAR(a.x, b.x, 1e-3f);
	EXPECT_NEAR(a.y, b.y, 1e-3f);
	EXPECT_NEAR(a.z, b.z, 1e-3f);
}
} // namespace

// Identity -----------------------------------------------------------------------------------------------------------

TEST_F(MapGroupTest, EachGroupClassAnswersItsOwnAndItsBasesNames)
{
	struct Case_t
	{
		const char* m_pType;
		const char* m_pDisplay;
		// Ordered from the class itself up to its furthest listed base, because the position in
		// this list is also the inheritance depth the test expects.
		std::vector<const char*> m_Kinds;
		const char* m_pNotKind;
	};
	// For CMapWorldLayer the depths are 0 for itself, 1 for CMapSpawnGroup, 2 for CMapGroup and 3
	// for the node class. The last column holds a sibling or a derived class: a spawn group is not
	// a world layer, though a world layer is a spawn group.
	const Case_t cases[] = {
		{"CMapGroup", "Group", {"CMapGroup"}, "CMapWeightedGroup"},
		{"CMapWeightedGroup", "Weighted Group", {"CMapWeightedGroup", "CMapGroup"}, "CMapSpawnGroup"},
		{"CMapSpawnGroup", "Spawn Group", {"CMapSpawnGroup", "CMapGroup"}, "CMapWorldLayer"},
		{"CMapWorldLayer", "World Layer", {"CMapWorldLayer", "CMapSpawnGroup", "CMapGroup"}, "CMapWeightedGroup"},
	};
	for (const Case_t& c : cases)
	{
		CMapGroup* group = NewGroup("g", c.m_pType);
		ASSERT_NE(group, nullptr) << c.m_pType;
		EXPECT_STREQ(group->GetMapClassName(), c.m_pType);
		EXPECT_TRUE(group->IsMapClass(c.m_pType));
		EXPECT_STREQ(group->GetMapClassInfo()->GetDisplayName(), c.m_pDisplay);
		EXPECT_TRUE(group->IsGroup());
		for (int depth = 0; depth < int(c.m_Kinds.size()); ++depth)
		{
			const char* kind = c.m_Kinds[depth];
			EXPECT_TRUE(group->IsKindOfMapClass(kind)) << c.m_pType << " " << kind;
			// The look-up by name must ignore letter case, so it is asked with the lower-cased
			// name, while the plain look-up gets the exact one.
			std::string lower = kind;
			std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
			EXPECT_TRUE(group->IsKindOfMapClassByName(lower.c_str())) << c.m_pType << " " << kind;
			EXPECT_EQ(group->GetInheritanceDepth(g_pDataModel->GetSymbol(kind)), depth) << c.m_pType << " " << kind;
		}
		// The node class sits one step past the last listed group class, which makes its depth the
		// length of the list: 1 for a plain group, 3 for a world layer.
		EXPECT_EQ(group->GetInheritanceDepth(g_pDataModel->GetSymbol("MapNode")), int(c.m_Kinds.size()));
		EXPECT_FALSE(group->IsKindOfMapClass(c.m_pNotKind)) << c.m_pType;
		EXPECT_FALSE(group->IsKindOfMapClassByName(c.m_pNotKind)) << c.m_pType;
	}
}

TEST_F(MapGroupTest, CreateFunctionsRecordTheSiteAndRefuseNothingOfTheirType)
{
	CMapGroup* group = CreateMapGroup(m_pDoc->GetFileId(), nullptr, "converter.cpp", 42);
	ASSERT_NE(group, nullptr);
	EXPECT_STREQ(group->GetCreationFile(), "converter.cpp");
	EXPECT_EQ(group->GetCreationLine(), 42);
	EXPECT_EQ(group->GetFileId(), m_pDoc->GetFileId());
	CMapWeightedGroup* weighted = CreateMapWeightedGroup(m_pDoc->GetFileId(), "w", "tiles.cpp", 7);
	ASSERT_NE(weighted, nullptr);
	EXPECT_STREQ(weighted->GetName(), "w");
}

TEST_F(MapGroupTest, TheEditorColourLiesInTheTwoHueBandsAtFixedSaturationAndValue)
{
	// The colour is random, so one group could land in an allowed band by chance. Each pass makes
	// a new group to get a new draw.
	for (int i = 0; i < 200; ++i)
	{
		CMapGroup* group = NewGroup("colour");
		const Color c = group->GetGroupEditorColor();
		const int maxChannel = std::max({c.r(), c.g(), c.b()});
		const int minChannel = std::min({c.r(), c.g(), c.b()});
		EXPECT_EQ(c.a(), 255);
		// The brightest channel is 0.75 * 255 = 191.25, cut to 191. The darkest is 0.75 * (1 -
		// 0.6) * 255 = 76.5, cut to 76.
		EXPECT_EQ(maxChannel, 191) << "value 0.75";
		EXPECT_EQ(minChannel, 76) << "saturation 0.6";
		// Hue of the colour: greens to blues (162 to 270 degrees) are never chosen.
		float hue = 0.0f;
		const float delta = float(maxChannel - minChannel);
		// Adding 6 before the remainder keeps hues just below red positive. With r and b at 191
		// and g at 76, the quotient is -1, which becomes 5 and so 300 degrees.
		if (maxChannel == c.r())
			hue = 60.0f * std::fmod((c.g() - c.b()) / delta + 6.0f, 6.0f);
		else if (maxChannel == c.g())
			hue = 60.0f * ((c.b() - c.r()) / delta + 2.0f);
		else
			hue = 60.0f * ((c.r() - c.g()) / delta + 4.0f);
		// One degree of slack on either side covers the cut to whole channel values: with 115
		// between the extremes, one channel step is about 0.52 degrees.
		EXPECT_TRUE(hue < 163.0f || hue > 269.0f) << hue;
	}
}

TEST_F(MapGroupTest, TheEditorColourIsOfferedOnlyWhileGroupColoursAreOn)
{
	CMapGroup* group = NewGroup("g");
	group->SetGroupEditorColor(Color(10, 20, 30, 255));
	Color out(0, 0, 0, 0);
	// The switch is static and shared by all groups. The test relies on it being off at the start
	// and turns it off again before it ends, so that later tests find it off.
	EXPECT_FALSE(CMapGroup::AreGroupColorsEnabled());
	EXPECT_FALSE(group->GetDrawColorOverride(&out));
	CMapGroup::SetGroupColorsEnabled(true);
	EXPECT_TRUE(group->GetDrawColorOverride(&out));
	CMapGroup::SetGroupColorsEnabled(false);
	// The starting value was all zeros, so a match shows that the override filled in the group's
	// colour.
	EXPECT_EQ(out, Color(10, 20, 30, 255));
}

// Children and description ----------------------------------------------------------------------------------------------

TEST_F(MapGroupTest, DescriptionAndValidityFollowTheChildren)
{
	CMapGroup* group = NewGroup("g");
	EXPECT_STREQ(group->GetDescription(), "Group (0 objects)");
	// A group without children counts as invalid, and its first child makes it valid.
	EXPECT_FALSE(group->IsValid());
	EXPECT_TRUE(group->HasNoSelectableChildren());
	CMapNode* child = MakeNode("CMapTestNode", "child");
	ASSERT_TRUE(group->AddChild(child));
	EXPECT_STREQ(group->GetDescription(), "Group (1 objects)");
	EXPECT_TRUE(group->IsValid());
	CUtlVector<CMapNode*> selectable;
	group->GetSelectableChildren(&selectable);
	ASSERT_EQ(selectable.Count(), 1);
	EXPECT_EQ(selectable[0], child);
	EXPECT_STREQ(NewGroup("s", "CMapSpawnGroup")->GetDescription(), "Spawn Group (0 objects)");
	// Unlike the plain and spawn groups, a weighted group leaves the number of objects out of its
	// description.
	EXPECT_STREQ(NewGroup("w", "CMapWeightedGroup")->GetDescription(), "Weighted Group");
}

TEST_F(MapGroupTest, ChildChangesAreAnnouncedOnlyForAGroupInADocument)
{
	CMapGroup* loose = NewGroup("loose");
	ASSERT_TRUE(loose->AddChild(MakeNode("CMapTestNode", "a")));
	EXPECT_TRUE(m_Descriptions.empty());

	CMapGroup* placed = NewGroup("placed");
	m_pDoc->AddObject(placed, nullptr);
	// Drops whatever placing the group announced, so that only the child changes below are
	// counted.
	m_Descriptions.clear();
	CMapNode* a = MakeNode("CMapTestNode", "a");
	CMapNode* b = MakeNode("CMapTestNode", "b");
	ASSERT_TRUE(placed->AddChild(a));
	ASSERT_TRUE(placed->AddChild(b));
	EXPECT_FALSE(placed->AddChild(a)) << "already a child";
	placed->RemoveChild(a, false);
	// Two accepted adds and one removal make three events. The refused second add of the same
	// child must announce nothing.
	EXPECT_EQ(m_Descriptions, (std::vector<std::string>{"placed", "placed", "placed"}));
	EXPECT_EQ(a->GetParent(), nullptr);
}

// Placement --------------------------------------------------------------------------------------------------------------

TEST_F(MapGroupTest, MovingTheGroupMovesItsChildrenButBakingDoesNot)
{
	CMapGroup* group = NewGroup("g");
	CMapNode* child = MakeNode("CMapTestNode", "child");
	ASSERT_TRUE(group->AddChild(child));
	child->SetOrigin(Vector(10, 0, 0));

	group->SetOrigin(Vector(0, 0, 5));
	// A child's origin is in world space, not relative to the group: moving the group up by 5 adds
	// 5 to the child's own z.
	ExpectNear(child->GetOrigin(), Vector(10, 0, 5));
	// A quarter turn about z carries (10, 0) about the group's origin to (0, 10).
	group->SetAngles(QAngle(0, 90, 0));
	ExpectNear(child->GetOrigin(), Vector(0, 10, 5));

	// Baking writes the group's placement without passing the difference on, so the child stays at
	// (0, 10, 5) in spite of the new origin, angles and scales.
	group->BakeTransform(Vector(100, 0, 0), QAngle(0, 0, 0), Vector(2, 2, 2));
	ExpectNear(group->GetOrigin(), Vector(100, 0, 0));
	ExpectNear(group->GetScales(), Vector(2, 2, 2));
	ExpectNear(child->GetOrigin(), Vector(0, 10, 5));

	Vector helperOrigin(1, 2, 3);
	group->ApplyHelperOrigin(helperOrigin);
	ExpectNear(group->GetOrigin(), Vector(1, 2, 3));
	ExpectNear(child->GetOrigin(), Vector(0, 10, 5));

	// The bake already set the angles to zero, so this is a pure move: z goes from 3 to 13, and
	// the child follows from 5 to 15. The difference is taken from the baked placement, not from
	// the one before it.
	group->SetOriginAndAngles(Vector(1, 2, 13), QAngle(0, 0, 0));
	ExpectNear(child->GetOrigin(), Vector(0, 10, 15));
}

TEST_F(MapGroupTest, TransformWithTheAnglesFlagTurnsTheGroupToo)
{
	CMapGroup* group = NewGroup("g");
	VMatrix turn;
	VMatrixRotationAboutAxis(turn, Vector(0, 0, 1), 90.0f);
	group->DoTransform(turn, 0);
	EXPECT_NEAR(group->GetAngles().y, 0.0f, 1e-3f);
	// The result is 90 and not 180 degrees because the first call, without the flag, left the
	// angles alone.
	group->DoTransform(turn, 0x40);
	EXPECT_NEAR(group->GetAngles().y, 90.0f, 1e-3f);
}

TEST_F(MapGroupTest, TransformModesAreRefusedWithTheFlagOrWhileTargeted)
{
	CMapGroup* group = NewGroup("g");
	m_pDoc->AddObject(group, nullptr);
	EXPECT_TRUE(group->SupportsTransformMode(0, false));
	EXPECT_FALSE(group->SupportsTransformMode(0, true));
	AddInstance("shows g", group);
	// The number of instances that target the group is invalidated before asking again, so that
	// the answer takes in the instance just added.
	group->InvalidateTargetCounts();
	EXPECT_FALSE(group->SupportsTransformMode(0, false));
}

// Deformation ------------------------------------------------------------------------------------------------------------

TEST_F(MapGroupTest, DeformationModeIgnoresValuesAboveOneAndWalksOnAChange)
{
	CMapGroup* group = NewGroup("g");
	EXPECT_EQ(group->GetDeformationMode(), MAPNODE_DEFORM_CHILDREN);
	// The tree covers each case of the walk: a deformed child directly below the group, one below
	// a node of kind 1, and one below a node of kind 0.
	CTestDeformedNode* deformed = Deformed("mesh", 3, group);
	CTestDeformedNode* passing = Deformed("passes", 1, group);
	CTestDeformedNode* below = Deformed("below", 2, passing);
	CTestDeformedNode* stopper = Deformed("stops", 0, group);
	CTestDeformedNode* hidden = Deformed("hidden", 3, stopper);

	// The value 2 must be dropped and not stored. Had it been stored, going back to 1 would count
	// as a change and invalidate the nodes below, but the counts stay at 0.
	group->SetDeformationMode(2);
	group->SetDeformationMode(1);
	EXPECT_EQ(group->GetDeformationMode(), 1);
	EXPECT_EQ(deformed->m_nInvalidations + below->m_nInvalidations, 0);

	// A real change starts the walk. Kinds 2 and 3 are invalidated, kind 1 is passed through to
	// its children without being invalidated itself, and kind 0 ends its branch, so the hidden
	// node is not reached.
	group->SetDeformationMode(0);
	EXPECT_EQ(group->GetDeformationMode(), 0);
	EXPECT_EQ(deformed->m_nInvalidations, 1);
	EXPECT_EQ(passing->m_nInvalidations, 0);
	EXPECT_EQ(below->m_nInvalidations, 1);
	EXPECT_EQ(hidden->m_nInvalidations, 0);
}

// Merging ----------------------------------------------------------------------------------------------------------------

TEST_F(MapGroupTest, GroupsMergeOnlyWhenTheirChildrenMergePairwise)
{
	// Children are added in the order given, and that order decides which child is paired with
	// which when two groups are compared.
	auto groupOf = [&](std::vector<const char*> childTypes) {
		CMapGroup* group = NewGroup("g");
		for (const char* type : childTypes)
			EXPECT_TRUE(group->AddChild(MakeNode(type, "child")));
		return group;
	};
	// Two empty groups have no pair that could fail, so they merge. Further down, differing child
	// counts are refused, and so is a single pair that does not match, even when the counts agree.
	EXPECT_TRUE(groupOf({})->CanMergeWith(groupOf({})));
	EXPECT_TRUE(groupOf({"CMapGroup", "CMapGroup"})->CanMergeWith(groupOf({"CMapGroup", "CMapGroup"})));
	EXPECT_FALSE(groupOf({"CMapGroup"})->CanMergeWith(groupOf({"CMapGroup", "CMapGroup"})));
	EXPECT_FALSE(groupOf({"CMapGroup", "CMapGroup"})->CanMergeWith(groupOf({"CMapGroup", "CMapTestNode"})));
	EXPECT_FALSE(groupOf({})->CanMergeWith(MakeNode("CMapTestNode", "plain")));
	EXPECT_TRUE(groupOf({})->CanMergeWith(NewGroup("w", "CMapWeightedGroup")));
}

// Weighted groups --------------------------------------------------------------------------------------------------------

TEST_F(MapGroupTest, TheSelectionWeightTruncatesAndClampsNegativeWeights)
{
	auto* weighted = static_cast<CMapWeightedGroup*>(NewGroup("w", "CMapWeightedGroup"));
	EXPECT_FLOAT_EQ(weighted->GetProbability(), 1.0f);
	EXPECT_EQ(weighted->GetDeformationMode(), MAPNODE_DEFORM_CHILDREN);
	// The field is found by its position in the list, and the check of its name guards against a
	// changed order.
	const MapNodePropertyDescriptor_t& field = weighted->GetExtraAttributeList()->m_pDescriptors[0];
	EXPECT_STREQ(field.m_pszName, "Selection Weight");
	EXPECT_EQ(field.m_EditorInfo.m_nVariableType, 4);

	struct Case_t
	{
		int32 m_nWritten;
		float m_flProbability;
	};
	for (const Case_t& c : {Case_t{3, 3.0f}, Case_t{-2, 0.0f}, Case_t{0, 0.0f}})
	{
		// The setter reads an int32 although the probability is stored as a float: 3 becomes 3.0,
		// and -2 is raised to 0.
		EXPECT_TRUE(field.m_pfnSet(weighted, &c.m_nWritten));
		EXPECT_FLOAT_EQ(weighted->GetProbability(), c.m_flProbability) << c.m_nWritten;
	}
	weighted->SetProbability(2.75f);
	int32 read = 0;
	EXPECT_TRUE(field.m_pfnGet(weighted, &read));
	// Reading cuts 2.75 down to 2, but only in the value handed out; the stored attribute keeps
	// its fraction.
	EXPECT_EQ(read, 2);
	EXPECT_FLOAT_EQ(weighted->GetValue<float>("probability"), 2.75f);

	const int32 value = 5;
	// The setter refuses a node that is not a weighted group, and the getter refuses a null output
	// pointer.
	EXPECT_FALSE(field.m_pfnSet(NewGroup("plain"), &value));
	EXPECT_FALSE(field.m_pfnGet(weighted, nullptr));
}

TEST_F(MapGroupTest, AStoredProbabilityOutsideTheWholeNumbersReadsAsTheNearestWeight)
{
	// A file may hold any float as the probability: the weight shown is the nearest whole number the field can hold,
	// and no number at all reads as 0.
	struct StoredProbability_t
	{
		float m_flStored;
		int32 m_nWeight;
	};
	// Converting a float outside the int32 range is undefined in C++, so the getter has to check
	// the range first. 2147483648.0f is just one above the largest int32. Values in range are cut
	// toward zero, so -3.5 gives -3.
	const StoredProbability_t cases[] = {
		{1e30f, 2147483647},
		{std::numeric_limits<float>::infinity(), 2147483647},
		{2147483648.0f, 2147483647},
		{-1e30f, -2147483647 - 1},
		{-std::numeric_limits<float>::infinity(), -2147483647 - 1},
		{std::numeric_limits<float>::quiet_NaN(), 0},
		{-3.5f, -3},
		{16777216.0f, 16777216},
	};
	auto* weighted = static_cast<CMapWeightedGroup*>(NewGroup("w", "CMapWeightedGroup"));
	const MapNodePropertyDescriptor_t& field = weighted->GetExtraAttributeList()->m_pDescriptors[0];
	for (const StoredProbability_t& c : cases)
	{
		// Written straight to the attribute, since the field's setter takes only whole numbers and
		// raises negative ones to 0. Reading has no such floor, which is why negative weights
		// appear in the table.
		weighted->SetValue<float>("probability", c.m_flStored);
		// A start value that no case expects, so a getter that reports success without writing
		// anything fails the next check.
		int32 read = 12345;
		EXPECT_TRUE(field.m_pfnGet(weighted, &read));
		EXPECT_EQ(read, c.m_nWeight) << c.m_flStored;
	}
}

TEST_F(MapGroupTest, AnOldIntegerSelectionWeightBecomesTheProbability)
{
	auto* weighted = static_cast<CMapWeightedGroup*>(NewGroup("w", "CMapWeightedGroup"));
	weighted->SetValue<int>("selectionWeight", 3);
	// Resolve moves the old integer into the probability and removes the old attribute, so it is
	// not converted a second time.
	weighted->Resolve();
	EXPECT_FLOAT_EQ(weighted->GetProbability(), 3.0f);
	EXPECT_EQ(weighted->CDmElement::FindAttribute("selectionWeight"), nullptr);

	// Any other kind of value stays as it is.
	auto* other = static_cast<CMapWeightedGroup*>(NewGroup("w2", "CMapWeightedGroup"));
	other->SetValue("selectionWeight", "3");
	other->Resolve();
	EXPECT_FLOAT_EQ(other->GetProbability(), 1.0f);
	EXPECT_NE(other->CDmElement::FindAttribute("selectionWeight"), nullptr);
}

TEST_F(MapGroupTest, CopyingTakesTheProbabilityOnlyFromWeightedGroups)
{
	auto* source = static_cast<CMapWeightedGroup*>(NewGroup("source", "CMapWeightedGroup"));
	source->SetProbability(4.0f);
	auto* copy = static_cast<CMapWeightedGroup*>(NewGroup("copy", "CMapWeightedGroup"));
	copy->CopyFrom(source, 0);
	EXPECT_FLOAT_EQ(copy->GetProbability(), 4.0f);
	// A plain group has no probability to give, so the copy keeps its 4 and does not fall back to
	// the default of 1.
	copy->CopyFrom(NewGroup("plain"), 0);
	EXPECT_FLOAT_EQ(copy->GetProbability(), 4.0f);
}

TEST_F(MapGroupTest, TheDeformationModeIsOfferedOnlyWhereLatticeDeformersAreOn)
{
	CMapGroup* group = NewGroup("g");
	IBaseToolAttr* mode = group->FindToolAttribute("deformationMode");
	ASSERT_NE(mode, nullptr);
	const HToolAttrTableInstance instance = group->GetToolAttrTableInstance();
	CEditorGameConfig config;
	SetActiveGameConfig(&config);
	EXPECT_TRUE(mode->IsHiddenByDefault(instance));
	// The active config is held by pointer, so changing the local object is enough for the next
	// query to see it.
	config.m_bLatticeDeformerEnabled = true;
	EXPECT_FALSE(mode->IsHiddenByDefault(instance));
	// Must come before the local config goes out of scope, or the active config would point to a
	// destroyed object.
	SetActiveGameConfig(nullptr);

	// Written through the attribute, the mode takes the setter's rules.
	EXPECT_TRUE(group->SetAttributeValueFromString("deformationMode", "0"));
	EXPECT_EQ(group->GetDeformationMode(), 0);
	CUtlString text;
	EXPECT_TRUE(group->GetAttributeValueAsString("name", &text));
	EXPECT_STREQ(text.Get(), "g");
}
