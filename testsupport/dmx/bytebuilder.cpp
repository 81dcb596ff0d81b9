/*
 * Appends values to one byte string, low byte first whatever the host's byte order, each call
 * returning the builder so that calls chain. File puts the text header and a zero byte before the
 * collected body and leaves the builder unchanged.
 */
#include <dmxtestsupport/bytebuilder.h>

#include <cstdio>
#include <cstring>

ByteBuilder& ByteBuilder::I32(int32_t v)
{
	// 258 is 0x00000102 and comes out as 02 01 00 00.
	for (int i = 0; i < 4; ++i)
		m_Bytes += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
	return *this;
}

ByteBuilder& ByteBuilder::I16(int16_t v)
{
	m_Bytes += static_cast<char>(v & 0xFF);
	m_Bytes += static_cast<char>((static_cast<uint16_t>(v) >> 8) & 0xFF);
	return *this;
}

ByteBuilder& ByteBuilder::U8(uint8_t v)
{
	m_Bytes += static_cast<char>(v);
	return *this;
}

ByteBuilder& ByteBuilder::Str(const char* s)
{
	m_Bytes.append(s, std::strlen(s) + 1);
	return *this;
}

ByteBuilder& ByteBuilder::Id(uint8_t fill)
{
	m_Bytes.append(16, static_cast<char>(fill));
	return *this;
}

ByteBuilder& ByteBuilder::F32(float f)
{
	// The float's bit pattern is copied, not its value converted: 1.0f goes out as 0x3F800000.
	uint32_t u;
	std::memcpy(&u, &f, 4);
	return I32(static_cast<int32_t>(u));
}

ByteBuilder& ByteBuilder::Raw(const std::string& s)
{
	m_Bytes += s;
	return *this;
}

std::string ByteBuilder::File(int version, const char* format, int formatVersion) const
{
	char header[160];
	std::snprintf(header, sizeof(header), "<!-- dmx encoding binary %d format %s %d -->\n", version, format,
		formatVersion);
	return std::string(header) + std::string(1, '\0') + m_Bytes;
}
