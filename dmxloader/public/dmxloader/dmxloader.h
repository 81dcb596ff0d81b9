// Entry of the light DMX loader: reads a binary or keyvalues2 DMX file into a CDmxLoadResult.
#pragma once

#include <dmxloader/dmxloadresult.h>

class CUtlBuffer;

// Text mode false reads the file as a binary stream and accepts the binary encodings; true reads it whole as text
// and accepts the keyvalues2 encodings. A relative name without a path id is taken from the current directory.
// Prefix only stops once the prefix element is read.
bool UnserializeDMX(const char* fileName, const char* pathId, bool textMode, CDmxLoadResult& result,
	bool prefixOnly = false);

// The header line: the current form "<!-- dmx encoding NAME VERSION format NAME VERSION -->" or the legacy
// "<!-- DMXVersion NAME -->" (both versions 0). Only the encodings that fit the buffer's mode are accepted. The get
// position ends behind the header's closing token.
bool UnserializeDMXHeader(CUtlBuffer& buf, char* encodingName, int encodingNameSize, int* pEncodingVersion,
	char* formatName, int formatNameSize, int* pFormatVersion);
