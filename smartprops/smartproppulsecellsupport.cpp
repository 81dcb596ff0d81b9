// What the smart-prop cells share.
#include "smartproppulsecellsupport.h"

#include <keyvalues3/kv3transfercontext.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulseselectorcells.h>

namespace smartpropcells
{
// Builds a parameter record without setting a default; ParamWithDefault starts from the same
// record and then stores its value under the record's own m_Type.
PulseBindingParam_t Param(const char* name, int32 type, const char* subType, const PulseBindingMetadata_t* metadata,
                          uint16 metadataCount)
{
	return MakePulseBindingParam(name, type, subType, metadata, metadataCount);
}
} // namespace smartpropcells
