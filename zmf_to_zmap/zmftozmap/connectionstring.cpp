#include "connectionstring.h"

#include <plinth0/strtools_format.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_text.h>

#include <cmath>
#include <cstring>

namespace
{
// Re-points a field that pointed into the source record's buffer to the same buffer of the copy.
const char* RepointField(const char* field, const char* sourceBuffer, const char* copyBuffer)
{
	return field == sourceBuffer ? copyBuffer : field;
}

// Copies the text up to the next separator (or the end) into the field buffer and moves the cursor past the
// separator. False when the field does not fit; the buffer then holds nothing usable.
bool ReadConnectionField(const char*& cursor, char separator, char* out)
{
	const char* end = std::strchr(cursor, separator);
	const size_t length = end ? size_t(end - cursor) : std::strlen(cursor);
	if (length > size_t(OLD_CONNECTION_FIELD_CHARS))
	{
		out[0] = '\0';
		return false;
	}
	std::memcpy(out, cursor, length);
	out[length] = '\0';
	cursor = end ? end + 1 : cursor + length;
	return true;
}
} // namespace

OldEntityConnection_t::OldEntityConnection_t() = default;

OldEntityConnection_t::OldEntityConnection_t(const OldEntityConnection_t& other)
{
	*this = other;
}

OldEntityConnection_t& OldEntityConnection_t::operator=(const OldEntityConnection_t& other)
{
	if (this == &other)
		return *this;
	std::memcpy(targetBuffer, other.targetBuffer, sizeof(targetBuffer));
	std::memcpy(inputBuffer, other.inputBuffer, sizeof(inputBuffer));
	std::memcpy(parameterBuffer, other.parameterBuffer, sizeof(parameterBuffer));
	target = RepointField(other.target, other.targetBuffer, targetBuffer);
	input = RepointField(other.input, other.inputBuffer, inputBuffer);
	parameter = RepointField(other.parameter, other.parameterBuffer, parameterBuffer);
	delay = other.delay;
	timesToFire = other.timesToFire;
	return *this;
}

bool ParseOldConnection(OldEntityConnection_t& record, const char* text)
{
	if (!text)
		return false;

	// Newer files separate by the escape character so that parameters may hold commas.
	const char separator = std::strchr(text, OLD_CONNECTION_SEPARATOR) ? OLD_CONNECTION_SEPARATOR : ',';
	const char* cursor = text;

	// Parsed into a copy so that a refused value leaves the caller's record as it was.
	OldEntityConnection_t parsed(record);
	char delayText[OLD_CONNECTION_FIELD_CHARS + 1];
	char timesText[OLD_CONNECTION_FIELD_CHARS + 1];
	if (!ReadConnectionField(cursor, separator, parsed.targetBuffer) ||
		!ReadConnectionField(cursor, separator, parsed.inputBuffer) ||
		!ReadConnectionField(cursor, separator, parsed.parameterBuffer) ||
		!ReadConnectionField(cursor, separator, delayText) || !ReadConnectionField(cursor, separator, timesText))
		return false;

	parsed.target = parsed.targetBuffer[0] ? parsed.targetBuffer : nullptr;
	if (!parsed.inputBuffer[0])
		_Z_strncpy(parsed.inputBuffer, "Use", sizeof(parsed.inputBuffer));
	parsed.input = parsed.inputBuffer;
	parsed.parameter = parsed.parameterBuffer[0] ? parsed.parameterBuffer : nullptr;
	if (delayText[0])
	{
		// A damaged delay that reads as no finite number ("nan", "inf", an exponent past the float range) would be
		// stored in the new connection and written back as such: it waits no time instead, as a field with no number.
		parsed.delay = Z_atofloat32(delayText);
		if (!std::isfinite(parsed.delay))
			parsed.delay = 0.0f;
	}
	if (timesText[0])
	{
		parsed.timesToFire = Z_atoi(timesText);
		if (parsed.timesToFire == 0)
			parsed.timesToFire = -1;
	}
	record = parsed;
	return true;
}

void FormatOldConnection(const OldEntityConnection_t& record, char* out, int outSize)
{
	if (!out || outSize <= 0)
		return;
	Z_snprintf(out, outSize, "%s%c%s%c%s%c%g%c%d", record.target ? record.target : "", OLD_CONNECTION_SEPARATOR,
		record.input ? record.input : "", OLD_CONNECTION_SEPARATOR, record.parameter ? record.parameter : "",
		OLD_CONNECTION_SEPARATOR, double(record.delay), OLD_CONNECTION_SEPARATOR, record.timesToFire);
}

void SetConnectionInput(OldEntityConnection_t& record, const char* name)
{
	_Z_strncpy(record.inputBuffer, name ? name : "", sizeof(record.inputBuffer));
	record.input = record.inputBuffer;
}
