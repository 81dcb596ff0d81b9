// Writes the seeds of the user-interface image fuzzer into the folder given: old textures of a few formats and sizes,
// and source images, each behind the byte that picks its converter. With "raw" after the folder: only the old
// textures, as they are (the old-texture conversion fuzzer's seeds).
#include <bitmap/tga.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>
#include <texturelib/ztfdescription.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace
{
bool g_bRaw = false;

bool WriteSeed(const std::string& path, char selector, const CUtlBuffer& bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	if (!g_bRaw)
		out.put(selector);
	out.write(static_cast<const char*>(bytes.Base()), std::streamsize(bytes.TellMaxPut()));
	return bool(out);
}
} // namespace

int main(int argc, char** argv)
{
	if (argc < 2)
		return 1;
	const std::string folder = argv[1];
	g_bRaw = argc > 2 && std::string(argv[2]) == "raw";
	bool ok = true;
	const char* const descriptions[] = {
	    "size 4 2\nformat RGBA8888\npattern solid\ncolor 200 100 50 180\n",
	    "size 8 8\nformat RGB888\npattern solid\ncolor 10 200 30 255\n",
	    "size 16 4\nformat BGRA8888\npattern solid\ncolor 1 2 3 4\n",
	    "size 4 4\nformat RGBA16161616F\npattern solid\ncolor 1 2 3 4\n",
	    "size 4 4\nformat RGBA8888\nframes 3\nmips 3\npattern solid\ncolor 9 8 7 6\n",
	    "size 4 4\nformat RGBA8888\ncube\npattern solid\ncolor 9 8 7 6\n",
	};
	int n = 0;
	for (const char* description : descriptions)
	{
		CUtlBuffer ztf;
		CUtlString error;
		if (BuildZTFFromDescription(description, ztf, error))
			ok &= WriteSeed(folder + "/ztf" + std::to_string(n), 0, ztf);
		++n;
	}
	if (g_bRaw)
		return ok ? 0 : 1;
	const uint8_t checker[] = {10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 0, 100, 110, 120, 64};
	CUtlBuffer tga;
	TGAWriter::WriteToBuffer(checker, tga, 2, 2, IMAGE_FORMAT_RGBA8888, IMAGE_FORMAT_RGBA8888);
	ok &= WriteSeed(folder + "/tga_rgba", 1, tga);
	CUtlBuffer tgaRgb;
	TGAWriter::WriteToBuffer(checker, tgaRgb, 4, 1, IMAGE_FORMAT_RGB888, IMAGE_FORMAT_RGB888);
	ok &= WriteSeed(folder + "/tga_rgb", 1, tgaRgb);
	return ok ? 0 : 1;
}
