// Markup attributes of nodes reaching smart-prop evaluation: the scopes a node hands the evaluation (its own, its
// ancestors', its instances'), how they combine, and a smart prop whose parts follow them; and the queries on where
// a node is shown (in an instance's map, render items per placement).
#include "smartproptestsupport.h"

#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <smartprops/evaluatedattribute.h>
#include <smartprops/smartpropattributetable.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <toolrenderutils/toolrenderitem.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
// One model per level the integer variable "Count" reaches: its value is the number of parts.
constexpr const char kCountedDefinition[] = R"(<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->
{
	m_nContentVersion = 2
	m_Variables =
	[
		{ _class = "CSmartPropVariable_Int" m_nElementID = 10 m_VariableName = "Count" m_DefaultValue = 0 },
	]
	m_Children =
	[
		{ _class = "CSmartPropElement_Model" m_nElementID = 1 m_bEnabled = { m_Expression = "Count > 0" } m_sModelName = "models/props/crate.zmdl" },
		{ _class = "CSmartPropElement_Model" m_nElementID = 2 m_bEnabled = { m_Expression = "Count > 1" } m_sModelName = "models/props/crate.zmdl" },
		{ _class = "CSmartPropElement_Model" m_nElementID = 3 m_bEnabled = { m_Expression = "Count > 2" } m_sModelName = "models/props/crate.zmdl" },
	]
}
)";

// Builds a table of integer attributes from name and value pairs. Values pass through a KeyValues3
// because the table stores typed data together with a data type.
CSmartPropAttributeTable Markup(std::initializer_list<std::pair<const char*, int32>> values)
{
	CSmartPropAttributeTable table;
	for (const auto& [name, value] : values)
	{
		KeyValues3 data;
		data.SetInt(value);
		table.SetValue(name, SMARTPROP_DATATYPE_INTEGER, data);
	}
	return table;
}

// What the evaluation reads for a name after the node handed its scopes: -1 when the name is missing.
int64 ScopedValue(const CMapNode* node, int32 mode, const CMapInstancePath* path, const char* name,
	int32* scopes = nullptr)
{
	// The context is new for each call, so the scope count and the value found come from this one
	// collection and not from an earlier case.
	CSmartPropEvaluationContext context(nullptr, nullptr, nullptr);
	CMapNode::CollectAttributeScopes(node, mode, path, &context);
	if (scopes)
		*scopes = context.GetAttributeScopeCount();
	const CSmartPropAttributeTable* table = context.GetAttributeTable();
	const SmartPropAttributeValue_t value = table ? table->FindValue(name) : SmartPropAttributeValue_t();
	// A missing table, an unknown name and a value without data all end as -1. Expected values in
	// the tests are therefore zero or more.
	return value.m_DataType != SMARTPROP_DATATYPE_INVALID && value.m_pData ? value.m_pData->GetInt(-1) : -1;
}

class MapNodeAttributeScopesTest : public SmartPropDocTest
{
protected:
	void SetUp() override
	{
		// The base setup runs first, then the document is made. The definition is registered
		// before any test adds a smart prop that names it.
		SmartPropDocTest::SetUp();
		NewDocument();
		m_Files.Set("smartprops/counted.zsmart", kCountedDefinition);
	}
	CMapInstance* AddInstance(const char* name, CMapNode* target, CMapNode* parent = nullptr)
	{
		auto* instance = static_cast<CMapInstance*>(MakeNode("CMapInstance", name));
		// The target is set before the instance enters the document. A null target is allowed and
		// gives an instance that shows nothing.
		instance->SetTarget(target);
		m_pDoc->AddObject(instance, parent);
		return instance;
	}
};

TEST_F(MapNodeAttributeScopesTest, TheNodesOwnComeFirstAncestorsFillInAndInstancesSet)
{
	CMapNode* outer = AddNode("outer");
	CMapNode* group = AddNode("group", outer);
	CMapNode* leaf = AddNode("leaf", group);
	CMapNode* bare = AddNode("bare", group);
	outer->SetMarkupAttributeTable(Markup({{"Count", 5}, {"Depth", 9}}));
	group->SetMarkupAttributeTable(Markup({{"Count", 4}}));
	leaf->SetMarkupAttributeTable(Markup({{"Count", 1}}));
	CMapInstance* near = AddInstance("near", nullptr);
	near->SetMarkupAttributeTable(Markup({{"Count", 7}}));
	CMapInstance* far = AddInstance("far", nullptr);
	far->SetMarkupAttributeTable(Markup({{"Depth", 2}}));
	CMapInstancePath path;
	// The path runs from far to near. The two set different names, Depth and Count, so the cases
	// below do not depend on which of them would win for a shared name.
	path.AddToTail(far);
	path.AddToTail(near);

	struct Case_t
	{
		const char* m_pWhat;
		const CMapNode* m_pNode;
		int32 m_nMode;
		const CMapInstancePath* m_pPath;
		const char* m_pName;
		int64 m_nExpected;
	};
	const Case_t cases[] = {
		{"its own value: no ancestor replaces it", leaf, 1, nullptr, "Count", 1},
		{"a name it lacks comes from the nearest ancestor that has it", leaf, 1, nullptr, "Depth", 9},
		{"the parent before the grandparent", bare, 1, nullptr, "Count", 4},
		{"mode 0 reads no ancestor", bare, 0, nullptr, "Count", -1},
		{"an instance of the path sets its names", leaf, 1, &path, "Count", 7},
		{"over the ancestors too", leaf, 1, &path, "Depth", 2},
		{"instances in mode 0", bare, 0, &path, "Count", 7},
	};
	// For leaf without a path, Count is its own 1, while Depth skips group, which lacks it, and
	// comes from outer as 9. With the path, near turns Count into 7 and far turns Depth into 2.
	// Ancestors only fill gaps, whereas instances overwrite.
	for (const Case_t& c : cases)
		EXPECT_EQ(ScopedValue(c.m_pNode, c.m_nMode, c.m_pPath, c.m_pName), c.m_nExpected) << c.m_pWhat;

	// world, outer, group and leaf itself, then the two instances.
	int32 scopes = 0;
	ScopedValue(leaf, 1, &path, "Count", &scopes);
	EXPECT_EQ(scopes, 1 + 3 + 2);
	ScopedValue(leaf, 0, nullptr, "Count", &scopes);
	EXPECT_EQ(scopes, 1) << "a node without markup still gives its (empty) scope";
}

TEST_F(MapNodeAttributeScopesTest, TheMarkupRecordKeepsTheTablesStoredForm)
{
	CMapNode* node = AddNode("node");
	CSmartPropAttributeTable read;
	node->GetMarkupAttributeTable(&read);
	EXPECT_TRUE(read.IsEmpty()) << "no record";
	node->SetMarkupAttributeTable(Markup({{"Count", 3}, {"Depth", 4}}));
	ASSERT_NE(node->GetMarkupAttributes(), nullptr);
	EXPECT_NE(node->GetMarkupAttributes()->FindMemberNoHint("m_Attributes"), nullptr);
	node->GetMarkupAttributeTable(&read);
	ASSERT_EQ(read.Count(), 2);
	EXPECT_EQ(read.FindValue("depth").m_pData->GetInt(), 4) << "names are found without regard to case";
	node->SetMarkupAttributeTable(CSmartPropAttributeTable());
	// The record itself still exists, so the pointer may be used here; only its members are gone.
	EXPECT_EQ(node->GetMarkupAttributes()->GetMemberCount(), 0) << "an empty table leaves nothing to save";
}

TEST_F(MapNodeAttributeScopesTest, ASmartPropsPartsFollowItsMarkupItsParentsAndItsInstances)
{
	CMapNode* target = AddNode("target");
	CMapSmartProp* prop = AddSmartProp("counted", "smartprops/counted.zsmart", target);
	ASSERT_NE(prop, nullptr);
	RunProceduralPass();
	ASSERT_GT(prop->GetInstanceCount(), 0);
	// A missing instance gives -1, so it fails the check and is not mistaken for an instance with
	// no parts.
	EXPECT_EQ(prop->GetOwnInstance() ? prop->GetOwnInstance()->GetPartCount() : -1, 0) << "no markup: Count is 0";

	// Count 2 satisfies "Count > 0" and "Count > 1" but not "Count > 2", so two of the three
	// models are enabled.
	target->SetMarkupAttributeTable(Markup({{"Count", 2}}));
	// The prop gets markup without Count. Having a scope of its own must not hide the value that
	// its parent supplies.
	prop->SetMarkupAttributeTable(Markup({{"Other", 1}}));
	// The request only asks for an update; the pass that follows evaluates the prop again. The
	// instance is fetched anew afterwards, as it may have been replaced.
	prop->RequestUpdate(MAPSMARTPROP_UPDATE_FULL);
	RunProceduralPass();
	ASSERT_NE(prop->GetOwnInstance(), nullptr);
	EXPECT_EQ(prop->GetOwnInstance()->GetPartCount(), 2) << "the parent's value reaches the variable";

	CMapInstance* shown = AddInstance("shown", target);
	shown->SetMarkupAttributeTable(Markup({{"Count", 3}}));
	// The map instance was added after the prop had built its placements, so they are rebuilt
	// first. Otherwise InstanceFor may have nothing for the new path.
	prop->RebuildInstances();
	prop->RequestUpdate(MAPSMARTPROP_UPDATE_FULL);
	RunProceduralPass();
	CMapInstancePath through;
	through.AddToTail(shown);
	CMapSmartPropInstance* placed = prop->InstanceFor(through);
	ASSERT_NE(placed, nullptr);
	// Count is 2 from the parent and 3 from the instance, and the instance overwrites it, so all
	// three conditions hold.
	EXPECT_EQ(placed->GetPartCount(), 3) << "seen through the instance, its value wins";
}

TEST_F(MapNodeAttributeScopesTest, ANodeIsInTheMapOfTheInstancesThatShowIt)
{
	// world > {outerMap > {mid (shows innerMap)}, innerMap > group > leaf, outer (shows outerMap), other}
	CMapNode* outerMap = AddNode("outerMap");
	CMapNode* innerMap = AddNode("innerMap");
	CMapNode* group = AddNode("group", innerMap);
	CMapNode* leaf = AddNode("leaf", group);
	CMapInstance* mid = AddInstance("mid", innerMap, outerMap);
	CMapInstance* outer = AddInstance("outer", outerMap);
	CMapInstance* empty = AddInstance("empty", nullptr);
	CMapNode* plain = AddNode("plain");
	struct Case_t
	{
		const char* m_pWhat;
		const CMapNode* m_pNode;
		const CMapNode* m_pInstance;
		bool m_bNested;
		bool m_bExpected;
	};
	const Case_t cases[] = {
		{"in the map the instance shows", leaf, mid, false, true},
		{"the target root itself", innerMap, mid, false, true},
		{"another map's root stops the walk", leaf, outer, false, false},
		{"nested: followed through the instance that shows it", leaf, outer, true, true},
		{"the instance itself lies in the outer map", mid, outer, false, true},
		{"a node outside every instance's map", plain, outer, true, false},
		{"an instance that shows nothing", leaf, empty, true, false},
		{"a node that is no instance", leaf, group, true, false},
	};
	// For the nested case, the walk from leaf climbs through group to innerMap, which outer does
	// not show. It goes on from mid, the instance that shows innerMap, and mid lies in outerMap,
	// the target of outer. Without nesting it stops at innerMap and the answer is false.
	for (const Case_t& c : cases)
		EXPECT_EQ(CMapNode::IsInInstanceTarget(c.m_pNode, c.m_pInstance, c.m_bNested), c.m_bExpected) << c.m_pWhat;
}

TEST_F(MapNodeAttributeScopesTest, RenderItemsAreOnePerPlacementAndSurplusItemsGo)
{
	CMapNode* target = AddNode("target");
	CMapNode* leaf = AddNode("leaf", target);
	CMapInstance* first = AddInstance("first", target);
	first->SetOrigin(Vector(100, 0, 0));
	AddInstance("second", target);

	CUtlVector<ToolRenderItem_t> items;
	// The list starts longer than needed, so the call has to shorten it from five to two and not
	// merely fill it.
	for (int i = 0; i < 5; ++i)
		items.AddToTail();
	ToolRenderOverride_t settings;
	CMapNode::GatherInstanceRenderItems(leaf, m_pDoc.get(), &items, &settings, 0);
	CUtlVector<CMapInstancePath> paths;
	CMapNode::GetInstancePaths(leaf, &paths, 0);
	ASSERT_EQ(paths.Count(), 2);
	ASSERT_EQ(items.Count(), 2) << "the three surplus items are released";
	for (int i = 0; i < 2; ++i)
	{
		// Items and paths are compared index by index, so the items must keep the order in which
		// GetInstancePaths lists the placements.
		CMapNodeIdPath expected;
		paths[i].BuildNodeIdPath(leaf, expected);
		EXPECT_TRUE(items[i].m_Path == expected) << i;
		EXPECT_EQ(items[i].m_pOverride, &settings);
		EXPECT_EQ(items[i].m_bOnPartialUpdates, 0) << "a placement through an instance";
		matrix3x4_t transform;
		paths[i].GetTransform(transform);
		// Row 0, column 3 is the x translation. Only the first instance is moved, to x = 100, so
		// items in swapped order would not match.
		EXPECT_EQ(items[i].m_Transform[0][3], transform[0][3]);
	}

	// The list still holds the two items from the call above. The early way out has to empty it,
	// or stale placements would go on being drawn.
	CMapNode::GatherInstanceRenderItems(leaf, nullptr, &items, &settings, 0);
	EXPECT_EQ(items.Count(), 0) << "without a document nothing is drawn";
}
} // namespace
