// The node base passes two things on to its helpers: the notice that its children changed, and the asset collection,
// so that what a helper uses (a model's materials) is saved with the map.
#include "mapdoctestsupport.h"

#include <mapdoclib/document/mapassetreferences.h>
#include <mapdoclib/document/mapresourcetable.h>
#include <mapdoclib/entities/basehelper.h>

namespace nodebasehooks_test
{
// Counts the children notices it hears and offers one named asset of its own.
class CNodeBaseHooksProbeHelper final : public CBaseHelper
{
public:
	void* GetManipulatorTarget() override { return nullptr; }
	void OnChildrenChanged() override { ++m_nChildrenChanged; }
	void CollectAssetReferences(MapAssetReferenceList_t* collector) override
	{
		if (collector && collector->m_pTable)
			collector->m_pTable->RegisterNamedReference("material", "helper_stone");
	}

	int m_nChildrenChanged = 0;
};

class NodeBaseHooksTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
	}
	CNodeBaseHooksProbeHelper* AttachProbe(CMapNode* node)
	{
		auto* helper = new CNodeBaseHooksProbeHelper;
		CBaseHelper* list[] = {helper};
		node->AddHelpers(list, 1, m_pDoc.get());
		return helper;
	}
};

// Node classes that keep the base handling under their own: a plain node, one that re-deforms its children and an
// entity-like node.
const char* const g_NodeBaseHooksTypes[] = {"CMapTestNode", "CMapDeformer", "CMapEntity"};

TEST_F(NodeBaseHooksTest, HelpersHearWhenAChildIsAddedOrRemoved)
{
	for (const char* type : g_NodeBaseHooksTypes)
	{
		SCOPED_TRACE(type);
		CMapNode* first = AddNode("first", nullptr, type);
		CMapNode* second = AddNode("second", nullptr, type);
		ASSERT_NE(first, nullptr);
		ASSERT_NE(second, nullptr);
		CNodeBaseHooksProbeHelper* firstProbe = AttachProbe(first);
		CNodeBaseHooksProbeHelper* secondProbe = AttachProbe(second);

		CMapNode* child = AddNode("child", first);
		ASSERT_EQ(child->GetParent(), first);
		EXPECT_EQ(firstProbe->m_nChildrenChanged, 1) << "the new parent's helpers hear of the added child";
		EXPECT_EQ(secondProbe->m_nChildrenChanged, 0);

		// A move is a removal from one parent and an addition to the other: each side hears exactly once.
		child->SetParent(second);
		ASSERT_EQ(child->GetParent(), second);
		EXPECT_EQ(firstProbe->m_nChildrenChanged, 2) << "the old parent's helpers hear of the removed child";
		EXPECT_EQ(secondProbe->m_nChildrenChanged, 1);

		child->SetParent(nullptr);
		EXPECT_EQ(secondProbe->m_nChildrenChanged, 2);
		EXPECT_EQ(firstProbe->m_nChildrenChanged, 2) << "a parent the child has left hears nothing more";
	}
}

TEST_F(NodeBaseHooksTest, HelperAssetsReachTheTableOnceThroughEveryNodeClass)
{
	for (const char* type : g_NodeBaseHooksTypes)
	{
		SCOPED_TRACE(type);
		CMapNode* node = AddNode("owner", nullptr, type);
		ASSERT_NE(node, nullptr);

		CMapResourceRegistrationTable bare(1);
		node->RegisterResources(&bare);
		EXPECT_EQ(bare.GetNamedReferenceUses("material", "helper_stone"), 0);

		AttachProbe(node);
		AttachProbe(node);
		CMapResourceRegistrationTable table(1);
		node->RegisterResources(&table);
		EXPECT_EQ(table.GetNamedReferenceUses("material", "helper_stone"), 2)
			<< "each helper's offer arrives once, whatever the class adds after the base";
		// No table: the helpers are still asked and must not fail.
		MapAssetReferenceList_t empty;
		node->CollectAssetReferences(&empty);
	}
}
} // namespace nodebasehooks_test
