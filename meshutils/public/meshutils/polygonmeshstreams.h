// Data sets of the polygon mesh: per component kind, up to 30 named streams (six slots for each of five
// data types) with dense value arrays, one element per component; the face-vertex set also keeps per-corner
// subdivision grids in block pools.
#pragma once

#include <mathlib/vector.h>
#include <meshutils/polygonmeshhandle.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

#include <type_traits>

class CUtlMemoryPoolBase;

// Low byte: data type (PolygonMeshDataType_t); high byte: slot 0..5. 0xFFFF: none.
using PolygonMeshStreamId_t = uint16;
constexpr PolygonMeshStreamId_t POLYGONMESH_INVALID_STREAM = 0xFFFF;

enum PolygonMeshDataType_t
{
	POLYGONMESH_DATA_FLOAT = 0,
	POLYGONMESH_DATA_VEC2 = 1,
	POLYGONMESH_DATA_VEC3 = 2,
	POLYGONMESH_DATA_VEC4 = 3,
	POLYGONMESH_DATA_INT = 4,
	POLYGONMESH_DATA_TYPE_COUNT = 5,
};
constexpr int POLYGONMESH_STREAM_SLOTS = 6;
constexpr int POLYGONMESH_STREAM_ENTRIES = POLYGONMESH_DATA_TYPE_COUNT * POLYGONMESH_STREAM_SLOTS;
constexpr int POLYGONMESH_STANDARD_ATTRIBUTE_COUNT = 23;
constexpr int POLYGONMESH_SUBDIVISION_LEVELS = 5;

constexpr PolygonMeshStreamId_t MakePolygonMeshStreamId(int nDataType, int nSlot)
{
	return static_cast<PolygonMeshStreamId_t>((nDataType & 0xFF) | ((nSlot & 0xFF) << 8));
}
constexpr int GetStreamDataType(PolygonMeshStreamId_t id) { return id & 0xFF; }
constexpr int GetStreamSlot(PolygonMeshStreamId_t id) { return id >> 8; }
// Components (4 bytes each) of a data type: 1, 2, 3, 4, 1; 0 for a bad type.
int GetPolygonMeshDataTypeComponents(int nDataType);

enum PolygonMeshStandardAttribute_t
{
	PMSA_POSITION = 0,
	PMSA_NORMAL = 1,
	PMSA_TANGENT = 2,
	PMSA_COLOR = 3,
	PMSA_TEXCOORD = 4,
	PMSA_TEXCOORD1 = 5,
	PMSA_MATERIALINDEX = 6,
	PMSA_BLENDWEIGHT0 = 7,
	PMSA_BLENDINDEX0 = 11,
	PMSA_TEXTUREAXISU = 15,
	PMSA_TEXTUREAXISU1 = 16,
	PMSA_TEXTUREAXISV = 17,
	PMSA_TEXTUREAXISV1 = 18,
	PMSA_TEXTURESCALE = 19,
	PMSA_TEXTURESCALE1 = 20,
	PMSA_FLAGS = 21,
	PMSA_LIGHTMAPSCALEBIAS = 22,
};

struct PolygonMeshStandardAttributeInfo_t
{
	const char* m_pszStandardName;
	const char* m_pszStreamName;
	int m_nSemanticIndex;
	int m_nDataStateFlags;
};
// The fixed table of the 23 standard attributes; null for an index outside it.
const PolygonMeshStandardAttributeInfo_t* GetPolygonMeshStandardAttribute(int nIndex);

// The words first and the bytes together, with no padding between them: every mesh holds 150 of these (a table in
// each of its four data sets and the face-vertex set's subdivision table), all written when it is made.
struct PolygonMeshStreamInfo_t
{
	int32 m_nSubdivisionBindingKind = 0;
	int32 m_nVertexBufferLocation = 0;
	int32 m_nDataStateFlags = 0; // bits 0-3: change counters bumped by a change of this stream
	// Byte offset inside a packed element; -1 when absent. Kept wider than a byte so layouts past 127 bytes
	// lose no stream.
	int32 m_nInterleavedOffset = -1;
	uint8 m_nBindingTargetDataType = 0xFF;
	uint8 m_nBindingTargetSlot = 0xFF;
	uint8 m_bInUse = 0;
	uint8 m_nSemanticIndex = 0xFF;
	uint32 m_DefaultValue[4] = {};
};
static_assert(sizeof(PolygonMeshStreamInfo_t) == 36);

// The shared descriptor returned for bad ids and entries not in use.
const PolygonMeshStreamInfo_t& GetInvalidPolygonMeshStreamInfo();

struct PolygonMeshStreamTable_t
{
	int32 m_nInterleavedSize = 0;
	CUtlString m_Names[POLYGONMESH_STREAM_ENTRIES];
	PolygonMeshStreamInfo_t m_Info[POLYGONMESH_STREAM_ENTRIES];
	PolygonMeshStreamId_t m_StandardIds[POLYGONMESH_STANDARD_ATTRIBUTE_COUNT];
	uint64 m_nRevision = 0;

	// The members start as Reset leaves them (every entry unused, no standard ids, revision 1) without a second pass.
	PolygonMeshStreamTable_t()
	{
		for (PolygonMeshStreamId_t& id : m_StandardIds)
			id = POLYGONMESH_INVALID_STREAM;
		m_nRevision = 1;
	}

	static int EntryIndex(int nDataType, int nSlot) { return nDataType * POLYGONMESH_STREAM_SLOTS + nSlot; }
	// Every entry reset, standard ids unset, revision +1.
	void Reset();
	void CopyFrom(const PolygonMeshStreamTable_t& other);
	// Declares a stream; 0xFFFF when the name is missing, the semantic index negative, a stream of that name
	// (ignoring case) and semantic index exists, the type has no free slot, or the standard attribute already
	// has a stream.
	PolygonMeshStreamId_t AddStream(int nDataType, const char* pszName, int nSemanticIndex, int nVertexBufferLocation,
		int nDataStateFlags, const void* pDefaultValue, int nStandardAttribute);
	// As AddStream, but the interleaved offsets are left as they were: a run of declarations (a table filled from a
	// file) lays them out once with UpdateInterleavedOffsets after the last.
	PolygonMeshStreamId_t AddStreamKeepingOffsets(int nDataType, const char* pszName, int nSemanticIndex,
		int nVertexBufferLocation, int nDataStateFlags, const void* pDefaultValue, int nStandardAttribute);
	void UpdateInterleavedOffsets();
	// Entry of a stream id, null for a bad id (in use or not).
	const PolygonMeshStreamInfo_t* GetEntry(PolygonMeshStreamId_t id) const;
	const char* GetName(PolygonMeshStreamId_t id) const;
	// The declared stream of that name (ignoring case) and semantic index; 0xFFFF when none.
	PolygonMeshStreamId_t FindStream(const char* pszName, int nSemanticIndex) const;
	PolygonMeshStreamId_t GetStandardStream(int nStandardAttribute) const;
};

// The values of one data type: six slots of dense arrays, one value per element while the slot is used.
template <class T>
struct PolygonMeshTypedStreams_t
{
	int32 m_nCount = 0;
	T m_Default[POLYGONMESH_STREAM_SLOTS] = {};
	uint8 m_bUsed[POLYGONMESH_STREAM_SLOTS] = {};
	uint8 m_bChanged[POLYGONMESH_STREAM_SLOTS] = {};
	CUtlVector<T> m_Values[POLYGONMESH_STREAM_SLOTS];

	// False when the slot already has that state.
	bool SetStreamUsed(int nSlot, bool bUsed, const T* pDefault);
	int AppendDefaultElement();
	void CopyElement(int nDest, int nFrom);
	// Slots paired by number; a slot used on one side only is left alone.
	void CopyElementFrom(int nDest, const PolygonMeshTypedStreams_t& other, int nFrom);
	void ResetElement(int nElement);
	// The last element moves into the freed place.
	void RemoveElement(int nElement);
	void Reserve(int n);
	// Count, used flags and values; changed flags cleared.
	void CopyFrom(const PolygonMeshTypedStreams_t& other);
	// Appends every element of the other block: slot s takes the values of the other's slot pOtherSlot[s]
	// (-1 or a slot not used there: its default).
	void AppendFrom(const PolygonMeshTypedStreams_t& other, const int* pOtherSlot);
	void Clear();
};

extern template struct PolygonMeshTypedStreams_t<float>;
extern template struct PolygonMeshTypedStreams_t<Vector2D>;
extern template struct PolygonMeshTypedStreams_t<Vector>;
extern template struct PolygonMeshTypedStreams_t<Vector4D>;
extern template struct PolygonMeshTypedStreams_t<int>;

// Values per block of a subdivision level (1..5): (2^(L-1)+1)^2; 0 outside.
int GetSubdivisionBlockValueCount(int nLevel);

// Subdivision grids of one data type: per slot one block pointer per face-vertex element. A block is an int32
// level followed by its values; the pointer points just past the level word.
class CPolygonMeshDataPoolSet
{
public:
	explicit CPolygonMeshDataPoolSet(int nDataType = POLYGONMESH_DATA_FLOAT);
	~CPolygonMeshDataPoolSet();
	CPolygonMeshDataPoolSet(const CPolygonMeshDataPoolSet&) = delete;
	CPolygonMeshDataPoolSet& operator=(const CPolygonMeshDataPoolSet&) = delete;

	int GetDataType() const { return m_nDataType; }
	int GetValueSize() const { return m_nValueSize; }
	// Level of a block (the word before it).
	static int GetBlockLevel(const void* pBlock) { return static_cast<const int32*>(pBlock)[-1]; }
	// A zeroed block of the level from the pool of that level; null for a level outside 1..5.
	void* AllocateBlock(int nLevel);
	// The pool of a level (1..5), made with its siblings on first use.
	CUtlMemoryPoolBase& GetPool(int nLevel);
	void FreeBlock(void* pBlock);
	// Blocks of a level (1..5) taken from this set's pool and not yet given back; 0 before the first block.
	int GetAllocatedBlockCount(int nLevel) const;

	bool SetSlotUsed(int nSlot, bool bUsed);
	// Most sets hold no subdivision stream: their element steps need only the count.
	bool HasUsedSlots() const
	{
		static_assert(POLYGONMESH_STREAM_SLOTS == 6);
		return (m_bUsed[0] | m_bUsed[1] | m_bUsed[2] | m_bUsed[3] | m_bUsed[4] | m_bUsed[5]) != 0;
	}
	int AppendElement();
	void RemoveElement(int nElement);
	void FreeElementBlocks(int nElement);
	void CopyElementFrom(int nDest, const CPolygonMeshDataPoolSet& other, int nFrom);
	// Replaces the element's blocks in every used slot by blocks of the level (values zero); level 0 frees them.
	void SetElementLevel(int nElement, int nLevel);
	void Reserve(int n);
	void CopyFrom(const CPolygonMeshDataPoolSet& other);
	// As the typed blocks: slot s copies the blocks of the other's slot pOtherSlot[s], else gets none.
	void AppendFrom(const CPolygonMeshDataPoolSet& other, const int* pOtherSlot);
	// Frees every block, empties the slots.
	void Clear();

	int32 m_nCount = 0;
	void* m_pDefault[POLYGONMESH_STREAM_SLOTS] = {};
	uint8 m_bUsed[POLYGONMESH_STREAM_SLOTS] = {};
	uint8 m_bChanged[POLYGONMESH_STREAM_SLOTS] = {};
	CUtlVector<void*> m_Blocks[POLYGONMESH_STREAM_SLOTS];
	CUtlMemoryPoolBase* m_pPools = nullptr; // five pools, level 1 .. 5; null until the first block

private:
	int m_nDataType;
	int m_nValueSize;
};

class CPolygonMeshComponentData;

// The descriptors of one data type's six slots (null and -1 for a slot not in use).
struct PolygonMeshStreamLayout_t
{
	const PolygonMeshStreamInfo_t* m_pInfo[POLYGONMESH_STREAM_SLOTS] = {};
	int32 m_nSemanticIndex[POLYGONMESH_STREAM_SLOTS] = {-1, -1, -1, -1, -1, -1};
};

// All stream values of one component packed in one buffer laid out by a stream table's interleaved offsets.
// (alias: PolygonMeshComponentValues_t)
class CPolygonMeshPackedValues
{
public:
	CPolygonMeshPackedValues() = default;
	~CPolygonMeshPackedValues();
	CPolygonMeshPackedValues(const CPolygonMeshPackedValues&) = delete;
	CPolygonMeshPackedValues& operator=(const CPolygonMeshPackedValues&) = delete;

	// Stores the layout and readies a zeroed buffer of its size; null only clears the layout. (alias: Bind)
	void SetLayout(const PolygonMeshStreamTable_t* pLayout);
	void Release();
	const PolygonMeshStreamTable_t* GetLayout() const { return m_pLayout; }
	int GetSize() const { return m_nSize; }
	uint8* Base() { return m_pHeap ? m_pHeap : m_Inline; }
	const uint8* Base() const { return m_pHeap ? m_pHeap : m_Inline; }
	// The value of a stream in the buffer, null when the layout has no place for it.
	void* GetValue(int nDataType, int nSlot);
	const void* GetValue(int nDataType, int nSlot) const;

private:
	const PolygonMeshStreamTable_t* m_pLayout = nullptr;
	int m_nSize = 0;
	uint8* m_pHeap = nullptr;
	alignas(8) uint8 m_Inline[24] = {};
};

// The values of one component kind of a mesh.
class CPolygonMeshComponentData
{
public:
	explicit CPolygonMeshComponentData(const ComponentHandleWithListPointer_t& hKind = ComponentHandleWithListPointer_t{},
		bool bFaceVertex = false);
	~CPolygonMeshComponentData();
	CPolygonMeshComponentData(const CPolygonMeshComponentData&) = delete;
	CPolygonMeshComponentData& operator=(const CPolygonMeshComponentData&) = delete;

	bool IsFaceVertexData() const { return m_bFaceVertex; }
	int GetElementCount() const { return m_Owners.Count(); }
	const PolygonMeshStreamTable_t& GetStreamTable() const { return m_Table; }
	PolygonMeshStreamTable_t& GetStreamTable() { return m_Table; }
	uint64 GetChangeCounter(int i) const { return m_nChangeCounters[i]; }
	// Puts the counters back to values read earlier: for writes whose steps were already counted.
	void RestoreChangeCounters(const uint64 (&counters)[4])
	{
		for (int i = 0; i < 4; ++i)
			m_nChangeCounters[i] = counters[i];
	}
	void BumpChangeCounters(int nFlags)
	{
		for (int i = 0; i < 4; ++i)
			m_nChangeCounters[i] += uint64((nFlags >> i) & 1);
	}

	// Empty set declaring the given table's streams (used slots with their defaults).
	void InitFromLayout(const PolygonMeshStreamTable_t& table);
	void InitFaceVertexDataFromLayout(const PolygonMeshStreamTable_t& table, const PolygonMeshStreamTable_t& subdivisionTable);
	void CopyFrom(const CPolygonMeshComponentData& other);
	// Elements and owners removed; the stream table stays.
	void ClearElements();
	// A load may fill the set itself in place of a new set that the set would then take over: BeginLoadInPlace
	// leaves it as a new set of its kind, FinishLoadInPlace as the take-over would, with the counters read before
	// the load put back and bumped once for the new values and layout.
	void BeginLoadInPlace();
	void FinishLoadInPlace(const uint64 (&counters)[4]);

	// Streams
	// Data pointer of a used slot; components set for any valid type.
	bool GetStreamData(void** ppData, int* pComponents, PolygonMeshStreamId_t id) const;
	const PolygonMeshStreamInfo_t& GetStreamInfo(PolygonMeshStreamId_t id) const;
	bool IsStreamUsed(PolygonMeshStreamId_t id) const;
	bool ClearStreamChangedFlag(PolygonMeshStreamId_t id);
	PolygonMeshStreamId_t AddStream(int nDataType, const char* pszName, int nSemanticIndex, int nVertexBufferLocation,
		int nDataStateFlags, const void* pDefaultValue, int nStandardAttribute);
	// Marks a declared stream's slot used (filled with its default) or unused.
	bool SetStreamUsed(PolygonMeshStreamId_t id, bool bUsed);
	// As SetStreamUsed(id, true), the slot filled from pValues (one value of the stream's type per element) in place
	// of its default: one pass where a use and a copy would take two.
	bool SetStreamUsedWithValues(PolygonMeshStreamId_t id, const void* pValues);
	PolygonMeshStreamId_t EnsureStandardStream(int nDataType, int nStandardAttribute);
	void UseDeclaredStreams();
	PolygonMeshStreamId_t FindStream(const char* pszName, int nSemanticIndex) const { return m_Table.FindStream(pszName, nSemanticIndex); }
	const CUtlVector<int>* GetStandardIntStream(int nStandardAttribute) const;
	template <class T>
	T* GetStreamValues(PolygonMeshStreamId_t id);
	template <class T>
	const T* GetStreamValues(PolygonMeshStreamId_t id) const;

	// Elements
	int AppendElement(const ComponentHandleWithListPointer_t& hOwner);
	int AddFaceVertexElement(const HalfEdgeHandle_t& hOwner);
	// Moves the last element into the freed place and returns the owner whose index changed (invalid when none).
	ComponentHandleWithListPointer_t RemoveElement(int nElement);
	// RemoveElement(nFirst) and then RemoveElement(nSecond), nSecond counted after the first removal (so the place
	// the first one filled may go again): the same values, owners, levels and counters in one pass over the streams.
	// Each out handle is the owner the matching removal moved (invalid when none).
	void RemoveTwoElements(int nFirst, int nSecond, ComponentHandleWithListPointer_t* pMovedByFirst,
		ComponentHandleWithListPointer_t* pMovedBySecond);
	void CopyElement(int nDest, int nFrom);
	void CopyElementFrom(int nDest, const CPolygonMeshComponentData& other, int nFrom);
	bool CopyFaceVertexElement(int nDest, int nFrom);
	bool CopyFaceVertexElementFrom(int nDest, const CPolygonMeshComponentData& other, int nFrom);
	void ResetElement(int nElement);
	void ResetFaceVertexElement(int nElement);
	// Packs the element's values by this set's table layout.
	void ReadElement(int nElement, CPolygonMeshPackedValues& values) const;
	// Writes every value the packed layout holds for a slot used here. (alias: WriteValues)
	void WriteElement(int nElement, const CPolygonMeshPackedValues& values);
	// Interpolates two elements into a packed record: floats a + (b - a) t, ints b when t > 0.5 else a.
	void InterpolateElements(CPolygonMeshPackedValues& out, int nA, int nB, float t) const;
	bool AverageElements(CPolygonMeshPackedValues& out, const int* pElements, int nCount) const;
	void ReserveElements(int n);
	void ReserveFaceVertexElements(int n);
	// Appends every element of another set; streams are paired by name (ignoring case) and semantic index,
	// the other's streams missing here are declared first. False (nothing changed) when the layouts conflict.
	// Owners are appended as they are: the caller maps them. (alias: AppendFaceVertexDataFrom for the
	// face-vertex form, which also appends levels and subdivision blocks)
	bool AppendFrom(const CPolygonMeshComponentData& other);

	// Subdivision (face-vertex sets)
	int GetSubdivisionLevel(int nElement) const;
	void SetSubdivisionLevel(int nElement, int nLevel);
	int GetSubdividedElementCount() const { return m_nSubdividedElements; }
	CPolygonMeshDataPoolSet* GetPoolSet(int nDataType) { return m_pPoolSets ? &m_pPoolSets[nDataType] : nullptr; }
	const CPolygonMeshDataPoolSet* GetPoolSet(int nDataType) const { return m_pPoolSets ? &m_pPoolSets[nDataType] : nullptr; }
	int GetSubdivisionBlock(void** ppBlock, int nElement, int nStandardAttribute) const;

	// Stream layouts and whole-array set-up (polygonmesh_layout.cpp)
	// Ids (slot << 8 | type) of every used stream, types outer, slots inner.
	void GetStreamIds(CUtlVector<PolygonMeshStreamId_t>& out) const;
	void GetStreamLayout(int nDataType, PolygonMeshStreamLayout_t& out) const;
	// True when the other set's streams cannot all be matched here or placed in free slots.
	bool StreamLayoutConflicts(const CPolygonMeshComponentData& other) const;
	// The same for the face-vertex sets' subdivision streams.
	bool SubdivisionLayoutConflicts(const CPolygonMeshComponentData& other) const;
	// Takes over a layout: descriptors copied, slots put in or out of use with their defaults.
	void SetStreamLayout(const PolygonMeshStreamTable_t& layout);
	// Declares the other set's streams that this one lacks; false at a conflict or a stream that cannot be added.
	bool AddMissingStreams(const CPolygonMeshComponentData& other);
	bool AddMissingSubdivisionStreams(const CPolygonMeshComponentData& other);
	// Every descriptor back to its reset state; values and used flags stay.
	void ResetLayout();
	void ResetSubdivisionLayout();
	// Exactly n elements (new ones take the slot defaults); every owner becomes the invalid handle and, for
	// face-vertex sets, every subdivision level and block goes.
	void SetRecordCount(int n);
	bool SetIntStreamValues(const CUtlVector<int>& values, PolygonMeshStreamId_t id);
	bool SetVec2DStreamValues(const CUtlVector<Vector2D>& values, PolygonMeshStreamId_t id);
	PolygonMeshStreamId_t GetBoundSubdivisionStream(PolygonMeshStreamId_t id) const;
	// Components of every used stream together (types float .. int, slots 0..5): the packed record.
	int GetPackedComponentCount() const;
	// Writes one element from a packed record (ints as their raw words).
	void SetRecordValues(int nRecord, const float* pPacked);

	ComponentHandleWithListPointer_t m_hKind;
	PolygonMeshStreamTable_t m_Table;
	CUtlVector<ComponentHandleWithListPointer_t> m_Owners;
	uint64 m_nChangeCounters[4] = {};
	PolygonMeshTypedStreams_t<float> m_Floats;
	PolygonMeshTypedStreams_t<Vector2D> m_Vec2;
	PolygonMeshTypedStreams_t<Vector> m_Vec3;
	PolygonMeshTypedStreams_t<Vector4D> m_Vec4;
	PolygonMeshTypedStreams_t<int> m_Ints;

	// Face-vertex sets only. The table lives on the heap beside the pools; the other sets, which hold no
	// subdivision stream, see one shared empty table that nothing writes (every writer checks the kind first), so
	// a mesh carries one subdivision table in place of four.
	PolygonMeshStreamTable_t& m_SubdivisionTable;
	int32 m_nSubdividedElements = 0; // elements whose level is above 0
	CUtlVector<uint8> m_SubdivisionLevels;
	CPolygonMeshDataPoolSet* m_pPoolSets = nullptr; // five, float .. int

private:
	bool m_bFaceVertex;
};

template <class T>
T* CPolygonMeshComponentData::GetStreamValues(PolygonMeshStreamId_t id)
{
	return const_cast<T*>(static_cast<const CPolygonMeshComponentData*>(this)->GetStreamValues<T>(id));
}

// Values of a used slot of the type T names; null for another type, a bad slot or an unused one.
template <class T>
const T* CPolygonMeshComponentData::GetStreamValues(PolygonMeshStreamId_t id) const
{
	const int nSlot = GetStreamSlot(id);
	if (nSlot >= POLYGONMESH_STREAM_SLOTS)
		return nullptr;
	const PolygonMeshTypedStreams_t<T>* pBlock = nullptr;
	const int nType = GetStreamDataType(id);
	if constexpr (std::is_same_v<T, float>)
		pBlock = nType == POLYGONMESH_DATA_FLOAT ? &m_Floats : nullptr;
	else if constexpr (std::is_same_v<T, Vector2D>)
		pBlock = nType == POLYGONMESH_DATA_VEC2 ? &m_Vec2 : nullptr;
	else if constexpr (std::is_same_v<T, Vector>)
		pBlock = nType == POLYGONMESH_DATA_VEC3 ? &m_Vec3 : nullptr;
	else if constexpr (std::is_same_v<T, Vector4D>)
		pBlock = nType == POLYGONMESH_DATA_VEC4 ? &m_Vec4 : nullptr;
	else
		pBlock = nType == POLYGONMESH_DATA_INT ? &m_Ints : nullptr;
	if (!pBlock || !pBlock->m_bUsed[nSlot])
		return nullptr;
	return pBlock->m_Values[nSlot].Base();
}
