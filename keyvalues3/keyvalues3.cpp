// KeyValues3 values: construction, the type change every setter goes through, and release of content.
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3array.h>
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3table.h>

#include <plinth0/memalloc.h>

#include <algorithm>
#include <cstring>
#include <new>

// Layout of a blob descriptor made by loaders (type byte 0x37).
struct KV3ExternalBlob_t
{
	// The descriptor is a heap block of its own, apart from the bytes it points to.
	uint64 m_nSize;
	uint8* m_pData;
	// Nonzero when the bytes are freed together with the descriptor; the descriptor itself is
	// freed either way.
	uint8 m_bFree;
};

// A string starts in the inline form because an empty text needs no heap: the zeroed payload
// already reads as "".
KeyValues3::KeyValues3(KV3BasicType_t type, KV3SubType_t subType) : m_nHeader(1), m_nUInt(0)
{
	PrepareForType(type == KV3_TYPE_STRING ? uint8(KV3_TB_STRING_INLINE) : uint8(type), subType);
}

KeyValues3::KeyValues3(const KeyValues3& other) : m_nHeader(1), m_nUInt(0)
{
	PrepareForType(KV3_TB_NULL, KV3_SUBTYPE_NULL);
	CopyTreeFrom(other); // a value being made lies in no tree
}

KeyValues3::~KeyValues3()
{
	ReleaseContent(false);
	SetTypeByte(KV3_TB_NULL);
}


// Overwrites the header and payload without releasing anything, so the slot must hold no live
// content. The slot number keeps its low 16 bits and sits from bit 26 up; slot 5 gives 5 << 26.
void KeyValues3::InitInSlot(int slot, KV3BasicType_t type, KV3SubType_t subType)
{
	m_nHeader = uint64(uint32(slot) & 0xFFFF) << 26;
	m_nUInt = 0;
	const uint8 typeByte = type == KV3_TYPE_STRING ? uint8(KV3_TB_STRING_INLINE) : uint8(type);
	SetTypeByte(typeByte);
	if (!IsPlainTypeByte(typeByte))
		CreateStorage(typeByte, 0, nullptr, 0, false);
	SetSubTypeRaw(subType == KV3_SUBTYPE_UNSPECIFIED ? KV3DefaultSubType(type) : subType);
}

// Tells the context that some value holds a record from outside its pools. CreateStorage calls it
// for caller memory and for heap records; without a context there is nobody to tell.
void KeyValues3::NoteOutsideStorage()
{
	if (CKeyValues3Context* context = GetContext())
		context->m_bValuesHoldStorage = true;
}

// A child lives where its parent does: in the parent's context, or on the heap if there is none.
// FreeChild undoes either case.
KeyValues3* KeyValues3::NewChild(KV3BasicType_t type, KV3SubType_t subType)
{
	if (CKeyValues3Context* context = GetContext())
		return context->AllocValue(type, subType);
	return new KeyValues3(type, subType);
}

void KeyValues3::FreeChild(KeyValues3* child, bool clearingContext)
{
	// While a whole context is being cleared, children are not given back one by one.
	if (!child || clearingContext)
		return;
	if (child->IsStandalone())
		delete child;
	else
		child->GetContext()->ReleaseValue(child);
}

// Null means "not a string"; each string form yields a non-null text. Inline text points into this
// value, so the pointer does not outlive the next change of content.
const char* KeyValues3::StringText() const
{
	switch (GetTypeByte())
	{
	case KV3_TB_STRING_HEAP:
		return m_pString ? m_pString : "";
	case KV3_TB_STRING_INLINE:
		return m_InlineString;
	case KV3_TB_STRING_EXTERNAL:
		return m_pExternalString ? m_pExternalString : "";
	case KV3_TB_STRING_SYMBOL:
	{
		// The symbol index fills the low 32 bits of the payload and is read as signed, so a stored
		// 0xFFFFFFFF becomes -1 and gives "".
		const int32 index = int32(uint32(m_nUInt));
		const CKeyValues3Context* context = GetContext();
		if (index < 0 || !context)
			return "";
		const char* text = context->Symbols().String(index);
		return text ? text : "";
	}
	default:
		return nullptr;
	}
}

// Counterpart of the ::operator new in SetTypedArray. These buffers must not go to g_pMemAlloc,
// which frees strings, blobs and records.
static void FreeTypedBuffer(void* buffer)
{
	::operator delete(buffer);
}

// Frees heap strings, blobs and typed buffers. Array and table records are left alone, which lets
// PrepareForTypeSlow call this when the type stays the same. Plain numbers, external texts and
// symbols keep their old payload bits, so setters must overwrite them.
void KeyValues3::ReleasePayload()
{
	const uint8 typeByte = GetTypeByte();
	switch (typeByte)
	{
	case KV3_TB_STRING_HEAP:
	case KV3_TB_BLOB:
		g_pMemAlloc->Free(m_pPointer);
		m_nUInt = 0;
		break;
	case KV3_TB_BLOB_EXTERNAL:
		if (KV3ExternalBlob_t* blob = static_cast<KV3ExternalBlob_t*>(m_pPointer))
		{
			if (blob->m_bFree)
				g_pMemAlloc->Free(blob->m_pData);
			g_pMemAlloc->Free(blob);
		}
		m_nUInt = 0;
		break;
	default:
		if (KV3IsTypedArrayByte(typeByte))
		{
			// Inline kinds keep their elements in the payload itself, so m_pBuffer holds no
			// address for them.
			if (OwnsStorage() && typeByte != KV3_TB_ARRAY_UINT8_INLINE && typeByte != KV3_TB_ARRAY_INT16_INLINE)
				FreeTypedBuffer(m_pBuffer);
			SetOwnsStorage(false);
			SetTypedCount(0);
			m_nUInt = 0;
		}
		break;
	}
}

// Children go first, while the record that lists them still exists. The record then goes back by
// origin: a slot number of 0 or more means a context pool, a reserve piece stays put, and other
// memory is freed only if this value owns it. A heap record is therefore freed even when
// clearingContext is set.
void KeyValues3::ReleaseContent(bool clearingContext)
{
	const uint8 typeByte = GetTypeByte();
	if (typeByte == KV3_TB_ARRAY && m_pArray)
	{
		CKeyValues3Array* record = m_pArray;
		record->ReleaseAll(this, clearingContext);
		CKeyValues3Context* context = GetContext();
		if (record->m_nSlot >= 0)
		{
			if (!clearingContext && context)
				context->ReleaseArrayRecord(record);
		}
		else if (context && context->IsInReserveBlock(record))
		{
			// Reserve pieces are reused only after the context is cleared.
		}
		else if (OwnsStorage())
		{
			g_pMemAlloc->Free(record);
		}
	}
	else if (typeByte == KV3_TB_TABLE && m_pTable)
	{
		CKeyValues3Table* record = m_pTable;
		record->RemoveAll(this, clearingContext);
		record->FreeExternalBlock();
		CKeyValues3Context* context = GetContext();
		if (record->m_nSlot >= 0)
		{
			if (!clearingContext && context)
				context->ReleaseTableRecord(record);
		}
		else if (context && context->IsInReserveBlock(record))
		{
		}
		else if (OwnsStorage())
		{
			g_pMemAlloc->Free(record);
		}
	}
	else
	{
		ReleasePayload();
	}
	m_nUInt = 0;
	SetOwnsStorage(false);
	SetTypedCount(0);
}

// Only arrays and tables get a record; for other types this just resets the ownership flag and
// count. The caller sets the type byte. A positive memorySize means the record is built in the
// given memory, otherwise it comes from the context or, failing that, the heap.
void KeyValues3::CreateStorage(uint8 typeByte, int count, void* memory, int memorySize, bool owned)
{
	SetOwnsStorage(false);
	SetTypedCount(0);
	if (typeByte == KV3_TB_ARRAY)
	{
		CKeyValues3Array* record = nullptr;
		if (memorySize > 0)
		{
			const int needed = CKeyValues3Array::RecordSize(count);
			if (memorySize < needed)
				Plat_FatalError(
					"KeyValues3: pre-allocated array memory is too small for %u elements (%u bytes available, %u bytes needed)\n",
					uint32(count), uint32(memorySize), uint32(needed));
			record = static_cast<CKeyValues3Array*>(memory);
			// Slot -1 marks a record outside the context pools; ReleaseContent relies on it.
			record->Init(-1, std::max(count, 0));
			SetOwnsStorage(owned);
			NoteOutsideStorage();
		}
		else
		{
			if (CKeyValues3Context* context = GetContext())
				record = context->AllocArrayRecord(count);
			if (!record)
			{
				// An unspecified size gets room for 6 elements; a count of 10 gets exactly 10.
				const int capacity = count < 1 ? 6 : count;
				record = static_cast<CKeyValues3Array*>(g_pMemAlloc->Alloc(size_t(CKeyValues3Array::RecordSize(capacity))));
				record->Init(-1, capacity);
				NoteOutsideStorage();
			}
			SetOwnsStorage(true);
		}
		m_pArray = record;
	}
	else if (typeByte == KV3_TB_TABLE)
	{
		CKeyValues3Table* record = nullptr;
		if (memorySize > 0)
		{
			const int needed = CKeyValues3Table::RecordSize(count);
			if (memorySize < needed)
				Plat_FatalError(
					"KeyValues3: pre-allocated table memory is too small for %u members (%u bytes available, %u bytes needed)\n",
					uint32(count), uint32(memorySize), uint32(needed));
			record = static_cast<CKeyValues3Table*>(memory);
			record->Init(-1, std::max(count, 0));
			SetOwnsStorage(owned);
			NoteOutsideStorage();
		}
		else
		{
			if (CKeyValues3Context* context = GetContext())
				record = context->AllocTableRecord(count);
			if (!record)
			{
				const int capacity = count < 1 ? 8 : count;
				record = static_cast<CKeyValues3Table*>(g_pMemAlloc->Alloc(size_t(CKeyValues3Table::RecordSize(capacity))));
				record->Init(-1, capacity);
				NoteOutsideStorage();
			}
			SetOwnsStorage(true);
		}
		m_pTable = record;
	}
}

void KeyValues3::PrepareForTypeSlow(uint8 typeByte, KV3SubType_t subType, int count, void* memory, int memorySize, bool owned)
{
	const uint8 current = GetTypeByte();
	// With an unchanged type, an array or table keeps its record and children, and count and
	// memory are ignored.
	if (current == typeByte)
	{
		ReleasePayload();
	}
	else if (IsPlainTypeByte(current) && IsPlainTypeByte(typeByte))
	{
		// What ReleaseContent and CreateStorage would do for these, without their calls.
		SetTypeByte(typeByte);
		m_nUInt = 0;
		SetOwnsStorage(false);
		SetTypedCount(0);
	}
	else
	{
		// A plain value has nothing to release; what releasing would reset, CreateStorage resets.
		if (!IsPlainTypeByte(current))
			ReleaseContent(false);
		// The type byte changes only after the release, since ReleaseContent picks what to free by
		// the old one.
		SetTypeByte(typeByte);
		m_nUInt = 0;
		CreateStorage(typeByte, count, memory, memorySize, owned);
	}
	// The low four bits of the type byte are the basic type, so 0x37 asks for the default of type
	// 7.
	if (subType == KV3_SUBTYPE_UNSPECIFIED)
		subType = KV3DefaultSubType(typeByte & 0x0F);
	if (subType != GetSubType())
		SetSubTypeRaw(subType);
}

bool KeyValues3::HasMetadata() const
{
	return GetMetadata() != nullptr;
}

// Metadata is kept by the context and looked up by value, so a value without a context has none.
KV3MetaData_t* KeyValues3::GetMetadata() const
{
	const CKeyValues3Context* context = GetContext();
	return context ? context->GetMetadata(this) : nullptr;
}

// Returns 0 without metadata too; HasMetadata tells the two cases apart.
uint64 KeyValues3::GetMetadataPosition() const
{
	const KV3MetaData_t* metadata = GetMetadata();
	return metadata ? metadata->m_nPosition : 0;
}

const char* KeyValues3::GetMetadataFileName() const
{
	const KV3MetaData_t* metadata = GetMetadata();
	return metadata && metadata->m_pszFileName ? metadata->m_pszFileName : "";
}
