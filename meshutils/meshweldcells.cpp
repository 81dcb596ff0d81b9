#include "meshweldcells.h"

#include <cmath>
#include <cstring>

namespace
{
// Cell numbers stay far inside the range of a double's exact integers.
constexpr double kMaxCell = 1099511627776.0; // 2^40
// Cell borders sit off the round numbers that mesh coordinates favour, or every row of a lattice would touch two
// cells per axis.
constexpr double kCellShift = 0.3819660112501051;

// Neighbouring cells differ in a low bit or two of one number: mix every bit into every bit before masking.
uint64 HashCell(const int64* pCell)
{
	uint64 h = uint64(pCell[0]) * 0x9E3779B97F4A7C15ull + uint64(pCell[1]) * 0xC2B2AE3D27D4EB4Full +
		uint64(pCell[2]) * 0x165667B19E3779F9ull;
	h ^= h >> 33;
	h *= 0xFF51AFD7ED558CCDull;
	h ^= h >> 33;
	h *= 0xC4CEB9FE1A85EC53ull;
	return h ^ (h >> 33);
}
} // namespace

CWeldCellIndex::CWeldCellIndex(const float* pKeyTolerances, int nExpectedCells)
{
	for (int a = 0; a < 3; ++a)
	{
		const double t = pKeyTolerances[a] > 0.0f ? double(pKeyTolerances[a]) : 0.0;
		m_flCell[a] = 16.0 * t;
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

bool CWeldCellIndex::CellOf(const float* pKey, int64* pCell) const
{
	for (int a = 0; a < 3; ++a)
	{
		if (m_flCell[a] == 0.0)
		{
			uint32 bits;
			std::memcpy(&bits, &pKey[a], 4);
			pCell[a] = int64(bits);
			continue;
		}
		const double c = std::floor(double(pKey[a]) / m_flCell[a] + kCellShift);
		if (!(std::fabs(c) < kMaxCell))
			return false;
		pCell[a] = int64(c);
	}
	return true;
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
		const double l = std::floor((double(pKey[a]) - m_flReach[a]) / m_flCell[a] + kCellShift);
		const double h = std::floor((double(pKey[a]) + m_flReach[a]) / m_flCell[a] + kCellShift);
		if (!(std::fabs(l) < kMaxCell && std::fabs(h) < kMaxCell))
			return false;
		lo[a] = int64(l);
		hi[a] = int64(h);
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

int CWeldCellIndex::First(const int64* pCell) const
{
	return m_Slots[Find(pCell)].m_nHead;
}

size_t CWeldCellIndex::Find(const int64* pCell) const
{
	const size_t mask = m_Slots.size() - 1;
	for (size_t s = size_t(HashCell(pCell)) & mask;; s = (s + 1) & mask)
	{
		const Slot_t& slot = m_Slots[s];
		if (slot.m_nHead == -1 ||
			(slot.m_Cell[0] == pCell[0] && slot.m_Cell[1] == pCell[1] && slot.m_Cell[2] == pCell[2]))
			return s;
	}
}

void CWeldCellIndex::Grow()
{
	std::vector<Slot_t> old(m_Slots.size() * 2);
	old.swap(m_Slots);
	for (Slot_t& slot : m_Slots)
		slot.m_nHead = -1;
	for (const Slot_t& slot : old)
	{
		if (slot.m_nHead != -1)
			m_Slots[Find(slot.m_Cell)] = slot;
	}
}

void CWeldCellIndex::File(const int64* pCell, int nUnique)
{
	if (2 * (m_nUsed + 1) > m_Slots.size())
		Grow();
	Slot_t& slot = m_Slots[Find(pCell)];
	if (slot.m_nHead == -1)
	{
		std::memcpy(slot.m_Cell, pCell, sizeof(slot.m_Cell));
		++m_nUsed;
	}
	m_Entries.push_back({nUnique, slot.m_nHead});
	slot.m_nHead = int(m_Entries.size() - 1);
}
