// Finding a block (by its four-character type) in the block directory of a compiled resource file.
#pragma once

#include <plinth0/platform.h>

constexpr uint16 RESOURCE_HEADER_VERSION = 12;

// Four characters packed little-endian ("DATA").
constexpr uint32 MakeResourceBlockType(const char (&name)[5])
{
	return uint32(uint8(name[0])) | uint32(uint8(name[1])) << 8 | uint32(uint8(name[2])) << 16 |
	       uint32(uint8(name[3])) << 24;
}

struct ResourceBlockInfo_t
{
	uint32 m_nType = 0;
	const void* m_pData = nullptr;
	uint32 m_nSize = 0;
};

// Every offset and size is checked against the size bytes the caller holds: a directory or a block reaching past
// them counts as absent. Null for a header of another version, an absent type, or an entry without data.
const void* FindResourceBlock(const void* file, uint32 size, uint32 blockType);
// info is cleared first; true when the directory lists the type (its data may still be null).
bool GetResourceBlockInfo(const void* file, uint32 size, uint32 blockType, ResourceBlockInfo_t* info);
