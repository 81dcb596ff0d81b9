// Any bytes through the parsers, path functions and text-buffer readers: nothing may read or write outside a buffer.
#include <cstdint>
#include <cstring>
#include <string>

#include <plinth0/bufferstring.h>
#include <plinth0/modpath.h>
#include <plinth0/strtools.h>
#include <plinth0/utlbuffer.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// The copy gives the parsers the closing zero that raw input lacks. They stop at the first
	// zero byte, so bytes after an embedded zero reach only the calls that start further in.
	const std::string text(reinterpret_cast<const char*>(data), size);
	const char* s = text.c_str();

	bool ok;
	Z_StringToInt32(s, 0, &ok);
	Z_StringToUint64(s, 0, &ok);
	Z_StringToFloat32(s, 0, &ok);
	Z_StringToBool(s, false, &ok, nullptr, 0x40);
	Z_StringToColor(s, Color(), &ok);
	float v[4];
	Z_StringToFloatArray(s, v, 4, nullptr, &ok);
	Z_atoi(s);
	Z_atof(s);
	Z_IndexAfterPrefix(s, "slot", -1);

	char out[MAX_PATH];
	_Z_FixupPathName(out, sizeof(out), s, '/');
	_Z_ExtractFilePath(s, out, sizeof(out));
	_Z_ComposeFileName(s, s, out, sizeof(out));
	std::string copy = text;
	// These two edit the text in place, so they get a writable copy, and the second works on what
	// the first left.
	Z_RemoveDotSlashes(copy.data(), '\\');
	Z_StripFilename(copy.data());
	// The offset size / 2 is at most the closing zero, so even empty input gives two valid
	// strings.
	Z_PathContainsPath(s, s + size / 2);
	Z_CompareNameWithWildcards(s + size / 2, s);

	CBufferStringN<32> b(s);
	b.FixupPathName('/');
	b.SetExtension("x");
	CBufferString rel;
	rel.MakeRelativePath(s, s + size / 3);
	CBufferString mod, rest;
	SplitPathUnderRoot(s, s + size / 3, &mod, &rest);
	SplitAddonPath(&mod, &rest, s);

	CUtlBuffer buf(data, int(size), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
	char line[64];
	buf.ParseToken("<!--", "-->", line, sizeof(line));
	buf.GetDelimitedString(GetCStringCharConversion(), line, sizeof(line));
	buf.PeekDelimitedStringLength(GetCStringCharConversion());
	int i;
	float f;
	char word[16];
	buf.Scanf("%d %f %15s", &i, &f, word);
	while (buf.IsValid() && buf.GetBytesRemaining() > 0)
	{
		// A round that consumes nothing would repeat forever on the same bytes, so the loop stops
		// when the position stays put.
		const int before = buf.TellGet();
		buf.EatCPPComment();
		buf.GetFloat();
		buf.GetLine(line, sizeof(line));
		if (buf.TellGet() == before)
			break;
	}
	CUtlBuffer bin(data, int(size), CUtlBuffer::READ_ONLY);
	while (bin.IsValid())
	{
		bin.GetString(word, sizeof(word));
		bin.GetInt();
	}
	return 0;
}
