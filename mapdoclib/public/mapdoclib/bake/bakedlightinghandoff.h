// The document's hand-off of stored per-vertex lighting to its nodes: each record applied to a node goes through a
// baked-lighting target made for the node and the placement, kept for the placement when records are applied (after
// loading, when nodes are registered for their instance paths) and on the node itself when the document bakes its
// records after collapsing instances.
#pragma once

#include <mapdoclib/document/nodeinstancedata.h>

class CBakedLightingHandOff final : public INodeInstanceLightingSink
{
public:
	// Only a node some kind takes gets the lighting.
	bool ApplyVertexLighting(CMapNode* node, const CMapInstancePath& path, const CNodeInstanceData& data) override;
	// Whatever kind the node has; the invalid kind keeps nothing.
	bool StoreVertexLightingOnNode(CMapNode* node, const CMapInstancePath& path,
		const CNodeInstanceData& data) override;
};

// The one hand-off every document installs in its instance-data store (it holds no state).
CBakedLightingHandOff& GetBakedLightingHandOff();
