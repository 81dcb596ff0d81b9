#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmelementframework.h>

#include "dmfactorycache.h"
#include "dmfilenameindex.h"
#include "dmidhash.h"

#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <sys/random.h>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace
{
CDmElementFactoryDefault s_DefaultFactory;
CDataModel s_DataModel;

// Fresh element ids: one system call per id made creating elements (reading a file with new ids) cost more than the
// rest of the work, and even drawing every byte of a batch from the kernel's generator took a twentieth of a binary
// read. So each batch draws only a 128-bit key from the system's random source and spreads it over its ids with a
// bijective 64-bit mixer of a counter, whose output passes the usual tests of randomness: ids stay 122 bits that no
// two elements share but by the chance that random ids have.
struct ElementIdBatch_t
{
	static constexpr int COUNT = 1024;
	unsigned char m_Bytes[COUNT * 16];
	// The id map's hash of each id, made with the batch: the slot of an id is fetched ahead and then filled, and
	// hashing it once serves both.
	uint32 m_Hashes[COUNT];
	// Zero in a thread's new (zero-filled) batch: no member initialiser, so the batch needs no guarded set-up on
	// every use.
	int m_nLeft;

	static uint64 Mix(uint64 z)
	{
		z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
		z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
		return z ^ (z >> 31);
	}
	bool Refill()
	{
		uint64 key[2];
		size_t got = 0;
		while (got < sizeof(key))
		{
			const ssize_t n = getrandom(reinterpret_cast<unsigned char*>(key) + got, sizeof(key) - got, 0);
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
				return false;
			got += static_cast<size_t>(n);
		}
		for (int i = 0; i < COUNT; ++i)
		{
			const uint64 counter = static_cast<uint64>(i) + 1;
			const uint64 words[2] = {Mix(key[0] + counter * 0x9E3779B97F4A7C15ull),
				Mix(key[1] ^ (counter * 0xD1B54A32D192ED03ull))};
			unsigned char* p = m_Bytes + i * 16;
			std::memcpy(p, words, 16);
			p[6] = static_cast<unsigned char>((p[6] & 0x0F) | 0x40); // version 4
			p[8] = static_cast<unsigned char>((p[8] & 0x3F) | 0x80); // variant 10xx
			m_Hashes[i] = HashElementId(p);
		}
		std::memset(key, 0, sizeof(key));
		m_nLeft = COUNT;
		return true;
	}
	// The index of the id handed out n calls from now, or -1 when the batch ends before.
	int Upcoming(int n) const { return n < m_nLeft ? m_nLeft - 1 - n : -1; }
};
static_assert(std::is_trivially_default_constructible_v<ElementIdBatch_t>, "the thread's batch is zero-filled");
thread_local ElementIdBatch_t s_IdBatch;

// A batch that could not be refilled: an id of the general kind, which reports the failure itself.
[[gnu::noinline]] void NewUnbatchedId(DmElementId_t* pId, uint32* pHash)
{
	CreateUniqueId(pId);
	*pHash = HashElementId(pId->m_Value);
}
} // namespace

CDataModel* g_pDataModel = &s_DataModel;

void AddElementReference(DmElementHandle_t handle, int kind)
{
	if (g_pDataModel && handle != DMELEMENT_HANDLE_INVALID)
		g_pDataModel->OnElementReferenceAdded(handle, kind);
}

void RemoveElementReference(DmElementHandle_t handle, int kind)
{
	if (g_pDataModel && handle != DMELEMENT_HANDLE_INVALID)
		g_pDataModel->OnElementReferenceRemoved(handle, kind);
}

// The shared pair of actions of element creation and destruction under undo.
class CUndoCreateDestroyElement : public CUndoElement
{
public:
	CUndoCreateDestroyElement(const char* pDesc, bool bCreate, DmElementHandle_t handle, bool bOwnsElement)
		: CUndoElement(pDesc), m_hElement(handle), m_bCreate(bCreate), m_bOwnsElement(bOwnsElement)
	{
	}
	~CUndoCreateDestroyElement() override
	{
		if (!g_pDataModel)
			return;
		if (m_bOwnsElement)
		{
			g_pDataModel->MarkHandleValid(m_hElement);
			g_pDataModel->DeleteElement(m_hElement, 0);
		}
		if (m_bReferenced)
			g_pDataModel->OnElementReferenceRemoved(m_hElement, DM_REFERENCE_UNDO);
	}
	void TakeReference(DmElementHandle_t handle)
	{
		m_hElement = handle;
		g_pDataModel->OnElementReferenceAdded(handle, DM_REFERENCE_UNDO);
		m_bReferenced = true;
	}
	void Undo() override
	{
		if (m_bCreate)
			Hide();
		else
			Show();
	}
	void Redo() override
	{
		if (m_bCreate)
			Show();
		else
			Hide();
	}
	void Hide()
	{
		CDmElement* pElement = g_pDataModel->GetElement(m_hElement);
		if (!pElement)
			return;
		m_bOwnsElement = true;
		g_pDataModel->RelinkOutgoingReferences(pElement, true);
		pElement->SetDetached(true);
		pElement->OnDetach();
		g_pDataModel->MarkHandleInvalid(m_hElement);
	}
	void Show()
	{
		if (!m_bOwnsElement)
			return;
		m_bOwnsElement = false;
		g_pDataModel->MarkHandleValid(m_hElement);
		CDmElement* pElement = g_pDataModel->GetElement(m_hElement);
		if (!pElement)
			return;
		pElement->SetDetached(false);
		pElement->OnAttach();
		g_pDataModel->RelinkOutgoingReferences(pElement, false);
	}

private:
	DmElementHandle_t m_hElement;
	bool m_bCreate;
	bool m_bOwnsElement;
	bool m_bReferenced = false;
};

// A reserved entry's bucket and its index in it.
struct DmReservedSlot_t
{
	int m_nBucket;
	int m_nIndex;
};

struct DmReservedIdKey_t
{
	uint64 m_nLow;
	uint64 m_nHigh;
	bool operator==(const DmReservedIdKey_t& other) const { return m_nLow == other.m_nLow && m_nHigh == other.m_nHigh; }
};

struct DmReservedIdKeyHash_t
{
	size_t operator()(const DmReservedIdKey_t& key) const
	{
		return size_t(key.m_nLow ^ (key.m_nHigh * 0x9E3779B97F4A7C15ull));
	}
};

static DmReservedIdKey_t DmReservedIdKeyOf(const DmElementId_t& id)
{
	DmReservedIdKey_t key;
	std::memcpy(&key.m_nLow, id.m_Value, 8);
	std::memcpy(&key.m_nHigh, id.m_Value + 8, 8);
	return key;
}

// An id's entries: the place of the entry when there is one (with more, the bucket is searched as before).
struct DmReservedIdPlace_t
{
	DmReservedSlot_t m_Slot;
	int m_nCount;
};

struct DmReservedIndex_t
{
	std::unordered_map<uint32, DmReservedSlot_t> m_ByHandle;
	std::unordered_map<DmReservedIdKey_t, DmReservedIdPlace_t, DmReservedIdKeyHash_t> m_ById;
};

struct DmLargeRefCounts_t
{
	std::unordered_map<uint32, std::array<uint32, 3>> m_ByHandle;
};

CDataModel::CDataModel()
	: m_pDefaultFactory(&s_DefaultFactory), m_ElementTable(ELEMENT_INDEX_BITS, 255, "element table"),
	  m_AttributeTable(ELEMENT_INDEX_BITS, 255, "attribute table"), m_FileTable(FILE_INDEX_BITS, 2047, "file table"),
	  m_AttributePool(sizeof(CDmAttribute) + 8, 32768, alignof(CDmAttribute)),
	  m_WideAttributePool(sizeof(CDmAttribute) + 16, 32768, alignof(CDmAttribute))
{
	m_IdSlots.assign(1024, IdMapEntry_t{DMELEMENT_HANDLE_INVALID, 0});
	m_Reserved = new CUtlVector<DmReservedHandle_t>[RESERVED_BUCKETS];
	m_pReservedIndex = new DmReservedIndex_t;
	m_pLargeRefCounts = new DmLargeRefCounts_t;
	m_pFileNameIndex = new DmFileNameIndex_t;
}

CDataModel::~CDataModel()
{
	// The process-wide model ends in static destruction, after every static made after it: the function statics of
	// the libraries above, made on first use, are gone by then, and the classes of the elements still alive reach
	// such statics when an element is destroyed (a document's event dispatcher, a registry). So this model runs no
	// code of an element class at its end: the elements left, live or hidden by undo, stay as they are, their memory
	// kept reachable to the end of the process. A model made for a while (a test's) destroys what is left, since
	// the classes are all there.
	const bool bProcessEnd = this == &s_DataModel;
	m_bTearingDown = true;
	m_bKeepElements = bProcessEnd;
	if (GetLiveElementCount() > 0)
		Msg("Leaking %i elements\n", GetLiveElementCount());
	DiscardClipboardItems();
	// Records hold handles into this model; release them while it is still whole.
	CDataModel* pPrevious = g_pDataModel;
	g_pDataModel = this;
	m_UndoManager.ReleaseAll();
	SetUndoEnabled(false);
	// Nothing is marked changed while the model goes: at process exit the change walk's per-thread storage may
	// already be destroyed.
	m_UndoManager.SetSuppressingNotify(true);
	if (bProcessEnd)
		KeepElementsToTheEnd();
	else
	{
		for (int i = 0; i < m_ElementTable.EntryCount(); ++i)
		{
			CDmElement* pElement = static_cast<CDmElement*>(m_ElementTable.PointerAt(i));
			if (!pElement)
				continue;
			const DmElementHandle_t h = static_cast<DmElementHandle_t>(m_ElementTable.HandleAt(i));
			UnhideElementHandle(h);
			DeleteElement(h, 0);
		}
	}
	for (int b = 0; b < RESERVED_BUCKETS; ++b)
		for (int i = 0; i < m_Reserved[b].Count(); ++i)
			m_Reserved[b][i].m_Block.FreeReferences();
	for (int i = 0; i < m_FileTable.EntryCount(); ++i)
		delete static_cast<DmFileRecord_t*>(m_FileTable.PointerAt(i));
	for (int i = 0; i < m_Factories.Count(); ++i)
		delete[] m_Factories[i].m_pName;
	delete[] m_Reserved;
	delete m_pReservedIndex;
	delete m_pLargeRefCounts;
	delete m_pFileNameIndex;
	g_pDataModel = (pPrevious == this) ? nullptr : pPrevious;
}

void CDataModel::KeepElementsToTheEnd()
{
	// Held from a pointer that is never destroyed, so the leak checker sees the kept memory (and what it owns) as
	// reachable. Elements of the pooled sizes sit in pools that are never freed; the others are held here.
	static std::vector<void*>* s_pKept = new std::vector<void*>;
	for (int i = 0; i < m_ElementTable.EntryCount(); ++i)
		if (void* pElement = m_ElementTable.PointerAt(i))
			s_pKept->push_back(pElement);
	m_AttributePool.KeepSlabs(s_pKept);
	m_WideAttributePool.KeepSlabs(s_pKept);
}

bool CDataModel::Connect(CreateInterfaceFn factory)
{
	if (!factory || !factory("ZFileSystem017", nullptr))
	{
		Msg("DataModel needs the file system to function");
		return false;
	}
	return true;
}

void* CDataModel::QueryInterface(const char* interfaceName)
{
	return (interfaceName && std::strcmp(interfaceName, VDATAMODEL_INTERFACE_VERSION) == 0) ? this : nullptr;
}

int CDataModel::Init()
{
	SetUndoDepth(256);
	return INIT_OK;
}

void CDataModel::Shutdown()
{
	m_UndoManager.WipeUndo();
	const bool bUndo = IsUndoEnabled();
	SetUndoEnabled(false);
	if (m_nMode & MODE_ORPHAN_CHECK_PENDING)
	{
		FindAndDeleteOrphanedElements();
		m_nMode &= ~MODE_ORPHAN_CHECK_PENDING;
	}
	SetUndoEnabled(bUndo);
	if (GetLiveElementCount() > 0)
		Msg("CDataModel:  %i elements left in memory!!!\n", GetLiveElementCount());
	for (int i = 0; i < m_Factories.Count(); ++i)
		delete[] m_Factories[i].m_pName;
	m_Factories.Purge();
	m_FactoryMemo = FactoryMemo_t();
	ForgetFactoriesByTypeSymbol();
	m_UndoManager.ReleaseAll();
}

namespace
{
// Callers pass the same few texts over and over (factory type names, attribute names): a small memo by address,
// confirmed by the bytes, spares the hashing and the table probe. Per thread, as the table itself may be shared. Only
// interned texts are remembered, and the table never forgets one, so a remembered symbol stays right.
struct SymbolMemo_t
{
	const char* m_pText;
	CUtlSymbolLarge m_Symbol;
};
// A node's construction and save hooks alone ask for some thirty texts, which lie close together among the
// program's constants: sixteen slots by low address bits kept evicting each other.
constexpr int SYMBOL_MEMO_SIZE = 256;
thread_local SymbolMemo_t s_SymbolMemo[SYMBOL_MEMO_SIZE] = {};

// The slot is the top bits of the address times an odd constant, so that every bit of the address counts: short texts
// side by side among the constants (two attribute names a caller sets one after the other, "count" and "weight") lie
// in one 8-byte word, and a slot taken from the bits above the lowest three gave both the same slot, each evicting
// the other on every call.
static_assert((SYMBOL_MEMO_SIZE & (SYMBOL_MEMO_SIZE - 1)) == 0 && SYMBOL_MEMO_SIZE <= 65536, "a power of two");
constexpr int SYMBOL_MEMO_BITS = __builtin_ctz(SYMBOL_MEMO_SIZE);

SymbolMemo_t& SymbolMemoFor(const char* text)
{
	const uint64 address = static_cast<uint64>(reinterpret_cast<uintptr_t>(text));
	return s_SymbolMemo[(address * 0x9E3779B97F4A7C15ull) >> (64 - SYMBOL_MEMO_BITS)];
}
} // namespace

CUtlSymbolLarge CDataModel::InternSymbol(const char* text)
{
	// The table gives the null symbol for an empty text, and the memo keeps only real symbols: an element made with
	// no name (most are) would otherwise pay a table call each time.
	if (!text || !*text)
		return CUtlSymbolLarge();
	SymbolMemo_t& memo = SymbolMemoFor(text);
	if (memo.m_pText == text && std::strcmp(text, memo.m_Symbol.String()) == 0)
		return memo.m_Symbol;
	const CUtlSymbolLarge symbol = GetDmElementTypeSymbolMap().AddString(text);
	if (symbol.IsValid())
		memo = SymbolMemo_t{text, symbol};
	return symbol;
}

CUtlSymbolLarge CDataModel::FindSymbol(const char* text) const
{
	if (!text || !*text)
		return CUtlSymbolLarge();
	SymbolMemo_t& memo = SymbolMemoFor(text);
	if (memo.m_pText == text && std::strcmp(text, memo.m_Symbol.String()) == 0)
		return memo.m_Symbol;
	const CUtlSymbolLarge symbol = GetDmElementTypeSymbolMap().Find(text);
	if (symbol.IsValid())
		memo = SymbolMemo_t{text, symbol};
	return symbol;
}

int CDataModel::GetSymbolCount() const
{
	return GetDmElementTypeSymbolMap().GetCount();
}

void CDataModel::SetOnlyCreateUntypedElements(bool enable, bool force)
{
	if (!force && (m_nMode & MODE_USED_TYPED_FACTORY))
		return;
	if (enable)
		m_nMode |= MODE_UNTYPED;
	else
		m_nMode &= ~MODE_UNTYPED;
}

void CDataModel::SetUnserializing(bool on)
{
	if (on)
		m_nMode |= MODE_UNSERIALIZING;
	else
		m_nMode &= ~MODE_UNSERIALIZING;
}

CUtlSymbolLarge CDataModel::GetElementType(DmElementHandle_t handle) const
{
	const CDmElement* pElement = GetElement(handle);
	return pElement ? pElement->GetType() : CUtlSymbolLarge();
}

const char* CDataModel::GetElementName(DmElementHandle_t handle) const
{
	const CDmElement* pElement = GetElement(handle);
	return pElement ? pElement->GetName() : "";
}

const DmElementId_t& CDataModel::GetElementId(DmElementHandle_t handle) const
{
	static DmElementId_t s_Invalid = [] {
		DmElementId_t id;
		InvalidateUniqueId(&id);
		return id;
	}();
	const CDmElement* pElement = GetElement(handle);
	return pElement ? pElement->GetId() : s_Invalid;
}

DmElementHandle_t CDataModel::FirstAllocatedElement() const
{
	return NextAllocatedElement(DMELEMENT_HANDLE_INVALID);
}

DmElementHandle_t CDataModel::NextAllocatedElement(DmElementHandle_t handle) const
{
	int i = handle == DMELEMENT_HANDLE_INVALID ? 0 : m_ElementTable.IndexOf(handle) + 1;
	for (; i < m_ElementTable.EntryCount(); ++i)
	{
		if (m_ElementTable.IsLiveAt(i) && m_ElementTable.PointerAt(i))
			return static_cast<DmElementHandle_t>(m_ElementTable.HandleAt(i));
	}
	return DMELEMENT_HANDLE_INVALID;
}

uint32 CDataModel::HashId(const DmElementId_t& id)
{
	return HashElementId(id.m_Value);
}

void CDataModel::NewElementId(DmElementId_t* pId, uint32* pHash)
{
	ElementIdBatch_t& batch = s_IdBatch;
	if (batch.m_nLeft == 0) [[unlikely]]
	{
		// Out of line and called last, so the hand-out of the other ids is made without saving a register.
		const auto refillAndHandOut = [](CDataModel* pModel, DmElementId_t* pNewId, uint32* pNewHash)
			__attribute__((noinline)) {
				if (s_IdBatch.Refill())
					pModel->NewElementId(pNewId, pNewHash);
				else
					NewUnbatchedId(pNewId, pNewHash);
			};
		return refillAndHandOut(this, pId, pHash);
	}
	const int index = --batch.m_nLeft;
	unsigned char* p = batch.m_Bytes + index * 16;
	std::memcpy(pId->m_Value, p, 16);
	std::memset(p, 0, 16); // an id handed out leaves no copy behind
	*pHash = batch.m_Hashes[index];
	// Random ids land in random slots of the id map: fetch the slot of an id a few elements ahead, so its cache miss
	// overlaps the work of creating the elements in between.
	constexpr int PREFETCH_AHEAD = 8;
	const int ahead = batch.Upcoming(PREFETCH_AHEAD);
	if (ahead >= 0)
		__builtin_prefetch(&m_IdSlots[IdSlotOf(batch.m_Hashes[ahead])], 1);
}

void CDataModel::GrowIdMap()
{
	// Half as big again, not twice: a map just past a growth is two thirds full at most, not three eighths.
	std::vector<IdMapEntry_t> old(m_IdSlots.size() + m_IdSlots.size() / 2, IdMapEntry_t{DMELEMENT_HANDLE_INVALID, 0});
	old.swap(m_IdSlots);
	for (const IdMapEntry_t& entry : old)
	{
		if (entry.m_hElement == DMELEMENT_HANDLE_INVALID)
			continue;
		size_t i = IdSlotOf(entry.m_nHash);
		while (m_IdSlots[i].m_hElement != DMELEMENT_HANDLE_INVALID)
			i = NextIdSlot(i);
		m_IdSlots[i] = entry;
	}
}

void CDataModel::AddToIdMap(DmElementHandle_t handle, const DmElementId_t& id)
{
	AddToIdMap(handle, HashId(id));
}

void CDataModel::AddToIdMap(DmElementHandle_t handle, uint32 hash)
{
	// Up to three quarters full: a slot is 8 bytes and carries the hash, so probing on is cheap, while a map kept half
	// full would double its size (and its share of cache and TLB misses) at counts just past a power of two.
	if (static_cast<size_t>(m_nIdCount + 1) * 4 > m_IdSlots.size() * 3)
		GrowIdMap();
	size_t i = IdSlotOf(hash);
	while (m_IdSlots[i].m_hElement != DMELEMENT_HANDLE_INVALID)
		i = NextIdSlot(i);
	m_IdSlots[i] = IdMapEntry_t{handle, hash};
	++m_nIdCount;
}

bool CDataModel::RemoveFromIdMap(DmElementHandle_t handle, const DmElementId_t& id)
{
	const uint32 hash = HashId(id);
	size_t i = IdSlotOf(hash);
	for (; m_IdSlots[i].m_hElement != handle || m_IdSlots[i].m_nHash != hash; i = NextIdSlot(i))
		if (m_IdSlots[i].m_hElement == DMELEMENT_HANDLE_INVALID)
			return false;
	// Backward-shift deletion: later entries of the probe run move up so no lookup stops early at the hole.
	size_t hole = i;
	for (size_t j = NextIdSlot(i); m_IdSlots[j].m_hElement != DMELEMENT_HANDLE_INVALID; j = NextIdSlot(j))
	{
		const size_t home = IdSlotOf(m_IdSlots[j].m_nHash);
		// The entry at j may fill the hole when its home slot does not lie cyclically within (hole, j].
		const bool bHomeBetween = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
		if (!bHomeBetween)
		{
			m_IdSlots[hole] = m_IdSlots[j];
			hole = j;
		}
	}
	m_IdSlots[hole] = IdMapEntry_t{DMELEMENT_HANDLE_INVALID, 0};
	--m_nIdCount;
	return true;
}

DmElementHandle_t CDataModel::FindElementHandle(const DmElementId_t& id) const
{
	const uint32 hash = HashId(id);
	for (size_t i = IdSlotOf(hash); m_IdSlots[i].m_hElement != DMELEMENT_HANDLE_INVALID; i = NextIdSlot(i))
	{
		if (m_IdSlots[i].m_nHash != hash)
			continue;
		const DmElementHandle_t handle = m_IdSlots[i].m_hElement;
		const CDmElement* pElement = static_cast<const CDmElement*>(m_ElementTable.LookupAny(handle));
		if (pElement && std::memcmp(pElement->GetId().m_Value, id.m_Value, sizeof(id.m_Value)) == 0)
			return handle;
	}
	return DMELEMENT_HANDLE_INVALID;
}

DmReservedHandle_t* CDataModel::FindReserved(const DmElementId_t& id, int* pBucket, int* pIndex)
{
	uint32 word0;
	std::memcpy(&word0, id.m_Value, 4);
	const int bucket = static_cast<int>(word0 & (RESERVED_BUCKETS - 1));
	const auto found = m_pReservedIndex->m_ById.find(DmReservedIdKeyOf(id));
	if (found == m_pReservedIndex->m_ById.end())
		return nullptr;
	if (found->second.m_nCount == 1)
	{
		const DmReservedSlot_t slot = found->second.m_Slot;
		if (pBucket)
			*pBucket = slot.m_nBucket;
		if (pIndex)
			*pIndex = slot.m_nIndex;
		return &m_Reserved[slot.m_nBucket][slot.m_nIndex];
	}
	// An id reserved more than once: the first entry of the bucket, as ever.
	for (int i = 0; i < m_Reserved[bucket].Count(); ++i)
	{
		if (IsUniqueIdEqual(m_Reserved[bucket][i].m_Id, id))
		{
			if (pBucket)
				*pBucket = bucket;
			if (pIndex)
				*pIndex = i;
			return &m_Reserved[bucket][i];
		}
	}
	return nullptr;
}

DmReservedHandle_t* CDataModel::FindReservedByHandle(DmElementHandle_t handle)
{
	const auto found = m_pReservedIndex->m_ByHandle.find(uint32(handle));
	if (found == m_pReservedIndex->m_ByHandle.end())
		return nullptr;
	return &m_Reserved[found->second.m_nBucket][found->second.m_nIndex];
}

void CDataModel::RemoveReserved(int bucket, int index)
{
	CUtlVector<DmReservedHandle_t>& entries = m_Reserved[bucket];
	DmReservedIndex_t& places = *m_pReservedIndex;
	const DmReservedHandle_t& removed = entries[index];
	const auto byHandle = places.m_ByHandle.find(uint32(removed.m_Block.m_hElement));
	if (byHandle != places.m_ByHandle.end() && byHandle->second.m_nBucket == bucket &&
		byHandle->second.m_nIndex == index)
		places.m_ByHandle.erase(byHandle);
	const DmReservedIdKey_t removedId = DmReservedIdKeyOf(removed.m_Id);
	int idsLeft = 0;
	if (const auto byId = places.m_ById.find(removedId); byId != places.m_ById.end())
	{
		idsLeft = --byId->second.m_nCount;
		if (idsLeft == 0)
			places.m_ById.erase(byId);
	}
	// The last entry of the bucket moves into the freed place.
	const int last = entries.Count() - 1;
	if (index != last)
	{
		const DmReservedHandle_t& moved = entries[last];
		const auto movedHandle = places.m_ByHandle.find(uint32(moved.m_Block.m_hElement));
		if (movedHandle != places.m_ByHandle.end() && movedHandle->second.m_nBucket == bucket &&
			movedHandle->second.m_nIndex == last)
			movedHandle->second.m_nIndex = index;
		const auto movedId = places.m_ById.find(DmReservedIdKeyOf(moved.m_Id));
		if (movedId != places.m_ById.end() && movedId->second.m_Slot.m_nBucket == bucket &&
			movedId->second.m_Slot.m_nIndex == last)
			movedId->second.m_Slot.m_nIndex = index;
	}
	entries.FastRemove(index);
	// An id left in one entry is looked up directly again: find where that entry is.
	if (idsLeft == 1)
	{
		for (int i = 0; i < entries.Count(); ++i)
			if (DmReservedIdKeyOf(entries[i].m_Id) == removedId)
			{
				places.m_ById[removedId].m_Slot = DmReservedSlot_t{bucket, i};
				break;
			}
	}
}

void CDataModel::AddReserved(const DmElementId_t& id, const DmHandleBlock_t& block)
{
	uint32 word0;
	std::memcpy(&word0, id.m_Value, 4);
	DmReservedHandle_t entry;
	CopyUniqueId(id, &entry.m_Id);
	entry.m_Block = block;
	const int bucket = static_cast<int>(word0 & (RESERVED_BUCKETS - 1));
	m_Reserved[bucket].AddToTail(entry);
	const DmReservedSlot_t slot{bucket, m_Reserved[bucket].Count() - 1};
	m_pReservedIndex->m_ByHandle.try_emplace(uint32(block.m_hElement), slot);
	auto [it, bNew] = m_pReservedIndex->m_ById.try_emplace(DmReservedIdKeyOf(id), DmReservedIdPlace_t{slot, 0});
	++it->second.m_nCount;
}

int CDataModel::GetReservedHandleCount() const
{
	int n = 0;
	for (int b = 0; b < RESERVED_BUCKETS; ++b)
		n += m_Reserved[b].Count();
	return n;
}

namespace
{
// A new reference mostly names an element in memory, whose block is its own: the caller takes that case in line and
// leaves the search of the reserved entries to FindHandleBlock.
DmHandleBlock_t* BlockOfElementInMemory(const CDmHandleTable& elements, DmElementHandle_t handle)
{
	CDmElement* pElement = static_cast<CDmElement*>(elements.LookupAny(handle));
	return pElement ? pElement->GetHandleBlock() : nullptr;
}
} // namespace

DmHandleBlock_t* CDataModel::FindHandleBlock(DmElementHandle_t handle, DmReservedHandle_t** ppEntry)
{
	if (ppEntry)
		*ppEntry = nullptr;
	if (handle == DMELEMENT_HANDLE_INVALID)
		return nullptr;
	if (CDmElement* pElement = static_cast<CDmElement*>(m_ElementTable.LookupAny(handle)))
		return pElement->GetHandleBlock();
	// A handle just allocated for the element being made is in no reserved entry (those keep their slots, and a
	// slot's serial never comes back): the search of every entry is skipped for the change marks of its first
	// attributes.
	if (handle == m_hFreshElement || !m_ElementTable.SerialMatches(handle))
		return nullptr;
	DmReservedHandle_t* pEntry = FindReservedByHandle(handle);
	if (ppEntry)
		*ppEntry = pEntry;
	return pEntry ? &pEntry->m_Block : nullptr;
}

const DmAttributeReference_t* CDataModel::FirstAttributeReference(DmElementHandle_t handle)
{
	DmHandleBlock_t* pBlock = FindHandleBlock(handle);
	return (pBlock && pBlock->HasAttributeReferences()) ? &pBlock->m_FirstRef : nullptr;
}

void CDataModel::FreeElementHandle(DmElementHandle_t handle)
{
	if (g_pDmElementFramework)
		g_pDmElementFramework->NoteElementLeaving(handle);
	if (m_ElementTable.IsHidden(handle)) [[unlikely]]
		m_HiddenElements.Remove(handle);
	m_ElementTable.Free(handle);
	// Counts kept aside belong to the handle: a later tenant of the slot has another handle and starts from none.
	if (!m_pLargeRefCounts->m_ByHandle.empty()) [[unlikely]]
		m_pLargeRefCounts->m_ByHandle.erase(uint32(handle));
	AddNotificationFlags(NOTIFY_CHANGE_TOPOLOGICAL);
}

void CDataModel::HideElementHandle(DmElementHandle_t handle)
{
	if (m_ElementTable.MarkInvalid(handle) && m_ElementTable.IsHidden(handle))
		m_HiddenElements.Insert(handle);
}

void CDataModel::UnhideElementHandle(DmElementHandle_t handle)
{
	const bool bHidden = m_ElementTable.IsHidden(handle);
	if (m_ElementTable.MarkValid(handle) && bHidden)
	{
		m_HiddenElements.Remove(handle);
		// The set's slots go with its last handle: a history that once held many keeps no long walk for the wipes.
		if (m_HiddenElements.Count() == 0)
			m_HiddenElements.Purge();
	}
}

void CDataModel::MarkHandleInvalid(DmElementHandle_t handle)
{
	if (g_pDmElementFramework)
		g_pDmElementFramework->NoteElementLeaving(handle);
	const bool bLive = m_ElementTable.IsValid(handle);
	HideElementHandle(handle);
	if (bLive)
		AddNotificationFlags(NOTIFY_CHANGE_TOPOLOGICAL);
}

void CDataModel::MarkHandleValid(DmElementHandle_t handle)
{
	const bool bLive = m_ElementTable.IsValid(handle);
	UnhideElementHandle(handle);
	if (!bLive && m_ElementTable.IsValid(handle))
		AddNotificationFlags(NOTIFY_CHANGE_TOPOLOGICAL);
}

IDmElementFactory* CDataModel::ChooseFactory(const char* typeName, bool bSetModeBits)
{
	if (m_nMode & MODE_UNTYPED)
	{
		if (bSetModeBits)
			m_nMode |= MODE_USED_DEFAULT_FACTORY;
		return m_pDefaultFactory;
	}
	// The type is looked up once per symbol: the case-blind compare of the text with the last type found cost more
	// than the rest of picking the factory, and a search of the table on every change of type far more. A text that
	// was never interned has no factory kept for it and is searched by name.
	CDmElementFactoryHelper* pHelper;
	CUtlSymbolLarge typeSymbol = m_KnownSymbols[0];
	if (!(typeSymbol.IsValid() && typeName == typeSymbol.String()))
		typeSymbol = FindSymbol(typeName);
	if (typeSymbol.IsValid())
	{
		if (!(m_FactoryMemo.m_TypeSymbol == typeSymbol))
		{
			m_FactoryMemo.m_pTypeHelper = FactoryForTypeSymbol(*this, typeSymbol);
			m_FactoryMemo.m_TypeSymbol = typeSymbol;
		}
		pHelper = m_FactoryMemo.m_pTypeHelper;
	}
	else
		pHelper = GetElementFactory(typeName);
	if (pHelper)
	{
		if (bSetModeBits)
			m_nMode |= MODE_USED_TYPED_FACTORY;
		return pHelper->GetFactory();
	}
	if (bSetModeBits && m_pDefaultFactory)
		m_nMode |= MODE_USED_DEFAULT_FACTORY;
	return m_pDefaultFactory;
}

CDmElement* CDataModel::CreateElementInBlock(DmHandleBlock_t& block, const char* typeName, const char* name,
	DmFileHandle_t file, const DmElementId_t* pId)
{
	if (g_pDmElementFramework && g_pDmElementFramework->GetPhase() != DM_PHASE_EDITING)
		return nullptr;
	DmElementId_t id;
	uint32 idHash;
	if (pId)
	{
		std::memcpy(id.m_Value, pId->m_Value, sizeof(id.m_Value));
		idHash = HashId(id);
	}
	else
		NewElementId(&id, &idHash);
	// The type symbol handed in with the text (file reads, the element classes' own children) mostly names the type
	// of the last element made: the memo answers it in line, as the general choice would, with the same mode bit.
	IDmElementFactory* pFactory;
	const CUtlSymbolLarge knownType = m_KnownSymbols[0];
	if (!(m_nMode & MODE_UNTYPED) && knownType.IsValid() && typeName == knownType.String() &&
		m_FactoryMemo.m_TypeSymbol == knownType && m_FactoryMemo.m_pTypeHelper)
	{
		m_nMode |= MODE_USED_TYPED_FACTORY;
		pFactory = m_FactoryMemo.m_pTypeHelper->GetFactory();
	}
	else
		pFactory = ChooseFactory(typeName, true);
	if (!pFactory)
	{
		Msg("Unable to create unknown element %s!\n", typeName ? typeName : "");
		return nullptr;
	}
	CUndoCreateDestroyElement* pUndo = nullptr;
	if (file != DMFILEID_INVALID && IsUndoEnabled())
	{
		pUndo = new CUndoCreateDestroyElement("CUndoCreateElement", true, DMELEMENT_HANDLE_INVALID, false);
		AddUndoElement(pUndo);
	}
	const bool bUndo = IsUndoEnabled();
	SetUndoEnabled(false);
	CDmElement* pElement = pFactory->Create(block.m_hElement, typeName ? typeName : "", name ? name : "", file, id);
	if (pElement)
	{
		++m_nElementsCreated;
		const DmElementHandle_t handle = block.m_hElement;
		// The block's reference list moves into the element: rebuild it there, then free the copy's nodes.
		pElement->m_HandleBlock.TakeOver(block);
		block.ForgetReferences();
		m_ElementTable.SetPointer(handle, pElement);
		if (static_cast<uint32>(GetLiveElementCount()) > m_nPeakElements)
			m_nPeakElements = static_cast<uint32>(GetLiveElementCount());
		// The hash was made for the id handed to the factory; an element class that changed its id is hashed anew.
		AddToIdMap(handle, std::memcmp(pElement->GetId().m_Value, id.m_Value, 16) == 0 ? idHash : HashId(pElement->GetId()));
		pElement->OnConstruction();
		pElement->MarkUnserialized();
		if (pUndo)
			pUndo->TakeReference(handle);
		pElement->MarkChanged(true);
		AddNotificationFlags(NOTIFY_CHANGE_TOPOLOGICAL);
		pFactory->NotifyListeners(pElement);
	}
	SetUndoEnabled(bUndo);
	return pElement;
}

DmElementHandle_t CDataModel::CreateElement(const char* typeName, const char* name, DmFileHandle_t file,
	const DmElementId_t* pId)
{
	if (pId)
	{
		int bucket = 0, index = 0;
		if (DmReservedHandle_t* pEntry = FindReserved(*pId, &bucket, &index))
		{
			DmHandleBlock_t block = pEntry->m_Block;
			CDmElement* pElement = CreateElementInBlock(block, typeName, name, file, pId);
			if (!pElement)
				return DMELEMENT_HANDLE_INVALID;
			// The element took the reference list; the entry must not free its nodes.
			RemoveReserved(bucket, index);
			return pElement->GetHandle();
		}
	}
	AddNotificationFlags(NOTIFY_CHANGE_TOPOLOGICAL);
	const uint32 handle = m_ElementTable.Allocate();
	if (handle == CDmHandleTable::INVALID)
		return DMELEMENT_HANDLE_INVALID;
	DmHandleBlock_t block;
	block.m_hElement = static_cast<DmElementHandle_t>(handle);
	const DmElementHandle_t hOuterFresh = m_hFreshElement;
	m_hFreshElement = block.m_hElement;
	CDmElement* pElement = CreateElementInBlock(block, typeName, name, file, pId);
	m_hFreshElement = hOuterFresh;
	if (!pElement)
	{
		FreeElementHandle(static_cast<DmElementHandle_t>(handle));
		return DMELEMENT_HANDLE_INVALID;
	}
	return pElement->GetHandle();
}

DmElementHandle_t CDataModel::CreateElement(CUtlSymbolLarge typeSymbol, const char* name, DmFileHandle_t file,
	const DmElementId_t* pId)
{
	// The type is interned already: the factory choice and the element take it without looking its text up.
	const CUtlSymbolLarge previous = m_KnownSymbols[0];
	m_KnownSymbols[0] = typeSymbol;
	const DmElementHandle_t h = CreateElement(typeSymbol.String(), name, file, pId);
	m_KnownSymbols[0] = previous;
	return h;
}

DmElementHandle_t CDataModel::CreateElement(CUtlSymbolLarge typeSymbol, CUtlSymbolLarge nameSymbol,
	DmFileHandle_t file, const DmElementId_t* pId)
{
	const CUtlSymbolLarge previous[2] = {m_KnownSymbols[0], m_KnownSymbols[1]};
	m_KnownSymbols[0] = typeSymbol;
	m_KnownSymbols[1] = nameSymbol;
	const DmElementHandle_t h = CreateElement(typeSymbol.String(), nameSymbol.String(), file, pId);
	m_KnownSymbols[0] = previous[0];
	m_KnownSymbols[1] = previous[1];
	return h;
}

void CDataModel::DestroyElement(DmElementHandle_t handle)
{
	if (g_pDmElementFramework && g_pDmElementFramework->GetPhase() > DM_PHASE_CLEANUP)
		return;
	CDmElement* pElement = GetElement(handle);
	if (!pElement)
		return;
	if (!IsUndoEnabledForElement(pElement))
	{
		DeleteElement(handle, 0);
		return;
	}
	if (IsFileOrphanTracking(pElement->GetFileId()))
		m_nMode |= MODE_ORPHAN_CHECK_PENDING;
	CUndoCreateDestroyElement* pUndo =
		new CUndoCreateDestroyElement("CUndoDestroyElement", false, DMELEMENT_HANDLE_INVALID, false);
	pUndo->TakeReference(handle);
	pUndo->Hide();
	AddUndoElement(pUndo);
	pElement->MarkChanged(true);
	AddNotificationFlags(NOTIFY_CHANGE_TOPOLOGICAL);
}

void CDataModel::DeleteElement(DmElementHandle_t handle, int mode)
{
	// At the end of the process-wide model nothing is destroyed any more (see the destructor).
	if (m_bKeepElements || (g_pDmElementFramework && g_pDmElementFramework->GetPhase() >= DM_PHASE_RESOLVE) ||
		handle == DMELEMENT_HANDLE_INVALID)
		return;
	// A live element's referrers are in its own block; a handle without one is looked up.
	CDmElement* pElement = GetElement(handle);
	const DmAttributeReference_t* pFirstRef = pElement ? (pElement->m_HandleBlock.HasAttributeReferences()
			? &pElement->m_HandleBlock.m_FirstRef : nullptr) : FirstAttributeReference(handle);
	for (const DmAttributeReference_t* pRef = pFirstRef; pRef; pRef = pRef->m_pNext)
		if (CDmAttribute* pAttr = GetAttribute(pRef->m_hAttribute))
			pAttr->MarkChanged();
	if (!pElement)
		return;
	if (g_pDmElementFramework)
		g_pDmElementFramework->NoteElementLeaving(handle);
	pElement->NotifyRemoval();
	pElement->MarkChanged(true);
	RemoveFromIdMap(handle, pElement->GetId());
	DmHandleBlock_t* pBlock = pElement->GetHandleBlock();
	const bool bStays = mode == 0 ? false : (mode == 2 ? pBlock->IsReferenced() : true);
	IDmElementFactory* pFactory = nullptr;
	if (!m_bTearingDown)
	{
		// The element's type symbol is at hand: the factory is found by it, not by its text. A tree is destroyed in
		// runs of one type, so the memo of the last type nearly always answers, without the general choice's call.
		const CUtlSymbolLarge type = pElement->GetType();
		if (!(m_nMode & MODE_UNTYPED) && type.IsValid() && m_FactoryMemo.m_TypeSymbol == type)
			pFactory = m_FactoryMemo.m_pTypeHelper ? m_FactoryMemo.m_pTypeHelper->GetFactory() : m_pDefaultFactory;
		else
		{
			const CUtlSymbolLarge knownType = m_KnownSymbols[0];
			m_KnownSymbols[0] = type;
			pFactory = ChooseFactory(pElement->GetTypeString(), false);
			m_KnownSymbols[0] = knownType;
		}
	}
	pElement->OnDestruction();
	pElement->DestroyAllAttributes();
	// The reserved entry takes the block only now: the element's own attributes that referred to it have just taken
	// themselves off its list, and would otherwise stay listed, gone, in the handle for good.
	if (bStays)
	{
		AddReserved(pElement->GetId(), *pBlock);
		// The reserved entry now owns the reference nodes.
		pBlock->ForgetReferences();
	}
	if (pFactory)
		pFactory->Destroy(handle);
	else
		delete pElement;
	if (!bStays)
		FreeElementHandle(handle);
	else
	{
		m_ElementTable.SetPointer(handle, nullptr);
		m_ElementTable.MarkInvalid(handle);
		AddNotificationFlags(NOTIFY_CHANGE_TOPOLOGICAL);
	}
}

DmElementHandle_t CDataModel::FindOrCreateElementHandle(const DmElementId_t& id)
{
	const DmElementHandle_t existing = FindElementHandle(id);
	if (existing != DMELEMENT_HANDLE_INVALID)
		return existing;
	if (DmReservedHandle_t* pEntry = FindReserved(id))
		return pEntry->m_Block.m_hElement;
	AddNotificationFlags(NOTIFY_CHANGE_TOPOLOGICAL);
	const uint32 handle = m_ElementTable.Allocate();
	if (handle == CDmHandleTable::INVALID)
		return DMELEMENT_HANDLE_INVALID;
	DmHandleBlock_t block;
	block.m_hElement = static_cast<DmElementHandle_t>(handle);
	AddReserved(id, block);
	m_ElementTable.MarkInvalid(handle);
	return static_cast<DmElementHandle_t>(handle);
}

DmElementHandle_t CDataModel::ChangeElementId(DmElementHandle_t handle, const DmElementId_t& oldId,
	const DmElementId_t& newId)
{
	const DmElementHandle_t hOld = FindElementHandle(oldId);
	if (hOld == DMELEMENT_HANDLE_INVALID)
		return handle;
	CDmElement* pElement = GetElement(handle);
	if (!pElement || FindElementHandle(newId) != DMELEMENT_HANDLE_INVALID)
		return DMELEMENT_HANDLE_INVALID;
	RemoveFromIdMap(hOld, oldId);
	pElement->SetId(newId);
	int bucket = 0, index = 0;
	DmReservedHandle_t* pEntry = FindReserved(newId, &bucket, &index);
	if (!pEntry)
	{
		AddToIdMap(handle, newId);
		return handle;
	}
	// The element moves to the reserved handle, so everything that referred to the new id reaches it.
	const DmElementHandle_t hReserved = pEntry->m_Block.m_hElement;
	DmHandleBlock_t oldBlock = *pElement->GetHandleBlock();
	m_ElementTable.SetPointer(hReserved, pElement);
	pElement->TakeHandleBlock(pEntry->m_Block);
	pEntry->m_Block.ForgetReferences();
	oldBlock.FreeReferences();
	FreeElementHandle(handle);
	AddToIdMap(hReserved, newId);
	RemoveReserved(bucket, index);
	return hReserved;
}

void CDataModel::CheckElement(DmElementHandle_t handle)
{
	CDmElement* pElement = GetElement(handle);
	if (!pElement || IsFileOrphanTracking(pElement->GetFileId()))
		m_nMode |= MODE_ORPHAN_CHECK_PENDING;
}

uint32 CDataModel::RefCount(const DmHandleBlock_t& block, int kind) const
{
	if (!block.AreRefCountsAside()) [[likely]]
		return block.FieldCount(kind);
	const auto found = m_pLargeRefCounts->m_ByHandle.find(uint32(block.m_hElement));
	return found == m_pLargeRefCounts->m_ByHandle.end() ? 0 : found->second[kind];
}

uint32 CDataModel::GetReferenceCount(DmElementHandle_t handle, int kind)
{
	const DmHandleBlock_t* pBlock = FindHandleBlock(handle);
	return pBlock && kind >= 0 && kind <= 2 ? RefCount(*pBlock, kind) : 0;
}

void CDataModel::AddRefCount(DmHandleBlock_t& block, int kind)
{
	const int shift = kind * DmHandleBlock_t::REF_FIELD_BITS;
	if (!block.AreRefCountsAside()) [[likely]]
	{
		if (block.FieldCount(kind) + 1 < DmHandleBlock_t::REF_FIELD_LIMIT) [[likely]]
		{
			block.m_nRefCounts += 1u << shift;
			return;
		}
		// This count would fill its field: all three go aside, where they count in full words.
		m_pLargeRefCounts->m_ByHandle[uint32(block.m_hElement)] = {block.FieldCount(0), block.FieldCount(1),
			block.FieldCount(2)};
		block.m_nRefCounts = DmHandleBlock_t::REF_COUNTS_ASIDE;
	}
	++m_pLargeRefCounts->m_ByHandle[uint32(block.m_hElement)][kind];
}

void CDataModel::RemoveRefCount(DmHandleBlock_t& block, int kind)
{
	if (!block.AreRefCountsAside()) [[likely]]
	{
		block.m_nRefCounts -= 1u << (kind * DmHandleBlock_t::REF_FIELD_BITS);
		return;
	}
	const auto found = m_pLargeRefCounts->m_ByHandle.find(uint32(block.m_hElement));
	if (found == m_pLargeRefCounts->m_ByHandle.end())
		return;
	std::array<uint32, 3>& counts = found->second;
	--counts[kind];
	// Back into the fields once each fits, so that counts kept aside always hold one at the limit.
	if (counts[0] < DmHandleBlock_t::REF_FIELD_LIMIT && counts[1] < DmHandleBlock_t::REF_FIELD_LIMIT &&
		counts[2] < DmHandleBlock_t::REF_FIELD_LIMIT)
	{
		block.m_nRefCounts = counts[0] | (counts[1] << DmHandleBlock_t::REF_FIELD_BITS) |
							 (counts[2] << (2 * DmHandleBlock_t::REF_FIELD_BITS));
		m_pLargeRefCounts->m_ByHandle.erase(found);
	}
}

void CDataModel::OnElementReferenceAdded(DmElementHandle_t handle, int kind)
{
	DmHandleBlock_t* pBlock = FindHandleBlock(handle);
	if (!pBlock || kind < 0 || kind > 2)
		return;
	if (kind == DM_REFERENCE_STRONG)
	{
		if (pBlock->IsTracked() && !pBlock->HasAttributeReferences() && RefCount(*pBlock, 1) == 0)
			CheckElement(handle);
		pBlock->MarkTracked();
	}
	else if (kind == DM_REFERENCE_UNDO)
	{
		if (RefCount(*pBlock, 2) == 0)
			CheckElement(handle);
		pBlock->MarkTracked();
	}
	AddRefCount(*pBlock, kind);
}

void CDataModel::OnElementReferenceRemoved(DmElementHandle_t handle, int kind)
{
	DmHandleBlock_t* pBlock = FindHandleBlock(handle);
	if (!pBlock || kind < 0 || kind > 2)
		return;
	const uint32 before = RefCount(*pBlock, kind);
	if (before == 0)
		return;
	RemoveRefCount(*pBlock, kind);
	if (kind == DM_REFERENCE_STRONG && !pBlock->HasAttributeReferences() && before == 1)
		CheckElement(handle);
	else if (kind == DM_REFERENCE_UNDO && before == 1)
		CheckElement(handle);
}

void CDataModel::OnAttributeReferenceAdded(DmElementHandle_t handle, CDmAttribute* pAttribute)
{
	DmHandleBlock_t* pBlock = BlockOfElementInMemory(m_ElementTable, handle);
	if (!pBlock)
		pBlock = FindHandleBlock(handle);
	if (!pBlock || !pAttribute)
		return;
	if (pBlock->IsTracked() && !pBlock->HasAttributeReferences() && RefCount(*pBlock, 1) == 0)
		CheckElement(handle);
	pBlock->MarkTracked();
	pBlock->AddAttribute(pAttribute);
}

void CDataModel::OnAttributeReferenceRemoved(DmElementHandle_t handle, CDmAttribute* pAttribute)
{
	DmHandleBlock_t* pBlock = FindHandleBlock(handle);
	if (!pBlock || !pAttribute)
		return;
	if (!pBlock->RemoveAttribute(pAttribute))
		return;
	if (!pBlock->HasAttributeReferences() && RefCount(*pBlock, 1) == 0)
		CheckElement(handle);
}

void CDataModel::RelinkOutgoingReferences(CDmElement* pElement, bool remove)
{
	if (!pElement)
		return;
	pElement->ForEachReference(TD_ALL, [&](CDmAttribute* pAttr, int, DmElementHandle_t h) {
		if (h == DMELEMENT_HANDLE_INVALID)
			return;
		if (remove)
			OnAttributeReferenceRemoved(h, pAttr);
		else
			OnAttributeReferenceAdded(h, pAttr);
	});
}

void CDataModel::CollectHiddenHandles(CUtlVector<DmElementHandle_t>& list) const
{
	// In handle order, as a walk of the table would list them.
	m_HiddenElements.CopyTo(list);
}

void CDataModel::UnhideHandles(const CUtlVector<DmElementHandle_t>& list)
{
	for (int i = 0; i < list.Count(); ++i)
		UnhideElementHandle(list[i]);
}

void CDataModel::RehideHandles(const CUtlVector<DmElementHandle_t>& list)
{
	for (int i = 0; i < list.Count(); ++i)
	{
		if (g_pDmElementFramework)
			g_pDmElementFramework->NoteElementLeaving(list[i]);
		HideElementHandle(list[i]);
	}
}

DmAttributeHandle_t CDataModel::CreateAttributeHandle(CDmAttribute* pAttribute)
{
	const uint32 handle = m_AttributeTable.Allocate();
	if (handle != CDmHandleTable::INVALID)
		m_AttributeTable.SetPointer(handle, pAttribute);
	return static_cast<DmAttributeHandle_t>(handle);
}

void CDataModel::ReleaseAttributeHandle(DmAttributeHandle_t handle)
{
	m_AttributeTable.Free(handle);
}

size_t CDataModel::GetTableMemory() const
{
	size_t bytes = m_ElementTable.MemoryUsed() + m_AttributeTable.MemoryUsed() + m_FileTable.MemoryUsed();
	bytes += sizeof(IdMapEntry_t) * m_IdSlots.capacity();
	return bytes;
}

void CDataModel::PopUndo()
{
	if (m_UndoManager.PopUndo())
		NotifyUndoChangeListeners();
}

void CDataModel::AbortUndoableOperation()
{
	if (m_UndoManager.AbortUndoableOperation())
		NotifyUndoChangeListeners();
}

void CDataModel::ClearRedo()
{
	if (m_UndoManager.CanRedo())
		m_UndoManager.WipeRedo();
}

void CDataModel::Undo()
{
	if (!CanUndo())
		return;
	m_UndoManager.Undo();
	NotifyUndoChangeListeners();
}

void CDataModel::Redo()
{
	if (!CanRedo())
		return;
	m_UndoManager.Redo();
	NotifyUndoChangeListeners();
}

void CDataModel::ClearUndo()
{
	m_UndoManager.WipeUndo();
	m_UndoManager.WipeRedo();
	m_nMode |= MODE_ORPHAN_CHECK_PENDING;
}
