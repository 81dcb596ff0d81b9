// The material list of an old compiled model (header and optimized-mesh file), and whether those materials let a
// particle renderer tint the model.
#include <quarn1importlib/particlematerials.h>

#include "particlepaths.h"

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/pathmapping.h>

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>

#include <algorithm>
#include <cctype>
#include <cstring>

using namespace particlepaths;

namespace
{
// Older headers are raised to this version by UpgradeOldModelHeader before their tables are read.
constexpr int kModelVersion = 49;
// Unlike the model header, a mesh file is not upgraded: LoadOldModelMaterials refuses one with
// another version.
constexpr int kMeshVersion = 7;
constexpr int kHeaderBytes = 384;      // the last field touched is the int32 at 380
constexpr int kUpgradeRecordBytes = 100;
constexpr int kTextureRecordBytes = 64;
constexpr int kMeshHeaderBytes = 28;   // up to the replacement-list offset at 24
constexpr int kReplacementBytes = 6;   // packed: int16 texture index, int32 name offset

// Assembles the value byte by byte, so p needs no alignment and the machine's byte order does not
// matter. The shifts work on uint32 because shifting a top byte of 0x80 or more as a signed int
// would reach the sign bit. Bytes FF FF FF FF give -1.
int32 ReadInt(const uint8* p)
{
	return static_cast<int32>(uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24);
}
// Bytes FF FF give -1, which AddMaterialsFromModel skips as a texture index.
int16 ReadShort(const uint8* p) { return static_cast<int16>(uint16(p[0]) | uint16(p[1]) << 8); }
void WriteInt(uint8* p, int32 value)
{
	const uint32 bits = static_cast<uint32>(value);
	p[0] = uint8(bits);
	p[1] = uint8(bits >> 8);
	p[2] = uint8(bits >> 16);
	p[3] = uint8(bits >> 24);
}

// count records of recordBytes at offset lie within size bytes.
bool TableFits(int64 offset, int64 count, int64 recordBytes, int64 size)
{
	// Dividing the room left avoids a product that could overflow, and the earlier tests keep the
	// subtraction from going negative. With size 1000, offset 360 and 64-byte records there is
	// room for 640 / 64 = 10: a count of 10 fits, 11 does not.
	return offset >= 0 && count >= 0 && offset <= size && count <= (size - offset) / recordBytes;
}

constexpr int64 kMaxNameBytes = 260;  // a texture or folder name is a path: its terminator comes within this

// The text at offset, terminated within the bytes and the path limit; false when it runs off the end, past the limit
// or starts outside. Without the limit every texture of a damaged file could hold a copy of the rest of it.
bool TextAt(const uint8* base, int size, int64 offset, std::string& out)
{
	if (offset < 0 || offset >= size)
		return false;
	// The search stops at the nearer of the buffer's end and the limit, so a name of 259
	// characters plus terminator passes and one of 260 fails. The assign below relies on the
	// terminator found here.
	const void* end = std::memchr(base + offset, 0, std::size_t(std::min<int64>(size - offset, kMaxNameBytes)));
	if (!end)
		return false;
	out.assign(reinterpret_cast<const char*>(base + offset));
	return true;
}

// Cuts a single separator: "\\props" written with two of them keeps the second.
void StripOneLeadingSlash(std::string& text)
{
	if (!text.empty() && (text[0] == '\\' || text[0] == '/'))
		text.erase(0, 1);
}

// An empty name is answered without asking CollapseBelowRoot, so an empty folder entry in a model
// stays usable. The collapsed text is dropped; callers want the verdict and go on with their own
// spelling.
bool HasClimbingPart(const std::string& name)
{
	std::string collapsed;
	return !name.empty() && !CollapseBelowRoot(name, collapsed);
}

// A drive-qualified name: the old tools' absolute texture paths. A leading separator is cut below instead.
bool IsDriveAbsolute(const std::string& name)
{
	// The cast matters because std::isalpha is undefined for negative char values, which names
	// from old files may hold.
	return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

bool ReadGameFile(const std::string& relative, CUtlBuffer& bytes)
{
	return g_pFullFileSystem && g_pFullFileSystem->ReadFile(relative.c_str(), "IMPORT_GAME", bytes);
}
} // namespace

// Raises a header in memory step by step, each step chosen by the version found on entry. True
// means no record or field was reported as altered; false means either a refused header or an
// altered one, so it cannot be read as plain failure. Version 45 passes the steps for below 46,
// below 47 and below 49; version 48 passes the flag step alone.
bool UpgradeOldModelHeader(void* header, int size)
{
	if (!header || size < kHeaderBytes)
		return false;
	uint8* base = static_cast<uint8*>(header);
	const int32 version = ReadInt(base + 4);
	if (version == kModelVersion)
		return true;
	const int32 recordCount = ReadInt(base + 180);
	const int32 recordOffset = ReadInt(base + 184);
	// Records that do not lie within the buffer are never touched: the header is damaged and is left as it is.
	if (version < kModelVersion && !TableFits(recordOffset, recordCount, kUpgradeRecordBytes, size))
		return false;
	bool unchanged = true;
	// The index is widened before the multiplication so the product cannot overflow an int. Valid
	// for indexes below recordCount once TableFits has passed.
	auto record = [&](int32 i) { return base + recordOffset + int64(i) * kUpgradeRecordBytes; };
	if (version < 46)
		for (int32 i = 0; i < recordCount; ++i)
		{
			uint8* r = record(i);
			if (ReadInt(r + 84) != 0)
			{
				// The first 16 bytes are kept, among them the flags at 12 that the last step still
				// needs. The two writes must follow the memset, which would wipe them. Clearing
				// also zeroes the field at 84 that selected the record.
				std::memset(r + 16, 0, kUpgradeRecordBytes - 16);
				WriteInt(r + 16, 1);
				WriteInt(r + 52, -1);
				unchanged = false;
			}
		}
	if (version < 47)
	{
		if (ReadInt(base + 380) != 0)
		{
			WriteInt(base + 380, 0);
			unchanged = false;
		}
		// These fields are cleared without looking at them and without touching the result, unlike
		// the version 47 step below, which changes and reports just the records whose field at 92
		// is set.
		for (int32 i = 0; i < recordCount; ++i)
		{
			WriteInt(record(i) + 92, 0);
			record(i)[88] = record(i)[89] = 0;
		}
	}
	if (version == 47)
		for (int32 i = 0; i < recordCount; ++i)
			if (ReadInt(record(i) + 92) != 0)
			{
				WriteInt(record(i) + 92, 0);
				record(i)[88] = record(i)[89] = 0;
				unchanged = false;
			}
	if (version < kModelVersion)
		for (int32 i = 0; i < recordCount; ++i)
		{
			const int32 flags = ReadInt(record(i) + 12);
			if (flags & 0x40)
			{
				// Removes this one bit and leaves the others: 0x41 becomes 0x01.
				WriteInt(record(i) + 12, flags & ~0x40);
				unchanged = false;
			}
		}
	// The new version makes a second call return at the first test. Raising it does not count as a
	// change in the result.
	WriteInt(base + 4, kModelVersion);
	return unchanged;
}

// Takes the texture names from the header, swaps in the names the mesh file gives for this level
// of detail, and appends one new material name for each texture not refused. Appending starts
// after the last failing return, so on false the caller's list is as it was.
bool AddMaterialsFromModel(std::vector<std::string>& materials, const char* pathID, const void* model, int modelSize,
                           const void* mesh, int meshSize, int levelOfDetail)
{
	if (!model || modelSize < kHeaderBytes || !mesh || meshSize < kMeshHeaderBytes)
		return false;
	const uint8* header = static_cast<const uint8*>(model);
	const uint8* vtx = static_cast<const uint8*>(mesh);
	const int32 textureCount = ReadInt(header + 204);
	const int32 textureOffset = ReadInt(header + 208);
	const int32 folderCount = ReadInt(header + 212);
	const int32 folderOffset = ReadInt(header + 216);
	// Every table is checked against the bytes there before anything is read or sized by it.
	if (!TableFits(textureOffset, textureCount, kTextureRecordBytes, modelSize) ||
	    !TableFits(folderOffset, folderCount, 4, modelSize))
		return false;

	std::vector<std::string> names(static_cast<std::size_t>(textureCount));
	for (int32 i = 0; i < textureCount; ++i)
	{
		const int64 record = textureOffset + int64(i) * kTextureRecordBytes;
		// The name offset counts from its own record: a record at 1000 that stores 200 has its
		// name at 1200. The folder offsets below count from the start of the header instead.
		if (!TextAt(header, modelSize, record + ReadInt(header + record), names[std::size_t(i)]))
			return false;
	}
	std::vector<std::string> folders(static_cast<std::size_t>(folderCount));
	for (int32 j = 0; j < folderCount; ++j)
		if (!TextAt(header, modelSize, ReadInt(header + folderOffset + int64(j) * 4), folders[std::size_t(j)]))
			return false;

	// Each level has an 8-byte record, a count and then an offset. With the list at 28, level 2
	// has its record at 28 + 2 * 8 = 44. The sum is made in 64 bits and checked on the next line
	// before it is used.
	const int64 listRecord = int64(ReadInt(vtx + 24)) + int64(levelOfDetail) * 8;
	if (levelOfDetail < 0 || !TableFits(listRecord, 1, 8, meshSize))
		return false;
	const int32 replacementCount = ReadInt(vtx + listRecord);
	// This offset counts from the level's record: 16 stored in the record at 44 puts the
	// replacements at 60.
	const int64 replacementOffset = listRecord + ReadInt(vtx + listRecord + 4);
	if (!TableFits(replacementOffset, replacementCount, kReplacementBytes, meshSize))
		return false;
	std::vector<bool> replaced(static_cast<std::size_t>(textureCount), false);
	for (int32 k = 0; k < replacementCount; ++k)
	{
		const int64 at = replacementOffset + int64(k) * kReplacementBytes;
		const int16 texture = ReadShort(vtx + at);
		// The first replacement for a texture wins; later duplicates and indexes outside the
		// texture table are passed over without reading their name. A listed name that cannot be
		// read fails the whole call.
		if (texture < 0 || texture >= textureCount || replaced[std::size_t(texture)])
			continue;
		std::string name;
		if (!TextAt(vtx, meshSize, at + ReadInt(vtx + at + 2), name))
			return false;
		names[std::size_t(texture)] = name;
		replaced[std::size_t(texture)] = true;
	}

	// Folder names come from the file too: one that climbs out of the materials folder is never used.
	std::vector<std::string> safeFolders;
	for (const std::string& folder : folders)
	{
		std::string stripped = folder;
		// The separator is cut before the tests so that "\c:\art" becomes "c:\art" and is
		// recognised as a drive path.
		StripOneLeadingSlash(stripped);
		if (HasClimbingPart(stripped) || IsDriveAbsolute(stripped))
			Warning("AddMaterialsFromModel: Refusing texture folder %s: it leaves the materials folder.\n",
			        CDisplayText(folder.c_str()).Get());
		else
			safeFolders.push_back(stripped);
	}
	const char* modName = GetImportModName();
	for (const std::string& textureName : names)
	{
		if (IsDriveAbsolute(textureName))
		{
			// The name would lead out of the content tree: it is reported and no material is listed for it.
			Warning("AddMaterialsFromModel: Found absolute path for texture %s. Using Error material.\n",
			        CDisplayText(textureName.c_str()).Get());
			continue;
		}
		std::string name = textureName;
		StripOneLeadingSlash(name);
		std::string candidate;
		bool produced = false;
		bool refused = false;
		bool found = false;
		// Folders are tried in file order and the first one whose mapped file exists wins. If none
		// exists, candidate keeps the last name that could be mapped: with folders a and b and no
		// file in either, the one in b is listed.
		for (const std::string& folder : safeFolders)
		{
			std::string joined = folder + "\\" + name;
			if (HasClimbingPart(joined))
			{
				refused = true;
				continue;
			}
			Z_FixDoubleSlashes(joined.data());
			// The slashes are fixed inside the string's own buffer, which may leave the text
			// shorter than the string believes. Without the resize, the extension would be
			// appended behind the stale tail.
			joined.resize(std::strlen(joined.c_str()));
			std::string path = "materials\\" + joined + ".zmat";
			// A second pass is needed for an empty folder: joined is then "\crate", and the prefix
			// "materials\" brings a new double separator.
			Z_FixDoubleSlashes(path.data());
			path.resize(std::strlen(path.c_str()));
			CBufferString newName;
			if (!GenerateQuarn2Filename(Lower(path).c_str(), nullptr, newName))
				continue;
			candidate = newName.Get();
			produced = true;
			if (g_pFullFileSystem && g_pFullFileSystem->FileExists(candidate.c_str(), pathID))
			{
				found = true;
				break;
			}
		}
		if (refused && !produced)
		{
			Warning("AddMaterialsFromModel: Refusing texture %s: it leaves the materials folder.\n",
			        CDisplayText(textureName.c_str()).Get());
			continue;
		}
		// With no usable folder, or no name that could be mapped, this appends an empty string;
		// ModelAllowsTint skips such entries.
		materials.push_back(candidate);
		// A missing file is reported when no mod name is set; the name is listed either way.
		if (!found && (!modName || !modName[0]))
			Warning("AddMaterialsFromModel: no material found for %s. \n", candidate.c_str());
	}
	return true;
}

// Reads the model and its mesh file whole, checks that they belong together and leaves the table
// walk to AddMaterialsFromModel. The changes to the header are made in the loaded buffer, not in
// the file.
bool LoadOldModelMaterials(const char* modelPath, int levelOfDetail, std::vector<std::string>& materials)
{
	if (!modelPath || !modelPath[0])
		return false;
	const std::string path = modelPath;
	if (HasClimbingPart(path))
	{
		Warning("Error loading studio model \"%s\"!\n", CDisplayText(modelPath).Get());
		return false;
	}
	CUtlBuffer model;
	const bool read = ReadGameFile(path, model);
	const int size = model.TellPut();
	uint8* header = static_cast<uint8*>(model.Base());
	// The size test comes before the comparisons, which read four bytes.
	const bool magic = read && size >= 4 &&
	                   (std::memcmp(header, "IDST", 4) == 0 || std::memcmp(header, "IDAG", 4) == 0);
	if (!magic || size < kHeaderBytes)
	{
		// This lookup serves the messages alone: it decides whether the file is called missing and
		// which path is shown.
		std::string full;
		if (!FindOnPath(path, "CONTENT", full))
			Warning("Error unable to find studio model \"%s\" in \"CONTENT\"!\n", CDisplayText(modelPath).Get());
		Warning("Error loading studio model \"%s\"!\n", CDisplayText(full.empty() ? modelPath : full.c_str()).Get());
		return false;
	}
	// Keeps the low byte of the old version, so it must run before the upgrade overwrites the
	// field at 4. Byte 379 lies outside both the field at 380 that the upgrade clears and the
	// bytes 368 to 375 cleared below.
	header[379] = header[4];
	// The result is not needed: a header refused here still has its tables checked in
	// AddMaterialsFromModel.
	UpgradeOldModelHeader(header, size);
	std::memset(header + 368, 0, 8);

	// Such a model succeeds with nothing added, and its mesh file is not even looked for.
	if (ReadInt(header + 232) <= 0)
		return true;
	const std::string meshPath = WithExtension(path, "dx90.vtx");
	CUtlBuffer mesh;
	if (!ReadGameFile(meshPath, mesh) || mesh.TellPut() < kMeshHeaderBytes)
	{
		Warning("Error! Unable to load file \"%s\"\n", CDisplayText(meshPath.c_str()).Get());
		return false;
	}
	const uint8* vtx = static_cast<const uint8*>(mesh.Base());
	if (ReadInt(vtx) != kMeshVersion)
	{
		Warning("Error! Invalid VTX file version: %d, expected %d \"%s\"\n", ReadInt(vtx), kMeshVersion,
		        CDisplayText(meshPath.c_str()).Get());
		return false;
	}
	// The checksum ties the two files together. With a mesh from another build, the texture
	// indexes in its replacement list could name the wrong textures.
	if (ReadInt(vtx + 16) != ReadInt(header + 8))
	{
		Warning("Error! Invalid VTX file checksum: %d, expected %d \"%s\"\n", ReadInt(vtx + 16), ReadInt(header + 8),
		        CDisplayText(meshPath.c_str()).Get());
		return false;
	}
	if (!AddMaterialsFromModel(materials, "IMPORT_GAME", header, size, vtx, mesh.TellPut(), levelOfDetail))
	{
		Warning("Error loading studio model \"%s\"!\n", CDisplayText(modelPath).Get());
		return false;
	}
	return true;
}

// One material that allows tint is enough. A model that cannot be loaded, or whose materials all
// fail to load, gives false.
bool ModelAllowsTint(const char* modelName)
{
	if (!modelName || !modelName[0])
		return false;
	std::vector<std::string> materials;
	if (!LoadOldModelMaterials((std::string("models\\") + modelName).c_str(), 0, materials))
		return false;
	for (const std::string& material : materials)
	{
		if (material.empty())
			continue;
		const std::string path = WithExtension(material, "zmat");
		KeyValues* values = new KeyValues("material");
		// A material that does not load has no say; the search goes on with the next one.
		if (!values->LoadFromFile(g_pFullFileSystem, path.c_str(), "CONTENT"))
		{
			values->deleteThis();
			continue;
		}
		// A shader other than hero.zfx allows tint, and so does a missing shader key, which reads
		// as "none". A hero.zfx material needs a non-zero $ALLOWDIFFUSEMODULATION under
		// legacy_import, CustomHero.
		bool allows = Z_stricmp_fast(values->GetString("shader", "none"), "hero.zfx") != 0;
		if (!allows)
			if (KeyValues* legacy = values->FindKey("legacy_import"))
				if (KeyValues* hero = legacy->FindKey("CustomHero"))
					allows = hero->GetInt("$ALLOWDIFFUSEMODULATION", 0) != 0;
		// The sub-keys found above belong to this tree, so the answer is taken before it is
		// released.
		values->deleteThis();
		if (allows)
			return true;
	}
	return false;
}
