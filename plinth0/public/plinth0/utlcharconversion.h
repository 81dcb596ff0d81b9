// Delimiter, escape character and escape table of the delimited strings of text buffers.
#pragma once

#include <plinth0/platform.h>

class PLINTH0_API CUtlCharConversion
{
public:
	struct ConversionArray_t
	{
		char m_nActualChar;
		const char* m_pReplacementString; // written after the escape character
	};

	// escapeChar 0: no escapes. The table is not copied and must outlive the object.
	CUtlCharConversion(char escapeChar, const char* delimiter, int count, const ConversionArray_t* array);

	char GetEscapeChar() const { return m_nEscapeChar; }
	const char* GetDelimiter() const { return m_pDelimiter; }
	int GetDelimiterLength() const { return m_nDelimiterLength; }
	// Replacement of c (without the escape character), or null when c is written as it is.
	const char* GetConversionString(char c) const;
	int GetConversionLength(char c) const;
	int MaxConversionLength() const { return m_nMaxConversionLength; }
	// After an escape character: the character that text (up to maxLength characters) stands for, and the length
	// of the replacement in *length; 0 in *length when nothing matches.
	char FindConversion(const char* text, int maxLength, int* length) const;

private:
	char m_nEscapeChar;
	const char* m_pDelimiter;
	int m_nDelimiterLength;
	int m_nCount;
	const ConversionArray_t* m_pArray;
	int m_nMaxConversionLength = 0;
};

// '"' delimited with the C escapes \n \t \v \b \r \f \a \\ \? \' \".
PLINTH0_API CUtlCharConversion* GetCStringCharConversion();
// '"' delimited without escapes (ours).
PLINTH0_API CUtlCharConversion* GetNoEscCharConversion();
