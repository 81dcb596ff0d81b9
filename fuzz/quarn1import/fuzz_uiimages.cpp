// The user-interface image converters on outside images. The first byte picks where the rest goes: an old texture
// (".ztf") of the old game through the image converter, or a source image (".tga" or ".png") of the old content
// through the loading-screen converter. An image that is imported is a PNG that decodes to at least one texel, at
// the path the converter hands back, under the new content folder.
#include "importfuzzenv.h"

#include "uiimageconverters.h"

#include <bitmap/imagelibs.h>
#include <plinth0/utlbuffer.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
std::string Backslashed(std::string path)
{
	for (char& c : path)
		c = c == '/' ? '\\' : c;
	return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1 || size > (1 << 18))
		return 0;
	static const bool s_bReady = importfuzz::SetUp();
	if (!s_bReady)
		std::abort();
	const char* bytes = reinterpret_cast<const char*>(data + 1);
	const size_t length = size - 1;
	std::string oldPath;
	ImportFunc_t converter = nullptr;
	switch (data[0] % 3)
	{
	case 0:
		importfuzz::Write("old/game/quarn1mod/materials/vgui/fuzz.ztf", bytes, length);
		oldPath = importfuzz::OldPath("materials/vgui/fuzz.ztf");
		converter = ImportLumiraImage;
		break;
	case 1:
		importfuzz::Write("old/content/quarn1mod/materialsrc/console/fuzz.tga", bytes, length);
		oldPath = Backslashed(importfuzz::Path("old/content/quarn1mod/materialsrc/console/fuzz.tga"));
		converter = ImportLoadingScreen;
		break;
	default:
		importfuzz::Write("old/content/quarn1mod/materialsrc/console/fuzz.png", bytes, length);
		oldPath = Backslashed(importfuzz::Path("old/content/quarn1mod/materialsrc/console/fuzz.png"));
		converter = ImportLoadingScreen;
		break;
	}
	char out[1024] = {};
	const ImportResult_t result = converter(oldPath.c_str(), out, int(sizeof(out)));
	if (result == IMPORT_RESULT_IMPORTED)
	{
		const std::string newContent = importfuzz::Path("new/content/quarn2mod/");
		if (std::strncmp(out, newContent.c_str(), newContent.size()) != 0)
			std::abort();
		const std::string png = FuzzReadFile(out);
		CUtlBuffer decoded;
		int width = 0, height = 0;
		if (!PNGDecodeToRGBA8888(png.data(), png.size(), decoded, width, height) || width < 1 || height < 1)
			std::abort();
		std::remove(out);
	}
	else if (result != IMPORT_RESULT_FAILED || out[0])
		std::abort(); // a failure hands back no path
	return 0;
}
