/*
 * Turns an old spray image into a copied image plus a generated texture descriptor beside it.
 * ImportDecalSprays refuses unusable paths and empty files first, then copies the image, carries
 * over a settings file of the same name if there is one, and finally writes the descriptor. The
 * order matters: the copy fills outPath, and both the settings and the descriptor are derived from
 * that path. The first step that fails ends the import with a reported message.
 */
#include "decalsprays.h"

#include "importerlogging.h"
#include "textconvertercopy.h"

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/p4funcs.h>
#include <quarn1importlib/pathmapping.h>
#include <quarn1importlib/texturesettings.h>

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include <cstring>
#include <string>

namespace
{
// Size of the settings target buffer, terminator included, so the longest settings path accepted
// has 259 characters.
constexpr int kMaxPath = 260;
const char kConverter[] = "ImportDecalSprays";
// Has to occur in the template below with exactly this spelling, since the text is cut where
// strstr finds it. It stays an array, not a pointer, because its length is taken with sizeof.
const char kToken[] = "$TEXTURE_REPLACEMENT_TOKEN";

// Only the first occurrence of the token is replaced, and the path lands between the quotes
// already written here.
const char kDescriptorTemplate[] =
    "<!-- dmx encoding keyvalues2_noids 1 format ztex 1 -->\n"
    "\"CDmeZtex\"\n"
    "{\n"
    "\t\"m_inputTextureArray\" \"element_array\"\n"
    "\t[\n"
    "\t\t\"CDmeInputTexture\"\n"
    "\t\t{\n"
    "\t\t\t\"m_name\" \"string\" \"SheetTexture\"\n"
    "\t\t\t\"m_fileName\" \"string\" \"$TEXTURE_REPLACEMENT_TOKEN\"\n"
    "\t\t\t\"m_colorSpace\" \"string\" \"linear\"\n"
    "\t\t\t\"m_typeString\" \"string\" \"2D\"\n"
    "\t\t\t\"m_imageProcessorArray\" \"element_array\"\n"
    "\t\t\t[\n"
    "\t\t\t]\n"
    "\t\t}\n"
    "\t]\n"
    "\t\"m_outputTypeString\" \"string\" \"2D\"\n"
    "\t\"m_outputFormat\" \"string\" \"DXT5\"\n"
    "\t\"m_outputClearColor\" \"vector4\" \"0 0 0 0\"\n"
    "\t\"m_nOutputMinDimension\" \"int\" \"0\"\n"
    "\t\"m_nOutputMaxDimension\" \"int\" \"0\"\n"
    "\t\"m_textureOutputChannelArray\" \"element_array\"\n"
    "\t[\n"
    "\t\t\"CDmeTextureOutputChannel\"\n"
    "\t\t{\n"
    "\t\t\t\"m_inputTextureArray\" \"string_array\"\n"
    "\t\t\t[\n"
    "\t\t\t\t\"SheetTexture\"\n"
    "\t\t\t]\n"
    "\t\t\t\"m_srcChannels\" \"string\" \"rgba\"\n"
    "\t\t\t\"m_dstChannels\" \"string\" \"rgba\"\n"
    "\t\t\t\"m_mipAlgorithm\" \"CDmeImageProcessor\"\n"
    "\t\t\t{\n"
    "\t\t\t\t\"m_algorithm\" \"string\" \"\"\n"
    "\t\t\t\t\"m_stringArg\" \"string\" \"\"\n"
    "\t\t\t\t\"m_vFloat4Arg\" \"vector4\" \"0 0 0 0\"\n"
    "\t\t\t}\n"
    "\t\t\t\"m_outputColorSpace\" \"string\" \"linear\"\n"
    "\t\t}\n"
    "\t]\n"
    "\t\"m_vClamp\" \"vector3\" \"0 0 0\"\n"
    "\t\"m_bNoLod\" \"bool\" \"1\"\n"
    "}\n";

// The descriptor quotes the image path as it is: a double quote or a control character would end or break it.
bool IsDescriptorSafePath(const char* path)
{
	// Reading bytes as unsigned keeps non-ASCII names usable: 0xC3 compares as 195, while as a
	// signed char it would be -61, fall below 0x20 and be refused.
	for (const unsigned char* c = reinterpret_cast<const unsigned char*>(path); *c; ++c)
		if (*c == '"' || *c < 0x20 || *c == 0x7f)
			return false;
	return true;
}

// A file that opens and holds no byte (a missing one is left to the copy, which names it).
bool IsEmptyFile(const char* path)
{
	FileHandle_t file = g_pFullFileSystem->Open(path, "rb");
	if (!file)
		return false;
	const int64 size = g_pFullFileSystem->Size(file);
	g_pFullFileSystem->Close(file);
	return size == 0;
}

// The extension is given with its dot: "decals/a.tga" with ".txt" gives "decals/a.txt".
std::string WithExtension(const char* path, const char* extension)
{
	return std::string(CUtlString(path).StripExtension().Get()) + extension;
}

// The file itself, below the old content tree: a file of the same relative name in another of its folders belongs to
// another image.
bool ExistsInImportContent(const char* fullPath)
{
	// The relative name itself is not used; the conversion serves as the test that the path lies
	// below the old content tree. The existence check then takes the full path with no path ID.
	CBufferString relative;
	return g_pFullFileSystem->FullPathToRelativePathEx(fullPath, "IMPORT_CONTENT", relative) &&
	       g_pFullFileSystem->FileExists(fullPath, nullptr);
}

// The legacy settings beside the image: copied, then translated into the new settings of the copied image.
bool CarryOverLegacySettings(const char* oldImage, const char* newImage)
{
	const std::string settings = WithExtension(oldImage, ".txt");
	// An image without a settings file is normal, so this counts as success, and so does a
	// settings path too long for the buffer.
	if (settings.size() >= kMaxPath || !ExistsInImportContent(settings.c_str()))
		return true;
	char target[kMaxPath];
	// Each step depends on the one before: the first fills target and makes its folder, the second
	// copies there, and the translation runs only when the copy succeeded.
	if (!GenerateDestFileNameAndMakeDir(settings.c_str(), "IMPORT_CONTENT", "EXPORT_CONTENT", nullptr, target,
	                                    sizeof(target)) ||
	    !CopyAndAddToPerforce(target, settings.c_str(), false, true) ||
	    !CreateTextureSettingsFromLegacySourceTexture(CUtlString(oldImage), CUtlString(newImage)))
	{
		textconv::ReportConversionFailure(kConverter, "could not carry the settings \"%s\" over to \"%s\"\n",
		                                  CDisplayPath(settings.c_str()).Get(), CDisplayPath(newImage).Get());
		return false;
	}
	GetIntegCache().AddFile(settings.c_str());
	return true;
}
} // namespace

void ComposeDecalSprayDescriptor(const char* imagePath, CUtlBuffer& text)
{
	// The text is put together in three parts: the template up to the token, the path, and the
	// template after it. For "decals/a.tga" the line reads "m_fileName" "string" "decals/a.tga".
	const char* token = std::strstr(kDescriptorTemplate, kToken);
	text.Put(kDescriptorTemplate, static_cast<int>(token - kDescriptorTemplate));
	text.Put(imagePath, static_cast<int>(std::strlen(imagePath)));
	// sizeof counts the terminating zero, so one is taken off: 27 - 1 = 26 characters are skipped,
	// which leaves rest at the closing quote.
	const char* rest = token + sizeof(kToken) - 1;
	text.Put(rest, static_cast<int>(std::strlen(rest)));
}

ImportResult_t ImportDecalSprays(const char* oldPath, char* outPath, int outSize)
{
	textconv::ClearOutPath(outPath, outSize);
	if (!oldPath || !outPath || outSize <= 0 || !g_pFullFileSystem)
		return IMPORT_RESULT_FAILED;
	// Checked before anything is created, so a refused image leaves no copy or folder behind.
	if (!IsDescriptorSafePath(oldPath))
	{
		textconv::ReportConversionFailure(kConverter,
		                                  "the path \"%s\" holds a double quote or a control character, which the "
		                                  "texture descriptor cannot name\n",
		                                  CDisplayPath(oldPath).Get());
		return IMPORT_RESULT_FAILED;
	}
	// Refused before any folder is made for it: a spray of no picture would only fail when compiled.
	if (IsEmptyFile(oldPath))
	{
		textconv::ReportConversionFailure(kConverter, "\"%s\" is empty: it holds no image\n",
		                                  CDisplayPath(oldPath).Get());
		return IMPORT_RESULT_FAILED;
	}
	// From here on outPath holds the new image's full path, also when a later step fails.
	if (!GenerateDestFileNameAndMakeDir(oldPath, "IMPORT_CONTENT", "EXPORT_CONTENT", nullptr, outPath, outSize))
	{
		textconv::ReportConversionFailure(kConverter, "\"%s\" has no place in the new content tree\n",
		                                  CDisplayPath(oldPath).Get());
		return IMPORT_RESULT_FAILED;
	}
	if (!CopyAndAddToPerforce(outPath, oldPath, true, true))
	{
		textconv::ReportConversionFailure(kConverter, "could not copy \"%s\" to \"%s\"\n",
		                                  CDisplayPath(oldPath).Get(), CDisplayPath(outPath).Get());
		return IMPORT_RESULT_FAILED;
	}
	GetIntegCache().AddFile(oldPath);
	if (!CarryOverLegacySettings(oldPath, outPath))
		return IMPORT_RESULT_FAILED;

	CBufferString relative;
	// The descriptor names the image relative to the content tree, so the full path in outPath
	// cannot be written as it is.
	if (!g_pFullFileSystem->FullPathToRelativePathEx(outPath, "EXPORT_CONTENT", relative))
	{
		textconv::ReportConversionFailure(kConverter, "\"%s\" is not below the new content tree\n",
		                                  CDisplayPath(outPath).Get());
		return IMPORT_RESULT_FAILED;
	}
	std::string imagePath(relative.Get());
	// The descriptor gets forward slashes throughout: "decals\a.tga" becomes "decals/a.tga".
	for (char& c : imagePath)
		c = c == '\\' ? '/' : c;
	CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
	ComposeDecalSprayDescriptor(imagePath.c_str(), text);
	// Built from the full path, so the descriptor lies beside the copied image under the same base
	// name: "a.tga" gets "a.ztex".
	const std::string descriptor = WithExtension(outPath, ".ztex");
	if (!WriteFileAndEditAddToPerforceSimple(descriptor.c_str(), "EXPORT_CONTENT", text, oldPath))
	{
		textconv::ReportConversionFailure(kConverter, "could not write \"%s\"\n",
		                                  CDisplayPath(descriptor.c_str()).Get());
		return IMPORT_RESULT_FAILED;
	}
	return IMPORT_RESULT_IMPORTED;
}
