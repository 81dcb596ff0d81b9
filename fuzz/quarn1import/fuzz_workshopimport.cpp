// The workshop item import from the submitted archive to the new one: the archive's checks, its manifest, the entry
// checks, the rebuilt archive, its unpacking into the old trees, the import, the compiler runs, the portrait edits,
// the new archive and, when asked, the clean-up. The first byte of an input holds the switches (bit 0: -cleanup), the
// rest is the submitted archive. Stand-in converters write an output below the new content tree for compiled models,
// materials and particle files (a particle file's outputs in a folder named after it, as the real converter writes
// them; the real converters have targets of their own); the resource compiler is a shell script that writes a
// compiled file beside each input it is given.
//
// Checked on every input: the result is 0 or -1; the submitted archive is left as it was; nothing is written beside
// the old and new trees; the files that were in the trees before are never changed; a new archive that was written
// loads and names no entry outside its folder; a success without one wrote nothing; with -cleanup, a successful run
// leaves the old trees as they were.
#include "importfuzzenv.h"

#include "importdriver.h"
#include "workshopimport.h"

#include <plinth0/commandline.h>
#include <plinth0/pathcase.h>
#include <plinth0/utlbuffer.h>
#include <zip/zip_utils.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using Snapshot_t = std::map<std::string, std::string>;

constexpr const char* kBox = "box";
// Files the trees hold before every run: an older file in the item's model folder, a portrait file the run must not
// edit, older outputs of the item, and the settings the import reads.
const char* const kFixture[][2] = {
    {"old/game/quarn1mod/gameinfo.txt", "GameInfo {}\n"},
    {"old/game/quarn1mod/models/items/hero/axe/older.txt", "older"},
    {"old/content/quarn1mod/resource/keep.png", "older image"},
    {"old/content/quarn1mod/scripts/portraits.txt", "\"Portraits\"\r\n{\r\n}\r\n"},
    {"new/game/quarn2mod/quarn1import_blacklist.txt", "blacklist { }\n"},
    {"new/content/quarn2mod/models/items/hero/axe/older.zmdl", "older output"},
};

Snapshot_t Snapshot(const std::string& root)
{
	Snapshot_t state;
	std::error_code error;
	for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
	{
		const std::string relative = fs::relative(it->path(), root, error).generic_string();
		state[relative] = it->is_directory() ? "<dir>" : FuzzReadFile(it->path().string());
	}
	return state;
}

std::set<std::string> Names(const std::string& folder)
{
	std::set<std::string> names;
	std::error_code error;
	for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
		names.insert(it->path().filename().string());
	return names;
}

// Stand-in converter: the old file's path below its tree, in the new content tree with the new extension.
ImportResult_t ConvertInto(const char* oldPath, char* out, int size, const char* newExtension, bool ownFolder)
{
	std::string forward(oldPath);
	std::replace(forward.begin(), forward.end(), '\\', '/');
	std::string lower = forward;
	std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
	std::string relative;
	for (const char* tree : {"/old/game/quarn1mod/", "/old/content/quarn1mod/"})
	{
		const size_t at = lower.find(tree);
		if (at != std::string::npos)
			relative = forward.substr(at + std::strlen(tree));
	}
	const fs::path content = fs::path(importfuzz::Path("new/content/quarn2mod"));
	fs::path target = (content / relative).lexically_normal();
	if (relative.empty() || target.string().rfind(content.string() + "/", 0) != 0)
		return IMPORT_RESULT_FAILED;
	if (ownFolder)
		target = target.parent_path() / target.stem() / target.stem();
	target.replace_extension(newExtension);
	std::error_code error;
	fs::create_directories(target.parent_path(), error);
	FuzzWriteFile(target.string(), relative.data(), relative.size());
	std::snprintf(out, size_t(size), "%s", target.string().c_str());
	return IMPORT_RESULT_IMPORTED;
}
ImportResult_t ConvertModel(const char* path, char* out, int size)
{
	return ConvertInto(path, out, size, ".zmdl", false);
}
ImportResult_t ConvertMaterial(const char* path, char* out, int size)
{
	return ConvertInto(path, out, size, ".zmat", false);
}
ImportResult_t ConvertParticles(const char* path, char* out, int size)
{
	return ConvertInto(path, out, size, ".zpcf", true);
}

ImportFunc_t LookupByExtension(const char* path)
{
	const char* extension = std::strrchr(path, '.');
	if (!extension)
		return nullptr;
	if (strcasecmp(extension, ".mdl") == 0)
		return ConvertModel;
	if (strcasecmp(extension, ".zmt") == 0)
		return ConvertMaterial;
	if (strcasecmp(extension, ".pcf") == 0)
		return ConvertParticles;
	return nullptr;
}

// The trees as every run finds them.
void ResetTrees()
{
	std::error_code error;
	fs::remove_all(importfuzz::Path("old"), error);
	fs::remove_all(importfuzz::Path("new"), error);
	for (const char* folder :
	     {"old/game/quarn1mod", "old/content/quarn1mod", "new/game/quarn2mod", "new/content/quarn2mod"})
		fs::create_directories(importfuzz::Path(folder), error);
	for (const auto& file : kFixture)
		importfuzz::Write(file[0], file[1]);
	Plat_PathCaseForgetListings();
}

void SetCommandLine(const std::string& zip, bool cleanup)
{
	std::vector<const char*> argv = {"quarn1import", "-workshop", zip.c_str()};
	if (cleanup)
		argv.push_back("-cleanup");
	CommandLine()->CreateCmdLine(int(argv.size()), argv.data());
}

// Whether the archive loads and every entry name stays inside the folder it would be unpacked into.
bool NewArchiveIsSound(const std::string& bytes)
{
	IZip* zip = CreateZipArchive(nullptr, false);
	bool sound = zip->LoadFromBuffer(bytes.data(), int32(bytes.size()));
	std::vector<char> name(ZIP_MAX_ENTRY_NAME_LENGTH + 1);
	int32 length = 0;
	for (int32 id = zip->NextEntry(-1, name.data(), int32(name.size()), length); sound && id != -1;
	     id = zip->NextEntry(id, name.data(), int32(name.size()), length))
	{
		std::string entry(name.data());
		std::replace(entry.begin(), entry.end(), '\\', '/');
		const std::string joined = (fs::path("/unpacked") / entry).lexically_normal().string();
		sound = !entry.empty() && entry[0] != '/' && joined.rfind("/unpacked/", 0) == 0;
	}
	ReleaseZipArchive(zip);
	return sound;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	if (!importfuzz::SetUp(kBox))
		std::abort();
	SetImportFunctionLookup(LookupByExtension);
	const std::string compiler = importfuzz::Path("bin/resourcecompiler");
	importfuzz::Write(
	    "bin/resourcecompiler",
	    "#!/bin/sh\n"
	    "for a in \"$@\"; do case \"$a\" in -*|*\\**) ;; *) [ -f \"$a\" ] && echo compiled > \"${a}_c\" ;; "
	    "esac; done\n"
	    "exit 0\n");
	::chmod(compiler.c_str(), 0755);
	SetWorkshopResourceCompilerPath(compiler.c_str());
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0 || size > (1 << 18))
		return 0;
	const bool cleanup = (data[0] & 1) != 0;
	const std::string submitted(reinterpret_cast<const char*>(data + 1), size - 1);
	ResetTrees();
	importfuzz::ClearCaches();
	importfuzz::Write("submit/item.zip", submitted);
	const std::string zip = importfuzz::Path("submit/item.zip");
	SetCommandLine(zip, cleanup);
	const Snapshot_t oldBefore = Snapshot(importfuzz::Path("old"));
	const Snapshot_t newBefore = Snapshot(importfuzz::Path("new"));

	ImportOptions_t options;
	const int result = ImportWorkshopItem(zip.c_str(), options);

	if (result != 0 && result != -1)
		std::abort();
	if (FuzzReadFile(zip) != submitted)
		std::abort();
	// Nothing beside the trees: neither in the folder that holds them nor in the one above it.
	if (Names(importfuzz::Root()) != std::set<std::string>{"bin", "new", "old", "submit"} ||
	    Names(fs::path(importfuzz::Root()).parent_path().string()) != std::set<std::string>{kBox} ||
	    Names(importfuzz::Path("submit")) != std::set<std::string>{"item.zip"})
		std::abort();
	for (const auto& file : kFixture)
	{
		if (FuzzReadFile(importfuzz::Path(file[0])) != file[1])
			std::abort();
	}
	const std::string newArchive = importfuzz::Path("new/item.zip");
	const bool packed = fs::exists(newArchive);
	if (packed && !NewArchiveIsSound(FuzzReadFile(newArchive)))
		std::abort();
	// A success without a new archive is an item that needs no conversion: nothing was written.
	if (result == 0 && !packed &&
	    (Snapshot(importfuzz::Path("old")) != oldBefore || Snapshot(importfuzz::Path("new")) != newBefore))
		std::abort();
	// The clean-up removes every file and folder the run added to the old trees; in the new trees it removes the
	// item's folders only (an item without a name keeps the outputs of its files there), which the fixture's files
	// above already show untouched.
	if (cleanup && result == 0 && packed && Snapshot(importfuzz::Path("old")) != oldBefore)
		std::abort();
	return 0;
}
