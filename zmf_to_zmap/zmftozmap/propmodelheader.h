// The few fields of an old studio model header that decide how a physics prop behaves: its hull and its embedded
// key-value text. Every offset the header holds is checked against the file before it is followed.
#pragma once

#include <string>

struct OldModelPhysicsHeader_t
{
	float m_HullMin[3] = {0.0f, 0.0f, 0.0f};
	float m_HullMax[3] = {0.0f, 0.0f, 0.0f};
	// The model's full name from the secondary header, else its 64-character name.
	std::string m_Name;
	bool m_bHasKeyValues = false;
	std::string m_KeyValues;
};

// Smallest file that holds every header field read (the secondary header's offset at 400).
constexpr int kOldModelHeaderBytes = 404;

// Reads a model file's bytes (never changed: the header is upgraded on a copy). False when the file is no usable
// model: a wrong ident, a file shorter than the header, or an offset (key-value text, secondary header, full name)
// that leaves the file.
bool ReadOldModelPhysicsHeader(const void* bytes, int size, OldModelPhysicsHeader_t& out);
