// Pulse values in KeyValues3: the value form of every kind, numeric reads with their messages, full types, arrays
// and variants.
#include "pulsevaluestorage.h"

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/kv3vectorreaders.h>
#include <keyvalues3/resourcehandle.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_parse.h>
#include <pulse_runtime_lib/pulsearray.h>
#include <pulse_runtime_lib/pulseids.h>
#include <pulse_runtime_lib/pulsekv3.h>
#include <pulse_runtime_lib/pulsesystem.h>
#include <pulse_runtime_lib/pulsetransferinterfaces.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>
#include <pulse_runtime_lib/pulsevariant.h>
#include <schemasystem/schemabinding.h>
#include <schemasystem/schemasystem.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Reinterprets raw storage as T with no check; the caller's kind must match what the pointer
// really holds.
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

// The buffer belongs to the caller, and the returned text may point into it, so two numbers in one
// message need two buffers.
template <class T>
char* NumberText(T value, char* buffer)
{
	if constexpr (std::is_signed_v<T>)
		return Z_Int64ToString_Unsafe(int64(value), buffer);
	else
		return Z_UInt64ToString_Unsafe(uint64(value), buffer);
}

// Parses at the width of T and reports bad text through the context; the fallback is 0. The last
// branch takes any other T as int64, so a new width needs a branch of its own.
template <class T>
T ParseNumber(const char* text, CKV3TransferLoadContext* context)
{
	if constexpr (std::is_same_v<T, int16>)
		return Z_StringToInt16(text, 0, nullptr, context, PARSE_REPORT_ERRORS);
	else if constexpr (std::is_same_v<T, uint8>)
		return Z_StringToUint8(text, 0, nullptr, context, PARSE_REPORT_ERRORS);
	else if constexpr (std::is_same_v<T, uint32>)
		return Z_StringToUint32(text, 0, nullptr, context, PARSE_REPORT_ERRORS);
	else
		return Z_StringToInt64(text, 0, nullptr, context, PARSE_REPORT_ERRORS);
}

// The numeric read rule at the width of T. Doubles saturate at the 64-bit range first and then narrow like
// integers, so 70000.0 gives what 70000 gives.
template <class T>
T ReadNumber(CKV3TransferLoadContext* context, const KeyValues3& value)
{
	char a[64], b[64];
	switch (value.GetType())
	{
	case KV3_TYPE_NULL:
		return 0;
	case KV3_TYPE_BOOL:
		return value.GetBool() ? 1 : 0;
	case KV3_TYPE_INT:
	case KV3_TYPE_UINT:
	{
		// A pointer is stored as an unsigned integer with its own subtype, so it has to be caught
		// before the number is read.
		if (value.GetType() == KV3_TYPE_UINT && value.GetSubType() == KV3_SUBTYPE_POINTER)
		{
			ReportTransferError(context, "Pointers cannot be used as numeric values");
			return 0;
		}
		const bool isInt = value.GetType() == KV3_TYPE_INT;
		const uint64 stored = isInt ? uint64(value.GetInt()) : value.GetUInt64();
		// Narrowing keeps the low bits: 70000 read as int16 gives 70000 - 65536 = 4464, and the
		// message below names both numbers.
		const T result = T(stored);
		// Comparing the widened result is not enough when the sign differs. An unsigned value with
		// all 64 bits set becomes -1 as int16 and widens back to the same bits, so the second
		// condition is what catches it.
		const bool same = isInt ? (int64(result) == int64(stored) && (std::is_signed_v<T> || int64(stored) >= 0))
								: (uint64(result) == stored && (!std::is_signed_v<T> || int64(result) >= 0));
		if (!same)
			ReportTransferError(context, "Cast of %s loses value information (returning %s)\n",
				isInt ? Z_Int64ToString_Unsafe(int64(stored), a) : Z_UInt64ToString_Unsafe(stored, a),
				NumberText(result, b));
		return result;
	}
	case KV3_TYPE_DOUBLE:
	{
		const double d = value.GetDouble();
		const T result = T(uint64(PulseFloatToInt64(d)));
		// Also true for a fraction such as 2.5 and for NaN, which equals nothing, so both are
		// reported.
		if (double(result) != d)
			ReportTransferError(context, "Cast of %s loses value information (returning %s)\n",
				Z_DoubleToString_Unsafe(d, a), NumberText(result, b));
		return result;
	}
	case KV3_TYPE_STRING:
		return ParseNumber<T>(value.GetString(), context);
	default:
		ReportTransferError(context, "Unsupported KV3 basic type '%s' (%d)!", KV3BasicTypeToString(value.GetType()),
			int(value.GetType()));
		return 0;
	}
}

// Any number as an unsigned 64-bit word (sound event ids).
uint64 ReadUInt64Loose(const KeyValues3& value)
{
	switch (value.GetType())
	{
	case KV3_TYPE_BOOL:
		return value.GetBool() ? 1 : 0;
	case KV3_TYPE_INT:
		return uint64(value.GetInt());
	case KV3_TYPE_UINT:
		return value.GetSubType() == KV3_SUBTYPE_POINTER ? 0 : value.GetUInt64();
	case KV3_TYPE_DOUBLE:
	{
		const double d = value.GetDouble();
		// Casting NaN, a negative or a too large double to uint64 is undefined, so these cases are
		// settled before the cast. The upper bound is 2^64, the first value that no longer fits.
		if (std::isnan(d) || d <= 0.0)
			return 0;
		return d >= 18446744073709551616.0 ? UINT64_MAX : uint64(d);
	}
	case KV3_TYPE_STRING:
		return Z_StringToUint64(value.GetString(), 0);
	default:
		return 0;
	}
}

// The quiet counterpart for doubles, used for game times: no messages, and 0.0 for null, pointers
// and unsupported types.
double ReadDoubleLoose(const KeyValues3& value)
{
	switch (value.GetType())
	{
	case KV3_TYPE_BOOL:
		return value.GetBool() ? 1.0 : 0.0;
	case KV3_TYPE_INT:
		return double(value.GetInt());
	case KV3_TYPE_UINT:
		return value.GetSubType() == KV3_SUBTYPE_POINTER ? 0.0 : double(value.GetUInt64());
	case KV3_TYPE_DOUBLE:
		return value.GetDouble();
	case KV3_TYPE_STRING:
		return Z_StringToFloat64(value.GetString(), 0.0);
	default:
		return 0.0;
	}
}

// Returns null when the type has no subtype, and callers treat that like an enum that cannot be
// found.
const SchemaEnumBinding* FindEnum(const CPulseValueFullType& type)
{
	return type.GetSubType().IsValid() ? SchemaSystem()->GlobalTypeScope()->FindDeclaredEnum(type.GetSubType().Get())
									   : nullptr;
}

// Flags text of a bit-flags enum: names of the set flags joined by "|" (0 gives the empty text).
void EnumFlagsToText(const SchemaEnumBinding* binding, int64 bits, CUtlString& out)
{
	// bits is never reduced in the loop; the test only skips the work for 0.
	for (int32 i = 0; i < binding->m_nEnumeratorCount && bits != 0; ++i)
	{
		const SchemaEnumeratorInfoData_t& e = binding->m_pEnumerators[i];
		// An enumerator counts only if all its bits are set. With A=1, B=2 and AB=3, the value 3
		// gives "A|B|AB", which reads back as 3 because the flags are ORed. Bits without an
		// enumerator are left out.
		if (e.m_nValue == 0 || (bits & e.m_nValue) != e.m_nValue)
			continue;
		if (!out.IsEmpty())
			out.Append("|");
		out.Append(e.m_pszName);
	}
}

// Empty text succeeds with 0. On an unknown name it returns false with the flags found so far
// still in bits, so callers must not use bits after a failure.
bool EnumFlagsFromText(const SchemaEnumBinding* binding, const char* text, int64* bits)
{
	*bits = 0;
	if (!binding)
		return false;
	for (const char* start = text; *start;)
	{
		const char* end = std::strchr(start, '|');
		if (!end)
			end = start + std::strlen(start);
		const SchemaEnumeratorInfoData_t* e = binding->FindEnumeratorByName(start, end);
		if (!e)
			return false;
		*bits |= e->m_nValue;
		// Steps over the separator, but stays on the terminator at the end so that the loop stops.
		// A trailing "|" is therefore accepted.
		start = *end ? end + 1 : end;
	}
	return true;
}

// The value is pushed before the depth test and popped again on failure, so callers call PopValue
// only after a true result.
bool EnterNested(CKV3TransferSaveContext* context, KeyValues3* value)
{
	context->PushValue(value);
	if (context->CheckDepth())
		return true;
	context->PopValue();
	return false;
}

bool EnterNested(CKV3TransferLoadContext* context, KeyValues3* value)
{
	context->PushValue(value);
	if (context->CheckDepth())
		return true;
	context->PopValue();
	return false;
}
} // namespace

void KV3ToInt16(CKV3TransferLoadContext* context, const KeyValues3& value, int16* out)
{
	*out = ReadNumber<int16>(context, value);
}

void KV3ToUInt8(CKV3TransferLoadContext* context, const KeyValues3& value, uint8* out)
{
	*out = ReadNumber<uint8>(context, value);
}

// Follows the rules of ReadNumber for a float target, with messages for pointers, unsupported
// types and integers that a float cannot hold. Doubles are narrowed without a message.
void KV3ToPulseFloat(CKV3TransferLoadContext* context, const KeyValues3& value, float* out)
{
	char a[64], b[64];
	switch (value.GetType())
	{
	case KV3_TYPE_NULL:
		*out = 0.0f;
		return;
	case KV3_TYPE_BOOL:
		*out = value.GetBool() ? 1.0f : 0.0f;
		return;
	case KV3_TYPE_INT:
	case KV3_TYPE_UINT:
	{
		if (value.GetType() == KV3_TYPE_UINT && value.GetSubType() == KV3_SUBTYPE_POINTER)
		{
			ReportTransferError(context, "Pointers cannot be used as numeric values");
			*out = 0.0f;
			return;
		}
		const bool isInt = value.GetType() == KV3_TYPE_INT;
		const int64 stored = isInt ? value.GetInt() : int64(value.GetUInt64());
		const float f = isInt ? float(stored) : float(value.GetUInt64());
		// A float has 24 bits of precision: 16777217 becomes 16777216.0, differs when converted
		// back, and is reported.
		if (PulseFloatToInt64(double(f)) != stored)
			ReportTransferError(context, "Cast of %s loses value information (returning %s)\n",
				isInt ? Z_Int64ToString_Unsafe(stored, a) : Z_UInt64ToString_Unsafe(value.GetUInt64(), a),
				Z_FloatToString_Unsafe(f, b));
		*out = f;
		return;
	}
	case KV3_TYPE_DOUBLE:
		*out = float(value.GetDouble());
		return;
	case KV3_TYPE_STRING:
		*out = Z_StringToFloat32(value.GetString(), 0.0f, nullptr, context, PARSE_REPORT_ERRORS);
		return;
	default:
		ReportTransferError(context, "Unsupported KV3 basic type '%s' (%d)!", KV3BasicTypeToString(value.GetType()),
			int(value.GetType()));
		*out = 0.0f;
		return;
	}
}

// An enumerator name is tried first. A string that is no known name, like any other type, falls
// through to the plain integer read.
void KV3ToPulseMethodCallMode(CKV3TransferLoadContext* context, const KeyValues3& value, int32* out)
{
	if (value.IsString())
		if (const SchemaEnumeratorInfoData_t* e =
				GetEnumBinding_PulseMethodCallMode_t()->FindEnumeratorByName(value.GetString()))
		{
			*out = int32(e->m_nValue);
			return;
		}
	KV3ToInt32(context, value, out);
}

void KV3ToPulseApiFeature(CKV3TransferLoadContext* context, const KeyValues3& value, int32* out)
{
	int64 bits = 0;
	// Empty text counts as a valid set of no flags and gives 0. Text with an unknown name falls
	// through to the integer read, and the partial bits are dropped.
	if (value.IsString() && EnumFlagsFromText(GetEnumBinding_PulseApiFeature_t(), value.GetString(), &bits))
	{
		*out = int32(bits);
		return;
	}
	KV3ToInt32(context, value, out);
}

void CPulseValueFullType::SaveTypeNameToKV3(CKV3TransferSaveContext* context) const
{
	CBufferString text;
	context->GetCurrentValue()->SetString(GetTypeName(text), KV3_SUBTYPE_STRING);
}

bool CPulseValueFullType::LoadTypeNameFromKV3(CKV3TransferLoadContext* context)
{
	// A missing or non-string value is parsed as empty text, which resets the type and returns
	// false.
	const KeyValues3* value = context->GetCurrentValue();
	return ParseTypeName(value && value->IsString() ? value->GetString() : "");
}

// Writes into the context's current value, so the caller must have pushed one. The storage behind
// value must be that of this type's kind, since each case casts it unchecked. LoadValueFromKV3 is
// the reading side, and a change of form in one needs the same change in the other.
void CPulseValueFullType::SaveValueToKV3(const void* value, CKV3TransferSaveContext* context) const
{
	KeyValues3* out = context->GetCurrentValue();
	switch (m_nType)
	{
	case PVAL_BOOL:
		out->SetBool(At<bool>(value));
		return;
	case PVAL_INT:
	case PVAL_TYPESAFE_INT:
		out->SetInt(At<int32>(value), KV3_SUBTYPE_INT32);
		return;
	case PVAL_FLOAT:
		out->SetDouble(double(At<float>(value)), KV3_SUBTYPE_FLOAT32);
		return;
	case PVAL_STRING:
	case PVAL_MODEL_MATERIAL_GROUP:
		out->SetString(At<CUtlString>(value).Get(), KV3_SUBTYPE_STRING);
		return;
	case PVAL_VEC2:
		out->SetFloatArray(2, static_cast<const float*>(value), KV3_SUBTYPE_ARRAY);
		return;
	case PVAL_VEC3:
	case PVAL_QANGLE:
		out->SetFloatArray(3, static_cast<const float*>(value), KV3_SUBTYPE_ARRAY);
		return;
	case PVAL_VEC3_WORLDSPACE:
	{
		// Works on a copy, because SaveVector converts in place and the stored value must stay in
		// world space.
		float v[3];
		std::memcpy(v, value, sizeof(v));
		// Only a context that makes interfaces optional takes the vector as it is; otherwise a missing interface
		// writes nothing rather than a local position stored as a world-space one.
		if (auto* ws = static_cast<IKV3TransferInterface_Worldspace_Save*>(
				context->FindInterface(KV3TI_WorldspaceSave, context->m_bOption)))
			ws->SaveVector(v);
		else if (!context->m_bOption)
			return;
		out->SetFloatArray(3, v, KV3_SUBTYPE_ARRAY);
		return;
	}
	case PVAL_VEC4:
		out->SetFloatArray(4, static_cast<const float*>(value), KV3_SUBTYPE_ARRAY);
		return;
	case PVAL_TRANSFORM:
		out->SetFloatArray(8, static_cast<const float*>(value), KV3_SUBTYPE_TRANSFORM);
		return;
	case PVAL_TRANSFORM_WORLDSPACE:
	{
		// Copied for the same reason as the vector, but here the interface is required: without it
		// nothing is written, whatever m_bOption says.
		float t[8];
		std::memcpy(t, value, sizeof(t));
		auto* ws =
			static_cast<IKV3TransferInterface_Worldspace_Save*>(context->FindInterface(KV3TI_WorldspaceSave, false));
		if (!ws)
			return;
		ws->SaveTransform(t);
		out->SetFloatArray(8, t, KV3_SUBTYPE_ARRAY);
		return;
	}
	case PVAL_COLOR_RGB:
	{
		const uint8* rgba = static_cast<const uint8*>(value);
		out->SetColor(Color(rgba[0], rgba[1], rgba[2], rgba[3]));
		return;
	}
	case PVAL_GAMETIME:
	{
		const float time = At<float>(value);
		// A time of 0 makes the clock optional, because null is a full substitute for it: the load
		// turns null back into 0.0. If a clock is present, 0 still goes through it.
		auto* clock = static_cast<IKV3TransferInterface_GameTime_Save*>(
			context->FindInterface(KV3TI_GameTimeSave, time == 0.0f));
		if (clock)
			out->SetDouble(clock->SaveGameTime(time), KV3_SUBTYPE_FLOAT64);
		else
			out->SetToNull();
		return;
	}
	case PVAL_EHANDLE:
	{
		const uint32 handle = At<uint32>(value);
		// An invalid handle is written as null without asking for an interface, so it can be saved
		// even where none is registered.
		if (handle == PULSE_INVALID_HANDLE32)
		{
			out->SetToNull();
			return;
		}
		if (auto* io = static_cast<IKV3TransferInterface_EHandle_Save*>(context->FindInterface(KV3TI_EHandleSave, false)))
			io->SaveEHandle(context, out, handle);
		return;
	}
	case PVAL_RESOURCE:
	{
		CBufferString name(GetResourceHandleName(At<ResourceHandle_t>(value)));
		// Passes the name through SetFromText, as loading a PVAL_RESOURCE_NAME does, so both kinds
		// write names in the same form.
		PulseResourceNameValue_t normalised;
		if (!name.IsEmpty())
			normalised.SetFromText(name.Get());
		out->SetString(normalised.m_Name.Get(), KV3_SUBTYPE_RESOURCE);
		return;
	}
	case PVAL_RESOURCE_NAME:
		out->SetString(At<PulseResourceNameValue_t>(value).m_Name.Get(), KV3_SUBTYPE_RESOURCE_NAME);
		return;
	case PVAL_SNDEVT_GUID:
	{
		// Only the first two words are stored, the first as the low half: words 1 and 2 give 2 *
		// 2^32 + 1 = 8589934593. The load splits them again.
		const uint32* words = static_cast<const uint32*>(value);
		out->SetUInt64((uint64(words[1]) << 32) | words[0], KV3_SUBTYPE_UINT64);
		return;
	}
	case PVAL_SNDEVT_NAME:
		out->SetString(At<PulseSoundEventNameValue_t>(value).m_Name.Get(), KV3_SUBTYPE_SOUNDEVENT);
		return;
	case PVAL_ENTITY_NAME:
		out->SetString(At<CGlobalSymbol>(value).Get(), KV3_SUBTYPE_ENTITY_NAME);
		return;
	case PVAL_OPAQUE_HANDLE:
	case PVAL_TEST_HANDLE:
		out->SetUInt64(At<uint32>(value), KV3_SUBTYPE_UINT32);
		return;
	case PVAL_VARIANT:
		At<CPulseVariant>(value).SaveToKV3(context);
		return;
	case PVAL_SCHEMA_ENUM:
	{
		// Stays empty when the enum is not found or no enumerator fits, and empty text loads back
		// as 0.
		CUtlString text;
		if (const SchemaEnumBinding* binding = FindEnum(*this))
		{
			if (binding->IsFlagsEnum())
				EnumFlagsToText(binding, At<int64>(value), text);
			else if (const SchemaEnumeratorInfoData_t* e = binding->FindEnumeratorByValue(At<int64>(value)))
				text.Set(e->m_pszName);
		}
		out->SetString(text.Get(), KV3_SUBTYPE_STRING);
		return;
	}
	case PVAL_LUMIRA_PANEL_HANDLE:
	{
		const uint64 handle = At<uint64>(value);
		// The subtype carries the validity: the load accepts only the pointer subtype and turns
		// anything else into the invalid handle.
		out->SetUInt64(handle, handle == PULSE_INVALID_PANEL_HANDLE ? KV3_SUBTYPE_UINT64 : KV3_SUBTYPE_POINTER);
		return;
	}
	case PVAL_ARRAY:
		CPulseArrayBlock::SaveToKV3(&At<CPulseArrayBlock*>(value), *this, context);
		return;
	case PVAL_TYPESAFE_INT64:
		out->SetInt64(At<int64>(value), KV3_SUBTYPE_INT64);
		return;
	case PVAL_PARTICLE_EHANDLE:
		out->SetUInt64(At<uint64>(value), KV3_SUBTYPE_POINTER);
		return;
	default:
		return; // void, cursor flow, unknown: nothing is written
	}
}

// Reads the current value into existing storage, which must already be constructed for this kind,
// since several cases assign to live objects. Some cases return without writing and so keep the
// former value, for example when a required interface is missing.
void CPulseValueFullType::LoadValueFromKV3(void* value, CKV3TransferLoadContext* context) const
{
	// Stands in for a missing current value, so every case can read without a null check. It is
	// shared by all calls and must not be written to.
	static KeyValues3 s_Null;
	KeyValues3& in = context->GetCurrentValue() ? *context->GetCurrentValue() : s_Null;
	switch (m_nType)
	{
	case PVAL_BOOL:
		At<bool>(value) = in.GetBool();
		return;
	case PVAL_INT:
	case PVAL_TYPESAFE_INT:
		KV3ToInt32(context, in, &At<int32>(value));
		return;
	case PVAL_FLOAT:
		KV3ToPulseFloat(context, in, &At<float>(value));
		return;
	case PVAL_STRING:
	case PVAL_MODEL_MATERIAL_GROUP:
		in.ToUtlString(At<CUtlString>(value));
		return;
	case PVAL_VEC2:
		in.GetFloatArray(2, static_cast<float*>(value));
		return;
	case PVAL_VEC3:
	case PVAL_QANGLE:
		in.GetFloatArray(3, static_cast<float*>(value));
		return;
	case PVAL_VEC3_WORLDSPACE:
	{
		// Read into a local first, so the stored vector changes only once an interface has
		// converted it.
		float v[3] = {0.0f, 0.0f, 0.0f};
		KV3ReadFloats(in, 3, v);
		auto* ws = static_cast<IKV3TransferInterface_Worldspace_Load*>(context->FindInterface(KV3TI_WorldspaceLoad, false));
		if (!ws)
			return;
		ws->LoadVector(v);
		std::memcpy(value, v, sizeof(v));
		return;
	}
	case PVAL_VEC4:
		in.GetFloatArray(4, static_cast<float*>(value));
		return;
	case PVAL_TRANSFORM:
		KV3GetTransform(in, static_cast<float*>(value));
		return;
	case PVAL_TRANSFORM_WORLDSPACE:
	{
		// Starts as zeros and reaches the stored transform only after the conversion, as with the
		// vector above.
		float t[8] = {};
		KV3ReadFloats(in, 8, t);
		auto* ws = static_cast<IKV3TransferInterface_Worldspace_Load*>(context->FindInterface(KV3TI_WorldspaceLoad, false));
		if (!ws)
			return;
		ws->LoadTransform(t);
		std::memcpy(value, t, sizeof(t));
		return;
	}
	case PVAL_COLOR_RGB:
	{
		// The default passed here is opaque black.
		const Color c = in.GetColor(Color(0, 0, 0, 255));
		uint8* rgba = static_cast<uint8*>(value);
		rgba[0] = uint8(c.r());
		rgba[1] = uint8(c.g());
		rgba[2] = uint8(c.b());
		rgba[3] = uint8(c.a());
		return;
	}
	case PVAL_GAMETIME:
	{
		// Null is the saved form of time 0, so it is handled before the clock and loads without
		// one.
		if (in.IsNull())
		{
			At<float>(value) = 0.0f;
			return;
		}
		if (auto* clock = static_cast<IKV3TransferInterface_GameTime_Load*>(
				context->FindInterface(KV3TI_GameTimeLoad, false)))
			At<float>(value) = clock->LoadGameTime(ReadDoubleLoose(in));
		return;
	}
	case PVAL_EHANDLE:
		// Null is not filtered here; the interface decides what it means, and the do-nothing set
		// answers 0xFFFFFFFF.
		if (auto* io = static_cast<IKV3TransferInterface_EHandle_Load*>(context->FindInterface(KV3TI_EHandleLoad, false)))
			io->LoadEHandle(context, in, &At<uint32>(value), 0);
		return;
	case PVAL_RESOURCE:
	{
		ResourceHandle_t& slot = At<ResourceHandle_t>(value);
		const char* text = in.IsString() ? in.GetString() : "";
		// Empty text or a value that is not a string drops the reference held by the slot.
		// Otherwise the interface resolves the name into the slot, and without an interface the
		// slot keeps its old reference.
		if (!*text)
		{
			ReleaseResourceReference(g_pPulseResourceHandleService, slot);
			return;
		}
		if (auto* io = static_cast<IKV3TransferInterface_ResourceLoad*>(context->FindInterface(KV3TI_ResourceLoad, false)))
			io->Resolve(context, in, 0, slot);
		return;
	}
	case PVAL_RESOURCE_NAME:
		At<PulseResourceNameValue_t>(value).SetFromText(in.IsString() ? in.GetString() : "");
		return;
	case PVAL_SNDEVT_GUID:
	{
		const uint64 id = ReadUInt64Loose(in);
		// All five words are written, so the three that are not saved become 0 and do not keep old
		// contents.
		const uint32 words[5] = {uint32(id), uint32(id >> 32), 0, 0, 0};
		std::memcpy(value, words, sizeof(words));
		return;
	}
	case PVAL_SNDEVT_NAME:
		At<PulseSoundEventNameValue_t>(value).m_Name.Set(in.IsString() ? in.GetString() : "");
		return;
	case PVAL_ENTITY_NAME:
		At<CGlobalSymbol>(value) = _MakeGlobalSymbol(in.IsString() ? in.GetString() : "");
		return;
	case PVAL_OPAQUE_HANDLE:
	case PVAL_TEST_HANDLE:
		// Null leaves the stored handle as it was, while ReadNumber would have turned it into 0.
		if (!in.IsNull())
			At<uint32>(value) = ReadNumber<uint32>(context, in);
		return;
	case PVAL_VARIANT:
		At<CPulseVariant>(value).LoadFromKV3(context);
		return;
	case PVAL_SCHEMA_ENUM:
	{
		int64 result = 0;
		const SchemaEnumBinding* binding = FindEnum(*this);
		const char* text = in.IsString() ? in.GetString() : "";
		if (binding && *text)
		{
			if (binding->IsFlagsEnum())
			{
				// The helper may have set some flags before it met an unknown name, so a failed
				// parse is put back to 0 and not half applied.
				if (!EnumFlagsFromText(binding, text, &result))
					result = 0;
			}
			else if (const SchemaEnumeratorInfoData_t* e = binding->FindEnumeratorByName(text))
				result = e->m_nValue;
		}
		At<int64>(value) = result;
		return;
	}
	case PVAL_LUMIRA_PANEL_HANDLE:
		// Only pointer-typed integers count as handles; a plain number, even one with the same
		// bits, gives the invalid handle.
		At<uint64>(value) = (in.GetType() == KV3_TYPE_INT || in.GetType() == KV3_TYPE_UINT) &&
				in.GetSubType() == KV3_SUBTYPE_POINTER
			? in.GetUInt64()
			: PULSE_INVALID_PANEL_HANDLE;
		return;
	case PVAL_ARRAY:
		CPulseArrayBlock::LoadFromKV3(&At<CPulseArrayBlock*>(value), *this, context);
		return;
	case PVAL_TYPESAFE_INT64:
		At<int64>(value) = ReadNumber<int64>(context, in);
		return;
	case PVAL_PARTICLE_EHANDLE:
		// Same test as for panel handles, but here the fallback is 0.
		At<uint64>(value) = (in.GetType() == KV3_TYPE_INT || in.GetType() == KV3_TYPE_UINT) &&
				in.GetSubType() == KV3_SUBTYPE_POINTER
			? in.GetUInt64()
			: 0;
		return;
	default:
		return;
	}
}

// Writes one KeyValues3 element per array element. The count is set first, so an element skipped
// for depth still has its place and later ones keep their index.
void CPulseArrayBlock::SaveToKV3(CPulseArrayBlock* const* holder, const CPulseValueFullType& arrayType,
	CKV3TransferSaveContext* context)
{
	KeyValues3* out = context->GetCurrentValue();
	const int32 count = Count(holder);
	out->SetArrayElementCount(count);
	const CPulseValueFullType* element = arrayType.GetElementType();
	if (!element)
		return;
	int32 size = 0, alignment = 1;
	element->GetStorageSize(&size, &alignment);
	for (int32 i = 0; i < count; ++i)
	{
		if (!EnterNested(context, out->GetArrayElement(i)))
			continue;
		element->SaveValueToKV3(GetElement(holder, i, size), context);
		context->PopValue();
	}
}

void CPulseArrayBlock::LoadFromKV3(CPulseArrayBlock** holder, const CPulseValueFullType& arrayType,
	CKV3TransferLoadContext* context)
{
	KeyValues3* in = context->GetCurrentValue();
	// Must come before Resize and the element loads, which change the block in place; other
	// holders of a shared block would otherwise see the new contents.
	MakeUnique(holder, arrayType);
	// A missing value or one that is not an array counts as 0 elements, so the load empties the
	// array and does not fail.
	const int32 count = in && in->IsArray() ? in->GetArrayElementCount() : 0;
	Resize(*holder, arrayType, count);
	const CPulseValueFullType* element = arrayType.GetElementType();
	if (!element)
		return;
	int32 size = 0, alignment = 1;
	element->GetStorageSize(&size, &alignment);
	for (int32 i = 0; i < count; ++i)
	{
		// An element nested too deeply is not read and stays as Resize left it; the remaining ones
		// are still loaded.
		if (!EnterNested(context, in->GetArrayElement(i)))
			continue;
		element->LoadValueFromKV3(GetElement(holder, i, size), context);
		context->PopValue();
	}
}

// Writes a two-element array of type name and value, for example "PVAL_INT" and 5. An invalid type
// writes the name alone.
void CPulseVariant::SaveToKV3(CKV3TransferSaveContext* context) const
{
	KeyValues3* out = context->GetCurrentValue();
	out->SetToEmptyArray();
	CBufferString text;
	out->ArrayAddToTail()->SetString(m_Type.GetTypeName(text), KV3_SUBTYPE_STRING);
	if (!m_Type.IsValid())
		return;
	// The second element is added before the depth test, so a variant nested too deeply still has
	// the two elements that the load asks for.
	if (!EnterNested(context, out->ArrayAddToTail()))
		return;
	m_Type.SaveValueToKV3(GetData(), context);
	context->PopValue();
}

// Writes the name without a value. LoadFromKV3 takes only arrays of two elements, so this form
// does not load as a variant.
void CPulseVariant::SaveTypeOnlyToKV3(const CPulseValueFullType& type, CKV3TransferSaveContext* context)
{
	KeyValues3* out = context->GetCurrentValue();
	out->SetToEmptyArray();
	CBufferString text;
	out->ArrayAddToTail()->SetString(type.GetTypeName(text), KV3_SUBTYPE_STRING);
}

void CPulseVariant::LoadFromKV3(CKV3TransferLoadContext* context)
{
	KeyValues3* in = context->GetCurrentValue();
	CPulseValueFullType type;
	KeyValues3* source = nullptr;
	if (in && in->IsArray() && in->GetArrayElementCount() == 2)
	{
		const KeyValues3* name = in->GetArrayElement(0);
		// Both tests are needed, because the text "PVAL_INVALID" parses successfully but names no
		// usable type. A failed parse leaves the type reset, so the check below sees it as
		// invalid.
		if (type.ParseTypeName(name && name->IsString() ? name->GetString() : "") && type.IsValid())
			source = in->GetArrayElement(1);
	}
	if (!type.IsValid())
	{
		Reset();
		return;
	}
	// The type must be set before the value is loaded, since it determines the storage that
	// GetData returns.
	SetType(type);
	// If the nesting is too deep, the variant keeps the new type but the value is not loaded.
	if (!EnterNested(context, source))
		return;
	m_Type.LoadValueFromKV3(GetData(), context);
	context->PopValue();
}

void CPulseVariant::LoadFromKV3Standalone(const KeyValues3& value)
{
	CKV3TransferLoadContext context;
	// Registers pointers to itself in the context, so it has to stay in scope until the load is
	// done. With false no resource interface is registered, and a non-empty resource name leaves
	// the slot unchanged.
	CPulseInterfaceHelpers_Load_NoOp interfaces(&context, false);
	// The cast is there because PushValue takes a non-const pointer; the load path only reads from
	// the value.
	context.PushValue(const_cast<KeyValues3*>(&value));
	LoadFromKV3(&context);
	context.PopValue();
}

// Writes the bare value without its type name, so the result is not the pair that
// LoadFromKV3Standalone expects. With an invalid type, value is left untouched.
void CPulseVariant::SaveValueToKV3Standalone(KeyValues3* value) const
{
	CKV3TransferSaveContext context;
	CPulseInterfaceHelpers_Save_NoOp interfaces(&context);
	context.PushValue(value);
	if (m_Type.IsValid())
		m_Type.SaveValueToKV3(GetData(), &context);
	context.PopValue();
}
