// A self-describing Pulse value: the value and its full type. Values of at most 8 bytes live inline, larger ones in
// an owned heap block.
#pragma once

#include <pulse_runtime_lib/pulsevaluefulltype.h>

class CKV3TransferLoadContext;
class CKV3TransferSaveContext;
class KeyValues3;

class alignas(16) CPulseVariant
{
public:
	CPulseVariant() = default;
	CPulseVariant(const CPulseVariant& other);
	CPulseVariant& operator=(const CPulseVariant& other);
	~CPulseVariant();

	const CPulseValueFullType& GetType() const { return m_Type; }
	bool IsValid() const { return m_Type.IsValid(); }
	// Changing the type destroys the old value and constructs the zero value; the same type keeps the value.
	void SetType(const CPulseValueFullType& type);
	void Reset() { SetType(CPulseValueFullType()); }
	void* GetData();
	const void* GetData() const;
	template <class T>
	T& As()
	{
		return *static_cast<T*>(GetData());
	}
	template <class T>
	const T& As() const
	{
		return *static_cast<const T*>(GetData());
	}

	void SetValue(const CPulseValueFullType& type, const void* value);
	// Takes the target type, then converts the source's value into it (the zero value when none converts).
	void SetConvertedValue(const CPulseValueFullType& type, const CPulseVariant& source);
	void SetRaw64(const CPulseValueFullType& type, uint64 word);

	bool Equals(const CPulseVariant& other, bool withConversion) const;
	// The other operand is converted into this one's type first (so 1 equals 1.9, but 1.9 does not equal 1).
	bool EqualsWithConversion(const CPulseVariant& other) const;

	// The form is an array: the type name and, for a valid type, the value.
	void LoadFromKV3(CKV3TransferLoadContext* context);
	void SaveToKV3(CKV3TransferSaveContext* context) const;
	void LoadFromKV3Standalone(const KeyValues3& value);
	// The value alone in its type's value form.
	void SaveValueToKV3Standalone(KeyValues3* value) const;
	static void SaveTypeOnlyToKV3(const CPulseValueFullType& type, CKV3TransferSaveContext* context);

	// True when the value of the current type lives in the heap block.
	bool IsHeapStored() const;

private:
	static bool FitsInline(const CPulseValueFullType& type);

	alignas(16) uint64 m_nStorage = 0; // the value, or the heap block's address
	CPulseValueFullType m_Type;
};
static_assert(sizeof(CPulseVariant) == 32);
