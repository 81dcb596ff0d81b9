// The light loader's keyvalues2 DMX reader.
#pragma once

class CDmxLoadResult;
class CUtlBuffer;

// The buffer holds the text with its get position behind the header's closing token; displayName names the file in
// error messages. The root is the first top-level element that is not a prefix element.
bool UnserializeTextDMX(const char* displayName, CUtlBuffer& buf, CDmxLoadResult& result, bool prefixOnly);

// Warning "<file>(<line>) : <message>" followed by the element types open (and, in "(*...*)", the deeper ones
// read before) on this thread's current text read.
void ReportDmxParseError(const char* fmt, ...);
