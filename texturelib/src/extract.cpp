// Compiled texture files into plain mip chains. Every offset and size comes from outside data, so each range is
// checked against the file (in 64 bits) before a byte of it is read, and nothing is appended unless every level
// decoded to exactly its plain size.
#include <texturelib/compiledtexture.h>

#include <plinth0/compression.h>
#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>

#include <zstd.h>

#include <cstring>

namespace
{
// Format codes 0 to 30; later codes have no format.
constexpr ImageFormat s_CodeFormats[] = {
	IMAGE_FORMAT_UNKNOWN,		 IMAGE_FORMAT_DXT1,			 IMAGE_FORMAT_DXT5,
	IMAGE_FORMAT_I8,			 IMAGE_FORMAT_RGBA8888,		 IMAGE_FORMAT_R16,
	IMAGE_FORMAT_RG1616,		 IMAGE_FORMAT_RGBA16161616,	 IMAGE_FORMAT_R16F,
	IMAGE_FORMAT_RG1616F,		 IMAGE_FORMAT_RGBA16161616F, IMAGE_FORMAT_R32F,
	IMAGE_FORMAT_RG3232F,		 IMAGE_FORMAT_RGB323232F,	 IMAGE_FORMAT_RGBA32323232F,
	IMAGE_FORMAT_RGBA8888,		 IMAGE_FORMAT_RGBA8888,		 IMAGE_FORMAT_DXT5,
	IMAGE_FORMAT_DXT5,			 IMAGE_FORMAT_BC6H,			 IMAGE_FORMAT_BC7,
	IMAGE_FORMAT_ATI2N,			 IMAGE_FORMAT_IA88,			 IMAGE_FORMAT_R8G8B8_ETC2,
	IMAGE_FORMAT_R8G8B8A8_ETC2_EAC, IMAGE_FORMAT_R11_EAC,	 IMAGE_FORMAT_RG11_EAC,
	IMAGE_FORMAT_ATI1N,			 IMAGE_FORMAT_BGRA8888,		 IMAGE_FORMAT_RGBA8888,
	IMAGE_FORMAT_DXT5,
};
constexpr int NUM_FORMAT_CODES = int(sizeof(s_CodeFormats) / sizeof(s_CodeFormats[0]));
static_assert(NUM_FORMAT_CODES == 31);

template <typename T>
T ReadAt(const uint8* p, int64 pos)
{
	T value;
	std::memcpy(&value, p + pos, sizeof(T));
	return value;
}

// True when [pos, pos + size) lies inside [0, fileSize).
bool InFile(int64 pos, int64 size, int64 fileSize)
{
	return pos >= 0 && size >= 0 && pos <= fileSize && size <= fileSize - pos;
}

// The most bytes that one stored byte of a Zstandard frame can give back: a block yields at most 128 KiB and takes at
// least four bytes (its header and one byte repeated).
constexpr int64 ZSTD_MOST_EXPANSION = (int64(128) << 10) / 4;

// Whether stored bytes of a level can decompress to plain bytes: an LZ4 block expands at most about 255 times; a
// Zstandard frame that states its size must state the plain size, and one that does not can expand no more than its
// blocks allow.
bool CouldExpandTo(int32 method, const uint8* src, int64 stored, int64 plain)
{
	if (stored <= 0)
		return false;
	if (method == COMPILED_TEXTURE_LZ4)
		return plain <= stored * 255 + 64;
	const unsigned long long size = ZSTD_getFrameContentSize(src, std::size_t(stored));
	if (size == ZSTD_CONTENTSIZE_ERROR)
		return false;
	if (size == ZSTD_CONTENTSIZE_UNKNOWN)
		return plain <= stored * ZSTD_MOST_EXPANSION;
	return size == (unsigned long long)plain;
}

bool Fail(const char** ppError, const char* reason)
{
	if (ppError)
		*ppError = reason;
	return false;
}
} // namespace

ImageFormat CompiledTextureFormatFromCode(uint8 code)
{
	return code < NUM_FORMAT_CODES ? s_CodeFormats[code] : IMAGE_FORMAT_UNKNOWN;
}

uint8 CompiledTextureCodeFromFormat(ImageFormat fmt)
{
	for (int code = 1; code < NUM_FORMAT_CODES; ++code)
		if (s_CodeFormats[code] == fmt)
			return uint8(code);
	return 0;
}

ImageFormat CompiledTextureHeader_t::GetImageFormat() const
{
	return CompiledTextureFormatFromCode(m_nFormatCode);
}

int64 CompiledTextureLayout_t::LevelSize(int level) const
{
	const int w = m_nWidth >> level > 0 ? m_nWidth >> level : 1;
	const int h = m_nHeight >> level > 0 ? m_nHeight >> level : 1;
	const int d = m_nDepth >> level > 0 ? m_nDepth >> level : 1;
	return int64(m_nImages) * m_nFaces * ImageLoader::GetMemRequired64(w, h, d, 1, m_Format);
}

int64 CompiledTextureLayout_t::StoredLevelSize(const void* pFile, int level) const
{
	if (m_nSizeTableOffset < 0)
		return LevelSize(level);
	return ReadAt<int32>(static_cast<const uint8*>(pFile), m_nSizeTableOffset + int64(level) * 4);
}

bool ReadCompiledTextureLayout(const void* pFileData, int64 nFileSize, CompiledTextureLayout_t& layout,
	const char** ppError)
{
	const auto* p = static_cast<const uint8*>(pFileData);
	if (!p || nFileSize < 16)
		return Fail(ppError, "file too short for a resource header");
	if (ReadAt<uint16>(p, 4) != COMPILED_RESOURCE_HEADER_VERSION)
		return Fail(ppError, "resource header version is not 12");

	// Block table.
	const int64 blockTable = 8 + int64(ReadAt<int32>(p, 8));
	const int64 blockCount = ReadAt<uint32>(p, 12);
	if (!InFile(blockTable, blockCount * 12, nFileSize))
		return Fail(ppError, "block table lies outside the file");
	int64 dataBlock = -1; // -1: none found (a found block's offset is checked below)
	int64 dataBlockSize = 0;
	for (int64 i = 0; i < blockCount; ++i)
	{
		const int64 entry = blockTable + i * 12;
		if (std::memcmp(p + entry, "DATA", 4) == 0)
		{
			dataBlock = entry + 4 + int64(ReadAt<int32>(p, entry + 4));
			dataBlockSize = ReadAt<uint32>(p, entry + 8);
			break;
		}
	}
	if (dataBlock == -1)
		return Fail(ppError, "no \"DATA\" block");
	if (dataBlockSize < int64(sizeof(CompiledTextureHeader_t)) || !InFile(dataBlock, dataBlockSize, nFileSize))
		return Fail(ppError, "\"DATA\" block lies outside the file or is too short for a texture header");

	CompiledTextureLayout_t out;
	std::memcpy(&out.m_Header, p + dataBlock, sizeof(CompiledTextureHeader_t));
	const CompiledTextureHeader_t& hdr = out.m_Header;
	out.m_Format = hdr.GetImageFormat();
	out.m_nWidth = hdr.m_nWidth;
	out.m_nHeight = hdr.m_nHeight;
	out.m_nDepth = hdr.VolumeDepth();
	out.m_nImages = hdr.ImageCount();
	out.m_nFaces = hdr.FaceCount();
	out.m_nMipCount = hdr.m_nMipCount;
	if (out.m_Format == IMAGE_FORMAT_UNKNOWN)
		return Fail(ppError, "unknown format code");
	if (out.m_nWidth < 1 || out.m_nHeight < 1 || out.m_nDepth < 1 || out.m_nImages < 1)
		return Fail(ppError, "texture size is zero");
	if (out.m_nMipCount < 1 || out.m_nMipCount > ImageLoader::CountMipLevels(out.m_nWidth, out.m_nHeight, out.m_nDepth))
		return Fail(ppError, "mip count the texture size cannot have");
	out.m_nChainSize = int64(out.m_nImages) * out.m_nFaces *
		ImageLoader::GetMemRequired64(out.m_nWidth, out.m_nHeight, out.m_nDepth, out.m_nMipCount, out.m_Format);
	if (out.m_nChainSize <= 0 || out.m_nChainSize > COMPILED_TEXTURE_MAX_CHAIN_BYTES)
		return Fail(ppError, "texture larger than the size limit");

	out.m_nPixelDataOffset = ReadAt<uint32>(p, 0);
	if (out.m_nPixelDataOffset > nFileSize)
		return Fail(ppError, "pixel data offset lies outside the file");
	out.m_nPixelDataSize = nFileSize - out.m_nPixelDataOffset;

	// The first compression record of the extra-data table, if any.
	const int64 extraField = dataBlock + offsetof(CompiledTextureHeader_t, m_nExtraDataOffset);
	const int64 extraCount = hdr.m_nExtraDataCount;
	int64 record = -1;
	if (extraCount > 0 && hdr.m_nExtraDataOffset != 0)
	{
		const int64 extraTable = extraField + hdr.m_nExtraDataOffset;
		if (!InFile(extraTable, extraCount * 12, nFileSize))
			return Fail(ppError, "extra-data table lies outside the file");
		for (int64 i = 0; i < extraCount; ++i)
		{
			const int64 entry = extraTable + i * 12;
			if (ReadAt<uint32>(p, entry) != COMPILED_TEXTURE_EXTRA_COMPRESSION)
				continue;
			const int32 offset = ReadAt<int32>(p, entry + 4);
			if (offset != 0)
			{
				record = entry + 4 + offset;
				if (!InFile(record, 8, nFileSize))
					return Fail(ppError, "compression record lies outside the file");
			}
			break;
		}
	}
	if (record >= 0)
		out.m_nCompression = ReadAt<int32>(p, record);

	if (out.m_nCompression == COMPILED_TEXTURE_PLAIN)
	{
		if (out.m_nPixelDataSize < out.m_nChainSize)
			return Fail(ppError, "plain pixel data shorter than the mip chain");
	}
	else
	{
		out.m_nSizeTableOffset = record + 4 + int64(ReadAt<int32>(p, record + 4));
		if (!InFile(out.m_nSizeTableOffset, int64(out.m_nMipCount) * 4, nFileSize))
			return Fail(ppError, "size table lies outside the file");
		int64 stored = 0;
		for (int level = 0; level < out.m_nMipCount; ++level)
		{
			const int64 size = out.StoredLevelSize(p, level);
			if (size < 0)
				return Fail(ppError, "negative level size");
			stored += size;
		}
		if (stored > out.m_nPixelDataSize)
			return Fail(ppError, "levels reach past the end of the file");
	}
	layout = out;
	return true;
}

bool DecompressTextureBits(const CUtlBuffer& file, CUtlBuffer& out)
{
	const auto* p = static_cast<const uint8*>(file.Base());
	const int64 fileSize = file.TellMaxPut();
	CompiledTextureLayout_t layout;
	const char* error = "";
	if (!ReadCompiledTextureLayout(p, fileSize, layout, &error))
	{
		Warning("DecompressTextureBits: not a readable compiled texture: %s\n", error);
		return false;
	}
	if (layout.m_nCompression != COMPILED_TEXTURE_PLAIN && layout.m_nCompression != COMPILED_TEXTURE_LZ4 &&
		layout.m_nCompression != COMPILED_TEXTURE_ZSTD)
	{
		Warning("Unknown compressed mip format\n");
		return false;
	}
	// A stored level that cannot expand to its plain size is corrupt: found before any space is reserved, so a small
	// file cannot make the output grow by the size it claims.
	if (layout.m_nCompression != COMPILED_TEXTURE_PLAIN)
	{
		const uint8* src = p + layout.m_nPixelDataOffset;
		for (int level = layout.m_nMipCount - 1; level >= 0; --level)
		{
			const int64 plain = layout.LevelSize(level);
			const int64 stored = layout.StoredLevelSize(p, level);
			if (stored < plain && !CouldExpandTo(layout.m_nCompression, src, stored, plain))
			{
				Warning("Compressed texture bits for mip %i are corrupt, decompression error!\n", level);
				return false;
			}
			src += stored;
		}
	}
	if (int64(out.TellPut()) + layout.m_nChainSize > 0x7ffffffe)
	{
		Warning("DecompressTextureBits: the output buffer cannot hold another %lld bytes\n",
			static_cast<long long>(layout.m_nChainSize));
		return false;
	}
	// The space is reserved first: the buffer counts bytes as written only when they are put, so a part not yet
	// written is filled with zeros. A failure later moves the write position back and clears what was decoded, so the
	// caller never sees part of a chain.
	const int total = int(layout.m_nChainSize);
	const int start = out.TellPut();
	if (start + total > out.TellMaxPut())
	{
		static const uint8 s_Zeros[65536] = {};
		out.EnsureCapacity(start + total);
		out.SeekPut(CUtlBuffer::SEEK_HEAD, out.TellMaxPut());
		for (int left = start + total - out.TellPut(); left > 0 && out.IsValid(); left -= int(sizeof(s_Zeros)))
			out.Put(s_Zeros, left < int(sizeof(s_Zeros)) ? left : int(sizeof(s_Zeros)));
		const bool reserved = out.IsValid() && out.TellMaxPut() >= start + total;
		out.SeekPut(CUtlBuffer::SEEK_HEAD, start);
		if (!reserved)
		{
			Warning("DecompressTextureBits: the output buffer cannot hold another %d bytes\n", total);
			return false;
		}
	}
	auto* dst = static_cast<uint8*>(out.PeekPut(total));
	auto fail = [&]
	{
		std::memset(dst, 0, std::size_t(total));
		return false;
	};

	const uint8* src = p + layout.m_nPixelDataOffset;
	if (layout.m_nCompression == COMPILED_TEXTURE_PLAIN)
	{
		const int64 nCompressedSize = layout.m_nPixelDataSize;
		const int64 nUncompressedSize = layout.m_nChainSize;
		Assert(nCompressedSize == nUncompressedSize);
		std::memcpy(dst, src, std::size_t(total));
	}
	else
	{
		int64 written = 0;
		for (int level = layout.m_nMipCount - 1; level >= 0; --level)
		{
			const int64 plain = layout.LevelSize(level);
			const int64 stored = layout.StoredLevelSize(p, level);
			if (stored < plain)
			{
				int64 produced;
				if (layout.m_nCompression == COMPILED_TEXTURE_LZ4)
					produced = Z_LZ4_decompress_safe(src, dst + written, int(stored), int(plain));
				else
					produced = Z_ZSTD_decompress(dst + written, std::size_t(plain), src, std::size_t(stored));
				// A level must give back exactly its plain size: short output would leave part of the chain unwritten.
				if (produced != plain)
				{
					Warning("Compressed texture bits for mip %i are corrupt, decompression error!\n", level);
					return fail();
				}
			}
			else
			{
				std::memcpy(dst + written, src, std::size_t(plain));
			}
			written += plain;
			src += stored;
		}
	}
	out.SeekPut(CUtlBuffer::SEEK_CURRENT, total);
	return true;
}
