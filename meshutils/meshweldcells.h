// Cells over the welded rows of one weld pass (not public): finds every representative a row matches.
#pragma once

#include <plinth0/platform.h>

#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The weld gives a row the representative of the first earlier row, in the k-d tree's answer order, whose
// representative it matches. When the row matches no representative at all, or exactly one whose own row is
// earlier and inside the row's query box, that order cannot change the answer, and the tree need not be asked.
// This index answers which representatives a row matches: each representative is filed under every cell its
// tolerance box touches (cells are 16 tolerances wide, so a box touches at most two per axis and usually one),
// and a row looks only at its own cell. Axes of tolerance 0 are keyed by their exact bits.
//
// The table is open addressing with linear probing, and a slot holds a representative's key floats beside its
// number: a row's lookup is usually one cache line, read without touching the representative's row, and the caller
// can fetch that line for rows ahead of the one it welds. A row reads the whole run of filled slots from its cell's
// home slot on, so it may meet representatives of other cells; they fail the key comparison, or, when they match,
// are also filed under the row's cell, so the set of matches is exact either way.
class CWeldCellIndex
{
public:
	// pKeyTolerances: the three tolerances of the key floats; room is made for nExpectedCells filings at first.
	CWeldCellIndex(const float* pKeyTolerances, int nExpectedCells);

	// Hash of the cell of a finite key, false when it lies too far out for a cell number or is not finite (the
	// caller then decides without the cells).
	bool CellHashOf(const float* pKey, uint64* pHash) const
	{
		int64 cell[3];
		bool bCell = true;
		if (!m_bAnyExact)
		{
#if defined(__SSE2__)
			// Every row asks this: the three axes' steps of CellNumber, two axes to a register.
			const __m128d xy = _mm_mul_pd(
				_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pKey)))),
				_mm_loadu_pd(m_flPerCell));
			const __m128d z = _mm_mul_sd(_mm_cvtss_sd(_mm_setzero_pd(), _mm_load_ss(pKey + 2)),
				_mm_load_sd(m_flPerCell + 2));
			const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
			const __m128d limit = _mm_set1_pd(kMaxCell);
			const int inRange = _mm_movemask_pd(_mm_cmplt_pd(_mm_and_pd(xy, magnitude), limit)) |
				(_mm_movemask_pd(_mm_cmplt_sd(_mm_and_pd(z, magnitude), limit)) << 2);
			const __m128d shift = _mm_set1_pd(kCellShift), bias = _mm_set1_pd(kRoundingBias);
			const __m128i xyCells = _mm_castpd_si128(_mm_add_pd(_mm_add_pd(xy, shift), bias));
			const __m128i zCell = _mm_castpd_si128(_mm_add_sd(_mm_add_sd(z, shift), bias));
			cell[0] = _mm_cvtsi128_si64(xyCells);
			cell[1] = _mm_cvtsi128_si64(_mm_unpackhi_epi64(xyCells, xyCells));
			cell[2] = _mm_cvtsi128_si64(zCell);
			bCell = (inRange & 7) == 7;
#else
			bCell &= CellNumber(double(pKey[0]) * m_flPerCell[0], &cell[0]);
			bCell &= CellNumber(double(pKey[1]) * m_flPerCell[1], &cell[1]);
			bCell &= CellNumber(double(pKey[2]) * m_flPerCell[2], &cell[2]);
#endif
		}
		else
		{
			for (int a = 0; a < 3; ++a)
			{
				uint32 bits;
				std::memcpy(&bits, &pKey[a], 4);
				int64 rounded;
				const bool bInRange = CellNumber(double(pKey[a]) * m_flPerCell[a], &rounded);
				cell[a] = m_bExact[a] ? int64(bits) : rounded;
				bCell &= m_bExact[a] ? (bits & 0x7F800000u) != 0x7F800000u : bInRange;
			}
		}
		*pHash = HashCell(cell);
		return bCell;
	}

	// Starts reading the slot a lookup of this hash reads first. The compiler drops a plain prefetch builtin here
	// (it finds the read has no effect), so on x86-64 the instruction is written out.
	void Prefetch(uint64 nHash) const
	{
		const Slot_t* pSlot = m_Slots.data() + (size_t(nHash) & m_nMask);
#if defined(__x86_64__)
		asm volatile("prefetcht0 %0" : : "m"(*pSlot));
#else
		__builtin_prefetch(pSlot);
#endif
	}

	// What a scan found at the end of its run.
	static constexpr size_t kRunTooLong = ~size_t(0);
	static constexpr size_t kStopped = ~size_t(0) - 1;

	// Calls visit(key, unique) for each filing under the cell that waits and each representative in the run of
	// filled slots from the cell's home slot on: together every representative filed under the cell. The key's
	// three floats are followed by four more bytes that may be read. visit returns false to stop early. Returns the free
	// slot that ends the run (where AddAt may file the row's own representative), kStopped when visit stopped, or
	// kRunTooLong, unfinished, when the run holds more than nMaxScan representatives.
	template <class Visit>
	size_t Scan(uint64 nHash, int nMaxScan, Visit&& visit) const
	{
		for (size_t i = 0; i < m_nPendingCount; ++i)
		{
			const Pending_t& pending = m_Pending[(m_nPendingFirst + i) % kMaxPending];
			if (pending.m_nHash == nHash && !visit(static_cast<const float*>(pending.m_Key), pending.m_nUnique))
				return kStopped;
		}
		int scanned = 0;
		for (size_t s = size_t(nHash) & m_nMask;; s = (s + 1) & m_nMask)
		{
			const Slot_t& slot = m_Slots[s];
			if (slot.m_nUnique < 0)
				return s;
			if (++scanned > nMaxScan)
				return kRunTooLong;
			if (!visit(static_cast<const float*>(slot.m_Key), slot.m_nUnique))
				return kStopped;
		}
	}

	// Whether the table must grow before the next Add or AddAt.
	bool NeedsRoom() const { return 2 * (m_nUsed + 8) > m_Slots.size(); }
	// Doubles the table and empties it: the caller then adds every representative again.
	void GrowEmpty();

	// Files representative nUnique (its key pKey, finite) under every cell its tolerance box touches. False when the
	// box lies too far out for cell numbers or a run of slots grows longer than a lookup may read: the index is then
	// incomplete, and the caller must ask the tree for every row from then on. The table must have room.
	bool Add(const float* pKey, int nUnique);
	// Add for a representative whose key's cell a Scan since the last Add looked up, the run ending at nFreeSlot: it
	// is filed there under its own cell without a search. Its filings under other cells wait until step nStep +
	// kDefer (their slots are read meanwhile); until then Scan finds them among the waiting ones.
	bool AddAt(const float* pKey, int nUnique, size_t nFreeSlot, int nStep);
	// Makes the filings due by step nStep; false as for Add.
	bool Flush(int nStep)
	{
		if (m_nPendingCount == 0 || m_Pending[m_nPendingFirst].m_nDue > nStep)
			return true;
		return FlushDue(nStep);
	}

private:
	struct Slot_t
	{
		float m_Key[3];
		int m_nUnique; // -1: free
	};
	// Cell numbers stay far inside the range of a double's exact integers.
	static constexpr double kMaxCell = 1099511627776.0; // 2^40
	// Cell borders sit off the round numbers that mesh coordinates favour, or every row of a lattice would touch
	// two cells per axis. Cells are numbered by rounding to the nearest integer, so the shift is half a cell less.
	static constexpr double kCellShift = 0.3819660112501051 - 0.5;
	// Adding 1.5 * 2^52 to a double of magnitude below 2^51 rounds it to an integer held in the low bits of the sum.
	static constexpr double kRoundingBias = 6755399441055744.0;
	// A filing that has to walk farther than this for a free slot gives up on the index: lookups would walk as far.
	static constexpr int kMaxRun = 128;
	// Filings that wait: how many steps, and how many at most.
	static constexpr int kDefer = 8;
	static constexpr size_t kMaxPending = 64;

	struct Pending_t
	{
		uint64 m_nHash;
		float m_Key[3];
		int m_nUnique;
		int m_nDue;
	};

	// The cell of x (a key in cell widths): the bits of round(x + kCellShift), which are in increasing order as x
	// is, so a box's cells are those between the cells of its ends. False when x lies too far out (or is NaN).
	static bool CellNumber(double x, int64* pCell)
	{
		const bool bInRange = std::fabs(x) < kMaxCell;
		const double rounded = (x + kCellShift) + kRoundingBias;
		std::memcpy(pCell, &rounded, 8);
		return bInRange;
	}

	// Neighbouring cells differ in a low bit or two of one number: mix every bit into every bit before masking.
	static uint64 HashCell(const int64* pCell)
	{
		uint64 h = uint64(pCell[0]) * 0x9E3779B97F4A7C15ull + uint64(pCell[1]) * 0xC2B2AE3D27D4EB4Full +
			uint64(pCell[2]) * 0x165667B19E3779F9ull;
		h ^= h >> 32;
		h *= 0xFF51AFD7ED558CCDull;
		return h ^ (h >> 29);
	}

	bool FlushDue(int nStep);
	// The cells of the key's tolerance box, from pLo to pHi on each axis; false as for Add.
	bool CellRange(const float* pKey, int64* pLo, int64* pHi) const;
	// Files under the cell of hash nHash, false when the run is longer than a lookup may read.
	bool FileUnder(uint64 nHash, const float* pKey, int nUnique)
	{
		size_t s = size_t(nHash) & m_nMask;
		for (int run = 0; m_Slots[s].m_nUnique >= 0; s = (s + 1) & m_nMask)
		{
			if (++run > kMaxRun)
				return false;
		}
		Put(s, pKey, nUnique);
		return true;
	}
	void Put(size_t nSlot, const float* pKey, int nUnique)
	{
		Slot_t& slot = m_Slots[nSlot];
		std::memcpy(slot.m_Key, pKey, sizeof(slot.m_Key));
		slot.m_nUnique = nUnique;
		++m_nUsed;
	}

	bool m_bExact[3];	   // axes of tolerance 0: cells are the keys' bit patterns
	bool m_bAnyExact;
	double m_flPerCell[3]; // its reciprocal
	double m_flReach[3];   // how far a match may lie from a representative, with room for rounding
	std::vector<Slot_t> m_Slots;
	size_t m_nMask = 0;
	size_t m_nUsed = 0; // slots filled, and filings waiting
	Pending_t m_Pending[kMaxPending];
	size_t m_nPendingFirst = 0;
	size_t m_nPendingCount = 0;
};
