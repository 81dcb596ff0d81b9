// The order of a path's nodes: the insert index by key, keys rebuilt at load, the re-sort after an undo and the key
// of a clone placed between its neighbours.
#include <mapdoclib/paths/mappath.h>

#include <mathlib/vectorbasis.h>

#include <algorithm>
#include <vector>

namespace
{
Vector PathOrderDirection(const Vector& from, const Vector& to)
{
	return NormalizedVector(from - to);
}

// The key between two keys taken in ascending order.
CPathNodeOrderKey KeyBetweenInOrder(const CPathNodeOrderKey& a, const CPathNodeOrderKey& b)
{
	return b.IsLessThan(a) ? CPathNodeOrderKey::MakeKeyBetween(b, a) : CPathNodeOrderKey::MakeKeyBetween(a, b);
}
} // namespace

int32 CMapPath::GetChildInsertIndex(CMapNode* child)
{
	if (!child || !child->IsKindOfMapClass("CMapPathNode") || GetChildCount() == 0)
		return -1;
	const CPathNodeOrderKey& key = static_cast<CMapPathNode*>(child)->GetOrderKey();
	if (key.IsEmpty())
		return -1;
	const int count = GetChildCount();
	// No node has a greater key: the answer is the end, without the scan.
	if (m_nNodeKeyBoundChildCount == count && !key.IsLessThan(m_NodeKeyBound))
		return -1;
	int32 insertAt = -1;
	const CPathNodeOrderKey* largest = nullptr;
	for (int i = 0; i < count; ++i)
	{
		CMapNode* existing = GetChild(i);
		if (!existing || !existing->IsKindOfMapClass("CMapPathNode"))
			continue;
		const CPathNodeOrderKey& existingKey = static_cast<CMapPathNode*>(existing)->GetOrderKey();
		// The bound covers every listed node, the one asked about too when it is listed already.
		if (!largest || largest->IsLessThan(existingKey))
			largest = &existingKey;
		// Equal keys go after the node already there.
		if (insertAt < 0 && existing != child && key.IsLessThan(existingKey))
			insertAt = i;
	}
	m_NodeKeyBound = largest ? *largest : CPathNodeOrderKey();
	m_nNodeKeyBoundChildCount = count;
	return insertAt;
}

void CMapPath::PostLoadFromFile()
{
	// Keys are not saved: the child order of the file is the order.
	ForgetNodeKeyBound();
	CUtlVector<CMapPathNode*> nodes;
	GetPathNodes(&nodes);
	for (int i = 0; i < nodes.Count(); ++i)
		nodes[i]->SetOrderKey(CPathNodeOrderKey{int32(i)});
	CMapEntity::PostLoadFromFile();
}

bool CMapPath::SortPathNodesByKey()
{
	CUtlVector<CMapPathNode*> nodes;
	GetPathNodes(&nodes);
	bool ordered = true;
	for (int i = 0; i + 1 < nodes.Count() && ordered; ++i)
		ordered = nodes[i]->GetOrderKey().IsLessThan(nodes[i + 1]->GetOrderKey());
	if (ordered)
		return false;

	std::vector<CMapPathNode*> sorted(nodes.Base(), nodes.Base() + nodes.Count());
	std::sort(sorted.begin(), sorted.end(),
		[](const CMapPathNode* a, const CMapPathNode* b) { return ComparePathNodeOrder(a, b) < 0; });
	// Taken out from the end, then appended in key order; other children keep their places ahead of them.
	for (int i = nodes.Count() - 1; i >= 0; --i)
		nodes[i]->SetParent(nullptr);
	for (CMapPathNode* node : sorted)
		node->SetParent(this);

	EventMapNodeChildrenReordered_t reordered;
	reordered.m_pNode = this;
	DispatchNodeEvent(reordered);
	return true;
}

void CMapPath::OnUndoRestored()
{
	CMapEntity::OnUndoRestored();
	// The children may have come back in another set without the child hooks.
	ForgetNodeKeyBound();
	SortPathNodesByKey();
}

CPathNodeOrderKey CMapPathNode::MakeCloneKey(const Vector& offset) const
{
	const CMapPath* path = GetParentPath();
	const CMapPathNode* prev = path ? path->GetPreviousPathNode(this, false) : nullptr;
	const CMapPathNode* next = path ? path->GetNextPathNode(this, false) : nullptr;
	if (!prev && !next)
		return CPathNodeOrderKey::MakeKeyBetween(m_OrderKey, CPathNodeOrderKey());

	const Vector d = NormalizedVector(offset);
	const float towardsPrev = prev ? d.Dot(PathOrderDirection(GetOrigin(), prev->GetOrigin())) : 0.0f;
	const float towardsNext = next ? d.Dot(PathOrderDirection(GetOrigin(), next->GetOrigin())) : 0.0f;
	if (towardsNext <= towardsPrev)
	{
		// Moved away from the previous node: between this node and the next.
		if (next)
			return KeyBetweenInOrder(m_OrderKey, next->m_OrderKey);
		return CPathNodeOrderKey::MakeKeyBetween(m_OrderKey, CPathNodeOrderKey());
	}
	if (prev)
		return KeyBetweenInOrder(prev->m_OrderKey, m_OrderKey);
	return CPathNodeOrderKey::MakeKeyBetween(CPathNodeOrderKey(), m_OrderKey);
}

void CMapPathNode::PostClone(CMapNode* clone, CMapNode* parentClone, MapNodeCloneMap_t* cloneMap)
{
	CMapEntity::PostClone(clone, parentClone, cloneMap);
	const CMapPath* path = GetParentPath();
	if (!clone || !clone->IsKindOfMapClass("CMapPathNode") || !path || parentClone != path)
		return;
	// The clone context carries no drag offset, so a clone goes after the node it was cloned from.
	static_cast<CMapPathNode*>(clone)->SetOrderKey(MakeCloneKey(Vector(0.0f, 0.0f, 0.0f)));
}
