// Reader of the KeyValues3 text encoding: header line and body, with the first error located by line and column.
#include <keyvalues3/kv3array.h>
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3table.h>

#include "kv3internal.h"
#include "kv3textreader.h"

#include <plinth0/memalloc.h>
#include <plinth0/murmurhash.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlstringtoken.h>

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

namespace
{
// Character classes of the body grammar.
struct CharClass_t
{
	bool m_IdentStart[256];
	bool m_IdentBody[256];
	// Every character a number may contain, in any order; ReadNumber takes the whole run and then
	// checks it, so 1-2 fails as one bad number.
	bool m_NumberBody[256];
	bool m_Blank[256];
	constexpr CharClass_t() : m_IdentStart(), m_IdentBody(), m_NumberBody(), m_Blank()
	{
		m_Blank[uint8(' ')] = m_Blank[uint8('\t')] = m_Blank[uint8('\n')] = m_Blank[uint8('\r')] = true;
		// Bytes from 0x80 up fall in none of these classes, so a bare name is ASCII and other
		// names need quotes.
		for (int c = 0; c < 256; ++c)
		{
			const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
			const bool digit = c >= '0' && c <= '9';
			m_IdentStart[c] = alpha;
			m_IdentBody[c] = alpha || digit || c == '.';
			m_NumberBody[c] = digit || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
		}
	}
};
constexpr CharClass_t s_Class;

// Hash of a member name for the reader's name cache; every byte counts. Names of up to 16 bytes (nearly all) are
// covered by their first and last eight bytes, mixed side by side; longer ones fold in every word as well, so
// numbered names that agree in length and at both ends ("bodygroup_000123_enabled") still spread over the buckets
// instead of piling into one probe chain.
uint32 NameHash(const char* text, size_t length)
{
	uint64 a = 0, b = 0;
	if (length >= 8)
	{
		std::memcpy(&a, text, 8);
		std::memcpy(&b, text + length - 8, 8);
	}
	else
	{
		for (size_t i = 0; i < length; ++i)
			a = (a << 8) | uint8(text[i]);
	}
	uint64 h = (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full) ^ (uint64(length) * 0x165667B19E3779F9ull);
	if (length > 16)
	{
		// The first and last eight bytes are in h already. With 20 bytes the loop takes 8 to 15
		// and stops, since b holds 12 to 19.
		for (size_t i = 8; i + 8 < length; i += 8)
		{
			uint64 word;
			std::memcpy(&word, text + i, 8);
			h = (h ^ word) * 0xFF51AFD7ED558CCDull;
			h ^= h >> 29;
		}
		// Spread the middle words' high bytes down to the bucket bits.
		h ^= h >> 33;
		h *= 0xC4CEB9FE1A85EC53ull;
		h ^= h >> 33;
	}
	return uint32(h >> 32) ^ uint32(h);
}

// A value without a subtype prefix takes its type's default subtype. Naming it here keeps the setters on their
// inline path for a fresh value; left unspecified, every number would take the full type change.
KV3SubType_t SubTypeOr(KV3SubType_t prefix, KV3SubType_t fallback)
{
	return prefix == KV3_SUBTYPE_UNSPECIFIED ? fallback : prefix;
}

int HexDigit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}
} // namespace

// Keeps pointers to the text and file name without copying, so both must outlive the reader. The
// text needs no terminator, as reads are bounded by m_pEnd.
CKV3TextReader::CKV3TextReader(const char* text, size_t length, const char* fileName)
	: m_pStart(text), m_pCur(text), m_pEnd(text + length), m_pszFile(fileName && *fileName ? fileName : "<kv3>")
{
}

CKV3TextReader::~CKV3TextReader()
{
	// Elements of arrays left unfinished by an error belong to no tree yet.
	for (int i = m_Elements.Count() - 1; i >= 0; --i)
		FreeElement(m_Elements[i]);
	g_pMemAlloc->Free(m_pScratch);
	if (m_pNames != m_InlineNames)
		g_pMemAlloc->Free(m_pNames);
}

KeyValues3* CKV3TextReader::NewElement(CKeyValues3Context* context)
{
	return context ? context->AllocValue(KV3_TYPE_NULL, KV3_SUBTYPE_NULL) : new KeyValues3(KV3_TYPE_NULL, KV3_SUBTYPE_NULL);
}

// The counterpart of NewElement: standalone elements come from the heap, the others go back to
// their context.
void CKV3TextReader::FreeElement(KeyValues3* element)
{
	if (element->IsStandalone())
		delete element;
	else
		element->GetContext()->ReleaseValue(element);
}

// Entries are placed by their stored hash, so no name is hashed again. The bucket count must stay
// a power of two, which the masks rely on.
void CKV3TextReader::GrowNameCache()
{
	const uint32 buckets = m_nNameBuckets * 2;
	NameEntry_t* entries = static_cast<NameEntry_t*>(g_pMemAlloc->Alloc(buckets * sizeof(NameEntry_t)));
	std::memset(entries, 0, buckets * sizeof(NameEntry_t));
	for (uint32 i = 0; i < m_nNameBuckets; ++i)
	{
		if (!m_pNames[i].m_pszText)
			continue;
		uint32 b = m_pNames[i].m_nHash & (buckets - 1);
		while (entries[b].m_pszText)
			b = (b + 1) & (buckets - 1);
		entries[b] = m_pNames[i];
	}
	if (m_pNames != m_InlineNames)
		g_pMemAlloc->Free(m_pNames);
	m_pNames = entries;
	m_nNameBuckets = buckets;
}

// Gives a name's token and symbol, computing them once per spelling. The cache compares exact
// bytes while the token ignores case, so Speed and speed have two entries with one token.
KV3MemberName_t CKV3TextReader::InternMemberName(CKeyValues3Context* context, const char* name, size_t length)
{
	if (length == 0)
		return KV3MemberName_t(0, -1, "");
	const uint32 hash = NameHash(name, length);
	for (uint32 b = hash & (m_nNameBuckets - 1);; b = (b + 1) & (m_nNameBuckets - 1))
	{
		const NameEntry_t& entry = m_pNames[b];
		if (!entry.m_pszText)
			break;
		if (entry.m_nHash == hash && entry.m_nLength == length && KV3SameBytes(entry.m_pszText, name, length))
			return KV3MemberName_t(entry.m_nToken, entry.m_nSymbol, entry.m_pszText);
	}
	const uint32 token = MurmurHash2LowerCaseConst(name, int(length), STRINGTOKEN_MURMURHASH_SEED);
	int32 symbol = -1;
	const char* stored = context->InternString(name, int32(length), &symbol);
	// Keeps a quarter of the buckets empty so that the probes end. Growing changes the mask, so
	// the bucket is worked out afresh below.
	if (uint64(m_nNames + 1) * 4 > uint64(m_nNameBuckets) * 3)
		GrowNameCache();
	uint32 b = hash & (m_nNameBuckets - 1);
	while (m_pNames[b].m_pszText)
		b = (b + 1) & (m_nNameBuckets - 1);
	// stored goes into the cache instead of name, which may point into the scratch buffer and be
	// overwritten by the next string.
	m_pNames[b] = {stored, uint32(length), hash, token, symbol};
	++m_nNames;
	return KV3MemberName_t(token, symbol, stored);
}

// Records the first error and ignores later ones, so the original cause survives while the callers
// unwind. Returning false lets a parse step report and leave in one statement.
bool CKV3TextReader::Fail(const char* position, const char* fmt, ...)
{
	if (m_bFailed)
		return false;
	m_bFailed = true;
	m_pErrorPos = position;
	va_list args;
	va_start(args, fmt);
	std::vsnprintf(m_szReason, sizeof(m_szReason), fmt, args);
	va_end(args);
	return false;
}

// Line and column are worked out here, so a successful parse pays nothing for them. Both start at
// 1 and the column counts bytes: in a two-line text where the second line is ab, an error at b is
// (2,2).
void CKV3TextReader::FormatError(CUtlString* error) const
{
	if (!error || !m_bFailed)
		return;
	int line = 1, column = 1;
	for (const char* p = m_pStart; p < m_pErrorPos && p < m_pEnd; ++p)
	{
		if (*p == '\n')
		{
			++line;
			column = 1;
		}
		else
		{
			++column;
		}
	}
	error->Format("%s(%d,%d): %s", m_pszFile, line, column, m_szReason);
}

// One buffer serves ReadString and ReadBlob, and its old content is lost when it grows, so a
// result must be used before the next call. Asking for 300 bytes allocates 600.
char* CKV3TextReader::Scratch(size_t bytes)
{
	if (bytes > m_nScratch)
	{
		m_nScratch = bytes < 256 ? 256 : bytes * 2;
		g_pMemAlloc->Free(m_pScratch);
		m_pScratch = static_cast<char*>(g_pMemAlloc->Alloc(m_nScratch));
	}
	return m_pScratch;
}

// Skips blanks and both comment forms until neither is found. True does not mean that text is
// left, so callers compare m_pCur with m_pEnd themselves.
bool CKV3TextReader::SkipSpaceSlow()
{
	for (;;)
	{
		while (m_pCur < m_pEnd && s_Class.m_Blank[uint8(*m_pCur)])
			++m_pCur;
		if (m_pCur + 1 < m_pEnd && m_pCur[0] == '/')
		{
			if (m_pCur[1] == '/')
			{
				const void* newline = std::memchr(m_pCur, '\n', size_t(m_pEnd - m_pCur));
				m_pCur = newline ? static_cast<const char*>(newline) + 1 : m_pEnd;
				continue;
			}
			if (m_pCur[1] == '*')
			{
				const char* start = m_pCur;
				// Starting past the opening two characters keeps their star from counting as part
				// of the end mark.
				const char* p = m_pCur + 2;
				while (p + 1 < m_pEnd && !(p[0] == '*' && p[1] == '/'))
					++p;
				if (p + 1 >= m_pEnd)
					return Fail(start, "unterminated comment");
				m_pCur = p + 2;
				continue;
			}
		}
		return true;
	}
}

// A double-quoted string with escapes, or a multi-line string; *text and *length view the result.
bool CKV3TextReader::ReadString(const char** text, size_t* length)
{
	// The result has no terminator and points into the source or the scratch buffer; in the second
	// case it lasts until the next use of that buffer.
	const char* start = m_pCur;
	++m_pCur; // opening quote
	// Three quotes open a multi-line string only if a line break follows at once. Otherwise the
	// first two are an ordinary empty string.
	if (m_pEnd - m_pCur >= 3 && m_pCur[0] == '"' && m_pCur[1] == '"' &&
		(m_pCur[2] == '\n' || (m_pCur[2] == '\r' && m_pEnd - m_pCur >= 4 && m_pCur[3] == '\n')))
	{
		const char* content = m_pCur + (m_pCur[2] == '\n' ? 3 : 4);
		if (m_pEnd - content >= 3 && content[0] == '"' && content[1] == '"' && content[2] == '"')
		{
			*text = content;
			*length = 0;
			m_pCur = content + 3;
			return true;
		}
		// The end mark counts only at the start of a line, and quotes elsewhere are content. No
		// escapes are decoded here.
		for (const char* p = content; p + 3 < m_pEnd; ++p)
		{
			p = static_cast<const char*>(std::memchr(p, '\n', size_t(m_pEnd - p)));
			if (!p || p + 3 >= m_pEnd)
				break;
			if (p[1] == '"' && p[2] == '"' && p[3] == '"')
			{
				// The line break before the end mark is not part of the value, nor is its carriage
				// return if there is one: lines a and b give a, newline, b.
				const char* close = p > content && p[-1] == '\r' ? p - 1 : p;
				if (std::memchr(content, 0, size_t(close - content)))
					return Fail(start, "zero byte in string");
				*text = content;
				*length = size_t(close - content);
				m_pCur = p + 4;
				return true;
			}
		}
		return Fail(start, "unterminated multi-line string");
	}
	// Fast path: no escapes, the text stays in the source.
	const char* p = m_pCur;
	// Any stop other than the closing quote goes to the slow loop, which starts over and reports
	// the error if there is one.
	while (p < m_pEnd && *p != '"' && *p != '\\' && *p != '\n' && *p != 0)
		++p;
	if (p < m_pEnd && *p == '"')
	{
		*text = m_pCur;
		*length = size_t(p - m_pCur);
		m_pCur = p + 1;
		return true;
	}
	// The rest of the text bounds the result, as an escape turns two characters into one.
	char* out = Scratch(size_t(m_pEnd - m_pCur) + 1);
	size_t n = 0;
	for (p = m_pCur; p < m_pEnd; ++p)
	{
		const char c = *p;
		if (c == '"')
		{
			*text = out;
			*length = n;
			m_pCur = p + 1;
			return true;
		}
		if (c == '\n')
			return Fail(p, "newline in string");
		if (c == 0)
			return Fail(p, "zero byte in string");
		if (c == '\\')
		{
			if (++p >= m_pEnd)
				break;
			switch (*p)
			{
			case '"':
				out[n++] = '"';
				break;
			case '\\':
				out[n++] = '\\';
				break;
			case 'n':
				out[n++] = '\n';
				break;
			case 't':
				out[n++] = '\t';
				break;
			case 'r':
				out[n++] = '\r';
				break;
			default:
				return Fail(p - 1, "unknown escape sequence '\\%c'", *p);
			}
			continue;
		}
		out[n++] = c;
	}
	return Fail(start, "unterminated string");
}

// Tries a short integer, then a short decimal, then the full scan. m_pCur moves only on success,
// and the caller has checked that at least one character is there.
bool CKV3TextReader::ReadNumber(KeyValues3* value, KV3SubType_t prefix)
{
	const char* start = m_pCur;
	const char* p = m_pCur;
	{
		// Most numbers are short plain integers: one pass, no overflow possible below 19 digits.
		const bool negative = *p == '-';
		const char* digits = p + (negative ? 1 : 0);
		const char* q = digits;
		uint64 magnitude = 0;
		// Stops after 19 digits, which still fit in uint64; the test below accepts up to 18, which
		// fit in int64 with either sign.
		while (q < m_pEnd && q - digits < 19 && *q >= '0' && *q <= '9')
			magnitude = magnitude * 10 + uint64(*q++ - '0');
		// A following number character or letter means that the token goes on, as in 1e5 or 12abc,
		// and the full scan decides.
		if (q > digits && q - digits < 19 && (q == m_pEnd || (!s_Class.m_NumberBody[uint8(*q)] && !s_Class.m_IdentStart[uint8(*q)])))
		{
			value->SetInt64(negative ? -int64(magnitude) : int64(magnitude), SubTypeOr(prefix, KV3_SUBTYPE_INT64));
			m_pCur = q;
			return true;
		}
		// Plain decimals (digits '.' digits, no exponent) of at most 15 significant digits: the digits make an
		// integer below 2^53 and the divisor a power of ten up to 10^22, both exact doubles, so the one division
		// is correctly rounded and gives what from_chars gives.
		if (q > digits && q < m_pEnd && *q == '.')
		{
			const char* f = q + 1;
			uint64 mantissa = magnitude;
			int count = int(q - digits);
			// Reading a 16th digit shows that there are too many, and count <= 15 then rejects the
			// fast way. Leading zeros count as digits too.
			while (f < m_pEnd && count < 16 && *f >= '0' && *f <= '9')
			{
				mantissa = mantissa * 10 + uint64(*f++ - '0');
				++count;
			}
			const int fractionDigits = int(f - q - 1);
			if (fractionDigits > 0 && count <= 15 &&
				(f == m_pEnd || (!s_Class.m_NumberBody[uint8(*f)] && !s_Class.m_IdentStart[uint8(*f)])))
			{
				static constexpr float64 s_Pow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
					1e12, 1e13, 1e14, 1e15};
				// For 0.25 the mantissa is 25 with two fraction digits, so 25 / 100. The sign is
				// applied afterwards, which keeps -0.0 negative.
				const float64 d = float64(mantissa) / s_Pow10[fractionDigits];
				value->SetDouble(negative ? -d : d, SubTypeOr(prefix, KV3_SUBTYPE_FLOAT64));
				m_pCur = f;
				return true;
			}
		}
		// The characters before q are a sign and digits: the general scan goes on from there.
		if (q > digits)
			p = q;
	}
	bool isFloat = false;
	while (p < m_pEnd && s_Class.m_NumberBody[uint8(*p)])
	{
		if (*p == '.' || *p == 'e' || *p == 'E')
			isFloat = true;
		++p;
	}
	// -inf and -nan
	if (p == start + 1 && *start == '-' && p < m_pEnd && s_Class.m_IdentStart[uint8(*p)])
	{
		const char* word = p;
		while (p < m_pEnd && s_Class.m_IdentBody[uint8(*p)])
			++p;
		// After a minus sign inf is the one word accepted; others, nan among them, are errors.
		if (p - word == 3 && std::strncmp(word, "inf", 3) == 0)
		{
			value->SetDouble(-std::numeric_limits<float64>::infinity(), SubTypeOr(prefix, KV3_SUBTYPE_FLOAT64));
			m_pCur = p;
			return true;
		}
		return Fail(start, "invalid number '%.*s'", int(p - start), start);
	}
	if (p < m_pEnd && s_Class.m_IdentStart[uint8(*p)])
	{
		while (p < m_pEnd && s_Class.m_IdentBody[uint8(*p)])
			++p;
		return Fail(start, "invalid number '%.*s'", int(p - start), start);
	}
	const char* digits = *start == '+' ? start + 1 : start;
	// One sign at most: after a '+' the parsers below would still take a '-' ("+-1" read as -1).
	if (digits >= p || (*digits == '-' && (digits + 1 >= p || digits != start)))
		return Fail(start, "invalid number '%.*s'", int(p - start), start);
	if (isFloat)
	{
		float64 d = 0.0;
		const auto result = std::from_chars(digits, p, d, std::chars_format::general);
		if (result.ec == std::errc::result_out_of_range)
			return Fail(start, "number out of range '%.*s'", int(p - start), start);
		// A parse that stops before p, as for 1.2.3, leaves characters over and is refused.
		if (result.ec != std::errc() || result.ptr != p)
			return Fail(start, "invalid number '%.*s'", int(p - start), start);
		value->SetDouble(d, SubTypeOr(prefix, KV3_SUBTYPE_FLOAT64));
	}
	else if (*digits == '-')
	{
		int64 i = 0;
		const auto result = std::from_chars(digits, p, i);
		if (result.ec == std::errc::result_out_of_range)
			return Fail(start, "number out of range '%.*s'", int(p - start), start);
		if (result.ec != std::errc() || result.ptr != p)
			return Fail(start, "invalid number '%.*s'", int(p - start), start);
		value->SetInt64(i, SubTypeOr(prefix, KV3_SUBTYPE_INT64));
	}
	else
	{
		// Parsed unsigned to reach the upper half of the range: 9223372036854775807 becomes int64,
		// 9223372036854775808 uint64.
		uint64 u = 0;
		const auto result = std::from_chars(digits, p, u);
		if (result.ec == std::errc::result_out_of_range)
			return Fail(start, "number out of range '%.*s'", int(p - start), start);
		if (result.ec != std::errc() || result.ptr != p)
			return Fail(start, "invalid number '%.*s'", int(p - start), start);
		if (u > uint64(INT64_MAX))
			value->SetUInt64(u, SubTypeOr(prefix, KV3_SUBTYPE_UINT64));
		else
			value->SetInt64(int64(u), SubTypeOr(prefix, KV3_SUBTYPE_INT64));
	}
	m_pCur = p;
	return true;
}

// Bytes are pairs of hex digits, each followed by a blank, a comment or the closing bracket: 3F 0A
// is two bytes, 3F0A an error. 3F gives 3 * 16 + 15 = 63.
bool CKV3TextReader::ReadBlob(KeyValues3* value)
{
	const char* start = m_pCur;
	m_pCur += 2; // "#["
	// A byte takes at least two characters of text, so half the rest is enough.
	uint8* out = reinterpret_cast<uint8*>(Scratch(size_t(m_pEnd - m_pCur) / 2 + 1));
	size_t n = 0;
	for (;;)
	{
		if (!SkipSpace())
			return false;
		if (m_pCur >= m_pEnd)
			return Fail(start, "unterminated binary blob");
		if (*m_pCur == ']')
		{
			++m_pCur;
			break;
		}
		const int hi = HexDigit(*m_pCur);
		const int lo = m_pCur + 1 < m_pEnd ? HexDigit(m_pCur[1]) : -1;
		if (hi < 0 || lo < 0 || (m_pCur + 2 < m_pEnd && !(m_pCur[2] == ' ' || m_pCur[2] == '\t' || m_pCur[2] == '\n' ||
															 m_pCur[2] == '\r' || m_pCur[2] == ']' || m_pCur[2] == '/')))
			return Fail(m_pCur, "bad hex byte in binary blob");
		out[n++] = uint8(hi * 16 + lo);
		m_pCur += 2;
	}
	value->SetBinaryBlob(out, int(n));
	return true;
}

bool CKV3TextReader::ReadWord(KeyValues3* value, KV3SubType_t prefix, int depth)
{
	const char* start = m_pCur;
	const char* p = m_pCur;
	while (p < m_pEnd && s_Class.m_IdentBody[uint8(*p)])
		++p;
	const size_t length = size_t(p - start);
	// The word has no terminator, so the length is compared first.
	auto is = [&](const char* word) { return std::strlen(word) == length && std::memcmp(start, word, length) == 0; };
	if (p < m_pEnd && *p == ':')
	{
		if (prefix != KV3_SUBTYPE_UNSPECIFIED)
			return Fail(start, "a value has only one subtype prefix");
		for (int subType = KV3_SUBTYPE_RESOURCE; subType <= KV3_SUBTYPE_LOCALIZE; ++subType)
		{
			if (is(KV3SubTypeToString(subType)))
			{
				m_pCur = p + 1;
				if (!SkipSpace())
					return false;
				// The same depth is passed on, since a prefix opens no level.
				return ReadValue(value, KV3SubType_t(subType), depth);
			}
		}
		return Fail(start, "unknown subtype prefix '%.*s'", int(length), start);
	}
	m_pCur = p;
	if (is("null"))
	{
		value->SetToNull();
		if (prefix != KV3_SUBTYPE_UNSPECIFIED)
			value->ConvertToType(KV3_TYPE_NULL, prefix);
	}
	else if (is("true") || is("false"))
	{
		value->SetBool(*start == 't');
		if (prefix != KV3_SUBTYPE_UNSPECIFIED)
			value->ConvertToType(KV3_TYPE_BOOL, prefix);
	}
	else if (is("nan"))
	{
		value->SetDouble(std::numeric_limits<float64>::quiet_NaN(), SubTypeOr(prefix, KV3_SUBTYPE_FLOAT64));
	}
	else if (is("inf"))
	{
		value->SetDouble(std::numeric_limits<float64>::infinity(), SubTypeOr(prefix, KV3_SUBTYPE_FLOAT64));
	}
	else
	{
		return Fail(start, "unknown value '%.*s'", int(length), start);
	}
	return true;
}

// Members need no separator between them; the next name or the closing brace follows the value. A
// failure leaves the members read so far in value, which goes away with the temporary tree.
bool CKV3TextReader::ReadTable(KeyValues3* value, int depth)
{
	const char* open = m_pCur;
	++m_pCur;
	value->PrepareForType(KV3_TB_TABLE, KV3_SUBTYPE_TABLE);
	// The record stays where it is while members are added, as growth moves its arrays and not the
	// record. That is why this pointer can be kept while Values() is asked for again below.
	CKeyValues3Table* table = value->GetTableRecord();
	CKeyValues3Context* context = value->GetContext();
	for (;;)
	{
		if (!SkipSpace())
			return false;
		if (m_pCur >= m_pEnd)
			return Fail(open, "unterminated table, expected '}'");
		if (*m_pCur == '}')
		{
			++m_pCur;
			return true;
		}
		// Member name: bare identifier or quoted string.
		const char* nameStart = m_pCur;
		int position;
		const char* name;
		size_t nameLength;
		if (s_Class.m_IdentStart[uint8(*m_pCur)])
		{
			const char* p = m_pCur + 1;
			while (p < m_pEnd && s_Class.m_IdentBody[uint8(*p)])
				++p;
			name = m_pCur;
			nameLength = size_t(p - m_pCur);
			m_pCur = p;
		}
		else if (*m_pCur == '"')
		{
			if (!ReadString(&name, &nameLength))
				return false;
		}
		else
		{
			return Fail(m_pCur, "expected member name");
		}
		if (context)
		{
			if (nameLength > KV3_SYMBOL_TEXT_MAX)
				return Fail(nameStart, "member name longer than %u bytes", KV3_SYMBOL_TEXT_MAX);
			const KV3MemberName_t member = InternMemberName(context, name, nameLength);
			int hint = table->GetCount() - 1;
			// Members are told apart by token, so names that differ only in case are duplicates.
			// The hint affects the speed of the search, not its answer.
			if (table->FindMember(member.m_nToken, &hint) >= 0)
				return Fail(nameStart, "duplicate member name '%.*s'", int(nameLength), name);
			position = table->AddMember(value, member, false);
		}
		else
		{
			const uint32 token = nameLength ? MurmurHash2LowerCaseConst(name, int(nameLength), STRINGTOKEN_MURMURHASH_SEED) : 0;
			int hint = table->GetCount() - 1;
			if (table->FindMember(token, &hint) >= 0)
				return Fail(nameStart, "duplicate member name '%.*s'", int(nameLength), name);
			char small[128];
			// AddMember needs terminated text and makes its own copy here, so names up to 127
			// bytes use the stack and a longer copy is freed right after.
			char* copy = nameLength < sizeof(small) ? small : static_cast<char*>(g_pMemAlloc->Alloc(nameLength + 1));
			std::memcpy(copy, name, nameLength);
			copy[nameLength] = 0;
			position = table->AddMember(value, KV3MemberName_t(token, -1, copy), false);
			if (copy != small)
				g_pMemAlloc->Free(copy);
		}
		if (!SkipSpace())
			return false;
		if (m_pCur >= m_pEnd || *m_pCur != '=')
			return Fail(m_pCur, "expected '=' after member name");
		++m_pCur;
		if (!SkipSpace())
			return false;
		if (!ReadValue(table->Values()[position], KV3_SUBTYPE_UNSPECIFIED, depth + 1))
			return false;
	}
}

// Nested arrays share m_Elements as a stack, with first marking where this array begins. For [1,
// [2, 3], 4] the inner array starts at 2, takes its two elements off again, and the outer one ends
// with three.
bool CKV3TextReader::ReadArray(KeyValues3* value, int depth)
{
	const char* open = m_pCur;
	++m_pCur;
	CKeyValues3Context* context = value->GetContext();
	const int first = m_Elements.Count();
	for (;;)
	{
		if (!SkipSpace())
			return false;
		if (m_pCur >= m_pEnd)
			return Fail(open, "unterminated array, expected ']'");
		// Accepts an empty array and also a comma before the bracket.
		if (*m_pCur == ']')
		{
			++m_pCur;
			break;
		}
		KeyValues3* element = NewElement(context);
		// Listed before it is read, so that after an error the destructor finds and frees it.
		m_Elements.AddToTail(element);
		if (!ReadValue(element, KV3_SUBTYPE_UNSPECIFIED, depth + 1))
			return false;
		if (!SkipSpace())
			return false;
		if (m_pCur < m_pEnd && *m_pCur == ',')
		{
			++m_pCur;
			continue;
		}
		if (m_pCur < m_pEnd && *m_pCur == ']')
		{
			++m_pCur;
			break;
		}
		return Fail(m_pCur, "expected ',' or ']' in array");
	}
	// The record is made once, at its final size, and takes the elements over.
	const int count = m_Elements.Count() - first;
	if (!value->IsNull())
		value->SetToNull();
	value->PrepareForType(KV3_TB_ARRAY, KV3_SUBTYPE_ARRAY, count);
	// The address is taken just now because nested arrays may have moved the list. From here the
	// record owns the elements, so they leave the list without being freed.
	value->GetArrayRecord()->AdoptElements(m_Elements.Base() + first, count);
	m_Elements.RemoveMultipleFromTail(count);
	return true;
}

bool CKV3TextReader::ReadValue(KeyValues3* value, KV3SubType_t prefix, int depth)
{
	// Limits the recursion and with it the stack use. The outermost value has depth 1, and tables
	// and arrays pass on depth + 1.
	if (depth > KV3_MAX_NESTING)
		return Fail(m_pCur, "nesting deeper than %d levels", KV3_MAX_NESTING);
	if (m_pCur >= m_pEnd)
		return Fail(m_pCur, "unexpected end of file, expected a value");
	const char c = *m_pCur;
	bool ok;
	switch (c)
	{
	case '{':
		ok = ReadTable(value, depth);
		break;
	case '[':
		ok = ReadArray(value, depth);
		break;
	case '"':
	{
		const char* text;
		size_t length;
		ok = ReadString(&text, &length);
		if (ok)
			value->SetStringSymbol(text, int32(length), KV3_SUBTYPE_STRING);
		break;
	}
	case '#':
		if (m_pCur + 1 < m_pEnd && m_pCur[1] == '[')
			ok = ReadBlob(value);
		else
			ok = Fail(m_pCur, "expected '[' after '#'");
		break;
	default:
		// Numbers and words return at once because they apply the prefix themselves; the other
		// cases leave it to the end.
		if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.')
			return ReadNumber(value, prefix);
		if (s_Class.m_IdentStart[uint8(c)])
			return ReadWord(value, prefix, depth);
		return Fail(m_pCur, "unexpected character '%c', expected a value", c);
	}
	if (ok && prefix != KV3_SUBTYPE_UNSPECIFIED)
		value->ConvertToType(value->GetType(), prefix);
	return ok;
}

bool CKV3TextReader::ReadBody(KeyValues3* value)
{
	if (!SkipSpace())
		return false;
	if (!ReadValue(value, KV3_SUBTYPE_UNSPECIFIED, 1))
		return false;
	if (!SkipSpace())
		return false;
	// A zero byte counts as the end, so a length that includes the terminator is accepted.
	if (m_pCur < m_pEnd && *m_pCur != 0)
		return Fail(m_pCur, "unexpected text after the value");
	return true;
}

bool CKV3TextReader::ReadHeader(KV3FileInfo_t* info)
{
	// <!-- kv3 encoding:NAME:version{GUID} format:NAME:version{GUID} -->
	while (m_pCur < m_pEnd && (*m_pCur == ' ' || *m_pCur == '\t' || *m_pCur == '\r' || *m_pCur == '\n'))
		++m_pCur;
	const char* start = m_pCur;
	// Moves on only after a full match, and checks the length first to stay inside the text.
	auto literal = [&](const char* text)
	{
		const size_t n = std::strlen(text);
		if (size_t(m_pEnd - m_pCur) < n || std::memcmp(m_pCur, text, n) != 0)
			return false;
		m_pCur += n;
		return true;
	};
	// Line breaks are not skipped, which keeps the header on one line.
	auto blanks = [&]()
	{
		while (m_pCur < m_pEnd && (*m_pCur == ' ' || *m_pCur == '\t'))
			++m_pCur;
	};
	auto field = [&](const char* key, const char** name, size_t* nameLength, uint8 guid[16])
	{
		blanks();
		if (!literal(key))
			return Fail(m_pCur, "bad header: expected '%s'", key);
		*name = m_pCur;
		while (m_pCur < m_pEnd && *m_pCur != ':' && *m_pCur != ' ' && *m_pCur != '\n')
			++m_pCur;
		*nameLength = size_t(m_pCur - *name);
		if (!literal(":version{"))
			return Fail(m_pCur, "bad header: expected ':version{'");
		const char* guidStart = m_pCur;
		// Stopping at the line end keeps a missing brace from running into the body.
		while (m_pCur < m_pEnd && *m_pCur != '}' && *m_pCur != '\n')
			++m_pCur;
		if (m_pCur >= m_pEnd || *m_pCur != '}' || !KV3ParseGuid(guidStart, int(m_pCur - guidStart), guid))
			return Fail(guidStart, "bad header: invalid GUID");
		++m_pCur;
		return true;
	};
	if (!literal("<!--"))
		return Fail(start, "bad header: expected '<!-- kv3'");
	blanks();
	if (!literal("kv3"))
		return Fail(m_pCur, "bad header: expected '<!-- kv3'");
	const char* encodingName;
	const char* formatName;
	size_t encodingLength, formatLength;
	uint8 encodingGuid[16], formatGuid[16];
	const char* encodingPos = m_pCur;
	if (!field("encoding:", &encodingName, &encodingLength, encodingGuid))
		return false;
	if (!field("format:", &formatName, &formatLength, formatGuid))
		return false;
	blanks();
	if (!literal("-->"))
		return Fail(m_pCur, "bad header: expected '-->'");
	// The GUID decides, not the name, which serves the message. This comes after the whole header
	// was read, so a malformed header is reported first.
	if (std::memcmp(encodingGuid, g_KV3Encoding_Text.m_Guid, 16) != 0)
	{
		while (encodingPos < m_pEnd && (*encodingPos == ' ' || *encodingPos == '\t'))
			++encodingPos;
		return Fail(encodingPos, "unknown encoding '%.*s'", int(encodingLength), encodingName);
	}
	if (info)
	{
		// A long format name is cut to fit with its terminator. Which format it is, is left to the
		// caller.
		const size_t n = formatLength < sizeof(info->m_szFormatName) ? formatLength : sizeof(info->m_szFormatName) - 1;
		std::memcpy(info->m_szFormatName, formatName, n);
		info->m_szFormatName[n] = 0;
		std::memcpy(info->m_FormatGuid, formatGuid, 16);
		info->m_bBinary = false;
	}
	return true;
}

// Parses into a fresh value of out's kind and hands it over only on success.
bool KV3ReadTextInto(KeyValues3* out, CUtlString* error, const char* text, size_t length, const char* fileName,
	bool withHeader, KV3FileInfo_t* info)
{
	CKV3TextReader reader(text, length, fileName);
	CKeyValues3Context* context = out->GetContext();
	KeyValues3 standalone;
	KeyValues3* temporary = context ? context->AllocValue() : &standalone;
	if (context)
	{
		// Array records are carved from the context's reserve block, sized from the text: every array piece costs
		// 24 bytes plus 8 per element, and each element takes at least two bytes of text, so the text's length
		// covers the arrays of ordinary files. A block already in use, or one too small, leaves the rest to the
		// page pool and the heap as before.
		constexpr size_t MAX_ARRAY_RESERVE = size_t(64) << 20;
		context->ReserveRecordMemory(int(length < MAX_ARRAY_RESERVE ? length : MAX_ARRAY_RESERVE), 0);
	}
	bool ok = true;
	if (withHeader)
		ok = reader.ReadHeader(info);
	// info may already be filled when the body fails.
	if (ok)
		ok = reader.ReadBody(temporary);
	if (ok)
	{
		// A move hands containers over but leaves the receiver's flags; text carries none, so the value read has
		// none, whatever its type.
		KV3FreshTreeMove_t::Move(out, *temporary);
		out->SetFlags(0);
	}
	else
		reader.FormatError(error);
	// Needed on both paths: after a move the emptied value goes back, after an error the partly
	// read tree. Elements of unfinished arrays are freed by the reader's destructor.
	if (context)
		context->ReleaseValue(temporary);
	return ok;
}

// text must be zero-terminated, as strlen measures it; the format name and flags have no effect
// here.
bool LoadKV3Text_NoHeader(KeyValues3* out, CUtlString* error, const char* text, const char* /*formatName*/,
	const char* fileName, uint32 /*flags*/)
{
	if (!text)
		text = "";
	return KV3ReadTextInto(out, error, text, std::strlen(text), fileName, false, nullptr);
}

bool LoadKV3Text_NoHeader(KeyValues3* out, CUtlString* error, const char* text, int length, const char* fileName)
{
	// A length of 0 or less gives an empty range, which ReadValue reports as an unexpected end of
	// file.
	return KV3ReadTextInto(out, error, text ? text : "", text && length > 0 ? size_t(length) : 0, fileName, false, nullptr);
}

// A quick look at the first characters of a zero-terminated text, without parsing, so a true
// result does not promise that the text will load.
bool LooksLikeKV3TextData(const char* text)
{
	if (!text)
		return false;
	while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
		++text;
	return std::strncmp(text, "<!-- kv3 ", 9) == 0 || *text == '{' || *text == '[';
}
