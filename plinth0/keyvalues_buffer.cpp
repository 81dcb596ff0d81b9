// The KeyValues entry points that read from and write to a CUtlBuffer.
#include <plinth0/keyvalues.h>

#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>

namespace
{
void PutIntoBuffer(void* context, const char* data, int length)
{
	static_cast<CUtlBuffer*>(context)->Put(data, length);
}
} // namespace

void KeyValues::RecursiveSaveToFile(CUtlBuffer& buffer, int indentLevel, bool, bool)
{
	WriteRecursive(&PutIntoBuffer, &buffer, indentLevel, m_bHasEscapeSequences);
}

// Reads the bytes between the get position and the end; the get position is left as it was.
bool KeyValues::LoadFromBuffer(const char* resourceName, CUtlBuffer& buffer, IBaseFileSystem*, const char*,
                               GetSymbolProc_t evaluateSymbol)
{
	const int remaining = buffer.GetBytesRemaining();
	const char* text = remaining > 0 ? static_cast<const char*>(buffer.PeekGet(0, remaining)) : "";
	if (!text)
	{
		ResetForLoad();
		Warning("%s(%d): %s\n", resourceName ? resourceName : "", 0, "buffer bytes not readable");
		return false;
	}
	return LoadFromText(resourceName, text, remaining > 0 ? remaining : 0, evaluateSymbol);
}
