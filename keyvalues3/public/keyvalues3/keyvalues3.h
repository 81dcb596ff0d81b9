// KeyValues3: one 16-byte typed value of a tree whose inner nodes are arrays and tables.
#pragma once

#include <keyvalues3/kv3types.h>
#include <plinth0/color.h>

class CKeyValues3Array;
class CKeyValues3Table;
class CKeyValues3Context;
class CBufferString;
class CUtlString;
class IErrorListener;

// Flags of KeyValues3::ToString and the other text forms.
enum KV3ToStringFlags_t
{
	KV3_TO_STRING_APPEND = 1,
	KV3_TO_STRING_RETURN_CONSTANT = 2,
	KV3_TO_STRING_NO_PLACEHOLDER = 4,
	KV3_TO_STRING_RETURN_PLACEHOLDER = 8,
};

// Ownership modes of KeyValues3::SetTypedArray.
enum KV3ArrayAllocType_t
{
	KV3_ARRAY_ALLOC_EXTERNAL = 0,
	KV3_ARRAY_ALLOC_COPY = 1,
	KV3_ARRAY_ALLOC_TAKE = 2,
};

class KeyValues3
{
public:
	// A standalone value of the given type; subtype "unspecified" stores the type's default.
	explicit KeyValues3(KV3BasicType_t type = KV3_TYPE_NULL, KV3SubType_t subType = KV3_SUBTYPE_UNSPECIFIED);
	KeyValues3(const KeyValues3& other); // standalone deep copy
	~KeyValues3();

	KeyValues3& operator=(const KeyValues3& other)
	{
		CopyFrom(other);
		return *this;
	}
	KeyValues3& operator=(KeyValues3&& other)
	{
		MoveFrom(other);
		return *this;
	}

	// Header fields.
	uint8 GetTypeByte() const { return uint8((m_nHeader >> 2) & 0xFF); }
	KV3BasicType_t GetType() const { return KV3BasicType_t(GetTypeByte() & 0x0F); }
	uint8 GetStorageKind() const { return uint8(GetTypeByte() >> 4); }
	KV3SubType_t GetSubType() const { return KV3SubType_t((m_nHeader >> 10) & 0xFF); }
	uint8 GetFlags() const { return uint8((m_nHeader >> 18) & 0xFF); }
	void SetFlags(uint8 flags) { m_nHeader = (m_nHeader & ~(uint64(0xFF) << 18)) | (uint64(flags) << 18); }
	bool IsStandalone() const { return (m_nHeader & 1) != 0; }
	bool OwnsStorage() const { return (m_nHeader & 2) != 0; }
	int GetSlot() const { return int((m_nHeader >> 26) & 0xFFFF); }
	int GetTypedCount() const { return int((m_nHeader >> 42) & 0x1F); }
	bool IsTypedArray() const { return KV3IsTypedArrayByte(GetTypeByte()); }
	bool IsNull() const { return GetType() == KV3_TYPE_NULL; }
	bool IsTable() const { return GetType() == KV3_TYPE_TABLE; }
	bool IsArray() const { return GetType() == KV3_TYPE_ARRAY; }
	bool IsString() const { return GetType() == KV3_TYPE_STRING; }
	uint64 GetRawHeader() const { return m_nHeader; }

	// The context the value lives in, found through its page; null for a standalone value. The page header (48
	// bytes, owner first) lies just before slot 0.
	CKeyValues3Context* GetContext() const
	{
		if (IsStandalone())
			return nullptr;
		const uint8* firstSlot = reinterpret_cast<const uint8*>(this) - size_t(GetSlot()) * sizeof(KeyValues3);
		CKeyValues3Context* owner;
		__builtin_memcpy(&owner, firstSlot - PAGE_HEADER_BYTES, sizeof(owner));
		return owner;
	}
	static constexpr size_t PAGE_HEADER_BYTES = 48;

	// The one operation by which a value changes its type. From a type that holds nothing outside the 16 bytes
	// (null, bool, numbers, inline text) to one that needs no record made (anything but array and table) it is bit
	// work, done here; every other change takes the full path.
	void PrepareForType(uint8 typeByte, KV3SubType_t subType, int count = 0, void* memory = nullptr, int memorySize = 0,
		bool owned = false)
	{
		const uint8 current = GetTypeByte();
		if (subType != KV3_SUBTYPE_UNSPECIFIED && IsPlainTypeByte(current) && typeByte != KV3_TB_ARRAY &&
			typeByte != KV3_TB_TABLE)
		{
			// A new type starts from zero with no storage; the same type keeps its payload.
			if (current != typeByte)
			{
				constexpr uint64 replaced = (uint64(0xFF) << 2) | 2 | (uint64(0x1F) << 42);
				m_nHeader = (m_nHeader & ~replaced) | (uint64(typeByte) << 2);
				m_nUInt = 0;
				if (HoldsOutsideStorage(typeByte))
					NoteOutsideStorage();
			}
			SetSubTypeRaw(subType);
			return;
		}
		PrepareForTypeSlow(typeByte, subType, count, memory, memorySize, owned);
	}

	// Plain getters: never fail, never report.
	bool GetBool(bool defaultValue = false) const;
	int64 GetInt(int64 defaultValue = 0) const;
	int64 GetInt64(int64 defaultValue = 0) const { return GetInt(defaultValue); }
	// A double is truncated toward zero; NaN and doubles outside the int32 range read as INT32_MIN.
	int32 GetInt32(int32 defaultValue = 0) const;
	uint32 GetUInt32(uint32 defaultValue = 0) const;
	uint64 GetUInt64(uint64 defaultValue = 0) const;
	float32 GetFloat(float32 defaultValue = 0.0f) const;
	float64 GetDouble(float64 defaultValue = 0.0) const;
	const char* GetString(const char* defaultValue = "") const;
	Color GetColor(Color defaultValue = Color(0, 0, 0, 255));
	bool GetFloatArray(int n, float32* out);
	bool GetIntArray(int n, int32* out);
	uint32 GetBinaryBlobSize() const;
	const uint8* GetBinaryBlobData() const;
	// Raw access for the encoders.
	const void* GetTypedArrayData() const;
	void* GetPointer() const { return GetType() == KV3_TYPE_UINT && GetSubType() == KV3_SUBTYPE_POINTER ? m_pPointer : nullptr; }

	// Checked casts: report lost information through the error listener.
	bool CastToBool(bool* succeeded = nullptr, int mode = -1, IErrorListener* context = nullptr) const;
	int64 CastToInt64(bool* succeeded = nullptr, int mode = -1, IErrorListener* context = nullptr) const;
	uint64 CastToUInt64(bool* succeeded = nullptr, int mode = -1, IErrorListener* context = nullptr) const;
	float64 CastToFloat64(bool* succeeded = nullptr, int mode = -1, IErrorListener* context = nullptr) const;
	// The unsigned 64-bit read of numeric code: CastToUInt64's rules (an int keeps its 64-bit pattern, a double is
	// truncated with NaN, negative and too-large values reported as losses); flags -1 stands for 10.
	uint64 GetUInt64Checked(bool* succeeded, int flags, IErrorListener* listener) const
	{
		return CastToUInt64(succeeded, flags, listener);
	}

	// Setters.
	void SetToNull();
	void SetBool(bool value);
	void SetInt(int32 value, KV3SubType_t subType = KV3_SUBTYPE_INT32);
	void SetInt64(int64 value, KV3SubType_t subType = KV3_SUBTYPE_INT64);
	void SetUInt64(uint64 value, KV3SubType_t subType = KV3_SUBTYPE_UINT64);
	void SetDouble(float64 value, KV3SubType_t subType = KV3_SUBTYPE_FLOAT64);
	void SetFloat(float32 value, KV3SubType_t subType = KV3_SUBTYPE_FLOAT32);
	void SetPointer(void* address);
	void SetString(const char* text, KV3SubType_t subType = KV3_SUBTYPE_STRING);
	void SetStringExternal(const char* text, KV3SubType_t subType = KV3_SUBTYPE_STRING);
	// A string held as a symbol of the value's context (loaders); falls back to SetString outside a context.
	void SetStringSymbol(const char* text, int32 length, KV3SubType_t subType = KV3_SUBTYPE_STRING);
	// A symbol of the value's own context by index (loaders that interned the text already).
	void SetStringSymbolIndex(int32 index, KV3SubType_t subType = KV3_SUBTYPE_STRING);
	void SetBinaryBlob(const uint8* bytes, int size);
	void SetColor(Color color);
	void SetFloatArray(int n, const float32* values, KV3SubType_t subType = KV3_SUBTYPE_ARRAY);
	void SetIntArray(int n, const int32* values, KV3SubType_t subType = KV3_SUBTYPE_ARRAY);
	void SetTypedArray(int n, const void* elements, KV3ArrayAllocType_t mode, uint8 inlineKind, uint8 bufferKind,
		KV3SubType_t arraySubType, KV3BasicType_t elementType, KV3SubType_t elementSubType);
	// Typed arrays by element subtype (uint8, int16, int32, float32, float64), copying the elements.
	bool SetTypedArrayOf(KV3SubType_t elementSubType, int n, const void* elements, KV3SubType_t arraySubType);

	// Conversion and parsing.
	void ConvertToType(KV3BasicType_t type, KV3SubType_t subType);
	bool SetFromString(const char* text, int mode = -1, IErrorListener* context = nullptr);
	bool SetBoolFromString(const char* text, int mode = -1, IErrorListener* context = nullptr);
	bool SetDoubleFromString(const char* text, int mode = -1, IErrorListener* context = nullptr);
	bool SetIntFromString(const char* text, int mode = -1, IErrorListener* context = nullptr);
	bool SetFloatArrayFromString(int n, const char* text, int mode = -1, IErrorListener* context = nullptr);
	bool SetIntArrayFromString(int n, const char* text, int mode = -1, IErrorListener* context = nullptr);

	// Arrays.
	int GetArrayElementCount() const;
	KeyValues3* GetArrayElement(int index);
	KeyValues3** GetArrayBase();
	void SetArrayElementCount(int count, KV3BasicType_t type = KV3_TYPE_NULL, KV3SubType_t subType = KV3_SUBTYPE_UNSPECIFIED);
	void SetToEmptyArray();
	KeyValues3* ArrayAddToTail();
	void InsertArrayElements(int index, int n);
	void RemoveArrayElements(int index, int n);
	void SwapArrayElements(int a, int b);
	void ExpandTypedArray();
	bool IsArrayOfType(KV3BasicType_t type, int count = -1, KV3SubType_t subType = KV3_SUBTYPE_UNSPECIFIED);
	// An array of exactly count elements, each converted to the type (a non-array is emptied first); a typed array
	// of that count whose elements already are of the type stays as it is.
	void ConvertToArrayOfType(int count, KV3BasicType_t type, KV3SubType_t subType = KV3_SUBTYPE_UNSPECIFIED);
	CKeyValues3Array* GetArrayRecord() const { return GetTypeByte() == KV3_TB_ARRAY ? m_pArray : nullptr; }

	// Tables.
	int GetMemberCount() const;
	KeyValues3* GetMember(int position) const;
	KV3MemberName_t GetMemberName(int position) const;
	const char* GetMemberNameText(int position) const;
	KeyValues3* FindMember(const KV3MemberName_t& name, int* hint, KeyValues3* defaultValue = nullptr);
	KeyValues3* FindMemberNoHint(const KV3MemberName_t& name, KeyValues3* defaultValue = nullptr);
	KeyValues3* FindOrCreateMember(const KV3MemberName_t& name, bool* created = nullptr);
	bool RemoveMemberAt(int position);
	bool RemoveMemberByName(const KV3MemberName_t& name);
	bool RemoveMemberByValue(const KeyValues3* member);
	KeyValues3* RenameMember(const KV3MemberName_t& oldName, const KV3MemberName_t& newName);
	void SetToEmptyTable();
	void SetToTableWithCapacity(int count, void* memory = nullptr, int memorySize = 0, bool owned = false);
	CKeyValues3Table* GetTableRecord() const { return GetType() == KV3_TYPE_TABLE ? m_pTable : nullptr; }

	// Member shortcuts.
	KeyValues3* SetMemberBool(const KV3MemberName_t& name, bool value);
	void SetMemberColor(const KV3MemberName_t& name, Color value);
	KeyValues3* SetMemberDouble(const KV3MemberName_t& name, float64 value, KV3SubType_t subType = KV3_SUBTYPE_FLOAT64);
	KeyValues3* SetMemberFloat(const KV3MemberName_t& name, float32 value, KV3SubType_t subType = KV3_SUBTYPE_FLOAT32);
	void SetMemberFloatArray(const KV3MemberName_t& name, int n, const float32* values, KV3SubType_t subType = KV3_SUBTYPE_ARRAY);
	KeyValues3* SetMemberInt(const KV3MemberName_t& name, int32 value, KV3SubType_t subType = KV3_SUBTYPE_INT32);
	KeyValues3* SetMemberUInt(const KV3MemberName_t& name, uint32 value, KV3SubType_t subType = KV3_SUBTYPE_UINT32);
	KeyValues3* SetMemberPointer(const KV3MemberName_t& name, void* address);
	KeyValues3* SetMemberString(const KV3MemberName_t& name, const char* text, KV3SubType_t subType = KV3_SUBTYPE_STRING);
	KeyValues3* SetMemberResourceName(const KV3MemberName_t& name, const char* text);
	KeyValues3* SetMemberResourceName(const KV3MemberName_t& name, const CUtlString& text);
	void SetMemberCopy(const KV3MemberName_t& name, const KeyValues3& value);
	KeyValues3* SetMemberEmptyTable(const KV3MemberName_t& name);
	KeyValues3* SetMemberNull(const KV3MemberName_t& name);
	bool GetMemberBool(const KV3MemberName_t& name, bool defaultValue = false);
	int32 GetMemberInt(const KV3MemberName_t& name, int32 defaultValue = 0);
	uint32 GetMemberUInt32(const KV3MemberName_t& name, uint32 defaultValue = 0);
	float64 GetMemberDouble(const KV3MemberName_t& name, float64 defaultValue = 0.0);
	const char* GetMemberString(const KV3MemberName_t& name, const char* defaultValue = "");
	Color GetMemberColor(const KV3MemberName_t& name, Color defaultValue = Color(0, 0, 0, 255));
	const char* GetMemberAsText(const KV3MemberName_t& name, CBufferString& out, const char* defaultText, uint32 flags = 0);
	const char* GetMemberAsText(const KV3MemberName_t& name, CUtlString& out, const char* defaultText, uint32 flags = 0);

	// Whole-value operations.
	void CopyFrom(const KeyValues3& other);
	void MoveFrom(KeyValues3& other);
	void MergeFrom(const KeyValues3& other, int tableMode, int arrayMode);
	void CopyMembersFrom(const KeyValues3& other, bool recursive);
	bool IsEqual(const KeyValues3& other) const;

	// Text forms.
	const char* ToString(CBufferString& out, uint32 flags = 0) const;
	const char* ToUtlString(CUtlString& out, uint32 flags = 0) const;
	// Null, bool, numbers (not pointers), strings and typed arrays of up to four numbers: the values ToString writes
	// as one plain text.
	bool IsSimpleValue() const;
	const char* BoolToUtlString(CUtlString& out, uint32 flags = 0) const;
	const char* IntToUtlString(CUtlString& out) const;
	const char* FloatToUtlString(CUtlString& out) const;
	bool IntArrayToText(int n, CBufferString& out, uint32 flags = 0);
	bool FloatArrayToText(int n, CBufferString& out, uint32 flags = 0);
	bool IntArrayToUtlString(int n, CUtlString& out, uint32 flags = 0);
	bool FloatArrayToUtlString(int n, CUtlString& out, uint32 flags = 0);

	// Metadata of a value in a page with metadata.
	bool HasMetadata() const;
	uint64 GetMetadataPosition() const;
	const char* GetMetadataFileName() const;
	struct KV3MetaData_t* GetMetadata() const;

private:
	friend class CKeyValues3Array;
	friend class CKeyValues3Table;
	friend class CKeyValues3Context;
	friend class CKV3BinaryReader;
	friend struct KV3FreshTreeMove_t;
	struct NoInit_t
	{
	};
	explicit KeyValues3(NoInit_t) {}
	// True when elements point into this value's own typed-array buffer.
	bool LiesInOwnTypedBuffer(const void* elements) const;
	// Deep copy into a value that lies in neither tree of the other (CopyFrom has made sure of that).
	void CopyTreeFrom(const KeyValues3& other);
	// The two merges into a value whose tree and the other's share nothing (their public forms have made sure).
	void MergeTreeFrom(const KeyValues3& other, int tableMode, int arrayMode);
	void CopyMembersTreeFrom(const KeyValues3& other, bool recursive);
	// Move from a value that does not hold this one (MoveFrom has made sure, or the source was just made).
	void MoveTreeFrom(KeyValues3& other);

	static bool IsPlainTypeByte(uint8 typeByte) { return typeByte <= KV3_TB_DOUBLE || typeByte == KV3_TB_STRING_INLINE; }
	void PrepareForTypeSlow(uint8 typeByte, KV3SubType_t subType, int count, void* memory, int memorySize, bool owned);
	void SetHeaderBits(uint64 mask, int shift, uint64 value)
	{
		m_nHeader = (m_nHeader & ~(mask << shift)) | ((value & mask) << shift);
	}
	void SetTypeByte(uint8 typeByte)
	{
		SetHeaderBits(0xFF, 2, typeByte);
		if (HoldsOutsideStorage(typeByte))
			NoteOutsideStorage();
	}
	// Type bytes whose payload lies outside the 16 bytes and goes with the value (heap text, blobs, typed-array
	// buffers). Arrays and tables are judged by where their record was made (CreateStorage).
	static constexpr bool HoldsOutsideStorage(uint8 typeByte)
	{
		return typeByte == KV3_TB_STRING_HEAP || typeByte == KV3_TB_BLOB || typeByte == KV3_TB_BLOB_EXTERNAL ||
			   typeByte == KV3_TB_ARRAY_FLOAT32 || typeByte == KV3_TB_ARRAY_FLOAT64 || typeByte == KV3_TB_ARRAY_INT16 ||
			   typeByte == KV3_TB_ARRAY_INT32;
	}
	// A context value took something its context's clearing must release; standalone values ignore it.
	void NoteOutsideStorage();
	void SetSubTypeRaw(KV3SubType_t subType) { SetHeaderBits(0xFF, 10, subType); }
	void SetOwnsStorage(bool owns) { SetHeaderBits(1, 1, owns ? 1 : 0); }
	void SetTypedCount(int count) { SetHeaderBits(0x1F, 42, uint64(count)); }
	// Header of a pool slot holding a plain value of the given type (what InitInSlot makes for it).
	static uint64 SlotHeader(int slot, uint8 typeByte, KV3SubType_t subType)
	{
		return (uint64(uint32(slot) & 0xFFFF) << 26) | (uint64(typeByte) << 2) | (uint64(subType) << 10);
	}
	// Loaders: type, subtype and flags of a value that is still the null it was made as (no storage to release);
	// the standalone bit, the slot and the unused high bits stay.
	void SetLoadedHeader(uint8 typeByte, KV3SubType_t subType, uint8 flags)
	{
		constexpr uint64 keep = 1 | (uint64(0xFFFF) << 26) | (~uint64(0) << 47);
		m_nHeader = (m_nHeader & keep) | (uint64(typeByte) << 2) | (uint64(subType) << 10) | (uint64(flags) << 18);
		if (HoldsOutsideStorage(typeByte))
			NoteOutsideStorage();
	}
	// Initialises a context slot (bit 0 clear).
	void InitInSlot(int slot, KV3BasicType_t type, KV3SubType_t subType);
	void ReleasePayload(); // same-type case of PrepareForType
	void ReleaseContent(bool clearingContext);
	void CreateStorage(uint8 typeByte, int count, void* memory, int memorySize, bool owned);
	KeyValues3* NewChild(KV3BasicType_t type, KV3SubType_t subType);
	void FreeChild(KeyValues3* child, bool clearingContext);
	const char* StringText() const;

	uint64 m_nHeader;
	union
	{
		bool m_bBool;
		int64 m_nInt;
		uint64 m_nUInt;
		float64 m_flDouble;
		char* m_pString;
		const char* m_pExternalString;
		char m_InlineString[8];
		uint8 m_InlineBytes[8];
		int16 m_InlineShorts[4];
		void* m_pPointer;
		void* m_pBuffer;
		CKeyValues3Array* m_pArray;
		CKeyValues3Table* m_pTable;
	};
};
static_assert(sizeof(KeyValues3) == 16, "KeyValues3 is a fixed 16-byte layout");

// Depth-first pre-order walk over a tree.
class KeyValues3TreeWalker
{
public:
	explicit KeyValues3TreeWalker(KeyValues3* root);
	~KeyValues3TreeWalker();
	KeyValues3TreeWalker(const KeyValues3TreeWalker&) = delete;
	KeyValues3TreeWalker& operator=(const KeyValues3TreeWalker&) = delete;

	KeyValues3* GetCurrent() const { return m_nDepth > 0 ? Frames()[m_nDepth - 1].m_pValue : nullptr; }
	// 1 for the root, one more per level below it; 0 once the walk has ended.
	int GetDepth() const { return m_nDepth; }
	void Advance();

private:
	struct Frame_t
	{
		KeyValues3* m_pValue;
		int32 m_nPosition;
	};
	Frame_t* Frames() const { return m_pHeapFrames ? m_pHeapFrames : const_cast<Frame_t*>(m_InlineFrames); }
	void Push(KeyValues3* value);

	Frame_t m_InlineFrames[4];
	Frame_t* m_pHeapFrames = nullptr;
	int m_nDepth = 0;
	int m_nCapacity = 4;
};
