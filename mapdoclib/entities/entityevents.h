// Event posting of the entity nodes: through the node's document, to its own and to the global dispatcher, only
// while the document may dispatch.
#pragma once

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapnode.h>

template <typename T>
void PostEntityNodeEvent(const CMapNode* node, const T& payload)
{
	if (CMapDoc* doc = node->GetMapDoc(false))
		doc->PostEvent(payload);
}
