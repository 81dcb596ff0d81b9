#include "meshweldcells.h"

CWeldCellIndex::CWeldCellIndex(const float* pKeyTolerances, int nExpectedCells)
{
	for (int a = 0; a < 3; ++a)
	{
		const double t = pKeyTolerances[a] > 0.0f ? double(pKeyTolerances[a]) : 0.0;
		m_bExact[a] = t == 0.0;
		m_flPerCell[a] = t > 0.0 ? 1.0 / (16.0 * t) : 0.0;
		// |fl(a - b)| <= t allows |a - b| up to t (1 + 2^-23); a little more covers the division into cells.
		m_flReach[a] = t * (1.0 + 1.0 / 1048576.0);
	}
	size_t slots = 1024;
	while (slots < 2 * size_t(nExpectedCells > 0 ? nExpectedCells : 0))
		slots <<= 1;
	m_Slots.assign(slots, Slot_t{{0.0f, 0.0f, 0.0f}, -1});
	m_nMask = slots - 1;
}

bool CWeldCellIndex::Add(const float* pKey, int nUnique)
{
	int64 lo[3], hi[3];
	for (int a = 0; a < 3; ++a)
	{
		if (m_bExact[a])
		{
			uint32 bits;
			std::memcpy(&bits, &pKey[a], 4);
			lo[a] = hi[a] = int64(bits);
			continue;
		}
		const double x = double(pKey[a]);
		if (!CellNumber((x - m_flReach[a]) * m_flPerCell[a], &lo[a]) ||
			!CellNumber((x + m_flReach[a]) * m_flPerCell[a], &hi[a]))
			return false;
	}
	int64 cell[3];
	for (cell[2] = lo[2]; cell[2] <= hi[2]; ++cell[2])
	{
		for (cell[1] = lo[1]; cell[1] <= hi[1]; ++cell[1])
		{
			for (cell[0] = lo[0]; cell[0] <= hi[0]; ++cell[0])
			{
				size_t s = size_t(HashCell(cell)) & m_nMask;
				for (int run = 0; m_Slots[s].m_nUnique >= 0; s = (s + 1) & m_nMask)
				{
					if (++run > kMaxRun)
						return false;
				}
				Put(s, pKey, nUnique);
			}
		}
	}
	return true;
}

bool CWeldCellIndex::AddAt(const float* pKey, int nUnique, size_t nFreeSlot)
{
	for (int a = 0; a < 3; ++a)
	{
		if (m_bExact[a])
			continue;
		int64 lo, hi;
		const double x = double(pKey[a]);
		if (!CellNumber((x - m_flReach[a]) * m_flPerCell[a], &lo) || !CellNumber((x + m_flReach[a]) * m_flPerCell[a], &hi))
			return false;
		// The box reaches into a neighbouring cell.
		if (lo != hi)
			return Add(pKey, nUnique);
	}
	// The box's one cell is the key's own, whose run ends at nFreeSlot.
	Put(nFreeSlot, pKey, nUnique);
	return true;
}

void CWeldCellIndex::GrowEmpty()
{
	m_Slots.assign(m_Slots.size() * 2, Slot_t{{0.0f, 0.0f, 0.0f}, -1});
	m_nMask = m_Slots.size() - 1;
	m_nUsed = 0;
}
