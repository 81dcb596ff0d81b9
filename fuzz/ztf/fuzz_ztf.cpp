// Old texture files read whole or header only, with 0 to 3 leading levels skipped; whatever reads is written and
// read again. The same object then reads the file cut short (a read that may be refused part way) and runs its pixel
// steps on what it holds.
#include <texturelib/ztftexture.h>

#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>

#include <cstdint>
#include <vector>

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
	const bool bProcess = (data[0] & 8) != 0;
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
	if (!bProcess)
		return 0;

	// The second read keeps the first read's buffers; a refusal leaves the new sizes beside them.
	CUtlBuffer cut(data + 1, int(size - 1) / 2, CUtlBuffer::READ_ONLY);
	texture.Unserialize(cut, (data[0] & 16) != 0, 0);
	texture.PostProcess(false, 0, true, (data[0] & 32) == 0);
	texture.BuildLowResImage();
	texture.BlendCubeMapBorders(2, IMAGE_FORMAT_RGBA8888, (data[0] & 64) != 0);
	if (int64_t(texture.Width()) * texture.Height() <= (1 << 16))
	{
		std::vector<uint8> view(size_t(texture.Width()) * texture.Height() * 4);
		texture.RenderHemisphereView(view.data(), 0, 0, data[0] >> 7, 0);
	}
	texture.ConvertImageFormat(IMAGE_FORMAT_BGRA8888, false);
	return 0;
}
