/*
 * Finds one typed block in the directory of a resource file image held in memory.
 * GetResourceBlockInfo checks the header, walks the directory and fills in the result;
 * FindResourceBlock wraps it and keeps just the pointer. Nothing is copied, so that pointer lasts
 * no longer than the caller's buffer.
 */
#include <keyvalues3/resourceblock.h>

#include <cstring>

namespace
{
template <class T> T ReadLE(const uint8* p)
{
	T value;
	std::memcpy(&value, p, sizeof(T));
	return value; // the target is little-endian, as the file is
}
} // namespace

bool GetResourceBlockInfo(const void* file, uint32 size, uint32 blockType, ResourceBlockInfo_t* info)
{
	if (info)
		*info = ResourceBlockInfo_t();
	const uint8* bytes = static_cast<const uint8*>(file);
	if (!bytes || size < 16 || ReadLE<uint16>(bytes + 4) != RESOURCE_HEADER_VERSION)
		return false;
	const int64 directoryOffset = ReadLE<int32>(bytes + 8);
	const int64 count = ReadLE<int32>(bytes + 12);
	if (directoryOffset == 0 || count <= 0)
		return false;
	const int64 directory = 8 + directoryOffset;
	if (directory < 0 || directory + count * 12 > int64(size))
		return false;
	for (int64 i = 0; i < count; ++i)
	{
		const int64 entry = directory + i * 12;
		if (ReadLE<uint32>(bytes + entry) != blockType)
			continue;
		const int64 dataOffset = ReadLE<int32>(bytes + entry + 4);
		const uint32 dataSize = ReadLE<uint32>(bytes + entry + 8);
		if (info)
		{
			info->m_nType = blockType;
			info->m_nSize = dataSize;
		}
		// The offset counts from its own field at entry + 4: an entry at 16 with offset 20 has its
		// data at 40.
		const int64 data = entry + 4 + dataOffset;
		if (dataOffset != 0 && data >= 0 && data + int64(dataSize) <= int64(size) && info)
			info->m_pData = bytes + data;
		else if (info)
			info->m_nSize = 0;
		// The block counts as found even when its data is out of range.
		return true;
	}
	return false;
}

const void* FindResourceBlock(const void* file, uint32 size, uint32 blockType)
{
	ResourceBlockInfo_t info;
	return GetResourceBlockInfo(file, size, blockType, &info) ? info.m_pData : nullptr;
}
