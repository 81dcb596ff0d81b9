// Value-type table of console variables.
#include <plinth0/convartypes.h>

#include <plinth0/bufferstring.h>
#include <plinth0/icvar.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/utlstring.h>

#include <cstring>
#include <new>

namespace
{
// Parsers report through level 2 with no listener, as the declaring code expects; failures only return false.
constexpr int kParseFlags = 2;

// Copies the bytes out, so p needs no particular alignment and need not point at a real T.
template <typename T> T Load(const void* p)
{
	T v;
	std::memcpy(&v, p, sizeof(T));
	return v;
}
template <typename T> void Store(void* p, T v)
{
	std::memcpy(p, &v, sizeof(T));
}

// Fills the constructor slot for plain values. It does not clear the storage, which holds no
// meaningful value until one is copied or parsed into it.
void ConstructNothing(void*) {}
void DestroyNothing(void*) {}

template <int N> void CopyBytes(void* dst, const void* src)
{
	// memmove keeps this valid when both pointers name the same value.
	std::memmove(dst, src, N);
}

// Compares as T, so two floating-point NaN values differ even when their bytes match.
template <typename T> bool EqualExact(const void* a, const void* b)
{
	return Load<T>(a) == Load<T>(b);
}

// A null limit means no limit on that side. The maximum is applied last and wins if the two cross:
// 5 with minimum 10 and maximum 3 becomes 10, then 3. A NaN value passes unchanged, as its
// comparisons are false.
template <typename T> void ClampScalar(void* value, const void* minValue, const void* maxValue)
{
	T v = Load<T>(value);
	if (minValue && v < Load<T>(minValue))
		v = Load<T>(minValue);
	if (maxValue && Load<T>(maxValue) < v)
		v = Load<T>(maxValue);
	Store<T>(value, v);
}

// Holds each component to the component at the same position in the limits, which share the
// value's layout. For the third float the offset is 8 in all three blocks.
template <int N> void ClampFloats(void* value, const void* minValue, const void* maxValue)
{
	for (int i = 0; i < N; ++i)
	{
		const int offset = i * static_cast<int>(sizeof(float));
		ClampScalar<float>(static_cast<uint8*>(value) + offset, minValue ? static_cast<const uint8*>(minValue) + offset : nullptr,
		                   maxValue ? static_cast<const uint8*>(maxValue) + offset : nullptr);
	}
}

// For bool and string, where limits have no effect.
void ClampNothing(void*, const void*, const void*) {}

// Compares numbers rather than bytes, so 0.0 equals -0.0, and a NaN component makes the values
// unequal.
template <int N> bool EqualFloats(const void* a, const void* b)
{
	for (int i = 0; i < N; ++i)
		if (!(Load<float>(static_cast<const uint8*>(a) + 4 * i) == Load<float>(static_cast<const uint8*>(b) + 4 * i)))
			return false;
	return true;
}

// bool
void FormatBool(const void* v, CBufferString& out)
{
	// Read as a byte, so whatever is nonzero prints as "true" without loading an invalid bool.
	out.Append(Load<uint8>(v) ? "true" : "false");
}
bool ParseBool(const char* text, void* v)
{
	bool ok = false;
	// The words too: the value is formatted as "true"/"false", and that text must read back.
	const bool b = Z_StringToBool(text, false, &ok, nullptr, kParseFlags | PARSE_BOOL_WORDS);
	// On failure the old value stays in place; the other fallible parsers here keep the same rule.
	if (ok)
		Store<bool>(v, b);
	return ok;
}

// integers
void FormatI16(const void* v, CBufferString& out)
{
	out.AppendFormat("%d", static_cast<int>(Load<int16>(v)));
}
void FormatU16(const void* v, CBufferString& out)
{
	out.AppendFormat("%u", static_cast<unsigned>(Load<uint16>(v)));
}
void FormatI32(const void* v, CBufferString& out)
{
	out.AppendFormat("%d", Load<int32>(v));
}
void FormatU32(const void* v, CBufferString& out)
{
	out.AppendFormat("%u", Load<uint32>(v));
}
void FormatI64(const void* v, CBufferString& out)
{
	out.AppendFormat("%lld", static_cast<long long>(Load<int64>(v)));
}
void FormatU64(const void* v, CBufferString& out)
{
	out.AppendFormat("%llu", static_cast<unsigned long long>(Load<uint64>(v)));
}
void FormatF32(const void* v, CBufferString& out)
{
	// Writes six digits after the point, so 0.0000001 comes out as 0.000000.
	out.AppendFormat("%f", static_cast<double>(Load<float>(v)));
}
void FormatF64(const void* v, CBufferString& out)
{
	out.AppendFormat("%lf", Load<double>(v));
}

// The parser is a template argument, so each instance is an ordinary function that fits the type
// table. The zero passed as fallback is not stored, because only a parse that sets ok reaches
// Store.
template <typename T, T (*Parser)(const char*, T, bool*, IErrorListener*, int)> bool ParseWith(const char* text, void* v)
{
	bool ok = false;
	const T parsed = Parser(text, T(0), &ok, nullptr, kParseFlags);
	if (ok)
		Store<T>(v, parsed);
	return ok;
}

// string: the value is a CUtlString constructed in place
void ConstructString(void* v)
{
	::new (v) CUtlString();
}
// Ends the string's life but leaves the storage itself to its owner. Copy, format, compare and
// parse all need ConstructString to have run on it first.
void DestroyString(void* v)
{
	static_cast<CUtlString*>(v)->~CUtlString();
}
// Assigns through Set instead of copying bytes, so dst must already hold a constructed string.
void CopyString(void* dst, const void* src)
{
	static_cast<CUtlString*>(dst)->Set(static_cast<const CUtlString*>(src)->Get());
}
void FormatString(const void* v, CBufferString& out)
{
	out.Append(static_cast<const CUtlString*>(v)->Get());
}
// Uses a case-insensitive comparison, so texts differing only in letter case count as equal.
bool EqualString(const void* a, const void* b)
{
	return static_cast<const CUtlString*>(a)->IsEqual_FastCaseInsensitive(*static_cast<const CUtlString*>(b));
}
// Accepts every text, with null stored as an empty string.
bool ParseString(const char* text, void* v)
{
	static_cast<CUtlString*>(v)->Set(text ? text : "");
	return true;
}

// color
void ConstructColor(void* v)
{
	// All four bytes become zero, alpha included, which differs from the table's default text "0 0
	// 0 255".
	std::memset(v, 0, 4);
}
void FormatColor(const void* v, CBufferString& out)
{
	const uint8* c = static_cast<const uint8*>(v);
	// Full alpha is left out: 255, 0, 0 with alpha 255 prints "255 0 0", with alpha 128 "255 0 0
	// 128".
	if (c[3] == 255)
		out.AppendFormat("%d %d %d", c[0], c[1], c[2]);
	else
		out.AppendFormat("%d %d %d %d", c[0], c[1], c[2], c[3]);
}
// Limits each channel by itself, alpha included, against the same byte of the limits.
void ClampColor(void* value, const void* minValue, const void* maxValue)
{
	for (int i = 0; i < 4; ++i)
		ClampScalar<uint8>(static_cast<uint8*>(value) + i, minValue ? static_cast<const uint8*>(minValue) + i : nullptr,
		                   maxValue ? static_cast<const uint8*>(maxValue) + i : nullptr);
}
bool ParseColor(const char* text, void* v)
{
	bool ok = false;
	const Color c = Z_StringToColor(text, Color(0, 0, 0, 0), &ok, nullptr, kParseFlags);
	if (ok)
	{
		// Stored in the order red, green, blue, alpha, which FormatColor relies on when it indexes
		// the bytes.
		const uint8 bytes[4] = {static_cast<uint8>(c.r()), static_cast<uint8>(c.g()), static_cast<uint8>(c.b()),
		                        static_cast<uint8>(c.a())};
		std::memcpy(v, bytes, 4);
	}
	return ok;
}

// float vectors and angles
template <int N> void FormatFloats(const void* v, CBufferString& out)
{
	// The space goes before every component but the first, so 1 and 2 give "1.000000 2.000000"
	// with nothing trailing.
	for (int i = 0; i < N; ++i)
		out.AppendFormat(i ? " %f" : "%f", static_cast<double>(Load<float>(static_cast<const uint8*>(v) + 4 * i)));
}
// Packed floats in the value's own layout; the vector parsers name the kind of value in their reports.
template <int N> struct Floats_t
{
	// Nothing but the floats, so its size equals that of the value and can be copied straight into
	// it.
	float m_Values[N];
};
template <int N, Floats_t<N> (*Parser)(const char*, const Floats_t<N>&, bool*, IErrorListener*, int)>
bool ParseFloats(const char* text, void* v)
{
	bool ok = false;
	// Parsed into a local first, so a text that fails partway cannot leave a half-written vector.
	const Floats_t<N> parsed = Parser(text, Floats_t<N>{}, &ok, nullptr, kParseFlags);
	if (ok)
		std::memcpy(v, parsed.m_Values, sizeof(parsed.m_Values));
	return ok;
}

// Placeholders: what a handle reads before its variable is registered. Zeroed storage, never written.
alignas(16) CVValue_t s_ZeroBlock = {};
constexpr const char* kPlaceholderHelp = "This convar is being accessed prior to ConVar_Register being called";

ConVarData MakePlaceholder(int16 type)
{
	ConVarData d{};
	d.m_pszName = "<undefined>";
	d.m_pDefaultValue = &s_ZeroBlock;
	d.m_pMinValue = nullptr;
	d.m_pMaxValue = nullptr;
	d.m_pszHelpString = kPlaceholderHelp;
	d.m_eVarType = type;
	d.m_nFlags = FCVAR_REFERENCE;
	return d;
}

// Indexed by type number, with one extra slot at the end, typed -1, for numbers outside the range.
// A new type needs its entry before that last slot, or GetConVarPlaceholder would hand out the
// wrong one.
ConVarData s_Placeholders[EConVarType_MAX + 1] = {
    MakePlaceholder(0),  MakePlaceholder(1),  MakePlaceholder(2),  MakePlaceholder(3),
    MakePlaceholder(4),  MakePlaceholder(5),  MakePlaceholder(6),  MakePlaceholder(7),
    MakePlaceholder(8),  MakePlaceholder(9),  MakePlaceholder(10), MakePlaceholder(11),
    MakePlaceholder(12), MakePlaceholder(13), MakePlaceholder(14), MakePlaceholder(-1),
};

// One row per type, at the index equal to its type number, so rows must not be reordered. After
// the name, byte size, a flag and the default text come the functions to construct, copy, destroy,
// format, compare, clamp and parse, then the placeholder of the same index. The size must agree
// with the copy function: vector3 has 12 bytes and uses CopyBytes<12>. Color compares its four
// bytes as one uint32, while vectors compare float by float.
const ConVarTypeInfo_t s_TypeInfo[EConVarType_MAX] = {
    {"bool", 1, true, "false", ConstructNothing, CopyBytes<1>, DestroyNothing, FormatBool, EqualExact<uint8>,
     ClampNothing, ParseBool, &s_Placeholders[0]},
    {"int16", 2, true, "0", ConstructNothing, CopyBytes<2>, DestroyNothing, FormatI16, EqualExact<int16>,
     ClampScalar<int16>, ParseWith<int16, Z_StringToInt16>, &s_Placeholders[1]},
    {"uint16", 2, true, "0", ConstructNothing, CopyBytes<2>, DestroyNothing, FormatU16, EqualExact<uint16>,
     ClampScalar<uint16>, ParseWith<uint16, Z_StringToUint16>, &s_Placeholders[2]},
    {"int32", 4, true, "0", ConstructNothing, CopyBytes<4>, DestroyNothing, FormatI32, EqualExact<int32>,
     ClampScalar<int32>, ParseWith<int32, Z_StringToInt32>, &s_Placeholders[3]},
    {"uint32", 4, true, "0", ConstructNothing, CopyBytes<4>, DestroyNothing, FormatU32, EqualExact<uint32>,
     ClampScalar<uint32>, ParseWith<uint32, Z_StringToUint32>, &s_Placeholders[4]},
    {"int64", 8, true, "0", ConstructNothing, CopyBytes<8>, DestroyNothing, FormatI64, EqualExact<int64>,
     ClampScalar<int64>, ParseWith<int64, Z_StringToInt64>, &s_Placeholders[5]},
    {"uint64", 8, true, "0", ConstructNothing, CopyBytes<8>, DestroyNothing, FormatU64, EqualExact<uint64>,
     ClampScalar<uint64>, ParseWith<uint64, Z_StringToUint64>, &s_Placeholders[6]},
    {"float32", 4, true, "0", ConstructNothing, CopyBytes<4>, DestroyNothing, FormatF32, EqualFloats<1>,
     ClampScalar<float>, ParseWith<float32, Z_StringToFloat32>, &s_Placeholders[7]},
    {"float64", 8, true, "0", ConstructNothing, CopyBytes<8>, DestroyNothing, FormatF64, EqualExact<double>,
     ClampScalar<double>, ParseWith<float64, Z_StringToFloat64>, &s_Placeholders[8]},
    {"string", 8, false, "", ConstructString, CopyString, DestroyString, FormatString, EqualString, ClampNothing,
     ParseString, &s_Placeholders[9]},
    {"color", 4, false, "0 0 0 255", ConstructColor, CopyBytes<4>, DestroyNothing, FormatColor, EqualExact<uint32>,
     ClampColor, ParseColor, &s_Placeholders[10]},
    {"vector2", 8, false, "0 0", ConstructNothing, CopyBytes<8>, DestroyNothing, FormatFloats<2>, EqualFloats<2>,
     ClampFloats<2>, ParseFloats<2, Z_StringToVector2D<Floats_t<2>>>, &s_Placeholders[11]},
    {"vector3", 12, false, "0 0 0", ConstructNothing, CopyBytes<12>, DestroyNothing, FormatFloats<3>,
     EqualFloats<3>, ClampFloats<3>, ParseFloats<3, Z_StringToVector<Floats_t<3>>>, &s_Placeholders[12]},
    {"vector4", 16, false, "0 0 0 0", ConstructNothing, CopyBytes<16>, DestroyNothing, FormatFloats<4>,
     EqualFloats<4>, ClampFloats<4>, ParseFloats<4, Z_StringToVector4D<Floats_t<4>>>, &s_Placeholders[13]},
    {"qangle", 12, false, "0 0 0", ConstructNothing, CopyBytes<12>, DestroyNothing, FormatFloats<3>,
     EqualFloats<3>, ClampFloats<3>, ParseFloats<3, Z_StringToQAngle<Floats_t<3>>>, &s_Placeholders[14]},
};
} // namespace

// Returns null for a number outside the table, so callers must check before using the row.
const ConVarTypeInfo_t* GetConVarTypeInfo(int type)
{
	return type >= 0 && type < EConVarType_MAX ? &s_TypeInfo[type] : nullptr;
}

// Unlike GetConVarTypeInfo, this gives a usable pointer for every number: -1 or EConVarType_MAX
// lands on the extra last slot. The entries are shared by all callers.
ConVarData* GetConVarPlaceholder(int type)
{
	return type >= 0 && type < EConVarType_MAX ? &s_Placeholders[type] : &s_Placeholders[EConVarType_MAX];
}
