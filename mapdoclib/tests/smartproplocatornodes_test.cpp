// Locator children of a smart prop in a document: made for the locators its evaluation reports, moved by the
// designer and written back so that the next evaluation keeps them there, clamped into a sizer's limits, and removed
// when the definition no longer reports them.
#include "smartproptestsupport.h"

#include <mapdoclib/nodes/mapnodeevents.h>
#include <mapdoclib/smartprop/mapsmartpropinstance.h>
#include <mapdoclib/smartprop/mapsmartpropservices.h>
#include <mapdoclib/transform/mapsmartproplocator.h>


#include <map>
#include <string>

namespace
{
// A crate with a movable handle 8 units out on x and a sizer whose maximum x starts at 5, limited to 0..10.
constexpr const char kSmartPropLocNodesDefinition[] = R"(<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->
{
	m_nContentVersion = 2
	m_Variables =
	[
		{ _class = "CSmartPropVariable_Float" m_nElementID = 10 m_VariableName = "width" m_DefaultValue = 0.0 },
	]
	m_Children =
	[
		{
			_class = "CSmartPropElement_Model"
			m_nElementID = 1
			m_sModelName = "models/props/crate.zmdl"
			m_Modifiers =
			[
				{ _class = "CSmartPropOperation_CreateLocator" m_nElementID = 2 m_LocatorName = "Handle" m_vOffset = [ 8.0, 0.0, 0.0 ] },
				{ _class = "CSmartPropOperation_CreateSizer" m_nElementID = 3 m_Name = "Size" m_OutputVariableMaxX = "width" m_flInitialMaxX = 5.0 m_flConstraintMinX = 0.0 m_flConstraintMaxX = 10.0 },
			]
		},
	]
}
)";

// The stored adjustment of a locator, found through the configuration's path index (which must see the settings the
// last evaluation appended).
const SmartPropLocatorConfig_t* SmartPropLocNodesStored(CMapSmartProp* node, const SmartPropElementPath_t& path,
	const char* name)
{
	return node->GetConfiguration().FindLocatorConfig(path, name);
}

std::map<std::string, CMapSmartPropLocator*> SmartPropLocNodesChildren(CMapSmartProp* node)
{
	std::map<std::string, CMapSmartPropLocator*> children;
	for (int32 i = 0; i < node->GetChildCount(); ++i)
	{
		CMapNode* child = node->GetChild(i);
		if (child && child->IsKindOfMapClass("CMapSmartPropLocator"))
		{
			auto* locator = static_cast<CMapSmartPropLocator*>(child);
			children[locator->GetIdentity().m_Name.Get()] = locator;
		}
	}
	return children;
}
} // namespace

class SmartPropLocatorNodesTest : public SmartPropDocTest
{
protected:

	CMapSmartProp* AddLocatorProp()
	{
		NewDocument();
		m_Files.Set("smartprops/handles.zsmart", kSmartPropLocNodesDefinition);
		CMapSmartProp* node = AddSmartProp("handles", "smartprops/handles.zsmart");
		if (node)
			node->SetOriginValue(Vector(100, 0, 0));
		RunProceduralPass();
		return node;
	}
};

TEST_F(SmartPropLocatorNodesTest, ChildrenAreMadeForReportedLocators)
{
	CMapSmartProp* node = AddLocatorProp();
	ASSERT_NE(node, nullptr);
	auto children = SmartPropLocNodesChildren(node);
	ASSERT_EQ(children.size(), 2u);
	CMapSmartPropLocator* handle = children["Handle"];
	CMapSmartPropLocator* size = children["Size"];
	ASSERT_TRUE(handle && size);
	EXPECT_EQ(handle->GetLocatorType(), SMARTPROPLOCATOR_TYPE_LOCATOR);
	EXPECT_EQ(size->GetLocatorType(), SMARTPROPLOCATOR_TYPE_SIZER);
	// The handle's frame: the node's origin, then the offset.
	EXPECT_NEAR(handle->GetOriginValue().x, 108.0f, 1e-3f);
	EXPECT_FLOAT_EQ(size->GetExtentsMax().x, 5.0f);
	EXPECT_FLOAT_EQ(size->GetLimitMin(), 0.0f);
	EXPECT_FLOAT_EQ(size->GetLimitMax(), 10.0f);

	// A second pass keeps the same children.
	node->RequestUpdate(MAPSMARTPROP_UPDATE_FULL);
	RunProceduralPass();
	auto again = SmartPropLocNodesChildren(node);
	EXPECT_EQ(again["Handle"], handle);
	EXPECT_EQ(again.size(), 2u);
}

TEST_F(SmartPropLocatorNodesTest, AMovedChildIsWrittenBackAndStaysAfterReevaluation)
{
	CMapSmartProp* node = AddLocatorProp();
	ASSERT_NE(node, nullptr);
	CMapSmartPropLocator* handle = SmartPropLocNodesChildren(node)["Handle"];
	ASSERT_NE(handle, nullptr);
	handle->SetOriginValue(Vector(108, 20, 0));
	handle->PostUpdate(MAPNODE_NOTIFY_CHANGED);
	const SmartPropLocatorConfig_t* stored =
		SmartPropLocNodesStored(node, handle->GetIdentity().m_ElementPath, "handle");
	ASSERT_NE(stored, nullptr);
	EXPECT_NEAR(stored->m_DeltaTransform.m_vPosition.y, 20.0f, 1e-3f);
	EXPECT_NE(node->GetUpdateFlags() & MAPSMARTPROP_UPDATE_FULL, 0u);

	RunProceduralPass();
	EXPECT_EQ(SmartPropLocNodesChildren(node)["Handle"], handle);
	EXPECT_NEAR(handle->GetOriginValue().x, 108.0f, 1e-3f);
	EXPECT_NEAR(handle->GetOriginValue().y, 20.0f, 1e-3f);
}

TEST_F(SmartPropLocatorNodesTest, ASizerCornerBeyondItsLimitIsShownAtTheLimit)
{
	CMapSmartProp* node = AddLocatorProp();
	ASSERT_NE(node, nullptr);
	CMapSmartPropLocator* size = SmartPropLocNodesChildren(node)["Size"];
	ASSERT_NE(size, nullptr);
	size->SetExtentsMax(Vector(12, 0, 0));
	size->PostUpdate(MAPNODE_NOTIFY_CHANGED);
	const SmartPropLocatorConfig_t* stored =
		SmartPropLocNodesStored(node, size->GetIdentity().m_ElementPath, "Size");
	ASSERT_NE(stored, nullptr);
	EXPECT_FLOAT_EQ(stored->m_vDeltaMax.x, 7.0f);

	RunProceduralPass();
	EXPECT_FLOAT_EQ(size->GetExtentsMax().x, 10.0f);
}

TEST_F(SmartPropLocatorNodesTest, ChildrenGoWhenTheDefinitionNoLongerReportsThem)
{
	CMapSmartProp* node = AddLocatorProp();
	ASSERT_NE(node, nullptr);
	ASSERT_EQ(SmartPropLocNodesChildren(node).size(), 2u);
	node->SetSmartPropFilename("smartprops/crates.zsmart");
	RunProceduralPass();
	EXPECT_TRUE(SmartPropLocNodesChildren(node).empty());
}

TEST_F(SmartPropLocatorNodesTest, RemovingAChildOrItsDeltaForgetsTheStoredAdjustment)
{
	CMapSmartProp* node = AddLocatorProp();
	ASSERT_NE(node, nullptr);
	CMapSmartPropLocator* handle = SmartPropLocNodesChildren(node)["Handle"];
	ASSERT_NE(handle, nullptr);
	const SmartPropElementPath_t path = handle->GetIdentity().m_ElementPath;
	ASSERT_NE(SmartPropLocNodesStored(node, path, "Handle"), nullptr);
	RunProceduralPass();
	EXPECT_TRUE(node->RemoveLocatorDelta(handle));
	EXPECT_EQ(SmartPropLocNodesStored(node, path, "Handle"), nullptr);
	// Nothing left to forget.
	EXPECT_FALSE(node->RemoveLocatorDelta(handle));
	EXPECT_FALSE(node->RemoveLocatorDelta(nullptr));
}

// A child taken out of the document right after the evaluation that made its element's settings forgets them too.
TEST_F(SmartPropLocatorNodesTest, AChildRemovedFromTheDocumentForgetsItsAdjustment)
{
	CMapSmartProp* node = AddLocatorProp();
	ASSERT_NE(node, nullptr);
	CMapSmartPropLocator* handle = SmartPropLocNodesChildren(node)["Handle"];
	ASSERT_NE(handle, nullptr);
	const SmartPropElementPath_t path = handle->GetIdentity().m_ElementPath;
	ASSERT_NE(SmartPropLocNodesStored(node, path, "Handle"), nullptr);
	m_pDoc->RemoveObject(handle, MAPDOC_REMOVE_DEFAULT);
	EXPECT_EQ(SmartPropLocNodesStored(node, path, "Handle"), nullptr);
	EXPECT_NE(node->GetUpdateFlags() & MAPSMARTPROP_UPDATE_FULL, 0u);
}

// The node's scale is the evaluation's, not its matrix's: a handle 8 out on x of a node scaled 2 is shown 16 out, and
// moving it writes back a delta in the record's own (scaled) units, so it stays where it was put.
TEST_F(SmartPropLocatorNodesTest, AScaledNodeShowsAndWritesBackItsHandlesWhereTheyAre)
{
	NewDocument();
	m_Files.Set("smartprops/handles.zsmart", kSmartPropLocNodesDefinition);
	CMapSmartProp* node = AddSmartProp("handles", "smartprops/handles.zsmart");
	ASSERT_NE(node, nullptr);
	node->SetOriginValue(Vector(100, 0, 0));
	node->SetScales(Vector(2, 2, 2));
	RunProceduralPass();
	CMapSmartPropLocator* handle = SmartPropLocNodesChildren(node)["Handle"];
	ASSERT_NE(handle, nullptr);
	EXPECT_NEAR(handle->GetOriginValue().x, 116.0f, 1e-3f);
	EXPECT_NEAR(handle->GetOriginValue().y, 0.0f, 1e-3f);

	handle->SetOriginValue(Vector(116, 20, 0));
	handle->PostUpdate(MAPNODE_NOTIFY_CHANGED);
	RunProceduralPass();
	ASSERT_EQ(SmartPropLocNodesChildren(node)["Handle"], handle);
	EXPECT_NEAR(handle->GetOriginValue().x, 116.0f, 1e-3f);
	EXPECT_NEAR(handle->GetOriginValue().y, 20.0f, 1e-3f);
}

TEST(SmartPropNodeServices, ModelRecordsAreFoundByNameTokenAndType)
{
	SmartPropModelVertexData_t crate, barrel, crateMaterial;
	crate.m_ModelName.SetName("models/props/crate.zmdl");
	barrel.m_ModelName.SetName("models/props/barrel.zmdl");
	crateMaterial.m_ModelName.SetName("models/props/crate.zmat");
	CUtlVector<SmartPropModelVertexData_t*> list;
	CResourceNameTyped wanted;
	wanted.SetName("MODELS/props/Crate.zmdl");
	EXPECT_EQ(CMapSmartProp::FindModelRecordIndex(list, wanted), -1);
	list.AddToTail(&crateMaterial);
	list.AddToTail(nullptr);
	list.AddToTail(&barrel);
	list.AddToTail(&crate);
	list.AddToTail(&crate);
	EXPECT_EQ(CMapSmartProp::FindModelRecordIndex(list, wanted), 3);
	wanted.SetName("models/props/stool.zmdl");
	EXPECT_EQ(CMapSmartProp::FindModelRecordIndex(list, wanted), -1);
}

TEST(SmartPropNodeServices, MergingKeepsTheFirstRecordOfEachPathAndModel)
{
	SmartPropElementPath_t one, two;
	one.AddToTail(1);
	two.AddToTail(1);
	two.AddToTail(2);
	CUtlVector<SmartPropPathModelRecord_t> list;
	const auto add = [&list](const SmartPropElementPath_t& path, const char* model) {
		SmartPropPathModelRecord_t& record = list[list.AddToTail()];
		record.m_ElementPath = path;
		record.m_ModelName = model;
	};
	add(one, "models/crate.zmdl");
	add(one, "MODELS/Crate.zmdl");
	add(two, "models/crate.zmdl");
	add(one, "models/barrel.zmdl");
	CSmartPropPathModelRecordSet set;
	CMapSmartProp::MergeRecordsIntoSet(list, set);
	EXPECT_EQ(set.Count(), 3);
	EXPECT_EQ(set.Find(list[1]), &list[0]);
	EXPECT_EQ(set.Find(list[2]), &list[2]);
	// Merging again adds nothing.
	CMapSmartProp::MergeRecordsIntoSet(list, set);
	EXPECT_EQ(set.Count(), 3);
}
