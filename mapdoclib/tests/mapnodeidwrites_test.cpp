// A node's id and reference id written through the node land in that node's own element attributes: the element reads
// them back, an undo takes them back, and a copy made of a node writes its own attributes, never the original's.
#include "mapnodetestfixture.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmattribute.h>

#include <string>
#include <vector>

namespace nodeidwritestest
{
int32 IdAttributeOf(CMapNode* node)
{
	const CDmAttribute* a = static_cast<CDmElement*>(node)->CDmElement::FindAttribute("nodeID");
	return a ? a->GetValue<int>() : -100;
}

uint64 ReferenceAttributeOf(CMapNode* node)
{
	const CDmAttribute* a = static_cast<CDmElement*>(node)->CDmElement::FindAttribute("referenceID");
	return a ? a->GetValue<uint64>() : ~0ull;
}
} // namespace nodeidwritestest

TEST_F(MapNodeTest, IdWritesGoToTheNodesOwnAttributesAndAreUndone)
{
	using namespace nodeidwritestest;
	// Classes that bind the node attributes in constructions of their own, and a copy of a node already given ids.
	CMapNode* original =
		g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement("CMapEntityIONode", "original", m_hFile));
	ASSERT_NE(original, nullptr);
	original->SetNodeIDUnlessInWorld(7);
	original->SetReferenceID(0x7007);
	struct Case_t
	{
		std::string m_Name;
		CMapNode* m_pNode;
	};
	std::vector<Case_t> cases = {
		{"plain node", NewNode("plain")},
		{"entity", g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement("CMapEntityIONode", "entity", m_hFile))},
		{"group", g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement("CMapGroup", "group", m_hFile))},
		{"copy of a node", CMapNode::CreateNodeOfSameClass(original, 0)},
	};
	// The nodes lie in no world: an undo's orphan check would free them once only its records had held them. A strong
	// reference keeps each one, as a file root would.
	for (CMapNode* node : {original, cases[0].m_pNode, cases[1].m_pNode, cases[2].m_pNode, cases[3].m_pNode})
	{
		ASSERT_NE(node, nullptr);
		AddElementReference(node->GetHandle(), DM_REFERENCE_STRONG);
	}
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_Name);
		CMapNode* node = c.m_pNode;
		ASSERT_NE(g_pDataModel->GetElement(node->GetHandle()), nullptr);
		node->SetNodeIDUnlessInWorld(31);
		node->SetReferenceID(0x3131);
		g_pDataModel->SetUndoEnabled(true);
		g_pDataModel->PushUndo("ids", "ids");
		node->SetNodeIDUnlessInWorld(40);
		node->SetReferenceID(0x4040);
		g_pDataModel->PopUndo();
		g_pDataModel->SetUndoEnabled(false);
		EXPECT_EQ(node->GetNodeID(), 40);
		EXPECT_EQ(node->GetReferenceID(), 0x4040u);
		EXPECT_EQ(IdAttributeOf(node), 40);
		EXPECT_EQ(ReferenceAttributeOf(node), 0x4040u);

		g_pDataModel->Undo();
		EXPECT_EQ(node->GetNodeID(), 31) << "the undo takes the id back";
		EXPECT_EQ(node->GetReferenceID(), 0x3131u) << "the undo takes the reference id back";
		EXPECT_EQ(IdAttributeOf(node), 31);
		EXPECT_EQ(ReferenceAttributeOf(node), 0x3131u);

		EXPECT_EQ(original->GetNodeID(), 7) << "no write reaches the node copied from";
		EXPECT_EQ(original->GetReferenceID(), 0x7007u);
		EXPECT_EQ(IdAttributeOf(original), 7);
		EXPECT_EQ(ReferenceAttributeOf(original), 0x7007u);
	}
	for (CMapNode* node : {original, cases[0].m_pNode, cases[1].m_pNode, cases[2].m_pNode, cases[3].m_pNode})
	{
		const DmElementHandle_t handle = node->GetHandle();
		RemoveElementReference(handle, DM_REFERENCE_STRONG);
		g_pDataModel->DestroyElement(handle);
	}
}
