// Reading an old studio model header for the physics props.
#include "propmodelheader.h"

#include <quarn1importlib/particlematerials.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr int kModelNameOffset = 12;
constexpr int kModelNameBytes = 64;
constexpr int kHullMinOffset = 104;
constexpr int kHullMaxOffset = 116;
constexpr int kKeyValueOffsetField = 312;
constexpr int kKeyValueSizeField = 316;
constexpr int kSecondaryHeaderField = 400;
constexpr int kSecondaryNameField = 20;
// The upgrade keeps the low byte of the old version here, and leaves these bytes cleared after it.
constexpr int kOldVersionByte = 379;
constexpr int kClearedAfterUpgrade = 368;

int32 ReadModelInt(const uint8* p)
{
	return static_cast<int32>(uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24);
}

float ReadModelFloat(const uint8* p)
{
	const uint32 bits = static_cast<uint32>(ReadModelInt(p));
	float value;
	std::memcpy(&value, &bits, sizeof(value));
	return value;
}

// The text at offset, ended by a NUL within limit bytes of the file; false when it starts outside or runs off.
bool ReadModelText(const uint8* base, int64 size, int64 offset, int64 limit, std::string& out)
{
	if (offset < 0 || offset >= size)
		return false;
	const int64 available = std::min(size - offset, limit);
	const void* end = std::memchr(base + offset, 0, std::size_t(available));
	if (!end)
		return false;
	out.assign(reinterpret_cast<const char*>(base + offset), static_cast<const uint8*>(end) - (base + offset));
	return true;
}
} // namespace

bool ReadOldModelPhysicsHeader(const void* bytes, int size, OldModelPhysicsHeader_t& out)
{
	out = OldModelPhysicsHeader_t();
	if (!bytes || size < kOldModelHeaderBytes)
		return false;
	if (std::memcmp(bytes, "IDST", 4) != 0 && std::memcmp(bytes, "IDAG", 4) != 0)
		return false;
	// The caller's bytes stay as they are: the upgrade rewrites the header in place.
	std::vector<uint8> copy(static_cast<const uint8*>(bytes), static_cast<const uint8*>(bytes) + size);
	uint8* header = copy.data();
	header[kOldVersionByte] = header[4];
	UpgradeOldModelHeader(header, size);
	std::memset(header + kClearedAfterUpgrade, 0, 8);

	for (int i = 0; i < 3; ++i)
	{
		out.m_HullMin[i] = ReadModelFloat(header + kHullMinOffset + 4 * i);
		out.m_HullMax[i] = ReadModelFloat(header + kHullMaxOffset + 4 * i);
	}
	// The 64-character name need not be ended within its field.
	const char* shortName = reinterpret_cast<const char*>(header + kModelNameOffset);
	out.m_Name.assign(shortName, strnlen(shortName, kModelNameBytes));

	const int64 secondary = ReadModelInt(header + kSecondaryHeaderField);
	if (secondary != 0)
	{
		if (secondary < 0 || secondary > int64(size) - (kSecondaryNameField + 4))
			return false;
		const int64 nameOffset = ReadModelInt(header + secondary + kSecondaryNameField);
		if (nameOffset != 0 && !ReadModelText(header, size, secondary + nameOffset, size, out.m_Name))
			return false;
	}

	const int64 textOffset = ReadModelInt(header + kKeyValueOffsetField);
	const int64 textSize = ReadModelInt(header + kKeyValueSizeField);
	if (textSize != 0)
	{
		if (textSize < 0 || textOffset < 0 || textOffset > size || textSize > size - textOffset)
			return false;
		// The text ends at its size or at an earlier NUL.
		const char* text = reinterpret_cast<const char*>(header + textOffset);
		out.m_KeyValues.assign(text, strnlen(text, std::size_t(textSize)));
		out.m_bHasKeyValues = true;
	}
	return true;
}
