// One output connection of an old map entity as its "connections" block writes it: five fields (target, input,
// parameter, delay, times to fire) joined by the escape character, or by commas in older files.
#pragma once

#include <plinth0/platform.h>

// Longest field text a record holds (its buffers keep one more character for the terminator).
constexpr int OLD_CONNECTION_FIELD_CHARS = 259;
// The escape character that separates the fields of newer files.
constexpr char OLD_CONNECTION_SEPARATOR = 27;

struct OldEntityConnection_t
{
	OldEntityConnection_t();
	// Copies the buffers and points each field at the copy's own buffer, as the source did at its own.
	OldEntityConnection_t(const OldEntityConnection_t& other);
	OldEntityConnection_t& operator=(const OldEntityConnection_t& other);

	const char* target = nullptr;    // null when empty
	const char* input = nullptr;     // "Use" after a parse with an empty field
	const char* parameter = nullptr; // null when empty
	float delay = 0.0f;
	int32 timesToFire = -1; // -1 unlimited

	char targetBuffer[OLD_CONNECTION_FIELD_CHARS + 1] = {};
	char inputBuffer[OLD_CONNECTION_FIELD_CHARS + 1] = {};
	char parameterBuffer[OLD_CONNECTION_FIELD_CHARS + 1] = {};
};

// Splits a connection value into the record. False for a null text, and for a field longer than the record's
// buffers: such a value cannot be kept whole, so the caller skips the connection rather than aim it at a cut name.
bool ParseOldConnection(OldEntityConnection_t& record, const char* text);
// Writes the five fields joined by the escape character ("%g" delay), cut to the buffer size.
void FormatOldConnection(const OldEntityConnection_t& record, char* out, int outSize);
// Replaces the input by a copy of the name (cut at the buffer size).
void SetConnectionInput(OldEntityConnection_t& record, const char* name);
