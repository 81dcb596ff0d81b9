// Hit records, the query a pick carries through instances, and the recursive pick over a subtree.
#include <mapdoclib/instances/mapinstancehittest.h>

#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/tiles/maptile.h>

#include <algorithm>
#include <cmath>

CHitTestContext::CHitTestContext(const Vector& start, const Vector& delta, uint32 flags) : m_nFlags(flags)
{
	AddRay(start, delta);
}

void CHitTestContext::CopyQueryFrom(const CHitTestContext& other)
{
	m_Rays.RemoveAll();
	m_Rays.AddVectorToTail(other.m_Rays);
	m_nFlags = other.m_nFlags;
	m_nViewKind = other.m_nViewKind;
	m_Hits.RemoveAll();
}

void CHitTestContext::RemoveHit(int index)
{
	if (index >= 0 && index < m_Hits.Count())
		m_Hits.Remove(index);
}

bool CHitTestContext::AnyRayIntersectsBox(const Vector& mins, const Vector& maxs) const
{
	for (const MapHitRay_t& ray : m_Rays)
	{
		// Slabs along the whole segment start .. start + delta.
		float enter = 0.0f, leave = 1.0f;
		bool apart = false;
		for (int axis = 0; axis < 3 && !apart; ++axis)
		{
			const float start = ray.m_vStart[axis], delta = ray.m_vDelta[axis];
			if (delta == 0.0f)
			{
				apart = start < mins[axis] || start > maxs[axis];
				continue;
			}
			float t0 = (mins[axis] - start) / delta;
			float t1 = (maxs[axis] - start) / delta;
			if (t0 > t1)
				std::swap(t0, t1);
			enter = std::max(enter, t0);
			leave = std::min(leave, t1);
			apart = !(enter <= leave);
		}
		if (!apart)
			return true;
	}
	return false;
}

float CHitTestContext::AddHit(float distance, IHitTestable* object, uint64 subId, const Vector& position,
	const Vector& direction, int32 part, void* extra, uint64 extraValue)
{
	MapHitRecord_t& record = m_Hits[m_Hits.AddToTail()];
	record.m_pObject = object;
	record.m_nSubId = subId;
	record.m_nPart = part;
	record.m_flDistance = distance;
	record.m_vPosition = position;
	const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
	record.m_vDirection = length > 0.0f ? direction * (1.0f / length) : direction;
	record.m_pExtra = extra;
	record.m_nExtraValue = extraValue;
	return length;
}

void CHitTestContext::AddHitWithAncestor(const MapHitRecord_t& record, IHitTestable* ancestor)
{
	MapHitRecord_t copy = record;
	copy.m_Chain[0] = ancestor;
	int count = 1;
	for (int i = 0; i < record.m_nChainCount && count < MapHitRecord_t::kMaxChain; ++i)
		copy.m_Chain[count++] = record.m_Chain[i];
	copy.m_nChainCount = count;
	m_Hits.AddToTail(copy);
}

void CHitTestContext::TransformQuery(const matrix3x4_t& m)
{
	for (MapHitRay_t& ray : m_Rays)
	{
		ray.m_vStart = Matrix3x4TransformPoint(m, ray.m_vStart);
		ray.m_vDelta = Matrix3x4RotateVector(m, ray.m_vDelta);
	}
	for (MapHitRecord_t& record : m_Hits)
	{
		record.m_vPosition = Matrix3x4TransformPoint(m, record.m_vPosition);
		record.m_vDirection = Matrix3x4RotateVector(m, record.m_vDirection);
	}
}

void CHitTestContext::BuildInstancePath(const MapHitRecord_t& record, CMapInstancePath* out)
{
	out->Clear();
	for (int i = 0; i < record.m_nChainCount; ++i)
	{
		if (auto* instance = dynamic_cast<CMapInstance*>(record.m_Chain[i]))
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
		for (const MapHitRay_t& ray : context->GetRays())
		{
			MapNodeRay_t nodeRay{ray.m_vStart, ray.m_vDelta};
			MapNodeRayHit_t hit;
			if (node->IntersectRay(nodeRay, &hit))
			{
				context->AddHit(hit.m_flFraction, node, 0, ray.m_vStart + ray.m_vDelta * hit.m_flFraction,
					ray.m_vDelta, 0, nullptr, 0);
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
