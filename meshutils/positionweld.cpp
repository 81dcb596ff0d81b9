#include "positionweld.h"

#include <plinth0/hashes.h>

#include <cstring>
#include <memory>

namespace
{
struct PositionKey_t
{
	uint32 m_x, m_y, m_z;
	bool operator==(const PositionKey_t& o) const { return m_x == o.m_x && m_y == o.m_y && m_z == o.m_z; }
};

PositionKey_t KeyOf(const Vector& p)
{
	PositionKey_t key;
	std::memcpy(&key.m_x, &p.x, 4);
	std::memcpy(&key.m_y, &p.y, 4);
	std::memcpy(&key.m_z, &p.z, 4);
	return key;
}

uint32 HashPositionKey(const PositionKey_t& k)
{
	const uint64 nXY = (static_cast<uint64>(k.m_y) << 32) | k.m_x;
	return static_cast<uint32>(HashIntWang64(nXY)) ^ HashIntJenkins32(k.m_z);
}
} // namespace

void WeldPositions(const Vector* pPositions, int nCount, const int* pSourceIds, int nSourceIdCount, CUtlVector<Vector>* pUnique,
	CUtlVector<int>* pIndices)
{
	if (nCount < 0)
		nCount = 0;
	CUtlVector<Vector> localUnique;
	CUtlVector<Vector>& unique = pUnique ? *pUnique : localUnique;
	unique.RemoveAll();
	unique.EnsureCapacityExact(nCount);
	if (pIndices)
		pIndices->SetCount(nCount);
	if (nCount == 0)
		return;

	// At most this many lookups reach the table: corners without a source id, plus one per source id.
	int64 nLookups = 0;
	std::unique_ptr<int[]> sourceIndex;
	if (pSourceIds && nSourceIdCount > 0)
	{
		sourceIndex.reset(new int[size_t(nSourceIdCount)]);
		std::memset(sourceIndex.get(), 0xFF, sizeof(int) * size_t(nSourceIdCount));
		for (int i = 0; i < nCount; ++i)
			nLookups += pSourceIds[i] < 0 || pSourceIds[i] >= nSourceIdCount;
		nLookups += nSourceIdCount < nCount ? nSourceIdCount : nCount;
	}
	else
	{
		pSourceIds = nullptr;
		nLookups = nCount;
	}
	// Open addressing at most half full: a slot holds 1 + the index of a distinct position, 0 when free. Keys are
	// compared through the distinct list itself, so a slot is one int.
	int64 nSlots = 16;
	while (nSlots < 2 * nLookups)
		nSlots <<= 1;
	const std::unique_ptr<int[]> slots(new int[size_t(nSlots)]());
	const uint32 nMask = uint32(nSlots - 1);

	unique.SetCount(nCount);
	Vector* pOut = unique.Base();
	int* pIndexOut = pIndices ? pIndices->Base() : nullptr;
	int nUnique = 0;
	for (int i = 0; i < nCount; ++i)
	{
		const int nSource = pSourceIds ? pSourceIds[i] : -1;
		const bool bHasSource = nSource >= 0 && nSource < nSourceIdCount;
		int nIndex = bHasSource ? sourceIndex[nSource] : -1;
		if (nIndex < 0)
		{
			const Vector& p = pPositions[i];
			// A NaN coordinate equals nothing, so such a position is always new.
			if (p.x != p.x || p.y != p.y || p.z != p.z)
			{
				nIndex = nUnique;
				pOut[nUnique++] = p;
			}
			else
			{
				const PositionKey_t key = KeyOf(p);
				for (uint32 s = HashPositionKey(key) & nMask;; s = (s + 1) & nMask)
				{
					const int nEntry = slots[s];
					if (nEntry == 0)
					{
						nIndex = nUnique;
						pOut[nUnique++] = p;
						slots[s] = nIndex + 1;
						break;
					}
					if (KeyOf(pOut[nEntry - 1]) == key)
					{
						nIndex = nEntry - 1;
						break;
					}
				}
			}
			// A NaN corner stays apart even from corners of its own source.
			const Vector& q = pOut[nIndex];
			if (bHasSource && q.x == q.x && q.y == q.y && q.z == q.z)
				sourceIndex[nSource] = nIndex;
		}
		if (pIndexOut)
			pIndexOut[i] = nIndex;
	}
	unique.SetCount(nUnique);
	unique.Compact();
}
