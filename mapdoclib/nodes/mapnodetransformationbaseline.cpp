#include <mapdoclib/nodes/mapnodetransformationbaseline.h>

#include <datamodel/datamodel.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/mapnodefactory.h>

namespace
{
// The flags CopyFrom receives when a snapshot is taken and when it is put back.
constexpr int32 kCopyForSnapshot = 4;
constexpr int32 kCopyForRestore = 8;
} // namespace

CMapNodeTransformationBaseline::~CMapNodeTransformationBaseline()
{
	for (Pair_t& pair : m_Nodes)
	{
		if (pair.m_pCopy && g_pDataModel)
			g_pDataModel->DestroyElement(pair.m_pCopy->GetHandle());
		pair.m_pNode = nullptr;
		pair.m_pCopy = nullptr;
	}
	m_Nodes.Purge();
}

CMapNodeTransformationBaseline* CMapNodeTransformationBaseline::Create(CMapNode* node)
{
	auto* baseline = new CMapNodeTransformationBaseline();
	baseline->AddNode(node);
	return baseline;
}

void CMapNodeTransformationBaseline::AddNode(CMapNode* root)
{
	// Depth-first pre-order with an explicit stack: children pushed in reverse come off in order.
	CUtlVector<CMapNode*> stack;
	stack.AddToTail(root);
	while (stack.Count() > 0)
	{
		CMapNode* node = stack.Tail();
		stack.RemoveMultipleFromTail(1);
		if (!node || !node->CanRecordTransformBaseline())
			continue;
		// A class that cannot be created has no snapshot; its subtree is still visited.
		CMapNode* copy = CreateMapNodeOfClass(node->GetMapClassInfo(), DMFILEID_INVALID);
		if (copy)
		{
			copy->CopyFrom(node, kCopyForSnapshot);
			m_Nodes.AddToTail(Pair_t{node, copy, node->GetHandle()});
		}
		const CUtlVector<DmElementHandle_t>& children = node->GetChildHandles();
		for (int i = children.Count() - 1; i >= 0; --i)
		{
			if (CMapNode* child = g_pDataModel->GetElement<CMapNode>(children[i]))
				stack.AddToTail(child);
		}
	}
}

void CMapNodeTransformationBaseline::Restore(CMapNode* node, ITransformationBaseline* baseline)
{
	auto* own = dynamic_cast<CMapNodeTransformationBaseline*>(baseline);
	if (!own)
		return;
	for (const Pair_t& pair : own->m_Nodes)
	{
		// Found by handle: a node destroyed since the snapshot has nothing left to put back.
		CMapNode* target = pair.m_pCopy ? g_pDataModel->GetElement<CMapNode>(pair.m_hNode) : nullptr;
		if (target)
			target->CopyFrom(pair.m_pCopy, kCopyForRestore);
	}
	if (node)
		node->UpdateBounds(0);
}
