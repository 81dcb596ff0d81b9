#include "importfilelist.h"

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_text.h>
#include <quarn1importlib/displaypath.h>

#include <string>
#include <unordered_set>

namespace
{
// The ASCII lower case that the comparison of file arguments ignores.
std::string LoweredArgument(const char* text)
{
	std::string lower(text);
	for (char& c : lower)
		c = Z_ToLowerAscii(c);
	return lower;
}
} // namespace

int CollectFileListArguments(const char* name, const char* filter, CUtlVector<CUtlString>& fileArgs)
{
	if (!g_pFullFileSystem->FileExists(name, "EXPORT_CONTENT"))
	{
		Warning("Unable to find file list %s in export content dir!\n", CDisplayPath(name).Get());
		CBufferString folders;
		g_pFullFileSystem->GetSearchPath("EXPORT_CONTENT", false, &folders, -1);
		Warning("\tlooked in %s (the export content folder: the new mod's content folder joined with the importdir "
		        "of its gameinfo.gi)\n",
		        CDisplayPath(folders.Get()).Get());
		return 0;
	}
	KeyValues* tree = new KeyValues("importfilelist");
	if (!tree->LoadFromFile(g_pFullFileSystem, name, "EXPORT_CONTENT"))
	{
		Warning("Unable to load file list %s\n", CDisplayPath(name).Get());
		tree->deleteThis();
		return -1;
	}
	// The arguments taken so far by their lower-cased text: a generated list of many thousand files would otherwise
	// compare each value with every one before it.
	std::unordered_set<std::string> seen;
	for (int i = 0; i < fileArgs.Count(); ++i)
		seen.insert(LoweredArgument(fileArgs[i].Get()));
	for (KeyValues* value = tree->GetFirstValue(); value; value = value->GetNextValue())
	{
		const char* fileArg = value->GetString();
		if (filter[0] && !Z_stristr_fast(fileArg, filter))
			continue;
		if (seen.insert(LoweredArgument(fileArg)).second)
			fileArgs.AddToTail(CUtlString(fileArg));
	}
	tree->deleteThis();
	return 0;
}
