/*
 * Finds the source art behind a texture name, looking under materialsrc in the old content tree.
 * The name becomes one candidate path per extension, and a candidate counts when it exists there
 * and the blacklist does not rule it out. One lookup hands back just the corrected full path, the
 * other decodes the pixels into a bitmap as well. Both ask the same blacklist, which is read at
 * the first question and stays in memory until freed; a question after that reads it again.
 */
#include <quarn1importlib/sourceimages.h>

#include "importhelpers.h"
#include "logcolors.h"

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/pathmapping.h>

#include <bitmap/bytebitmap.h>
#include <bitmap/psd.h>
#include <bitmap/resample.h>
#include <bitmap/tga.h>
#include <p4lib/ip4.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_lower.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace
{
// Leaves room for a terminating null: a listed path keeps at most 259 characters.
constexpr int kMaxImagePath = 260;

// The content blacklist of this run: read at the first question, kept (even when empty) until freed.
struct ContentBlacklist_t
{
	bool m_bLoaded = false;
	// Owned by this struct through a raw pointer, so it has to be released with deleteThis before
	// the struct is overwritten. Questions are answered from m_Paths, not from the tree.
	KeyValues* m_pTree = nullptr;
	// '/' separators, letter case folded as the comparison folds it: every source image of a run is asked about, so
	// a question looks its path up instead of walking the whole list.
	std::unordered_set<std::string> m_Paths;
};

ContentBlacklist_t& Blacklist()
{
	static ContentBlacklist_t s_Blacklist;
	return s_Blacklist;
}

void LoadContentBlacklist(ContentBlacklist_t& list)
{
	// Set before the read, so a list that is missing or has no block is not read again, and warned
	// about again, for each image.
	list.m_bLoaded = true;
	list.m_pTree = new KeyValues("contentblacklist");
	if (!g_pFullFileSystem || !list.m_pTree->LoadFromFile(g_pFullFileSystem, "quarn1import_blacklist.txt", "GAME"))
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, kYellow, "Unable to load quarn1import_blacklist.txt!\n");
		return;
	}
	KeyValues* block = list.m_pTree->FindKey("contentblacklist");
	if (!block)
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, kYellow,
		                  "Unable to find key \"contentblacklist\" in quarn1import_blacklist.txt!\n");
		return;
	}
	// Just the strings of the values matter, not their key names. Each gets the same form a
	// question gets: "Materialsrc\Sky\Day.tga" is stored as "materialsrc/sky/day.tga".
	for (KeyValues* value = block->GetFirstValue(); value; value = value->GetNextValue())
	{
		std::string path(value->GetString());
		if (path.size() >= kMaxImagePath)
			path.resize(kMaxImagePath - 1);
		for (char& c : path)
			c = c == '\\' ? '/' : c;
		list.m_Paths.insert(Z_LowerAsciiCopy(path.c_str()));
	}
}

// The path relative to the old content tree (else the old game tree), '/' separators.
std::string RelativeForm(const char* path)
{
	std::string relative(path);
	if (Z_IsAbsolutePath(path) && g_pFullFileSystem)
	{
		// A path under neither tree keeps its absolute form, with its separators changed like the
		// others.
		CBufferString out;
		if (g_pFullFileSystem->FullPathToRelativePathEx(path, "IMPORT_CONTENT", out) ||
		    g_pFullFileSystem->FullPathToRelativePathEx(path, "IMPORT_GAME", out))
			relative = out.Get();
	}
	for (char& c : relative)
		c = c == '\\' ? '/' : c;
	return relative;
}

// A TGA or PSD that the depot stores as text was damaged on the way in: its bytes cannot be trusted.
bool IsStoredAsTextInDepot(const char* path)
{
	// Each step that cannot be answered (no file system, no full path, no match on disk, no depot,
	// no depot record) returns false, so a file is turned down just on a definite text type.
	if (!g_pFullFileSystem)
		return false;
	CBufferString full;
	if (!g_pFullFileSystem->RelativePathToFullPath(path, "IMPORT_CONTENT", full))
		return false;
	CBufferString corrected;
	if (!Z_DetermineCorrectFileCase(full.Get(), corrected))
		return false;
	if (!g_pP4)
		return false;
	P4FileInfo_t info;
	info.m_nFileType = P4_FILETYPE_UNSET;
	if (!g_pP4->GetFileInfo(corrected.Get(), &info) || info.m_nFileType != P4_FILETYPE_TEXT)
		return false;
	LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING,
	                  "BAD P4 DATA! Found file that should be binary checked in as text in p4! Not using this file. "
	                  "%s\n",
	                  CDisplayPath(corrected.Get()).Get());
	return true;
}

// materialsrc\<texture name> with the extension set, backslash separators, doubled ones collapsed.
std::string CandidatePath(const char* textureName, const char* extension)
{
	// The folder is put in front first, so a separator is there even for a bare or null name.
	std::string name = std::string("materialsrc\\") + (textureName ? textureName : "");
	const std::size_t slash = name.find_last_of("/\\");
	// A dot counts as the start of an extension just after the last separator. With ".tga",
	// "sky/day.ztf" gives "materialsrc\sky\day.tga", while "v1.2/day" keeps its folder and gives
	// "materialsrc\v1.2\day.tga".
	const std::size_t dot = name.rfind('.');
	if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
		name.resize(dot);
	name += extension;
	// The separators are fixed in place through a char pointer, so the text goes into a writable
	// buffer with its own terminator. The result may be shorter than the buffer and is read back
	// up to the null.
	std::vector<char> text(name.begin(), name.end());
	text.push_back('\0');
	FixTexturePathSeparators(text.data());
	return text.data();
}

bool IsUsableCandidate(const std::string& candidate)
{
	return g_pFullFileSystem && g_pFullFileSystem->FileExists(candidate.c_str(), "IMPORT_CONTENT") &&
	       !IsContentBlacklisted(candidate.c_str());
}

bool AbsoluteInImportContent(const std::string& candidate, CBufferString& full)
{
	return g_pFullFileSystem && g_pFullFileSystem->RelativePathToFullPath(candidate.c_str(), "IMPORT_CONTENT", full) &&
	       Z_IsAbsolutePath(full.Get());
}
} // namespace

// Works in place: the write position never passes the read position, since each character read
// writes one or none. A run of mixed separators shrinks to a single backslash, also at the start,
// so "a/\b//c" becomes "a\b\c".
void FixTexturePathSeparators(char* path)
{
	if (!path)
		return;
	char* out = path;
	for (const char* in = path; *in; ++in)
	{
		const bool separator = *in == '/' || *in == '\\';
		if (separator && out > path && out[-1] == '\\')
			continue;
		*out++ = separator ? '\\' : *in;
	}
	*out = '\0';
}

bool IsContentBlacklisted(const char* path)
{
	if (!path)
		return false;
	ContentBlacklist_t& list = Blacklist();
	if (!list.m_bLoaded)
		LoadContentBlacklist(list);
	if (list.m_Paths.empty())
		return false;
	// The set lookup comes before the depot question, which needs the file system and a depot
	// query. The path is folded exactly as the list entries were; a change to one side must be
	// made to the other, or entries stop matching.
	if (list.m_Paths.count(Z_LowerAsciiCopy(RelativeForm(path).c_str())))
		return true;
	if (HasExtension(path, "tga") || HasExtension(path, "psd"))
		return IsStoredAsTextInDepot(path);
	return false;
}

// Resetting the struct also clears m_bLoaded, so the next question loads the list afresh. The tree
// goes first, because the assignment drops the last pointer to it.
void FreeContentBlacklist()
{
	ContentBlacklist_t& list = Blacklist();
	if (list.m_pTree)
		list.m_pTree->deleteThis();
	list = ContentBlacklist_t();
}

// Takes the first usable candidate in the order TGA, PSD, PNG without opening it. A blacklisted
// TGA therefore gives way to a PSD of the same name, but a damaged one does not.
bool FindSourceImageForTexture(const char* textureName, CUtlString& fullPath)
{
	fullPath.Set("");
	static const char* const s_Extensions[] = {".tga", ".psd", ".png"};
	std::string found;
	for (const char* extension : s_Extensions)
	{
		std::string candidate = CandidatePath(textureName, extension);
		if (IsUsableCandidate(candidate))
		{
			found = std::move(candidate);
			break;
		}
	}
	if (found.empty())
		return false;
	CBufferString full;
	if (!AbsoluteInImportContent(found, full))
		return false;
	std::string text(full.Get());
	for (char& c : text)
		c = c == '/' ? '\\' : c;
	// Set before the case lookup, so when that fails the caller gets false together with a
	// non-empty, backslashed path. Callers must go by the return value, not by whether fullPath is
	// empty.
	fullPath.Set(text.c_str());
	CBufferString corrected;
	if (!Z_DetermineCorrectFileCase(text.c_str(), corrected))
	{
		LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed,
		                  "\tERROR calling Z_DetermineCorrectFileCase() to fixup file case on \"%s\"!",
		                  CDisplayPath(text.c_str()).Get());
		return false;
	}
	std::string result(corrected.Get());
	for (char& c : result)
		c = c == '\\' ? '/' : c;
	// A successful result has the letter case found on disk and '/' separators.
	fullPath.Set(result.c_str());
	return true;
}

// Here a candidate must also decode: a TGA that exists but does not load falls through to the PSD.
// PNG is not tried, so a texture found by FindSourceImageForTexture can still fail here.
bool LoadSourceImageForTexture(ByteBitmap_t& image, const char* textureName, CUtlString& fullPath)
{
	fullPath.Set("");
	std::string loaded;
	CBufferString full;
	const std::string tga = CandidatePath(textureName, ".tga");
	if (IsUsableCandidate(tga) && AbsoluteInImportContent(tga, full) &&
	    LoadTGAIntoBitmap(full.Get(), nullptr, image, IMAGE_FORMAT_RGBA8888, 2.2f))
		loaded = tga;
	if (loaded.empty())
	{
		const std::string psd = CandidatePath(textureName, ".psd");
		if (IsUsableCandidate(psd) && AbsoluteInImportContent(psd, full) && PSDLoad(full.Get(), nullptr, &image))
			loaded = psd;
	}
	if (loaded.empty())
		return false;
	if (AbsoluteInImportContent(loaded, full))
		fullPath.Set(full.Get());
	return true;
}

bool LoadTGAIntoBitmap(const char* path, const char* pathID, ByteBitmap_t& image, ImageFormat format, float gamma)
{
	if (!path || !g_pFullFileSystem)
		return false;
	CUtlBuffer file;
	if (!g_pFullFileSystem->ReadFile(path, pathID, file))
		return false;
	// The pixels are decoded before the image is sized: the decoder refuses a header that promises more pixels than
	// the file's bytes can hold, and a damaged header must not size the image (up to gigabytes) for nothing.
	CUtlVector<uint8> rgba;
	int width = 0;
	int height = 0;
	// The order of the tests matters: the bitmap is sized from the decoded width and height, and
	// its buffer is checked before anything is written to it. If decoding fails, image has not
	// been touched yet.
	if (!TGALoader::LoadRGBA8888FromBuffer(file, rgba, width, height) || !image.Init(width, height, format) ||
	    !image.m_pBuffer)
		return false;
	return ImageLoader::BuildMipChain(rgba.Base(), image.m_pBuffer, width, height, 1, format, 2.2f, gamma, 1);
}
