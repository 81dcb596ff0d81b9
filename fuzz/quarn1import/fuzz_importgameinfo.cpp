// The old mod's gameinfo.txt on arbitrary bytes, read as the importer reads it to find the old search paths.
// Checked: every folder it adds to the import ids lies inside the old install's game or content folder (a path
// that climbs out is refused).
#include "importfuzzenv.h"

#include <plinth0/bufferstring.h>
#include <quarn1importlib/importsearchpaths.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const char* const kImportIDs[] = {"IMPORT_GAME", "IMPORT_CONTENT", "IMPORT_LEAFIEST_GAME", "IMPORT_LEAFIEST_CONTENT"};

std::string Comparable(std::string path)
{
	for (char& c : path)
		c = c == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(c)));
	return path;
}

// Each folder of the id's search path. The file system joins them by ';', which a folder name may hold too, so
// the folders are told apart by asking for one more of them at a time.
std::vector<std::string> Folders(const char* pathID)
{
	std::vector<std::string> folders;
	std::string previous;
	for (int count = 1;; ++count)
	{
		CBufferString list;
		if (!g_pFullFileSystem->GetSearchPath(pathID, false, &list, count))
			break;
		const std::string text(list.Get());
		if (text.size() <= previous.size())
			break;
		folders.push_back(previous.empty() ? text : text.substr(previous.size() + 1));
		previous = text;
	}
	return folders;
}

void RemoveImportPaths()
{
	for (const char* id : kImportIDs)
		for (const std::string& folder : Folders(id))
			g_pFullFileSystem->RemoveSearchPath(folder.c_str(), id);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	if (!importfuzz::SetUp())
		std::abort();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 16))
		return 0;
	RemoveImportPaths();
	importfuzz::Write("old/game/quarn1mod/gameinfo.txt", reinterpret_cast<const char*>(data), size);
	const std::string oldGame = importfuzz::Path("old/game/quarn1mod");
	AddImportSearchPathsFromQuarn1GameInfo(oldGame.c_str(), "");

	const std::string gameParent = Comparable(importfuzz::Path("old/game/"));
	const std::string contentParent = Comparable(importfuzz::Path("old/content/"));
	for (const char* id : kImportIDs)
	{
		const std::string& parent = std::string(id).find("CONTENT") != std::string::npos ? contentParent : gameParent;
		for (const std::string& folder : Folders(id))
			if (Comparable(folder).compare(0, parent.size(), parent) != 0)
			{
				std::fprintf(stderr, "%s holds %s, outside %s\n", id, folder.c_str(), parent.c_str());
				std::abort();
			}
	}
	RemoveImportPaths();
	return 0;
}
