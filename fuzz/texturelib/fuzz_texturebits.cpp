// Compiled texture files into mip chains, on arbitrary bytes. The first input byte chooses the form: bit 0 clear
// takes the rest as a whole file; bit 0 set builds a well-formed file (plain, LZ4 or Zstandard by bits 1-2) from
// the next six bytes and the rest, then overwrites its tail (size table and stored levels) with the same bytes, so
// the decompressors see damaged streams behind a valid header.
#include <texturelib/compiledtexture.h>

#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
const uint8 s_Codes[] = {1, 2, 3, 4, 7, 10, 14, 19, 20, 22, 24, 28};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const bool s_Quiet = [] {
		LoggingSystem_PushLoggingState(false, true);
		return true;
	}();
	(void)s_Quiet;
	if (size < 1 || size > (1 << 20))
		return 0;
	CUtlBuffer out;
	if (!(data[0] & 1))
	{
		CUtlBuffer file(data + 1, int(size - 1), CUtlBuffer::READ_ONLY);
		DecompressTextureBits(file, out);
		return 0;
	}
	if (size < 8)
		return 0;
	CompiledTextureWriteDesc_t writeDesc;
	writeDesc.m_nWidth = 1 + data[1] % 32;
	writeDesc.m_nHeight = 1 + data[2] % 32;
	writeDesc.m_nFlags = uint16(data[3] & 0x70);
	writeDesc.m_nDepth = 1 + (data[3] & 1);
	writeDesc.m_nFormatCode = s_Codes[data[4] % sizeof(s_Codes)];
	writeDesc.m_nMipCount = 1 + data[5] % 7;
	writeDesc.m_nCompression = (data[0] >> 1) % 3;
	const uint8* rest = data + 8;
	const std::size_t restSize = size - 8;
	CompiledTextureLayout_t layout;
	layout.m_Format = CompiledTextureFormatFromCode(writeDesc.m_nFormatCode);
	layout.m_nWidth = writeDesc.m_nWidth;
	layout.m_nHeight = writeDesc.m_nHeight;
	layout.m_nDepth = (writeDesc.m_nFlags & COMPILED_TEXTURE_VOLUME) ? writeDesc.m_nDepth : 1;
	layout.m_nImages = (writeDesc.m_nFlags & COMPILED_TEXTURE_ARRAY) ? writeDesc.m_nDepth : 1;
	layout.m_nFaces = (writeDesc.m_nFlags & COMPILED_TEXTURE_CUBE_MAP) ? 6 : 1;
	writeDesc.m_nMipCount = std::min(writeDesc.m_nMipCount, ImageLoader::CountMipLevels(layout.m_nWidth, layout.m_nHeight, layout.m_nDepth));
	layout.m_nMipCount = writeDesc.m_nMipCount;
	int64 chainSize = 0;
	for (int level = 0; level < writeDesc.m_nMipCount; ++level)
		chainSize += layout.LevelSize(level);
	std::vector<uint8> chain(static_cast<std::size_t>(chainSize));
	for (std::size_t i = 0; i < chain.size(); ++i)
		chain[i] = restSize ? uint8(rest[i % restSize] + i / restSize) : 0;
	CUtlBuffer file;
	if (!WriteCompiledTexture(writeDesc, chain.data(), chainSize, file))
		return 0;
	// The tail of the file, from the size table on, takes the input bytes.
	const int tail = std::min<int>(int(data[6]) | int(data[7]) << 8, file.TellMaxPut());
	auto* bytes = static_cast<uint8*>(file.Base());
	for (int i = 0; i < tail && restSize; ++i)
		bytes[file.TellMaxPut() - 1 - i] ^= rest[std::size_t(i) % restSize];
	if (DecompressTextureBits(file, out) && writeDesc.m_nCompression == COMPILED_TEXTURE_PLAIN && tail == 0)
		if (out.TellPut() != int(chainSize) || std::memcmp(out.Base(), chain.data(), chain.size()) != 0)
			__builtin_trap();
	return 0;
}
