// The children list around a save: while the file is written it holds only the map nodes the file saves, each given
// its own hook whatever its class, and after the save it is the full list again, in its order.
#include "mapnodetestfixture.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <mapdoclib/entities/mapentityionode.h>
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
