#include "tonemapinputs.h"

#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_text.h>

#include <cstdlib>
#include <cstring>

namespace
{
constexpr char kConnectionSeparator = 27;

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
	if (!text || !*text)
		return false;
	const char separator = std::strchr(text, kConnectionSeparator) ? kConnectionSeparator : ',';
	CUtlString fields[5];
	const char* start = text;
	for (int i = 0; i < 5 && start; ++i)
	{
		const char* end = std::strchr(start, separator);
		const size_t length = end ? size_t(end - start) : std::strlen(start);
		if (length > size_t(ZMF_CONNECTION_FIELD_CHARS))
			return false;
		fields[i].Set(start, int(length));
		start = end ? end + 1 : nullptr;
	}
	out.m_Target = fields[0];
	out.m_Input = fields[1].IsEmpty() ? CUtlString("Use") : fields[1];
	out.m_bHasParameter = !fields[2].IsEmpty();
	out.m_Parameter = fields[2];
	out.m_flDelay = float(std::atof(fields[3].Get()));
	out.m_nTimesToFire = std::atoi(fields[4].Get());
	if (out.m_nTimesToFire == 0)
		out.m_nTimesToFire = -1;
	return true;
}

CUtlString FormatConnectionFields(const ZmfConnectionFields_t& fields)
{
	char text[ZMF_CONNECTION_TEXT_CHARS + 1];
	Z_snprintf(text, sizeof(text), "%s%c%s%c%s%c%g%c%d", fields.m_Target.Get(), kConnectionSeparator,
		fields.m_Input.Get(), kConnectionSeparator, fields.m_bHasParameter ? fields.m_Parameter.Get() : "",
		kConnectionSeparator, double(fields.m_flDelay), kConnectionSeparator, fields.m_nTimesToFire);
	return CUtlString(text);
}

bool ConvertTonemapInput(ZmfConnectionFields_t& fields, KeyValues* target, bool atStart)
{
	const TonemapInputRow_t* row = FindTonemapInputRow(fields.m_Input.Get());
	if (!row)
		return false;
	if (atStart && row->m_pStartKey && target)
	{
		target->SetFloat(row->m_pStartKey, float(std::atof(fields.m_Parameter.Get())));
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
