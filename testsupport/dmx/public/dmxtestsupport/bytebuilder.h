// Hand-made binary DMX bodies, built piece by piece in little-endian order.
#pragma once

#include <cstdint>
#include <string>

// Little-endian pieces of a binary body.
struct ByteBuilder
{
	std::string m_Bytes;

	ByteBuilder& I32(int32_t v);
	ByteBuilder& I16(int16_t v);
	ByteBuilder& U8(uint8_t v);
	// The string with its terminating zero.
	ByteBuilder& Str(const char* s);
	// A 16-byte element id, every byte fill.
	ByteBuilder& Id(uint8_t fill);
	ByteBuilder& F32(float f);
	ByteBuilder& Raw(const std::string& s);
	// The whole file: header line, its zero byte, then the body.
	std::string File(int version, const char* format = "dmx", int formatVersion = 22) const;
};
