/*
 * Gives the invoke adapters shared type objects, one per value kind and built on first use, and
 * makes parameter descriptors; kinds out of range share one invalid type.
 */
#include "pulselibraryinvoke.h"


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
	return MakePulseBindingParam(name, type);
}
} // namespace pulselib
