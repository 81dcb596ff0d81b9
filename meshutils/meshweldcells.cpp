#include "meshweldcells.h"

CWeldCellIndex::CWeldCellIndex(const float* pKeyTolerances, int nExpectedCells)
{
	for (int a = 0; a < 3; ++a)
	{
		const double t = pKeyTolerances[a] > 0.0f ? double(pKeyTolerances[a]) : 0.0;
		m_flCell[a] = 16.0 * t;
		m_flPerCell[a] = t > 0.0 ? 1.0 / m_flCell[a] : 0.0;
		// |fl(a - b)| <= t allows |a - b| up to t (1 + 2^-23); a little more covers the division into cells.
		m_flReach[a] = t * (1.0 + 1.0 / 1048576.0);
	}
	size_t slots = 1024;
	while (slots < 2 * size_t(nExpectedCells > 0 ? nExpectedCells : 0))
		slots <<= 1;
	m_Slots.resize(slots);
	m_Entries.reserve(size_t(nExpectedCells > 0 ? nExpectedCells : 0));
	for (Slot_t& slot : m_Slots)
		slot.m_nHead = -1;
}

bool CWeldCellIndex::Add(const float* pKey, int nUnique)
{
	int64 lo[3], hi[3];
	for (int a = 0; a < 3; ++a)
	{
		if (m_flCell[a] == 0.0)
		{
			uint32 bits;
			std::memcpy(&bits, &pKey[a], 4);
			lo[a] = hi[a] = int64(bits);
			continue;
		}
		if (!CellNumber((double(pKey[a]) - m_flReach[a]) * m_flPerCell[a], &lo[a]) ||
			!CellNumber((double(pKey[a]) + m_flReach[a]) * m_flPerCell[a], &hi[a]))
			return false;
	}
	int64 cell[3];
	for (cell[2] = lo[2]; cell[2] <= hi[2]; ++cell[2])
	{
		for (cell[1] = lo[1]; cell[1] <= hi[1]; ++cell[1])
		{
			for (cell[0] = lo[0]; cell[0] <= hi[0]; ++cell[0])
				File(cell, nUnique);
		}
	}
	return true;
}

void CWeldCellIndex::Grow()
{
	// Every entry is filed again under its own cell's hash: cells that shared a slot may part in the larger table.
	m_Slots.assign(m_Slots.size() * 2, Slot_t{0, -1});
	m_nUsed = 0;
	for (size_t e = 0; e < m_Entries.size(); ++e)
	{
		Entry_t& entry = m_Entries[e];
		Slot_t& slot = m_Slots[Find(entry.m_nHash)];
		if (slot.m_nHead == -1)
		{
			slot.m_nTag = uint32(entry.m_nHash >> 32);
			++m_nUsed;
		}
		entry.m_nNext = slot.m_nHead;
		slot.m_nHead = int(e);
	}
}

void CWeldCellIndex::File(const int64* pCell, int nUnique)
{
	if (2 * (m_nUsed + 1) > m_Slots.size())
		Grow();
	const uint64 hash = HashCell(pCell);
	Slot_t& slot = m_Slots[Find(hash)];
	if (slot.m_nHead == -1)
	{
		slot.m_nTag = uint32(hash >> 32);
		++m_nUsed;
	}
	m_Entries.push_back({nUnique, slot.m_nHead, hash});
	slot.m_nHead = int(m_Entries.size() - 1);
}
