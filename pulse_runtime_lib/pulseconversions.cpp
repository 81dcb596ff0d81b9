// The conversion table between value kinds.
#include "pulsevaluestorage.h"

#include <plinth0/strtools_format.h>
#include <plinth0/strtools_parse.h>
#include <pulse_runtime_lib/pulsearray.h>
#include <pulse_runtime_lib/pulsekv3.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>
#include <pulse_runtime_lib/pulsevariant.h>
#include <schemasystem/schemabinding.h>
#include <schemasystem/schemasystem.h>

#include <cmath>
#include <cstdint>
#include <cstring>

// Converts pulse values between kinds. FindConversion picks a function for a pair of types, or
// null when the pair has none, and ConvertValue looks one up and runs it. The functions share one
// signature and assign through untyped pointers, so the storage must match the given types and a
// string, variant or array target must already be constructed. Array conversions look up and apply
// the conversion of their elements. Floats become integers through the clamping helpers, which
// turn NaN into 0 and hold values outside the range at its ends, where a plain cast would be
// undefined.
int32 PulseFloatToInt32(double value)
{
	if (std::isnan(value))
		return 0;
	if (value <= double(INT32_MIN))
		return INT32_MIN;
	if (value >= double(INT32_MAX))
		return INT32_MAX;
	return int32(value);
}

// NaN is tested first because it fails both range comparisons and would reach the cast. The upper
// bound is written as 2^63, since INT64_MAX has no exact double; with ">=" the largest value that
// reaches the cast is the double just below it, 9223372036854774784.
int64 PulseFloatToInt64(double value)
{
	if (std::isnan(value))
		return 0;
	if (value <= -9223372036854775808.0)
		return INT64_MIN;
	if (value >= 9223372036854775808.0)
		return INT64_MAX;
	return int64(value);
}

namespace
{
using Type = CPulseValueFullType;

template <class T>
T& Out(void* p)
{
	return *static_cast<T*>(p);
}
template <class T>
const T& In(const void* p)
{
	return *static_cast<const T*>(p);
}

void AppendStripped(CUtlString& out, const char* format, double value)
{
	// Room for any finite double in "%f" form: at most a sign, 309 digits, the point and 6
	// decimals, 317 characters.
	char text[512];
	Z_snprintf(text, int(sizeof(text)), format, value);
	out.Append(Z_StripExcessTrailingZeros(text));
}

void FloatsToText(const float* values, int n, void* target)
{
	CUtlString text;
	for (int i = 0; i < n; ++i)
	{
		// The separator goes before each value but the first, so three values get two spaces and
		// none trails.
		if (i > 0)
			text.Append(" ");
		AppendStripped(text, "%f", double(values[i]));
	}
	Out<CUtlString>(target) = text;
}

// The source type goes into the variant along with the value, so the kind is not lost.
void AnyToVariant(const Type& st, const void* s, const Type&, void* t)
{
	Out<CPulseVariant>(t).SetValue(st, s);
}
void BoolToInt(const Type&, const void* s, const Type&, void* t)
{
	Out<int32>(t) = In<bool>(s) ? 1 : 0;
}
void BoolToFloat(const Type&, const void* s, const Type&, void* t)
{
	Out<float>(t) = In<bool>(s) ? 1.0f : 0.0f;
}
void BoolToString(const Type&, const void* s, const Type&, void* t)
{
	Out<CUtlString>(t).Set(In<bool>(s) ? "true" : "false");
}
void IntToBool(const Type&, const void* s, const Type&, void* t)
{
	Out<bool>(t) = In<int32>(s) != 0;
}
void IntToFloat(const Type&, const void* s, const Type&, void* t)
{
	Out<float>(t) = float(In<int32>(s));
}
void IntToString(const Type&, const void* s, const Type&, void* t)
{
	char text[32];
	Z_snprintf(text, int(sizeof(text)), "%d", In<int32>(s));
	Out<CUtlString>(t).Set(text);
}
void FloatToBool(const Type&, const void* s, const Type&, void* t)
{
	Out<bool>(t) = In<float>(s) != 0.0f;
}
// Truncates toward zero within the range: 2.9 gives 2, -2.9 gives -2, and 3e9 gives 2147483647.
void FloatToInt(const Type&, const void* s, const Type&, void* t)
{
	Out<int32>(t) = PulseFloatToInt32(double(In<float>(s)));
}
// Also serves PVAL_GAMETIME, which is therefore read as a single float.
void FloatToString(const Type&, const void* s, const Type&, void* t)
{
	FloatsToText(&In<float>(s), 1, t);
}
void StringToInt(const Type&, const void* s, const Type&, void* t)
{
	Out<int32>(t) = Z_atoi(In<CUtlString>(s).Get());
}
void StringToFloat(const Type&, const void* s, const Type&, void* t)
{
	Out<float>(t) = Z_atofloat32(In<CUtlString>(s).Get());
}
void StringToBool(const Type&, const void* s, const Type&, void* t)
{
	Out<bool>(t) = Z_StringToBool(In<CUtlString>(s).Get(), false, nullptr, nullptr, PARSE_BOOL_WORDS);
}
void Vec2ToString(const Type&, const void* s, const Type&, void* t)
{
	FloatsToText(static_cast<const float*>(s), 2, t);
}
// Shared by the plain vector, the angle and the world-space vector, all read as three floats in a
// row.
void Vec3ToString(const Type&, const void* s, const Type&, void* t)
{
	FloatsToText(static_cast<const float*>(s), 3, t);
}
void Vec4ToString(const Type&, const void* s, const Type&, void* t)
{
	FloatsToText(static_cast<const float*>(s), 4, t);
}
// Writes the first three bytes in decimal, such as "255 128 0"; the fourth is left out.
void ColorToString(const Type&, const void* s, const Type&, void* t)
{
	const uint8* rgba = static_cast<const uint8*>(s);
	char text[32];
	Z_snprintf(text, int(sizeof(text)), "%u %u %u", unsigned(rgba[0]), unsigned(rgba[1]), unsigned(rgba[2]));
	Out<CUtlString>(t).Set(text);
}
// Writes the enumerator's name when one is found. A missing subtype, an undeclared enum, an
// unmatched value or an empty name all fall through to the number, taken from the low 32 bits as
// signed: 5 gives "5" and 4294967295 gives "-1".
void SchemaEnumToString(const Type& st, const void* s, const Type&, void* t)
{
	const int64 value = In<int64>(s);
	const SchemaEnumBinding* binding =
		st.GetSubType().IsValid() ? SchemaSystem()->GlobalTypeScope()->FindDeclaredEnum(st.GetSubType().Get()) : nullptr;
	const SchemaEnumeratorInfoData_t* enumerator = binding ? binding->FindEnumeratorByValue(value) : nullptr;
	if (enumerator && enumerator->m_pszName && *enumerator->m_pszName)
	{
		Out<CUtlString>(t).Set(enumerator->m_pszName);
		return;
	}
	char text[32];
	Z_snprintf(text, int(sizeof(text)), "%d", int32(uint32(uint64(value))));
	Out<CUtlString>(t).Set(text);
}
void EntityNameToString(const Type&, const void* s, const Type&, void* t)
{
	Out<CUtlString>(t).Set(In<CGlobalSymbol>(s).Get());
}
void EntityNameToEntityName(const Type&, const void* s, const Type&, void* t)
{
	Out<CGlobalSymbol>(t) = _MakeGlobalSymbol(In<CGlobalSymbol>(s).Get());
}
void EHandleToBool(const Type& st, const void* s, const Type&, void* t)
{
	Out<bool>(t) = IsEntityHandleValid(In<uint32>(s), st);
}
void CopyWord32(const Type&, const void* s, const Type&, void* t)
{
	Out<uint32>(t) = In<uint32>(s);
}
void CopyWord64(const Type&, const void* s, const Type&, void* t)
{
	Out<uint64>(t) = In<uint64>(s);
}
void TestHandleToBool(const Type& st, const void* s, const Type&, void* t)
{
	Out<bool>(t) = IsTestHandleValid(In<uint32>(s), st);
}
void TestHandleToString(const Type&, const void* s, const Type&, void* t)
{
	char text[32];
	Z_snprintf(text, int(sizeof(text)), "%u", In<uint32>(s));
	Out<CUtlString>(t).Set(text);
}
// Without installed type hooks no value fits, so the checked copies below then write an invalid
// handle.
bool ValueFits(const Type& st, const void* s, const Type& tt)
{
	return g_pPulseTypeHooks && g_pPulseTypeHooks->DoesValueFitSubType(st, s, tt);
}
// A handle that does not fit the target's subtype becomes the invalid handle. The conversion still
// counts as done, so a caller has to test the handle itself.
void CheckedWord32(const Type& st, const void* s, const Type& tt, void* t)
{
	Out<uint32>(t) = ValueFits(st, s, tt) ? In<uint32>(s) : PULSE_INVALID_HANDLE32;
}
void CheckedWord64(const Type& st, const void* s, const Type& tt, void* t)
{
	Out<uint64>(t) = ValueFits(st, s, tt) ? In<uint64>(s) : PULSE_INVALID_PANEL_HANDLE;
}
void OpaqueHandleToBool(const Type& st, const void* s, const Type&, void* t)
{
	Out<bool>(t) = IsOpaqueHandleValid(In<uint32>(s), st);
}
void PanelHandleToBool(const Type& st, const void* s, const Type&, void* t)
{
	Out<bool>(t) = IsPanelHandleValid(In<uint64>(s), st);
}

// The element conversions of the array rows are found again when they run (the same flag as ConvertValue).
void ArrayToArray(const Type& st, const void* s, const Type& tt, void* t)
{
	// Both element types can be dereferenced because FindConversion offers this function only when
	// both exist.
	const Type& from = *st.GetElementType();
	const Type& to = *tt.GetElementType();
	const PulseConversionFn element = from.FindConversion(to, true, nullptr);
	CPulseArrayBlock* const* source = &In<CPulseArrayBlock*>(s);
	CPulseArrayBlock** target = &Out<CPulseArrayBlock*>(t);
	const int32 count = CPulseArrayBlock::Count(source);
	// The target must have its own block of the right length before element pointers into it are
	// taken.
	CPulseArrayBlock::MakeUniqueAndResize(target, tt, count);
	// Source and target elements may differ in size, so each side is indexed with its own.
	int32 fromSize = 0, toSize = 0, alignment = 1;
	from.GetStorageSize(&fromSize, &alignment);
	to.GetStorageSize(&toSize, &alignment);
	for (int32 i = 0; i < count && element; ++i)
		element(from, CPulseArrayBlock::GetElement(source, i, fromSize), to,
			CPulseArrayBlock::GetElement(target, i, toSize));
}

// Writes the elements in brackets: the integers 1 and 2 give "[ 1, 2 ]", an empty array gives
// "[]". Nested arrays work through the element conversion, as in "[ [ 1 ], [ 2 ] ]".
void ArrayToString(const Type& st, const void* s, const Type&, void* t)
{
	const Type& from = *st.GetElementType();
	static const Type s_String(PVAL_STRING);
	const PulseConversionFn element = from.FindConversion(s_String, true, nullptr);
	CPulseArrayBlock* const* source = &In<CPulseArrayBlock*>(s);
	const int32 count = CPulseArrayBlock::Count(source);
	int32 size = 0, alignment = 1;
	from.GetStorageSize(&size, &alignment);
	CUtlString text("[");
	for (int32 i = 0; i < count; ++i)
	{
		text.Append(i == 0 ? " " : ", ");
		CUtlString piece;
		if (element)
			element(from, CPulseArrayBlock::GetElement(source, i, size), s_String, &piece);
		text.Append(piece.Get());
	}
	text.Append(count > 0 ? " ]" : "]");
	Out<CUtlString>(t) = text;
}

// Decides whether a conversion to a subtyped handle is offered at all; the value itself is checked
// later, when the conversion runs. With neither the flag nor a callback the answer is no.
bool SubTypedTargetOffered(const Type& source, const Type& target, bool unchecked, PulseTypeCompatibilityFn compatible)
{
	return unchecked || (compatible && compatible(source, target));
}
} // namespace

// Null also comes back for most pairs of equal kinds: int to int has no entry, so a caller must
// copy such values by other means. The exceptions, such as handles and entity names, have their
// own rules below.
PulseConversionFn CPulseValueFullType::FindConversion(const CPulseValueFullType& target, bool uncheckedSubTypes,
	PulseTypeCompatibilityFn compatible) const
{
	const int32 to = target.m_nType;
	// Tested before the switch so that every source kind, even one without a case, can become a
	// variant.
	if (to == PVAL_VARIANT)
		return &AnyToVariant;
	switch (m_nType)
	{
	case PVAL_BOOL:
		return to == PVAL_INT ? &BoolToInt : to == PVAL_FLOAT ? &BoolToFloat : to == PVAL_STRING ? &BoolToString : nullptr;
	case PVAL_INT:
		return to == PVAL_BOOL ? &IntToBool : to == PVAL_FLOAT ? &IntToFloat : to == PVAL_STRING ? &IntToString : nullptr;
	case PVAL_FLOAT:
		return to == PVAL_BOOL ? &FloatToBool : to == PVAL_INT ? &FloatToInt : to == PVAL_STRING ? &FloatToString : nullptr;
	case PVAL_STRING:
		return to == PVAL_INT ? &StringToInt : to == PVAL_FLOAT ? &StringToFloat : to == PVAL_BOOL ? &StringToBool : nullptr;
	case PVAL_VEC2:
		return to == PVAL_STRING ? &Vec2ToString : nullptr;
	case PVAL_VEC3:
	case PVAL_QANGLE:
	case PVAL_VEC3_WORLDSPACE:
		return to == PVAL_STRING ? &Vec3ToString : nullptr;
	case PVAL_VEC4:
		return to == PVAL_STRING ? &Vec4ToString : nullptr;
	case PVAL_COLOR_RGB:
		return to == PVAL_STRING ? &ColorToString : nullptr;
	case PVAL_GAMETIME:
		return to == PVAL_STRING ? &FloatToString : nullptr;
	case PVAL_SCHEMA_ENUM:
		return to == PVAL_STRING ? &SchemaEnumToString : nullptr;
	case PVAL_ENTITY_NAME:
		if (to == PVAL_STRING)
			return &EntityNameToString;
		// An entity name converts to another only when the target has no subtype; neither the flag
		// nor the callback changes that.
		return to == PVAL_ENTITY_NAME && !target.m_SubType.IsValid() ? &EntityNameToEntityName : nullptr;
	case PVAL_EHANDLE:
	case PVAL_TEST_HANDLE:
		if (to == PVAL_BOOL)
			return m_nType == PVAL_EHANDLE ? &EHandleToBool : &TestHandleToBool;
		if (m_nType == PVAL_TEST_HANDLE && to == PVAL_STRING)
			return &TestHandleToString;
		// Between the two handle kinds the bits are copied as they are, whatever the subtypes.
		if ((m_nType == PVAL_EHANDLE && to == PVAL_TEST_HANDLE) || (m_nType == PVAL_TEST_HANDLE && to == PVAL_EHANDLE))
			return &CopyWord32;
		if (to == m_nType)
		{
			if (!target.m_SubType.IsValid())
				return &CopyWord32;
			return SubTypedTargetOffered(*this, target, uncheckedSubTypes, compatible) ? &CheckedWord32 : nullptr;
		}
		return nullptr;
	case PVAL_OPAQUE_HANDLE:
		return to == PVAL_BOOL ? &OpaqueHandleToBool : nullptr;
	case PVAL_LUMIRA_PANEL_HANDLE:
		if (to == PVAL_BOOL)
			return &PanelHandleToBool;
		if (to == m_nType)
		{
			if (!target.m_SubType.IsValid())
				return &CopyWord64;
			return SubTypedTargetOffered(*this, target, uncheckedSubTypes, compatible) ? &CheckedWord64 : nullptr;
		}
		return nullptr;
	case PVAL_ARRAY:
		if (!m_pElementType)
			return nullptr;
		// The recursion passes on the same flag and callback, so an array is offered exactly when
		// its elements are. An int array converts to a float array, but not to another int array,
		// as int to int has no entry.
		if (to == PVAL_ARRAY && target.m_pElementType &&
			m_pElementType->FindConversion(*target.m_pElementType, uncheckedSubTypes, compatible))
			return &ArrayToArray;
		if (to == PVAL_STRING && m_pElementType->FindConversion(Type(PVAL_STRING), uncheckedSubTypes, compatible))
			return &ArrayToString;
		return nullptr;
	default:
		return nullptr;
	}
}

bool CPulseValueFullType::ConvertValue(const void* source, const CPulseValueFullType& targetType, void* target) const
{
	// Subtypes are left unchecked in the lookup because the value is at hand and the checked
	// copies test it. On false the target is untouched.
	const PulseConversionFn conversion = FindConversion(targetType, true, nullptr);
	if (!conversion)
		return false;
	conversion(*this, source, targetType, target);
	return true;
}
