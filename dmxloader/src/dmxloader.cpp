/*
 * Loads a DMX file into a CDmxLoadResult. UnserializeDMX settles the path, opens the file as a
 * stream or as text, has the header parsed, and hands the same buffer to the text or binary body
 * reader, which carries on from where the header parse stopped. The header is tried in its current
 * form first and then, from the same start position, in the legacy one. The caller's textMode has
 * to match the file, since an encoding of the other kind is refused.
 */
#include <dmxloader/dmxloader.h>
#include <dmxloader/dmxserializer.h>
#include <dmxloader/dmxtextreader.h>

#include <datamodel/dmxfileio.h>

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstreambuffer.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
// Must equal the width in the %168s conversions below; the arrays add one byte for the terminating
// zero.
constexpr int HEADER_TEXT_SIZE = 168;

bool IsAbsoluteName(const char* name)
{
	// An empty name is not absolute, and testing name[0] first keeps name[1] from being read past
	// its zero.
	return name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':');
}

// The text between the delimiters with surrounding blanks removed.
bool ReadHeaderToken(CUtlBuffer& buf, const char* start, char* out, int size)
{
	if (!buf.ParseToken(start, "-->", out, size))
		return false;
	char* begin = out;
	while (*begin == ' ' || *begin == '\t' || *begin == '\r' || *begin == '\n')
		++begin;
	size_t length = std::strlen(begin);
	while (length && (begin[length - 1] == ' ' || begin[length - 1] == '\t' || begin[length - 1] == '\r' ||
						 begin[length - 1] == '\n'))
		--length;
	// Source and target overlap in the same array, hence memmove. A token of blanks alone becomes
	// an empty string.
	std::memmove(out, begin, length);
	out[length] = 0;
	return true;
}

// Refuses a name that does not fit instead of cutting it: with size 64, 63 characters pass and 64
// fail.
bool CopyName(const char* text, char* out, int size)
{
	const size_t length = std::strlen(text);
	if (size <= 0 || length >= static_cast<size_t>(size))
		return false;
	std::memcpy(out, text, length + 1);
	return true;
}

bool ReadCurrentHeader(CUtlBuffer& buf, bool bText, char* encodingName, int encodingNameSize, int* pEncodingVersion,
	char* formatName, int formatNameSize, int* pFormatVersion)
{
	char text[HEADER_TEXT_SIZE + 1];
	if (!ReadHeaderToken(buf, "<!-- dmx", text, sizeof(text)))
		return false;
	char encoding[HEADER_TEXT_SIZE + 1];
	char format[HEADER_TEXT_SIZE + 1];
	// The versions are matched as numbers here and converted below, where one past the int range is held.
	int encodingStart = -1, encodingEnd = -1, formatStart = -1, formatEnd = -1;
	// Neither %n nor %*d counts towards the result, so a full match gives 2, and so does a text
	// lacking its last number; formatEnd still at -1 reveals that. For "encoding binary 9 format
	// dmx 18" the offsets are 16 and 17 around the 9, 29 and 31 around the 18.
	if (std::sscanf(text, "encoding %168s %n%*d%n format %168s %n%*d%n", encoding, &encodingStart, &encodingEnd, format,
			&formatStart, &formatEnd) != 2 ||
		formatEnd < 0)
		return false;
	const bool bAccepted = bText ? (!Z_stricmp_fast(encoding, "keyvalues2") || !Z_stricmp_fast(encoding, "keyvalues2_noids"))
								 : (!Z_stricmp_fast(encoding, "binary") || !Z_stricmp_fast(encoding, "binary_seqids"));
	if (!bAccepted || !CopyName(encoding, encodingName, encodingNameSize) ||
		!CopyName(format, formatName, formatNameSize))
		return false;
	*pEncodingVersion = DmxHeaderVersion(text + encodingStart, text + encodingEnd);
	*pFormatVersion = DmxHeaderVersion(text + formatStart, text + formatEnd);
	return true;
}

// The whole token serves as the format name, and the encoding follows from it: "binary_v2" gives
// encoding "binary", format "binary_v2" and both versions 0.
bool ReadLegacyHeader(CUtlBuffer& buf, bool bText, char* encodingName, int encodingNameSize, int* pEncodingVersion,
	char* formatName, int formatNameSize, int* pFormatVersion)
{
	char text[HEADER_TEXT_SIZE + 1];
	if (!ReadHeaderToken(buf, "<!-- DMXVersion", text, sizeof(text)) || !CopyName(text, formatName, formatNameSize))
		return false;
	*pEncodingVersion = 0;
	*pFormatVersion = 0;
	if (!Z_stricmp_fast(text, "binary_v1") || !Z_stricmp_fast(text, "binary_v2"))
		return !bText && CopyName("binary", encodingName, encodingNameSize);
	if (!Z_stricmp_fast(text, "keyvalues2_v1") || !Z_stricmp_fast(text, "keyvalues2_flat_v1"))
		return bText && CopyName("keyvalues2", encodingName, encodingNameSize);
	return false;
}
} // namespace

// Either version pointer may be null, and both are written only on success. The name buffers may
// already have changed when this returns false.
bool UnserializeDMXHeader(CUtlBuffer& buf, char* encodingName, int encodingNameSize, int* pEncodingVersion,
	char* formatName, int formatNameSize, int* pFormatVersion)
{
	const bool bText = buf.IsText();
	const bool bCRLF = buf.ContainsCRLF();
	// The header is text even in a binary file, so the buffer is switched for the parse and put
	// back before any return.
	buf.SetBufferType(true, !bText || bCRLF);
	const int start = buf.TellGet();
	int encodingVersion = 0;
	int formatVersion = 0;
	bool ok = ReadCurrentHeader(buf, bText, encodingName, encodingNameSize, &encodingVersion, formatName,
		formatNameSize, &formatVersion);
	if (!ok)
	{
		// The failed attempt may have moved the read position.
		buf.SeekGet(CUtlBuffer::SEEK_HEAD, start);
		ok = ReadLegacyHeader(buf, bText, encodingName, encodingNameSize, &encodingVersion, formatName, formatNameSize,
			&formatVersion);
	}
	buf.SetBufferType(bText, bCRLF);
	if (!ok || !buf.IsValid())
		return false;
	if (pEncodingVersion)
		*pEncodingVersion = encodingVersion;
	if (pFormatVersion)
		*pFormatVersion = formatVersion;
	return true;
}

bool UnserializeDMX(const char* fileName, const char* pathId, bool textMode, CDmxLoadResult& result, bool prefixOnly)
{
	// Declared out here because name may point into it until the function ends.
	CBufferString composed;
	const char* name = fileName;
	// Only a relative name without a path id is joined to the current directory; if that directory
	// is unavailable, the name is used as given.
	if (fileName && !IsAbsoluteName(fileName) && !pathId && g_pFullFileSystem)
	{
		CBufferString current;
		if (g_pFullFileSystem->GetCurrentDirectory(current) && *current.Get())
		{
			composed.ComposeFileName(current.Get(), fileName, '\\');
			name = composed.Get();
		}
	}
	const char* displayName = name ? name : "<no file>";

	std::unique_ptr<CUtlBuffer> pBuf;
	bool bOpened = false;
	if (name && g_pFullFileSystem)
	{
		if (!textMode)
		{
			auto pStream = std::make_unique<CUtlStreamBuffer>(name, pathId, CUtlBuffer::READ_ONLY);
			// Checked before the move, which leaves pStream null.
			bOpened = pStream->IsOpen() && pStream->IsValid();
			pBuf = std::move(pStream);
		}
		else
		{
			pBuf = std::make_unique<CUtlBuffer>(0, 0, CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
			bOpened = g_pFullFileSystem->ReadFile(name, pathId, *pBuf, 0, 0);
		}
	}
	if (!bOpened)
	{
		Warning("UnserializeDMX: Unable to open file \"%s\"\n", displayName);
		return false;
	}
	// Cleared only once the file is open, so a failed open keeps what result held before.
	result.Clear();

	char encoding[64];
	char format[64];
	int encodingVersion = 0;
	int formatVersion = 0;
	if (!UnserializeDMXHeader(*pBuf, encoding, sizeof(encoding), &encodingVersion, format, sizeof(format),
			&formatVersion))
		return false;
	// Version 0 comes from a legacy header or a literal 0; loading goes on either way.
	if (formatVersion == 0)
		Warning("reading file '%s' of legacy format '%s' - rararizedo this file to a newer format!\n", displayName,
			format);
	if (textMode)
		return UnserializeTextDMX(displayName, *pBuf, result, prefixOnly);
	// The body reader knows no file name (the text reader names it in each of its messages).
	if (CDmxSerializer::Unserialize(*pBuf, encodingVersion, result, prefixOnly))
		return true;
	Warning("UnserializeDMX: Unable to read binary file \"%s\" (encoding %s %d); it is damaged or cut short\n",
		displayName, encoding, encodingVersion);
	return false;
}
