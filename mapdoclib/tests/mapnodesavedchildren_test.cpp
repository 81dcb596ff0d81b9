// The children list around a save: while the file is written it holds only the map nodes the file saves, each given
// its own hook whatever its class, and after the save it is the full list again, in its order.
#include "mapnodetestfixture.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <datamodel/dmelementfactory.h>
#include <keyvalues3/kv3transfercontext.h>
#include <mapdoclib/nodes/mapnodefactory.h>

#include <vector>

namespace
{
std::vector<DmElementHandle_t> ChildHandles(CMapNode* node)
{
	const CDmAttribute* children = node->CDmElement::FindAttribute("children");
	if (!children || children->GetType() != AT_ELEMENT_ARRAY)
		return {};
	const CUtlVector<DmElementHandle_t>& handles = children->ArrayStorage<DmElementHandle_t>();
	return std::vector<DmElementHandle_t>(handles.Base(), handles.Base() + handles.Count());
}
} // namespace

TEST_F(MapNodeTest, ASaveNarrowsChildrenOfEveryClassAndGivesTheListBackInOrder)
{
	CMapNode* node = AddNode("parent");
	CMapNode* first = AddNode("first", node);
	// Children of two classes, in turn: each entry is judged by the node it names.
	CMapNode* io = CMapEntityIONode::GetClassInfo().CreateNode(m_hFile, __FILE__, __LINE__);
	ASSERT_NE(io, nullptr);
	ASSERT_TRUE(node->AddChild(io));
	const DmFileHandle_t other = g_pDataModel->FindOrCreateFileId("other.zmap");
	CMapNode* foreign = CMapEntityIONode::GetClassInfo().CreateNode(other, __FILE__, __LINE__);
	ASSERT_NE(foreign, nullptr);
	ASSERT_TRUE(node->AddChild(foreign));
	foreign->SetFileId(other); // adding a child takes it into its parent's file
	CMapNode* last = AddNode("last", node);
	const std::vector<DmElementHandle_t> full = {first->GetHandle(), io->GetHandle(), foreign->GetHandle(),
		last->GetHandle()};
	ASSERT_EQ(ChildHandles(node), full);

	node->PreSaveToFile();
	const std::vector<DmElementHandle_t> written = {first->GetHandle(), io->GetHandle(), last->GetHandle()};
	EXPECT_EQ(ChildHandles(node), written) << "the node of another file is not written";
	EXPECT_NE(io->CDmElement::FindAttribute("relayPlugData")->GetValue<DmElementHandle_t>(), DMELEMENT_HANDLE_INVALID)
		<< "a child of another class gets its own hook";
	EXPECT_NE(last->CDmElement::FindAttribute("origin"), nullptr) << "and so does the one after it";
	EXPECT_EQ(foreign->CDmElement::FindAttribute("relayPlugData")->GetValue<DmElementHandle_t>(),
		DMELEMENT_HANDLE_INVALID)
		<< "a child this file does not write gets no hook";

	node->PostSaveToFile();
	EXPECT_EQ(ChildHandles(node), full);
	EXPECT_EQ(io->CDmElement::FindAttribute("relayPlugData")->GetValue<DmElementHandle_t>(), DMELEMENT_HANDLE_INVALID);
	EXPECT_EQ(last->CDmElement::FindAttribute("origin"), nullptr);
}

// A node class whose own node data save reports what the context it is given holds, then leaves it full of what a
// save may leave behind (an error, an interface, an option, a count): every node of one save must still start with a
// context as new, and each still writes its node data.
class CNodeDataProbeNode : public CMapNode
{
	DECLARE_MAP_ELEMENT_CLASS(CNodeDataProbeNode, CMapNode)

	void SaveNodeDataKV3(CKV3TransferSaveContext* context) override
	{
		const bool fresh = context->IsOk() == 1 && context->GetErrorText().IsEmpty() && context->GetDepth() == 1 &&
						   !context->FindInterface(KV3TI_EHandleSave, true) && context->m_nSavedBytes == 0 &&
						   !context->m_bOption && context->m_bSaveOption && *context->GetSourceName() == '\0';
		s_Fresh.push_back(fresh);
		if (KeyValues3* table = context->GetCurrentValue())
			table->FindOrCreateMember("probe")->SetInt(int(s_Fresh.size()));
		ReportTransferError(context, "probe %d", int(s_Fresh.size()));
		context->AddInterface(KV3TI_EHandleSave, this);
		context->m_nSavedBytes += 5;
		context->m_bOption = true;
		context->m_bSaveOption = false;
		context->SetSourceName("probe");
	}

	static inline std::vector<bool> s_Fresh;
};
IMPLEMENT_ELEMENT_FACTORY_LIST(CNodeDataProbeNode, CNodeDataProbeNode, CMapNode, 0)

TEST_F(MapNodeTest, EveryNodeOfASaveSavesItsNodeDataThroughAContextAsNew)
{
	CNodeDataProbeNode::s_Fresh.clear();
	auto probe = [&](const char* name, CMapNode* parent) {
		auto* node = g_pDataModel->GetElement<CNodeDataProbeNode>(
			g_pDataModel->CreateElement("CNodeDataProbeNode", name, m_hFile));
		EXPECT_NE(node, nullptr);
		if (node)
		{
			EXPECT_TRUE((parent ? parent : m_pWorld)->AddChild(node));
		}
		return node;
	};
	CNodeDataProbeNode* parent = probe("parent", nullptr);
	ASSERT_NE(parent, nullptr);
	std::vector<CMapNode*> nodes = {parent, probe("a", parent), AddNode("plain", parent), probe("b", parent)};
	nodes.push_back(probe("c", nodes[3]));
	for (CMapNode* node : nodes)
		ASSERT_NE(node, nullptr);

	parent->PreSaveToFile();
	EXPECT_EQ(CNodeDataProbeNode::s_Fresh, std::vector<bool>(4, true));
	for (CMapNode* node : nodes)
	{
		const bool isProbe = node != nodes[2];
		EXPECT_EQ(node->CDmElement::FindAttribute("nodeData") != nullptr, isProbe) << node->GetName();
	}
	parent->PostSaveToFile();
	for (CMapNode* node : nodes)
		EXPECT_EQ(node->CDmElement::FindAttribute("nodeData"), nullptr) << node->GetName();

	// A second save starts as the first.
	CNodeDataProbeNode::s_Fresh.clear();
	parent->PreSaveToFile();
	parent->PostSaveToFile();
	EXPECT_EQ(CNodeDataProbeNode::s_Fresh, std::vector<bool>(4, true));
}
