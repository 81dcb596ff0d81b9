// Sprite sheets and lone images of old particle and material textures into the new content tree, each with a
// texture descriptor.
#include <quarn1importlib/particlematerials.h>

#include "particlepaths.h"

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/p4funcs.h>
#include <quarn1importlib/pathmapping.h>
#include <quarn1importlib/sourceimages.h>
#include <quarn1importlib/spritesheet.h>
#include <quarn1importlib/texturesettings.h>
#include <quarn1importlib/ztfconversion.h>

#include <bitmap/floatbitmap.h>
#include <p4lib/p4file.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/strtools_path.h>
#include <plinth0/utlstring.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

using namespace particlepaths;

namespace
{
// Exclusive limit for the path texts tested here: 259 characters pass, 260 are refused.
constexpr std::size_t kMaxPath = 260;

// Relative make-sheet paths known to be blacklisted or to name missing frames, for this run.
std::set<std::string>& MissingSources()
{
	// Keys are lower-cased paths, so spellings that differ only in case share one entry.
	// CheckSheetSourceFiles fills the set and ResetSheetState empties it.
	static std::set<std::string> s_Missing;
	return s_Missing;
}

// A leading separator counts as absolute whatever the platform's own rule says. Frame names need
// this test in their raw form, because Join strips leading separators and "/x.tga" would otherwise
// pass as a file in the sheet's folder.
bool IsAbsoluteName(const std::string& name)
{
	return !name.empty() && (name[0] == '/' || name[0] == '\\' || Z_IsAbsolutePath(name.c_str()));
}

// GenerateQuarn2Filename of a relative old name, '/' separators.
bool NewName(const std::string& relative, const char* extension, std::string& out)
{
	CBufferString name;
	if (!GenerateQuarn2Filename(relative.c_str(), extension, name))
		return false;
	// out is set before its length is tested, so callers may use it only when the result is true.
	out = WithSeparators(name.Get(), '/');
	return !out.empty() && out.size() < kMaxPath;
}

bool WriteText(const std::string& fullPath, const std::string& text)
{
	if (!g_pFullFileSystem)
		return false;
	// The result of creating the folder is not looked at; if the folder could not be made, the
	// write below fails and reports it.
	const std::string folder = FolderOf(fullPath);
	if (!folder.empty())
		g_pFullFileSystem->CreateDirHierarchy(folder.c_str(), nullptr);
	CUtlBuffer out(0, 0, CUtlBuffer::TEXT_BUFFER);
	out.Put(text.data(), static_cast<int>(text.size()));
	return g_pFullFileSystem->WriteFile(fullPath.c_str(), nullptr, out);
}

// Returns 0 for an unreadable file, a missing key or a value that is not a number, and
// ComposeTextureDescriptorText writes no reduce entry for 0. The key is matched in any letter case
// and the last one wins: "reduce" "1" followed by "Reduce" "2" gives 2.
int ReadReduce(const std::string& settingsPath)
{
	CUtlBuffer text;
	if (!ReadWholeFile(settingsPath, text, true))
		return 0;
	std::vector<std::pair<std::string, std::string>> pairs;
	ReadSettingsPairs(static_cast<const char*>(text.Base()), text.TellPut(), pairs);
	int reduce = 0;
	for (const auto& [key, value] : pairs)
		if (Lower(key) == "reduce")
			reduce = std::atoi(value.c_str());
	return reduce;
}

void SetParameter(KeyValues* values, const char* keyName, const std::string& value)
{
	// A null material or key name is accepted and does nothing, so a texture can be imported
	// without a parameter to update.
	if (values && keyName)
		values->SetString(keyName, WithSeparators(value, '/').c_str());
}
} // namespace

// Collects the names of the "frame" lines in file order, duplicates included. A line counts only
// if a number follows the name: "frame a.tga 1" yields "a.tga", while "frame a.tga" alone is
// skipped. The order matters to ImportMksSheet, which fills a missing frame from the one found
// before it.
void ReadMakeSheetFrames(const char* text, int size, std::vector<std::string>& frames)
{
	frames.clear();
	if (!text || size <= 0)
		return;
	constexpr std::size_t kLineLimit = 1023;
	const std::size_t length = static_cast<std::size_t>(size);
	std::size_t pos = 0;
	while (pos < length)
	{
		// Same splitting as in ReadSettingsPairs: a line over the limit goes on as a new line, and
		// an empty line still moves pos forward by one, so the loop ends.
		std::size_t end = pos;
		while (end < length && end - pos < kLineLimit && text[end] != '\n')
			++end;
		const std::string line(text + pos, end - pos);
		pos = (end < length && text[end] == '\n') ? end + 1 : end;

		const char* p = line.c_str();
		while (*p == ' ' || *p == '\t' || *p == '\r')
			++p;
		if (p[0] == '/' && p[1] == '/')
			continue;
		if (std::strncmp(p, "frame", 5) != 0)
			continue;
		p += 5;
		// Lines are split at '\n' only, so '\r' has to count as a blank; otherwise it would become
		// part of a name at the end of a line with Windows endings.
		auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
		while (isSpace(*p))
			++p;
		std::string name;
		while (*p && !isSpace(*p))
			name += *p++;
		if (name.empty())
			continue;
		while (isSpace(*p))
			++p;
		// One sign is allowed directly before the number. Only the first digit is checked and the
		// number itself is not kept.
		if (*p == '+' || *p == '-')
			++p;
		if (*p < '0' || *p > '9')
			continue;
		frames.push_back(std::move(name));
	}
}

// Builds the whole descriptor as text: one sRGB 2D input image, DXT5 output and box-filtered mips.
// Only the input name and the optional reduce entry vary; a null name is written as an empty one.
std::string ComposeTextureDescriptorText(const char* inputFileName, int reduce)
{
	std::string text = "<!-- dmx encoding keyvalues2_noids 1 format ztex 1 -->\n"
	                   "\"CDmeZtex\"\n"
	                   "{\n"
	                   "\t\"m_inputTextureArray\" \"element_array\" \n"
	                   "\t[\n"
	                   "\t\t\"CDmeInputTexture\"\n"
	                   "\t\t{\n"
	                   "\t\t\t\"m_name\" \"string\" \"0\"\n"
	                   "\t\t\t\"m_fileName\" \"string\" \"";
	text += inputFileName ? inputFileName : "";
	text += "\"\n"
	        "\t\t\t\"m_colorSpace\" \"string\" \"srgb\"\n"
	        "\t\t\t\"m_typeString\" \"string\" \"2D\"\n"
	        "\t\t}\n"
	        "\t]\n"
	        "\t\"m_outputTypeString\" \"string\" \"2D\"\n"
	        "\t\"m_outputFormat\" \"string\" \"DXT5\"\n";
	// A reduce of 2 adds the line "m_nOutputDimensionReduce" "int" "2"; 0 leaves the entry out
	// altogether.
	if (reduce != 0)
		text += "\t\"m_nOutputDimensionReduce\" \"int\" \"" + std::to_string(reduce) + "\"\n";
	text += "\t\"m_textureOutputChannelArray\" \"element_array\" \n"
	        "\t[\n"
	        "\t\t\"CDmeTextureOutputChannel\"\n"
	        "\t\t{\n"
	        "\t\t\t\"m_inputTextureArray\" \"string_array\" \n"
	        "\t\t\t[\n"
	        "\t\t\t\t\"0\"\n"
	        "\t\t\t]\n"
	        "\t\t\t\"m_srcChannels\" \"string\" \"rgba\"\n"
	        "\t\t\t\"m_dstChannels\" \"string\" \"rgba\"\n"
	        "\t\t\t\"m_mipAlgorithm\" \"CDmeImageProcessor\"\n"
	        "\t\t\t{\n"
	        "\t\t\t\t\"m_algorithm\" \"string\" \"Box\"\n"
	        "\t\t\t\t\"m_stringArg\" \"string\" \"\"\n"
	        "\t\t\t\t\"m_vFloat4Arg\" \"vector4\" \"0 0 0 0\"\n"
	        "\t\t\t}\n"
	        "\t\t\t\"m_outputColorSpace\" \"string\" \"srgb\"\n"
	        "\t\t}\n"
	        "\t]\n"
	        "}\n";
	return text;
}

// Tells only whether a .mks or .sht exists for the texture below materialsrc. Neither file is
// opened, so true does not promise that the sheet's frames are there; CheckSheetSourceFiles looks
// at those. The texture's own extension is replaced, so "fire.ztf" looks for "fire.mks" and then
// "fire.sht".
bool HasSheetSource(const char* textureName)
{
	if (!textureName || !textureName[0])
		return false;
	std::string relative;
	if (!CollapseBelowRoot(Join("materialsrc", textureName), relative))
		return false;
	std::string full;
	return FindOnPath(WithExtension(relative, "mks"), "IMPORT_CONTENT", full) ||
	       FindOnPath(WithExtension(relative, "sht"), "IMPORT_CONTENT", full);
}

// Gives one image or sheet its descriptor, after copying the image itself if copy is set. With
// copy false the caller must already have written the file that the descriptor will name. kind is
// the extension of that file and may differ from the one in relativeName: for a new name
// "materials/particle/fire.sht" and kind "mks", "fire.ztex" is written beside it and names
// "materials/particle/fire.mks".
bool ImportLoneImage(const char* kind, const char* sourceFullPath, const char* relativeName, bool copy)
{
	if (!kind || !sourceFullPath || !relativeName)
		return false;
	std::string newName;
	if (!NewName(Join("materials", relativeName), nullptr, newName))
	{
		ReportParticleImportWarningF("WARNING: Unable to generate Quarn 2 filename for '%s'\n",
		                             CDisplayText(relativeName).Get());
		return false;
	}
	const std::string imagePath = ExportPath(newName);
	// An empty path means there is no export root, and nothing can be written without one.
	if (imagePath.empty() || imagePath.size() >= kMaxPath)
		return false;
	const std::string descriptorPath = WithExtension(imagePath, "ztex"); // lower-cased below the root already
	// The image the descriptor names: the copy, or (when the caller wrote it) the file of the kind's extension.
	if (IsVerbose())
		LoggingSystem_Log(LOG_PARTICLEIMPORT, LS_MESSAGE, "\tImport lone %s image:\n\t\t%s\n\t\t%s\n", kind,
		                  CDisplayPath(sourceFullPath).Get(), CDisplayPath(WithExtension(imagePath, kind).c_str()).Get());
	if (copy)
	{
		// A failed copy ends here, before any descriptor is written that would name an absent
		// image.
		if (!CopyAndAddToPerforce(imagePath.c_str(), sourceFullPath, false, true))
			return false;
		CheckIfIdenticalFileIsHigherInPath(imagePath.c_str());
	}
	CreateTextureSettingsFromLegacySourceTexture(CUtlString(sourceFullPath), CUtlString(imagePath.c_str()));

	// Only sheets take their reduce value from a settings text, which lies beside the source under
	// the same name: "fire.sht" reads "fire.txt". Other images keep 0.
	int reduce = 0;
	if (HasFileExtension(sourceFullPath, "mks") || HasFileExtension(sourceFullPath, "sht"))
		reduce = ReadReduce(WithExtension(sourceFullPath, "txt"));
	const std::string inputFileName = WithSeparators(WithExtension(newName, kind), '/');
	const std::string text = ComposeTextureDescriptorText(inputFileName.c_str(), reduce);

	CP4File descriptor(descriptorPath.c_str());
	// The status is taken once, before the write, because the write may create the file and the
	// test further down must know how things stood before it.
	const int status = descriptor.GetStatus();
	// Must come before the write: Perforce normally keeps a synced file read-only until it is
	// opened for edit.
	if (status == 2)
		descriptor.OpenForEdit();
	if (!WriteText(descriptorPath, text))
	{
		CDisplayPath shown(descriptorPath.c_str());
		ReportParticleImportWarningF("WARNING: Failed to write synthetic ztex (%s)!\n", shown.Get());
		// A texture whose descriptor is missing cannot be built: the image does not count as imported.
		return false;
	}
	// Added only once the file is there: a failed write leaves nothing opened in the depot.
	if (status != 1 && status != 2)
		descriptor.OpenForAdd();
	CheckIfIdenticalFileIsHigherInPath(descriptorPath.c_str());
	return true;
}

// Returns 1 when every frame is found, 2 when the sheet is blacklisted or a frame is missing, and
// 0 when an argument is null or the file cannot be read. A sheet that lists no frames gives 1.
// Only a 2 is remembered for the run; the other answers are worked out anew on each call.
int CheckSheetSourceFiles(const char* mksFullPath, const char* mksRelativePath)
{
	if (!mksFullPath || !mksRelativePath)
		return 0;
	const std::string key = Lower(mksRelativePath);
	if (MissingSources().count(key))
		return 2;
	if (IsContentBlacklisted(mksRelativePath))
	{
		if (IsVerbose())
			LoggingSystem_Log(LOG_PARTICLEIMPORT, LS_WARNING, "\tFile %s is blacklisted. Not using for import.\n",
			                  CDisplayPath(mksRelativePath).Get());
		MissingSources().insert(key);
		return 2;
	}
	CUtlBuffer text;
	if (!ReadWholeFile(mksFullPath, text, true))
		return 0;
	std::vector<std::string> frames;
	ReadMakeSheetFrames(static_cast<const char*>(text.Base()), text.TellPut(), frames);
	int result = 1;
	// Frame names are relative to the folder of the sheet, not to the content root.
	const std::string folder = FolderOf(mksRelativePath);
	for (const std::string& frame : frames)
	{
		// Declared inside the loop so that no path from an earlier frame is left over. The
		// absolute test below works on the raw name, since Join would hide a leading separator.
		std::string relative;
		std::string full;
		// A frame name that leaves the content tree counts as missing: it is never looked up.
		const bool inside = !IsAbsoluteName(frame) && CollapseBelowRoot(Join(folder, frame), relative);
		if (inside && FindOnPath(relative, "IMPORT_CONTENT", full))
			continue;
		const std::string shown = inside ? relative : Join(folder, frame);
		// Verbose runs log every missing frame. Otherwise only the first is logged, while result
		// is still 1, which is why result is set to 2 after the logging and not before.
		if (IsVerbose())
			LoggingSystem_Log(LOG_PARTICLEIMPORT, LS_WARNING, "\tFile %s is referring to missing content file %s\n",
			                  CDisplayPath(mksRelativePath).Get(), CDisplayPath(shown.c_str()).Get());
		else if (result == 1)
			LoggingSystem_Log(LOG_PARTICLEIMPORT, LS_WARNING,
			                  "\tFile %s is referring to missing content file(s) %s. Truncating spew.\n",
			                  CDisplayPath(mksRelativePath).Get(), CDisplayPath(shown.c_str()).Get());
		result = 2;
	}
	if (result == 2)
		MissingSources().insert(key);
	return result;
}

// Copies the frames of a make-sheet and then the sheet itself into the export tree. A missing
// frame is filled with the last one found before it; frames missing at the start wait until the
// loop is over. Any failed copy returns false before the sheet enters the cache, so a later call
// tries again, while frames already copied stay in place.
bool ImportMksSheet(const char* mksFullPath, const char* newMksFullPath, const char* mksRelativePath,
                    const char* newMksName)
{
	if (!mksFullPath || !newMksFullPath || !mksRelativePath || !newMksName)
		return false;
	// A sheet in the cache counts as done: no frame is looked up or copied again.
	if (GetSpriteSheetCache().Contains(mksRelativePath, true))
		return true;
	const std::string sourceFolder = FolderOf(mksRelativePath);
	const std::string newFolder = FolderOf(newMksName);
	if (IsVerbose())
		LoggingSystem_Log(LOG_PARTICLEIMPORT, LS_MESSAGE, "\tImport sheet:\n\t\t%s\n\t\t%s\n",
		                  CDisplayPath(mksFullPath).Get(), CDisplayPath(newMksFullPath).Get());
	CUtlBuffer text;
	if (!ReadWholeFile(mksFullPath, text, true))
		return false;
	std::vector<std::string> frames;
	ReadMakeSheetFrames(static_cast<const char*>(text.Base()), text.TellPut(), frames);

	// With frames a, b, c and d, where a and c are missing, c is copied from b, and a is copied
	// after the loop from d, the last frame found.
	std::string lastFound;
	std::vector<std::string> pending; // output paths of missing frames met before any frame was found
	int copied = 0;
	// Shared by the main loop and the pass over the pending frames, so both handle a copy in the
	// same way.
	auto copyFrame = [&](const std::string& output, const std::string& source)
	{
		if (!CopyAndAddToPerforce(output.c_str(), source.c_str(), false, true))
			return false;
		CheckIfIdenticalFileIsHigherInPath(output.c_str());
		return true;
	};
	std::vector<std::string> pendingNames;
	for (const std::string& frame : frames)
	{
		// The source lies relative to the old sheet's folder and the copy relative to the new one,
		// so the name is joined and collapsed twice, once for each.
		const std::string joined = Join(sourceFolder, frame);
		std::string relative;
		std::string outputName;
		// The frame's source and its copy both stay below their roots; a name that would leave them is refused.
		if (IsAbsoluteName(frame) || !CollapseBelowRoot(joined, relative) ||
		    !CollapseBelowRoot(Join(newFolder, frame), outputName))
		{
			ReportParticleImportWarningF("WARNING: Refusing frame path %s in MKS %s: it leaves the content tree.\n",
			                             CDisplayText(frame.c_str()).Get(), CDisplayPath(mksFullPath).Get());
			continue;
		}
		// Only a notice: the name has already been collapsed and stays inside the tree.
		// "../smoke/a.tga" in a sheet from "materialsrc/particle" is read from
		// "materialsrc/smoke/a.tga".
		if (frame.find("..") != std::string::npos)
			ReportParticleImportWarningF(
			    "WARNING: Relative frame path %s found in MKS: %s. May want to fix in quarn 1. Handling for "
			    "import to quarn 2.\n",
			    CDisplayText(frame.c_str()).Get(), CDisplayPath(mksFullPath).Get());
		std::string newName;
		if (!NewName(outputName, nullptr, newName))
		{
			ReportParticleImportWarningF("WARNING: Unable to generate Quarn 2 filename for '%s'\n",
			                             CDisplayText(outputName.c_str()).Get());
			continue;
		}
		const std::string output = ExportPath(newName);
		std::string source;
		if (FindOnPath(relative, "IMPORT_CONTENT", source))
			lastFound = source;
		else
		{
			ReportParticleImportWarningF("WARNING: Missing file specified in MKS: %s = '%s'\n",
			                             CDisplayText(frame.c_str()).Get(), CDisplayText(relative.c_str()).Get());
			// Nothing has been found yet to stand in for this frame. Its output path and its name
			// go into two lists that are read by the same index later, so they must grow together.
			if (lastFound.empty())
			{
				pending.push_back(output);
				pendingNames.push_back(frame);
				continue;
			}
			CDisplayPath shown(lastFound.c_str());
			ReportParticleImportWarningF("Handling missing file: %s using prev frame %s as this file\n",
			                             CDisplayText(relative.c_str()).Get(), shown.Get());
			source = lastFound;
		}
		if (!copyFrame(output, source))
			return false;
		++copied;
	}
	// Also reached for a sheet without frame lines. No copy has been made at this point, because
	// each copy needs a found frame as its source.
	if (lastFound.empty())
	{
		ReportParticleImportWarningF("WARNING: No frames were imported for sheet %s. Skipping.\n",
		                             CDisplayPath(mksFullPath).Get());
		return false;
	}
	for (std::size_t i = 0; i < pending.size(); ++i)
	{
		CDisplayPath shown(lastFound.c_str());
		ReportParticleImportWarningF("Handling missing file: %s using last frame %s as this file\n",
		                             CDisplayText(pendingNames[i].c_str()).Get(), shown.Get());
		if (!copyFrame(pending[i], lastFound))
			return false;
	}
	// The sheet follows its frames, so a frame that fails to copy leaves no new sheet behind that
	// refers to it.
	if (!CopyAndAddToPerforce(newMksFullPath, mksFullPath, false, true))
		return false;
	CheckIfIdenticalFileIsHigherInPath(newMksFullPath);
	if (IsVerbose())
		LoggingSystem_Log(LOG_PARTICLEIMPORT, LS_MESSAGE, "\tImported %d frames\n", copied);
	// Last step on purpose: an entry made earlier would let a half-copied sheet pass as finished
	// on the next call.
	GetSpriteSheetCache().AddFile(mksRelativePath);
	return true;
}

bool ConvertShtToMks(const void* bytes, int size, const char* shtFullPath, const char* newMksFullPath,
                     const char* imageFileName, int width, int height)
{
	// The sheet reader composes the text before the depot copy and reports through the particle warnings.
	CUtlBuffer data;
	// Null or empty input goes on as an empty buffer, which leaves the verdict to the sheet
	// reader.
	if (bytes && size > 0)
		data.Put(bytes, size);
	return ConvertSheetResourceToMks(data, shtFullPath, newMksFullPath, imageFileName, width, height);
}

// Counterpart of ImportMksSheet for a binary sheet: there are no frame files to copy, as the new
// make-sheet refers to a single image by imageFileName, width and height. The caller copies that
// image first. The cache entry uses the .sht path, so it is separate from one for a .mks of the
// same name.
bool ImportShtSheet(const char* shtFullPath, const char* newMksFullPath, const char* shtRelativePath,
                    const char* /*newMksName*/, const char* imageFileName, int width, int height)
{
	if (!shtFullPath || !newMksFullPath || !shtRelativePath)
		return false;
	if (GetSpriteSheetCache().Contains(shtRelativePath, true))
		return true;
	if (IsVerbose())
		LoggingSystem_Log(LOG_PARTICLEIMPORT, LS_MESSAGE, "\tImport sheet:\n\t\t%s\n\t\t%s\n",
		                  CDisplayPath(shtFullPath).Get(), CDisplayPath(newMksFullPath).Get());
	CUtlBuffer bytes;
	// Read as binary, unlike the make-sheets.
	if (!ReadWholeFile(shtFullPath, bytes, false))
	{
		ReportParticleImportWarningF("Error: failed to read SHT \"%s\"!\n", CDisplayPath(shtFullPath).Get());
		return false;
	}
	if (!ConvertShtToMks(bytes.Base(), bytes.TellPut(), shtFullPath, newMksFullPath, imageFileName, width, height))
		return false;
	// Recorded only after the conversion succeeded, so a failed sheet is tried again.
	GetSpriteSheetCache().AddFile(shtRelativePath);
	return true;
}

// Picks the best source for a texture and imports it. The order is a make-sheet with all its
// frames, a .sht with its TGA or PSD, a make-sheet with gaps, then a lone TGA, PSD or ZTF. The
// first one that applies decides: if its import fails, the function returns false and does not try
// the next. The material's parameter is set only after success.
bool ImportSheetTexture(const char* textureName, KeyValues* material, const char* keyName)
{
	if (!textureName || !textureName[0])
		return false;
	// Every name below is built on the texture name: one that leaves the materials folder reaches no file.
	std::string texture;
	// The bare name is tested, before it is joined to a folder. "../x" joined to "materialsrc"
	// would collapse to "x" and pass, although it lies outside that folder.
	if (!CollapseBelowRoot(textureName, texture))
	{
		ReportParticleImportWarningF("WARNING: Refusing texture path '%s': it leaves the materials folder.\n",
		                             CDisplayText(textureName).Get());
		return false;
	}
	// From here on names are in lower case. "Particle/Fire.ztf" leads to
	// "materialsrc/particle/fire.mks" and its siblings, and to "materials/particle/fire.ztf".
	texture = Lower(texture);
	const std::string shtName = WithExtension(texture, "sht");
	const std::string mksName = WithExtension(texture, "mks");
	const std::string tgaName = WithExtension(texture, "tga");
	const std::string psdName = WithExtension(texture, "psd");
	const std::string ztfName = WithExtension(texture, "ztf");
	const std::string shtRelative = Join("materialsrc", shtName);
	const std::string mksRelative = Join("materialsrc", mksName);
	const std::string tgaRelative = Join("materialsrc", tgaName);
	const std::string psdRelative = Join("materialsrc", psdName);
	const std::string ztfRelative = Join("materials", ztfName);

	std::string newMks;
	// The new name is built below "materials" although the old sheet lies below "materialsrc".
	// Both sheet routes write to this path, so it is settled before a source is chosen.
	if (!NewName(Join("materials", mksName), ".mks", newMks))
	{
		ReportParticleImportWarningF("WARNING: Unable to generate Quarn 2 filename for '%s'\n",
		                             CDisplayText(mksRelative.c_str()).Get());
		return false;
	}
	const std::string newMksFull = ExportPath(newMks);
	if (newMksFull.empty() || newMksFull.size() >= kMaxPath)
		return false;

	std::string tgaFull, psdFull, mksFull, shtFull, ztfFull;
	const bool hasTga = FindOnPath(tgaRelative, "IMPORT_CONTENT", tgaFull);
	const bool hasPsd = FindOnPath(psdRelative, "IMPORT_CONTENT", psdFull);
	const bool hasMks = FindOnPath(mksRelative, "IMPORT_CONTENT", mksFull);
	// The compiled ZTF is looked up on the game path, the editable sources on the content path.
	const bool hasZtf = FindOnPath(ztfRelative, "IMPORT_GAME", ztfFull);

	// Stays 0 without a make-sheet and also when the make-sheet cannot be read; both cases are
	// then treated alike.
	int state = 0;
	if (hasMks)
		state = CheckSheetSourceFiles(mksFull.c_str(), mksRelative.c_str());
	if (state != 1)
	{
		if (FindOnPath(shtRelative, "IMPORT_CONTENT", shtFull))
		{
			LoggingSystem_Log(LOG_PARTICLEIMPORT, LS_MESSAGE, "\tAttempting import from sht file %s\n",
			                  CDisplayPath(shtFull.c_str()).Get());
			// A .sht holds no pixels of its own, so without an image the import ends here, even if
			// a ZTF exists.
			if (!hasTga && !hasPsd)
			{
				ReportParticleImportWarningF("WARNING: Could not find TGA or PSD for sheet file: '%s'\n",
				                             CDisplayPath(shtFull.c_str()).Get());
				return false;
			}
			const std::string& imageSource = hasTga ? tgaFull : psdFull;
			const std::string& imageName = hasTga ? tgaName : psdName;
			// Loaded only for its width and height, which the sheet conversion needs. Doing it
			// before the copy means an unreadable image puts nothing into the export tree.
			FloatBitMap_t image;
			std::string newImage;
			if (!image.LoadFromFile(imageSource.c_str(), 0) || !NewName(Join("materials", imageName), nullptr, newImage))
			{
				ReportParticleImportWarningF("WARNING: Could not load TGA or PSD for sheet file: '%s'\n",
				                             CDisplayPath(shtFull.c_str()).Get());
				return false;
			}
			const std::string newImageFull = ExportPath(newImage);
			if (!CopyAndAddToPerforce(newImageFull.c_str(), imageSource.c_str(), false, true))
				return false;
			CheckIfIdenticalFileIsHigherInPath(newImageFull.c_str());
			// The make-sheet lies beside the copy and names it by the copy's name, which new names may have changed.
			const bool sheet = ImportShtSheet(shtFull.c_str(), newMksFull.c_str(), shtRelative.c_str(), newMks.c_str(),
			                                  FileNameOf(newImage).c_str(), image.NumCols(), image.NumRows());
			// ImportShtSheet has already written the make-sheet, so copy is false. The .sht is
			// still passed as the source, so that the settings text beside it supplies the reduce
			// value.
			if (!sheet || !ImportLoneImage("mks", shtFull.c_str(), shtName.c_str(), false))
				return false;
			SetParameter(material, keyName, newMks);
			return true;
		}
		// This branch only warns and then leaves the block: ImportMksSheet at the end takes the
		// incomplete sheet and fills its gaps. It comes before the lone images, so a sheet with
		// missing frames wins over a TGA of the same name.
		if (state == 2)
			LoggingSystem_Log(LOG_PARTICLEIMPORT, LS_WARNING,
			                  "\tMks file is missing source files! import from sht file failed! Importing mks file as "
			                  "is, frames will be missing! %s\n",
			                  newMks.c_str());
		else if (hasTga)
		{
			if (!ImportLoneImage("tga", tgaFull.c_str(), tgaName.c_str(), true))
				return false;
			SetParameter(material, keyName, tgaName);
			return true;
		}
		else if (hasPsd)
		{
			if (!ImportLoneImage("psd", psdFull.c_str(), psdName.c_str(), true))
				return false;
			SetParameter(material, keyName, psdName);
			return true;
		}
		else if (hasZtf)
		{
			std::string planned;
			if (!NewName(Join("materials", tgaName), nullptr, planned))
				return false;
			// Goes in with the planned name and is read back after the call, since the conversion
			// may put another name there.
			CUtlString newImage(planned.c_str());
			CUtlString oldFull;
			if (!ConvertZTFtoSources(newImage, ztfRelative.c_str(), oldFull))
				return false;
			const std::string produced = WithSeparators(newImage.Get(), '/');
			// The extension of the file actually produced becomes the kind, so the descriptor
			// names that file type and not the planned .tga. produced must stay unchanged while
			// extension is in use.
			const char* extension = Z_GetFileExtensionSafe(produced.c_str());
			std::string producedFull = produced;
			if (!Z_IsAbsolutePath(produced.c_str()))
			{
				// A relative result is taken to lie below the export content folder. If that
				// search path cannot be had, the relative name is used as it is.
				CBufferString folder;
				if (g_pFullFileSystem && g_pFullFileSystem->GetSearchPath("EXPORT_CONTENT", false, &folder, 1))
					producedFull = Join(folder.Get(), produced);
			}
			if (!ImportLoneImage(extension, producedFull.c_str(), tgaName.c_str(), false))
				return false;
			SetParameter(material, keyName, produced);
			return true;
		}
		else
		{
			ReportParticleImportWarningF("WARNING: Could not find SHT, MKS, TGA, or PSD: '%s'\n",
			                             CDisplayText(mksName.c_str()).Get());
			return false;
		}
	}
	// Reached with a complete make-sheet, or with an incomplete one that has no .sht to replace
	// it.
	if (!ImportMksSheet(mksFull.c_str(), newMksFull.c_str(), mksRelative.c_str(), newMks.c_str()))
		return false;
	// The sheet was copied just above, or by the earlier import that put it in the cache, so only
	// the settings and the descriptor are left to write.
	if (!ImportLoneImage("mks", mksFull.c_str(), mksName.c_str(), false))
		return false;
	SetParameter(material, keyName, newMks);
	return true;
}

// Has to run before the first import if sheets recorded in the cache file are to be skipped.
void LoadConvertedSheetsCache() { GetSpriteSheetCache().LoadCacheFile(); }
void SaveConvertedSheetsCache() { GetSpriteSheetCache().SaveCacheFile("convertedfiles"); }

// Without this a second run in the same process would still report 2 for a sheet whose frames have
// been added since. The cache of converted sheets is separate and is not touched.
void particlepaths::ResetSheetState() { MissingSources().clear(); }
