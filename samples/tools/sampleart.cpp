// Makes a source image of the sample mod from a texture description: sampleart <description.txt> <out.tga>
// The description's top level (RGBA8888 or RGB888, one frame and face) is written as a 32- or 24-bit TGA.
#include <bitmap/tga.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>
#include <texturelib/ztfdescription.h>
#include <texturelib/ztftexture.h>

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
	if (argc != 3)
	{
		std::fprintf(stderr, "usage: sampleart <description.txt> <out.tga>\n");
		return 1;
	}
	std::ifstream in(argv[1], std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	CUtlBuffer ztf;
	CUtlString error;
	if (!in || !BuildZTFFromDescription(text.str().c_str(), ztf, error))
	{
		std::fprintf(stderr, "sampleart: %s: %s\n", argv[1], in ? error.Get() : "cannot read");
		return 2;
	}
	CZTFTexture* texture = CreateZTFTexture();
	const ImageFormat format = texture->Unserialize(ztf) ? texture->Format() : IMAGE_FORMAT_UNKNOWN;
	CUtlBuffer tga;
	const bool encoded =
	    (format == IMAGE_FORMAT_RGBA8888 || format == IMAGE_FORMAT_RGB888) &&
	    TGAWriter::WriteToBuffer(texture->ImageData(0, 0, 0), tga, texture->Width(), texture->Height(), format, format);
	DestroyZTFTexture(texture);
	if (!encoded)
	{
		std::fprintf(stderr, "sampleart: %s: the description must give RGBA8888 or RGB888\n", argv[1]);
		return 2;
	}
	std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
	file.write(static_cast<const char*>(tga.Base()), tga.TellPut());
	file.close();
	if (!file)
	{
		std::fprintf(stderr, "sampleart: cannot write '%s'\n", argv[2]);
		std::remove(argv[2]);
		return 3;
	}
	return 0;
}
