#include <quarn1importlib/quarn1treeguard.h>

#include <quarn1importlib/p4funcs.h>
#include <quarn1importlib/quarn1sync.h>

#include <plinth0/searchpathutils.h>
#include <plinth0/strtools_path.h>

bool IsPathInQuarn1Tree(const char* path)
{
	if (!path || !path[0])
		return false;
	CUtlVector<CUtlString> folders;
	GetSearchPathList(folders, false, "IMPORT_GAME");
	GetSearchPathList(folders, false, "IMPORT_CONTENT");
	for (int i = 0; i < folders.Count(); ++i)
		if (!folders[i].IsEmpty() && Z_PathContainsPath(folders[i].Get(), path))
			return true;
	return false;
}

void RefuseQuarn1Modification(const char* path)
{
	if (!IsPathInQuarn1Tree(path))
		return;
	RevertUnchangedFiles(GetChangelistDescription());
	Plat_FatalError("Importer cannot modify quarn 1 files! %s\n", path);
}
