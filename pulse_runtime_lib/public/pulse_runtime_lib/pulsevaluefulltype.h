// A Pulse value kind completed by its sub-type name and, for arrays, the full type of the elements.
#pragma once

#include <plinth0/globalsymbol.h>
#include <pulse_runtime_lib/pulsevaluetype.h>

class CBufferString;
class KeyValues3;
class CPulseValueFullType;
class CKV3TransferLoadContext;
class CKV3TransferSaveContext;

// Deepest element chain a parse accepts; deeper texts fail, so no walk over a chain is unbounded.
constexpr int32 PULSE_MAX_TYPE_NESTING = 64;

// Writes a constructed target of the target type from a source value.
using PulseConversionFn = void (*)(const CPulseValueFullType& sourceType, const void* source,
	const CPulseValueFullType& targetType, void* target);
// The host's say on two types that differ only in sub-type.
using PulseTypeCompatibilityFn = bool (*)(const CPulseValueFullType& a, const CPulseValueFullType& b);

// Answers of the host for handle kinds whose meaning only it knows. None is installed in this program.
class IPulseTypeHooks
{
public:
	virtual bool AreTypesCompatible(const CPulseValueFullType& a, const CPulseValueFullType& b) = 0;
	virtual bool DoesValueFitSubType(const CPulseValueFullType& source, const void* value,
		const CPulseValueFullType& target) = 0;
	virtual bool IsHandleValid(const CPulseValueFullType& type, const void* value) = 0;
	virtual void GetRuntimeType(CPulseValueFullType& out, const CPulseValueFullType& type, const void* value) = 0;
	// The run-time module scope the program runs in (0 to 5).
	virtual int32 GetModuleScope() = 0;
	// An entry point's name as the host knows it; the name itself when the host maps nothing.
	virtual const char* MapEntryPointName(const char* name) = 0;

protected:
	~IPulseTypeHooks() = default;
};
extern IPulseTypeHooks* g_pPulseTypeHooks;

class CPulseValueFullType
{
public:
	// The invalid type.
	CPulseValueFullType() = default;
	explicit CPulseValueFullType(int32 type, const char* subType = nullptr);
	CPulseValueFullType(const CPulseValueFullType& other);
	CPulseValueFullType& operator=(const CPulseValueFullType& other);
	~CPulseValueFullType();

	int32 GetType() const { return m_nType; }
	const CPulseValueFullType* GetElementType() const { return m_pElementType; }
	CGlobalSymbolCaseSensitive GetSubType() const { return m_SubType; }
	bool IsValid() const { return m_nType != PVAL_INVALID; }
	bool IsType(int32 type) const { return m_nType == type; }

	// For an array: the element becomes a copy of the given type (with its own chain).
	void SetElementType(const CPulseValueFullType& element);
	void Reset();
	// An array always has an element (invalid until set); any other kind has none.
	void Normalize();

	// Equal numbers and sub-type symbols, and element chains equal level by level where this type has one.
	bool operator==(const CPulseValueFullType& other) const;
	bool operator!=(const CPulseValueFullType& other) const { return !(*this == other); }
	static bool Matches(const CPulseValueFullType* a, const CPulseValueFullType* b);

	void GetStorageSize(int32* size, int32* alignment) const;
	uint32 Hash() const;

	// Machine text form ("PVAL_ARRAY:PVAL_FLOAT", "PVAL_EHANDLE:some_class"); Get* empties the buffer first.
	void AppendTypeName(CBufferString& out) const;
	const char* GetTypeName(CBufferString& out) const;
	// Display form ("Array:Float", a handle's bare class name).
	void AppendFriendlyName(CBufferString& out) const;
	const char* GetFriendlyName(CBufferString& out) const;
	// Reads the machine text form; unknown names give the invalid type and false.
	bool ParseTypeName(const char* text);
	// Number of levels in the element chain (0 for a type without one).
	int32 GetNestingDepth() const;

	// KeyValues3 form of a type inside a record: a table whose "m_Type" member holds the machine text form. The
	// load also takes that text as a bare string; anything unreadable gives the invalid type and false.
	void SaveToKV3(KeyValues3* out) const;
	bool LoadFromKV3(const KeyValues3& value);

	bool CanConvertTo(const CPulseValueFullType& target) const;
	bool IsCompatibleWith(const CPulseValueFullType& other) const;
	bool IsValueCompatibleWith(const void* value, const CPulseValueFullType& target) const;
	void GetRuntimeType(CPulseValueFullType& out, const void* value) const;

	// ---- storage of a value of this type (raw memory of GetStorageSize) ----
	// Writes the zero value into raw storage.
	void ConstructValue(void* storage) const;
	// Copy-assigns into constructed storage (arrays share their block, resources take a reference).
	void CopyValue(const void* source, void* destination) const;
	// Frees what the value owns; the storage is raw afterwards.
	void DestroyValue(void* storage) const;
	void SwapValues(void* a, void* b) const;
	bool ValuesEqual(const void* a, const void* b) const;
	bool IsValueValid(const void* storage) const;
	// The conversion from this type to the target, or null. uncheckedSubTypes offers sub-typed handle targets
	// that are checked when the conversion runs; otherwise only where compatible() accepts the two types.
	PulseConversionFn FindConversion(const CPulseValueFullType& target, bool uncheckedSubTypes,
		PulseTypeCompatibilityFn compatible) const;
	// Converts into constructed target storage; false (target untouched) when there is no conversion.
	bool ConvertValue(const void* source, const CPulseValueFullType& targetType, void* target) const;

	// ---- KeyValues3 forms ----
	// The value form of this type into / out of the context's current value.
	void SaveValueToKV3(const void* value, CKV3TransferSaveContext* context) const;
	void LoadValueFromKV3(void* value, CKV3TransferLoadContext* context) const;
	// The text form as a string of subtype string in the current value.
	void SaveTypeNameToKV3(CKV3TransferSaveContext* context) const;
	bool LoadTypeNameFromKV3(CKV3TransferLoadContext* context);

private:
	bool ParseTypeNameAtDepth(const char* text, int32 depth);
	void FreeElementChain();
	void SetKindAndSubType(int32 type, const char* subType);
	static void CopyElementChain(CPulseValueFullType* destination, const CPulseValueFullType* source);
	bool SameShapeAs(const CPulseValueFullType& other) const;

	int32 m_nType = PVAL_INVALID;
	CPulseValueFullType* m_pElementType = nullptr;
	CGlobalSymbolCaseSensitive m_SubType;
};

// Single-kind checks of the comparison instructions.
bool IsOpaqueHandleValid(uint32 handle, const CPulseValueFullType& type);
bool IsPanelHandleValid(uint64 handle, const CPulseValueFullType& type);
bool IsTestHandleValid(uint32 handle, const CPulseValueFullType& type);
bool IsEntityHandleValid(uint32 handle, const CPulseValueFullType& type);
// Three floats, each pair within 0.001.
bool VectorsEqual(const float* a, const float* b);
class CPulseArrayBlock;
// Both holders non-null and their elements equal under the array's element type.
bool ArraysEqual(CPulseArrayBlock* const* a, CPulseArrayBlock* const* b, const CPulseValueFullType& arrayType);
