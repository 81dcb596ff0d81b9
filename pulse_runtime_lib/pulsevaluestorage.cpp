// Construction, copy, destruction, exchange, equality and validity of typed Pulse storage.
#include "pulsevaluestorage.h"

#include <keyvalues3/resourcehandle.h>
#include <keyvalues3/resourcename.h>
#include <pulse_runtime_lib/pulsearray.h>
#include <pulse_runtime_lib/pulsesystem.h>
#include <pulse_runtime_lib/pulsesystemlookups.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>
#include <pulse_runtime_lib/pulsevariant.h>

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

// Fills all three fields from one CResourceNameTyped, so text, hash and type word stay in step.
// ValuesEqual looks only at the hash and type, so changing m_Name by itself would leave a value
// that still compares as the old name. Null text is treated as the empty string.
void PulseResourceNameValue_t::SetFromText(const char* text)
{
	CResourceNameTyped name;
	name.SetName(text ? text : "");
	m_Name.Set(name.GetName());
	m_nNameHash = name.GetNameHash();
	m_nType = name.GetTypeCode();
}

namespace
{
// Reinterprets raw storage with no check. The caller's switch on m_nType is the only thing tying
// the bytes to T, so each case must name the same C++ type in construct, copy, swap and destroy.
template <class T>
T& StorageAt(void* p)
{
	return *static_cast<T*>(p);
}
template <class T>
const T& StorageAt(const void* p)
{
	return *static_cast<const T*>(p);
}

// Absolute tolerance that does not grow with the values: 1000 and 1000.5 are not near. A NaN on
// either side gives false.
bool Near(float a, float b)
{
	return std::fabs(a - b) <= 0.001f;
}

bool FloatArraysNear(const float* a, const float* b, int n)
{
	for (int i = 0; i < n; ++i)
		if (!Near(a[i], b[i]))
			return false;
	return true;
}

// Uses float comparison rather than memcmp, so 0 and -0 match while a NaN does not equal even
// itself.
bool FloatsExact(const float* a, const float* b, int n)
{
	for (int i = 0; i < n; ++i)
		if (!(a[i] == b[i]))
			return false;
	return true;
}

// Without installed hooks the answer is false, so handle kinds that rely on this check are invalid
// until g_pPulseTypeHooks is set.
bool HookSaysHandleValid(const CPulseValueFullType& type, const void* value)
{
	return g_pPulseTypeHooks && g_pPulseTypeHooks->IsHandleValid(type, value);
}
} // namespace

// Expects raw memory of the kind's size and alignment. Whatever was there is overwritten without
// being released, so a live string, resource or array must go through DestroyValue first.
void CPulseValueFullType::ConstructValue(void* storage) const
{
	switch (m_nType)
	{
	case PVAL_BOOL:
		StorageAt<bool>(storage) = false;
		return;
	case PVAL_INT:
	case PVAL_TYPESAFE_INT:
		StorageAt<int32>(storage) = 0;
		return;
	case PVAL_FLOAT:
	case PVAL_GAMETIME:
		StorageAt<float>(storage) = 0.0f;
		return;
	case PVAL_STRING:
	case PVAL_MODEL_MATERIAL_GROUP:
		new (storage) CUtlString();
		return;
	case PVAL_VEC2:
	case PVAL_VEC3:
	case PVAL_QANGLE:
	case PVAL_VEC3_WORLDSPACE:
	case PVAL_VEC4:
	case PVAL_TRANSFORM:
	case PVAL_TRANSFORM_WORLDSPACE:
	case PVAL_COLOR_RGB:
	case PVAL_SCHEMA_ENUM:
	case PVAL_TYPESAFE_INT64:
	case PVAL_PARTICLE_EHANDLE:
	{
		// The size comes from the type, so one case serves kinds of different widths, such as 8
		// bytes for PVAL_VEC2 and 32 for PVAL_TRANSFORM.
		int32 size = 0, alignment = 1;
		GetStorageSize(&size, &alignment);
		std::memset(storage, 0, size_t(size));
		return;
	}
	case PVAL_EHANDLE:
	case PVAL_OPAQUE_HANDLE:
	case PVAL_TEST_HANDLE:
		// Zero is not the empty value for these handles; the all-ones word is, and
		// IsEntityHandleValid rejects it without asking the hooks.
		StorageAt<uint32>(storage) = PULSE_INVALID_HANDLE32;
		return;
	case PVAL_RESOURCE:
		StorageAt<ResourceHandle_t>(storage) = nullptr;
		return;
	case PVAL_RESOURCE_NAME:
		// Clears the full 224 bytes first, because the constructor sets up only the struct at the
		// front. The order matters: clearing afterwards would wipe the constructed string.
		std::memset(storage, 0, 224);
		new (storage) PulseResourceNameValue_t();
		return;
	case PVAL_SNDEVT_GUID:
	{
		// Only the second word starts as the invalid handle. ValuesEqual compares all 20 bytes, so
		// two freshly constructed values are equal.
		const uint32 words[5] = {0, PULSE_INVALID_HANDLE32, 0, 0, 0};
		std::memcpy(storage, words, sizeof(words));
		return;
	}
	case PVAL_SNDEVT_NAME:
		new (storage) PulseSoundEventNameValue_t();
		return;
	case PVAL_ENTITY_NAME:
		new (storage) CGlobalSymbol();
		return;
	case PVAL_VARIANT:
		new (storage) CPulseVariant();
		return;
	case PVAL_LUMIRA_PANEL_HANDLE:
		StorageAt<uint64>(storage) = PULSE_INVALID_PANEL_HANDLE;
		return;
	case PVAL_ARRAY:
		StorageAt<CPulseArrayBlock*>(storage) = nullptr;
		return;
	default:
		return; // void, cursor flow, unknown and numbers without a kind hold nothing
	}
}

// The destination must already hold a constructed value of this type: strings are assigned over
// and an old resource is released, which on raw memory would act on garbage.
void CPulseValueFullType::CopyValue(const void* source, void* destination) const
{
	switch (m_nType)
	{
	case PVAL_STRING:
	case PVAL_MODEL_MATERIAL_GROUP:
		StorageAt<CUtlString>(destination) = StorageAt<CUtlString>(source);
		return;
	case PVAL_RESOURCE:
	{
		ResourceHandle_t incoming = StorageAt<ResourceHandle_t>(source);
		ResourceHandle_t& slot = StorageAt<ResourceHandle_t>(destination);
		// The same handle on both sides needs no change of count, and this also covers copying a
		// value onto itself.
		if (incoming == slot)
			return;
		// The new reference is taken before the old one is dropped, so releasing the old resource
		// cannot take the incoming one with it.
		AddResourceReference(incoming);
		ReleaseResourceReference(g_pPulseResourceHandleService, slot);
		slot = incoming;
		return;
	}
	case PVAL_RESOURCE_NAME:
	{
		const PulseResourceNameValue_t& from = StorageAt<PulseResourceNameValue_t>(source);
		PulseResourceNameValue_t& to = StorageAt<PulseResourceNameValue_t>(destination);
		to.m_Name = from.m_Name;
		to.m_nNameHash = from.m_nNameHash;
		to.m_nType = from.m_nType;
		return;
	}
	case PVAL_SNDEVT_NAME:
		StorageAt<PulseSoundEventNameValue_t>(destination).m_Name = StorageAt<PulseSoundEventNameValue_t>(source).m_Name;
		return;
	case PVAL_VARIANT:
		StorageAt<CPulseVariant>(destination) = StorageAt<CPulseVariant>(source);
		return;
	case PVAL_ARRAY:
		CPulseArrayBlock::AssignHolder(&StorageAt<CPulseArrayBlock*>(destination), *this,
			&StorageAt<CPulseArrayBlock*>(source));
		return;
	default:
	{
		int32 size = 0, alignment = 1;
		GetStorageSize(&size, &alignment);
		// Kinds without storage have size 0 and copy nothing. The pointer test is needed because
		// memcpy must not be given overlapping ranges.
		if (size > 0 && source != destination)
			std::memcpy(destination, source, size_t(size));
		return;
	}
	}
}

// Ends the value's lifetime. The storage must go through ConstructValue again before CopyValue may
// assign to it. Kinds that reach the default own nothing that is released here.
void CPulseValueFullType::DestroyValue(void* storage) const
{
	switch (m_nType)
	{
	case PVAL_STRING:
	case PVAL_MODEL_MATERIAL_GROUP:
		StorageAt<CUtlString>(storage).~CUtlString();
		return;
	case PVAL_RESOURCE:
		ReleaseResourceReference(g_pPulseResourceHandleService, StorageAt<ResourceHandle_t>(storage));
		return;
	case PVAL_RESOURCE_NAME:
		StorageAt<PulseResourceNameValue_t>(storage).~PulseResourceNameValue_t();
		return;
	case PVAL_SNDEVT_NAME:
		StorageAt<PulseSoundEventNameValue_t>(storage).~PulseSoundEventNameValue_t();
		return;
	case PVAL_VARIANT:
		StorageAt<CPulseVariant>(storage).~CPulseVariant();
		return;
	case PVAL_ARRAY:
		CPulseArrayBlock::ReleaseHolder(&StorageAt<CPulseArrayBlock*>(storage), *this);
		return;
	default:
		return;
	}
}

void CPulseValueFullType::SwapValues(void* a, void* b) const
{
	if (a == b)
		return;
	switch (m_nType)
	{
	case PVAL_STRING:
	case PVAL_MODEL_MATERIAL_GROUP:
		std::swap(StorageAt<CUtlString>(a), StorageAt<CUtlString>(b));
		return;
	case PVAL_RESOURCE_NAME:
		std::swap(StorageAt<PulseResourceNameValue_t>(a), StorageAt<PulseResourceNameValue_t>(b));
		return;
	case PVAL_SNDEVT_NAME:
		std::swap(StorageAt<PulseSoundEventNameValue_t>(a).m_Name, StorageAt<PulseSoundEventNameValue_t>(b).m_Name);
		return;
	case PVAL_VARIANT:
	{
		// Variants are exchanged through a full copy, so CPulseVariant's own copy operations
		// handle whatever it holds instead of its raw bytes being moved.
		CPulseVariant held(StorageAt<CPulseVariant>(a));
		StorageAt<CPulseVariant>(a) = StorageAt<CPulseVariant>(b);
		StorageAt<CPulseVariant>(b) = held;
		return;
	}
	default:
	{
		// Plain bytes, handle words, resource pointers and array holders change hands as they are.
		int32 size = 0, alignment = 1;
		GetStorageSize(&size, &alignment);
		// No reference counts change here, since each resource or array reference just moves to
		// the other slot. The 32 bytes fit the largest kinds that get this far, the transforms;
		// the 224-byte resource name has its own case. A larger size would leave both values
		// untouched, so a new big kind needs its own case.
		alignas(16) unsigned char held[32];
		if (size <= 0 || size > int32(sizeof(held)))
			return;
		std::memcpy(held, a, size_t(size));
		std::memcpy(a, b, size_t(size));
		std::memcpy(b, held, size_t(size));
		return;
	}
	}
}

// The meaning of equality depends on the kind: tolerant for floats and most vectors, exact for
// angles, transforms and game time, and bitwise for handles. The tolerant kinds are not
// transitive, so do not use this as a key comparison for hashing or sorting.
bool CPulseValueFullType::ValuesEqual(const void* a, const void* b) const
{
	switch (m_nType)
	{
	case PVAL_BOOL:
		return StorageAt<uint8>(a) == StorageAt<uint8>(b);
	case PVAL_INT:
	case PVAL_COLOR_RGB:
	case PVAL_EHANDLE:
	case PVAL_OPAQUE_HANDLE:
	case PVAL_TYPESAFE_INT:
	case PVAL_TEST_HANDLE:
		return std::memcmp(a, b, 4) == 0;
	case PVAL_FLOAT:
	{
		const float x = StorageAt<float>(a), y = StorageAt<float>(b);
		// The tolerance is 0.001 up to magnitude 1 and relative above it. For 1000 and 1000.5 the
		// scale is 1000.5 and the limit 1.0005, so they are equal; for 0 and 0.002 the limit stays
		// 0.001, so they differ.
		const float scale = std::fmax(1.0f, std::fmax(std::fabs(x), std::fabs(y)));
		return std::fabs(x - y) <= 0.001f * scale;
	}
	case PVAL_STRING:
	case PVAL_MODEL_MATERIAL_GROUP:
		return std::strcmp(StorageAt<CUtlString>(a).Get(), StorageAt<CUtlString>(b).Get()) == 0;
	case PVAL_VEC2:
		return FloatArraysNear(static_cast<const float*>(a), static_cast<const float*>(b), 2);
	case PVAL_VEC3:
	case PVAL_VEC3_WORLDSPACE:
		return FloatArraysNear(static_cast<const float*>(a), static_cast<const float*>(b), 3);
	case PVAL_QANGLE:
		return FloatsExact(static_cast<const float*>(a), static_cast<const float*>(b), 3);
	case PVAL_VEC4:
		return FloatArraysNear(static_cast<const float*>(a), static_cast<const float*>(b), 4);
	case PVAL_TRANSFORM:
	case PVAL_TRANSFORM_WORLDSPACE:
		return FloatsExact(static_cast<const float*>(a), static_cast<const float*>(b), 8);
	case PVAL_GAMETIME:
		return StorageAt<float>(a) == StorageAt<float>(b);
	case PVAL_RESOURCE_NAME:
		return StorageAt<PulseResourceNameValue_t>(a).m_nNameHash == StorageAt<PulseResourceNameValue_t>(b).m_nNameHash &&
			StorageAt<PulseResourceNameValue_t>(a).m_nType == StorageAt<PulseResourceNameValue_t>(b).m_nType;
	case PVAL_SNDEVT_GUID:
		return std::memcmp(a, b, 20) == 0;
	case PVAL_SNDEVT_NAME:
	{
		const CUtlString& x = StorageAt<PulseSoundEventNameValue_t>(a).m_Name;
		const CUtlString& y = StorageAt<PulseSoundEventNameValue_t>(b).m_Name;
		// Lengths are compared first, so memcmp never reads past the shorter text. The match is
		// case-sensitive and ignores m_nReserved.
		return x.Length() == y.Length() && std::memcmp(x.Get(), y.Get(), size_t(x.Length())) == 0;
	}
	case PVAL_VARIANT:
		return StorageAt<CPulseVariant>(a).EqualsWithConversion(StorageAt<CPulseVariant>(b));
	case PVAL_UNKNOWN:
	case PVAL_VOID:
		return true;
	case PVAL_ARRAY:
		return ArraysEqual(&StorageAt<CPulseArrayBlock*>(a), &StorageAt<CPulseArrayBlock*>(b), *this);
	case PVAL_RESOURCE:
	case PVAL_ENTITY_NAME:
	case PVAL_SCHEMA_ENUM:
	case PVAL_LUMIRA_PANEL_HANDLE:
	case PVAL_TYPESAFE_INT64:
	case PVAL_PARTICLE_EHANDLE:
		// Compares the stored 8 bytes, so two resources are equal only when they hold the same
		// handle, whatever their contents.
		return std::memcmp(a, b, 8) == 0;
	default:
		return false; // cursor flow, the count and numbers without a kind
	}
}

bool CPulseValueFullType::IsValueValid(const void* storage) const
{
	switch (m_nType)
	{
	case PVAL_EHANDLE:
		return IsEntityHandleValid(StorageAt<uint32>(storage), *this);
	case PVAL_TEST_HANDLE:
		return IsTestHandleValid(StorageAt<uint32>(storage), *this);
	case PVAL_LUMIRA_PANEL_HANDLE:
		return IsPanelHandleValid(StorageAt<uint64>(storage), *this);
	case PVAL_OPAQUE_HANDLE:
		return IsOpaqueHandleValid(StorageAt<uint32>(storage), *this);
	case PVAL_ENTITY_NAME:
		return StorageAt<CGlobalSymbol>(storage).IsValid();
	case PVAL_VOID:
	case PVAL_CURSOR_FLOW:
	case PVAL_UNKNOWN:
		return false;
	default:
		// Kinds without a notion of an empty handle are valid by number alone, so a null resource
		// or array still passes. PVAL_COUNT and numbers outside the range fail.
		return m_nType >= PVAL_BOOL && m_nType <= PVAL_PARTICLE_EHANDLE;
	}
}

bool IsEntityHandleValid(uint32 handle, const CPulseValueFullType& type)
{
	// The hook receives the address of this by-value parameter, so the pointer is good only during
	// the call.
	return handle != PULSE_INVALID_HANDLE32 && HookSaysHandleValid(type, &handle);
}

bool IsTestHandleValid(uint32 handle, const CPulseValueFullType& type)
{
	return HookSaysHandleValid(type, &handle);
}

bool IsPanelHandleValid(uint64 handle, const CPulseValueFullType& type)
{
	return handle != PULSE_INVALID_PANEL_HANDLE && HookSaysHandleValid(type, &handle);
}

// Validity here means that the handle resolves to an object right now, so an earlier true result
// should not be kept.
bool IsOpaqueHandleValid(uint32 handle, const CPulseValueFullType& type)
{
	return ResolveOpaqueHandle(handle, type) != nullptr;
}

bool VectorsEqual(const float* a, const float* b)
{
	return FloatArraysNear(a, b, 3);
}

bool ArraysEqual(CPulseArrayBlock* const* a, CPulseArrayBlock* const* b, const CPulseValueFullType& arrayType)
{
	// Takes the addresses of the holders, as stored in the value. A null holder on either side
	// gives false, even when both are null, so Equals is called only with two real blocks.
	return *a && *b && CPulseArrayBlock::Equals(*a, arrayType, *b);
}
