// Detail lumps, old model headers and tiny layered images from descriptions.
#include <bsptestsupport/detaillumpwriter.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace bsptest
{
namespace
{
// Builds small binary inputs as byte strings: a detail lump, an old model header and a layered
// image. Numbers are split into bytes by shifting, so the output does not depend on the host's
// byte order; the lump and model are little-endian, the image big-endian. The detail lump is
// gathered through chained calls and serialized by Build, while the model and image are made in
// one call. WriteBytesFile can store any of the results.
void PutLE(std::string& out, uint32 value, int bytes)
{
	for (int i = 0; i < bytes; ++i)
		out.push_back(char(uint8(value >> (8 * i))));
}

void PutFloat(std::string& out, float value)
{
	uint32 bits;
	// Copies the bit pattern; a cast would convert the number instead.
	std::memcpy(&bits, &value, 4);
	PutLE(out, bits, 4);
}

void PutBE(std::string& out, uint32 value, int bytes)
{
	for (int i = bytes - 1; i >= 0; --i)
		out.push_back(char(uint8(value >> (8 * i))));
}

// Overwrites in place without growing the string, so at + 4 must not exceed its size.
void SetLE(std::string& out, std::size_t at, uint32 value)
{
	for (int i = 0; i < 4; ++i)
		out[at + i] = char(uint8(value >> (8 * i)));
}
} // namespace

DetailSpriteDesc_t DetailSpriteWithTexture(float u0, float v0, float u1, float v1)
{
	DetailSpriteDesc_t sprite;
	sprite.m_TexUpperLeft[0] = u0;
	sprite.m_TexUpperLeft[1] = v0;
	sprite.m_TexLowerRight[0] = u1;
	sprite.m_TexLowerRight[1] = v1;
	return sprite;
}

DetailObjectDesc_t DetailObjectAt(float x, float y, float z, uint16 sprite, uint8 kind, float scale)
{
	DetailObjectDesc_t object;
	object.m_Origin[0] = x;
	object.m_Origin[1] = y;
	object.m_Origin[2] = z;
	object.m_nSprite = sprite;
	object.m_nKind = kind;
	object.m_flScale = scale;
	return object;
}

bool WriteBytesFile(const std::string& path, const std::string& bytes)
{
	FILE* file = std::fopen(path.c_str(), "wb");
	if (!file)
		return false;
	const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
	return std::fclose(file) == 0 && written;
}

CDetailLumpWriter& CDetailLumpWriter::SetModelCount(int32 count)
{
	m_nModelCount = count;
	return *this;
}

CDetailLumpWriter& CDetailLumpWriter::OverrideSpriteCount(int32 count)
{
	m_bOverrideSprites = true;
	m_nSpriteCount = count;
	return *this;
}

CDetailLumpWriter& CDetailLumpWriter::OverrideObjectCount(int32 count)
{
	m_bOverrideObjects = true;
	m_nObjectCount = count;
	return *this;
}

CDetailLumpWriter& CDetailLumpWriter::AddSprite(const DetailSpriteDesc_t& sprite)
{
	m_Sprites.push_back(sprite);
	return *this;
}

CDetailLumpWriter& CDetailLumpWriter::AddObject(const DetailObjectDesc_t& object)
{
	m_Objects.push_back(object);
	return *this;
}

// Fields follow each other without padding: 4 bytes of model count, 4 of sprite count, 32 per
// sprite, 4 of object count and 52 per object. One sprite and one object give 96 bytes.
std::string CDetailLumpWriter::Build() const
{
	std::string out;
	PutLE(out, uint32(m_nModelCount), 4);
	// An override changes the number alone; all added sprites are still written after it.
	PutLE(out, uint32(m_bOverrideSprites ? m_nSpriteCount : int32(m_Sprites.size())), 4);
	for (const DetailSpriteDesc_t& s : m_Sprites)
	{
		for (float v : {s.m_UpperLeft[0], s.m_UpperLeft[1], s.m_LowerRight[0], s.m_LowerRight[1], s.m_TexUpperLeft[0],
				 s.m_TexUpperLeft[1], s.m_TexLowerRight[0], s.m_TexLowerRight[1]})
			PutFloat(out, v);
	}
	PutLE(out, uint32(m_bOverrideObjects ? m_nObjectCount : int32(m_Objects.size())), 4);
	for (const DetailObjectDesc_t& o : m_Objects)
	{
		// Starts as zeros, so the fields not set below read as 0. Each replacement has the length
		// of what it replaces, which keeps the record at 52 bytes.
		std::string record(52, '\0');
		std::string origin;
		for (float v : o.m_Origin)
			PutFloat(origin, v);
		record.replace(0, 12, origin);
		// Low byte first: sprite 0x0102 is stored as 02 01.
		record[24] = char(o.m_nSprite & 0xff);
		record[25] = char(o.m_nSprite >> 8);
		record[44] = char(o.m_nKind);
		std::string scale;
		PutFloat(scale, o.m_flScale);
		record.replace(48, 4, scale);
		out += record;
	}
	return out;
}

std::string BuildOldModel(const OldModelDesc_t& desc)
{
	std::string out(404, '\0');
	std::memcpy(out.data(), desc.m_pIdent, 4);
	SetLE(out, 4, uint32(desc.m_nVersion));
	// Names are cut at 64 bytes, and one of 64 or more leaves no terminator in the field.
	std::memcpy(out.data() + 12, desc.m_Name.data(), std::min<std::size_t>(desc.m_Name.size(), 64));
	for (int i = 0; i < 3; ++i)
	{
		uint32 bits;
		std::memcpy(&bits, &desc.m_HullMin[i], 4);
		SetLE(out, 104 + 4 * i, bits);
		std::memcpy(&bits, &desc.m_HullMax[i], 4);
		SetLE(out, 116 + 4 * i, bits);
	}
	if (!desc.m_KeyValues.empty())
	{
		// The offset has to be taken before the text is appended, which makes it 404 here. The
		// size counts the terminator, so "ab" gives 3.
		SetLE(out, 312, uint32(out.size()));
		SetLE(out, 316, uint32(desc.m_KeyValues.size() + 1));
		out += desc.m_KeyValues;
		out.push_back('\0');
	}
	if (!desc.m_FullName.empty())
	{
		const std::size_t secondary = out.size();
		SetLE(out, 400, uint32(secondary));
		out.append(64, '\0');
		// The name's offset counts from the secondary header, not from the file's start. Without
		// key values that header is at 404 and the name at 404 + 64 = 468.
		SetLE(out, secondary + 20, 64);
		out += desc.m_FullName;
		out.push_back('\0');
	}
	return out;
}

// The offset is in bytes, and all four bytes must lie inside the model.
void PatchOldModelInt(std::string& model, int offset, int32 value)
{
	SetLE(model, std::size_t(offset), uint32(value));
}

// Writes a 40-byte preamble and then the samples, so a 2x1 image takes 46 bytes.
std::string BuildTinyLayeredImage(int width, int height, const std::vector<uint8>& rgb)
{
	std::string out = "8BPS";
	PutBE(out, 1, 2);
	out.append(6, '\0');
	PutBE(out, 3, 2); // channels
	PutBE(out, uint32(height), 4);
	PutBE(out, uint32(width), 4);
	PutBE(out, 8, 2); // depth
	PutBE(out, 3, 2); // RGB
	PutBE(out, 0, 4); // colour data
	PutBE(out, 0, 4); // image resources
	PutBE(out, 0, 4); // layers
	PutBE(out, 0, 2); // raw
	// Samples are stored plane by plane, not interleaved as in rgb: texels (1, 2, 3) and (4, 5, 6)
	// become 1 4 2 5 3 6.
	for (int c = 0; c < 3; ++c)
		for (int i = 0; i < width * height; ++i)
			out.push_back(char(rgb[std::size_t(i) * 3 + c]));
	return out;
}
} // namespace bsptest
