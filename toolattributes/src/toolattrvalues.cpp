// Text forms of attribute values: "%d", "%g", blank-separated components, "1"/"0", names of enumerations and the
// KeyValues3 text of curves.
#include <toolattributes/toolattrvalues.h>

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/bufferstring.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_text.h>

#include <charconv>
#include <cstdio>
#include <initializer_list>

namespace
{
// Parse flags of the numeric and vector forms, and of bools.
constexpr int PARSE_FLAGS_VALUE = 2;
constexpr int PARSE_FLAGS_BOOL = 0x42;

// Text beyond 127 characters is cut off, so this suits only short forms with a bounded length.
template <typename... Args>
void Format(CUtlString* out, const char* format, Args... args)
{
	char text[128];
	std::snprintf(text, sizeof(text), format, args...);
	*out = text;
}

// "%g" of each value widened to double, separated by single blanks, in the C locale's form whatever numeric locale
// the process runs under (the formatted print would write a decimal comma there, which no parser reads back):
// to_chars in general form with six digits is that form.
void FormatFloats(CUtlString* out, std::initializer_list<float32> values)
{
	// Ample for the four values that the largest caller passes: six significant digits take at
	// most 12 characters each, as in "-1.23457e+38", so four of them with three blanks need 51.
	char text[128];
	char* p = text;
	char* const end = text + sizeof(text);
	for (float32 value : values)
	{
		if (p != text)
			*p++ = ' ';
		// to_chars writes no terminating zero and returns the end of what it wrote. That end
		// becomes the next start, and the text is handed over below by its length.
		p = std::to_chars(p, end, double(value), std::chars_format::general, 6).ptr;
	}
	out->Set(text, int(p - text));
}

// The decimal text "%d", "%u" and "%llu" give, written by hand: a save reads every enumeration and integer that has
// no typed face of the stored kind as text, and the formatted print was nearly all of that.
void FormatDecimal(uint64 magnitude, bool negative, CUtlString* out)
{
	// The largest uint64 has 20 digits, so 24 characters leave room for the sign.
	char text[24];
	char* end = text + sizeof(text);
	// Division yields the lowest digit first, so the text grows backwards from the end of the
	// buffer. For magnitude 42 and negative, '2' is stored, then '4' before it, then '-', giving
	// "-42".
	char* p = end;
	// The body runs once before the test, so that 0 gives "0" and not an empty text.
	do
	{
		*--p = char('0' + magnitude % 10);
		magnitude /= 10;
	} while (magnitude);
	if (negative)
		*--p = '-';
	out->Set(p, int(end - p));
}
} // namespace

void ToolAttrFormatValue(int32 value, CUtlString* out)
{
	// The magnitude in 64 bits, so the most negative value needs no special case.
	FormatDecimal(value < 0 ? uint64(-int64(value)) : uint64(value), value < 0, out);
}
// Widening to a number keeps the byte from being taken as a character: 65 gives "65", not "A".
void ToolAttrFormatValue(uint8 value, CUtlString* out)
{
	FormatDecimal(value, false, out);
}
void ToolAttrFormatValue(uint64 value, CUtlString* out)
{
	FormatDecimal(value, false, out);
}
void ToolAttrFormatValue(float32 value, CUtlString* out)
{
	FormatFloats(out, {value});
}
void ToolAttrFormatValue(bool value, CUtlString* out)
{
	*out = value ? "1" : "0";
}
void ToolAttrFormatValue(const Vec2D<float>& value, CUtlString* out)
{
	FormatFloats(out, {value.x, value.y});
}
void ToolAttrFormatValue(const Vec3D<float>& value, CUtlString* out)
{
	FormatFloats(out, {value.x, value.y, value.z});
}
void ToolAttrFormatValue(const Vec4D<float>& value, CUtlString* out)
{
	FormatFloats(out, {value.x, value.y, value.z, value.w});
}
void ToolAttrFormatValue(const QAngle& value, CUtlString* out)
{
	FormatFloats(out, {value.x, value.y, value.z});
}
void ToolAttrFormatValue(const Color& value, CUtlString* out)
{
	Format(out, "%d %d %d %d", value.r(), value.g(), value.b(), value.a());
}
void ToolAttrFormatValue(const CUtlString& value, CUtlString* out)
{
	*out = value;
}
void ToolAttrFormatValue(const Range_t& value, CUtlString* out)
{
	FormatFloats(out, {value.m_flMin, value.m_flMax});
}

// A null curve and a failed save both end as the text of a null KeyValues3 value, so the output is
// written in either case.
void ToolAttrFormatValue(const CPiecewiseCurve* value, CUtlString* out)
{
	KeyValues3 kv;
	if (value)
	{
		CKV3TransferSaveContext context;
		if (context.PrepareClassTable(&kv, CKV3TransferSaveContext::CLASS_KIND_PLAIN, "CPiecewiseCurve"))
		{
			context.PushValue(&kv);
			// The depth check guards only the save. The pop below runs either way, so that each
			// push has its pop.
			if (context.CheckDepth())
				value->SaveToKV3(&kv);
			context.PopValue();
			// Drops a partly written table, so that a failed save does not leave half a curve in
			// the text.
			if (!context.IsOk())
				kv.SetToNull();
		}
	}
	CUtlString error;
	*out = "";
	SaveKV3Text_NoHeader(&kv, &error, out, 0);
}

void ToolAttrParseValue(const char* text, int32* out)
{
	*out = Z_StringToInt32(text, 0, nullptr, nullptr, PARSE_FLAGS_VALUE);
}
// Reads in 64 bits and clamps before narrowing: "300" gives 255 and "-5" gives 0, where a plain
// cast would wrap 300 to 44.
void ToolAttrParseValue(const char* text, uint8* out)
{
	const int64 value = Z_StringToInt64(text, 0, nullptr, nullptr, PARSE_FLAGS_VALUE);
	*out = uint8(value < 0 ? 0 : value > 255 ? 255 : value);
}
void ToolAttrParseValue(const char* text, uint64* out)
{
	*out = Z_StringToUint64(text, 0, nullptr, nullptr, PARSE_FLAGS_VALUE);
}
void ToolAttrParseValue(const char* text, float32* out)
{
	*out = float32(Z_StringToFloat64(text, 0.0, nullptr, nullptr, PARSE_FLAGS_VALUE));
}
void ToolAttrParseValue(const char* text, bool* out)
{
	*out = Z_StringToBool(text, false, nullptr, nullptr, PARSE_FLAGS_BOOL);
}
void ToolAttrParseValue(const char* text, Vec2D<float>* out)
{
	*out = Z_StringToVector2D(text, Vec2D<float>{}, nullptr, nullptr, PARSE_FLAGS_VALUE);
}
void ToolAttrParseValue(const char* text, Vec3D<float>* out)
{
	*out = Z_StringToVector(text, Vec3D<float>{}, nullptr, nullptr, PARSE_FLAGS_VALUE);
}
void ToolAttrParseValue(const char* text, Vec4D<float>* out)
{
	*out = Z_StringToVector4D(text, Vec4D<float>{}, nullptr, nullptr, PARSE_FLAGS_VALUE);
}
void ToolAttrParseValue(const char* text, QAngle* out)
{
	*out = Z_StringToQAngle(text, QAngle{}, nullptr, nullptr, PARSE_FLAGS_VALUE);
}
void ToolAttrParseValue(const char* text, Color* out)
{
	*out = Z_StringToColor(text, Color(0, 0, 0, 0), nullptr, nullptr, PARSE_FLAGS_VALUE);
}
void ToolAttrParseValue(const char* text, CUtlString* out)
{
	*out = text ? text : "";
}
// A range shares the two-component vector form: "1 2" gives min 1 and max 2. The bounds are
// neither sorted nor checked against each other.
void ToolAttrParseValue(const char* text, Range_t* out)
{
	const Vec2D<float> pair = Z_StringToVector2D(text, Vec2D<float>{}, nullptr, nullptr, PARSE_FLAGS_VALUE);
	*out = Range_t{pair.x, pair.y};
}

// Accepts KeyValues3 text with or without its header. The output is reset first, so null or
// unreadable text leaves a default-made curve and not the caller's old one.
void ToolAttrParseValue(const char* text, CPiecewiseCurve* out)
{
	*out = CPiecewiseCurve();
	if (!text)
		return;
	KeyValues3 kv;
	CUtlString error;
	// Blanks are skipped only to test for the header mark; both loaders still get the text from
	// its beginning.
	const char* start = text;
	while (*start == ' ' || *start == '\t' || *start == '\r' || *start == '\n')
		++start;
	bool loaded = false;
	if (LooksLikeKV3TextData(text) && std::strncmp(start, "<!--", 4) == 0)
		loaded = LoadKV3(&kv, &error, text, int(std::strlen(text)));
	if (!loaded)
	{
		// Clears whatever a failed load with header may have left before the text is tried again
		// without one.
		kv.SetToNull();
		loaded = LoadKV3Text_NoHeader(&kv, &error, text);
	}
	if (!loaded)
		return;
	CKV3TransferLoadContext context;
	context.PushValue(&kv);
	// Text that loads but is no table, such as a lone number, leaves the default-made curve
	// without a warning.
	if (context.CheckDepth() && kv.GetType() == KV3_TYPE_TABLE)
		out->LoadFromKV3(&kv);
	context.PopValue();
	if (!context.IsOk())
		Log_Warning(LOG_GENERAL, "LoadKV3ObjectInPlace error: %s\n", context.GetErrorText().Get());
}

// The first row with the value wins. The result is the row's own pointer, so it lives as long as
// the rows do, and an unlisted value gives "" rather than null.
const char* ToolAttrEnumName(const ToolAttrEnumRow_t* rows, int count, int32 value)
{
	for (int i = 0; i < count; ++i)
	{
		if (rows[i].m_nValue == value)
			return rows[i].m_pszName;
	}
	return "";
}

// Matches without regard to case, and a null name is searched as "". An unlisted name gives 0,
// which a caller cannot tell from a row whose value is 0.
int32 ToolAttrEnumValue(const ToolAttrEnumRow_t* rows, int count, const char* name)
{
	for (int i = 0; i < count; ++i)
	{
		if (Z_stricmp_fast(rows[i].m_pszName, name ? name : "") == 0)
			return rows[i].m_nValue;
	}
	return 0;
}

// Compares exactly, without tolerance, so a NaN in a point makes a curve unequal even to itself.
// The counts must be compared first, because the loops index both curves by the counts of the
// first.
bool ToolAttrCurvesEqual(const CPiecewiseCurve& a, const CPiecewiseCurve& b)
{
	if (a.m_spline.Count() != b.m_spline.Count() || a.m_tangents.Count() != b.m_tangents.Count())
		return false;
	if (!(a.m_vDomainMins == b.m_vDomainMins) || !(a.m_vDomainMaxs == b.m_vDomainMaxs))
		return false;
	for (int i = 0; i < a.m_spline.Count(); ++i)
	{
		const PiecewiseCurvePoint_t& p = a.m_spline[i];
		const PiecewiseCurvePoint_t& q = b.m_spline[i];
		if (!(p.x == q.x && p.y == q.y && p.m_flSlopeIncoming == q.m_flSlopeIncoming &&
				p.m_flSlopeOutgoing == q.m_flSlopeOutgoing))
			return false;
	}
	for (int i = 0; i < a.m_tangents.Count(); ++i)
	{
		if (a.m_tangents[i].m_nIncomingTangent != b.m_tangents[i].m_nIncomingTangent ||
			a.m_tangents[i].m_nOutgoingTangent != b.m_tangents[i].m_nOutgoingTangent)
			return false;
	}
	return true;
}
