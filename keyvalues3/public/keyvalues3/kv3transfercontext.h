// Contexts the KeyValues3 <-> object transfer routines run against: value stack, depth limit, member path,
// accumulated error text and the registry of transfer interfaces.
#pragma once

#include <keyvalues3/kv3context.h>
#include <keyvalues3/keyvalues3.h>
#include <plinth0/bufferstring.h>
#include <plinth0/errorlistener.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlstringtoken.h>
#include <plinth0/utlvector.h>

#include <cstring>

class CUtlScratchMemoryPool;

constexpr int KV3_TRANSFER_MAX_DEPTH = 64;

// Named services a routine may need (resource loading and the like); the token is the name's string token.
struct KV3TransferInterfaceId_t
{
	uint32 m_nToken;
	const char* m_pszName;
};
#define KV3_TRANSFER_INTERFACE_ID(name) KV3TransferInterfaceId_t{MakeStringToken(name).GetHashCode(), name}
inline constexpr KV3TransferInterfaceId_t KV3TI_ResourceLoad = KV3_TRANSFER_INTERFACE_ID("IKV3TransferInterface_ResourceLoad");
inline constexpr KV3TransferInterfaceId_t KV3TI_EHandleLoad = KV3_TRANSFER_INTERFACE_ID("IKV3TransferInterface_EHandle_Load");
inline constexpr KV3TransferInterfaceId_t KV3TI_EHandleSave = KV3_TRANSFER_INTERFACE_ID("IKV3TransferInterface_EHandle_Save");
inline constexpr KV3TransferInterfaceId_t KV3TI_GameTimeLoad = KV3_TRANSFER_INTERFACE_ID("IKV3TransferInterface_GameTime_Load");
inline constexpr KV3TransferInterfaceId_t KV3TI_GameTimeSave = KV3_TRANSFER_INTERFACE_ID("IKV3TransferInterface_GameTime_Save");
inline constexpr KV3TransferInterfaceId_t KV3TI_WorldspaceLoad =
	KV3_TRANSFER_INTERFACE_ID("IKV3TransferInterface_Worldspace_Load");
inline constexpr KV3TransferInterfaceId_t KV3TI_WorldspaceSave =
	KV3_TRANSFER_INTERFACE_ID("IKV3TransferInterface_Worldspace_Save");

// The process-wide null value loaders convert in place of a missing member (0, false, empty).
const KeyValues3& KV3SharedNullValue();

class CKV3TransferContextBase : public IErrorListener
{
public:
	CKV3TransferContextBase() = default;
	virtual ~CKV3TransferContextBase() = default;
	CKV3TransferContextBase(const CKV3TransferContextBase&) = delete;
	CKV3TransferContextBase& operator=(const CKV3TransferContextBase&) = delete;

	// Every transfer problem is an error: it clears the ok flag and adds one line to the error text.
	void ReportError(const ParseErrorRecord_t& record) override;
	const char* GetSourceName() override { return m_pszSourceName; }

	int32 IsOk() const { return m_nOk; }
	const CBufferString& GetErrorText() const { return m_ErrorText; }
	void SetSourceName(const char* name) { m_pszSourceName = name ? name : ""; }

	void AddInterface(const KV3TransferInterfaceId_t& id, void* object);
	void* FindInterface(const KV3TransferInterfaceId_t& id, bool optional);

	int32 m_nOk = 1;
	bool m_bOption = false;
	CBufferString m_ErrorText;
	const char* m_pszSourceName = "";
	CUtlVector<uint32> m_InterfaceTokens;
	CUtlVector<void*> m_Interfaces;
};

// printf-style report of one transfer error against a listener.
void ReportTransferError(IErrorListener* listener, const char* format, ...) PLINTH0_PRINTF(2, 3);

class CKV3TransferLoadContext : public CKV3TransferContextBase
{
public:
	CKV3TransferLoadContext() = default;

	bool DescribeContext(CBufferString& out) override; // the member path

	// Value stack.
	void PushValue(KeyValues3* value);
	int32 PopValue();
	KeyValues3* GetCurrentValue() const { return m_pCurrent; }
	int32 GetDepth() const { return m_ValueStack.Count(); }
	// After a push: false, with "Stack depth limit hit (%d)", when the new depth is 64 or more.
	bool CheckDepth();

	// Member path.
	void PushMemberName(const KV3MemberName_t& name);
	void PushArrayIndex(int32 index);
	void PushMemberPathText(const char* text);
	void PopMemberName();
	int32 GetMemberPathDepth() const { return m_MemberPath.Count(); }

	void SetScratchPool(CUtlScratchMemoryPool* pool) { m_pScratchPool = pool; }
	CUtlScratchMemoryPool* GetScratchPool() const { return m_pScratchPool; }
	void* AllocScratch(int32 count, int32 size);

	// The member-loading rule every typed loader follows: returns the value to convert (the member, the default
	// of the scope, or the shared null value); *pushed tells whether a path entry must be popped afterwards.
	const KeyValues3* BeginMember(const KV3MemberName_t& name, const KV3TransferScope* defaults, bool* pushed);
	void EndMember(bool pushed)
	{
		if (pushed)
			PopMemberName();
	}

	// Typed member loaders (the current value is the parent).
	void LoadMemberInt32(const KV3MemberName_t& name, int32* out);
	void LoadMemberInt32WithDefault(const KV3MemberName_t& name, const KV3TransferScope* defaults, int32* out);
	void LoadMemberFloat32WithDefault(const KV3MemberName_t& name, const KV3TransferScope* defaults, float* out);
	void LoadMemberBoolWithDefault(const KV3MemberName_t& name, const KV3TransferScope* defaults, bool* out);
	// Three floats read as far as the member goes: two numbers give (x, y, 0), none gives zeros.
	void LoadMemberFloat3WithDefault(const KV3MemberName_t& name, const KV3TransferScope* defaults, float out[3]);
	// The member's text form; empty for a value that has none (tables, blobs, long or generic arrays).
	void LoadMemberStringWithDefault(const KV3MemberName_t& name, const KV3TransferScope* defaults, CUtlString* out);
	void LoadMemberBufferStringWithDefault(const KV3MemberName_t& name, const KV3TransferScope* defaults,
		CBufferString* out);
	// The member (else the fallback's, else nothing) as 32-bit integers; a value that is not an array empties out.
	// With a scratch pool the elements live there.
	void LoadInt32ArrayMember(const KV3MemberName_t& name, CUtlVector<int32>& out, const KV3TransferScope* fallback);

	void ConvertToFloat32(float* out, const KeyValues3& value);
	void LoadStringVector(const KeyValues3& array, CUtlVector<CUtlString>& out);
	// An array of 8-byte elements: texts (each element's text form, as LoadStringVector) or 64-bit integers (each
	// element cast with the loss reports). A value that is not an array gives an empty vector.
	void LoadMemberInt64Vector(const KeyValues3& array, CUtlVector<CUtlString>& out) { LoadStringVector(array, out); }
	void LoadMemberInt64Vector(const KeyValues3& array, CUtlVector<int64>& out);
	// Each element as three floats (a record of exactly three floats, such as a vector type); a value that is
	// not an array gives an empty vector. An element is read as far as it goes: (x, y) gives (x, y, 0), a
	// scalar or a table gives zeros, and numbers past the third are ignored.
	template <class V>
	void LoadVectorArray(const KeyValues3& array, CUtlVector<V>& out)
	{
		static_assert(sizeof(V) == 3 * sizeof(float), "LoadVectorArray reads three floats per element");
		const int n = array.IsArray() || array.IsTypedArray() ? array.GetArrayElementCount() : 0;
		out.SetCount(n);
		for (int i = 0; i < n; ++i)
		{
			float xyz[3] = {0.0f, 0.0f, 0.0f};
			ReadVectorElement(array, i, xyz);
			std::memcpy(static_cast<void*>(&out[i]), xyz, sizeof(xyz));
		}
	}

	bool m_bLoadOption = true;
	CUtlScratchMemoryPool* m_pScratchPool = nullptr;
	KeyValues3* m_pCurrent = nullptr;
	CUtlVector<KeyValues3*> m_ValueStack;
	CUtlVector<uint64> m_MemberPath;

private:
	void ReadVectorElement(const KeyValues3& array, int index, float out[3]);
};

class CKV3TransferSaveContext : public CKV3TransferContextBase
{
public:
	CKV3TransferSaveContext() = default;
	// Differs only in leaving the save option false.
	struct NoOption_t
	{
	};
	explicit CKV3TransferSaveContext(NoOption_t) : m_bSaveOption(false) {}

	void PushValue(KeyValues3* value);
	int32 PopValue();
	KeyValues3* GetCurrentValue() const { return m_pCurrent; }
	int32 GetDepth() const { return m_ValueStack.Count(); }
	bool CheckDepth();

	enum ClassKind_t
	{
		CLASS_KIND_PLAIN = 1,
		CLASS_KIND_POLYMORPHIC = 2,
		CLASS_KIND_EMPTY = 3,
	};
	bool PrepareClassTable(KeyValues3* value, int32 kind, const char* className);

	// A member of the current table, reported as a double save when it exists already; null outside a table.
	KeyValues3* CreateMember(const KV3MemberName_t& name);
	void SaveMemberInt32(const KV3MemberName_t& name, const int32& value);
	void SaveMemberBool(const KV3MemberName_t& name, const bool& value);
	void SaveMemberFloat32(const KV3MemberName_t& name, const float& value);
	void SaveMemberString(const KV3MemberName_t& name, const CBufferString& text);
	void SaveMemberString(const KV3MemberName_t& name, const char* text);
	// Three floats as a typed float array.
	void SaveMemberVector(const KV3MemberName_t& name, const float values[3]);

	// A pointer to a polymorphic object: null for none; otherwise a table whose "_class" is the object's class name
	// text, filled by the object's Save unless the depth limit is hit. The value is made null again when the context
	// has failed, in this object or earlier in the same save, so no half-written object is kept.
	template <class T>
	void SavePolymorphicPointer(T* object, KeyValues3* value)
	{
		SavePolymorphicObject(value, object, object ? object->GetClassNameText() : nullptr,
			[](const void* o, CKV3TransferSaveContext* c) { static_cast<T*>(const_cast<void*>(o))->Save(c); });
	}
	// The value becomes an array of count elements, element i saved from pointers[i] as above.
	template <class T>
	void SavePolymorphicPointerVector(KeyValues3* array, int count, T* const* pointers)
	{
		BeginPointerArray(array, count);
		for (int i = 0; i < count; ++i)
			SavePolymorphicPointer(pointers[i], array->GetArrayElement(i));
	}
	// The member form: the member is created (a double save reported) and its pointer block counted in the saved
	// bytes.
	template <class T>
	void SavePolymorphicPointerVector(const KV3MemberName_t& name, const CUtlVector<T*>& list)
	{
		if (KeyValues3* array = CreateMember(name))
		{
			m_nSavedBytes += uint64((8 * int64(list.Count()) + 15) & ~int64(15));
			SavePolymorphicPointerVector(array, list.Count(), list.Base());
		}
	}
	using SaveObjectFn_t = void (*)(const void* object, CKV3TransferSaveContext* context);
	void SavePolymorphicObject(KeyValues3* value, const void* object, const char* className, SaveObjectFn_t save);

	uint64 m_nSavedBytes = 0;
	KeyValues3* m_pCurrent = nullptr;
	CUtlVector<KeyValues3*> m_ValueStack;
	bool m_bSaveOption = true;

private:
	// An array of count null elements, whatever the value held before.
	static void BeginPointerArray(KeyValues3* array, int count);
};

// Numeric conversions with the cast messages reported against the context (so they carry the member path).
void KV3ToInt32(CKV3TransferLoadContext* context, const KeyValues3& value, int32* out);
