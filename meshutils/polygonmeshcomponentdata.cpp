// The data set of one component kind: its typed value blocks, stream declarations, dense elements with their
// owners, element copies, resets, packing and the per-corner subdivision levels and blocks of the face-vertex set.
#include "polygonmeshusedslots.h"

#include <cstring>
#include <new>

// ---- Typed value blocks ----
// They live beside the data set so its per-element steps (one call per component add, removal or copy, each over
// all five blocks) inline into one pass that visits only the slots in use.

namespace
{
using PolygonMeshUsedSlots::ForEachUsedBlockSlot;

// The per-element steps of a block, as free functions so the data set's steps below take them in inline.
template <class T>
inline void AppendDefaultValues(PolygonMeshTypedStreams_t<T>& block)
{
	// The default is no element of the list, so the copy needs no guard against the list moving.
	ForEachUsedBlockSlot(block, [&](int nSlot) {
		CUtlVector<T>& values = block.m_Values[nSlot];
		values.Emplace(values.Count(), block.m_Default[nSlot]);
	});
	// The count moves even when no slot of the block is in use: SetStreamUsed fills a slot from
	// m_nCount, so a stream taken into use later gets a value for every element that exists by
	// then.
	++block.m_nCount;
}

// The donor's value is read before the append, which may move the list it lies in.
template <class T>
inline void AppendCopiedValues(PolygonMeshTypedStreams_t<T>& block, int nFrom)
{
	ForEachUsedBlockSlot(block, [&](int nSlot) {
		CUtlVector<T>& values = block.m_Values[nSlot];
		const T value = values[nFrom];
		values.Emplace(values.Count(), value);
	});
	++block.m_nCount;
}

// Neither index is checked here. The data set's copy methods test both against the owner count
// before they come this way.
template <class T>
inline void CopyValues(PolygonMeshTypedStreams_t<T>& block, int nDest, int nFrom)
{
	ForEachUsedBlockSlot(block, [&](int nSlot) { block.m_Values[nSlot][nDest] = block.m_Values[nSlot][nFrom]; });
}

// Slots are paired by number, not by stream name, so the copy makes sense for two sets whose
// tables give a slot the same meaning. A slot in use here but not in the other block keeps the
// value the destination had.
template <class T>
inline void CopyValuesFrom(PolygonMeshTypedStreams_t<T>& block, int nDest, const PolygonMeshTypedStreams_t<T>& other, int nFrom)
{
	ForEachUsedBlockSlot(block, [&](int nSlot) {
		if (other.m_bUsed[nSlot])
			block.m_Values[nSlot][nDest] = other.m_Values[nSlot][nFrom];
	});
}

// The value comes from the block's own default, which SetStreamUsed took from the stream's
// declaration, and is not simply zero.
template <class T>
inline void ResetValues(PolygonMeshTypedStreams_t<T>& block, int nElement)
{
	ForEachUsedBlockSlot(block, [&](int nSlot) { block.m_Values[nSlot][nElement] = block.m_Default[nSlot]; });
}

// The last element moves into the freed place.
template <class T>
inline void RemoveValues(PolygonMeshTypedStreams_t<T>& block, int nElement)
{
	// FastRemove does not keep the order of the elements. Every used slot must remove the same
	// index, or the streams would no longer describe the same element at one index.
	ForEachUsedBlockSlot(block, [&](int nSlot) { block.m_Values[nSlot].FastRemove(nElement); });
	--block.m_nCount;
}

// nSecond counts in the list as the first removal left it. From A B C D E, removing 1 and then 1
// first gives A E C D and then A D C, so B and E are gone.
template <class T>
inline void RemoveTwoValues(PolygonMeshTypedStreams_t<T>& block, int nFirst, int nSecond)
{
	ForEachUsedBlockSlot(block, [&](int nSlot) {
		CUtlVector<T>& values = block.m_Values[nSlot];
		values.FastRemove(nFirst);
		values.FastRemove(nSecond);
	});
	block.m_nCount -= 2;
}
} // namespace

// Returns true only when the slot's state really changes. Asking for the state it already has
// leaves the values alone, so a repeated call cannot wipe a filled stream back to its default.
template <class T>
bool PolygonMeshTypedStreams_t<T>::SetStreamUsed(int nSlot, bool bUsed, const T* pDefault)
{
	if (nSlot < 0 || nSlot >= POLYGONMESH_STREAM_SLOTS || (m_bUsed[nSlot] != 0) == bUsed)
		return false;
	m_bUsed[nSlot] = bUsed ? 1 : 0;
	if (bUsed)
	{
		// A null pDefault keeps the default the slot had before.
		if (pDefault)
			m_Default[nSlot] = *pDefault;
		// Every value is the default: the storage is taken uninitialised and written once. (The capacity is the one
		// a resize to the count gives.)
		CUtlVector<T>& values = m_Values[nSlot];
		values.RemoveAll();
		values.AddMultipleToTailUninitialized(m_nCount);
		const T value = m_Default[nSlot];
		T* pValues = values.Base();
		for (int i = 0; i < m_nCount; ++i)
			pValues[i] = value;
	}
	else
	{
		// Purge gives the memory back, where RemoveAll in Clear keeps it for the next elements.
		m_Values[nSlot].Purge();
	}
	return true;
}

template <class T>
int PolygonMeshTypedStreams_t<T>::AppendDefaultElement()
{
	AppendDefaultValues(*this);
	return m_nCount - 1;
}

template <class T>
void PolygonMeshTypedStreams_t<T>::CopyElement(int nDest, int nFrom)
{
	CopyValues(*this, nDest, nFrom);
}

template <class T>
void PolygonMeshTypedStreams_t<T>::CopyElementFrom(int nDest, const PolygonMeshTypedStreams_t& other, int nFrom)
{
	CopyValuesFrom(*this, nDest, other, nFrom);
}

template <class T>
void PolygonMeshTypedStreams_t<T>::ResetElement(int nElement)
{
	ResetValues(*this, nElement);
}

template <class T>
void PolygonMeshTypedStreams_t<T>::RemoveElement(int nElement)
{
	RemoveValues(*this, nElement);
}

template <class T>
void PolygonMeshTypedStreams_t<T>::Reserve(int n)
{
	for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
	{
		// Only a list that is too short grows, and to exactly n. A list over external memory is
		// passed over, as it does not own storage it could enlarge.
		if (m_bUsed[nSlot] && m_Values[nSlot].NumAllocated() < n && !m_Values[nSlot].IsExternallyAllocated())
			m_Values[nSlot].EnsureCapacityExact(n);
	}
}

// Defaults are copied for unused slots too, while their values are released. The changed flags
// start at 0, so a stream write in progress on the other block is not carried over to the copy.
template <class T>
void PolygonMeshTypedStreams_t<T>::CopyFrom(const PolygonMeshTypedStreams_t& other)
{
	if (this == &other)
		return;
	m_nCount = other.m_nCount;
	for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
	{
		m_Default[nSlot] = other.m_Default[nSlot];
		m_bUsed[nSlot] = other.m_bUsed[nSlot];
		m_bChanged[nSlot] = 0;
		if (m_bUsed[nSlot])
			m_Values[nSlot] = other.m_Values[nSlot];
		else
			m_Values[nSlot].Purge();
	}
}

// Appends other.m_nCount values to each slot in use here. pOtherSlot gives, for a slot of this
// block, the slot of the other one to read. With a map of 2, -1, slot 0 takes the values of the
// other's slot 2 and slot 1 is filled with this block's default. A null map means defaults
// throughout. Slots in use only in the other block are ignored, so missing streams must be
// declared and taken into use beforehand.
template <class T>
void PolygonMeshTypedStreams_t<T>::AppendFrom(const PolygonMeshTypedStreams_t& other, const int* pOtherSlot)
{
	for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
	{
		if (!m_bUsed[nSlot])
			continue;
		CUtlVector<T>& values = m_Values[nSlot];
		// Geometric growth: a mesh that takes in many small ones in turn copies its values a few times, not each time.
		values.EnsureCapacity(m_nCount + other.m_nCount - values.Count());
		const int nOther = pOtherSlot ? pOtherSlot[nSlot] : -1;
		if (nOther >= 0 && nOther < POLYGONMESH_STREAM_SLOTS && other.m_bUsed[nOther])
		{
			for (int i = 0; i < other.m_nCount; ++i)
				values.AddToTail(other.m_Values[nOther][i]);
		}
		else
		{
			for (int i = 0; i < other.m_nCount; ++i)
				values.AddToTail(m_Default[nSlot]);
		}
	}
	// Raised last and once for the whole block, since each slot above computes its growth from the
	// old count.
	m_nCount += other.m_nCount;
}

// Drops the values but keeps the used flags, the defaults and the lists' capacity, so elements
// added afterwards fill the same slots.
template <class T>
void PolygonMeshTypedStreams_t<T>::Clear()
{
	for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
		m_Values[nSlot].RemoveAll();
	m_nCount = 0;
}

// The member definitions live in this source file, so other files can link only against the types
// instantiated here: one for each stream data type.
template struct PolygonMeshTypedStreams_t<float>;
template struct PolygonMeshTypedStreams_t<Vector2D>;
template struct PolygonMeshTypedStreams_t<Vector>;
template struct PolygonMeshTypedStreams_t<Vector4D>;
template struct PolygonMeshTypedStreams_t<int>;


namespace
{
// Subdivision streams are rare: one test over the five pool sets' flags spares the visit of each set per element.
// Written out for the five types: the compiler keeps a loop here otherwise.
inline bool AnyPoolSlotUsed(const CPolygonMeshDataPoolSet* pSets)
{
	// The sets are listed by hand below, so a change in the number of types has to fail the build
	// here instead of leaving a set untested.
	static_assert(POLYGONMESH_DATA_TYPE_COUNT == 5);
	using PolygonMeshUsedSlots::AnyUsedSlot;
	return (AnyUsedSlot(pSets[0].m_bUsed) | AnyUsedSlot(pSets[1].m_bUsed) | AnyUsedSlot(pSets[2].m_bUsed) |
			   AnyUsedSlot(pSets[3].m_bUsed) | AnyUsedSlot(pSets[4].m_bUsed)) != 0;
}

// Enough on its own only while no pool slot is in use: then there are no block lists to grow or
// shrink. The counts must still follow the owner count, because a slot taken into use later is
// sized from them.
inline void StepPoolSetCounts(CPolygonMeshDataPoolSet* pSets, int nStep)
{
	static_assert(POLYGONMESH_DATA_TYPE_COUNT == 5);
	pSets[0].m_nCount += nStep;
	pSets[1].m_nCount += nStep;
	pSets[2].m_nCount += nStep;
	pSets[3].m_nCount += nStep;
	pSets[4].m_nCount += nStep;
}

// A corner copy takes its donor's level on every call: kept inline, as SetSubdivisionLevel(nDest,
// GetSubdivisionLevel(nFrom)) would do it (an index outside the levels reads as level 0, a level past the last is
// not stored).
inline void CopySubdivisionLevel(CUtlVector<uint8>& levels, int32& nSubdivided, int nDest, const CUtlVector<uint8>& from, int nFrom)
{
	const int nLevel = nFrom >= 0 && nFrom < from.Count() ? from[nFrom] : 0;
	if (nDest < 0 || nDest >= levels.Count() || nLevel > POLYGONMESH_SUBDIVISION_LEVELS)
		return;
	uint8& nStored = levels[nDest];
	// The count changes only when the element crosses level 0: 0 to 3 adds 1, 3 to 0 takes 1 away,
	// and 2 to 3 adds 1 - 1, which is nothing. It must be worked out before nStored is
	// overwritten.
	nSubdivided += int(nLevel > 0) - int(nStored > 0);
	nStored = static_cast<uint8>(nLevel);
}

// Calls fn(block) for each of the five typed blocks of a set, in type order.
template <class Set, class Fn>
void ForEachTypedBlock(Set& set, Fn&& fn)
{
	fn(set.m_Floats);
	fn(set.m_Vec2);
	fn(set.m_Vec3);
	fn(set.m_Vec4);
	fn(set.m_Ints);
}

// Copies the raw bytes of each used slot into its place in the packed values. A slot for which the
// packed layout has no place is skipped.
template <class T>
void PackBlock(const PolygonMeshTypedStreams_t<T>& block, int nType, int nElement, CPolygonMeshPackedValues& values)
{
	for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
	{
		if (!block.m_bUsed[nSlot])
			continue;
		if (void* p = values.GetValue(nType, nSlot))
			std::memcpy(p, &block.m_Values[nSlot][nElement], sizeof(T));
	}
}

// The reverse of PackBlock. A stream the packed values do not hold keeps its present value in the
// element, so a partial layout overwrites only its own part.
template <class T>
void UnpackBlock(PolygonMeshTypedStreams_t<T>& block, int nType, int nElement, const CPolygonMeshPackedValues& values)
{
	for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
	{
		if (!block.m_bUsed[nSlot])
			continue;
		if (const void* p = values.GetValue(nType, nSlot))
			std::memcpy(&block.m_Values[nSlot][nElement], p, sizeof(T));
	}
}

template <class T>
void LerpBlock(const PolygonMeshTypedStreams_t<T>& block, int nType, int nA, int nB, float t, CPolygonMeshPackedValues& out)
{
	// The value is handled as a run of floats: 1 for float, 2 for Vector2D, 3 for Vector and 4 for
	// Vector4D. Ints must not come through here, as their bits would be blended as floats;
	// InterpolateElements picks one instead.
	constexpr int nFloats = static_cast<int>(sizeof(T) / sizeof(float));
	for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
	{
		if (!block.m_bUsed[nSlot])
			continue;
		float* pOut = static_cast<float*>(out.GetValue(nType, nSlot));
		if (!pOut)
			continue;
		const float* pA = reinterpret_cast<const float*>(&block.m_Values[nSlot][nA]);
		const float* pB = reinterpret_cast<const float*>(&block.m_Values[nSlot][nB]);
		// With A = 2, B = 6 and t = 0.25 this gives 4 * 0.25 + 2 = 3. At t = 0 finite values give
		// exactly A; at t = 1 rounding may leave the result slightly off B.
		for (int i = 0; i < nFloats; ++i)
			pOut[i] = (pB[i] - pA[i]) * t + pA[i];
	}
}

// nCount must be above zero because of the division; AverageElements returns before this for an
// empty list. An element listed twice counts twice: in 4, 4, 7 element 4 has two thirds of the
// weight.
template <class T>
void SumBlock(const PolygonMeshTypedStreams_t<T>& block, int nType, const int* pElements, int nCount,
	CPolygonMeshPackedValues& out)
{
	constexpr int nFloats = static_cast<int>(sizeof(T) / sizeof(float));
	for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
	{
		if (!block.m_bUsed[nSlot])
			continue;
		float* pOut = static_cast<float*>(out.GetValue(nType, nSlot));
		if (!pOut)
			continue;
		// Each value is weighted by 1/n and accumulated in list order.
		const float flWeight = 1.0f / static_cast<float>(nCount);
		// Four floats fit the widest type, Vector4D. Summing here also leaves the output untouched
		// until a stream is complete.
		float sum[4] = {};
		for (int k = 0; k < nCount; ++k)
		{
			const float* p = reinterpret_cast<const float*>(&block.m_Values[nSlot][pElements[k]]);
			for (int i = 0; i < nFloats; ++i)
				sum[i] += flWeight * p[i];
		}
		for (int i = 0; i < nFloats; ++i)
			pOut[i] = sum[i];
	}
}
} // namespace

namespace
{
// The subdivision table of every set that is not a face-vertex set: empty, read only.
PolygonMeshStreamTable_t& SharedEmptySubdivisionTable()
{
	// Created on first use and shared by all plain sets. A write through one of them would show in
	// the rest, which is why the methods below test m_pPoolSets before they change the subdivision
	// table.
	static PolygonMeshStreamTable_t s_Table;
	return s_Table;
}
} // namespace

// m_SubdivisionTable is a reference, bound once: to a table of its own for a face-vertex set, to
// the shared empty one otherwise. m_bFaceVertex therefore also records whether the table is owned.
CPolygonMeshComponentData::CPolygonMeshComponentData(const ComponentHandleWithListPointer_t& hKind, bool bFaceVertex)
	: m_hKind(hKind), m_SubdivisionTable(bFaceVertex ? *new PolygonMeshStreamTable_t : SharedEmptySubdivisionTable()),
	  m_bFaceVertex(bFaceVertex)
{
	if (!bFaceVertex)
		return;
	// Each pool set needs its own type number as a constructor argument, which an array new cannot
	// pass. The storage is taken raw and the sets are built in place one by one.
	m_pPoolSets = static_cast<CPolygonMeshDataPoolSet*>(::operator new(sizeof(CPolygonMeshDataPoolSet) * POLYGONMESH_DATA_TYPE_COUNT));
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
		::new (&m_pPoolSets[nType]) CPolygonMeshDataPoolSet(nType);
}

CPolygonMeshComponentData::~CPolygonMeshComponentData()
{
	// A plain set must stop here: its table reference names the shared static, which must not be
	// deleted.
	if (!m_bFaceVertex)
		return;
	delete &m_SubdivisionTable;
	// The sets were built in place, so their destructors are called by hand, in reverse order,
	// before the raw storage is released.
	for (int nType = POLYGONMESH_DATA_TYPE_COUNT - 1; nType >= 0; --nType)
		m_pPoolSets[nType].~CPolygonMeshDataPoolSet();
	::operator delete(m_pPoolSets);
}

// Removes the elements but leaves the stream declarations and the used slots. Values, owners,
// levels and pool sets are emptied together because an element is the same index in all of them.
void CPolygonMeshComponentData::ClearElements()
{
	ForEachTypedBlock(*this, [](auto& block) { block.Clear(); });
	m_Owners.RemoveAll();
	if (m_pPoolSets)
	{
		for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
			m_pPoolSets[nType].Clear();
		m_SubdivisionLevels.RemoveAll();
		m_nSubdividedElements = 0;
	}
}

void CPolygonMeshComponentData::BeginLoadInPlace()
{
	// The kind, the change counters and the pools' memory stay; the pools' defaults are left to the take-over too.
	ClearElements();
	// The flags are cleared directly instead of through SetStreamUsed(false), which would purge
	// each list and lose the memory kept for the load. The lists are already empty at this point.
	ForEachTypedBlock(*this, [](auto& block) {
		for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
		{
			block.m_Default[nSlot] = {};
			block.m_bUsed[nSlot] = 0;
			block.m_bChanged[nSlot] = 0;
		}
	});
	// A new table starts at revision 1.
	m_Table.Reset();
	m_Table.m_nRevision = 1;
	// The subdivision table of a plain set is the shared one, so the reset below must not be
	// reached for it.
	if (!m_pPoolSets)
		return;
	m_SubdivisionTable.Reset();
	m_SubdivisionTable.m_nRevision = 1;
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
	{
		CPolygonMeshDataPoolSet& pools = m_pPoolSets[nType];
		for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
		{
			pools.m_bUsed[nSlot] = 0;
			pools.m_bChanged[nSlot] = 0;
		}
	}
}

// Replaces the streams with those of the given table and leaves the set without elements. The
// elements go first, so the count is 0 when UseDeclaredStreams takes the new slots into use and no
// values have to be filled.
void CPolygonMeshComponentData::InitFromLayout(const PolygonMeshStreamTable_t& table)
{
	ClearElements();
	// Only a slot in use has values to give back; the others are passed over without a call.
	ForEachTypedBlock(*this, [](auto& block) {
		for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
		{
			if (block.m_bUsed[nSlot])
				block.SetStreamUsed(nSlot, false, nullptr);
		}
	});
	m_Table.CopyFrom(table);
	UseDeclaredStreams();
}

void CPolygonMeshComponentData::InitFaceVertexDataFromLayout(const PolygonMeshStreamTable_t& table,
	const PolygonMeshStreamTable_t& subdivisionTable)
{
	InitFromLayout(table);
	if (!m_pPoolSets)
		return;
	m_SubdivisionTable.CopyFrom(subdivisionTable);
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
	{
		for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
		{
			const bool bUsed = m_SubdivisionTable.m_Info[PolygonMeshStreamTable_t::EntryIndex(nType, nSlot)].m_bInUse != 0;
			// The slot is set both ways, so a pool slot left in use by the earlier layout is
			// switched off when the new table does not declare it.
			m_pPoolSets[nType].SetSlotUsed(nSlot, bUsed);
		}
	}
	BumpChangeCounters(3);
}

// Takes over streams, values, owners and, for a face-vertex set, the subdivision state. The kind
// of this set stays, and copying a set onto itself does nothing.
void CPolygonMeshComponentData::CopyFrom(const CPolygonMeshComponentData& other)
{
	if (this == &other)
		return;
	m_Table.CopyFrom(other.m_Table);
	m_Floats.CopyFrom(other.m_Floats);
	m_Vec2.CopyFrom(other.m_Vec2);
	m_Vec3.CopyFrom(other.m_Vec3);
	m_Vec4.CopyFrom(other.m_Vec4);
	m_Ints.CopyFrom(other.m_Ints);
	m_Owners = other.m_Owners;
	// A handle carries a pointer to the component list it belongs to. Without this step the copied
	// owners would still refer to the other mesh's list; the handle numbers stay as they are.
	for (ComponentHandleWithListPointer_t& h : m_Owners)
		h.m_pList = m_hKind.m_pList;
	if (m_pPoolSets)
	{
		m_SubdivisionTable.CopyFrom(other.m_SubdivisionTable);
		m_nSubdividedElements = other.m_nSubdividedElements;
		m_SubdivisionLevels = other.m_SubdivisionLevels;
		for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
		{
			if (other.m_pPoolSets)
				m_pPoolSets[nType].CopyFrom(other.m_pPoolSets[nType]);
			else
				m_pPoolSets[nType].Clear();
		}
		// A plain set copied into a face-vertex set: every element starts without subdivision.
		if (m_SubdivisionLevels.Count() != m_Owners.Count())
		{
			// A plain source has no levels, so the counts differ as soon as it has an element. All
			// levels start at 0, and each used pool slot gets one null pointer per element, which
			// stands for no block.
			m_SubdivisionLevels.SetCount(m_Owners.Count());
			for (uint8& nLevel : m_SubdivisionLevels)
				nLevel = 0;
			m_nSubdividedElements = 0;
			for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
			{
				CPolygonMeshDataPoolSet& set = m_pPoolSets[nType];
				set.m_nCount = m_Owners.Count();
				for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
				{
					if (set.m_bUsed[nSlot])
					{
						set.m_Blocks[nSlot].SetCount(set.m_nCount);
						for (void*& p : set.m_Blocks[nSlot])
							p = nullptr;
					}
				}
			}
		}
	}
	BumpChangeCounters(3);
}

// Returns true only for a stream in use. The component count is reported for any valid type, even
// when the slot is out of range or unused, while ppData is null on every failure. The pointer
// leads into the live list, so adding elements may leave it dangling.
bool CPolygonMeshComponentData::GetStreamData(void** ppData, int* pComponents, PolygonMeshStreamId_t id) const
{
	const int nType = GetStreamDataType(id);
	const int nSlot = GetStreamSlot(id);
	if (ppData)
		*ppData = nullptr;
	if (nType >= POLYGONMESH_DATA_TYPE_COUNT)
	{
		if (pComponents)
			*pComponents = 0;
		return false;
	}
	if (pComponents)
		*pComponents = GetPolygonMeshDataTypeComponents(nType);
	if (nSlot >= POLYGONMESH_STREAM_SLOTS)
		return false;
	void* pData = nullptr;
	switch (nType)
	{
	case POLYGONMESH_DATA_FLOAT: pData = m_Floats.m_bUsed[nSlot] ? const_cast<float*>(m_Floats.m_Values[nSlot].Base()) : nullptr; break;
	case POLYGONMESH_DATA_VEC2: pData = m_Vec2.m_bUsed[nSlot] ? const_cast<Vector2D*>(m_Vec2.m_Values[nSlot].Base()) : nullptr; break;
	case POLYGONMESH_DATA_VEC3: pData = m_Vec3.m_bUsed[nSlot] ? const_cast<Vector*>(m_Vec3.m_Values[nSlot].Base()) : nullptr; break;
	case POLYGONMESH_DATA_VEC4: pData = m_Vec4.m_bUsed[nSlot] ? const_cast<Vector4D*>(m_Vec4.m_Values[nSlot].Base()) : nullptr; break;
	default: pData = m_Ints.m_bUsed[nSlot] ? const_cast<int*>(m_Ints.m_Values[nSlot].Base()) : nullptr; break;
	}
	// Tested apart from pData, because a stream in use that has no elements yet still counts as
	// found, whatever its base pointer is.
	if (!IsStreamUsed(id))
		return false;
	if (ppData)
		*ppData = pData;
	return true;
}

bool CPolygonMeshComponentData::IsStreamUsed(PolygonMeshStreamId_t id) const
{
	const int nType = GetStreamDataType(id);
	const int nSlot = GetStreamSlot(id);
	if (nType >= POLYGONMESH_DATA_TYPE_COUNT || nSlot >= POLYGONMESH_STREAM_SLOTS)
		return false;
	switch (nType)
	{
	case POLYGONMESH_DATA_FLOAT: return m_Floats.m_bUsed[nSlot] != 0;
	case POLYGONMESH_DATA_VEC2: return m_Vec2.m_bUsed[nSlot] != 0;
	case POLYGONMESH_DATA_VEC3: return m_Vec3.m_bUsed[nSlot] != 0;
	case POLYGONMESH_DATA_VEC4: return m_Vec4.m_bUsed[nSlot] != 0;
	default: return m_Ints.m_bUsed[nSlot] != 0;
	}
}

// Returns a reference in every case: an id without an entry, or a slot that is not declared, gives
// the shared invalid descriptor, so the caller need not test for null.
const PolygonMeshStreamInfo_t& CPolygonMeshComponentData::GetStreamInfo(PolygonMeshStreamId_t id) const
{
	const PolygonMeshStreamInfo_t* pInfo = m_Table.GetEntry(id);
	return pInfo && pInfo->m_bInUse ? *pInfo : GetInvalidPolygonMeshStreamInfo();
}

bool CPolygonMeshComponentData::ClearStreamChangedFlag(PolygonMeshStreamId_t id)
{
	// Every stream write ends here: the used and changed flags are read from the one block the id names.
	const int nType = GetStreamDataType(id);
	const int nSlot = GetStreamSlot(id);
	if (nType >= POLYGONMESH_DATA_TYPE_COUNT || nSlot >= POLYGONMESH_STREAM_SLOTS)
		return false;
	const uint8* pUsed = nullptr;
	uint8* pChanged = nullptr;
	switch (nType)
	{
	case POLYGONMESH_DATA_FLOAT: pUsed = m_Floats.m_bUsed; pChanged = m_Floats.m_bChanged; break;
	case POLYGONMESH_DATA_VEC2: pUsed = m_Vec2.m_bUsed; pChanged = m_Vec2.m_bChanged; break;
	case POLYGONMESH_DATA_VEC3: pUsed = m_Vec3.m_bUsed; pChanged = m_Vec3.m_bChanged; break;
	case POLYGONMESH_DATA_VEC4: pUsed = m_Vec4.m_bUsed; pChanged = m_Vec4.m_bChanged; break;
	default: pUsed = m_Ints.m_bUsed; pChanged = m_Ints.m_bChanged; break;
	}
	// Only a stream in use whose flag is set gets past this. A second call for the same write
	// returns false and does not move the counters again.
	if (!pUsed[nSlot] || !pChanged[nSlot])
		return false;
	pChanged[nSlot] = 0;
	// A stream the table does not declare counts as the shared invalid descriptor: no flags.
	const PolygonMeshStreamInfo_t& info = m_Table.m_Info[PolygonMeshStreamTable_t::EntryIndex(nType, nSlot)];
	if (info.m_bInUse)
		BumpChangeCounters(info.m_nDataStateFlags);
	return true;
}

// Only declares the stream in the table. Its slot holds no values until SetStreamUsed or
// UseDeclaredStreams takes it into use.
PolygonMeshStreamId_t CPolygonMeshComponentData::AddStream(int nDataType, const char* pszName, int nSemanticIndex,
	int nVertexBufferLocation, int nDataStateFlags, const void* pDefaultValue, int nStandardAttribute)
{
	return m_Table.AddStream(nDataType, pszName, nSemanticIndex, nVertexBufferLocation, nDataStateFlags, pDefaultValue,
		nStandardAttribute);
}

bool CPolygonMeshComponentData::SetStreamUsed(PolygonMeshStreamId_t id, bool bUsed)
{
	const PolygonMeshStreamInfo_t* pInfo = m_Table.GetEntry(id);
	// Taking a stream into use needs a declaration, since the default comes from it. Switching off
	// needs only a valid entry, so values can be released even after the declaration is gone.
	if (!pInfo || (bUsed && !pInfo->m_bInUse))
		return false;
	const int nSlot = GetStreamSlot(id);
	const void* pDefault = pInfo->m_DefaultValue;
	bool bChanged = false;
	switch (GetStreamDataType(id))
	{
	case POLYGONMESH_DATA_FLOAT: bChanged = m_Floats.SetStreamUsed(nSlot, bUsed, static_cast<const float*>(pDefault)); break;
	case POLYGONMESH_DATA_VEC2: bChanged = m_Vec2.SetStreamUsed(nSlot, bUsed, static_cast<const Vector2D*>(pDefault)); break;
	case POLYGONMESH_DATA_VEC3: bChanged = m_Vec3.SetStreamUsed(nSlot, bUsed, static_cast<const Vector*>(pDefault)); break;
	case POLYGONMESH_DATA_VEC4: bChanged = m_Vec4.SetStreamUsed(nSlot, bUsed, static_cast<const Vector4D*>(pDefault)); break;
	default: bChanged = m_Ints.SetStreamUsed(nSlot, bUsed, static_cast<const int*>(pDefault)); break;
	}
	// The counters move only for a real change, so calling this again for a stream already in use
	// does not make it look modified.
	if (bChanged)
		BumpChangeCounters(3);
	return bChanged;
}

namespace
{
// pValues must hold m_nCount packed values of T; they are copied as bytes. A slot already in use
// is refused and keeps its values, and with a count of 0 pValues is not read.
template <class T>
bool UseSlotWithValues(PolygonMeshTypedStreams_t<T>& block, int nSlot, const T& defaultValue, const void* pValues)
{
	if (nSlot < 0 || nSlot >= POLYGONMESH_STREAM_SLOTS || block.m_bUsed[nSlot])
		return false;
	block.m_bUsed[nSlot] = 1;
	block.m_Default[nSlot] = defaultValue;
	// An unused slot holds no values; the new ones are copied straight into the storage, without a default first.
	CUtlVector<T>& values = block.m_Values[nSlot];
	values.RemoveAll();
	if (block.m_nCount > 0)
	{
		values.AddMultipleToTailUninitialized(block.m_nCount);
		std::memcpy(static_cast<void*>(values.Base()), pValues, sizeof(T) * size_t(block.m_nCount));
	}
	return true;
}
} // namespace

bool CPolygonMeshComponentData::SetStreamUsedWithValues(PolygonMeshStreamId_t id, const void* pValues)
{
	const PolygonMeshStreamInfo_t* pInfo = m_Table.GetEntry(id);
	if (!pInfo || !pInfo->m_bInUse)
		return false;
	// Without values this becomes a plain SetStreamUsed, which fills the stream with its default.
	if (!pValues)
		return SetStreamUsed(id, true);
	const int nSlot = GetStreamSlot(id);
	const void* pDefault = pInfo->m_DefaultValue;
	bool bChanged = false;
	switch (GetStreamDataType(id))
	{
	case POLYGONMESH_DATA_FLOAT: bChanged = UseSlotWithValues(m_Floats, nSlot, *static_cast<const float*>(pDefault), pValues); break;
	case POLYGONMESH_DATA_VEC2: bChanged = UseSlotWithValues(m_Vec2, nSlot, *static_cast<const Vector2D*>(pDefault), pValues); break;
	case POLYGONMESH_DATA_VEC3: bChanged = UseSlotWithValues(m_Vec3, nSlot, *static_cast<const Vector*>(pDefault), pValues); break;
	case POLYGONMESH_DATA_VEC4: bChanged = UseSlotWithValues(m_Vec4, nSlot, *static_cast<const Vector4D*>(pDefault), pValues); break;
	default: bChanged = UseSlotWithValues(m_Ints, nSlot, *static_cast<const int*>(pDefault), pValues); break;
	}
	if (bChanged)
		BumpChangeCounters(3);
	return bChanged;
}

// Returns an id only when this very call took the stream into use. A stream that was already in
// use gives POLYGONMESH_INVALID_STREAM, just as a failure does, so the result says whether there
// is something new to fill, not whether the stream exists.
PolygonMeshStreamId_t CPolygonMeshComponentData::EnsureStandardStream(int nDataType, int nStandardAttribute)
{
	const PolygonMeshStandardAttributeInfo_t* pAttribute = GetPolygonMeshStandardAttribute(nStandardAttribute);
	if (!pAttribute)
		return POLYGONMESH_INVALID_STREAM;
	PolygonMeshStreamId_t id = m_Table.m_StandardIds[nStandardAttribute];
	if (id == POLYGONMESH_INVALID_STREAM)
	{
		id = m_Table.AddStream(nDataType, pAttribute->m_pszStreamName, pAttribute->m_nSemanticIndex, 0,
			pAttribute->m_nDataStateFlags, nullptr, -1);
		// AddStream was given -1 as its standard attribute, so the link from the attribute to the
		// new stream is recorded here. A later call then finds this stream and does not declare a
		// second one.
		m_Table.m_StandardIds[nStandardAttribute] = id;
	}
	if (id == POLYGONMESH_INVALID_STREAM || IsStreamUsed(id))
		return POLYGONMESH_INVALID_STREAM;
	return SetStreamUsed(id, true) ? id : POLYGONMESH_INVALID_STREAM;
}

// May be called at any time: streams already in use are passed over and keep their values, and
// newly used ones are filled with their default for the elements present.
void CPolygonMeshComponentData::UseDeclaredStreams()
{
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
	{
		for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
		{
			const PolygonMeshStreamId_t id = MakePolygonMeshStreamId(nType, nSlot);
			if (m_Table.m_Info[PolygonMeshStreamTable_t::EntryIndex(nType, nSlot)].m_bInUse && !IsStreamUsed(id))
				SetStreamUsed(id, true);
		}
	}
}

// Returns null unless the attribute has a stream of ints that is in use. The list returned is the
// live one, indexed by element.
const CUtlVector<int>* CPolygonMeshComponentData::GetStandardIntStream(int nStandardAttribute) const
{
	const PolygonMeshStreamId_t id = m_Table.GetStandardStream(nStandardAttribute);
	if (id == POLYGONMESH_INVALID_STREAM || GetStreamDataType(id) != POLYGONMESH_DATA_INT || !IsStreamUsed(id))
		return nullptr;
	return &m_Ints.m_Values[GetStreamSlot(id)];
}

int CPolygonMeshComponentData::AppendElement(const ComponentHandleWithListPointer_t& hOwner)
{
	ForEachTypedBlock(*this, [](auto& block) { AppendDefaultValues(block); });
	// Taken by value first, so the append needs no check that the handle lives in the list it may move.
	const ComponentHandleWithListPointer_t hCopy = hOwner;
	// The new index is the old owner count. It is right for the value streams, levels and pools as
	// well, because each of them grows by exactly one in this method.
	const int nElement = m_Owners.Count();
	m_Owners.EmplaceToTail(hCopy);
	if (m_pPoolSets)
	{
		m_SubdivisionLevels.EmplaceToTail(uint8(0));
		if (AnyPoolSlotUsed(m_pPoolSets))
		{
			for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
			{
				CPolygonMeshDataPoolSet& set = m_pPoolSets[nType];
				// A set without used slots has no block lists, so only its count has to move.
				if (set.HasUsedSlots())
					set.AppendElement();
				else
					++set.m_nCount;
			}
		}
		else
		{
			StepPoolSetCounts(m_pPoolSets, 1);
		}
	}
	BumpChangeCounters(3);
	return nElement;
}

int CPolygonMeshComponentData::AddFaceVertexElement(const HalfEdgeHandle_t& hOwner)
{
	return AppendElement(hOwner);
}

// A short cut for an append followed by a copy within the same set. A result of -1 means that
// nothing was changed, and the caller then has to take the two separate steps. For this to hold,
// every test that can refuse stands before the first write.
int PolygonMeshElementSteps::AppendFaceVertexElementFrom(CPolygonMeshComponentData& data, const HalfEdgeHandle_t& hOwner, int nFrom)
{
	const int nElement = data.m_Owners.Count();
	if (nFrom < 0 || nFrom >= nElement)
		return -1;
	if (CPolygonMeshDataPoolSet* pPoolSets = data.m_pPoolSets)
	{
		// A level-0 donor leaves the appended level 0 and the subdivided count as they are; a donor's pool blocks
		// would need the copy's own allocation order.
		const CUtlVector<uint8>& levels = data.m_SubdivisionLevels;
		// The shortcut appends a plain level of 0 and steps only the counts, so it is limited to
		// donors without subdivision in sets where no pool slot is in use.
		if ((nFrom < levels.Count() && levels[nFrom] != 0) || AnyPoolSlotUsed(pPoolSets))
			return -1;
		data.m_SubdivisionLevels.EmplaceToTail(uint8(0));
		StepPoolSetCounts(pPoolSets, 1);
	}
	ForEachTypedBlock(data, [nFrom](auto& block) { AppendCopiedValues(block, nFrom); });
	const ComponentHandleWithListPointer_t hCopy = hOwner;
	data.m_Owners.EmplaceToTail(hCopy);
	// The append's count and the copy's.
	data.BumpChangeCounters(3);
	data.BumpChangeCounters(3);
	return nElement;
}

// Fills the gap with the last element and returns that element's owner, whose stored index the
// caller has to change to nElement. Of 5 elements, removing 1 moves element 4 there and returns
// the owner of 4. Removing the last element moves nothing, and that case returns a default handle,
// as an index out of range does.
ComponentHandleWithListPointer_t CPolygonMeshComponentData::RemoveElement(int nElement)
{
	const int nLast = m_Owners.Count() - 1;
	if (nElement < 0 || nElement > nLast)
		return ComponentHandleWithListPointer_t{};
	if (m_pPoolSets)
	{
		// The element's level is overwritten by the last one's or dropped below; only the count of subdivided
		// elements needs it.
		if (nElement < m_SubdivisionLevels.Count() && m_SubdivisionLevels[nElement] != 0)
			--m_nSubdividedElements;
		if (AnyPoolSlotUsed(m_pPoolSets))
		{
			for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
			{
				CPolygonMeshDataPoolSet& set = m_pPoolSets[nType];
				if (set.HasUsedSlots())
					set.RemoveElement(nElement);
				else
					--set.m_nCount;
			}
		}
		else
		{
			StepPoolSetCounts(m_pPoolSets, -1);
		}
		// The last level has to be copied before the list is shortened. The same swap is made in
		// the value streams and owners below, so the level stays with its element.
		if (nElement != nLast)
			m_SubdivisionLevels[nElement] = m_SubdivisionLevels[nLast];
		m_SubdivisionLevels.RemoveMultipleFromTail(1);
	}
	ForEachTypedBlock(*this, [nElement](auto& block) { RemoveValues(block, nElement); });
	ComponentHandleWithListPointer_t hMoved;
	// Read before the owner list shrinks, as this entry is gone from its place afterwards.
	if (nElement != nLast)
		hMoved = m_Owners[nLast];
	m_Owners.FastRemove(nElement);
	BumpChangeCounters(3);
	return hMoved;
}

// Has the result of RemoveElement(nFirst) followed by RemoveElement(nSecond), so nSecond is an
// index in the set after the first removal. To remove elements 2 and 5 of six, pass 2 and 2:
// element 5 has moved into place 2 by then. Each output names the owner moved by its own step, and
// both pointers must be given.
void CPolygonMeshComponentData::RemoveTwoElements(int nFirst, int nSecond, ComponentHandleWithListPointer_t* pMovedByFirst,
	ComponentHandleWithListPointer_t* pMovedBySecond)
{
	const int nLast = m_Owners.Count() - 1;
	// Subdivision blocks are rare and levels must be counted per removal: those sets take the two steps.
	if (nFirst < 0 || nFirst > nLast || nSecond < 0 || nSecond > nLast - 1 || (m_pPoolSets && AnyPoolSlotUsed(m_pPoolSets)))
	{
		*pMovedByFirst = RemoveElement(nFirst);
		*pMovedBySecond = RemoveElement(nSecond);
		// Also taken for an index out of range, where RemoveElement does nothing and returns a
		// default handle for that step.
		return;
	}
	// Each stream is its own list, so both removals are made in a stream before the next one is visited.
	if (m_pPoolSets)
	{
		// Both levels in one step; the second removal sees the list as the first one left it.
		uint8* pLevels = m_SubdivisionLevels.Base();
		const int nLevels = m_SubdivisionLevels.Count();
		if (nFirst < nLevels && pLevels[nFirst] != 0)
			--m_nSubdividedElements;
		if (nFirst != nLast)
			pLevels[nFirst] = pLevels[nLast];
		// After the first removal the list is one shorter, so its last place is nLast - 1. The
		// array itself still has its full length here and is cut by two below.
		if (nSecond < nLevels - 1 && pLevels[nSecond] != 0)
			--m_nSubdividedElements;
		if (nSecond != nLast - 1)
			pLevels[nSecond] = pLevels[nLast - 1];
		m_SubdivisionLevels.RemoveMultipleFromTail(2);
		StepPoolSetCounts(m_pPoolSets, -2);
	}
	ForEachTypedBlock(*this, [nFirst, nSecond](auto& block) { RemoveTwoValues(block, nFirst, nSecond); });
	*pMovedByFirst = nFirst != nLast ? m_Owners[nLast] : ComponentHandleWithListPointer_t{};
	m_Owners.FastRemove(nFirst);
	*pMovedBySecond = nSecond != nLast - 1 ? m_Owners[nLast - 1] : ComponentHandleWithListPointer_t{};
	m_Owners.FastRemove(nSecond);
	// Stepped twice, so that the counters end where two single removals would leave them.
	BumpChangeCounters(3);
	BumpChangeCounters(3);
}

// Copies stream values only. The owner stays with its index, and a corner's level and blocks are
// left alone; CopyFaceVertexElement takes those along.
void CPolygonMeshComponentData::CopyElement(int nDest, int nFrom)
{
	const int nCount = m_Owners.Count();
	if (nDest < 0 || nDest >= nCount || nFrom < 0 || nFrom >= nCount)
		return;
	ForEachTypedBlock(*this, [nDest, nFrom](auto& block) { CopyValues(block, nDest, nFrom); });
	BumpChangeCounters(3);
}

// Pairs the streams by slot number, without comparing the two tables. AppendFrom is the method
// that matches streams by name.
void CPolygonMeshComponentData::CopyElementFrom(int nDest, const CPolygonMeshComponentData& other, int nFrom)
{
	if (nDest < 0 || nDest >= m_Owners.Count() || nFrom < 0 || nFrom >= other.m_Owners.Count())
		return;
	CopyValuesFrom(m_Floats, nDest, other.m_Floats, nFrom);
	CopyValuesFrom(m_Vec2, nDest, other.m_Vec2, nFrom);
	CopyValuesFrom(m_Vec3, nDest, other.m_Vec3, nFrom);
	CopyValuesFrom(m_Vec4, nDest, other.m_Vec4, nFrom);
	CopyValuesFrom(m_Ints, nDest, other.m_Ints, nFrom);
	BumpChangeCounters(3);
}

bool CPolygonMeshComponentData::CopyFaceVertexElement(int nDest, int nFrom)
{
	const int nCount = m_Owners.Count();
	if (nDest < 0 || nDest >= nCount || nFrom < 0 || nFrom >= nCount)
		return false;
	ForEachTypedBlock(*this, [nDest, nFrom](auto& block) { CopyValues(block, nDest, nFrom); });
	BumpChangeCounters(3);
	// A copy onto itself ends here, before the pools would have to replace an element's blocks
	// with those same blocks. It still counts as a success.
	if (nDest == nFrom || !m_pPoolSets)
		return true;
	CopySubdivisionLevel(m_SubdivisionLevels, m_nSubdividedElements, nDest, m_SubdivisionLevels, nFrom);
	if (!AnyPoolSlotUsed(m_pPoolSets))
		return true;
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
	{
		if (m_pPoolSets[nType].HasUsedSlots())
			m_pPoolSets[nType].CopyElementFrom(nDest, m_pPoolSets[nType], nFrom);
	}
	return true;
}

bool CPolygonMeshComponentData::CopyFaceVertexElementFrom(int nDest, const CPolygonMeshComponentData& other, int nFrom)
{
	if (nDest < 0 || nDest >= m_Owners.Count() || nFrom < 0 || nFrom >= other.m_Owners.Count())
		return false;
	// With a single set the in-place version takes over, which knows the case of equal indices.
	if (&other == this)
		return CopyFaceVertexElement(nDest, nFrom);
	CopyValuesFrom(m_Floats, nDest, other.m_Floats, nFrom);
	CopyValuesFrom(m_Vec2, nDest, other.m_Vec2, nFrom);
	CopyValuesFrom(m_Vec3, nDest, other.m_Vec3, nFrom);
	CopyValuesFrom(m_Vec4, nDest, other.m_Vec4, nFrom);
	CopyValuesFrom(m_Ints, nDest, other.m_Ints, nFrom);
	BumpChangeCounters(3);
	if (!m_pPoolSets)
		return true;
	// A plain donor has an empty level list, so its level reads as 0 and the destination becomes a
	// corner without subdivision.
	CopySubdivisionLevel(m_SubdivisionLevels, m_nSubdividedElements, nDest, other.m_SubdivisionLevels, nFrom);
	if (other.m_pPoolSets && AnyPoolSlotUsed(m_pPoolSets))
	{
		for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
		{
			if (m_pPoolSets[nType].HasUsedSlots())
				m_pPoolSets[nType].CopyElementFrom(nDest, other.m_pPoolSets[nType], nFrom);
		}
	}
	return true;
}

void CPolygonMeshComponentData::ResetElement(int nElement)
{
	if (nElement < 0 || nElement >= m_Owners.Count())
		return;
	ForEachTypedBlock(*this, [nElement](auto& block) { ResetValues(block, nElement); });
}

void CPolygonMeshComponentData::ResetFaceVertexElement(int nElement)
{
	if (nElement < 0 || nElement >= m_Owners.Count())
		return;
	ResetElement(nElement);
	if (!m_pPoolSets)
		return;
	// Going through the setter keeps m_nSubdividedElements right when the corner was subdivided
	// before.
	SetSubdivisionLevel(nElement, 0);
	if (!AnyPoolSlotUsed(m_pPoolSets))
		return;
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
	{
		if (m_pPoolSets[nType].HasUsedSlots())
			m_pPoolSets[nType].FreeElementBlocks(nElement);
	}
}

void CPolygonMeshComponentData::ReadElement(int nElement, CPolygonMeshPackedValues& values) const
{
	// Values that already have this table as their layout are not laid out again, which serves
	// callers that read many elements into one object. An element out of range then leaves their
	// old contents in place.
	if (values.GetLayout() != &m_Table)
		values.SetLayout(&m_Table);
	if (nElement < 0 || nElement >= m_Owners.Count())
		return;
	PackBlock(m_Floats, POLYGONMESH_DATA_FLOAT, nElement, values);
	PackBlock(m_Vec2, POLYGONMESH_DATA_VEC2, nElement, values);
	PackBlock(m_Vec3, POLYGONMESH_DATA_VEC3, nElement, values);
	PackBlock(m_Vec4, POLYGONMESH_DATA_VEC4, nElement, values);
	PackBlock(m_Ints, POLYGONMESH_DATA_INT, nElement, values);
}

// Values without a layout are refused. Streams are found by type and slot number, so the values
// should come from a set with the same arrangement of slots.
void CPolygonMeshComponentData::WriteElement(int nElement, const CPolygonMeshPackedValues& values)
{
	if (nElement < 0 || nElement >= m_Owners.Count() || !values.GetLayout())
		return;
	UnpackBlock(m_Floats, POLYGONMESH_DATA_FLOAT, nElement, values);
	UnpackBlock(m_Vec2, POLYGONMESH_DATA_VEC2, nElement, values);
	UnpackBlock(m_Vec3, POLYGONMESH_DATA_VEC3, nElement, values);
	UnpackBlock(m_Vec4, POLYGONMESH_DATA_VEC4, nElement, values);
	UnpackBlock(m_Ints, POLYGONMESH_DATA_INT, nElement, values);
	BumpChangeCounters(3);
}

// Blends the float streams and picks one side for ints. The layout is set before the range check,
// so an index out of range leaves the zeros of a fresh layout. t is not clamped: a value outside 0
// to 1 extrapolates.
void CPolygonMeshComponentData::InterpolateElements(CPolygonMeshPackedValues& out, int nA, int nB, float t) const
{
	out.SetLayout(&m_Table);
	const int nCount = m_Owners.Count();
	if (nA < 0 || nA >= nCount || nB < 0 || nB >= nCount)
		return;
	LerpBlock(m_Floats, POLYGONMESH_DATA_FLOAT, nA, nB, t, out);
	LerpBlock(m_Vec2, POLYGONMESH_DATA_VEC2, nA, nB, t, out);
	LerpBlock(m_Vec3, POLYGONMESH_DATA_VEC3, nA, nB, t, out);
	LerpBlock(m_Vec4, POLYGONMESH_DATA_VEC4, nA, nB, t, out);
	for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
	{
		if (!m_Ints.m_bUsed[nSlot])
			continue;
		if (void* p = out.GetValue(POLYGONMESH_DATA_INT, nSlot))
		{
			// An int cannot be blended, so the nearer element gives its value: t = 0.5 still takes
			// nA, and 0.6 takes nB.
			const int nValue = m_Ints.m_Values[nSlot][t > 0.5f ? nB : nA];
			std::memcpy(p, &nValue, sizeof(int));
		}
	}
}

bool CPolygonMeshComponentData::AverageElements(CPolygonMeshPackedValues& out, const int* pElements, int nCount) const
{
	if (nCount < 0 || (!pElements && nCount > 0))
		return false;
	// All indices are checked before out is touched, so a failed call leaves the caller's values
	// as they were.
	for (int k = 0; k < nCount; ++k)
	{
		if (pElements[k] < 0 || pElements[k] >= m_Owners.Count())
			return false;
	}
	out.SetLayout(&m_Table); // zero-filled: an empty list averages to zeros
	if (nCount == 0)
		return true;
	SumBlock(m_Floats, POLYGONMESH_DATA_FLOAT, pElements, nCount, out);
	SumBlock(m_Vec2, POLYGONMESH_DATA_VEC2, pElements, nCount, out);
	SumBlock(m_Vec3, POLYGONMESH_DATA_VEC3, pElements, nCount, out);
	SumBlock(m_Vec4, POLYGONMESH_DATA_VEC4, pElements, nCount, out);
	// Ints are not averaged: the first element's value stands.
	for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
	{
		if (!m_Ints.m_bUsed[nSlot])
			continue;
		if (void* p = out.GetValue(POLYGONMESH_DATA_INT, nSlot))
			std::memcpy(p, &m_Ints.m_Values[nSlot][pElements[0]], sizeof(int));
	}
	return true;
}

// Only makes room; neither the element count nor any value changes. Owners are handled apart from
// the typed blocks because their list stands outside them.
void CPolygonMeshComponentData::ReserveElements(int n)
{
	ForEachTypedBlock(*this, [n](auto& block) { block.Reserve(n); });
	if (m_Owners.NumAllocated() < n && !m_Owners.IsExternallyAllocated())
		m_Owners.EnsureCapacityExact(n);
}

void CPolygonMeshComponentData::ReserveFaceVertexElements(int n)
{
	ReserveElements(n);
	if (!m_pPoolSets)
		return;
	if (m_SubdivisionLevels.NumAllocated() < n && !m_SubdivisionLevels.IsExternallyAllocated())
		m_SubdivisionLevels.EnsureCapacityExact(n);
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
		m_pPoolSets[nType].Reserve(n);
}

namespace
{
// For each slot of one type in this table, the slot of the other table's stream with the same name (ignoring
// case) and semantic index; -1 when none.
void MatchSlots(const PolygonMeshStreamTable_t& mine, const PolygonMeshStreamTable_t& other, int nType, int* pOtherSlot)
{
	for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
	{
		pOtherSlot[nSlot] = -1;
		const int nEntry = PolygonMeshStreamTable_t::EntryIndex(nType, nSlot);
		if (!mine.m_Info[nEntry].m_bInUse)
			continue;
		// The search covers all types, so the match may be a stream of another type. That one is
		// rejected below, and the slot is then filled with this set's default instead of misread
		// values.
		const PolygonMeshStreamId_t id = other.FindStream(mine.m_Names[nEntry].Get(), mine.m_Info[nEntry].m_nSemanticIndex);
		if (id != POLYGONMESH_INVALID_STREAM && GetStreamDataType(id) == nType)
			pOtherSlot[nSlot] = GetStreamSlot(id);
	}
}
} // namespace

// Appends all elements of the other set, matching its streams by name and semantic index. The
// conflict test comes first, so a refusal leaves this set unchanged.
bool CPolygonMeshComponentData::AppendFrom(const CPolygonMeshComponentData& other)
{
	if (StreamLayoutConflicts(other))
		return false;
	AddMissingStreams(other);
	// Streams just declared must be in use before any values are appended: this gives the existing
	// elements their defaults, so that the other set's values start at the right index.
	UseDeclaredStreams();
	int map[POLYGONMESH_DATA_TYPE_COUNT][POLYGONMESH_STREAM_SLOTS];
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
		MatchSlots(m_Table, other.m_Table, nType, map[nType]);
	m_Floats.AppendFrom(other.m_Floats, map[POLYGONMESH_DATA_FLOAT]);
	m_Vec2.AppendFrom(other.m_Vec2, map[POLYGONMESH_DATA_VEC2]);
	m_Vec3.AppendFrom(other.m_Vec3, map[POLYGONMESH_DATA_VEC3]);
	m_Vec4.AppendFrom(other.m_Vec4, map[POLYGONMESH_DATA_VEC4]);
	m_Ints.AppendFrom(other.m_Ints, map[POLYGONMESH_DATA_INT]);
	m_Owners.EnsureCapacity(other.m_Owners.Count());
	// The handle numbers are taken over as they are; only the list pointer is replaced by this
	// set's own.
	for (const ComponentHandleWithListPointer_t& h : other.m_Owners)
		m_Owners.AddToTail(ComponentHandleWithListPointer_t{h.m_nHandle, m_hKind.m_pList});
	if (m_pPoolSets)
	{
		if (other.m_pPoolSets)
		{
			// The same order as for the plain streams: declare what is missing, take it into use
			// for the corners already here, and only then append.
			AddMissingSubdivisionStreams(other);
			for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
			{
				for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
				{
					if (m_SubdivisionTable.m_Info[PolygonMeshStreamTable_t::EntryIndex(nType, nSlot)].m_bInUse)
						m_pPoolSets[nType].SetSlotUsed(nSlot, true);
				}
			}
		}
		for (int i = 0; i < other.m_Owners.Count(); ++i)
		{
			const int nLevel = other.m_pPoolSets ? other.GetSubdivisionLevel(i) : 0;
			m_SubdivisionLevels.AddToTail(static_cast<uint8>(nLevel));
			// Counted by hand because the level is appended directly and not through
			// SetSubdivisionLevel.
			if (nLevel > 0)
				++m_nSubdividedElements;
		}
		for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
		{
			if (other.m_pPoolSets)
			{
				int subdivisionMap[POLYGONMESH_STREAM_SLOTS];
				MatchSlots(m_SubdivisionTable, other.m_SubdivisionTable, nType, subdivisionMap);
				m_pPoolSets[nType].AppendFrom(other.m_pPoolSets[nType], subdivisionMap);
			}
			else
			{
				// A plain source has no pools, yet each of its elements needs a place in these, so
				// that pool counts and owner count stay equal.
				for (int i = 0; i < other.m_Owners.Count(); ++i)
					m_pPoolSets[nType].AppendElement();
			}
		}
	}
	BumpChangeCounters(3);
	return true;
}

// A plain set has an empty level list and so answers 0 for every index, which spares callers a
// test of the kind.
int CPolygonMeshComponentData::GetSubdivisionLevel(int nElement) const
{
	if (nElement < 0 || nElement >= m_SubdivisionLevels.Count())
		return 0;
	return m_SubdivisionLevels[nElement];
}

// Sets only the number and the count of subdivided elements; no block is allocated, resized or
// freed here. An invalid element or level is ignored without a report.
void CPolygonMeshComponentData::SetSubdivisionLevel(int nElement, int nLevel)
{
	if (nElement < 0 || nElement >= m_SubdivisionLevels.Count() || nLevel < 0 || nLevel > POLYGONMESH_SUBDIVISION_LEVELS)
		return;
	uint8& nStored = m_SubdivisionLevels[nElement];
	if (nStored > 0 && nLevel == 0)
		--m_nSubdividedElements;
	else if (nStored == 0 && nLevel > 0)
		++m_nSubdividedElements;
	nStored = static_cast<uint8>(nLevel);
}

int CPolygonMeshComponentData::GetSubdivisionBlock(void** ppBlock, int nElement, int nStandardAttribute) const
{
	*ppBlock = nullptr;
	if (!m_pPoolSets || nElement < 0 || nElement >= m_SubdivisionLevels.Count())
		return 0;
	const PolygonMeshStreamId_t id = m_SubdivisionTable.GetStandardStream(nStandardAttribute);
	if (id == POLYGONMESH_INVALID_STREAM || GetStreamSlot(id) >= POLYGONMESH_STREAM_SLOTS)
		return 0;
	const CPolygonMeshDataPoolSet& set = m_pPoolSets[POLYGONMESH_DATA_VEC3];
	const int nSlot = GetStreamSlot(id);
	if (!set.m_bChanged[nSlot] || !set.m_bUsed[nSlot])
		return 0;
	void* pBlock = set.m_Blocks[nSlot][nElement];
	const int nLevel = m_SubdivisionLevels[nElement];
	// Level 0 is reported as having no block even if a pointer is still stored, because the size
	// returned below is worked out from the level.
	if (!pBlock || nLevel == 0)
		return 0;
	*ppBlock = pBlock;
	// The count is in values, not in bytes or floats; the block itself stays owned by the pool
	// set.
	return GetSubdivisionBlockValueCount(nLevel);
}
