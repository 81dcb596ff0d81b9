// A member name that owns its text (private to the library): string token, a 32-bit word, text.
#pragma once

#include <plinth0/utlstring.h>

struct CKV3MemberNameWithStorage
{
	uint32 m_nToken = 0;
	int32 m_nSymbol = -1;
	CUtlString m_Text;
};
