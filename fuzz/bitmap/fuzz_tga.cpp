#include <bitmap/tga.h>

#include <plinth0/utlbuffer.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	CUtlBuffer buf(data, int(size), CUtlBuffer::READ_ONLY);
	CUtlVector<uint8> out;
	int w = 0, h = 0;
	if (TGALoader::LoadRGBA8888FromBuffer(buf, out, w, h) && out.Count() != w * h * 4)
		__builtin_trap();
	return 0;
}
