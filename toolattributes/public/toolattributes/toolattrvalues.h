// Per value type: value kind, type editor, initial default, text forms, default equality and emptiness.
#pragma once

#include <mathlib/piecewisecurve.h>
#include <mathlib/qangle.h>
#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <toolattributes/toolattrtypes.h>

#include <cstring>
#include <type_traits>

// One row of an enumeration edited through attributes.
struct ToolAttrEnumRow_t
{
	int32 m_nValue;
	const char* m_pszName;
	const char* m_pszLabel;
	const char* m_pszDescription;
};

// Specialise for an enumeration edited by name:
//   static const ToolAttrEnumRow_t* Rows(int* count);
// Enumerations without a description are edited as numbers.
template <typename E>
struct ToolAttrEnumDesc;

template <typename E>
concept ToolAttrEnumByName = std::is_enum_v<E> && requires(int* count) {
	{ ToolAttrEnumDesc<E>::Rows(count) } -> std::same_as<const ToolAttrEnumRow_t*>;
};

template <typename E>
concept ToolAttrEnumByNumber = std::is_enum_v<E> && !ToolAttrEnumByName<E>;

// A record with its own attribute table: static ToolAttrTypeName(), static GetAttributeTable(vector).
template <typename T>
concept ToolAttrRecord = requires(CUtlVector<IBaseToolAttr*>* out) {
	{ T::ToolAttrTypeName() } -> std::convertible_to<const char*>;
	T::GetAttributeTable(out);
};

template <typename T>
struct ToolAttrIsVector : std::false_type
{
};
template <typename E>
struct ToolAttrIsVector<CUtlVector<E>> : std::true_type
{
	using Element_t = E;
};

template <typename T>
struct ToolAttrChoiceValue
{
	using Type_t = T;
};
template <typename E>
struct ToolAttrChoiceValue<CUtlVector<E>>
{
	using Type_t = E;
};
template <typename E, size_t N>
struct ToolAttrChoiceValue<E[N]>
{
	using Type_t = E;
};
template <typename T>
using ToolAttrChoiceValue_t = typename ToolAttrChoiceValue<T>::Type_t;

// Scalars are read by value; records, arrays and curves by reference.
template <typename T>
inline constexpr bool ToolAttrReadByValue = !ToolAttrRecord<T> && !ToolAttrIsVector<T>::value &&
	!std::is_array_v<T> && !std::is_same_v<T, CPiecewiseCurve>;

template <typename T>
using ToolAttrGet_t = std::conditional_t<ToolAttrReadByValue<T>, T, const T&>;

// Text forms. A text that does not parse gives the type's default (zero, false, empty).
void ToolAttrFormatValue(int32 value, CUtlString* out);
void ToolAttrFormatValue(uint8 value, CUtlString* out);
void ToolAttrFormatValue(uint64 value, CUtlString* out);
void ToolAttrFormatValue(float32 value, CUtlString* out);
void ToolAttrFormatValue(bool value, CUtlString* out);
void ToolAttrFormatValue(const Vec2D<float>& value, CUtlString* out);
void ToolAttrFormatValue(const Vec3D<float>& value, CUtlString* out);
void ToolAttrFormatValue(const Vec4D<float>& value, CUtlString* out);
void ToolAttrFormatValue(const QAngle& value, CUtlString* out);
void ToolAttrFormatValue(const Color& value, CUtlString* out);
void ToolAttrFormatValue(const CUtlString& value, CUtlString* out);
void ToolAttrFormatValue(const Range_t& value, CUtlString* out);
// KeyValues3 text without header of the curve's saved form; null curve: the text of a null value.
void ToolAttrFormatValue(const CPiecewiseCurve* value, CUtlString* out);
inline void ToolAttrFormatValue(const CPiecewiseCurve& value, CUtlString* out)
{
	ToolAttrFormatValue(&value, out);
}

void ToolAttrParseValue(const char* text, int32* out);
void ToolAttrParseValue(const char* text, uint8* out); // clamped to 0 .. 255
void ToolAttrParseValue(const char* text, uint64* out);
void ToolAttrParseValue(const char* text, float32* out);
void ToolAttrParseValue(const char* text, bool* out);
void ToolAttrParseValue(const char* text, Vec2D<float>* out);
void ToolAttrParseValue(const char* text, Vec3D<float>* out);
void ToolAttrParseValue(const char* text, Vec4D<float>* out);
void ToolAttrParseValue(const char* text, QAngle* out);
void ToolAttrParseValue(const char* text, Color* out);
void ToolAttrParseValue(const char* text, CUtlString* out);
void ToolAttrParseValue(const char* text, Range_t* out);
// With or without a KeyValues3 header; a text that does not load leaves the empty (or partly loaded) curve.
void ToolAttrParseValue(const char* text, CPiecewiseCurve* out);

// Enumeration names: "" for a value outside the rows; an unknown name gives 0.
const char* ToolAttrEnumName(const ToolAttrEnumRow_t* rows, int count, int32 value);
int32 ToolAttrEnumValue(const ToolAttrEnumRow_t* rows, int count, const char* name);

template <typename E>
	requires std::is_enum_v<E>
void ToolAttrFormatValue(E value, CUtlString* out)
{
	if constexpr (ToolAttrEnumByName<E>)
	{
		int count = 0;
		const ToolAttrEnumRow_t* rows = ToolAttrEnumDesc<E>::Rows(&count);
		*out = ToolAttrEnumName(rows, count, int32(value));
	}
	else if constexpr (sizeof(E) == 1)
		ToolAttrFormatValue(int32(uint8(value)), out);
	else
		ToolAttrFormatValue(int32(value), out);
}

template <typename E>
	requires std::is_enum_v<E>
void ToolAttrParseValue(const char* text, E* out)
{
	if constexpr (ToolAttrEnumByName<E>)
	{
		int count = 0;
		const ToolAttrEnumRow_t* rows = ToolAttrEnumDesc<E>::Rows(&count);
		*out = E(ToolAttrEnumValue(rows, count, text));
	}
	else
	{
		int32 value = 0;
		ToolAttrParseValue(text, &value);
		if constexpr (sizeof(E) == 1)
			*out = E(uint8(value));
		else
			*out = E(value);
	}
}

template <typename T>
concept ToolAttrHasTextForm = requires(const T& value, T* out, CUtlString* text) {
	ToolAttrFormatValue(value, text);
	ToolAttrParseValue("", out);
};

bool ToolAttrCurvesEqual(const CPiecewiseCurve& a, const CPiecewiseCurve& b);

template <typename T>
constexpr ToolAttrValueKind_t ToolAttrKindOf()
{
	if constexpr (std::is_same_v<T, bool>)
		return TOOLATTR_VALUE_BOOL;
	else if constexpr (std::is_same_v<T, int32> || std::is_same_v<T, uint8> || ToolAttrEnumByNumber<T>)
		return TOOLATTR_VALUE_INT;
	else if constexpr (std::is_same_v<T, uint64>)
		return TOOLATTR_VALUE_UINT64;
	else if constexpr (std::is_same_v<T, float32>)
		return TOOLATTR_VALUE_FLOAT;
	else if constexpr (std::is_same_v<T, Vec3D<float>>)
		return TOOLATTR_VALUE_VECTOR;
	else if constexpr (std::is_same_v<T, Vec2D<float>>)
		return TOOLATTR_VALUE_VECTOR2;
	else if constexpr (std::is_same_v<T, Vec4D<float>>)
		return TOOLATTR_VALUE_VECTOR4;
	else if constexpr (std::is_same_v<T, QAngle>)
		return TOOLATTR_VALUE_ANGLES;
	else if constexpr (std::is_same_v<T, Color>)
		return TOOLATTR_VALUE_COLOR;
	else if constexpr (std::is_same_v<T, CUtlString> || ToolAttrEnumByName<T>)
		return TOOLATTR_VALUE_STRING;
	else if constexpr (ToolAttrIsVector<T>::value || std::is_array_v<T>)
		return TOOLATTR_VALUE_ARRAY;
	else if constexpr (ToolAttrRecord<T>)
		return TOOLATTR_VALUE_STRUCT;
	else if constexpr (std::is_same_v<T, Range_t> || std::is_same_v<T, CPiecewiseCurve>)
		return TOOLATTR_VALUE_CUSTOM;
	else
		static_assert(sizeof(T) == 0, "no value kind for this type");
}

template <typename T>
constexpr const char* ToolAttrTypeEditorOf()
{
	if constexpr (std::is_same_v<T, Range_t>)
		return "RangeEditor()";
	else if constexpr (std::is_same_v<T, CPiecewiseCurve>)
		return "CurveEditor()";
	else
		return "";
}

// The default a fresh attribute holds: zero, empty, opaque black, the inverted range, a default record.
template <typename T>
void ToolAttrInitialDefault(T* out)
{
	if constexpr (std::is_same_v<T, Color>)
		*out = Color(0, 0, 0, 255);
	else if constexpr (std::is_same_v<T, Range_t>)
		*out = Range_t{3.4028235e38f, -3.4028235e38f};
	else if constexpr (std::is_array_v<T>)
	{
		for (auto& element : *out)
			element = {};
	}
	else
		*out = T{};
}

// The equality of the default tests: exact, NaN equal to nothing; arrays compare counts, records and fixed
// arrays are always equal (their members and elements answer for themselves).
template <typename T>
bool ToolAttrDefaultEqual(const T& a, const T& b)
{
	if constexpr (std::is_same_v<T, CUtlString>)
		return std::strcmp(a.Get(), b.Get()) == 0;
	else if constexpr (std::is_same_v<T, Color>)
		return a.r() == b.r() && a.g() == b.g() && a.b() == b.b() && a.a() == b.a();
	else if constexpr (ToolAttrIsVector<T>::value)
		return a.Count() == b.Count();
	else if constexpr (std::is_array_v<T> || ToolAttrRecord<T>)
		return true;
	else if constexpr (std::is_same_v<T, CPiecewiseCurve>)
		return ToolAttrCurvesEqual(a, b);
	else
		return a == b;
}

template <typename T>
void ToolAttrCopyValue(T* to, const T& from)
{
	if constexpr (std::is_array_v<T>)
	{
		for (size_t i = 0; i < std::extent_v<T>; ++i)
			(*to)[i] = from[i];
	}
	else if (to != &from)
		*to = from;
}

template <typename T>
bool ToolAttrValueIsEmpty(const T& value)
{
	if constexpr (std::is_same_v<T, CUtlString>)
		return value.IsEmpty();
	else if constexpr (ToolAttrIsVector<T>::value)
		return value.Count() == 0;
	else if constexpr (std::is_same_v<T, CPiecewiseCurve>)
		return value.m_spline.Count() == 0;
	else
		return false;
}
