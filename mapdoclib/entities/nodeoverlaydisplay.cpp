// The overlay display flag of nodes, kept by element handle.
#include <mapdoclib/entities/nodeoverlaydisplay.h>

#include <mapdoclib/nodes/mapnode.h>
#include <plinth0/utlvector.h>

namespace
{
// Handles of the nodes whose flag is set; few nodes show an overlay at once.
CUtlVector<DmElementHandle_t>& DisplayedNodes()
{
	static CUtlVector<DmElementHandle_t> s_Nodes;
	return s_Nodes;
}
} // namespace

bool IsNodeOverlayDisplayed(const CMapNode* node)
{
	return node && DisplayedNodes().Find(node->GetHandle()) >= 0;
}

void SetNodeOverlayDisplayed(CMapNode* node, bool displayed)
{
	if (!node || IsNodeOverlayDisplayed(node) == displayed)
		return;
	CUtlVector<DmElementHandle_t>& nodes = DisplayedNodes();
	if (displayed)
		nodes.AddToTail(node->GetHandle());
	else
		nodes.FindAndRemove(node->GetHandle());
	node->MarkRenderDirty(1);
}
