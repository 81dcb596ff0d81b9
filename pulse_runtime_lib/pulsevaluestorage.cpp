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
template <class T>
T& At(void* p)
{
	return *static_cast<T*>(p);
}
template <class T>
const T& At(const void* p)
{
	return *static_cast<const T*>(p);
}

bool Near(float a, float b)
{
	return std::fabs(a - b) <= 0.001f;
}

bool FloatsNear(const float* a, const float* b, int n)
{
	for (int i = 0; i < n; ++i)
		if (!Near(a[i], b[i]))
			return false;
	return true;
}

bool FloatsExact(const float* a, const float* b, int n)
{
	for (int i = 0; i < n; ++i)
		if (!(a[i] == b[i]))
			return false;
	return true;
}

bool HookSaysHandleValid(const CPulseValueFullType& type, const void* value)
{
	return g_pPulseTypeHooks && g_pPulseTypeHooks->IsHandleValid(type, value);
}
} // namespace

void CPulseValueFullType::ConstructValue(void* storage) const
{
	switch (m_nType)
	{
	case PVAL_BOOL:
		At<bool>(storage) = false;
		return;
	case PVAL_INT:
	case PVAL_TYPESAFE_INT:
		At<int32>(storage) = 0;
		return;
	case PVAL_FLOAT:
	case PVAL_GAMETIME:
		At<float>(storage) = 0.0f;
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
		int32 size = 0, alignment = 1;
		GetStorageSize(&size, &alignment);
		std::memset(storage, 0, size_t(size));
		return;
	}
	case PVAL_EHANDLE:
	case PVAL_OPAQUE_HANDLE:
	case PVAL_TEST_HANDLE:
		At<uint32>(storage) = PULSE_INVALID_HANDLE32;
		return;
	case PVAL_RESOURCE:
		At<ResourceHandle_t>(storage) = nullptr;
		return;
	case PVAL_RESOURCE_NAME:
		std::memset(storage, 0, 224);
		new (storage) PulseResourceNameValue_t();
		return;
	case PVAL_SNDEVT_GUID:
	{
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
		At<uint64>(storage) = PULSE_INVALID_PANEL_HANDLE;
		return;
	case PVAL_ARRAY:
		At<CPulseArrayBlock*>(storage) = nullptr;
		return;
	default:
		return; // void, cursor flow, unknown and numbers without a kind hold nothing
	}
}

void CPulseValueFullType::CopyValue(const void* source, void* destination) const
{
	switch (m_nType)
	{
	case PVAL_STRING:
	case PVAL_MODEL_MATERIAL_GROUP:
		At<CUtlString>(destination) = At<CUtlString>(source);
		return;
	case PVAL_RESOURCE:
	{
		ResourceHandle_t incoming = At<ResourceHandle_t>(source);
		ResourceHandle_t& slot = At<ResourceHandle_t>(destination);
		if (incoming == slot)
			return;
		AddResourceReference(incoming);
		ReleaseResourceReference(g_pPulseResourceHandleService, slot);
		slot = incoming;
		return;
	}
	case PVAL_RESOURCE_NAME:
	{
		const PulseResourceNameValue_t& from = At<PulseResourceNameValue_t>(source);
		PulseResourceNameValue_t& to = At<PulseResourceNameValue_t>(destination);
		to.m_Name = from.m_Name;
		to.m_nNameHash = from.m_nNameHash;
		to.m_nType = from.m_nType;
		return;
	}
	case PVAL_SNDEVT_NAME:
		At<PulseSoundEventNameValue_t>(destination).m_Name = At<PulseSoundEventNameValue_t>(source).m_Name;
		return;
	case PVAL_VARIANT:
		At<CPulseVariant>(destination) = At<CPulseVariant>(source);
		return;
	case PVAL_ARRAY:
		CPulseArrayBlock::AssignHolder(&At<CPulseArrayBlock*>(destination), *this,
			&At<CPulseArrayBlock*>(source));
		return;
	default:
	{
		int32 size = 0, alignment = 1;
		GetStorageSize(&size, &alignment);
		if (size > 0 && source != destination)
			std::memcpy(destination, source, size_t(size));
		return;
	}
	}
}

void CPulseValueFullType::DestroyValue(void* storage) const
{
	switch (m_nType)
	{
	case PVAL_STRING:
	case PVAL_MODEL_MATERIAL_GROUP:
		At<CUtlString>(storage).~CUtlString();
		return;
	case PVAL_RESOURCE:
		ReleaseResourceReference(g_pPulseResourceHandleService, At<ResourceHandle_t>(storage));
		return;
	case PVAL_RESOURCE_NAME:
		At<PulseResourceNameValue_t>(storage).~PulseResourceNameValue_t();
		return;
	case PVAL_SNDEVT_NAME:
		At<PulseSoundEventNameValue_t>(storage).~PulseSoundEventNameValue_t();
		return;
	case PVAL_VARIANT:
		At<CPulseVariant>(storage).~CPulseVariant();
		return;
	case PVAL_ARRAY:
		CPulseArrayBlock::ReleaseHolder(&At<CPulseArrayBlock*>(storage), *this);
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
		std::swap(At<CUtlString>(a), At<CUtlString>(b));
		return;
	case PVAL_RESOURCE_NAME:
		std::swap(At<PulseResourceNameValue_t>(a), At<PulseResourceNameValue_t>(b));
		return;
	case PVAL_SNDEVT_NAME:
		std::swap(At<PulseSoundEventNameValue_t>(a).m_Name, At<PulseSoundEventNameValue_t>(b).m_Name);
		return;
	case PVAL_VARIANT:
	{
		CPulseVariant held(At<CPulseVariant>(a));
		At<CPulseVariant>(a) = At<CPulseVariant>(b);
		At<CPulseVariant>(b) = held;
		return;
	}
	default:
	{
		// Plain bytes, handle words, resource pointers and array holders change hands as they are.
		int32 size = 0, alignment = 1;
		GetStorageSize(&size, &alignment);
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

bool CPulseValueFullType::ValuesEqual(const void* a, const void* b) const
{
	switch (m_nType)
	{
	case PVAL_BOOL:
		return At<uint8>(a) == At<uint8>(b);
	case PVAL_INT:
	case PVAL_COLOR_RGB:
	case PVAL_EHANDLE:
	case PVAL_OPAQUE_HANDLE:
	case PVAL_TYPESAFE_INT:
	case PVAL_TEST_HANDLE:
		return std::memcmp(a, b, 4) == 0;
	case PVAL_FLOAT:
	{
		const float x = At<float>(a), y = At<float>(b);
		const float scale = std::fmax(1.0f, std::fmax(std::fabs(x), std::fabs(y)));
		return std::fabs(x - y) <= 0.001f * scale;
	}
	case PVAL_STRING:
	case PVAL_MODEL_MATERIAL_GROUP:
		return std::strcmp(At<CUtlString>(a).Get(), At<CUtlString>(b).Get()) == 0;
	case PVAL_VEC2:
		return FloatsNear(static_cast<const float*>(a), static_cast<const float*>(b), 2);
	case PVAL_VEC3:
	case PVAL_VEC3_WORLDSPACE:
		return FloatsNear(static_cast<const float*>(a), static_cast<const float*>(b), 3);
	case PVAL_QANGLE:
		return FloatsExact(static_cast<const float*>(a), static_cast<const float*>(b), 3);
	case PVAL_VEC4:
		return FloatsNear(static_cast<const float*>(a), static_cast<const float*>(b), 4);
	case PVAL_TRANSFORM:
	case PVAL_TRANSFORM_WORLDSPACE:
		return FloatsExact(static_cast<const float*>(a), static_cast<const float*>(b), 8);
	case PVAL_GAMETIME:
		return At<float>(a) == At<float>(b);
	case PVAL_RESOURCE_NAME:
		return At<PulseResourceNameValue_t>(a).m_nNameHash == At<PulseResourceNameValue_t>(b).m_nNameHash &&
			At<PulseResourceNameValue_t>(a).m_nType == At<PulseResourceNameValue_t>(b).m_nType;
	case PVAL_SNDEVT_GUID:
		return std::memcmp(a, b, 20) == 0;
	case PVAL_SNDEVT_NAME:
	{
		const CUtlString& x = At<PulseSoundEventNameValue_t>(a).m_Name;
		const CUtlString& y = At<PulseSoundEventNameValue_t>(b).m_Name;
		return x.Length() == y.Length() && std::memcmp(x.Get(), y.Get(), size_t(x.Length())) == 0;
	}
	case PVAL_VARIANT:
		return At<CPulseVariant>(a).EqualsWithConversion(At<CPulseVariant>(b));
	case PVAL_UNKNOWN:
	case PVAL_VOID:
		return true;
	case PVAL_ARRAY:
		return ArraysEqual(&At<CPulseArrayBlock*>(a), &At<CPulseArrayBlock*>(b), *this);
	case PVAL_RESOURCE:
	case PVAL_ENTITY_NAME:
	case PVAL_SCHEMA_ENUM:
	case PVAL_LUMIRA_PANEL_HANDLE:
	case PVAL_TYPESAFE_INT64:
	case PVAL_PARTICLE_EHANDLE:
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
		return IsEntityHandleValid(At<uint32>(storage), *this);
	case PVAL_TEST_HANDLE:
		return IsTestHandleValid(At<uint32>(storage), *this);
	case PVAL_LUMIRA_PANEL_HANDLE:
		return IsPanelHandleValid(At<uint64>(storage), *this);
	case PVAL_OPAQUE_HANDLE:
		return IsOpaqueHandleValid(At<uint32>(storage), *this);
	case PVAL_ENTITY_NAME:
		return At<CGlobalSymbol>(storage).IsValid();
	case PVAL_VOID:
	case PVAL_CURSOR_FLOW:
	case PVAL_UNKNOWN:
		return false;
	default:
		return m_nType >= PVAL_BOOL && m_nType <= PVAL_PARTICLE_EHANDLE;
	}
}

bool IsEntityHandleValid(uint32 handle, const CPulseValueFullType& type)
{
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

bool IsOpaqueHandleValid(uint32 handle, const CPulseValueFullType& type)
{
	return ResolveOpaqueHandle(handle, type) != nullptr;
}

bool VectorsEqual(const float* a, const float* b)
{
	return FloatsNear(a, b, 3);
}

bool ArraysEqual(CPulseArrayBlock* const* a, CPulseArrayBlock* const* b, const CPulseValueFullType& arrayType)
{
	return *a && *b && CPulseArrayBlock::Equals(*a, arrayType, *b);
}
