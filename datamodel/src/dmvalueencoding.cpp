/*
 * Writes attribute values to a buffer and reads them back, each type in a text and a binary form
 * chosen by the buffer's mode. Serialize and Unserialize overloads form pairs, so a change to one
 * side's layout needs the same change on the other. Vector types share the float list helpers, and
 * the array templates call the single-value overloads for each entry unless the type can be copied
 * as one block. Failure is reported as false, and a failed read may already have moved the buffer
 * or changed its output. String conversion and array separator are settings shared by all calls.
 */
#include <datamodel/datamodel.h>
#include <datamodel/dmvalueencoding.h>

#include <plinth0/utlbuffer.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Neither pointer is owned or copied, so what it points to must outlive its use here. With a null
// separator none is written.
CUtlCharConversion* s_pStringConversion = nullptr;
const char* s_pArraySeparator = nullptr;

bool PutFloatText(CUtlBuffer& buf, float value)
{
	// Ample for any finite float: the largest has 39 digits before the point, to which come a
	// sign, the point, ten decimals and the closing zero.
	char text[256];
	FormatDmFloat(value, text, sizeof(text));
	buf.PutString(text);
	return buf.IsValid();
}

// In text, blanks stand between the numbers but not after the last, so the caller decides what
// follows the list.
template <int N>
bool PutFloatList(CUtlBuffer& buf, const float* values)
{
	if (!buf.IsText())
	{
		for (int i = 0; i < N; ++i)
			buf.PutFloat(values[i]);
		return buf.IsValid();
	}
	for (int i = 0; i < N; ++i)
	{
		if (i > 0)
			buf.PutChar(' ');
		PutFloatText(buf, values[i]);
	}
	return buf.IsValid();
}

template <int N>
bool GetFloatList(CUtlBuffer& buf, float* values)
{
	if (!buf.IsText())
	{
		for (int i = 0; i < N; ++i)
			values[i] = buf.GetFloat();
		return buf.IsValid();
	}
	int n = 0;
	// Scanf needs a fixed format for each length. An N without a case leaves n at 0 and the read
	// fails, so a new length needs a line here.
	switch (N)
	{
	case 2: n = buf.Scanf("%f %f", &values[0], &values[1]); break;
	case 3: n = buf.Scanf("%f %f %f", &values[0], &values[1], &values[2]); break;
	case 4: n = buf.Scanf("%f %f %f %f", &values[0], &values[1], &values[2], &values[3]); break;
	default: break;
	}
	return n == N && buf.IsValid();
}

bool IsHexDigit(char c)
{
	return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Only for characters that IsHexDigit accepts; whatever else comes in falls through to the
// upper-case line. 'f' gives 15 and 'C' gives 12.
int HexValue(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	return c - 'A' + 10;
}

// Pairs of hex digits ahead, white space allowed between pairs; *pEnd gets the position after the last pair.
int CountHexPairs(CUtlBuffer& buf, int* pEnd)
{
	// The position is remembered and restored at the end, so this only looks ahead: the caller can
	// size its block first and then read the same text.
	const int start = buf.TellGet();
	int count = 0;
	*pEnd = start;
	for (;;)
	{
		buf.EatWhiteSpace();
		const char* p = static_cast<const char*>(buf.PeekGet(2));
		// Fewer than two characters left also ends the count, so a single digit at the end is left
		// out: "AB CDE" gives 2, with *pEnd just after the D.
		if (!p || !IsHexDigit(p[0]) || !IsHexDigit(p[1]))
			break;
		buf.SeekGet(CUtlBuffer::SEEK_CURRENT, 2);
		++count;
		*pEnd = buf.TellGet();
	}
	buf.SeekGet(CUtlBuffer::SEEK_HEAD, start);
	return count;
}

// The fewest bytes one entry can take in binary, by which UnserializeArray bounds a count. A value
// too large would refuse good arrays, and 0 would divide by zero. Strings need at least their
// closing zero, binary blocks their 4-byte length.
int MinimumBinarySize(int typeId)
{
	switch (typeId)
	{
	case AT_BOOL:
	case AT_UINT8:
	case AT_STRING:
		return 1;
	case AT_COLOR:
	case AT_INT:
	case AT_FLOAT:
	case AT_TIME:
	case AT_ELEMENT:
	case AT_VOID:
		return 4;
	case AT_VECTOR2:
	case AT_UINT64:
		return 8;
	case AT_VECTOR3:
	case AT_QANGLE:
		return 12;
	case AT_VECTOR4:
	case AT_QUATERNION:
		return 16;
	case AT_VMATRIX:
		return 64;
	default:
		return 1;
	}
}
} // namespace

void SetStringCharConversion(CUtlCharConversion* pConversion)
{
	s_pStringConversion = pConversion;
}
CUtlCharConversion* GetStringCharConversion()
{
	return s_pStringConversion;
}
void SetArrayValueSeparator(const char* separator)
{
	s_pArraySeparator = separator;
}
const char* GetArrayValueSeparator()
{
	return s_pArraySeparator;
}

// Writes ten decimals and then strips what carries no information: 0.5 goes from 0.5000000000 to
// 0.5, and 2 from 2.0000000000 to 2. Values too small for ten decimals come out as 0 or -0.
void FormatDmFloat(float value, char* out, int size)
{
	if (size <= 0)
		return;
	// to_chars with a precision formats exactly as printf does, without parsing a format string every call.
	int len = -1;
	if (std::isfinite(value))
	{
		// One byte is kept back because to_chars writes no closing zero.
		const auto result = std::to_chars(out, out + size - 1, static_cast<double>(value), std::chars_format::fixed, 10);
		if (result.ec == std::errc())
		{
			*result.ptr = 0;
			len = static_cast<int>(result.ptr - out);
		}
	}
	// Reached for infinities and NaN, and when the number didn't fit. snprintf cuts the text to
	// the size, hence the length is measured rather than taken from its result.
	if (len < 0)
	{
		std::snprintf(out, static_cast<size_t>(size), "%.10f", static_cast<double>(value));
		len = static_cast<int>(std::strlen(out));
	}
	// With all the decimals present the loop stops at the point at the latest, so zeros of the
	// whole part survive: 100.0000000000 becomes 100.
	while (len > 0 && out[len - 1] == '0')
		out[--len] = 0;
	if (len > 0 && out[len - 1] == '.')
		out[--len] = 0;
}

bool Serialize(CUtlBuffer& buf, bool value)
{
	if (buf.IsText())
		buf.Printf("%d", value ? 1 : 0);
	else
		buf.PutUnsignedChar(value ? 1 : 0);
	return buf.IsValid();
}

bool Serialize(CUtlBuffer& buf, int value)
{
	if (buf.IsText())
		buf.Printf("%d", value);
	else
		buf.PutInt(value);
	return buf.IsValid();
}

bool Serialize(CUtlBuffer& buf, float value)
{
	if (buf.IsText())
		return PutFloatText(buf, value);
	buf.PutFloat(value);
	return buf.IsValid();
}

bool Serialize(CUtlBuffer& buf, uint8 value)
{
	if (buf.IsText())
		buf.Printf("%hu", static_cast<unsigned short>(value));
	else
		buf.PutUnsignedChar(value);
	return buf.IsValid();
}

// Text is hexadecimal with a prefix, so 255 is written as 0xff.
bool Serialize(CUtlBuffer& buf, uint64 value)
{
	if (buf.IsText())
		buf.Printf("0x%llx", static_cast<unsigned long long>(value));
	else
		buf.PutUint64(value);
	return buf.IsValid();
}

bool Serialize(CUtlBuffer& buf, DmeTime_t value)
{
	// Time is counted in tenths of a millisecond, so four decimals of a second show every tick:
	// 12345 is written as 1.2345.
	if (buf.IsText())
		buf.Printf("%.04f", value.GetTenthsOfMS() / 10000.0);
	else
		buf.PutInt(value.GetTenthsOfMS());
	return buf.IsValid();
}

bool Serialize(CUtlBuffer& buf, const Color& value)
{
	if (buf.IsText())
		buf.Printf("%d %d %d %d", value.r(), value.g(), value.b(), value.a());
	else
	{
		// One byte per channel, in the order in which the reader takes them.
		buf.PutUnsignedChar(static_cast<uint8>(value.r()));
		buf.PutUnsignedChar(static_cast<uint8>(value.g()));
		buf.PutUnsignedChar(static_cast<uint8>(value.b()));
		buf.PutUnsignedChar(static_cast<uint8>(value.a()));
	}
	return buf.IsValid();
}

bool Serialize(CUtlBuffer& buf, const Vec2D<float>& value)
{
	const float v[2] = {value.x, value.y};
	return PutFloatList<2>(buf, v);
}

bool Serialize(CUtlBuffer& buf, const Vec3D<float>& value)
{
	const float v[3] = {value.x, value.y, value.z};
	return PutFloatList<3>(buf, v);
}

bool Serialize(CUtlBuffer& buf, const Vec4D<float>& value)
{
	const float v[4] = {value.x, value.y, value.z, value.w};
	return PutFloatList<4>(buf, v);
}

// Goes through the three-float form, so angles and vectors look the same in a buffer and only the
// attribute's type tells them apart.
bool Serialize(CUtlBuffer& buf, const QAngle& value)
{
	return Serialize(buf, Vec3D<float>(value.x, value.y, value.z));
}

bool Serialize(CUtlBuffer& buf, const QuaternionStorage& value)
{
	return Serialize(buf, Vec4D<float>(value.x, value.y, value.z, value.w));
}

bool Serialize(CUtlBuffer& buf, const VMatrix& value)
{
	if (!buf.IsText())
	{
		// Sixteen floats of 4 bytes, copied as they lie in memory; the reader copies them back the
		// same way.
		buf.Put(value.Base(), 64);
		return buf.IsValid();
	}
	for (int row = 0; row < 4; ++row)
	{
		buf.PutChar('\n');
		PutFloatList<4>(buf, value.m[row]);
	}
	buf.PutChar('\n');
	return buf.IsValid();
}

bool Serialize(CUtlBuffer& buf, const CUtlBinaryBlock& value)
{
	const unsigned char* p = static_cast<const unsigned char*>(value.Get());
	if (!buf.IsText())
	{
		buf.PutInt(value.Length());
		if (value.Length() > 0)
			buf.Put(p, value.Length());
		return buf.IsValid();
	}
	static const char s_Hex[] = "0123456789ABCDEF";
	for (int i = 0; i < value.Length(); ++i)
	{
		// Starts a new line before every 40 bytes, that is 80 digits, and also before the first.
		// An empty block therefore consists of the last line break alone.
		if (i % 40 == 0)
			buf.PutChar('\n');
		buf.PutChar(s_Hex[p[i] >> 4]);
		buf.PutChar(s_Hex[p[i] & 15]);
	}
	buf.PutChar('\n');
	return buf.IsValid();
}

bool Serialize(CUtlBuffer& buf, const char* text)
{
	// A null text is written like an empty string. Reading it back takes the same conversion that
	// was set here.
	buf.PutDelimitedString(s_pStringConversion, text ? text : "");
	return buf.IsValid();
}

bool Serialize(CUtlBuffer& buf, CUtlSymbolLarge value)
{
	return Serialize(buf, value.String());
}

bool Serialize(CUtlBuffer& buf, DmElementHandle_t value)
{
	return Serialize(buf, static_cast<int>(value));
}

bool Unserialize(CUtlBuffer& buf, bool& value)
{
	if (buf.IsText())
	{
		int v = 0;
		if (buf.Scanf("%d", &v) != 1)
			return false;
		// Any number other than 0 counts as true. When no number is found, the caller's value
		// stays as it was.
		value = v != 0;
		return buf.IsValid();
	}
	value = buf.GetUnsignedChar() != 0;
	return buf.IsValid();
}

bool Unserialize(CUtlBuffer& buf, int& value)
{
	if (buf.IsText())
		return buf.Scanf("%d", &value) == 1 && buf.IsValid();
	value = buf.GetInt();
	return buf.IsValid();
}

bool Unserialize(CUtlBuffer& buf, float& value)
{
	if (buf.IsText())
		return buf.Scanf("%f", &value) == 1 && buf.IsValid();
	value = buf.GetFloat();
	return buf.IsValid();
}

bool Unserialize(CUtlBuffer& buf, uint8& value)
{
	if (buf.IsText())
	{
		// Read as "%hu" would, but a number past 255 fails however long it is: a 16-bit read would wrap 65536 to 0.
		if (!buf.IsValid())
			return false;
		buf.EatWhiteSpace();
		int n = 0;
		bool bNegative = false;
		if (const char* p = static_cast<const char*>(buf.PeekGet(0, 1)); p && (*p == '+' || *p == '-'))
			bNegative = *p == '-', n = 1;
		const int firstDigit = n;
		// v stops growing once it is past 255, so no run of digits can overflow it, while n still
		// counts them all. For 65536 it goes 6, 65, 655 and stays there, and is refused below.
		unsigned v = 0;
		for (const char* p; (p = static_cast<const char*>(buf.PeekGet(n, 1))) && *p >= '0' && *p <= '9'; ++n)
			if (v <= 255)
				v = v * 10 + static_cast<unsigned>(*p - '0');
		// A sign without a digit fails, and the sign is left unread.
		if (n == firstDigit)
			return false;
		buf.SeekGet(CUtlBuffer::SEEK_CURRENT, n);
		// Minus zero is accepted as 0; any other negative number fails. The digits have been
		// consumed by then.
		if (v > 255 || (bNegative && v != 0))
			return false;
		value = static_cast<uint8>(v);
		return buf.IsValid();
	}
	value = buf.GetUnsignedChar();
	return buf.IsValid();
}

bool Unserialize(CUtlBuffer& buf, uint64& value)
{
	if (buf.IsText())
	{
		buf.EatWhiteSpace();
		unsigned long long v = 0;
		// With only one character left there is nothing to peek at, and the number is read without
		// a prefix, so a lone "7" still works.
		const char* p = static_cast<const char*>(buf.PeekGet(2));
		const bool bPrefixed = p && p[0] == '0' && p[1] == 'x';
		if (buf.Scanf(bPrefixed ? "0x%llx" : "%llx", &v) != 1)
			return false;
		value = v;
		return buf.IsValid();
	}
	value = buf.GetUint64();
	return buf.IsValid();
}

bool Unserialize(CUtlBuffer& buf, DmeTime_t& value)
{
	// Set first, so that text which fails to parse leaves an invalid time and not the caller's old
	// one.
	value = DmeTime_t::InvalidTime();
	if (!buf.IsText())
	{
		value.SetTenthsOfMS(buf.GetInt());
		return buf.IsValid();
	}
	if (!buf.IsValid())
		return false;
	buf.EatWhiteSpace();
	// Look at most 128 characters ahead for the number.
	char text[129];
	int avail = buf.GetBytesRemaining();
	if (avail > 128)
		avail = 128;
	const char* p = avail > 0 ? static_cast<const char*>(buf.PeekGet(avail)) : nullptr;
	if (!p)
		return false;
	std::memcpy(text, p, static_cast<size_t>(avail));
	text[avail] = 0;
	double seconds = 0.0;
	const char* begin = text;
	// from_chars accepts a minus but no plus, so a plus is stepped over here.
	if (*begin == '+')
		++begin;
	const auto result = std::from_chars(begin, text + avail, seconds, std::chars_format::general);
	if (result.ec != std::errc() || result.ptr == begin)
		return false;
	const double ticks = seconds * 10000.0;
	// Written as a negated range test so that NaN, for which every comparison is false, is refused
	// too. The test must come before the cast, which is undefined for values outside 32 bits.
	if (!(ticks >= -2147483648.0 && ticks <= 2147483647.0))
		return false;
	// Measured from text and not from begin, so a skipped plus sign is consumed as well.
	buf.SeekGet(CUtlBuffer::SEEK_CURRENT, static_cast<int>(result.ptr - text));
	// Rounds to the nearest tick, since a decimal fraction may land just beside a whole number
	// once multiplied: 1.23456 seconds gives 12345.6 and so 12346.
	value.SetTenthsOfMS(static_cast<int32>(std::floor(ticks + 0.5)));
	return buf.IsValid();
}

bool Unserialize(CUtlBuffer& buf, Color& value)
{
	if (buf.IsText())
	{
		int r = 0, g = 0, b = 0, a = 0;
		if (buf.Scanf("%d %d %d %d", &r, &g, &b, &a) != 4)
			return false;
		// Channels outside a byte are cut to their low eight bits and not refused: 300 becomes 44.
		value.SetColor(r & 0xff, g & 0xff, b & 0xff, a & 0xff);
		return buf.IsValid();
	}
	// Read in separate statements because the order in which call arguments are evaluated isn't
	// fixed, and the channels would get mixed up.
	const int r = buf.GetUnsignedChar();
	const int g = buf.GetUnsignedChar();
	const int b = buf.GetUnsignedChar();
	const int a = buf.GetUnsignedChar();
	value.SetColor(r, g, b, a);
	return buf.IsValid();
}

bool Unserialize(CUtlBuffer& buf, Vec2D<float>& value)
{
	float v[2];
	const bool ok = GetFloatList<2>(buf, v);
	value = Vec2D<float>(v[0], v[1]);
	return ok;
}

bool Unserialize(CUtlBuffer& buf, Vec3D<float>& value)
{
	float v[3];
	const bool ok = GetFloatList<3>(buf, v);
	value = Vec3D<float>(v[0], v[1], v[2]);
	return ok;
}

bool Unserialize(CUtlBuffer& buf, Vec4D<float>& value)
{
	float v[4];
	const bool ok = GetFloatList<4>(buf, v);
	value = Vec4D<float>(v[0], v[1], v[2], v[3]);
	return ok;
}

bool Unserialize(CUtlBuffer& buf, QAngle& value)
{
	Vec3D<float> v;
	const bool ok = Unserialize(buf, v);
	value = QAngle(v.x, v.y, v.z);
	return ok;
}

bool Unserialize(CUtlBuffer& buf, QuaternionStorage& value)
{
	Vec4D<float> v;
	if (!Unserialize(buf, v))
		return false;
	// Reached only after a full read, so a failure leaves the caller's value alone. Whatever the
	// buffer held is brought to unit length, so a value that wasn't normalised doesn't come back
	// exactly as written.
	value = QuaternionStorage(v.x, v.y, v.z, v.w);
	QuaternionNormalize(value);
	return true;
}

bool Unserialize(CUtlBuffer& buf, VMatrix& value)
{
	if (!buf.IsText())
		return buf.Get(value.Base(), 64) && buf.IsValid();
	if (!buf.IsValid())
		return false;
	float* f = value.Base();
	// Takes the numbers one after another whatever the line breaks. A failure midway leaves the
	// earlier entries already overwritten.
	for (int i = 0; i < 16; ++i)
	{
		if (buf.Scanf("%f", &f[i]) != 1)
			return false;
	}
	return buf.IsValid();
}

bool Unserialize(CUtlBuffer& buf, CUtlBinaryBlock& value)
{
	if (!buf.IsText())
	{
		const int len = buf.GetInt();
		if (!buf.IsValid())
			return false;
		// A length the rest of the buffer cannot hold is refused before anything is allocated.
		if (len < 0 || len > buf.GetBytesRemaining())
			return false;
		value.SetLength(len);
		if (len > 0 && !buf.Get(value.Get(), len))
			return false;
		return buf.IsValid();
	}
	// Text carries no length, so the pairs are counted first, the block is sized once, and a
	// second pass decodes them. No pairs at all is not an error and gives an empty block.
	int end = 0;
	const int count = CountHexPairs(buf, &end);
	buf.EatWhiteSpace();
	value.SetLength(count);
	unsigned char* out = static_cast<unsigned char*>(value.Get());
	int n = 0;
	while (n < count && buf.TellGet() < end)
	{
		const char* p = static_cast<const char*>(buf.PeekGet(2));
		if (!p)
			break;
		out[n++] = static_cast<unsigned char>((HexValue(p[0]) << 4) | HexValue(p[1]));
		buf.SeekGet(CUtlBuffer::SEEK_CURRENT, 2);
		// White space is skipped only between pairs, so reading ends right behind the last digit.
		if (buf.TellGet() < end)
			buf.EatWhiteSpace();
	}
	return true;
}

bool Unserialize(CUtlBuffer& buf, CUtlString& value)
{
	const int len = buf.PeekDelimitedStringLength(s_pStringConversion);
	if (len <= 0)
		return false;
	// The length from the buffer includes the closing zero, which SetLength doesn't count; the
	// read below then has room for len characters.
	value.SetLength(len - 1);
	buf.GetDelimitedString(s_pStringConversion, value.GetForModify(), len);
	return buf.IsValid();
}

bool Unserialize(CUtlBuffer& buf, CUtlSymbolLarge& value)
{
	CUtlString text;
	if (!Unserialize(buf, text))
		return false;
	// The text becomes a symbol of the data model, so g_pDataModel must exist before symbols are
	// read.
	value = g_pDataModel->GetSymbol(text.Get());
	return true;
}

bool Unserialize(CUtlBuffer& buf, DmElementHandle_t& value)
{
	int v = -1;
	if (!Unserialize(buf, v))
		return false;
	// Handles are written as signed numbers, so one with all bits set appears as -1 in text. The
	// step through uint32 restores the same bits.
	value = static_cast<DmElementHandle_t>(static_cast<uint32>(v));
	return true;
}

// Types whose binary form is their in-memory form on this (little-endian) machine: 32-bit numbers, packed.
template <typename T>
constexpr bool DmIsPlainNumberArray = std::endian::native == std::endian::little &&
	(std::is_same_v<T, int> || std::is_same_v<T, float> ||
		(sizeof(T) == 2 * sizeof(float) && std::is_same_v<T, Vec2D<float>>) ||
		(sizeof(T) == 3 * sizeof(float) && (std::is_same_v<T, Vec3D<float>> || std::is_same_v<T, QAngle>)) ||
		(sizeof(T) == 4 * sizeof(float) && (std::is_same_v<T, Vec4D<float>> || std::is_same_v<T, QuaternionStorage>)));

template <typename T>
bool SerializeArray(CUtlBuffer& buf, const CUtlVector<T>& values)
{
	if (!buf.IsText())
	{
		buf.PutInt(values.Count());
		// Arrays of plain little-endian numbers go out in one block rather than entry by entry.
		if constexpr (DmIsPlainNumberArray<T>)
		{
			// A buffer of the other byte order can't take the block and falls through to the loop,
			// where each number is put on its own.
			if (!buf.IsBigEndian())
			{
				if (values.Count() > 0)
					buf.Put(values.Base(), values.Count() * static_cast<int>(sizeof(T)));
				return buf.IsValid();
			}
		}
		for (int i = 0; i < values.Count(); ++i)
			Serialize(buf, values[i]);
		return buf.IsValid();
	}
	// Blocks and matrices start with their own line break in text, so none is written before them
	// and a blank parts the entries. For the ints 1 and 2 with a comma as separator, the result is
	// a line break, "1,", a line break, "2" and a line break.
	constexpr bool bMultiLine = std::is_same_v<T, CUtlBinaryBlock> || std::is_same_v<T, VMatrix>;
	if (!bMultiLine)
		buf.PutChar('\n');
	for (int i = 0; i < values.Count(); ++i)
	{
		Serialize(buf, values[i]);
		if (i + 1 < values.Count() && s_pArraySeparator)
			buf.PutString(s_pArraySeparator);
		buf.PutChar(bMultiLine ? ' ' : '\n');
	}
	return buf.IsValid();
}


template <typename T>
bool UnserializeArray(CUtlBuffer& buf, CUtlVector<T>& values)
{
	values.RemoveAll();
	if (buf.IsText())
	{
		for (;;)
		{
			buf.EatWhiteSpace();
			// A text array has no count and ends where the buffer ends, so the buffer must hold
			// nothing after it. Blank text is an empty array.
			if (buf.GetBytesRemaining() <= 0)
				return true;
			// Each entry starts from the type's default, so nothing is carried over from the entry
			// before.
			T value = DmDefaultValue<T>();
			const int start = buf.TellGet();
			if (!Unserialize(buf, value))
				return false;
			// An entry that took no text (a binary block finds no hex pair before other text) would be read again
			// and again, each time adding an entry: the text is not an array of this type.
			if (buf.TellGet() == start)
				return false;
			values.AddToTail(value);
		}
	}
	const int count = buf.GetInt();
	if (!buf.IsValid() || count < 0)
		return false;
	// The count comes from the file: reserve no more than the rest of the buffer could hold.
	const int maxEntries = buf.GetBytesRemaining() / MinimumBinarySize(CDmAttributeInfo<T>::ATTRIBUTE_TYPE);
	// With 20 bytes left and entries of at least 12, one entry could fit, so a count of 2 is
	// refused before any memory is reserved.
	if (count > maxEntries)
		return false;
	// Arrays of plain little-endian numbers are copied in one block rather than entry by entry.
	if constexpr (DmIsPlainNumberArray<T>)
	{
		if (!buf.IsBigEndian())
		{
			values.AddMultipleToTailUninitialized(count); // empty from the start: filled by the copy below
			if (count > 0 && !buf.Get(values.Base(), count * static_cast<int>(sizeof(T))))
			{
				// Drops the uninitialised entries, so a failed copy doesn't hand them to the
				// caller.
				values.RemoveAll();
				return false;
			}
			// As the single-value reader does.
			if constexpr (std::is_same_v<T, QuaternionStorage>)
				for (int i = 0; i < count; ++i)
					QuaternionNormalize(values[i]);
			return buf.IsValid();
		}
	}
	values.EnsureCapacity(count);
	for (int i = 0; i < count; ++i)
	{
		T value = DmDefaultValue<T>();
		if (!Unserialize(buf, value))
			return false;
		values.AddToTail(value);
	}
	return buf.IsValid();
}

// The array templates are defined in this source, so other sources can link only against the types
// listed here. A new attribute type needs a line of its own, and a case in MinimumBinarySize if
// its entries take more than a byte.
#define DM_INSTANTIATE_ARRAY_ENCODING(T)                                                                              \
	template bool SerializeArray<T>(CUtlBuffer&, const CUtlVector<T>&);                                                \
	template bool UnserializeArray<T>(CUtlBuffer&, CUtlVector<T>&);
DM_INSTANTIATE_ARRAY_ENCODING(DmElementHandle_t)
DM_INSTANTIATE_ARRAY_ENCODING(int)
DM_INSTANTIATE_ARRAY_ENCODING(float)
DM_INSTANTIATE_ARRAY_ENCODING(bool)
DM_INSTANTIATE_ARRAY_ENCODING(CUtlSymbolLarge)
DM_INSTANTIATE_ARRAY_ENCODING(CUtlBinaryBlock)
DM_INSTANTIATE_ARRAY_ENCODING(DmeTime_t)
DM_INSTANTIATE_ARRAY_ENCODING(Color)
DM_INSTANTIATE_ARRAY_ENCODING(Vec2D<float>)
DM_INSTANTIATE_ARRAY_ENCODING(Vec3D<float>)
DM_INSTANTIATE_ARRAY_ENCODING(Vec4D<float>)
DM_INSTANTIATE_ARRAY_ENCODING(QAngle)
DM_INSTANTIATE_ARRAY_ENCODING(QuaternionStorage)
DM_INSTANTIATE_ARRAY_ENCODING(VMatrix)
DM_INSTANTIATE_ARRAY_ENCODING(uint64)
DM_INSTANTIATE_ARRAY_ENCODING(uint8)
#undef DM_INSTANTIATE_ARRAY_ENCODING

bool IsFinite(float value)
{
	return std::isfinite(value);
}
// One infinite or NaN component is enough to make the whole value not finite; the overloads below
// follow the same rule.
bool IsFinite(const Vec2D<float>& v)
{
	return IsFinite(v.x) && IsFinite(v.y);
}
bool IsFinite(const Vec3D<float>& v)
{
	return IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z);
}
bool IsFinite(const Vec4D<float>& v)
{
	return IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z) && IsFinite(v.w);
}
bool IsFinite(const QAngle& v)
{
	return IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z);
}
// Tests the four components only. A finite quaternion need not have unit length.
bool IsFinite(const QuaternionStorage& v)
{
	return IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z) && IsFinite(v.w);
}
