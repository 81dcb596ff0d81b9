// Token ranges, their text forms, unquoting and the nan/inf words.
#include <keyvalues3/texttoken.h>

#include <plinth0/memalloc.h>

#include <cstring>
#include <limits>

namespace
{
// Works on ASCII letters alone and ignores the locale: 'A' (0x41) becomes 0x61, and bytes from
// 0x80 up pass unchanged.
char LowerAscii(char c)
{
	return (c >= 'A' && c <= 'Z') ? char(c + 0x20) : c;
}

// Compares a range that has no terminator with a terminated string. The lengths must agree first,
// so a prefix does not match; a null text matches nothing.
bool RangeEquals(const char* start, const char* end, const char* text, bool caseSensitive)
{
	if (!text)
		return false;
	const size_t length = size_t(end - start);
	if (std::strlen(text) != length)
		return false;
	if (caseSensitive)
		return length == 0 || std::memcmp(start, text, length) == 0;
	for (size_t i = 0; i < length; ++i)
	{
		if (LowerAscii(start[i]) != LowerAscii(text[i]))
			return false;
	}
	return true;
}
} // namespace

// The copy points at the same source characters but does not take over the owned text; GetText
// makes a separate one on demand.
TextToken::TextToken(const TextToken& other)
	: m_pLeadingStart(other.m_pLeadingStart), m_pStart(other.m_pStart), m_pEnd(other.m_pEnd), m_nOrdinal(other.m_nOrdinal)
{
}

TextToken& TextToken::operator=(const TextToken& other)
{
	// Assigning a token to itself would otherwise free its cached text and leave earlier GetText
	// results dangling.
	if (this != &other)
		SetRange(other.m_pLeadingStart, other.m_pStart, other.m_pEnd, other.m_nOrdinal);
	return *this;
}

TextToken::TextToken(TextToken&& other) noexcept
	: m_pszOwnedText(other.m_pszOwnedText), m_pLeadingStart(other.m_pLeadingStart), m_pStart(other.m_pStart),
	  m_pEnd(other.m_pEnd), m_nOrdinal(other.m_nOrdinal)
{
	// Ownership has moved, so the source must forget the pointer or both destructors would free
	// it.
	other.m_pszOwnedText = nullptr;
}

TextToken& TextToken::operator=(TextToken&& other) noexcept
{
	if (this != &other)
	{
		g_pMemAlloc->Free(m_pszOwnedText);
		m_pszOwnedText = other.m_pszOwnedText;
		other.m_pszOwnedText = nullptr;
		m_pLeadingStart = other.m_pLeadingStart;
		m_pStart = other.m_pStart;
		m_pEnd = other.m_pEnd;
		m_nOrdinal = other.m_nOrdinal;
	}
	return *this;
}

TextToken::~TextToken()
{
	g_pMemAlloc->Free(m_pszOwnedText);
}

// The cached text belongs to the old range and is freed here, which ends the life of pointers that
// GetText returned before.
void TextToken::SetRange(const char* leadingStart, const char* start, const char* end, int32 ordinal)
{
	g_pMemAlloc->Free(m_pszOwnedText);
	m_pszOwnedText = nullptr;
	m_pLeadingStart = leadingStart;
	m_pStart = start;
	m_pEnd = end;
	m_nOrdinal = ordinal;
}

// Makes a terminated copy on the first call and returns the same one afterwards. It lasts until
// the token gets a new range, is assigned to or is destroyed. An empty token gives null, not an
// empty string.
const char* TextToken::GetText() const
{
	if (!m_pszOwnedText)
	{
		const int length = Length();
		if (length == 0)
			return nullptr;
		m_pszOwnedText = static_cast<char*>(g_pMemAlloc->Alloc(size_t(length) + 1));
		std::memcpy(m_pszOwnedText, m_pStart, size_t(length));
		m_pszOwnedText[length] = 0;
	}
	return m_pszOwnedText;
}

void TextToken::CopyRawText(CBufferString& out) const
{
	out.Set(m_pStart ? m_pStart : "", Length());
}

void TextToken::GetUnquotedText(CBufferString& out) const
{
	if (Length() == 0)
	{
		out.Set("");
		return;
	}
	UnquoteTokenText(m_pStart, m_pEnd, true, out);
}

bool TextToken::Equals(const char* text, bool caseSensitive) const
{
	// A token without a range equals the empty string and nothing else.
	if (!m_pStart)
		return text && !*text;
	return RangeEquals(m_pStart, m_pStart + Length(), text, caseSensitive);
}

bool TextToken::IsQuoted() const
{
	// The minimum of two keeps a lone quote from serving as both the opening and the closing one.
	return Length() >= 2 && m_pStart[0] == '"' && m_pEnd[-1] == '"';
}

// Checks the characters, not the grammar: 1e5 and -.5 pass, while 0x10 and nan do not.
bool TextToken::IsNumber() const
{
	const int length = Length();
	if (length == 0)
		return false;
	for (int i = 0; i < length; ++i)
	{
		const char c = m_pStart[i];
		if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'))
			return false;
	}
	return true;
}

bool TextToken::IsInteger() const
{
	const int length = Length();
	if (length == 0)
		return false;
	int i = (m_pStart[0] == '+' || m_pStart[0] == '-') ? 1 : 0;
	for (; i < length; ++i)
	{
		if (m_pStart[i] < '0' || m_pStart[i] > '9')
			return false;
	}
	return true;
}

// The output is cleared before the input is read, so the range must not lie inside that buffer. A
// null end means the text is terminated.
void UnquoteTokenText(const char* start, const char* end, bool escapes, CBufferString& out)
{
	out.Set("");
	if (!start)
		return;
	if (!end)
		end = start + std::strlen(start);
	const size_t length = end > start ? size_t(end - start) : 0;
	// Six characters are the least for two separate triples; in a run of five quotes they would
	// overlap.
	if (length > 5 && std::memcmp(start, "\"\"\"", 3) == 0 && std::memcmp(end - 3, "\"\"\"", 3) == 0)
	{
		// Between the quotes: CR LF -> LF, drop the framing newlines, then \""" -> """.
		CBufferString body;
		for (const char* p = start + 3; p < end - 3; ++p)
		{
			if (p[0] == '\r' && p + 1 < end - 3 && p[1] == '\n')
				continue;
			body.AppendChar(*p);
		}
		const char* b = body.Get();
		int n = body.Length();
		if (n > 0)
		{
			// One character goes from each end, which in a scanned token are the line breaks
			// beside the quotes: LF a b LF becomes ab. The second check covers a body of a single
			// newline.
			++b;
			--n;
		}
		if (n > 0)
			--n;
		for (int i = 0; i < n; ++i)
		{
			// Only a backslash before three quotes is dropped; other escapes stay as written in
			// this form.
			if (b[i] == '\\' && i + 3 < n && std::memcmp(b + i + 1, "\"\"\"", 3) == 0)
				continue;
			out.AppendChar(b[i]);
		}
		return;
	}
	for (size_t i = 0; i < length; ++i)
	{
		const char c = start[i];
		// Quotes vanish only at the very first and last position, each end judged alone; inner
		// quotes are kept.
		if ((c == '"' || c == '\'') && (i == 0 || i + 1 == length))
			continue;
		if (escapes && c == '\\')
		{
			// Steps over the escaped character, so an escaped quote at the end is kept. A
			// backslash with nothing after it is dropped.
			if (++i >= length)
				break;
			const char next = start[i];
			out.AppendChar(next == 'n' ? '\n' : next == 't' ? '\t' : next);
			continue;
		}
		out.AppendChar(c);
	}
}

// The whole range must be one of the words, in either letter case; infinity may carry a sign, nan
// may not. On failure the output is untouched, and a null output only tests.
bool ParseNanInf(const char* start, const char* end, float64* out)
{
	if (!start)
		return false;
	if (!end)
		end = start + std::strlen(start);
	// Also turns away an end before the start, which would become a huge length in RangeEquals.
	if (end - start < 3)
		return false;
	float64 value;
	if (RangeEquals(start, end, "nan", false))
		value = std::numeric_limits<float64>::quiet_NaN();
	else if (RangeEquals(start, end, "inf", false) || RangeEquals(start, end, "+inf", false))
		value = std::numeric_limits<float64>::infinity();
	else if (RangeEquals(start, end, "-inf", false))
		value = -std::numeric_limits<float64>::infinity();
	else
		return false;
	if (out)
		*out = value;
	return true;
}

bool ParseNanInfString(const char* text, float64* out)
{
	return text && ParseNanInf(text, text + std::strlen(text), out);
}
