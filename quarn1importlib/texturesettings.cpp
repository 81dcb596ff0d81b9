/*
 * Turns the texture settings that accompany an old source image into a settings file beside the
 * new image. CreateTextureSettingsFromLegacySourceTexture drives the path: it fetches the text (a
 * neighbouring .txt for a tga, the embedded caption for a psd), parses it into one KeyValues tree,
 * converts that into a second tree and writes the result under EXPORT_CONTENT. One static state
 * object lasts between calls; it holds the last settings text, the last image size and the unknown
 * keys met so far. The unknown keys are meant to be read after the conversions, and a reset drops
 * them together with both caches.
 */
#include <quarn1importlib/texturesettings.h>

#include "importhelpers.h"
#include "logcolors.h"

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/p4funcs.h>

#include <bitmap/floatbitmap.h>
#include <bitmap/psd.h>
#include <bitmap/tga.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
constexpr Color kMagenta(255, 0, 255, 255);
constexpr int kMaxSettingsLine = 2048;
constexpr uint16 kIptcResourceId = 1028;
constexpr uint8 kCaptionDataset = 120;
const char kSettingsRule[] = "-----------------------------------------------------------------\n";

// The old keys that are accepted; only some of them have a translation.
const char* const kKnownQuarn1Keys[] = {
    "clamps",        "clampt",       "clampu",        "nomip",         "nolod",          "nocompress",
    "maxwidth",      "maxheight",    "invertgreen",   "reduce",        "srgb",           "numchannels",
    "normal",        "nonice",       "dxt5",          "maxwidth_360",  "maxheight_360",  "alphatodistance",
    "distancespread", "trilinear",   "pointsample",   "alphatest",     "startframe",     "endframe",
    "cubemap",       "volumetexture", "nomip;",       "anisotropic"};

// State that outlives a single conversion. The two caches hold one entry each, compared by exact
// path string, so a file that changes under the same path is not read again until another path
// replaces the entry or the state is reset.
struct SettingsState_t
{
	// In order of first sighting, which is the order the report prints and the index refers to.
	// Names differing in case count as separate entries here.
	std::vector<std::string> m_UnknownKeys;
	// The same names, to tell a new one at once: every key of every settings text is asked about.
	std::unordered_set<std::string> m_UnknownKeySet;
	// Several materials use one image in a row: its settings text and size are fetched once.
	bool m_bHaveText = false;
	std::string m_TextPath;
	std::string m_Text;
	// Set only after a size was read successfully, so a failed image is tried again, and warned
	// about again, on the next request.
	bool m_bHaveDimension = false;
	std::string m_DimensionPath;
	int m_nDimension = 0;
};

SettingsState_t& TextureSettingsState()
{
	// Built on the first call, so it does not depend on the initialisation order of other statics.
	// A reset assigns into this same object, which keeps references to it valid.
	static SettingsState_t s_State;
	return s_State;
}

// Ignores case. Being known only prevents the warning: "srgb" or "trilinear", for instance, passes
// silently and has no effect on the new settings.
bool IsKnownQuarn1Key(const char* name)
{
	for (const char* known : kKnownQuarn1Keys)
		if (Z_stricmp_fast(known, name) == 0)
			return true;
	return false;
}

std::string PathWithExtension(const char* path, const char* extension)
{
	// Swaps the extension: "a/b.tga" with ".txt" gives "a/b.txt". The std::string copies the
	// characters before the temporary CUtlString is destroyed.
	return std::string(CUtlString(path).StripExtension().Get()) + extension;
}

// A key or value: between double quotes, else up to the first blank, else the first tab, else the line's end.
std::string TakeSettingsToken(const char*& cursor)
{
	const char* start = cursor;
	const char* end;
	if (*start == '"')
	{
		++start;
		end = std::strchr(start, '"');
		// A missing closing quote is tolerated: the token then runs to the end of the line.
		if (!end)
			end = start + std::strlen(start);
		// Step over the closing quote, but stay on the terminator if there was none, so that the
		// next read does not leave the line.
		cursor = *end ? end + 1 : end;
	}
	else
	{
		end = std::strchr(start, ' ');
		if (!end)
			end = std::strchr(start, '\t');
		if (!end)
			end = start + std::strlen(start);
		cursor = end;
	}
	return std::string(start, std::size_t(end - start));
}

void SkipCursorBlanks(const char*& cursor)
{
	while (*cursor == ' ' || *cursor == '\t')
		++cursor;
}

std::string LoweredKeyName(const std::string& name)
{
	std::string lowered(name);
	for (char& c : lowered)
		c = Z_ToLowerAscii(c);
	return lowered;
}

// Tells a missing key from one whose value is 0, which GetInt alone would not.
bool IsPresent(KeyValues* tree, const char* name) { return tree->FindKey(name) != nullptr; }

// The caption of a layered image: IPTC record 2, dataset 120 of image resource 1028. Empty when there is none.
std::string ReadPsdCaption(const char* path)
{
	CUtlBuffer storage;
	PSDImageResources_t resources;
	PSDReadImageResources(&resources, path, nullptr, storage);
	const PSDResourceEntry_t entry = PSDFindImageResource(resources, kIptcResourceId);
	const PSDIPTCDataset_t caption = PSDFindIPTCDataset(entry, kCaptionDataset);
	if (!caption.m_pData || caption.m_nSize <= 0)
		return std::string();
	// The caption is counted bytes, not a terminated string. It is copied because the result has
	// to outlive the local storage buffer.
	return std::string(reinterpret_cast<const char*>(caption.m_pData), std::size_t(caption.m_nSize));
}
} // namespace

// Adds to whatever the tree already holds. A repeated key, compared without case, overwrites the
// earlier value but keeps the first spelling and position: "nomip 0" followed by "NoMip 1" leaves
// one key "nomip" with value 1.
void ParseLegacyTextureSettings(const char* text, int length, KeyValues* tree)
{
	if (!text || length <= 0 || !tree)
		return;
	CUtlBuffer buffer(text, length, CUtlBuffer::READ_ONLY);
	// The direct keys of the tree by their lower-cased names (KeyValues paths would split names at '/'): a text of
	// many lines would otherwise compare each key with every key before it.
	std::unordered_map<std::string, KeyValues*> keys;
	for (KeyValues* key = tree->GetFirstSubKey(); key; key = key->GetNextKey())
		keys.emplace(LoweredKeyName(key->GetName()), key);
	char line[kMaxSettingsLine];
	while (buffer.GetLine(line, sizeof(line)))
	{
		// With none of these characters present, strcspn gives the line's length and the
		// terminator is merely rewritten. The cut comes before the quotes are looked at, so a '#'
		// or "//" inside quotes also ends the line.
		line[std::strcspn(line, "#\n\r")] = '\0';
		if (char* comment = std::strstr(line, "//"))
			*comment = '\0';
		const char* cursor = line;
		SkipCursorBlanks(cursor);
		const std::string key = TakeSettingsToken(cursor);
		// Blank lines and lines holding just a comment end up here and are skipped.
		if (key.empty() || key.size() >= kMaxSettingsLine)
			continue;
		SkipCursorBlanks(cursor);
		const std::string value = TakeSettingsToken(cursor);
		// Unlike an empty line, a key without a value ends the whole parse. The keys read before
		// it stay in the tree.
		if (value.empty() || value.size() >= kMaxSettingsLine)
			return;
		// A name not seen before gets a null entry from operator[]. Since entry is a reference,
		// the assignment below also records the new key in the map for later lines.
		KeyValues*& entry = keys[LoweredKeyName(key)];
		if (!entry)
			entry = tree->AddKey(key.c_str());
		entry->SetString(nullptr, value.c_str());
	}
}

// Gives the larger of width and height, so 1024 for a 1024x512 image, or 0 with a warning if the
// size cannot be read. The psd and tga branches ask for the image information alone; other formats
// are loaded in full.
int GetMaxTextureDimension(const CUtlString& imagePath)
{
	SettingsState_t& state = TextureSettingsState();
	const char* path = imagePath.Get();
	if (state.m_bHaveDimension && state.m_DimensionPath == path)
		return state.m_nDimension;
	int width = 0;
	int height = 0;
	if (ContainsNoCase(path, ".psd"))
	{
		ImageFormat format;
		float gamma;
		if (!PSDGetInfo(path, nullptr, &width, &height, &format, &gamma))
		{
			LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, kRed,
			                  "Error getting psd width and height for %s to convert reduce to maxres!\n",
			                  CDisplayPath(path).Get());
			return 0;
		}
	}
	else if (ContainsNoCase(path, ".tga"))
	{
		ImageFormat format;
		float gamma;
		if (!TGALoader::GetInfo(path, &width, &height, &format, &gamma))
		{
			LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, kRed, "Error calling TGALoader::GetInfo( %s )\n",
			                  CDisplayPath(path).Get());
			return 0;
		}
	}
	else
	{
		FloatBitMap_t bitmap;
		if (!bitmap.LoadFromFile(path, 0))
		{
			LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, kRed,
			                  "Error opening texture %s to convert reduce to maxres!\n", CDisplayPath(path).Get());
			return 0;
		}
		width = bitmap.Width();
		height = bitmap.Height();
	}
	state.m_bHaveDimension = true;
	state.m_DimensionPath = path;
	state.m_nDimension = std::max(0, std::max(width, height));
	return state.m_nDimension;
}

// Returns false for a missing tree or a "reduce" that cannot be converted. By then newSettings may
// already hold some keys, so the caller must discard it on failure.
bool ConvertQuarn1SettingsToQuarn2Settings(const CUtlString& sourceImage, const CUtlString& newImage,
                                           KeyValues* oldSettings, KeyValues* newSettings)
{
	if (!oldSettings || !newSettings)
		return false;
	SettingsState_t& state = TextureSettingsState();
	for (KeyValues* key = oldSettings->GetFirstSubKey(); key; key = key->GetNextKey())
	{
		if (IsKnownQuarn1Key(key->GetName()))
			continue;
		// The set's insert succeeds just once per name, which keeps the list free of duplicates.
		// The warning below is still logged for each image that has the key.
		if (state.m_UnknownKeySet.insert(key->GetName()).second)
			state.m_UnknownKeys.emplace_back(key->GetName());
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, kMagenta,
		                  "Unknown Quarn1 Texture Config Key '%s' found via processing source textures '%s'\n",
		                  key->GetName(), CDisplayPath(sourceImage.Get()).Get());
	}

	// The axis names shift: clamps becomes clampu, clampt becomes clampv and clampu becomes
	// clampw. The old "clampu" therefore must not be copied under its own name. A value of 0 sets
	// nothing.
	if (IsPresent(oldSettings, "clamps") && oldSettings->GetInt("clamps") != 0)
		newSettings->SetInt("clampu", 1);
	if (IsPresent(oldSettings, "clampt") && oldSettings->GetInt("clampt") != 0)
		newSettings->SetInt("clampv", 1);
	if (IsPresent(oldSettings, "clampu") && oldSettings->GetInt("clampu") != 0)
		newSettings->SetInt("clampw", 1);
	// For these three, presence alone counts and the value is not consulted.
	for (const char* flag : {"nomip", "nolod", "nocompress"})
		if (IsPresent(oldSettings, flag))
			newSettings->SetInt(flag, 1);
	// Normal maps of the old engine store green the other way round.
	if (!IsPresent(oldSettings, "invertgreen") && ContainsNoCase(sourceImage.Get(), "_normal") &&
	    !ContainsNoCase(newImage.Get(), "_rough"))
		newSettings->SetInt("legacy_quarn1_inverted_normal", 1);

	if (IsPresent(oldSettings, "reduce"))
	{
		const int reduce = oldSettings->GetInt("reduce");
		if (reduce > 1)
		{
			// A power of two shares no bits with the number below it: 4 & 3 is 0 and passes, while
			// 6 & 5 is 4 and is refused.
			if ((reduce & (reduce - 1)) != 0)
			{
				LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, kRed, "Error! Found \"reduce %d\" in settings for %s!\n",
				                  reduce, CDisplayPath(sourceImage.Get()).Get());
				return false;
			}
			const int dimension = GetMaxTextureDimension(sourceImage);
			if (dimension <= 0)
			{
				LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, kRed,
				                  "Error! Cannot get max dimensions for texture %s trying to convert reduce to maxres!\n",
				                  CDisplayPath(sourceImage.Get()).Get());
				return false;
			}
			// The old setting is a divisor, the new one an absolute size: a 1024x512 image with
			// reduce 4 gets maxres 256. The lower bound matters for tiny images, where 2 / 4 would
			// round down to 0.
			newSettings->SetInt("maxres", std::max(1, dimension / reduce));
		}
	}
	return true;
}

// True also covers the case where there was nothing to convert and no file was written. False
// means an empty source name, a psd that fails its check, a failed conversion or a failed write.
bool CreateTextureSettingsFromLegacySourceTexture(const CUtlString& sourceImage, const CUtlString& newImage)
{
	if (sourceImage.IsEmpty())
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, kRed,
		                  "CreateTextureSettingsFromLegacySourceTexture(356): Error! srcTextureFilename.IsEmpty() is "
		                  "empty!\n");
		return false;
	}
	SettingsState_t& state = TextureSettingsState();
	const char* source = sourceImage.Get();
	// The text is fetched again only when the source differs from the previous one. Both early
	// returns inside leave the cached entry as it was.
	if (!state.m_bHaveText || state.m_TextPath != source)
	{
		std::string text;
		if (HasExtension(source, "tga"))
		{
			CUtlBuffer file;
			const std::string settingsPath = PathWithExtension(source, ".txt");
			// A tga without a settings file normally needs no work. One with "_normal" in its path
			// goes on with empty text, because the conversion can still add the inverted-normal
			// flag from the names alone.
			if (g_pFullFileSystem && g_pFullFileSystem->ReadFile(settingsPath.c_str(), nullptr, file))
				text.assign(static_cast<const char*>(file.Base()), std::size_t(file.TellMaxPut()));
			else if (!ContainsNoCase(source, "_normal"))
				return true;
		}
		else if (HasExtension(source, "psd"))
		{
			if (!IsPSDFile(source, nullptr))
			{
				LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, kRed,
				                  "CreateTextureSettingsFromLegacySourceTexture(396): Error! File has .psd file ending "
				                  "but fails the IsPSDFile() check: %s!\n",
				                  CDisplayPath(source).Get());
				return false;
			}
			text = ReadPsdCaption(source);
		}
		// An empty text is cached too, which is why a separate flag is needed to tell it from
		// nothing cached.
		state.m_bHaveText = true;
		state.m_TextPath = source;
		state.m_Text = std::move(text);
	}

	// From here on this function owns both trees, and there must be no return before the
	// deleteThis calls at the end. Empty text simply leaves this tree without keys.
	KeyValues* oldSettings = new KeyValues("settings");
	ParseLegacyTextureSettings(state.m_Text.data(), static_cast<int>(state.m_Text.size()), oldSettings);
	KeyValues* newSettings = new KeyValues("settings");
	bool ok = ConvertQuarn1SettingsToQuarn2Settings(sourceImage, newImage, oldSettings, newSettings);
	if (!ok)
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, kRed,
		                  "CreateTextureSettingsFromLegacySourceTexture(433): Error calling "
		                  "ConvertQuarn1SettingsToQuarn2Settings() for %s (src), %s (dest)!\n",
		                  CDisplayPath(source).Get(), CDisplayPath(newImage.Get()).Get());
	}
	else
	{
		const std::string target = PathWithExtension(newImage.Get(), ".txt");
		// When the conversion yields no keys, a file is written only if one already exists, so
		// that settings from an earlier import do not stay in force for the new image.
		if (newSettings->GetFirstSubKey() ||
		    (g_pFullFileSystem && g_pFullFileSystem->FileExists(target.c_str(), "EXPORT_CONTENT")))
		{
			CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
			newSettings->RecursiveSaveToFile(text, 0);
			// A settings file that cannot be written leaves the new image with the wrong settings: a failure.
			if (text.TellMaxPut() > 0 &&
			    !WriteFileAndEditAddToPerforceSimple(target.c_str(), "EXPORT_CONTENT", text, nullptr))
			{
				LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, kRed,
				                  "CreateTextureSettingsFromLegacySourceTexture: unable to write %s (settings of %s)\n",
				                  CDisplayPath(target.c_str()).Get(), CDisplayPath(source).Get());
				ok = false;
			}
		}
	}
	oldSettings->deleteThis();
	newSettings->deleteThis();
	return ok;
}

// Logs nothing when no unknown key was met. It leaves the list intact, so calling it twice prints
// the same names again.
void ReportUnknownTextureSettingsKeys()
{
	const std::vector<std::string>& keys = TextureSettingsState().m_UnknownKeys;
	if (keys.empty())
		return;
	LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, "%s", kSettingsRule);
	LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, "Unknown Texture Settings Keys:\n");
	for (const std::string& key : keys)
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, " %s\n", key.c_str());
	LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, "%s\n", kSettingsRule);
}

int GetUnknownTextureSettingsKeyCount() { return static_cast<int>(TextureSettingsState().m_UnknownKeys.size()); }

// Null for an index outside the list. The pointer refers to the stored string, so it must not be
// kept across a further conversion, which may grow the vector, or across a reset.
const char* GetUnknownTextureSettingsKey(int index)
{
	const std::vector<std::string>& keys = TextureSettingsState().m_UnknownKeys;
	return index >= 0 && index < static_cast<int>(keys.size()) ? keys[std::size_t(index)].c_str() : nullptr;
}

// Forgets the unknown keys as well as both caches, so any report or key query has to come first.
void ResetTextureSettingsState() { TextureSettingsState() = SettingsState_t(); }
