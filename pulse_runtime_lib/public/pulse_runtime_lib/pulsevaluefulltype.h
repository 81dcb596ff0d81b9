// A Pulse value kind completed by its sub-type name and, for arrays, the full type of the elements.
#pragma once

#include <plinth0/globalsymbol.h>
#include <pulse_runtime_lib/pulsevaluetype.h>

class CBufferString;
class KeyValues3;
class CPulseValueFullType;

// Answers of the host for handle kinds whose meaning only it knows. None is installed in this program.
class IPulseTypeHooks
{
public:
	virtual bool AreTypesCompatible(const CPulseValueFullType& a, const CPulseValueFullType& b) = 0;
	virtual bool DoesValueFitSubType(const CPulseValueFullType& source, const void* value,
		const CPulseValueFullType& target) = 0;
	virtual bool IsHandleValid(const CPulseValueFullType& type, const void* value) = 0;
	virtual void GetRuntimeType(CPulseValueFullType& out, const CPulseValueFullType& type, const void* value) = 0;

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

	// KeyValues3 form of a type inside a record: a table whose "m_Type" member holds the machine text form. The
	// load also takes that text as a bare string; anything unreadable gives the invalid type and false.
	void SaveToKV3(KeyValues3* out) const;
	bool LoadFromKV3(const KeyValues3& value);

	bool IsCompatibleWith(const CPulseValueFullType& other) const;
	bool IsValueCompatibleWith(const void* value, const CPulseValueFullType& target) const;
	void GetRuntimeType(CPulseValueFullType& out, const void* value) const;

private:
	void SetKindAndSubType(int32 type, const char* subType);
	static void CopyElementChain(CPulseValueFullType* destination, const CPulseValueFullType* source);
	bool SameShapeAs(const CPulseValueFullType& other) const;

	int32 m_nType = PVAL_INVALID;
	CPulseValueFullType* m_pElementType = nullptr;
	CGlobalSymbolCaseSensitive m_SubType;
};
