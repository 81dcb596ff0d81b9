// Cells over the welded rows of one weld pass (not public): finds every representative a row matches.
#pragma once

#include <plinth0/platform.h>

#include <cmath>
#include <cstring>
#include <vector>

// The weld gives a row the representative of the first earlier row, in the k-d tree's answer order, whose
// representative it matches. When the row matches no representative at all, or exactly one whose own row is
// earlier and inside the row's query box, that order cannot change the answer, and the tree need not be asked.
// This index answers which representatives a row matches: each representative is filed under every cell its
// tolerance box touches (cells are 16 tolerances wide, so a box touches at most two per axis and usually one),
// and a row looks only at its own cell. Axes of tolerance 0 are keyed by their exact bits. Cells whose hashes share
// a slot share one list: a list may hold representatives of other cells, which only costs their comparison.
class CWeldCellIndex
{
public:
	// pKeyTolerances: the three tolerances of the key floats; room is made for nExpectedCells cells at first.
	CWeldCellIndex(const float* pKeyTolerances, int nExpectedCells);

	// Cell of a finite key, false when it lies too far out for a cell number (the caller then asks the tree).
	bool CellOf(const float* pKey, int64* pCell) const
	{
		for (int a = 0; a < 3; ++a)
		{
			if (m_flCell[a] == 0.0)
			{
				uint32 bits;
				std::memcpy(&bits, &pKey[a], 4);
				pCell[a] = int64(bits);
			}
			else if (!CellNumber(double(pKey[a]) * m_flPerCell[a], &pCell[a]))
				return false;
		}
		return true;
	}
	// Files representative nUnique (its key pKey, finite) under every cell its tolerance box touches; false when the
	// box lies too far out for cell numbers, so the representative is filed nowhere and rows near it must ask the tree.
	bool Add(const float* pKey, int nUnique);
	// The representatives filed under a cell: walk from First, then Next until -1.
	int First(const int64* pCell) const { return m_Slots[Find(HashCell(pCell))].m_nHead; }
	int Next(int nEntry) const { return m_Entries[size_t(nEntry)].m_nNext; }
	int Unique(int nEntry) const { return m_Entries[size_t(nEntry)].m_nUnique; }

private:
	struct Slot_t
	{
		uint32 m_nTag; // high bits of the cell's hash
		int m_nHead;   // -1: free
	};
	struct Entry_t
	{
		int m_nUnique;
		int m_nNext;
		uint64 m_nHash; // of the cell it is filed under
	};
	// Cell numbers stay far inside the range of a double's exact integers.
	static constexpr double kMaxCell = 1099511627776.0; // 2^40
	// Cell borders sit off the round numbers that mesh coordinates favour, or every row of a lattice would touch
	// two cells per axis.
	static constexpr double kCellShift = 0.3819660112501051;

	// floor(x + kCellShift), false when it lies too far out.
	static bool CellNumber(double x, int64* pCell)
	{
		x += kCellShift;
		if (!(std::fabs(x) < kMaxCell))
			return false;
		int64 c = int64(x);
		c -= double(c) > x ? 1 : 0;
		*pCell = c;
		return true;
	}

	// Neighbouring cells differ in a low bit or two of one number: mix every bit into every bit before masking.
	static uint64 HashCell(const int64* pCell)
	{
		uint64 h = uint64(pCell[0]) * 0x9E3779B97F4A7C15ull + uint64(pCell[1]) * 0xC2B2AE3D27D4EB4Full +
			uint64(pCell[2]) * 0x165667B19E3779F9ull;
		h ^= h >> 33;
		h *= 0xFF51AFD7ED558CCDull;
		h ^= h >> 33;
		h *= 0xC4CEB9FE1A85EC53ull;
		return h ^ (h >> 33);
	}

	// A slot is found by the low bits of the hash and told apart by the high ones.
	size_t Find(uint64 nHash) const
	{
		const size_t mask = m_Slots.size() - 1;
		const uint32 tag = uint32(nHash >> 32);
		for (size_t s = size_t(nHash) & mask;; s = (s + 1) & mask)
		{
			const Slot_t& slot = m_Slots[s];
			if (slot.m_nHead == -1 || slot.m_nTag == tag)
				return s;
		}
	}
	void Grow();
	void File(const int64* pCell, int nUnique);

	double m_flCell[3];		// cell width per axis; 0 where cells are exact bit patterns
	double m_flPerCell[3];	// its reciprocal
	double m_flReach[3];	// how far a match may lie from a representative, with room for rounding
	std::vector<Slot_t> m_Slots;
	std::vector<Entry_t> m_Entries;
	size_t m_nUsed = 0;
};
