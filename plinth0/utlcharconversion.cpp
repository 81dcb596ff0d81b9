/*
 * Maps characters to escape texts and back through a table the caller supplies.
 * GetConversionString and GetConversionLength go from character to text, FindConversion from text
 * to character, each by linear scan. The two functions at the end hand out shared converters, one
 * with C escapes and one with none.
 */
#include <plinth0/utlcharconversion.h>

#include <cstring>

// The table and the delimiter are kept by pointer, so both must outlive the converter. A null
// array forces the count to 0.
CUtlCharConversion::CUtlCharConversion(char escapeChar, const char* delimiter, int count, const ConversionArray_t* array)
	: m_nEscapeChar(escapeChar), m_pDelimiter(delimiter ? delimiter : ""),
	  m_nDelimiterLength(int(std::strlen(delimiter ? delimiter : ""))), m_nCount(array ? count : 0), m_pArray(array)
{
	for (int i = 0; i < m_nCount; ++i)
	{
		const int n = int(std::strlen(m_pArray[i].m_pReplacementString));
		if (n > m_nMaxConversionLength)
			m_nMaxConversionLength = n;
	}
}

const char* CUtlCharConversion::GetConversionString(char c) const
{
	if (!m_nEscapeChar)
		return nullptr;
	for (int i = 0; i < m_nCount; ++i)
		if (m_pArray[i].m_nActualChar == c)
			return m_pArray[i].m_pReplacementString;
	return nullptr;
}

int CUtlCharConversion::GetConversionLength(char c) const
{
	const char* s = GetConversionString(c);
	return s ? int(std::strlen(s)) : 0;
}

// text starts after the escape character: with the C table, "n" gives a newline and length 1. No
// match returns 0 with length 0, so the length tells it from a mapped 0.
char CUtlCharConversion::FindConversion(const char* text, int maxLength, int* length) const
{
	// Longest replacement first, so that no replacement can hide a longer one that starts the same way.
	int bestLength = 0;
	char best = 0;
	for (int i = 0; i < m_nCount; ++i)
	{
		const char* r = m_pArray[i].m_pReplacementString;
		const int n = int(std::strlen(r));
		if (n > 0 && n <= maxLength && n > bestLength && std::memcmp(text, r, std::size_t(n)) == 0)
		{
			bestLength = n;
			best = m_pArray[i].m_nActualChar;
		}
	}
	if (length)
		*length = bestLength;
	return best;
}

CUtlCharConversion* GetCStringCharConversion()
{
	static const CUtlCharConversion::ConversionArray_t s_Escapes[] = {
		{'\n', "n"}, {'\t', "t"}, {'\v', "v"}, {'\b', "b"}, {'\r', "r"}, {'\f', "f"},
		{'\a', "a"}, {'\\', "\\"}, {'?', "?"}, {'\'', "'"}, {'"', "\""},
	};
	static CUtlCharConversion s_Conversion('\\', "\"", int(sizeof(s_Escapes) / sizeof(s_Escapes[0])), s_Escapes);
	return &s_Conversion;
}

CUtlCharConversion* GetNoEscCharConversion()
{
	static CUtlCharConversion s_Conversion(0, "\"", 0, nullptr);
	return &s_Conversion;
}
