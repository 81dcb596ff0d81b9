// Call argument lists: up to 16 typed slots, each pointing at an outside value or at one the list owns.
#include <pulse_runtime_lib/pulseargumentlist.h>

#include <keyvalues3/kv3types.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulseoutflow.h>
#include <pulse_runtime_lib/pulsevariant.h>

#include "pulsevaluestorage.h"

// Holds the arguments or results of one call as numbered slots, each a raw pointer in m_pValues
// plus a type and a name. With descriptors the names and default types come from them; without,
// each slot records its own. Slots appear in order through EnsureSlot, get a type through
// SetSlotTypeOverride, and get storage through EnsureOwnValue unless the caller supplied an
// outside pointer. Readers go through EffectiveType, so type and pointer have to change together.
// This storage block is made by Init and freed by Release, and outside values are not freed with
// it.
struct CPulseArgumentListStorage
{
	const PulseArgumentDescriptors_t* m_pDescriptors = nullptr;
	CKV3MemberNameWithStorage m_Names[CPulseArgumentList::kMaxSlots];
	int32 m_nTypeCount = 0;
	// An entry here wins over the descriptor's type; null means the descriptor's type applies.
	CPulseValueFullType* m_pTypeOverrides[CPulseArgumentList::kMaxSlots] = {};
	int32 m_nValueCount = 0;
	// Kept even while m_pValues points elsewhere, so a slot may have an owned variant that is not
	// its current value; HasOwnValue tells the two apart.
	CPulseVariant* m_pOwnValues[CPulseArgumentList::kMaxSlots] = {};

	~CPulseArgumentListStorage()
	{
		for (CPulseValueFullType* type : m_pTypeOverrides)
			delete type;
		for (CPulseVariant* value : m_pOwnValues)
			if (value)
			{
				value->Reset();
				delete value;
			}
	}
};

namespace
{
const CPulseValueFullType& InvalidType()
{
	static const CPulseValueFullType s_Invalid;
	return s_Invalid;
}

bool InCapacity(int32 index)
{
	return index >= 0 && index < CPulseArgumentList::kMaxSlots;
}
} // namespace

void CPulseArgumentList::Init(const PulseArgumentDescriptors_t* descriptors)
{
	Release();
	m_pStorage = new CPulseArgumentListStorage();
	m_pStorage->m_pDescriptors = descriptors;
	// Making the last declared slot makes all the ones before it: 3 descriptors ask for index 2,
	// giving slots 0, 1 and 2. m_pStorage is already set, so EnsureSlot does not call back into
	// Init.
	if (descriptors && descriptors->m_nCount > 0)
		EnsureSlot(descriptors->m_nCount - 1);
}

void CPulseArgumentList::Release()
{
	delete m_pStorage;
	m_pStorage = nullptr;
	m_nSlotCount = 0;
	for (void*& value : m_pValues)
		value = nullptr;
}

bool CPulseArgumentList::EnsureSlot(int32 index)
{
	// The capacity is fixed: an index past it makes no slot (and the callers answer null or false).
	if (!InCapacity(index))
		return false;
	if (!m_pStorage)
		Init(nullptr);
	// Fills gaps too: with 1 slot present, index 3 adds slots 1, 2 and 3.
	while (m_nSlotCount <= index)
	{
		const int32 slot = m_nSlotCount++;
		m_pValues[slot] = nullptr;
		if (!m_pStorage->m_pDescriptors)
		{
			m_pStorage->m_Names[slot] = CKV3MemberNameWithStorage();
			SetSlotTypeOverride(slot, InvalidType());
		}
	}
	return true;
}

const CPulseValueFullType& CPulseArgumentList::EffectiveType(int32 index) const
{
	if (!m_pStorage || index < 0 || index >= m_nSlotCount)
		return InvalidType();
	if (m_pStorage->m_pTypeOverrides[index])
		return *m_pStorage->m_pTypeOverrides[index];
	const PulseArgumentDescriptors_t* d = m_pStorage->m_pDescriptors;
	if (d && index < d->m_nCount && d->m_pParams)
		return d->m_pParams[index].m_Type;
	return InvalidType();
}

void CPulseArgumentList::SetSlotTypeOverride(int32 index, const CPulseValueFullType& type)
{
	if (!m_pStorage || !InCapacity(index))
		return;
	// Has to be worked out before the override is written, because EffectiveType reads that
	// override and would then report the new type.
	const bool retyped = index < m_nSlotCount && m_pValues[index] && !(EffectiveType(index) == type);
	const bool owned = retyped && HasOwnValue(index);
	CPulseValueFullType*& slot = m_pStorage->m_pTypeOverrides[index];
	if (slot)
		*slot = type;
	else
		slot = new CPulseValueFullType(type);
	if (m_pStorage->m_nTypeCount <= index)
		m_pStorage->m_nTypeCount = index + 1;
	// The value a slot points at is always of the slot's type: an own value is remade in the new type, and an
	// outside value of another type is let go (the next write makes an own value), so no write or read of the
	// slot treats one type's storage as another's.
	if (owned)
	{
		CPulseVariant* own = m_pStorage->m_pOwnValues[index];
		own->SetType(type);
		// SetType can move the value between inline and heap storage, so the old pointer may be
		// stale.
		m_pValues[index] = own->GetData();
	}
	else if (retyped)
		m_pValues[index] = nullptr;
}

void CPulseArgumentList::NameSlot(int32 index, const char* name)
{
	if (m_pStorage->m_pDescriptors)
		return;
	m_pStorage->m_Names[index].Set(name ? name : "");
}

void CPulseArgumentList::OverrideTypeIfNeeded(int32 index, const CPulseValueFullType& type)
{
	const PulseArgumentDescriptors_t* d = m_pStorage->m_pDescriptors;
	const bool declared = d && index < d->m_nCount && d->m_pParams;
	if (!declared || !(d->m_pParams[index].m_Type == type))
		SetSlotTypeOverride(index, type);
}

bool CPulseArgumentList::EnsureOwnValue(int32 index)
{
	if (!m_pStorage || index < 0 || index >= m_nSlotCount)
		return false;
	// An outside value counts as present, so results are written straight through to it and no own
	// variant is made.
	if (m_pValues[index])
		return true;
	CPulseVariant*& own = m_pStorage->m_pOwnValues[index];
	if (!own)
		own = new CPulseVariant();
	own->SetType(EffectiveType(index));
	if (m_pStorage->m_nValueCount <= index)
		m_pStorage->m_nValueCount = index + 1;
	m_pValues[index] = own->GetData();
	return true;
}

void* CPulseArgumentList::GetResultSlot(const char* name, int32 index, const CPulseValueFullType& type)
{
	if (!EnsureSlot(index))
		return nullptr;
	NameSlot(index, name);
	OverrideTypeIfNeeded(index, type);
	EnsureOwnValue(index);
	return m_pValues[index];
}

bool CPulseArgumentList::SetExternalSlot(const char* name, int32 index, const CPulseValueFullType& type, void* value)
{
	if (!EnsureSlot(index))
		return false;
	NameSlot(index, name);
	OverrideTypeIfNeeded(index, type);
	// Only the pointer is kept, so the value must outlive its use through this list.
	m_pValues[index] = value;
	return true;
}

bool CPulseArgumentList::SetSlotFromVariant(const char* name, int32 index, const CPulseVariant& variant)
{
	if (!variant.IsValid() || !EnsureSlot(index))
		return false;
	NameSlot(index, name);
	// With descriptors the slot keeps its type and the value is fitted to it; without them the
	// slot takes on the variant's type.
	if (m_pStorage->m_pDescriptors)
	{
		const CPulseValueFullType& slotType = EffectiveType(index);
		if (variant.GetType() == slotType)
		{
			EnsureOwnValue(index);
			slotType.CopyValue(variant.GetData(), m_pValues[index]);
			return true;
		}
		if (variant.GetType().CanConvertTo(slotType))
		{
			EnsureOwnValue(index);
			variant.GetType().ConvertValue(variant.GetData(), slotType, m_pValues[index]);
			return true;
		}
		// No conversion exists: the slot still gets storage of its own type, and false tells the
		// caller the value was not taken over.
		EnsureOwnValue(index);
		return false;
	}
	// Retyping comes first so that the storage made next matches the value copied into it.
	SetSlotTypeOverride(index, variant.GetType());
	EnsureOwnValue(index);
	variant.GetType().CopyValue(variant.GetData(), m_pValues[index]);
	return true;
}

bool CPulseArgumentList::CopySlotValue(int32 index, CPulseVariant& out) const
{
	if (!m_pStorage || index < 0 || index >= m_nSlotCount)
		return false;
	out.SetType(EffectiveType(index));
	if (m_pValues[index] && out.IsValid())
		out.GetType().CopyValue(m_pValues[index], out.GetData());
	return true;
}

bool CPulseArgumentList::HasOwnValue(int32 index) const
{
	return m_pStorage && index >= 0 && index < m_nSlotCount && m_pStorage->m_pOwnValues[index] &&
		m_pValues[index] == m_pStorage->m_pOwnValues[index]->GetData();
}

bool CPulseArgumentList::IsDeclaredSlot(int32 index) const
{
	// Without descriptors there is nothing declared to check against, so every index passes.
	if (!m_pStorage || !m_pStorage->m_pDescriptors)
		return true;
	return index >= 0 && index < m_pStorage->m_pDescriptors->m_nCount;
}

int32 CPulseArgumentList::FindSlotByName(const char* name) const
{
	if (!m_pStorage || !name)
		return -1;
	const uint32 token = KV3MemberToken(name);
	const PulseArgumentDescriptors_t* d = m_pStorage->m_pDescriptors;
	for (int32 i = 0; i < m_nSlotCount; ++i)
	{
		// Names are matched by token, not by text, and the lowest matching slot wins.
		const uint32 slotToken = d ? (i < d->m_nCount && d->m_pParams ? d->m_pParams[i].m_nNameToken : 0)
								   : m_pStorage->m_Names[i].GetToken();
		if (slotToken == token)
			return i;
	}
	return -1;
}

void CPulseArgumentList::GetSlotType(int32 index, CPulseValueFullType& out) const
{
	out = EffectiveType(index);
}

void* CPulseArgumentList::GetSlotValue(int32 index) const
{
	return index >= 0 && index < m_nSlotCount ? m_pValues[index] : nullptr;
}

const char* CPulseArgumentList::GetSlotResourceNameText(int32 index) const
{
	const void* storage = GetSlotValue(index);
	if (!storage || !EffectiveType(index).IsType(PVAL_RESOURCE_NAME))
		return nullptr;
	return static_cast<const PulseResourceNameValue_t*>(storage)->m_Name.Get();
}
