// The whole material conversion on arbitrary old-material text over a small tree of textures, sky faces and a
// fallback material. The first byte chooses the target game (and with it the brix old mod) and the user-interface
// flag. Whatever the text, nothing may be written outside EXPORT_CONTENT.
#include "importfuzzenv.h"

#include "../../quarn1importlib/importsettingsrecord.h"

#include <bitmap/tga.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>
#include <quarn1importlib/materialconversion.h>
#include <quarn1importlib/texturebookkeeping.h>
#include <texturelib/ztfdescription.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace
{
// Relative to the scratch root. FilesOutsideNewContent leaves this one file out, since its size
// changes with each input.
const std::string kInput = "old/game/quarn1mod/materials/fuzz/m.zmt";
const char* const kGames[4] = {"quarn2mod", "brix", "orragame", "wemgame"};

// A 2 x 2 RGBA TGA as bytes; its four pixels differ in colour and in alpha (255, 128, 0, 64).
std::string Checker()
{
	const uint8 pixels[16] = {10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 0, 100, 110, 120, 64};
	CUtlBuffer out;
	TGAWriter::WriteToBuffer(pixels, out, 2, 2, IMAGE_FORMAT_RGBA8888, IMAGE_FORMAT_RGBA8888);
	return std::string(static_cast<const char*>(out.Base()), std::size_t(out.TellMaxPut()));
}

// Writes one name twice: as a ZTF in the old game tree and as a TGA source in the old content
// tree. When the ZTF can't be built, the TGA is still written.
void Texture(const std::string& name)
{
	CUtlBuffer bytes;
	CUtlString error;
	if (BuildZTFFromDescription("size 4 4\nformat RGBA8888\n", bytes, error))
		importfuzz::Write("old/game/quarn1mod/materials/" + name + ".ztf", static_cast<const char*>(bytes.Base()),
		                  std::size_t(bytes.TellMaxPut()));
	importfuzz::Write("old/content/quarn1mod/materialsrc/" + name + ".tga", Checker());
}

// Every file below the scratch root with its size, new content and the input left out.
std::set<std::string> FilesOutsideNewContent()
{
	// Entries read "path:size", so a file growing from 10 to 12 bytes shows up as one entry added
	// and one gone.
	std::set<std::string> files;
	const std::filesystem::path newContent(importfuzz::Path("new/content"));
	std::error_code error;
	for (auto it = std::filesystem::recursive_directory_iterator(importfuzz::Root(), error);
	     it != std::filesystem::recursive_directory_iterator(); it.increment(error))
	{
		if (error)
			break;
		if (it->path() == newContent)
		{
			// Must come before the loop's increment, which would otherwise descend into the
			// folder.
			it.disable_recursion_pending();
			continue;
		}
		// The input itself, which the harness writes.
		if (it->is_regular_file() && it->path() != std::filesystem::path(importfuzz::Path(kInput)))
			files.insert(it->path().string() + ":" + std::to_string(it->file_size()));
	}
	return files;
}

const std::set<std::string>& Baseline()
{
	// Built once, on the first call. The fixtures have to be on disk before the snapshot is taken,
	// and the snapshot before the first conversion, or a stray output would count as expected.
	static const std::set<std::string> s_Files = []
	{
		for (const char* name : {"w/rock", "w/grass", "w/mask", "w/rock_n", "h/skin", "h/skin_masks1", "wt/flow",
		                         "skybox/dayrt", "models/development/flatnormal"})
			Texture(name);
		for (const char* face : {"rt", "lf", "bk", "ft", "up", "dn"})
			importfuzz::Write(std::string("old/content/quarn1mod/materialsrc/skybox/day") + face + ".tga", Checker());
		importfuzz::Write("old/game/quarn1mod/materials/wt/low.zmt", "Water { \"$SURFACE_FACTOR\" \"0.5\" }");
		importfuzz::Write("old/game/quarn1mod/materials/fuzz/base.zmt",
		                  "VertexLitGeneric { \"$basetexture\" \"w/rock\" }");
		return FilesOutsideNewContent();
	}();
	return s_Files;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const bool s_Ready = importfuzz::SetUp();
	if (!s_Ready || size < 1 || size > (1u << 14))
		return 0;
	const std::set<std::string>& baseline = Baseline();

	// Bits 0 and 1 pick the game, bit 2 the interface flag: 5 gives "brix" with the flag set, and
	// the old mod "brixold".
	const uint8_t selector = data[0];
	const char* game = kGames[selector & 3];
	// strncpy fills the rest with zeros, so no tail of a longer earlier name stays behind
	// "brixold".
	std::strncpy(ImportSettings().m_szImportModName, (selector & 3) == 1 ? "brixold" : "quarn1mod",
	             sizeof(ImportSettings().m_szImportModName) - 1);
	SetQuarn2ModName(game);
	const bool ui = (selector & 4) != 0;
	importfuzz::Write(kInput, reinterpret_cast<const char*>(data + 1), size - 1);

	// This state outlives a call; without the resets a result could depend on earlier inputs.
	ResetMaterialConversionState();
	GetMaterialCache().Clear();
	ResetTextureBookkeeping();
	CUtlString newPath;
	bool skipped = false;
	// The outcome is ignored: a refused material is as good as a converted one, as only the files
	// left on disk are judged.
	ConvertZMTtoZMAT(newPath, "materials/fuzz/m.zmt", ui, false, &skipped);

	const std::set<std::string> after = FilesOutsideNewContent();
	if (after != baseline)
	{
		for (const std::string& file : after)
			if (!baseline.count(file))
				std::fprintf(stderr, "written outside EXPORT_CONTENT: %s\n", file.c_str());
		for (const std::string& file : baseline)
			if (!after.count(file))
				std::fprintf(stderr, "changed or removed: %s\n", file.c_str());
		__builtin_trap();
	}
	std::error_code ignored;
	// Empties the output folder so that the next input doesn't meet this one's files.
	std::filesystem::remove_all(importfuzz::Path("new/content/quarn2mod"), ignored);
	std::filesystem::create_directories(importfuzz::Path("new/content/quarn2mod"));
	return 0;
}
