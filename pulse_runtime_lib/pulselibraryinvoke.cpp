#include "pulselibraryinvoke.h"

#include <plinth0/utlstringtoken.h>

namespace pulselib
{
const CPulseValueFullType& PlainType(int32 type)
{
	static const CPulseValueFullType* s_Types = [] {
		static CPulseValueFullType types[PVAL_COUNT];
		for (int32 i = 0; i < PVAL_COUNT; ++i)
			types[i] = CPulseValueFullType(i);
		return types;
	}();
	static const CPulseValueFullType s_Invalid;
	return type >= 0 && type < PVAL_COUNT ? s_Types[type] : s_Invalid;
}

PulseBindingParam_t Param(const char* name, int32 type)
{
	PulseBindingParam_t param;
	param.m_nNameToken = MakeStringToken(name).GetHashCode();
	param.m_pszName = name;
	param.m_Type = CPulseValueFullType(type);
	return param;
}
} // namespace pulselib
