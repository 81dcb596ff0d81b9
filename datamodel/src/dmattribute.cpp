#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementframework.h>
#include <datamodel/dmvalueconvert.h>
#include <datamodel/dmvalueencoding.h>
#include <datamodel/dmvar.h>

#include "dmattributeliststamp.h"
#include "dmattributenameindex.h"
#include "dmchangestate.h"
#include "dmundorecords.h"

#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

namespace
{
template <typename T>
constexpr bool FitsInline = DmFitsInline<T>;

// An array attribute keeps its list in a vector record of its own (the attribute's 16 bytes of storage are too small
// for one). The records come from a pool of blocks, as attributes do, instead of a heap allocation each: a read makes
// one per array it fills. Never destroyed, as the element pools are not: the process-wide model keeps its elements
// to the end. Used from one thread at a time, as the data model is.
constexpr size_t ARRAY_RECORD_SIZE = sizeof(CUtlVector<int>);
CDmBlockAllocator& ArrayRecordPool()
{
	static CDmBlockAllocator* s_pPool = new CDmBlockAllocator(ARRAY_RECORD_SIZE, 4096);
	return *s_pPool;
}

// The bytes a fresh attribute of each small scalar type starts with (the default value, zeros after it), for the types
// that need no constructor or destructor run: creation copies them and destruction clears them without a dispatch on
// the type. Attributes are made and destroyed by the million (a read, a save hook's temporary tool attributes).
struct PlainInlineDefaults_t
{
	uint64 m_nMask = 0; // bit n: type id n is a scalar kept inline that needs no construction or destruction
	uint64 m_nNarrowMask = 0; // those of them the short record holds inline
	alignas(8) unsigned char m_Bytes[AT_LAST_VALUE_TYPE + 1][16] = {};
};

// Made at start-up, without a guard on every use. An attribute made before (by another file's start-up code) sees an
// empty mask and takes the general way, which gives the same bytes; either way of clearing suits a value that needs
// no destructor.
PlainInlineDefaults_t MakePlainInlineDefaults()
{
	PlainInlineDefaults_t defaults;
	for (int type = AT_FIRST_VALUE_TYPE; type <= AT_LAST_VALUE_TYPE; ++type)
	{
		DmDispatchValueType(type, [&]<typename T>() {
			if constexpr (FitsInline<T> && std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>)
			{
				// Made as AllocateStorage makes it: cleared, then the default value copied in.
				::new (static_cast<void*>(defaults.m_Bytes[type])) T(DmDefaultValue<T>());
				defaults.m_nMask |= uint64(1) << type;
			}
		});
	}
	defaults.m_nNarrowMask = defaults.m_nMask & DM_NARROW_INLINE_TYPE_MASK;
	return defaults;
}
const PlainInlineDefaults_t s_PlainInlineDefaults = MakePlainInlineDefaults();

// The types an attribute is made in the long record for: arrays and element handles (a pointer or handle beside the
// required element type), and the inline scalars of more than 8 bytes.
constexpr uint64 WideRecordTypeMask()
{
	uint64 mask = 0;
	for (int typeId = AT_FIRST_ARRAY_TYPE; typeId <= AT_LAST_ARRAY_TYPE; ++typeId)
		mask |= uint64(1) << typeId;
	mask |= uint64(1) << AT_ELEMENT;
	return mask | (DM_INLINE_TYPE_MASK & ~DM_NARROW_INLINE_TYPE_MASK);
}
constexpr uint64 WIDE_RECORD_TYPE_MASK = WideRecordTypeMask();
static_assert(AT_LAST_ARRAY_TYPE < 64, "type ids fit the masks");
static_assert(sizeof(void*) != 8 || sizeof(CDmAttribute) == 24, "the attribute record grew");
static_assert(sizeof(CDmAttribute) % 8 == 0, "the storage after the record must stay aligned for its values");

// The scalars that sit in the storage whatever the record: an attribute known to be of such a type finds its value
// without the record test.
template <typename T>
constexpr bool IsNarrowInline = ((DM_NARROW_INLINE_TYPE_MASK >> CDmAttributeInfo<T>::ATTRIBUTE_TYPE) & 1) != 0;

bool IsWideRecordType(int typeId)
{
	return ((WIDE_RECORD_TYPE_MASK >> (typeId & FATTRIB_TYPEMASK)) & 1) != 0;
}

// A short record whose type changed to one of the long record's inline types keeps the long record's 16 bytes of
// storage in a block of their own (cleared, as the long record's storage starts out).
void* NewOverflowStorage()
{
	void* p = ::operator new(16);
	std::memset(p, 0, 16);
	return p;
}

void DeleteOverflowStorage(void* p)
{
	::operator delete(p);
}

template <typename T>
CUtlVector<T>* NewArrayRecord()
{
	static_assert(sizeof(CUtlVector<T>) <= ARRAY_RECORD_SIZE && alignof(CUtlVector<T>) <= alignof(std::max_align_t));
	return ::new (ArrayRecordPool().Alloc()) CUtlVector<T>();
}

template <typename T>
void DeleteArrayRecord(CUtlVector<T>* pArray)
{
	pArray->~CUtlVector<T>();
	ArrayRecordPool().Free(pArray);
}

const char* const s_TypeNames[] = {"unknown", "element", "int", "float", "bool", "string", "binary", "time", "color",
	"vector2", "vector3", "vector4", "qangle", "quaternion", "matrix", "uint64", "uint8"};
const char* const s_ArrayTypeNames[] = {"unknown", "element_array", "int_array", "float_array", "bool_array",
	"string_array", "binary_array", "time_array", "color_array", "vector2_array", "vector3_array", "vector4_array",
	"qangle_array", "quaternion_array", "matrix_array", "uint64_array", "uint8_array"};

void TypeMismatch(const char* wanted, const CDmAttribute* pAttr)
{
	Msg(" * Requested DmAttribute of value of type \"%s\" From DmAttribute \"%s\" which is type \"%s\"\n", wanted,
		pAttr->GetName(), pAttr->GetTypeString());
}
} // namespace

const char* GetAttributeTypeName(int typeId)
{
	if (IsValueType(typeId))
		return s_TypeNames[typeId];
	if (IsArrayType(typeId))
		return s_ArrayTypeNames[typeId - AT_ARRAY_OFFSET];
	return "unknown";
}

int GetAttributeTypeId(const char* name)
{
	if (!name)
		return AT_UNKNOWN;
	for (int i = AT_FIRST_VALUE_TYPE; i <= AT_LAST_VALUE_TYPE; ++i)
	{
		if (Z_stricmp_fast(name, s_TypeNames[i]) == 0)
			return i;
		if (Z_stricmp_fast(name, s_ArrayTypeNames[i]) == 0)
			return i + AT_ARRAY_OFFSET;
	}
	return AT_UNKNOWN;
}

// Attributes are made and destroyed only by AllocateAttribute and FreeAttribute below: in line there, so a plain
// value costs neither a call for the record nor one for its storage.
[[gnu::always_inline]] inline CDmAttribute::CDmAttribute(CDmElement* pOwner, int typeId, CUtlSymbolLarge name,
	void* pExternalStorage)
	: m_nNextBits(uint64((FATTRIB_NOT_YET_CHANGED >> 16) | (IsWideRecordType(typeId) ? NEXT_TAG_WIDE : 0u)) << TAG_SHIFT),
	  m_nOwnerBits(PointerBits(pOwner) |
				   (uint64(static_cast<uint32>(typeId) |
						   ((typeId == AT_ELEMENT || typeId == AT_ELEMENT_ARRAY) ? uint32(FATTRIB_TOPOLOGICAL) : 0u) |
						   (pExternalStorage ? uint32(FATTRIB_EXTERNAL) : 0u))
					<< TAG_SHIFT)),
	  m_nNameBits(PointerBits(name.IsValid() ? name.String() : nullptr))
{
	// Each word is written once: the flag word's low half (type, topological, external) rides in the owner word, the
	// not-yet-changed mark and the long-record bit in the next word (no next attribute, no handle yet).
	static_assert((FATTRIB_TOPOLOGICAL | FATTRIB_EXTERNAL | FATTRIB_TYPEMASK) <= 0xFFFFu &&
				  (FATTRIB_NOT_YET_CHANGED >> 16) <= 0x3u);
	AllocateStorage(pExternalStorage);
}

[[gnu::always_inline]] inline CDmAttribute::~CDmAttribute()
{
	FreeStorage();
	if (HandleSlot() != 0 && g_pDataModel)
		g_pDataModel->ReleaseAttributeHandle(g_pDataModel->AttributeHandleAt(int(HandleSlot()) - 1));
}

// The element type slot is only kept for element and element_array attributes; it starts out empty.
[[gnu::always_inline]] inline void CDmAttribute::AllocateStorage(void* pExternal)
{
	const int type = GetType();
	const PlainInlineDefaults_t& plain = s_PlainInlineDefaults;
	const bool bWide = IsWideRecord();
	if (pExternal)
	{
		// An element's member: the attribute keeps only the pointer.
		ClearStorage(bWide);
		SetStoredPointer(pExternal);
	}
	else if (((bWide ? plain.m_nMask : plain.m_nNarrowMask) >> type) & 1)
	{
		if (bWide)
			std::memcpy(StorageBytes(), plain.m_Bytes[type], 16);
		else
			std::memcpy(StorageBytes(), plain.m_Bytes[type], 8);
	}
	else
		AllocateDispatchedStorage(nullptr);
}

[[gnu::noinline]] void CDmAttribute::AllocateDispatchedStorage(void* pExternal)
{
	const int type = GetType();
	ClearStorage(IsWideRecord());
	if (pExternal)
	{
		SetStoredPointer(pExternal);
		return;
	}
	const bool bArray = IsArrayType(type);
	const bool bInline = IsStoredInline();
	DmDispatchValueType(type, [&]<typename T>() {
		static_assert(((DM_INLINE_TYPE_MASK >> CDmAttributeInfo<T>::ATTRIBUTE_TYPE) & 1) == (FitsInline<T> ? 1 : 0));
		if (bArray)
			SetStoredPointer(NewArrayRecord<T>());
		else if constexpr (FitsInline<T>)
		{
			if (bInline)
				::new (static_cast<void*>(StorageBytes())) T(DmDefaultValue<T>());
			else
				SetStoredPointer(::new (NewOverflowStorage()) T(DmDefaultValue<T>()));
		}
		else
			SetStoredPointer(new T(DmDefaultValue<T>()));
	});
}

// Destroys the value the attribute owns; external storage belongs to the element. Only the destructor calls it, and a
// new record writes every byte of its storage, so the bytes are left as they are.
[[gnu::always_inline]] inline void CDmAttribute::FreeStorage()
{
	const uint64 plainMask = IsWideRecord() ? s_PlainInlineDefaults.m_nMask : s_PlainInlineDefaults.m_nNarrowMask;
	if (!(LowFlags() & FATTRIB_EXTERNAL) && !((plainMask >> GetType()) & 1))
		FreeDispatchedValue();
}

[[gnu::noinline]] void CDmAttribute::FreeDispatchedValue()
{
	const int type = GetType();
	const bool bArray = IsArrayType(type);
	const bool bInline = IsStoredInline();
	void* pData = Data();
	DmDispatchValueType(type, [&]<typename T>() {
		if (bArray)
			DeleteArrayRecord(static_cast<CUtlVector<T>*>(pData));
		else if constexpr (FitsInline<T>)
		{
			static_cast<T*>(pData)->~T();
			if (!bInline)
				DeleteOverflowStorage(pData);
		}
		else
			delete static_cast<T*>(pData);
	});
}

// Beside the attribute's constructor and destructor, so that the storage set-up and clean-up are made in line: every
// attribute of every element passes here.
CDmAttribute* CDataModel::AllocateAttribute(CDmElement* pOwner, int typeId, CUtlSymbolLarge name, void* pExternal)
{
	void* p = IsWideRecordType(typeId) ? m_WideAttributePool.Alloc() : m_AttributePool.Alloc();
	return p ? ::new (p) CDmAttribute(pOwner, typeId, name, pExternal) : nullptr;
}

void CDataModel::FreeAttribute(CDmAttribute* pAttribute)
{
	if (!pAttribute)
		return;
	const bool bWide = pAttribute->IsWideRecord();
	pAttribute->~CDmAttribute();
	if (bWide)
		m_WideAttributePool.Free(pAttribute);
	else
		m_AttributePool.Free(pAttribute);
}

// The element's attribute list is grown and released here, beside the attribute's construction and destruction, so
// that every record is made and freed in line: each element makes its name, each element of a class binds the same
// members in its construction hook, and a read creates the rest. (Flattened: the record's allocation is an ordinary
// function for the callers in other files.)
void CDmElement::LinkAttribute(CDmAttribute* pAttribute)
{
	pAttribute->SetNextAttribute(FirstAttribute());
	SetFirstAttribute(pAttribute);
	if (StateByte() & STATE_NAME_INDEXED) [[unlikely]]
		DmAttributeIndexLinked(this, pAttribute);
	// The change count moves on in line; only a count about to wrap goes out to move the epoch on.
	if ((ListStampByte() & DM_ATTRIBUTE_LIST_COUNT_MASK) != DM_ATTRIBUTE_LIST_COUNT_MASK)
		++ListStampByte();
	else
		OnAttributeListChanged();
}

// Flattened, as DmBindMemberAttribute is: classes that add their members themselves (a map node's, a plug list's) pay
// one call for each, not a second for the link.
[[gnu::flatten]] CDmAttribute* CDmElement::AddExternalAttribute(CUtlSymbolLarge name, int typeId, void* pMemberStorage)
{
	const char* text = name.String();
	if (!text || !*text || !IsValidAttributeType(typeId) || !pMemberStorage)
		return nullptr;
	if (FindAttribute(name))
		return nullptr;
	return LinkExternalAttribute(name, typeId, pMemberStorage);
}

[[gnu::flatten]] CDmAttribute* CDmElement::CreateAttribute(const char* name, CUtlSymbolLarge symbol, int typeId)
{
	if (!name || !*name || !IsValidAttributeType(typeId))
		return nullptr;
	if (!symbol.IsValid())
		symbol = g_pDataModel->GetSymbol(name);
	CDmAttribute* pAttr = g_pDataModel->AllocateAttribute(this, typeId, symbol, nullptr);
	if (!pAttr)
		return nullptr;
	LinkAttribute(pAttr);
	if (!IsChangeHeldByRead(StateByte()))
		MarkChanged(true);
	if (g_pDataModel->IsUndoEnabledForElement(this))
		g_pDataModel->AddUndoElement(new CUndoAttributeAddRemove(this, pAttr, false));
	g_pDataModel->AddNotificationFlags(NOTIFY_CHANGE_TOPOLOGICAL);
	return pAttr;
}

// Every element has a "name" attribute; the process-wide symbol table is never purged, so its symbol is looked up once.
static CUtlSymbolLarge NameAttributeSymbol()
{
	static const CUtlSymbolLarge s_Name = GetDmElementTypeSymbolMap().AddString("name");
	return s_Name;
}

// Beside the attribute records, so that every element's "name" attribute is made in line: its name and type need none
// of the checks CreateAttribute makes of a caller's, and its value is written once, as the symbol of name, with the
// change marks, undo record and notification CreateAttribute gives in the same order.
[[gnu::flatten]] CDmElement::CDmElement(DmElementHandle_t handle, const char* typeName, const DmElementId_t& id,
	const char* name, DmFileHandle_t file)
{
	m_HandleBlock.m_hElement = handle;
	StoreFileId(file);
	StoreType(g_pDataModel->GetSymbol(typeName));
	// Ids are 16 plain bytes: copied in line, as every element made copies one.
	std::memcpy(m_Id.m_Value, id.m_Value, sizeof(m_Id.m_Value));
	// An element of no file is in no file's set.
	if (file != DMFILEID_INVALID)
		g_pDataModel->AddElementToFile(handle, file);
	CDmAttribute* pName = g_pDataModel->AllocateAttribute(this, AT_STRING, NameAttributeSymbol(), nullptr);
	if (!pName)
		return;
	LinkAttribute(pName);
	// A new element has no change mark yet, so no read holds one: the tests MarkChanged makes first would all fail.
	MarkUnsettledChanged(true);
	if (g_pDataModel->IsUndoEnabledForElement(this))
		g_pDataModel->AddUndoElement(new CUndoAttributeAddRemove(this, pName, false));
	g_pDataModel->AddNotificationFlags(NOTIFY_CHANGE_TOPOLOGICAL);
	SetNameAttribute(pName);
	static_assert(IsNarrowInline<CUtlSymbolLarge>, "a string's symbol sits in the short record's storage");
	// Most elements are made without a name: its null symbol needs no call.
	const CUtlSymbolLarge value = name && *name ? g_pDataModel->GetSymbol(name) : CUtlSymbolLarge();
	std::memcpy(pName->StorageBytes(), &value, sizeof(value));
}

// True when the member holds no element handle, so that binding it links no reference: a plain value, or an element
// member or element array member that is still empty (as a class's members are when it binds them).
static bool HoldsNoElementHandle(int typeId, const void* pMemberStorage)
{
	if (typeId == AT_ELEMENT)
		return *static_cast<const DmElementHandle_t*>(pMemberStorage) == DMELEMENT_HANDLE_INVALID;
	if (typeId == AT_ELEMENT_ARRAY)
		return static_cast<const CUtlVector<DmElementHandle_t>*>(pMemberStorage)->Count() == 0;
	return true;
}

// Most members are bound to an element whose change marks are already settled (its name attribute set them) or held
// by a read, hold no element handle and leave the list's change count short of its wrap: their binding calls nothing,
// so it is made without saving a register. Any other goes the general way, which makes the same steps in the same
// order.
[[gnu::flatten]] CDmAttribute* CDmElement::LinkExternalAttribute(CUtlSymbolLarge name, int typeId, void* pMemberStorage)
{
	constexpr uint8 SETTLED = uint8(STATE_CHANGED | STATE_PROPAGATED | (3 << STATE_CHANGE_KIND_SHIFT));
	const bool bQuiet = (ListStampByte() & DM_ATTRIBUTE_LIST_COUNT_MASK) != DM_ATTRIBUTE_LIST_COUNT_MASK &&
		((StateByte() & SETTLED) == SETTLED || IsChangeHeldByRead(StateByte())) &&
		HoldsNoElementHandle(typeId, pMemberStorage);
	if (!bQuiet) [[unlikely]]
	{
		// Out of line, so that the quiet binding saves none of the registers these calls need.
		const auto linkWithCalls = [](CDmElement* pOwner, CUtlSymbolLarge memberName, int memberType,
									   void* pStorage) __attribute__((noinline, flatten)) -> CDmAttribute* {
			CDmAttribute* pAttr = g_pDataModel->AllocateAttribute(pOwner, memberType, memberName, pStorage);
			if (!pAttr)
				return nullptr;
			pOwner->LinkAttribute(pAttr);
			pAttr->LinkReferences(true);
			// A read filling an element that is marked changed holds the mark: no call for each member bound.
			if (!IsChangeHeldByRead(pOwner->StateByte()))
				pOwner->MarkChanged(true);
			return pAttr;
		};
		return linkWithCalls(this, name, typeId, pMemberStorage);
	}
	CDmAttribute* pAttr = g_pDataModel->AllocateAttribute(this, typeId, name, pMemberStorage);
	if (!pAttr)
		return nullptr;
	pAttr->SetNextAttribute(FirstAttribute());
	SetFirstAttribute(pAttr);
	if (StateByte() & STATE_NAME_INDEXED) [[unlikely]]
		DmAttributeIndexLinked(this, pAttr);
	++ListStampByte();
	return pAttr;
}

// Every member of every element a class constructs is bound here (six for each mesh data stream): the name search,
// the record, its link and marks and the flags are made in one call, without one for each step.
[[gnu::flatten]] CDmAttribute* DmBindMemberAttribute(CDmElement* pOwner, CUtlSymbolLarge name, int typeId,
	void* pStorage, uint32 flags)
{
	if (!pOwner)
		return nullptr;
	CDmAttribute* pAttribute = pOwner->AddExternalAttribute(name, typeId, pStorage);
	if (pAttribute)
		pAttribute->AddFlag(flags);
	return pAttribute;
}

[[gnu::flatten]] void CDmElement::FreeUnlinkedAttribute(CDmAttribute* pAttribute)
{
	if (pAttribute == NameAttribute())
		SetNameAttribute(nullptr);
	pAttribute->LinkReferences(false);
	g_pDataModel->FreeAttribute(pAttribute);
}

// Beside the release of the record, so that a removal (a save hook takes out every temporary attribute it wrote) is
// one call.
[[gnu::flatten]] void CDmElement::RemoveAttributeByPtr(CDmAttribute* pAttribute)
{
	if (!pAttribute || pAttribute->GetOwner() != this || pAttribute->IsFlagSet(FATTRIB_EXTERNAL))
		return;
	// The link that points at the attribute, found once: it proves the attribute listed and unlinks it without a
	// second search.
	CDmAttribute* pPrev = nullptr;
	if (!FindAttributeInFront(pAttribute, &pPrev))
		return;
	MarkChanged(true);
	g_pDataModel->AddNotificationFlags(NOTIFY_CHANGE_TOPOLOGICAL);
	if (g_pDataModel->IsUndoEnabledForElement(this))
	{
		// The record keeps the attribute (and its value) alive while it is out of the list.
		g_pDataModel->AddUndoElement(new CUndoAttributeAddRemove(this, pAttribute, true));
		return;
	}
	// The attribute is freed at once: its own link is not cleared.
	UnlinkAfter(pPrev, pAttribute);
	// The change count moves on in line, as in LinkAttribute; only a count about to wrap goes out.
	if ((ListStampByte() & DM_ATTRIBUTE_LIST_COUNT_MASK) != DM_ATTRIBUTE_LIST_COUNT_MASK)
		++ListStampByte();
	else
		OnAttributeListChanged();
	FreeUnlinkedAttribute(pAttribute);
}

[[gnu::flatten]] void CDmElement::DestroyAllAttributes()
{
	// The list's change count moves on once for all the attributes taken, as it would one by one: nothing reads it
	// while they are released.
	uint32 nTaken = 0;
	DropAttributeIndex();
	// An attribute taken is freed at once: its link is not cleared.
	while (CDmAttribute* pAttribute = FirstAttribute())
	{
		SetFirstAttribute(pAttribute->NextAttribute());
		++nTaken;
		FreeUnlinkedAttribute(pAttribute);
	}
	if (nTaken)
		OnAttributeListChanged(nTaken);
}

DmAttributeHandle_t CDmAttribute::GetHandle(bool bCreate)
{
	if (!g_pDataModel)
		return DMATTRIBUTE_HANDLE_INVALID;
	if (const uint32 slot = HandleSlot())
		return g_pDataModel->AttributeHandleAt(int(slot) - 1);
	if (!bCreate)
		return DMATTRIBUTE_HANDLE_INVALID;
	const DmAttributeHandle_t handle = g_pDataModel->CreateAttributeHandle(this);
	if (handle != DMATTRIBUTE_HANDLE_INVALID)
		SetHandleSlot(uint32(g_pDataModel->AttributeHandleIndex(handle)) + 1u);
	return handle;
}

void CDmAttribute::LinkElementReferences(bool bAdd)
{
	if (!g_pDataModel)
		return;
	auto link = [&](DmElementHandle_t h) {
		if (h == DMELEMENT_HANDLE_INVALID)
			return;
		if (bAdd)
			g_pDataModel->OnAttributeReferenceAdded(h, this);
		else
			g_pDataModel->OnAttributeReferenceRemoved(h, this);
	};
	if (GetType() == AT_ELEMENT)
		link(*static_cast<DmElementHandle_t*>(Data()));
	else if (GetType() == AT_ELEMENT_ARRAY)
	{
		const CUtlVector<DmElementHandle_t>& arr = ArrayStorage<DmElementHandle_t>();
		for (int i = 0; i < arr.Count(); ++i)
			link(arr[i]);
	}
}

template <typename T>
const T& CDmAttribute::GetValue() const
{
	static T s_Converted = DmDefaultValue<T>();
	if (GetType() == CDmAttributeInfo<T>::ATTRIBUTE_TYPE)
	{
		if constexpr (IsNarrowInline<T>)
			return *static_cast<const T*>((LowFlags() & FATTRIB_EXTERNAL) ? StoredPointer() : StorageBytes());
		else
			return *static_cast<const T*>(Data());
	}
	if constexpr (std::is_same_v<T, int> || std::is_same_v<T, float> || std::is_same_v<T, bool>)
	{
		bool bConverted = false;
		switch (GetType())
		{
		case AT_INT: bConverted = DmConvert::Convert(*static_cast<const int*>(Data()), s_Converted); break;
		case AT_FLOAT: bConverted = DmConvert::Convert(*static_cast<const float*>(Data()), s_Converted); break;
		case AT_BOOL: bConverted = DmConvert::Convert(*static_cast<const bool*>(Data()), s_Converted); break;
		case AT_TIME: bConverted = DmConvert::Convert(*static_cast<const DmeTime_t*>(Data()), s_Converted); break;
		default: break;
		}
		if (bConverted)
			return s_Converted;
	}
	TypeMismatch(CDmAttributeInfo<T>::TypeName(), this);
	static const T s_Zero = DmDefaultValue<T>();
	return s_Zero;
}

template <typename T>
void CDmAttribute::GetValueConverted(T& out) const
{
	DmDispatchValueType(IsArray() ? AT_UNKNOWN : GetType(),
		[&]<typename U>() { DmConvert::Convert(*static_cast<const U*>(Data()), out); });
}

const char* CDmAttribute::GetStringValue() const
{
	return GetType() == AT_STRING ? static_cast<const CUtlSymbolLarge*>(Data())->String() : nullptr;
}

void CDmAttribute::GetValueAsString(char* buf, int size) const
{
	if (!buf || size <= 0)
		return;
	if (GetType() == AT_STRING)
	{
		_Z_strncpy(buf, GetStringValue(), size);
		return;
	}
	CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
	Serialize(text);
	const int len = text.TellPut();
	const int n = len < size - 1 ? len : size - 1;
	if (n > 0)
		std::memcpy(buf, text.Base(), static_cast<size_t>(n));
	buf[n > 0 ? n : 0] = 0;
}

CDmElement* CDmAttribute::GetValueElement() const
{
	if (GetType() != AT_ELEMENT || !g_pDataModel)
		return nullptr;
	CDmElement* pElement = g_pDataModel->GetElement(*static_cast<const DmElementHandle_t*>(Data()));
	return (pElement && pElement->IsA(CDmElement::GetStaticTypeSymbol())) ? pElement : nullptr;
}

// IsModifiable's test, in line for the value setters of this file (every value a read or an edit sets asks).
static inline bool IsWriteAllowed(uint32 flags)
{
	if (flags & FATTRIB_READONLY)
		return false;
	// Editing (the phase of every read and edit) allows every write.
	return !g_pDmElementFramework || g_pDmElementFramework->GetPhase() == DM_PHASE_EDITING ||
		g_pDmElementFramework->IsAttributeWriteAllowed(flags);
}

bool CDmAttribute::IsModifiable() const
{
	return IsWriteAllowed(FlagWord());
}

// PrepareChange once the write is known to be allowed; the owner's MarkDirty written out, as every value set pays it.
void CDmAttribute::MarkChanging()
{
	MarkChangeFlags();
	if (CDmElement* pOwner = GetOwner())
	{
		if (!(pOwner->StateByte() & CDmElement::STATE_CHANGED) && g_pDmElementFramework) [[unlikely]]
			ListChangedElement(pOwner->GetHandle());
		pOwner->StateByte() |= CDmElement::STATE_CHANGED | CDmElement::STATE_OPERATOR_DIRTY;
	}
}

// Flattened, as StoreValue below: the marks are made in line by every write that passes here.
[[gnu::flatten]] bool CDmAttribute::PrepareChange()
{
	if (!IsModifiable())
		return false;
	MarkChanging();
	return true;
}

void CDmAttribute::OnValueChanged(bool bStructural, int notifyFlag)
{
	if (CDmElement* pOwner = GetOwner())
	{
		if ((LowFlags() & FATTRIB_HAS_CALLBACK) && pOwner->IsUnserialized())
			pOwner->OnAttributeChanged(this);
		if (!IsChangeHeldByRead(pOwner->StateByte()))
			pOwner->MarkChanged(bStructural);
	}
	if (g_pDataModel)
		g_pDataModel->AddNotificationFlags(notifyFlag);
}

void CDmAttribute::MarkChanged()
{
	if (!IsModifiable())
		return;
	AddFlag(FATTRIB_DIRTY | FATTRIB_OPERATOR_DIRTY);
	if (CDmElement* pOwner = GetOwner())
		pOwner->MarkChanged(false);
}

// Flattened: every value set of a file read or a save hook passes here, and the change marks and notification it makes
// after the store cost more as calls than in line.
template <typename T>
[[gnu::flatten]] bool CDmAttribute::StoreValue(const T& value)
{
	// Called for the attribute's own type only.
	void* pValue;
	if constexpr (IsNarrowInline<T>)
		pValue = (LowFlags() & FATTRIB_EXTERNAL) ? StoredPointer() : static_cast<void*>(StorageBytes());
	else
		pValue = Data();
	T& current = *static_cast<T*>(pValue);
	// The flags a write tests (read-only, topological) lie in the flag word's low half.
	if (DmValuesEqual(current, value) || !IsWriteAllowed(LowFlags()))
		return false;
	if constexpr (std::is_same_v<T, DmElementHandle_t>)
	{
		// A handle that resolves to an element must be of the required type.
		const CUtlSymbolLarge elementType = GetElementTypeSymbol();
		if (elementType.IsValid() && value != DMELEMENT_HANDLE_INVALID)
		{
			CDmElement* pElement = g_pDataModel->GetElement(value);
			if (pElement && !pElement->IsA(elementType))
				return false;
		}
	}
	MarkChanging(); // allowed: tested above
	if (g_pDataModel && g_pDataModel->IsUndoEnabledForElement(GetOwner()))
		g_pDataModel->AddUndoElement(new CUndoAttributeSetValueElement<T>(this, current, value));
	if constexpr (std::is_same_v<T, DmElementHandle_t>)
	{
		LinkReferences(false);
		current = value;
		LinkReferences(true);
		OnValueChanged(true, NOTIFY_CHANGE_TOPOLOGICAL);
	}
	else
	{
		current = value;
		OnValueChanged(false, NOTIFY_CHANGE_ATTRIBUTE_VALUE);
	}
	return true;
}

template <typename T>
bool CDmAttribute::SetValue(const T& value)
{
	// The attribute's own type (what a reader sets): nothing to convert.
	if (GetType() == CDmAttributeInfo<T>::ATTRIBUTE_TYPE)
		return StoreValue<T>(value);
	bool bResult = false;
	if (IsArray())
		return false;
	DmDispatchValueType(GetType(), [&]<typename U>() {
		U converted = DmDefaultValue<U>();
		if (DmConvert::Convert(value, converted))
			bResult = StoreValue<U>(converted);
	});
	return bResult;
}

bool CDmAttribute::SetValue(const char* text)
{
	if (GetType() != AT_STRING)
		return false;
	return SetValue<CUtlSymbolLarge>(g_pDataModel->GetSymbol(text));
}

bool CDmAttribute::SetValueOfType(int typeId, const void* pValue)
{
	if (typeId != GetType() || !pValue)
		return false;
	bool bResult = false;
	if (IsArray())
	{
		DmDispatchValueType(typeId, [&]<typename T>() {
			const CUtlVector<T>& src = *static_cast<const CUtlVector<T>*>(pValue);
			bResult = CDmArrayAttributeOp<T>(this).CopyArray(src.Base(), src.Count());
		});
		return bResult;
	}
	DmDispatchValueType(typeId, [&]<typename T>() { bResult = StoreValue<T>(*static_cast<const T*>(pValue)); });
	return bResult;
}

void CDmAttribute::SetValueFromAttribute(const CDmAttribute* pOther)
{
	if (!pOther || pOther == this)
		return;
	if (pOther->IsArray() || IsArray())
	{
		if (pOther->GetType() == GetType())
			SetValueOfType(GetType(), pOther->Data());
		return;
	}
	DmDispatchValueType(pOther->GetType(), [&]<typename T>() { SetValue<T>(*static_cast<const T*>(pOther->Data())); });
}

void CDmAttribute::SetToDefaultValue()
{
	if (IsArray())
	{
		DmDispatchValueType(GetType(), [&]<typename T>() { CDmArrayAttributeOp<T>(this).RemoveAll(); });
		return;
	}
	DmDispatchValueType(GetType(), [&]<typename T>() { StoreValue<T>(DmDefaultValue<T>()); });
}

void CDmAttribute::SetValueFromString(const char* text)
{
	if (GetType() == AT_STRING)
	{
		SetValue<CUtlSymbolLarge>(g_pDataModel->GetSymbol(text ? text : ""));
		return;
	}
	if (!text || !*text)
	{
		SetToDefaultValue();
		return;
	}
	CUtlBuffer buf(text, static_cast<int>(std::strlen(text)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
	if (IsArray())
	{
		if (!Unserialize(buf))
			SetToDefaultValue();
		return;
	}
	DmDispatchValueType(GetType(), [&]<typename T>() {
		T value = DmDefaultValue<T>();
		if (!::Unserialize(buf, value))
			value = DmDefaultValue<T>();
		StoreValue<T>(value);
	});
}

bool CDmAttribute::SetName(const char* name)
{
	CDmElement* pOwner = GetOwner();
	if (!name || !pOwner)
		return false;
	CDmAttribute* pExisting = pOwner->FindAttribute(name);
	if (pExisting && pExisting != this)
	{
		Warning("Tried to rename from '%s' to '%s', but '%s' already exists\n", GetName(), name, name);
		return false;
	}
	if (!IsModifiable())
		return false;
	const CUtlSymbolLarge newName = g_pDataModel->GetSymbol(name);
	if (newName == GetNameSymbol())
		return false;
	pOwner->MarkChanged(false);
	if (g_pDataModel->IsUndoEnabledForElement(pOwner))
		g_pDataModel->AddUndoElement(new CUndoAttributeRenameElement(this, GetNameSymbol(), newName));
	const CUtlSymbolLarge oldName = GetNameSymbol();
	SetNameSymbol(newName);
	// One entry of a long list's look-up moves: building it again from the whole list at the next search would make
	// renaming every attribute of a wide element cost the square of their number.
	if ((pOwner->StateByte() & CDmElement::STATE_NAME_INDEXED) && !DmAttributeIndexRenamed(pOwner, this, oldName))
		pOwner->DropAttributeIndex();
	pOwner->OnAttributeListChanged();
	if ((LowFlags() & FATTRIB_HAS_CALLBACK) && pOwner->IsUnserialized())
		pOwner->OnAttributeChanged(this);
	g_pDataModel->AddNotificationFlags(NOTIFY_CHANGE_TOPOLOGICAL);
	return true;
}

bool CDmAttribute::ChangeType(int typeId)
{
	const int oldType = GetType();
	if (typeId == oldType)
		return true;
	if (!IsValidAttributeType(typeId) || (LowFlags() & FATTRIB_EXTERNAL) || IsArrayType(typeId) != IsArray())
		return false;
	if (!IsModifiable())
		return false;
	// The value is rebuilt in the new type: storage is typed, so reusing it under another type id would read
	// memory as the wrong type. Entries that do not convert take the default value.
	LinkReferences(false);
	// The old value, moved out of its storage (inline values are moved from a saved copy of the bytes). The
	// required element type does not outlive the element type it belongs to.
	const bool bOldInline = IsStoredInline();
	alignas(8) unsigned char oldInline[16];
	std::memcpy(oldInline, StorageBytes(), static_cast<size_t>(StorageSize()));
	void* pOld = bOldInline ? static_cast<void*>(oldInline) : StoredPointer();
	SetFlagWord((FlagWord() & ~FATTRIB_TYPEMASK) | static_cast<uint32>(typeId));
	AllocateStorage(nullptr);
	const bool bArray = IsArrayType(typeId);
	DmDispatchValueType(oldType, [&]<typename From>() {
		DmDispatchValueType(typeId, [&]<typename To>() {
			if (bArray)
			{
				CUtlVector<From>& src = *static_cast<CUtlVector<From>*>(pOld);
				CUtlVector<To>& dst = ArrayStorage<To>();
				for (int i = 0; i < src.Count(); ++i)
				{
					To v = DmDefaultValue<To>();
					DmConvert::Convert(src[i], v);
					dst.AddToTail(v);
				}
			}
			else
				DmConvert::Convert(*static_cast<From*>(pOld), *static_cast<To*>(Data()));
		});
		if (bArray)
			DeleteArrayRecord(static_cast<CUtlVector<From>*>(pOld));
		else if (bOldInline)
		{
			if constexpr (FitsInline<From>)
				static_cast<From*>(pOld)->~From();
		}
		else if constexpr (FitsInline<From>)
		{
			// A short record's block of the long record's storage.
			static_cast<From*>(pOld)->~From();
			DeleteOverflowStorage(pOld);
		}
		else
			delete static_cast<From*>(pOld);
	});
	if (typeId == AT_ELEMENT || typeId == AT_ELEMENT_ARRAY)
		AddFlag(FATTRIB_TOPOLOGICAL);
	LinkReferences(true);
	PrepareChange();
	OnValueChanged(true, NOTIFY_CHANGE_TOPOLOGICAL);
	return true;
}

void CDmAttribute::SetElementTypeSymbol(CUtlSymbolLarge typeSymbol)
{
	if (GetType() == AT_ELEMENT || GetType() == AT_ELEMENT_ARRAY)
		std::memcpy(ElementTypeBytes(), &typeSymbol, sizeof(typeSymbol));
}

CUtlSymbolLarge CDmAttribute::GetElementTypeSymbol() const
{
	CUtlSymbolLarge typeSymbol;
	if (GetType() == AT_ELEMENT || GetType() == AT_ELEMENT_ARRAY)
		std::memcpy(&typeSymbol, ElementTypeBytes(), sizeof(typeSymbol));
	return typeSymbol;
}

int CDmAttribute::GetArrayCount() const
{
	int count = 0;
	if (IsArray())
		DmDispatchValueType(GetType(), [&]<typename T>() { count = ArrayStorage<T>().Count(); });
	return count;
}

bool CDmAttribute::Serialize(CUtlBuffer& buf) const
{
	bool ok = false;
	const bool bArray = IsArray();
	DmDispatchValueType(GetType(), [&]<typename T>() {
		if (bArray)
			ok = SerializeArray<T>(buf, ArrayStorage<T>());
		else
			ok = ::Serialize(buf, *static_cast<const T*>(Data()));
	});
	return ok;
}

bool CDmAttribute::SerializeElement(int index, CUtlBuffer& buf) const
{
	if (!IsArray())
		return false;
	bool ok = false;
	DmDispatchValueType(GetType(), [&]<typename T>() {
		const CUtlVector<T>& arr = ArrayStorage<T>();
		if (arr.IsValidIndex(index))
			ok = ::Serialize(buf, arr[index]);
	});
	return ok;
}

bool CDmAttribute::Unserialize(CUtlBuffer& buf)
{
	bool ok = false;
	if (!IsArray())
	{
		DmDispatchValueType(GetType(), [&]<typename T>() {
			T value = DmDefaultValue<T>();
			if (!::Unserialize(buf, value))
				return;
			StoreValue<T>(value);
			ok = true;
		});
		return ok;
	}
	if (!PrepareChange())
		return false;
	DmDispatchValueType(GetType(), [&]<typename T>() {
		CUtlVector<T> values;
		if (!UnserializeArray<T>(buf, values))
			return;
		if constexpr (std::is_same_v<T, DmElementHandle_t>)
			CDmArrayAttributeOp<T>(this).CopyArray(values.Base(), values.Count());
		else
			CDmArrayAttributeOp<T>(this).SwapArray(values);
		ok = true;
	});
	return ok;
}

bool CDmAttribute::UnserializeElement(CUtlBuffer& buf)
{
	if (!IsArray() || !PrepareChange())
		return false;
	bool ok = false;
	DmDispatchValueType(GetType(), [&]<typename T>() {
		T value = DmDefaultValue<T>();
		if (!::Unserialize(buf, value))
			return;
		CDmArrayAttributeOp<T>(this).InsertBefore(ArrayStorage<T>().Count(), value);
		ok = true;
	});
	if (!ok)
		return false;
	const bool bElements = GetType() == AT_ELEMENT_ARRAY;
	OnValueChanged(bElements, bElements ? NOTIFY_CHANGE_TOPOLOGICAL : NOTIFY_CHANGE_ATTRIBUTE_ARRAY_SIZE);
	return true;
}

bool CDmAttribute::UnserializeElement(int index, CUtlBuffer& buf)
{
	if (!IsArray() || !PrepareChange())
		return false;
	bool ok = false;
	DmDispatchValueType(GetType(), [&]<typename T>() {
		CUtlVector<T>& arr = ArrayStorage<T>();
		if (!arr.IsValidIndex(index))
			return;
		if constexpr (std::is_same_v<T, CUtlSymbolLarge>)
		{
			CUtlSymbolLarge value;
			if (!::Unserialize(buf, value))
				return;
			CDmArrayAttributeOp<T>(this).Set(index, value);
			ok = true;
		}
		else if constexpr (std::is_same_v<T, DmElementHandle_t>)
		{
			// Read into a temporary so the reference lists stay in step with the stored handle.
			DmElementHandle_t value = DMELEMENT_HANDLE_INVALID;
			if (!::Unserialize(buf, value))
				return;
			if (g_pDataModel && arr[index] != DMELEMENT_HANDLE_INVALID)
				g_pDataModel->OnAttributeReferenceRemoved(arr[index], this);
			arr[index] = value;
			if (g_pDataModel && value != DMELEMENT_HANDLE_INVALID)
				g_pDataModel->OnAttributeReferenceAdded(value, this);
			ok = true;
		}
		else
			ok = ::Unserialize(buf, arr[index]);
	});
	if (!ok)
		return false;
	const bool bElements = GetType() == AT_ELEMENT_ARRAY;
	OnValueChanged(bElements, bElements ? NOTIFY_CHANGE_TOPOLOGICAL : NOTIFY_CHANGE_ATTRIBUTE_VALUE);
	return true;
}

bool CDmAttribute::IsValueValid() const
{
	if (IsArray())
		return true;
	switch (GetType())
	{
	case AT_FLOAT: return IsFinite(*static_cast<const float*>(Data()));
	case AT_VECTOR2: return IsFinite(*static_cast<const Vec2D<float>*>(Data()));
	case AT_VECTOR3: return IsFinite(*static_cast<const Vec3D<float>*>(Data()));
	case AT_VECTOR4: return IsFinite(*static_cast<const Vec4D<float>*>(Data()));
	case AT_QANGLE: return IsFinite(*static_cast<const QAngle*>(Data()));
	case AT_QUATERNION: return IsFinite(*static_cast<const QuaternionStorage*>(Data()));
	default: return true;
	}
}

int CDmAttribute::EstimateDataSize() const
{
	int size = 0;
	const bool bArray = IsArray();
	DmDispatchValueType(GetType(), [&]<typename T>() {
		if (bArray)
		{
			const CUtlVector<T>& arr = ArrayStorage<T>();
			size = static_cast<int>(sizeof(T)) * arr.NumAllocated();
			if constexpr (std::is_same_v<T, CUtlBinaryBlock>)
				for (int i = 0; i < arr.Count(); ++i)
					size += arr[i].Length();
		}
		else
		{
			size = static_cast<int>(sizeof(T));
			if constexpr (std::is_same_v<T, CUtlBinaryBlock>)
				size += static_cast<const CUtlBinaryBlock*>(Data())->Length();
		}
	});
	return size;
}

#define DM_INSTANTIATE_ATTRIBUTE_VALUE(T)                                                                             \
	template const T& CDmAttribute::GetValue<T>() const;                                                               \
	template void CDmAttribute::GetValueConverted<T>(T&) const;                                                        \
	template bool CDmAttribute::SetValue<T>(const T&);
DM_INSTANTIATE_ATTRIBUTE_VALUE(DmElementHandle_t)
DM_INSTANTIATE_ATTRIBUTE_VALUE(int)
DM_INSTANTIATE_ATTRIBUTE_VALUE(float)
DM_INSTANTIATE_ATTRIBUTE_VALUE(bool)
DM_INSTANTIATE_ATTRIBUTE_VALUE(CUtlSymbolLarge)
DM_INSTANTIATE_ATTRIBUTE_VALUE(CUtlBinaryBlock)
DM_INSTANTIATE_ATTRIBUTE_VALUE(DmeTime_t)
DM_INSTANTIATE_ATTRIBUTE_VALUE(Color)
DM_INSTANTIATE_ATTRIBUTE_VALUE(Vec2D<float>)
DM_INSTANTIATE_ATTRIBUTE_VALUE(Vec3D<float>)
DM_INSTANTIATE_ATTRIBUTE_VALUE(Vec4D<float>)
DM_INSTANTIATE_ATTRIBUTE_VALUE(QAngle)
DM_INSTANTIATE_ATTRIBUTE_VALUE(QuaternionStorage)
DM_INSTANTIATE_ATTRIBUTE_VALUE(VMatrix)
DM_INSTANTIATE_ATTRIBUTE_VALUE(uint64)
DM_INSTANTIATE_ATTRIBUTE_VALUE(uint8)
#undef DM_INSTANTIATE_ATTRIBUTE_VALUE
