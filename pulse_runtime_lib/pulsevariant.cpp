// Variant values: inline or heap storage by the kind's size, typed copies, comparison with conversion.
#include <pulse_runtime_lib/pulsevariant.h>

#include <new>

namespace
{
int32 SizeOf(const CPulseValueFullType& type, int32* alignment)
{
	int32 size = 0;
	type.GetStorageSize(&size, alignment);
	return size;
}
} // namespace

bool CPulseVariant::FitsInline(const CPulseValueFullType& type)
{
	int32 alignment = 1;
	// The storage word sits at the start of a 16-byte aligned variant, so every alignment is met.
	return SizeOf(type, &alignment) <= int32(sizeof(m_nStorage));
}

bool CPulseVariant::IsHeapStored() const
{
	// An empty variant counts as inline, so GetData then gives the address of the unused storage
	// word rather than null.
	return m_Type.IsValid() && !FitsInline(m_Type);
}

CPulseVariant::CPulseVariant(const CPulseVariant& other)
{
	SetType(other.m_Type);
	if (m_Type.IsValid())
		m_Type.CopyValue(other.GetData(), GetData());
}

CPulseVariant& CPulseVariant::operator=(const CPulseVariant& other)
{
	if (this == &other)
		return *this;
	// A variant that holds the other inside its own value would be destroyed by SetType: copy it out first.
	if (m_Type.IsType(PVAL_VARIANT))
	{
		CPulseVariant copy(other);
		return *this = copy;
	}
	SetType(other.m_Type);
	if (m_Type.IsValid())
		m_Type.CopyValue(other.GetData(), GetData());
	return *this;
}

CPulseVariant::~CPulseVariant()
{
	// Switching to a default-made type runs the teardown half of SetType, which destroys the value
	// and releases a heap block if there is one.
	SetType(CPulseValueFullType());
}

// The storage word has two roles: it holds the value's own bytes or the address of a heap block.
// With an 8-byte word, a 4-byte value sits in it, while a 12-byte value is reached through the
// pointer.
void* CPulseVariant::GetData()
{
	return IsHeapStored() ? reinterpret_cast<void*>(m_nStorage) : static_cast<void*>(&m_nStorage);
}

const void* CPulseVariant::GetData() const
{
	return IsHeapStored() ? reinterpret_cast<const void*>(m_nStorage) : static_cast<const void*>(&m_nStorage);
}

void CPulseVariant::SetType(const CPulseValueFullType& type)
{
	if (type == m_Type)
		return;
	if (m_Type.IsValid())
	{
		// Both answers depend on m_Type, so they are taken while it still names the old type.
		const bool heap = IsHeapStored();
		void* data = GetData();
		m_Type.DestroyValue(data);
		if (heap)
		{
			// Aligned delete has to be given the same alignment as the new that made the block.
			int32 alignment = 1;
			SizeOf(m_Type, &alignment);
			::operator delete(data, std::align_val_t(size_t(alignment)));
		}
	}
	// The word is cleared so that no old address remains. The type must be set before the next
	// GetData, which picks inline or heap through it.
	m_nStorage = 0;
	m_Type = type;
	if (!m_Type.IsValid())
		return;
	if (!FitsInline(m_Type))
	{
		int32 alignment = 1;
		const int32 size = SizeOf(m_Type, &alignment);
		m_nStorage = reinterpret_cast<uintptr_t>(::operator new(size_t(size), std::align_val_t(size_t(alignment))));
	}
	m_Type.ConstructValue(GetData());
}

// With a null value, a changed type leaves the freshly constructed default, while an unchanged
// type keeps the old value.
void CPulseVariant::SetValue(const CPulseValueFullType& type, const void* value)
{
	SetType(type);
	if (m_Type.IsValid() && value)
		m_Type.CopyValue(value, GetData());
}

void CPulseVariant::SetConvertedValue(const CPulseValueFullType& type, const CPulseVariant& source)
{
	if (&source == this)
	{
		// SetType could destroy the value that is about to be converted, so converting in place
		// reads from a copy.
		CPulseVariant copy(source);
		SetConvertedValue(type, copy);
		return;
	}
	SetType(type);
	if (m_Type.IsValid() && source.m_Type.IsValid())
		source.m_Type.ConvertValue(source.GetData(), m_Type, GetData());
}

void CPulseVariant::SetRaw64(const CPulseValueFullType& type, uint64 word)
{
	SetType(type);
	int32 alignment = 1;
	if (m_Type.IsValid() && SizeOf(m_Type, &alignment) >= 8)
		*static_cast<uint64*>(GetData()) = word;
}

bool CPulseVariant::Equals(const CPulseVariant& other, bool withConversion) const
{
	if (withConversion)
		return EqualsWithConversion(other);
	return m_Type.IsCompatibleWith(other.m_Type) && m_Type.ValuesEqual(GetData(), other.GetData());
}

// The other value is converted to this variant's type first, and the reverse is tried when that is
// not possible. A lossy conversion can therefore give a different answer when the operands are
// swapped.
bool CPulseVariant::EqualsWithConversion(const CPulseVariant& other) const
{
	if (m_Type.IsCompatibleWith(other.m_Type))
		return m_Type.ValuesEqual(GetData(), other.GetData());
	if (other.m_Type.CanConvertTo(m_Type))
	{
		CPulseVariant converted;
		converted.SetConvertedValue(m_Type, other);
		return m_Type.ValuesEqual(GetData(), converted.GetData());
	}
	if (m_Type.CanConvertTo(other.m_Type))
	{
		CPulseVariant converted;
		converted.SetConvertedValue(other.m_Type, *this);
		return other.m_Type.ValuesEqual(converted.GetData(), other.GetData());
	}
	return false;
}
