// The light loader's binary DMX reader: encoding versions 0 to 9 into CDmxElement trees.
#pragma once

class CDmxLoadResult;
class CUtlBuffer;

class CDmxSerializer
{
public:
	static constexpr int MAX_VERSION = 9;

	// The buffer's get position is behind the header's closing token. The root is the file's first element.
	static bool Unserialize(CUtlBuffer& buf, int encodingVersion, CDmxLoadResult& result, bool prefixOnly);
};
