// Compiled texture resource files ("<name>_c"): the header and block table, the texture header of the "DATA" block,
// and the plain mip chain their pixel data holds (LZ4 or Zstandard per level, or stored plain).
#pragma once

#include <bitmap/imageformat.h>

#include <cstddef>

class CUtlBuffer;

enum CompiledTextureFlags_t : uint16
{
	COMPILED_TEXTURE_CUBE_MAP = 0x10, // six faces per image
	COMPILED_TEXTURE_VOLUME = 0x20,	  // the depth field is the depth
	COMPILED_TEXTURE_ARRAY = 0x40,	  // the depth field is the number of images
};

enum CompiledTextureCompression_t : int32
{
	COMPILED_TEXTURE_PLAIN = 0,
	COMPILED_TEXTURE_LZ4 = 1,
	COMPILED_TEXTURE_ZSTD = 2,
};

constexpr uint16 COMPILED_RESOURCE_HEADER_VERSION = 12;
constexpr uint32 COMPILED_TEXTURE_EXTRA_COMPRESSION = 4;
// Largest plain chain accepted: outside data never sizes a buffer beyond this.
constexpr int64 COMPILED_TEXTURE_MAX_CHAIN_BYTES = int64(1) << 30;

// The texture header at the start of the "DATA" block, byte for byte (little-endian).
struct CompiledTextureHeader_t
{
	uint16 m_nUnused0;
	uint16 m_nFlags;
	uint8 m_Unused4[16];
	uint16 m_nWidth;
	uint16 m_nHeight;
	uint16 m_nDepth; // depth for volumes, image count for arrays, else not used
	uint8 m_nFormatCode;
	uint8 m_nMipCount;
	uint8 m_Unused28[4];
	int32 m_nExtraDataOffset; // relative to this field
	uint32 m_nExtraDataCount;

	ImageFormat GetImageFormat() const;
	int ImageCount() const { return (m_nFlags & COMPILED_TEXTURE_ARRAY) ? m_nDepth : 1; }
	int FaceCount() const { return (m_nFlags & COMPILED_TEXTURE_CUBE_MAP) ? 6 : 1; }
	int VolumeDepth() const { return (m_nFlags & COMPILED_TEXTURE_VOLUME) ? m_nDepth : 1; }
};
static_assert(sizeof(CompiledTextureHeader_t) == 40);
static_assert(offsetof(CompiledTextureHeader_t, m_nFlags) == 2);
static_assert(offsetof(CompiledTextureHeader_t, m_nWidth) == 20);
static_assert(offsetof(CompiledTextureHeader_t, m_nHeight) == 22);
static_assert(offsetof(CompiledTextureHeader_t, m_nDepth) == 24);
static_assert(offsetof(CompiledTextureHeader_t, m_nFormatCode) == 26);
static_assert(offsetof(CompiledTextureHeader_t, m_nMipCount) == 27);
static_assert(offsetof(CompiledTextureHeader_t, m_nExtraDataOffset) == 32);
static_assert(offsetof(CompiledTextureHeader_t, m_nExtraDataCount) == 36);

// The image format of a stored format code; UNKNOWN for codes without one.
ImageFormat CompiledTextureFormatFromCode(uint8 code);
// The lowest code that reads back as fmt; 0 when none does.
uint8 CompiledTextureCodeFromFormat(ImageFormat fmt);

// Where the pieces of one compiled texture file lie. Filled only when every range lies inside the file.
struct CompiledTextureLayout_t
{
	CompiledTextureHeader_t m_Header{};
	ImageFormat m_Format = IMAGE_FORMAT_UNKNOWN;
	int m_nWidth = 0;
	int m_nHeight = 0;
	int m_nDepth = 1;	// volume depth
	int m_nImages = 1;	// array images
	int m_nFaces = 1;	// 6 for cube maps
	int m_nMipCount = 0;
	int64 m_nPixelDataOffset = 0;
	int64 m_nPixelDataSize = 0; // bytes of the file from the pixel data offset to its end
	int64 m_nChainSize = 0;		// plain bytes of all levels
	int32 m_nCompression = COMPILED_TEXTURE_PLAIN;
	int64 m_nSizeTableOffset = -1; // absolute; -1 when the levels are stored plain as one block

	// Plain bytes of level j (0 is the largest), all images and faces.
	int64 LevelSize(int level) const;
	// Bytes level j occupies in the file.
	int64 StoredLevelSize(const void* pFile, int level) const;
};

// Reads the header, block table, "DATA" block, extra-data table and size table of a compiled texture of nFileSize
// bytes, checking each against the file. False with *ppError (when given) naming what is wrong.
bool ReadCompiledTextureLayout(const void* pFile, int64 nFileSize, CompiledTextureLayout_t& layout,
	const char** ppError = nullptr);

// Appends the plain mip chain of the compiled texture file held in file (smallest level first, each level's images
// and faces one after another) at out's write position. On any failure nothing is appended, a warning says why, and
// the result is false.
bool DecompressTextureBits(const CUtlBuffer& file, CUtlBuffer& out);

// What WriteCompiledTexture stores.
struct CompiledTextureWriteDesc_t
{
	int m_nWidth = 0;
	int m_nHeight = 0;
	int m_nDepth = 1; // depth of a volume or image count of an array (by the flags)
	uint16 m_nFlags = 0;
	uint8 m_nFormatCode = 0;
	int m_nMipCount = 1;
	int32 m_nCompression = COMPILED_TEXTURE_PLAIN; // per level: stored compressed only when that is smaller
	bool m_bCompressionRecord = true; // with COMPILED_TEXTURE_PLAIN: write a record of method 0 or none at all
};

// Writes a compiled texture file into out from the plain chain (as DecompressTextureBits gives it back). False when
// the chain is not the size the description gives or a level cannot be compressed.
bool WriteCompiledTexture(const CompiledTextureWriteDesc_t& writeDesc, const void* pChain, int64 nChainSize, CUtlBuffer& out);
