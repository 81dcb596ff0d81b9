// The typed slots through which calls, returns and outflow transfers pass their values. A slot points at a value
// that lives elsewhere or at one the list owns; the capacity is fixed, and an index past it makes no slot.
#pragma once

#include <plinth0/platform.h>

class CPulseValueFullType;
class CPulseVariant;
struct PulseBindingParam_t;
struct CPulseArgumentListStorage;

// The parameter descriptors of a called function: a count and its array.
struct PulseArgumentDescriptors_t
{
	int32 m_nCount = 0;
	const PulseBindingParam_t* m_pParams = nullptr;
};

class CPulseArgumentList
{
public:
	static constexpr int32 kMaxSlots = 16;

	CPulseArgumentList() = default;
	~CPulseArgumentList() { Release(); }
	CPulseArgumentList(const CPulseArgumentList&) = delete;
	CPulseArgumentList& operator=(const CPulseArgumentList&) = delete;

	// With descriptors of n parameters, slots 0 to n-1 exist at once.
	void Init(const PulseArgumentDescriptors_t* descriptors);
	void Release();

	int32 GetSlotCount() const { return m_nSlotCount; }
	// Appends slots until the index exists; false (nothing made) for an index outside the capacity.
	bool EnsureSlot(int32 index);
	// Where a function writes an output; null for an index outside the capacity.
	void* GetResultSlot(const char* name, int32 index, const CPulseValueFullType& type);
	bool SetExternalSlot(const char* name, int32 index, const CPulseValueFullType& type, void* value);
	// Whether the slot now holds the variant's value (converted to the slot's type where needed).
	bool SetSlotFromVariant(const char* name, int32 index, const CPulseVariant& variant);
	bool CopySlotValue(int32 index, CPulseVariant& out) const;
	// The name a resource-name slot holds, read in place; null for an empty slot or one of another type.
	const char* GetSlotResourceNameText(int32 index) const;
	bool EnsureOwnValue(int32 index);
	bool HasOwnValue(int32 index) const;
	bool IsDeclaredSlot(int32 index) const;
	// By string token (so letter case does not matter); -1 when none matches.
	int32 FindSlotByName(const char* name) const;
	void GetSlotType(int32 index, CPulseValueFullType& out) const;
	// The slot's value address, or null.
	void* GetSlotValue(int32 index) const;
	void SetSlotTypeOverride(int32 index, const CPulseValueFullType& type);

private:
	void NameSlot(int32 index, const char* name);
	void OverrideTypeIfNeeded(int32 index, const CPulseValueFullType& type);
	const CPulseValueFullType& EffectiveType(int32 index) const;

	int32 m_nSlotCount = 0;
	void* m_pValues[kMaxSlots] = {};
	CPulseArgumentListStorage* m_pStorage = nullptr;
};
