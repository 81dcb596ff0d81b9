// The border between smart props and Pulse graphs: static attributes of cells being built from member values, and
// the mapping of Pulse value types onto smart-prop variable kinds.
#pragma once

#include <plinth0/utlstring.h>
#include <smartprops/smartpropenums.h>

class CColorGradient;
class CEvaluatedAttribute;
class ISmartPropPulseConverter;
struct SmartPropPulseCell_t;

// Writes the value into KeyValues3 and hands it to the converter as the cell's static attribute; a failed write
// reports "SetNodeStaticAttribute_KV3Transfer( %s ) failed: %s" and sets nothing.
void SetNodeStaticAttribute_KV3Transfer(ISmartPropPulseConverter& converter, SmartPropPulseCell_t* cell, const char* name,
	const CColorGradient& value);
void SetNodeStaticAttribute_KV3Transfer(ISmartPropPulseConverter& converter, SmartPropPulseCell_t* cell, const char* name,
	const CEvaluatedAttribute& value);
void SetNodeStaticAttribute_KV3Transfer(ISmartPropPulseConverter& converter, SmartPropPulseCell_t* cell, const char* name,
	const CUtlString& value);
void SetNodeStaticAttribute_KV3Transfer(ISmartPropPulseConverter& converter, SmartPropPulseCell_t* cell, const char* name,
	ApplyColorMode_t value);
