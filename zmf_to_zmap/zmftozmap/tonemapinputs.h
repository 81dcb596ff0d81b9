// Old tonemap controller inputs: renamed for the new controller, or, when sent once at map start, turned into static
// exposure settings of the controller. Also the connection value fields that these rules and the connection pass
// read and change.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlstring.h>

class KeyValues;

// The longest connection value written back.
constexpr int ZMF_CONNECTION_TEXT_CHARS = 1039;

// The five fields of one connection value: target, input, parameter, delay and times to fire, read and written by
// the connection strings' own parse and format (ParseOldConnection, FormatOldConnection).
struct ZmfConnectionFields_t
{
	CUtlString m_Target;
	CUtlString m_Input;
	CUtlString m_Parameter;
	bool m_bHasParameter = false;
	float m_flDelay = 0.0f;
	int32 m_nTimesToFire = -1; // -1: unlimited
};

// Splits a value at the escape character (code 27) when it holds one, else at commas. An empty input is "Use", an
// empty or 0 times-to-fire is -1. False for an empty text and for a field longer than 259 characters.
bool ParseConnectionFields(const char* text, ZmfConnectionFields_t& out);
// The fields joined by the escape character, delay "%g", times "%d", cut to ZMF_CONNECTION_TEXT_CHARS.
CUtlString FormatConnectionFields(const ZmfConnectionFields_t& fields);

// One connection to a tonemap controller. Sent at map start, the five exposure inputs set their key on target (the
// parameter as a float) and the answer is true: the connection goes. Otherwise the input is renamed (inputs without a
// new name are warned and emptied) and the answer is false.
bool ConvertTonemapInput(ZmfConnectionFields_t& fields, KeyValues* target, bool atStart);
