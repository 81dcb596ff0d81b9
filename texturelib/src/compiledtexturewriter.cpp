// Compiled texture files from plain mip chains: resource header, a block table with the one "DATA" block, the
// texture header, an optional compression record with its size table, then the levels smallest first.
#include <texturelib/compiledtexture.h>

#include <plinth0/compression.h>
#include <plinth0/utlbuffer.h>

#include <zstd.h>

#include <cstring>
#include <vector>

namespace
{
// Grows the buffer to cover the written range and never shrinks it, so head fields can be filled
// in any order; bytes skipped on the way are zero.
void PutAt(std::vector<uint8>& bytes, std::size_t pos, const void* value, std::size_t size)
{
	if (bytes.size() < pos + size)
		bytes.resize(pos + size);
	std::memcpy(bytes.data() + pos, value, size);
}

template <typename T>
void PutValue(std::vector<uint8>& bytes, std::size_t pos, T value)
{
	PutAt(bytes, pos, &value, sizeof(T));
}
} // namespace

// Expects pChain smallest level first, the order DecompressTextureBits produces. A false return
// from the checks or from a compressor leaves out untouched, since both Put calls come last.
bool WriteCompiledTexture(const CompiledTextureWriteDesc_t& writeDesc, const void* pChain, int64 nChainSize, CUtlBuffer& out)
{
	CompiledTextureLayout_t layout;
	layout.m_Format = CompiledTextureFormatFromCode(writeDesc.m_nFormatCode);
	layout.m_nWidth = writeDesc.m_nWidth;
	layout.m_nHeight = writeDesc.m_nHeight;
	layout.m_nDepth = (writeDesc.m_nFlags & COMPILED_TEXTURE_VOLUME) ? writeDesc.m_nDepth : 1;
	layout.m_nImages = (writeDesc.m_nFlags & COMPILED_TEXTURE_ARRAY) ? writeDesc.m_nDepth : 1;
	layout.m_nFaces = (writeDesc.m_nFlags & COMPILED_TEXTURE_CUBE_MAP) ? 6 : 1;
	layout.m_nMipCount = writeDesc.m_nMipCount;
	// The upper limits are those of the 16-bit size fields and the 8-bit mip count, so the
	// narrowing casts into hdr below lose nothing.
	if (layout.m_Format == IMAGE_FORMAT_UNKNOWN || writeDesc.m_nWidth < 1 || writeDesc.m_nWidth > 0xffff || writeDesc.m_nHeight < 1 ||
		writeDesc.m_nHeight > 0xffff || writeDesc.m_nDepth < 1 || writeDesc.m_nDepth > 0xffff || writeDesc.m_nMipCount < 1 ||
		writeDesc.m_nMipCount > 255)
		return false;
	// An exact match keeps the level loop's reads inside pChain. A 4x4 RGBA8888 image with three
	// levels needs 64 + 16 + 4 = 84 bytes.
	int64 chain = 0;
	for (int level = 0; level < layout.m_nMipCount; ++level)
		chain += layout.LevelSize(level);
	if (chain != nChainSize)
		return false;

	const bool compressed = writeDesc.m_nCompression != COMPILED_TEXTURE_PLAIN || writeDesc.m_bCompressionRecord;
	std::vector<uint8> head;
	// Resource header: block table right after it, one block.
	PutValue<uint16>(head, 4, COMPILED_RESOURCE_HEADER_VERSION);
	PutValue<uint16>(head, 6, 0);
	// Offsets count from their own field: 8 stored at position 8 gives 16, the block table. In the
	// same way 12 at position 20 gives 32, the start of "DATA".
	PutValue<int32>(head, 8, 8);
	PutValue<uint32>(head, 12, 1);
	constexpr std::size_t dataBlock = 32;
	PutAt(head, 16, "DATA", 4);
	PutValue<int32>(head, 20, int32(dataBlock - 20));

	CompiledTextureHeader_t hdr{};
	hdr.m_nFlags = writeDesc.m_nFlags;
	hdr.m_nWidth = uint16(writeDesc.m_nWidth);
	hdr.m_nHeight = uint16(writeDesc.m_nHeight);
	hdr.m_nDepth = uint16(writeDesc.m_nDepth);
	hdr.m_nFormatCode = writeDesc.m_nFormatCode;
	hdr.m_nMipCount = uint8(writeDesc.m_nMipCount);
	std::size_t blockEnd = dataBlock + sizeof(hdr);
	if (compressed)
	{
		// Extra-data table of one entry, the record (method, size table offset), then the size table.
		const std::size_t table = blockEnd;
		const std::size_t record = table + 12;
		const std::size_t sizes = record + 8;
		hdr.m_nExtraDataOffset = int32(table - (dataBlock + offsetof(CompiledTextureHeader_t, m_nExtraDataOffset)));
		hdr.m_nExtraDataCount = 1;
		PutValue<uint32>(head, table, COMPILED_TEXTURE_EXTRA_COMPRESSION);
		PutValue<int32>(head, table + 4, int32(record - (table + 4)));
		PutValue<uint32>(head, table + 8, uint32(8 + 4 * writeDesc.m_nMipCount));
		PutValue<int32>(head, record, writeDesc.m_nCompression);
		PutValue<int32>(head, record + 4, int32(sizes - (record + 4)));
		blockEnd = sizes + 4 * std::size_t(writeDesc.m_nMipCount);
		// Makes room for the size table with zeros; the level loop fills in the real sizes once
		// they are known.
		head.resize(blockEnd);
	}
	// Written only now because the extra-data fields of hdr were set just above.
	PutAt(head, dataBlock, &hdr, sizeof(hdr));
	PutValue<uint32>(head, 24, uint32(blockEnd - dataBlock));
	// Rounds up to a multiple of 16, so a block ending at 100 puts the pixels at 112.
	const std::size_t pixelData = (blockEnd + 15) & ~std::size_t(15);
	head.resize(pixelData);
	PutValue<uint32>(head, 0, uint32(pixelData));

	// Levels smallest first; each compressed level is kept only when it is smaller than the plain one.
	std::vector<uint8> pixels;
	const auto* src = static_cast<const uint8*>(pChain);
	std::vector<uint8> scratch;
	for (int level = layout.m_nMipCount - 1; level >= 0; --level)
	{
		const int64 plain = layout.LevelSize(level);
		int64 stored = plain;
		const uint8* bytes = src;
		if (writeDesc.m_nCompression == COMPILED_TEXTURE_LZ4)
		{
			scratch.resize(std::size_t(Z_LZ4_compressBound(int(plain))));
			const int n = Z_LZ4_compress_HC(src, scratch.data(), int(plain), int(scratch.size()), 0);
			if (n <= 0)
				return false;
			// Must stay strictly smaller: the reader decompresses a level only if its stored size
			// is below the plain size, and copies it otherwise.
			if (n < plain)
				stored = n, bytes = scratch.data();
		}
		else if (writeDesc.m_nCompression == COMPILED_TEXTURE_ZSTD)
		{
			scratch.resize(ZSTD_compressBound(std::size_t(plain)));
			const std::size_t n = ZSTD_compress(scratch.data(), scratch.size(), src, std::size_t(plain), 3);
			if (ZSTD_isError(n))
				return false;
			if (int64(n) < plain)
				stored = int64(n), bytes = scratch.data();
		}
		// The table is the tail of the block and is indexed by level, although pixels go out in
		// reverse. With blockEnd 120 and three levels, level 0 is at 108 and level 2 at 116.
		if (compressed)
			PutValue<int32>(head, blockEnd - 4 * std::size_t(writeDesc.m_nMipCount) + 4 * std::size_t(level), int32(stored));
		pixels.insert(pixels.end(), bytes, bytes + stored);
		// Steps by the plain size even if fewer bytes were stored, because src walks the
		// uncompressed input.
		src += plain;
	}
	out.Put(head.data(), int(head.size()));
	out.Put(pixels.data(), int(pixels.size()));
	return out.IsValid();
}
