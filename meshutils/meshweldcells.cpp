/*
 * Files each weld representative in an open-addressing hash table under the cells its tolerance
 * box touches. CellRange turns a key into a low and a high cell number per axis, and Add files the
 * key under that whole block at once. AddAt fills the slot a preceding Scan ended on and queues
 * the remaining cells in a ring, which FlushDue later drains into the table. The caller makes room
 * before either call and refills the table after GrowEmpty.
 */
#include "meshweldcells.h"

CWeldCellIndex::CWeldCellIndex(const float* pKeyTolerances, int nExpectedCells)
{
	for (int a = 0; a < 3; ++a)
	{
		const double t = pKeyTolerances[a] > 0.0f ? double(pKeyTolerances[a]) : 0.0;
		m_bExact[a] = t == 0.0;
		// A tolerance of 0.5 gives 0.125, so cells are 8 units wide.
		m_flPerCell[a] = t > 0.0 ? 1.0 / (16.0 * t) : 0.0;
		// |fl(a - b)| <= t allows |a - b| up to t (1 + 2^-23); a little more covers the division into cells.
		m_flReach[a] = t * (1.0 + 1.0 / 1048576.0);
	}
	m_bAnyExact = m_bExact[0] || m_bExact[1] || m_bExact[2];
	size_t slots = 1024;
	// The slot count stays a power of two so that the mask can wrap indices: 3000 expected filings
	// give 8192 slots.
	while (slots < 2 * size_t(nExpectedCells > 0 ? nExpectedCells : 0))
		slots <<= 1;
	m_Slots.assign(slots, Slot_t{{0.0f, 0.0f, 0.0f}, -1});
	m_nMask = slots - 1;
}

bool CWeldCellIndex::CellRange(const float* pKey, int64* pLo, int64* pHi) const
{
#if defined(__SSE2__)
	if (!m_bAnyExact)
	{
		// Every new representative asks this: CellNumber's steps for both ends of three axes, two to a register.
		const __m128d xy = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pKey))));
		const __m128d z = _mm_cvtss_sd(_mm_setzero_pd(), _mm_load_ss(pKey + 2));
		const __m128d reachXY = _mm_loadu_pd(m_flReach), reachZ = _mm_load_sd(m_flReach + 2);
		const __m128d perXY = _mm_loadu_pd(m_flPerCell), perZ = _mm_load_sd(m_flPerCell + 2);
		const __m128d loXY = _mm_mul_pd(_mm_sub_pd(xy, reachXY), perXY), hiXY = _mm_mul_pd(_mm_add_pd(xy, reachXY), perXY);
		const __m128d loZ = _mm_mul_sd(_mm_sub_sd(z, reachZ), perZ), hiZ = _mm_mul_sd(_mm_add_sd(z, reachZ), perZ);
		const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
		const __m128d limit = _mm_set1_pd(kMaxCell);
		// The comparisons are false for NaN, so such a key is refused here too. Bits 0 to 2 stand
		// for x, y and z; bit 3 comes from the unused upper lane and is masked off.
		const int inRange = (_mm_movemask_pd(_mm_cmplt_pd(_mm_and_pd(loXY, magnitude), limit)) &
								_mm_movemask_pd(_mm_cmplt_pd(_mm_and_pd(hiXY, magnitude), limit))) |
			((_mm_movemask_pd(_mm_cmplt_sd(_mm_and_pd(loZ, magnitude), limit)) &
				 _mm_movemask_pd(_mm_cmplt_sd(_mm_and_pd(hiZ, magnitude), limit)))
				<< 2);
		if ((inRange & 7) != 7)
			return false;
		const __m128d shift = _mm_set1_pd(kCellShift), bias = _mm_set1_pd(kRoundingBias);
		_mm_storeu_si128(reinterpret_cast<__m128i*>(pLo),
			_mm_castpd_si128(_mm_add_pd(_mm_add_pd(loXY, shift), bias)));
		_mm_storeu_si128(reinterpret_cast<__m128i*>(pHi),
			_mm_castpd_si128(_mm_add_pd(_mm_add_pd(hiXY, shift), bias)));
		// Only the low half is stored, as the arrays end at the third number.
		_mm_storel_epi64(reinterpret_cast<__m128i*>(pLo + 2), _mm_castpd_si128(_mm_add_sd(_mm_add_sd(loZ, shift), bias)));
		_mm_storel_epi64(reinterpret_cast<__m128i*>(pHi + 2), _mm_castpd_si128(_mm_add_sd(_mm_add_sd(hiZ, shift), bias)));
		return true;
	}
#endif
	for (int a = 0; a < 3; ++a)
	{
		if (m_bExact[a])
		{
			uint32 bits;
			std::memcpy(&bits, &pKey[a], 4);
			pLo[a] = pHi[a] = int64(bits);
			continue;
		}
		const double x = double(pKey[a]);
		// With tolerance 0.5, key 20 spans about 2.44 to 2.56 cell widths and both ends round to
		// cell 2 after the shift; key 21 spans 2.56 to 2.69 and touches cells 2 and 3.
		if (!CellNumber((x - m_flReach[a]) * m_flPerCell[a], &pLo[a]) ||
			!CellNumber((x + m_flReach[a]) * m_flPerCell[a], &pHi[a]))
			return false;
	}
	return true;
}

bool CWeldCellIndex::Add(const float* pKey, int nUnique)
{
	int64 lo[3], hi[3];
	if (!CellRange(pKey, lo, hi))
		return false;
	int64 cell[3];
	for (cell[2] = lo[2]; cell[2] <= hi[2]; ++cell[2])
	{
		for (cell[1] = lo[1]; cell[1] <= hi[1]; ++cell[1])
		{
			for (cell[0] = lo[0]; cell[0] <= hi[0]; ++cell[0])
			{
				// A failure midway leaves the earlier cells filed.
				if (!FileUnder(HashCell(cell), pKey, nUnique))
					return false;
			}
		}
	}
	return true;
}

bool CWeldCellIndex::AddAt(const float* pKey, int nUnique, size_t nFreeSlot, int nStep)
{
	int64 lo[3], hi[3];
	if (!CellRange(pKey, lo, hi))
		return false;
	// The key's own cell, whose run ends at nFreeSlot.
	Put(nFreeSlot, pKey, nUnique);
	// Most boxes lie inside their own cell: the own cell is worked out only for those that do not.
	if (lo[0] == hi[0] && lo[1] == hi[1] && lo[2] == hi[2])
		return true;
	int64 own[3];
	for (int a = 0; a < 3; ++a)
	{
		if (m_bExact[a])
			own[a] = lo[a];
		else
			CellNumber(double(pKey[a]) * m_flPerCell[a], &own[a]);
	}
	int64 cell[3];
	for (cell[2] = lo[2]; cell[2] <= hi[2]; ++cell[2])
	{
		for (cell[1] = lo[1]; cell[1] <= hi[1]; ++cell[1])
		{
			for (cell[0] = lo[0]; cell[0] <= hi[0]; ++cell[0])
			{
				if (cell[0] == own[0] && cell[1] == own[1] && cell[2] == own[2])
					continue;
				// Steps never decrease, so no waiting filing is due after nStep + kDefer and this
				// empties the full ring.
				if (m_nPendingCount == kMaxPending && !FlushDue(nStep + kDefer))
					return false;
				Pending_t& pending = m_Pending[(m_nPendingFirst + m_nPendingCount++) % kMaxPending];
				pending.m_nHash = HashCell(cell);
				std::memcpy(pending.m_Key, pKey, sizeof(pending.m_Key));
				pending.m_nUnique = nUnique;
				pending.m_nDue = nStep + kDefer;
				// Counted while waiting, so that NeedsRoom already reserves its slot.
				++m_nUsed;
				Prefetch(pending.m_nHash);
			}
		}
	}
	return true;
}

bool CWeldCellIndex::FlushDue(int nStep)
{
	// The ring is in order of due step, so the first filing not yet due ends the loop.
	for (; m_nPendingCount > 0 && m_Pending[m_nPendingFirst].m_nDue <= nStep; --m_nPendingCount)
	{
		const Pending_t& pending = m_Pending[m_nPendingFirst];
		m_nPendingFirst = (m_nPendingFirst + 1) % kMaxPending;
		// Counted when it began to wait.
		--m_nUsed;
		if (!FileUnder(pending.m_nHash, pending.m_Key, pending.m_nUnique))
			return false;
	}
	return true;
}

void CWeldCellIndex::GrowEmpty()
{
	m_Slots.assign(m_Slots.size() * 2, Slot_t{{0.0f, 0.0f, 0.0f}, -1});
	m_nMask = m_Slots.size() - 1;
	m_nUsed = 0;
	// Waiting filings are dropped as well; adding every representative again covers their cells.
	m_nPendingFirst = m_nPendingCount = 0;
}
