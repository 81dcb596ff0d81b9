// The instance path of a hit and the recursive pick over a subtree.
#include <mapdoclib/instances/mapinstancehittest.h>

#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/tiles/maptile.h>

void BuildHitInstancePath(const HitTestRecord_t& record, CMapInstancePath* out)
{
	out->Clear();
	for (int i = 0; i < record.m_nPathLength && i < HitTestRecord_t::kMaxPath; ++i)
	{
		if (auto* instance = dynamic_cast<CMapInstance*>(record.m_Path[i]))
			out->AddToTail(instance);
	}
}

void HitTestNodeRecursive(CMapNode* node, CHitTestContext* results, CHitTestContext* query,
	const CMapNodeIdPath& idPath, bool shownByInstance)
{
	if (!node)
		return;
	// A node that instances show is picked through them, not where it lies.
	if (!shownByInstance && CMapNode::HasTargetReferences(node, MAPINSTANCE_KIND_ORDINARY))
		return;
	CHitTestContext* context = query ? query : results;
	if (!context->HasFlag(HITTEST_THROUGH_CLOSED_INSTANCE) && !node->GetEffectiveVisibility())
		return;

	if (node->IsInstance())
	{
		static_cast<CMapInstance*>(node)->HitTestWithIdPath(results, query, idPath);
	}
	else if (!node->IsWorld() && !node->IsGroup())
	{
		for (const SweptRay& ray : context->GetRays())
		{
			MapNodeRay_t nodeRay{ray.m_Start, ray.m_Delta};
			MapNodeRayHit_t hit;
			if (node->IntersectRay(nodeRay, &hit))
			{
				context->AddHit(hit.m_flFraction, node, 0, ray.m_Start + ray.m_Delta * hit.m_flFraction,
					ray.m_Delta, 0, nullptr, 0);
			}
		}
	}

	// A tile is a group to the walk, but its base is pickable when the query asks for tile bases.
	if (node->IsKindOfMapClass("CMapTile"))
		static_cast<CMapTile*>(node)->HitTestTileBase(context);

	CUtlVector<CMapNode*> children;
	node->GetChildren(&children);
	for (CMapNode* child : children)
		HitTestNodeRecursive(child, results, query, idPath, false);
}
