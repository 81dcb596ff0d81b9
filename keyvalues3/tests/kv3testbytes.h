// Little-endian pieces of hand-made binary files, and the head every such file of format "generic" starts with.
#pragma once

#include <plinth0/platform.h>

#include <cstring>
#include <string>

struct KV3TestBytes_t
{
	std::string m_Data;
	KV3TestBytes_t& U8(uint8 v)
	{
		m_Data.push_back(char(v));
		return *this;
	}
	KV3TestBytes_t& U32(uint32 v)
	{
		for (int i = 0; i < 4; ++i)
			U8(uint8(v >> (8 * i)));
		return *this;
	}
	KV3TestBytes_t& U64(uint64 v)
	{
		for (int i = 0; i < 8; ++i)
			U8(uint8(v >> (8 * i)));
		return *this;
	}
	KV3TestBytes_t& F64(double d)
	{
		uint64 v;
		std::memcpy(&v, &d, 8);
		return U64(v);
	}
	KV3TestBytes_t& F32(float f)
	{
		uint32 v;
		std::memcpy(&v, &f, 4);
		return U32(v);
	}
	KV3TestBytes_t& Raw(const std::string& s)
	{
		m_Data += s;
		return *this;
	}
	// Type byte, subtype, flags.
	KV3TestBytes_t& Head(uint8 type, uint8 subType, uint8 flags) { return U8(type).U8(subType).U8(flags); }
};

// Magic, version, the encoding and format GUIDs and the format name "generic".
inline KV3TestBytes_t KV3TestBinaryHead()
{
	static const uint8 encoding[16] = {0x00, 0x05, 0x86, 0x1b, 0xd8, 0xf7, 0xc1, 0x40,
	                                   0xad, 0x82, 0x75, 0xa4, 0x82, 0x67, 0xe7, 0x14};
	static const uint8 format[16] = {0x7c, 0x16, 0x12, 0x74, 0xe9, 0x06, 0x98, 0x46,
	                                 0xaf, 0xf2, 0xe6, 0x3e, 0xb5, 0x90, 0x37, 0xe7};
	KV3TestBytes_t b;
	b.Raw("kv3b").U32(1);
	for (uint8 v : encoding)
		b.U8(v);
	for (uint8 v : format)
		b.U8(v);
	b.U8(7).Raw("generic");
	return b;
}
