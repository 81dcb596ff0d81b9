// The bone order of a model: parents before children; the root and the bones something needs first, then the bones
// of the highest levels of detail, so that a lower level can stop at a prefix of the skeleton.
#include <toolrenderutils/modellib/modelbuilder.h>

#include <algorithm>

// Reorders a skeleton's bones in place. Apply drives it: Visit writes a parent-first order, a
// backward pass hands marks and level bits up to the parents, OrderByLod regroups the order by
// them, and the name, parent, flag and transform arrays and the name map are then rewritten to
// match. m_NewOrder maps a new index to the old one, m_OldToNew does the reverse, and m_Placed
// keeps a bone from being placed twice by the walks.
void CBoneOrderBuilder::Place(int32 bone)
{
	m_OldToNew[bone] = m_NewOrder.AddToTail(bone);
	m_Placed[bone] = 1;
	m_nLodBitsSeen |= m_Skeleton.m_Flags[bone] & MODEL_BONE_LOD_MASK;
}

void CBoneOrderBuilder::VisitBone(int32 bone)
{
	if (m_Placed[bone])
		return;
	// The unplaced ancestors, placed from the topmost down (no recursion: skeletons may be deep).
	CUtlVector<int32> chain;
	// Stopping at a placed ancestor is enough, because a placed bone already has all its own
	// ancestors placed.
	for (int32 current = bone; current >= 0 && !m_Placed[current]; current = m_Skeleton.m_Parents[current])
		chain.AddToTail(current);
	for (int32 i = chain.Count() - 1; i >= 0; --i)
		Place(chain[i]);
}

void CBoneOrderBuilder::Visit()
{
	const int32 count = m_Skeleton.GetBoneCount();
	if (m_Skeleton.m_pRootBoneName)
	{
		const int32 root = m_Skeleton.LookupBone(CUtlStringToken(m_Skeleton.m_pRootBoneName));
		// Only a bone without a parent may go in directly; for any other, Place would put it ahead
		// of its ancestors.
		if (root >= 0 && m_Skeleton.m_Parents[root] == -1)
			Place(root);
	}
	for (int32 i = 0; i < count; ++i)
		VisitBone(i);
}

void CBoneOrderBuilder::OrderByLod()
{
	// The copy is needed because m_NewOrder is emptied and refilled while the old order is walked.
	const CUtlVector<int32> depthFirst(m_NewOrder);
	const int32 count = depthFirst.Count();
	m_NewOrder.RemoveAll();
	std::fill(m_Placed.begin(), m_Placed.end(), uint8(0));
	// Each pass keeps the parent-first order within its group. Marks and level bits were handed up
	// before, so a parent qualifies no later than its child and the regrouped order still has
	// parents first.
	const auto placeIf = [&](auto&& wanted) {
		for (const int32 bone : depthFirst)
		{
			if (!m_Placed[bone] && wanted(bone))
			{
				m_OldToNew[bone] = m_NewOrder.AddToTail(bone);
				m_Placed[bone] = 1;
			}
		}
	};
	if (count > 0 && m_Skeleton.m_pRootBoneName)
	{
		const int32 root = m_Skeleton.LookupBone(CUtlStringToken(m_Skeleton.m_pRootBoneName));
		if (root >= 0 && depthFirst[0] == root)
			placeIf([root](int32 bone) { return bone == root; });
	}
	placeIf([this](int32 bone) { return m_Skeleton.m_NeededMarks[bone] != 0; });
	// A bone goes in with its highest set bit: one with bits 17 and 16 is placed in the pass for
	// 17 and skipped in the next.
	for (int32 bit = 17; bit >= int32(MODEL_BONE_LOD_SHIFT); --bit)
		placeIf([this, bit](int32 bone) { return (m_Skeleton.m_Flags[bone] & (1u << bit)) != 0; });
	placeIf([](int32) { return true; });
}

void CBoneOrderBuilder::RebuildBoneMap()
{
	CUtlHashMap<CUtlStringToken, uint16>& map = m_Skeleton.m_BoneMap;
	for (int i = map.FirstIndex(); i != map.InvalidIndex(); i = map.NextIndex(i))
	{
		const int32 old = map.Element(i);
		// Only the values change, from old index to new; the keys stay, so the map can be updated
		// while it is walked.
		if (old >= 0 && old < m_OldToNew.Count())
			map.Element(i) = uint16(m_OldToNew[old]);
	}
}

void CBoneOrderBuilder::Apply()
{
	const int32 count = m_Skeleton.GetBoneCount();
	if (count == 0)
		return;
	m_NewOrder.RemoveAll();
	m_OldToNew.SetCount(count);
	m_Placed.SetCount(count);
	std::fill(m_OldToNew.begin(), m_OldToNew.end(), -2);
	std::fill(m_Placed.begin(), m_Placed.end(), uint8(0));
	m_nLodBitsSeen = 0;

	Visit();

	// Children hand their needed mark and their levels of detail up to their parents.
	CUtlVector<uint32>& flags = m_Skeleton.m_Flags;
	CUtlVector<uint8>& needed = m_Skeleton.m_NeededMarks;
	// Walking the parent-first order backwards reaches a bone after all its descendants, so a mark
	// climbs any depth in one pass.
	for (int32 i = m_NewOrder.Count() - 1; i >= 0; --i)
	{
		const int32 bone = m_NewOrder[i];
		const int32 parent = m_Skeleton.m_Parents[bone];
		if (parent < 0)
			continue;
		needed[parent] |= needed[bone];
		const uint32 lod = flags[bone] & MODEL_BONE_LOD_MASK;
		if (lod != (flags[parent] & MODEL_BONE_LOD_MASK))
			flags[parent] |= lod;
	}
	for (int32 bone = 0; bone < count; ++bone)
	{
		// Needed bones take every level bit that Place gathered during Visit.
		if (needed[bone])
			flags[bone] |= m_nLodBitsSeen;
	}

	OrderByLod();

	bool identity = true;
	for (int32 i = 0; i < m_NewOrder.Count() && identity; ++i)
		identity = m_NewOrder[i] == i;
	// The flags and needed marks changed above stay changed even when the order does not.
	if (identity)
		return;
	Permute(m_Skeleton.m_Names, m_NewOrder);
	// Parent values are translated here and their slots moved by Permute: with the new order 2, 0,
	// 1 the map is 1, 2, 0, so a stored parent of 2 becomes 0.
	for (int16& parent : m_Skeleton.m_Parents)
		parent = parent >= 0 ? int16(m_OldToNew[parent]) : int16(-1);
	Permute(m_Skeleton.m_Parents, m_NewOrder);
	Permute(m_Skeleton.m_ParentTokens, m_NewOrder);
	Permute(m_Skeleton.m_BoundingRadii, m_NewOrder);
	Permute(m_Skeleton.m_Flags, m_NewOrder);
	Permute(m_Skeleton.m_Positions, m_NewOrder);
	Permute(m_Skeleton.m_Rotations, m_NewOrder);
	Permute(m_Skeleton.m_Scales, m_NewOrder);
	RebuildBoneMap();
}
