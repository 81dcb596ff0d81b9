// Loading and saving a KeyValues file through the file system.
#include <plinth0/keyvalues.h>

#include <plinth0/filesystem.h>
#include <plinth0/utlbuffer.h>

namespace
{
// Output callback for the text writer; context is the target CUtlBuffer.
void PutIntoBuffer(void* context, const char* data, int length)
{
	static_cast<CUtlBuffer*>(context)->Put(data, length);
}
} // namespace

bool KeyValues::LoadFromFile(IBaseFileSystem* fileSystem, const char* path, const char* pathID,
                             GetSymbolProc_t evaluateSymbol)
{
	if (!fileSystem || !path)
		return false;
	CUtlBuffer buffer;
	// A failed read leaves the present tree untouched, since it is only reset once LoadFromBuffer
	// runs.
	if (!fileSystem->ReadFile(path, pathID, buffer))
		return false;
	return LoadFromBuffer(path, buffer, fileSystem, pathID, evaluateSymbol);
}

bool KeyValues::SaveToFile(IBaseFileSystem* fileSystem, const char* path, const char* pathID)
{
	if (!fileSystem || !path)
		return false;
	CUtlBuffer buffer;
	WriteAsText(PutIntoBuffer, &buffer, 0, true);
	// The whole text is built in memory first, so nothing is written when the buffer has become
	// invalid.
	return buffer.IsValid() && fileSystem->WriteFile(path, pathID, buffer);
}
