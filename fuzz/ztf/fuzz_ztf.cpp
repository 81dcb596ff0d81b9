// Old texture files read whole or header only, with 0 to 3 leading levels skipped; whatever reads is written and
// read again.
#include <texturelib/ztftexture.h>

#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1 || size > (1 << 22))
		return 0;
	static const bool s_bQuiet = [] {
		LoggingSystem_PushLoggingState(false, true);
		return true;
	}();
	(void)s_bQuiet;
	const bool bHeaderOnly = (data[0] & 1) != 0;
	const int nSkip = (data[0] >> 1) & 3;
	CUtlBuffer buf(data + 1, int(size - 1), CUtlBuffer::READ_ONLY);
	CZTFTexture texture;
	if (!texture.Unserialize(buf, bHeaderOnly, nSkip) || bHeaderOnly)
		return 0;
	int offset, bytes;
	texture.GetLowResFileLocation(offset, bytes);
	for (int level = 0; level < texture.MipCount(); ++level)
		texture.GetImageFileLocation(texture.FrameCount() - 1, texture.FaceCount() - 1, level, offset, bytes);
	texture.GetFileSize(0);
	CUtlBuffer out;
	if (texture.Serialize(out))
	{
		CZTFTexture again;
		again.Unserialize(out, false, 0);
	}
	return 0;
}
