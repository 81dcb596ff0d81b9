// What the smart-prop cells share.
#include "smartproppulsecellsupport.h"

#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/utlstringtoken.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulseselectorcells.h>

namespace smartpropcells
{
PulseBindingParam_t Param(const char* name, int32 type, const char* subType, const PulseBindingMetadata_t* metadata,
                          uint16 metadataCount)
{
	PulseBindingParam_t param;
	param.m_nNameToken = MakeStringToken(name).GetHashCode();
	param.m_pszName = name;
	param.m_Type = CPulseValueFullType(type, subType);
	param.m_pMetadata = metadata;
	param.m_nMetadataCount = metadataCount;
	return param;
}
} // namespace smartpropcells
