// Old texture files built byte by byte for the reader tests, and small helpers around the texture object.
#pragma once

#include <texturelib/ztftexture.h>

#include <logtestsupport/logcapture.h>
#include <plinth0/utlbuffer.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ztftest
{
// Header fields as the file stores them; the byte form follows the minor version's header length.
struct Header_t
{
	char m_Signature[4] = {'Z', 'T', 'F', '\0'};
	int32_t m_nMajor = 7;
	int32_t m_nMinor = 5;
	uint16_t m_nWidth = 8;
	uint16_t m_nHeight = 8;
	uint32_t m_nFlags = 0;
	uint16_t m_nFrames = 1;
	uint16_t m_nFirstFrame = 0;
	float m_Reflectivity[3] = {0.25f, 0.5f, 0.75f};
	float m_flBumpScale = 2.0f;
	int32_t m_nFormat = 0; // file code: RGBA8888
	uint8_t m_nMips = 1;
	int32_t m_nLowResFormat = -1;
	uint8_t m_nLowResWidth = 0;
	uint8_t m_nLowResHeight = 0;
	uint16_t m_nDepth = 1;
	uint32_t m_nResourceCount = 0;
	uint8_t m_nByte63 = 0; // 7.0 and 7.1: the byte the depth would start at
};

class CBytes
{
public:
	CBytes& U8(uint8_t v)
	{
		m_Bytes.push_back(char(v));
		return *this;
	}
	template <typename T>
	CBytes& Put(T v)
	{
		char b[sizeof(T)];
		memcpy(b, &v, sizeof(T));
		m_Bytes.append(b, sizeof(T));
		return *this;
	}
	CBytes& Fill(size_t n, uint8_t v)
	{
		m_Bytes.append(n, char(v));
		return *this;
	}
	CBytes& Append(const std::string& s)
	{
		m_Bytes += s;
		return *this;
	}
	CBytes& Header(const Header_t& h)
	{
		m_Bytes.append(h.m_Signature, 4);
		Put(h.m_nMajor).Put(h.m_nMinor).Put(int32_t(80 + 8 * h.m_nResourceCount));
		Put(h.m_nWidth).Put(h.m_nHeight).Put(h.m_nFlags).Put(h.m_nFrames).Put(h.m_nFirstFrame).Fill(4, 0);
		Put(h.m_Reflectivity[0]).Put(h.m_Reflectivity[1]).Put(h.m_Reflectivity[2]).Fill(4, 0);
		Put(h.m_flBumpScale).Put(h.m_nFormat).U8(h.m_nMips).Put(h.m_nLowResFormat);
		U8(h.m_nLowResWidth).U8(h.m_nLowResHeight);
		if (h.m_nMinor <= 1)
			return U8(h.m_nByte63);
		return Put(h.m_nDepth).Fill(3, 0).Put(h.m_nResourceCount).Fill(8, 0);
	}
	CBytes& Entry(uint32_t tag, uint32_t offset) { return Put(tag).Put(offset); }
	size_t Size() const { return m_Bytes.size(); }
	const std::string& Str() const { return m_Bytes; }

private:
	std::string m_Bytes;
};

inline CUtlBuffer ToBuffer(const std::string& bytes)
{
	CUtlBuffer buf;
	buf.Put(bytes.data(), int(bytes.size()));
	return buf;
}

inline std::string FromBuffer(const CUtlBuffer& buf)
{
	return std::string(static_cast<const char*>(buf.Base()), size_t(buf.TellMaxPut()));
}

// A pattern byte for texel byte i of image number image, so images and levels tell each other apart.
inline uint8_t PatternByte(int image, int level, int64_t i)
{
	return uint8_t(image * 41 + level * 17 + i * 7 + 3);
}

// Fills every frame, face and level of the texture with PatternByte.
inline void FillPattern(CZTFTexture& t)
{
	for (int frame = 0; frame < t.FrameCount(); ++frame)
		for (int face = 0; face < t.FaceCount(); ++face)
			for (int level = 0; level < t.MipCount(); ++level)
			{
				uint8_t* p = t.ImageData(frame, face, level);
				for (int i = 0; i < t.ComputeMipSize(level); ++i)
					p[i] = PatternByte(frame * t.FaceCount() + face, level, i);
			}
}

// The file bytes of one level of images (file order: frames, then faces) filled with PatternByte; with
// bSeventhFace a seventh face follows the six of each frame.
inline std::string LevelBytes(int frames, int faces, int level, int size, bool bSeventhFace = false)
{
	std::string out;
	for (int frame = 0; frame < frames; ++frame)
	{
		for (int face = 0; face < faces; ++face)
			for (int i = 0; i < size; ++i)
				out += char(PatternByte(frame * faces + face, level, i));
		if (bSeventhFace)
			out.append(size_t(size), char(0xEE));
	}
	return out;
}

inline bool ImageMatchesPattern(const CZTFTexture& t, int frame, int face, int level)
{
	const uint8_t* p = t.ImageData(frame, face, level);
	for (int i = 0; i < t.ComputeMipSize(level); ++i)
		if (p[i] != PatternByte(frame * t.FaceCount() + face, level, i))
			return false;
	return true;
}

// Keeps warnings and messages of the platform output.
struct CaptureAll final : testsupport::CLogCapture
{
	CaptureAll() : CLogCapture(testsupport::LogCaptureMode_t::Silenced, LS_MESSAGE) {}
};
} // namespace ztftest
