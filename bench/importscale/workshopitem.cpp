/*
 * Builds a workshop item as a zip archive in memory and supplies the small converters an import
 * runs on it. MakeWorkshopItem counts the entries it adds by how they should fare, and the
 * benchmark checks the packed result against those counts. While the converters are in use, the
 * lookup picks one by file extension, and both lead to ConvertInto, which writes one short text
 * file into the new content tree.
 */
#include "workshopitem.h"

#include "importscaleroot.h"

#include "importdriver.h"

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/utlbuffer.h>
#include <zip/zip_utils.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace
{
constexpr int kFolderSize = 256;
// Must be even, as the entries are added in pairs of a model and a material. With the manifest
// they make 9 entries, which has to stay below the lower clamp of 16 in MakeWorkshopItem.
constexpr int kConverted = 8;

std::string ReplacedExtension(const std::string& path, const char* extension)
{
	const size_t dot = path.rfind('.');
	return (dot == std::string::npos ? path : path.substr(0, dot)) + extension;
}

ImportResult_t ConvertInto(const char* oldPath, char* outPath, int outSize, const char* extension)
{
	CBufferString relative;
	CBufferString exportContent;
	if (!g_pFullFileSystem->FullPathToRelativePathEx(oldPath, "IMPORT_GAME", relative) ||
	    !g_pFullFileSystem->GetSearchPath("EXPORT_CONTENT", false, &exportContent, 1))
		return IMPORT_RESULT_FAILED;
	std::string target = std::string(exportContent.Get()) + "/" + ReplacedExtension(relative.Get(), extension);
	std::replace(target.begin(), target.end(), '\\', '/');
	const std::string text = std::string("converted ") + relative.Get() + "\n";
	if (!CImportScaleRoot::WriteFile(target, text))
		return IMPORT_RESULT_FAILED;
	std::snprintf(outPath, size_t(outSize), "%s", target.c_str());
	return IMPORT_RESULT_IMPORTED;
}

ImportResult_t ConvertModel(const char* oldPath, char* outPath, int outSize)
{
	return ConvertInto(oldPath, outPath, outSize, ".zmdl");
}
ImportResult_t ConvertMaterial(const char* oldPath, char* outPath, int outSize)
{
	return ConvertInto(oldPath, outPath, outSize, ".zmat");
}

// The length test comes first so that the pointer never lands before the start of text. The
// comparison is case-sensitive.
bool EndsWith(const char* text, const char* ending)
{
	const size_t length = std::strlen(text);
	const size_t endingLength = std::strlen(ending);
	return length >= endingLength && std::strcmp(text + length - endingLength, ending) == 0;
}

ImportFunc_t LookupWorkshopItemConverter(const char* path)
{
	if (EndsWith(path, ".mdl"))
		return ConvertModel;
	if (EndsWith(path, ".zmt"))
		return ConvertMaterial;
	return nullptr;
}

struct ArchiveReleaser_t
{
	void operator()(IZip* zip) const { ReleaseZipArchive(zip); }
};
} // namespace

WorkshopItem_t MakeWorkshopItem(int entries)
{
	WorkshopItem_t item;
	entries = std::clamp(entries, 16, 65535);
	std::unique_ptr<IZip, ArchiveReleaser_t> zip(CreateZipArchive(nullptr, false));
	auto add = [&](const std::string& name, const std::string& bytes, bool text) {
		zip->AddEntryFromBuffer(name.c_str(), bytes.data(), int32(bytes.size()), text);
		++item.m_nEntries;
	};
	add("manifest.txt", "\"manifest\"\n{\n\t\"import_type\" \"Wearable\"\n\t\"class\" \"hero\"\n\t\"name\" \"axe\"\n}\n",
	    true);
	++item.m_nPassThrough;
	for (int i = 0; i < kConverted / 2; ++i)
	{
		add("models/items/hero/axe/axe_lod" + std::to_string(i) + ".mdl", "model " + std::to_string(i), false);
		add("materials/models/items/hero/axe/axe_" + std::to_string(i) + ".zmt",
		    "\"VertexLitGeneric\"\n{\n\t\"$basetexture\" \"models/items/hero/axe/axe_" + std::to_string(i) + "\"\n}\n",
		    true);
		item.m_nConverted += 2;
	}
	// The rest: half the item's own compiled parts (game tree, below the item's folder, in folders of 256) and half
	// icons that pass through (content tree, outside the item's folders, all in one folder that grows with the item).
	const int rest = entries - item.m_nEntries;
	// With 4,096 entries, 9 are already in and rest is 4,087: 2,043 parts and 2,044 icons, the odd
	// one going to the icons. Parts are added to neither m_nPassThrough nor m_nConverted, so the
	// benchmark expects 2,045 + 8 = 2,053 packed entries.
	const int parts = rest / 2;
	for (int i = 0; i < parts; ++i)
		add("models/items/hero/axe/parts/set" + std::to_string(i / kFolderSize) + "/part" + std::to_string(i) + ".vtx",
		    "part " + std::to_string(i), false);
	for (int i = 0; i < rest - parts; ++i)
	{
		add("resource/flash/econ/items/hero/icons/icon" + std::to_string(i) + ".png", "icon " + std::to_string(i), false);
		++item.m_nPassThrough;
	}
	CUtlBuffer out;
	if (zip->WriteToBuffer(out))
		item.m_Bytes.assign(static_cast<const char*>(out.Base()), size_t(out.TellPut()));
	return item;
}

void UseWorkshopItemConverters()
{
	SetImportFunctionLookup(LookupWorkshopItemConverter);
}

// Counterpart of UseWorkshopItemConverters; the benchmark calls it after its loop, also when a
// failed iteration ended that loop early.
void DropWorkshopItemConverters()
{
	SetImportFunctionLookup(nullptr);
}
