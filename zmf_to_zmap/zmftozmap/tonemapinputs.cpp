#include "tonemapinputs.h"

#include "connectionstring.h"

#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_text.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
struct TonemapInputRow_t
{
	const char* m_pOldInput;
	const char* m_pStartKey;  // the key set when sent at map start; null: none
	const char* m_pNewInput;  // null: the new controller has no such input
};

// The first five rows are the exposure settings that may become static values.
const TonemapInputRow_t kTonemapInputs[] = {
	{"SetAutoExposureMin", "MinExposure", "SetMinExposure"},
	{"SetAutoExposureMax", "MaxExposure", "SetMaxExposure"},
	{"SetTonemapPercentTarget", "percent_target", "SetPercentTarget"},
	{"SetTonemapPercentBrightPixels", "percent_bright_pixels", "SetPercentBrightPixels"},
	{"SetTonemapRate", "rate", "SetRate"},
	{"UseDefaultAutoExposure", nullptr, "Disable"},
	{"SetTonemapMinAvgLum", nullptr, "SetMinAverageLuminosity"},
	{"SetBloomExponent", nullptr, nullptr},
	{"BlendTonemapScale", nullptr, nullptr},
};

// A map-start value as the controller's setting: NaN or an infinity is no exposure and reads as 0, like text that
// is no number; a number beyond a float's range keeps the largest float of its sign instead of becoming infinite.
float TonemapStartValue(const char* parameter)
{
	const double value = std::atof(parameter);
	if (!std::isfinite(value))
		return 0.0f;
	return float(std::clamp(value, -double(FLT_MAX), double(FLT_MAX)));
}

const TonemapInputRow_t* FindTonemapInputRow(const char* input)
{
	for (const TonemapInputRow_t& row : kTonemapInputs)
	{
		if (Z_stricmp_fast(input, row.m_pOldInput) == 0)
			return &row;
	}
	return nullptr;
}
} // namespace

bool ParseConnectionFields(const char* text, ZmfConnectionFields_t& out)
{
	out = ZmfConnectionFields_t();
	OldEntityConnection_t record;
	if (!text || !*text || !ParseOldConnection(record, text))
		return false;
	out.m_Target = record.target ? record.target : "";
	out.m_Input = record.input;
	out.m_bHasParameter = record.parameter != nullptr;
	out.m_Parameter = record.parameter ? record.parameter : "";
	out.m_flDelay = record.delay;
	out.m_nTimesToFire = record.timesToFire;
	return true;
}

CUtlString FormatConnectionFields(const ZmfConnectionFields_t& fields)
{
	OldEntityConnection_t record;
	record.target = fields.m_Target.Get();
	record.input = fields.m_Input.Get();
	record.parameter = fields.m_bHasParameter ? fields.m_Parameter.Get() : nullptr;
	record.delay = fields.m_flDelay;
	record.timesToFire = fields.m_nTimesToFire;
	char text[ZMF_CONNECTION_TEXT_CHARS + 1];
	FormatOldConnection(record, text, sizeof(text));
	return CUtlString(text);
}

bool ConvertTonemapInput(ZmfConnectionFields_t& fields, KeyValues* target, bool atStart)
{
	const TonemapInputRow_t* row = FindTonemapInputRow(fields.m_Input.Get());
	if (!row)
		return false;
	if (atStart && row->m_pStartKey && target)
	{
		target->SetFloat(row->m_pStartKey, TonemapStartValue(fields.m_Parameter.Get()));
		return true;
	}
	if (row->m_pNewInput)
	{
		fields.m_Input = row->m_pNewInput;
		return false;
	}
	Warning("Quarn1 env_tonemap_controller input \"%s\" does not map to a Quarn2 input", row->m_pOldInput);
	fields.m_Input = "";
	return false;
}
