// Old textures (".ztf") turned into source images when no source art exists, and the texture settings their header
// implies. The input is the old file. What is written lies under the new content folder (the planned image's folder)
// and goes before the next input; the image handed back on success lies there too, and the old file is unchanged.
#include "importfuzzenv.h"

#include <quarn1importlib/texturebookkeeping.h>
#include <quarn1importlib/ztfconversion.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 18))
		return 0;
	static const bool s_bReady = importfuzz::SetUp();
	if (!s_bReady)
		std::abort();
	const std::string input(reinterpret_cast<const char*>(data), size);
	importfuzz::Write("old/game/quarn1mod/materials/fuzz/wall.ztf", input);
	const std::string newContent = importfuzz::Path("new/content/quarn2mod");
	ResetTextureBookkeeping();

	CUtlString newImage((newContent + "/materials/fuzz/wall.tga").c_str());
	CUtlString fullPath;
	if (ConvertZTFtoSources(newImage, "materials/fuzz/wall.ztf", fullPath))
	{
		if (std::strncmp(newImage.Get(), newContent.c_str(), newContent.size()) != 0)
			std::abort();
	}
	int width = 0, height = 0;
	if (GetZTFDimensions("fuzz/wall", width, height) && (width < 1 || height < 1))
		std::abort();
	CreateTextureSettingsFromLegacyZTF(CUtlString(importfuzz::Path("old/game/quarn1mod/materials/fuzz/wall.ztf").c_str()),
	                                   CUtlString((newContent + "/materials/fuzz/wall_normal.tga").c_str()));
	if (FuzzReadFile(importfuzz::Path("old/game/quarn1mod/materials/fuzz/wall.ztf")) != input)
		std::abort();
	// Nothing new beside the old file in the old tree.
	std::error_code error;
	for (const auto& entry :
	     std::filesystem::recursive_directory_iterator(importfuzz::Path("old/game/quarn1mod/materials"), error))
		if (entry.is_regular_file() && entry.path().filename() != "wall.ztf")
			std::abort();
	std::filesystem::remove_all(newContent + "/materials", error);
	return 0;
}
