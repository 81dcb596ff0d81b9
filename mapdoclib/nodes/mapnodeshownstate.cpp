// The node's shown state: what the document's visibility pass also sets, given directly by code that builds nodes
// already hidden.
#include <mapdoclib/nodes/mapnode.h>

void CMapNode::SetShownState(bool shown)
{
	SetEffectiveVisibility(shown);
}
