/*
 * Stores up to MAX_SOA_FIELDS attributes of a 3D grid as separate planes: per-element ones with a
 * full plane, constant ones as four copies of a single value. Types are declared first,
 * AllocateData then carves the planes out of one block and the constants out of another, and an
 * attribute defined after that gets a block of its own. Fills, bilinear sampling, region copies,
 * cropping and box-filter halving all reach the data through the pointer and three strides kept
 * for each attribute. Larger fills and reductions are split into row ranges on a call queue.
 * Releasing the data nulls the pointers but keeps the declared types, so the container can be
 * allocated again.
 */
#include <bitmap/soacontainer.h>

#include <plinth0/callqueue.h>
#include <plinth0/logging.h>
#include <plinth0/memalloc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace
{
// Bytes per element, indexed by the SOAAttributeType value, so a new type needs its entry at the
// matching position.
const int s_nAttributeSizes[ATTRDATATYPE_COUNT] = {4, 12, 4, 8, 8, 1, 1};
// Undefined attributes point here with strides 0, so any read of them gives zeros.
alignas(16) const uint8 s_ZeroBlock[64] = {};

// Large planes ask for transparent huge pages: a fresh 64 MB target then takes 32 page faults instead of 16,384,
// which is what lets the jobs that first write it scale across threads. Only a hint; nothing is touched here.
constexpr std::size_t HUGE_PAGE_SIZE = std::size_t(2) << 20;
constexpr std::size_t HUGE_PAGE_MIN_BLOCK = std::size_t(8) << 20;

// Only whole huge pages inside the block can be advised, so the start is rounded up and the end
// down to 2 MiB. A block of 8 MiB starting at address 3 MiB is advised from 4 to 10 MiB. The
// caller gets the unrounded pointer, which is the one to free.
void* AllocBlock(std::size_t size)
{
	void* p = g_pMemAlloc->Alloc(size);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
	if (p && size >= HUGE_PAGE_MIN_BLOCK)
	{
		const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + HUGE_PAGE_SIZE - 1) & ~(HUGE_PAGE_SIZE - 1);
		const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + size) & ~(HUGE_PAGE_SIZE - 1);
		if (end > begin)
			madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
	}
#endif
	return p;
}
} // namespace

// A value outside the table gives 0, so size sums built on it add nothing.
int SOAAttributeTypeSize(SOAAttributeType type)
{
	return (type >= 0 && type < ATTRDATATYPE_COUNT) ? s_nAttributeSizes[type] : 0;
}

// Steps to the next per-element attribute in index order, or to -1 after the last. Constant
// attributes are not visited.
void CSOAAttrIterator::Next()
{
	// A finished iterator stays finished; without this test the scan would start again at
	// attribute 0.
	if (m_nAttribute < 0)
		return;
	uint32 mask = m_pContainer->GetPerElementMask();
	for (int a = m_nAttribute + 1; a < MAX_SOA_FIELDS; ++a)
	{
		if (mask & (1u << a))
		{
			m_nAttribute = a;
			return;
		}
	}
	m_nAttribute = -1;
}

// The null pointers mark a container without data, the state in which SetAttributeType merely
// records definitions.
CSOAContainer::CSOAContainer()
{
	for (int i = 0; i < MAX_SOA_FIELDS; ++i)
	{
		m_pAttributePtrs[i] = nullptr;
		m_nDataType[i] = ATTRDATATYPE_NONE;
		m_nStrideInBytes[i] = m_nRowStrideInBytes[i] = m_nSliceStrideInBytes[i] = 0;
		m_pSeparateDataMemory[i] = nullptr;
		m_bExternalMemory[i] = false;
	}
}

CSOAContainer::~CSOAContainer()
{
	Purge();
}

// Works in two modes. Without data it records the type and the per-element bit, and memory follows
// in AllocateData. With data it gives the attribute its own block at once, provided it is
// undefined or constant so far.
void CSOAContainer::SetAttributeType(int nAttr, SOAAttributeType type, bool bPerElement)
{
	bool bAnyData = false;
	// AllocateData points even undefined attributes at the zero block, so one non-null pointer is
	// enough to tell that allocation has happened.
	for (int i = 0; i < MAX_SOA_FIELDS; ++i)
		bAnyData |= m_pAttributePtrs[i] != nullptr;
	if (!bAnyData)
	{
		m_nDataType[nAttr] = type;
		if (type != ATTRDATATYPE_NONE && bPerElement)
			m_nFieldPresentMask |= 1u << nAttr;
		else
			m_nFieldPresentMask &= ~(1u << nAttr);
		return;
	}
	// Stride 0 means a constant or an undefined attribute. Redefining one drops its old value: a
	// new constant starts at zero, and a new plane is not filled here.
	if (m_nDataType[nAttr] == ATTRDATATYPE_NONE || m_nStrideInBytes[nAttr] == 0)
	{
		m_nDataType[nAttr] = type;
		int nSize = SOAAttributeTypeSize(type);
		// A block from an earlier late definition is released first; a constant inside the shared
		// constant block has no separate block and stays there until FreeMemory.
		if (m_pSeparateDataMemory[nAttr])
		{
			g_pMemAlloc->Free(m_pSeparateDataMemory[nAttr]);
			m_pSeparateDataMemory[nAttr] = nullptr;
		}
		if (type == ATTRDATATYPE_NONE)
		{
			m_nFieldPresentMask &= ~(1u << nAttr);
			m_pAttributePtrs[nAttr] = const_cast<uint8*>(s_ZeroBlock);
			m_nStrideInBytes[nAttr] = m_nRowStrideInBytes[nAttr] = m_nSliceStrideInBytes[nAttr] = 0;
			return;
		}
		void* pMem;
		if (bPerElement)
		{
			m_nFieldPresentMask |= 1u << nAttr;
			m_nStrideInBytes[nAttr] = nSize;
			m_nRowStrideInBytes[nAttr] = int64(nSize) * m_nPaddedColumns;
			m_nSliceStrideInBytes[nAttr] = m_nRowStrideInBytes[nAttr] * m_nRows;
			// At least one byte is requested, so an empty grid does not ask for a block of size
			// zero.
			pMem = AllocBlock(std::max<std::size_t>(1, std::size_t(m_nSliceStrideInBytes[nAttr]) * m_nSlices));
		}
		else
		{
			m_nFieldPresentMask &= ~(1u << nAttr);
			m_nStrideInBytes[nAttr] = m_nRowStrideInBytes[nAttr] = m_nSliceStrideInBytes[nAttr] = 0;
			pMem = MemAlloc_AllocZeroed(4, nSize);
		}
		m_pSeparateDataMemory[nAttr] = pMem;
		m_pAttributePtrs[nAttr] = pMem;
		return;
	}
	// A per-element attribute keeps its type once it has data. Asking for the same type again does
	// nothing, and another type only warns.
	if (m_nDataType[nAttr] != type)
		Warning("CSOAContainer::SetAttributeType - ERROR, trying to change type of previously-defined attribute %d!\n",
			nAttr);
}

// Lays out the declared attributes in two passes: the first sums the sizes, the second hands out
// consecutive pieces. Both must skip and size attributes alike, or the planes would overlap. Block
// pointers are overwritten without freeing, so earlier data must have been purged or moved away,
// as Crop does.
void CSOAContainer::AllocateData(int nCols, int nRows, int nSlices)
{
	m_nColumns = nCols;
	m_nRows = nRows;
	m_nSlices = nSlices;
	// Rows are padded to whole groups of four: 5 columns become 8, that is 2 quads, and a float
	// row then has a stride of 32 bytes.
	m_nPaddedColumns = (nCols + 3) & ~3;
	m_nNumQuadsPerRow = m_nPaddedColumns / 4;

	std::size_t nElements = std::size_t(m_nPaddedColumns) * std::size_t(std::max(nRows, 0)) * std::size_t(std::max(nSlices, 0));
	std::size_t nMainSize = 0, nConstSize = 0;
	for (int a = 0; a < MAX_SOA_FIELDS; ++a)
	{
		// Attributes on external memory take no space here and keep their pointer and strides.
		if (m_nDataType[a] == ATTRDATATYPE_NONE || m_bExternalMemory[a])
			continue;
		if (IsPerElement(a))
			nMainSize += SOAAttributeTypeSize(m_nDataType[a]) * nElements;
		else
			nConstSize += 4 * SOAAttributeTypeSize(m_nDataType[a]);
	}
	if (nMainSize)
		m_pDataMemory = static_cast<uint8*>(AllocBlock(nMainSize));
	if (nConstSize)
		m_pConstantDataMemory = static_cast<uint8*>(MemAlloc_AllocZeroed(1, nConstSize));

	uint8* pMain = m_pDataMemory;
	uint8* pConst = m_pConstantDataMemory;
	for (int a = 0; a < MAX_SOA_FIELDS; ++a)
	{
		if (m_bExternalMemory[a])
			continue;
		const int nSize = SOAAttributeTypeSize(m_nDataType[a]);
		if (m_nDataType[a] == ATTRDATATYPE_NONE)
		{
			m_pAttributePtrs[a] = const_cast<uint8*>(s_ZeroBlock);
			m_nStrideInBytes[a] = m_nRowStrideInBytes[a] = m_nSliceStrideInBytes[a] = 0;
		}
		else if (IsPerElement(a))
		{
			m_pAttributePtrs[a] = pMain;
			m_nStrideInBytes[a] = nSize;
			m_nRowStrideInBytes[a] = int64(nSize) * m_nPaddedColumns;
			m_nSliceStrideInBytes[a] = m_nRowStrideInBytes[a] * nRows;
			pMain += nSize * nElements;
		}
		else
		{
			m_pAttributePtrs[a] = pConst;
			m_nStrideInBytes[a] = m_nRowStrideInBytes[a] = m_nSliceStrideInBytes[a] = 0;
			pConst += 4 * nSize;
		}
	}
	// Grids of more than 256 elements a slice use the queue: 16 x 16 stays on the calling thread,
	// 17 x 16 does not. The product is taken in 64 bits so large sizes don't overflow.
	m_bThreadMode = int64(nCols) * nRows > 256;
}

// Sets a float attribute to one value everywhere, padding columns included, so code working in
// groups of four reads it past the last real column too.
void CSOAContainer::FillAttr(int nAttr, float flValue)
{
	Assert(m_nDataType[nAttr] == ATTRDATATYPE_FLOAT);
	if (!IsPerElement(nAttr))
	{
		// All four copies of the constant are written. The zero block is shared by every container
		// and must never be written, hence the pointer test.
		float* p = static_cast<float*>(m_pAttributePtrs[nAttr]);
		if (p && p != reinterpret_cast<const float*>(s_ZeroBlock))
			p[0] = p[1] = p[2] = p[3] = flValue;
		return;
	}
	auto fillRows = [this, nAttr, flValue](int nFirst, int nEnd) {
		for (int z = 0; z < m_nSlices; ++z)
			for (int y = nFirst; y < nEnd; ++y)
				std::fill_n(RowPtr<float>(nAttr, y, z), m_nPaddedColumns, flValue);
	};
	if (!m_bThreadMode)
	{
		fillRows(0, m_nRows);
		return;
	}
	// About 32 pieces whatever the height: 100 rows give chunks of 3 and 34 calls, the last with
	// the single row 99. Below 32 rows the chunk is one row.
	const int nChunk = std::max(1, m_nRows / 32);
	CCallQueue queue;
	for (int y = 0; y < m_nRows; y += nChunk)
	{
		int nEnd = std::min(m_nRows, y + nChunk);
		queue.QueueCall([fillRows, y, nEnd]() { fillRows(y, nEnd); });
	}
	queue.ParallelCallQueued("FillAttr");
}

namespace
{
// A wrapped coordinate inside [0, n): one period is added to a negative one; a coordinate further out (or one the
// added period rounds onto n) wraps by whole periods, and one with no period to wrap (infinite) takes 0, so that no
// coordinate names an element outside the container.
float WrapSampleCoordinate(float u, int n)
{
	// With n = 4, -0.5 becomes 3.5 here. A tiny negative value can round to exactly 4, which fails
	// the range test below and wraps to 0.
	if (u < 0)
		u += float(n);
	if (u >= 0.0f && u < float(n))
		return u;
	if (!std::isfinite(u))
		return 0.0f;
	// With n = 4, 9 becomes 9 - 2 * 4 = 1. Rounding can still leave a huge coordinate outside the
	// range, so the result is tested once more.
	u -= std::floor(u / float(n)) * float(n);
	return u >= 0.0f && u < float(n) ? u : 0.0f;
}
} // namespace

// Samples a float attribute in slice 0, with element centres at half coordinates: x = 0.5 is
// exactly column 0. On 4 columns x = 0.25 gives u = -0.25. Clamped, that is column 0 alone;
// wrapped, it is 3.75, a blend of a quarter of column 3 and three quarters of column 0. The grid
// needs at least one column and one row.
float CSOAContainer::SampleAttrBilinear(int nAttr, float x, float y, bool bClamp) const
{
	float u = x - 0.5f, v = y - 0.5f;
	// No number names no element: it samples at the first (a clamp passes it through, and no int holds it).
	if (u != u)
		u = 0.0f;
	if (v != v)
		v = 0.0f;
	int x0, y0, x1, y1;
	if (bClamp)
	{
		u = std::clamp(u, 0.0f, float(m_nColumns - 1));
		v = std::clamp(v, 0.0f, float(m_nRows - 1));
		x0 = int(std::floor(u));
		y0 = int(std::floor(v));
		// At the last column both neighbours are the same element, so the blend gives its value
		// without reading the padding.
		x1 = std::min(x0 + 1, m_nColumns - 1);
		y1 = std::min(y0 + 1, m_nRows - 1);
	}
	else
	{
		u = WrapSampleCoordinate(u, m_nColumns);
		v = WrapSampleCoordinate(v, m_nRows);
		x0 = int(std::floor(u));
		y0 = int(std::floor(v));
		x1 = x0 + 1 >= m_nColumns ? x0 + 1 - m_nColumns : x0 + 1;
		y1 = y0 + 1 >= m_nRows ? y0 + 1 - m_nRows : y0 + 1;
	}
	const float fx = u - float(x0), fy = v - float(y0);
	auto e = [&](int i, int j) { return *ConstElementPointer<float>(nAttr, i, j, 0); };
	float top = e(x0, y0) + (e(x1, y0) - e(x0, y0)) * fx;
	float bottom = e(x0, y1) + (e(x1, y1) - e(x0, y1)) * fx;
	return top + (bottom - top) * fy;
}

// Copies a whole plane, or the four copies of a constant, in one block. The byte count comes from
// this container alone, so the input must have the same padded width, rows and slices, and the
// attribute must be per-element in both or in neither. A negative nInputAttr means the same index
// as nAttr.
void CSOAContainer::CopyAttrFrom(const CSOAContainer& input, int nAttr, int nInputAttr)
{
	if (nInputAttr < 0)
		nInputAttr = nAttr;
	Assert(m_nDataType[nAttr] == input.m_nDataType[nInputAttr]);
	const int nSize = SOAAttributeTypeSize(m_nDataType[nAttr]);
	std::size_t nBytes = IsPerElement(nAttr)
							 ? std::size_t(nSize) * m_nRows * m_nSlices * m_nPaddedColumns
							 : std::size_t(4) * nSize;
	if (nBytes && m_pAttributePtrs[nAttr] && input.m_pAttributePtrs[nInputAttr])
		std::memcpy(m_pAttributePtrs[nAttr], input.m_pAttributePtrs[nInputAttr], nBytes);
}

// The maxima are inclusive: columns 2 to 5 copy four elements. Nothing is checked against either
// grid, so the caller must keep both regions in range. Constants are left alone, and each
// per-element attribute here must have the same type and layout kind in the input.
void CSOAContainer::CopyRegionFrom(const CSOAContainer& input, int nMinX, int nMaxX, int nMinY, int nMaxY, int nMinZ,
	int nMaxZ, int nDestX, int nDestY, int nDestZ)
{
	for (int a = 0; a < MAX_SOA_FIELDS; ++a)
	{
		if (!IsPerElement(a))
			continue;
		const std::size_t nRowBytes = std::size_t(nMaxX - nMinX + 1) * SOAAttributeTypeSize(m_nDataType[a]);
		for (int z = nMinZ; z <= nMaxZ; ++z)
			for (int y = nMinY; y <= nMaxY; ++y)
				std::memcpy(ElementPointer<uint8>(a, nDestX, nDestY + y - nMinY, nDestZ + z - nMinZ),
					input.ConstElementPointer<uint8>(a, nMinX, y, z), nRowBytes);
	}
}

// Hands over the blocks without copying elements. What the target owned is not released, so it
// should be empty. The source keeps its sizes, types and per-element mask but no pointers, which
// lets Crop call AllocateData on it straight away.
void CSOAContainer::MoveContentsTo(CSOAContainer& target)
{
	target.m_nColumns = m_nColumns;
	target.m_nRows = m_nRows;
	target.m_nSlices = m_nSlices;
	target.m_nPaddedColumns = m_nPaddedColumns;
	target.m_nNumQuadsPerRow = m_nNumQuadsPerRow;
	target.m_pDataMemory = m_pDataMemory;
	target.m_pConstantDataMemory = m_pConstantDataMemory;
	target.m_nFieldPresentMask = m_nFieldPresentMask;
	target.m_bThreadMode = m_bThreadMode;
	for (int a = 0; a < MAX_SOA_FIELDS; ++a)
	{
		target.m_pAttributePtrs[a] = m_pAttributePtrs[a];
		target.m_nDataType[a] = m_nDataType[a];
		target.m_nStrideInBytes[a] = m_nStrideInBytes[a];
		target.m_nRowStrideInBytes[a] = m_nRowStrideInBytes[a];
		target.m_nSliceStrideInBytes[a] = m_nSliceStrideInBytes[a];
		target.m_Names[a].Set(m_Names[a].Get());
		target.m_pSeparateDataMemory[a] = m_pSeparateDataMemory[a];
		target.m_bExternalMemory[a] = m_bExternalMemory[a];
		m_pAttributePtrs[a] = nullptr;
		m_pSeparateDataMemory[a] = nullptr;
	}
	m_pDataMemory = nullptr;
	m_pConstantDataMemory = nullptr;
}

// Cuts the grid down to a box by moving the old contents aside, allocating the smaller size and
// copying the box back. A box that is empty or reaches outside the grid leaves the container
// unchanged, without a message.
void CSOAContainer::Crop(int x, int y, int z, int nCols, int nRows, int nSlices)
{
	if (x == 0 && y == 0 && z == 0 && nCols == m_nColumns && nRows == m_nRows && nSlices == m_nSlices)
		return;
	if (x < 0 || y < 0 || z < 0 || nCols < 1 || nRows < 1 || nSlices < 1 || x + nCols - 1 >= m_nColumns ||
		y + nRows - 1 >= m_nRows || z + nSlices - 1 >= m_nSlices)
		return;
	CSOAContainer temp;
	MoveContentsTo(temp);
	// Constants live in the constant block that moved away: keep their values.
	float constants[MAX_SOA_FIELDS][4] = {};
	for (int a = 0; a < MAX_SOA_FIELDS; ++a)
		if (temp.m_nDataType[a] == ATTRDATATYPE_FLOAT && !temp.IsPerElement(a) && temp.m_pAttributePtrs[a])
			std::memcpy(constants[a], temp.m_pAttributePtrs[a], sizeof(constants[a]));
	// Reuses the types and mask that MoveContentsTo left in place; the fresh constant block is
	// zeroed, so the saved values go in afterwards.
	AllocateData(nCols, nRows, nSlices);
	for (int a = 0; a < MAX_SOA_FIELDS; ++a)
		if (m_nDataType[a] == ATTRDATATYPE_FLOAT && !IsPerElement(a) && m_pAttributePtrs[a])
			std::memcpy(m_pAttributePtrs[a], constants[a], sizeof(constants[a]));
	CopyRegionFrom(temp, x, x + nCols - 1, y, y + nRows - 1, z, z + nSlices - 1, 0, 0, 0);
	temp.Purge();
}

// Adds only definitions missing here; an attribute already defined keeps its type even where the
// input differs. If this container has data, SetAttributeType allocates the added ones
// immediately.
void CSOAContainer::CopyAttributeDefinitions(const CSOAContainer& input)
{
	for (int a = 0; a < MAX_SOA_FIELDS; ++a)
		if (m_nDataType[a] == ATTRDATATYPE_NONE && input.m_nDataType[a] != ATTRDATATYPE_NONE)
			SetAttributeType(a, input.m_nDataType[a], input.m_nStrideInBytes[a] != 0 || input.IsPerElement(a));
}

// Starts at the lowest per-element attribute, or at -1 if there is none, which Next leaves as it
// is.
CSOAAttrIterator CSOAContainer::BeginAttrs() const
{
	CSOAAttrIterator it{this, -1};
	for (int a = 0; a < MAX_SOA_FIELDS; ++a)
		if (IsPerElement(a))
		{
			it.m_nAttribute = a;
			break;
		}
	return it;
}

// Writes destination rows nFirstRow up to but not including nEndRow, so calls with separate ranges
// can run side by side. Each output is the mean of 2 x 2 input elements, or 2 x 2 x 2 when the
// input has at least two slices: rows 1 2 and 3 4 give ((1 + 3) + (2 + 4)) * 0.25 = 2.5.
void CSOAContainer::QuarterSizeRows(const CSOAContainer* pIn, int nInAttr, int nDestAttr, int nFirstRow, int nEndRow)
{
	const int nInW = pIn->m_nColumns, nInH = pIn->m_nRows, nInD = pIn->m_nSlices;
	const bool b3D = nInD >= 2;
	const int nW = m_nColumns;
	const int nSlices = b3D ? m_nSlices : 1;
	// Clamping repeats the last column, row or slice where an odd or single-element input has no
	// partner.
	auto in = [&](int x, int y, int z) {
		x = std::min(x, nInW - 1);
		y = std::min(y, nInH - 1);
		z = std::min(z, nInD - 1);
		return *pIn->ConstElementPointer<float>(nInAttr, x, y, z);
	};
	// The wide path covers whole groups of four whose eight input columns all exist; the rest is element-wise with
	// clamped coordinates, so both give the element-wise definition.
	const bool bWide = nW >= 8 && (nW % 8) == 0;
	// An input 15 wide with an output 8 wide gives 15 / 8 * 4 = 4: columns 0 to 3 go the wide way,
	// 4 to 7 element by element, the last reading input column 14 twice.
	const int nWideEnd = bWide ? std::min(nW, (nInW / 8) * 4) : 0;
	for (int z = 0; z < nSlices; ++z)
	{
		for (int y = nFirstRow; y < nEndRow; ++y)
		{
			float* pOut = ElementPointer<float>(nDestAttr, 0, y, z);
			int x = 0;
			if (bWide && 2 * y + 1 < nInH && (!b3D || 2 * z + 1 < nInD))
			{
				const float* r0 = pIn->ConstElementPointer<float>(nInAttr, 0, 2 * y, b3D ? 2 * z : 0);
				const float* r1 = pIn->ConstElementPointer<float>(nInAttr, 0, 2 * y + 1, b3D ? 2 * z : 0);
				const float* r2 = b3D ? pIn->ConstElementPointer<float>(nInAttr, 0, 2 * y, 2 * z + 1) : nullptr;
				const float* r3 = b3D ? pIn->ConstElementPointer<float>(nInAttr, 0, 2 * y + 1, 2 * z + 1) : nullptr;
				// Separate loops per dimension keep the test out of the inner loop, so it vectorises.
				if (b3D)
					for (; x < nWideEnd; ++x)
					{
						const int c = 2 * x;
						// The order of additions matches the element-wise loop below; changing one
						// alone could make results differ in the last bits between the paths.
						pOut[x] = (((r0[c] + r1[c]) + (r0[c + 1] + r1[c + 1])) + ((r2[c] + r3[c]) + (r2[c + 1] + r3[c + 1]))) * 0.125f;
					}
				else
					for (; x < nWideEnd; ++x)
					{
						const int c = 2 * x;
						pOut[x] = ((r0[c] + r1[c]) + (r0[c + 1] + r1[c + 1])) * 0.25f;
					}
			}
			for (; x < nW; ++x)
			{
				if (b3D)
				{
					float s[2];
					for (int dz = 0; dz < 2; ++dz)
						s[dz] = (in(2 * x, 2 * y, 2 * z + dz) + in(2 * x, 2 * y + 1, 2 * z + dz)) +
								(in(2 * x + 1, 2 * y, 2 * z + dz) + in(2 * x + 1, 2 * y + 1, 2 * z + dz));
					pOut[x] = (s[0] + s[1]) * 0.125f;
				}
				else
					pOut[x] = ((in(2 * x, 2 * y, 0) + in(2 * x, 2 * y + 1, 0)) + (in(2 * x + 1, 2 * y, 0) + in(2 * x + 1, 2 * y + 1, 0))) * 0.25f;
			}
		}
	}
}

// Narrow or small targets are reduced before returning, even when a queue is passed in. Otherwise
// the rows are split into calls, and with a caller's queue they are only queued: both containers
// are held by pointer and must keep their data until that queue has run.
void CSOAContainer::QuarterSizeAttrWithBoxFilter(const CSOAContainer* pInput, int nInputAttr, int nDestAttr, CCallQueue* pQueue)
{
	if (!IsPerElement(nDestAttr) || m_nColumns <= 0 || m_nRows <= 0)
		return;
	const bool bWide = m_nColumns >= 8 && (m_nColumns % 8) == 0;
	if (!bWide || !m_bThreadMode)
	{
		QuarterSizeRows(pInput, nInputAttr, nDestAttr, 0, m_nRows);
		return;
	}
	const int nChunk = std::max(1, m_nRows / 32);
	const int nPieces = (m_nRows + nChunk - 1) / nChunk;
	// Pieces that run side by side should write different huge pages of a fresh target: threads that fault the same
	// 2 MB page at once each clear one and wait for the first. So the queue takes every stride-th piece first.
	const int64 nPieceBytes = int64(nChunk) * m_nRowStrideInBytes[nDestAttr] * (pInput->m_nSlices >= 2 ? m_nSlices : 1);
	// For a 1024 x 1024 float target a piece is 32 rows or 128 KiB, so the stride is 16 and the 32
	// pieces are queued as 0, 16, 1, 17 and so on. Pieces of 2 MiB or more give stride 1, plain
	// order.
	const int nStride = int(std::clamp<int64>((int64(HUGE_PAGE_SIZE) + nPieceBytes - 1) / std::max<int64>(nPieceBytes, 1), 1, nPieces));
	CCallQueue localQueue;
	CCallQueue* queue = pQueue ? pQueue : &localQueue;
	for (int first = 0; first < nStride; ++first)
		for (int piece = first; piece < nPieces; piece += nStride)
		{
			const int y = piece * nChunk, nEnd = std::min(m_nRows, y + nChunk);
			queue->QueueCall([this, pInput, nInputAttr, nDestAttr, y, nEnd]() {
				QuarterSizeRows(pInput, nInputAttr, nDestAttr, y, nEnd);
			});
		}
	if (!pQueue)
		localQueue.ParallelCallQueued("QuarterSizeAttrWithBoxFilter");
}

// Frees only what the container owns: the two shared blocks and the separate ones. Attribute
// pointers may refer into those, to the zero block or to external memory, so they are just
// cleared.
void CSOAContainer::FreeMemory()
{
	if (m_pDataMemory)
		g_pMemAlloc->Free(m_pDataMemory);
	if (m_pConstantDataMemory)
		g_pMemAlloc->Free(m_pConstantDataMemory);
	m_pDataMemory = m_pConstantDataMemory = nullptr;
	for (int a = 0; a < MAX_SOA_FIELDS; ++a)
	{
		if (m_pSeparateDataMemory[a])
			g_pMemAlloc->Free(m_pSeparateDataMemory[a]);
		m_pSeparateDataMemory[a] = nullptr;
		m_pAttributePtrs[a] = nullptr;
	}
}

// Types and the per-element mask survive, so AllocateData can follow directly, and
// SetAttributeType is back to recording definitions only.
void CSOAContainer::PurgeData()
{
	FreeMemory();
	m_nColumns = m_nRows = m_nSlices = m_nPaddedColumns = m_nNumQuadsPerRow = 0;
	for (int a = 0; a < MAX_SOA_FIELDS; ++a)
		m_nStrideInBytes[a] = m_nRowStrideInBytes[a] = m_nSliceStrideInBytes[a] = 0;
	m_bThreadMode = false;
}

// Resets the names as well; the declared types and the mask still stay.
void CSOAContainer::Purge()
{
	PurgeData();
	for (int a = 0; a < MAX_SOA_FIELDS; ++a)
		m_Names[a].Set("");
}
