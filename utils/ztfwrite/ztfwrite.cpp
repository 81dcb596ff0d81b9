// Makes an old texture file from a text description: ztfwrite <description.txt> <out.ztf>
#include <texturelib/ztfdescription.h>

#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include <cstdio>
#include <fstream>
#include <sstream>

// Reads the whole description into memory, has BuildZTFFromDescription turn it into bytes, and
// opens the output only once that has succeeded, so a bad description leaves an existing output
// file as it was.
int main(int argc, char** argv)
{
	if (argc != 3)
	{
		std::fprintf(stderr, "usage: ztfwrite <description.txt> <out.ztf>\n");
		return 1;
	}
	std::ifstream in(argv[1], std::ios::binary);
	if (!in)
	{
		std::fprintf(stderr, "ztfwrite: cannot read '%s'\n", argv[1]);
		return 1;
	}
	std::ostringstream text;
	text << in.rdbuf();
	CUtlBuffer out;
	CUtlString error;
	if (!BuildZTFFromDescription(text.str().c_str(), out, error))
	{
		std::fprintf(stderr, "ztfwrite: %s: %s\n", argv[1], error.Get());
		return 2;
	}
	std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
	file.write(static_cast<const char*>(out.Base()), out.TellMaxPut());
	// Closing flushes what is still buffered, so a failure that shows only now, such as a full
	// disk, is caught below.
	file.close();
	if (!file)
	{
		std::fprintf(stderr, "ztfwrite: cannot write '%s'\n", argv[2]);
		std::remove(argv[2]);
		return 3;
	}
	return 0;
}
