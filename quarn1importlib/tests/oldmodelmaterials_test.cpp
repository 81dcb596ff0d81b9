// Old compiled models: the header upgrade, the material list from the header and the optimized-mesh file, damaged
// offsets, names that would leave the materials folder, and the tint answer from the new materials.
#include "materialtestenv.h"

#include <quarn1importlib/particlematerials.h>

#include <cstring>

using namespace materialtest;

namespace
{
// Grows the buffer with zero bytes when the four bytes at this offset don't fit yet, so the
// builders can write fields in whatever order suits them. Overwriting an existing field never
// shrinks the buffer.
void PutInt(std::string& bytes, std::size_t at, int32 value)
{
	if (bytes.size() < at + 4)
		bytes.resize(at + 4, '\0');
	// Copied rather than stored through a cast pointer, because offsets needn't be aligned: a
	// replacement record is 6 bytes long with its int at byte 2.
	std::memcpy(&bytes[at], &value, 4);
}
void PutShort(std::string& bytes, std::size_t at, int16 value)
{
	if (bytes.size() < at + 2)
		bytes.resize(at + 2, '\0');
	std::memcpy(&bytes[at], &value, 2);
}
// Unlike PutInt there is no growth or range check: the caller must know that four bytes exist at
// this offset.
int32 GetInt(const std::string& bytes, std::size_t at)
{
	int32 value;
	std::memcpy(&value, &bytes[at], 4);
	return value;
}
// Appends text and its terminator; returns where it starts.
std::size_t PutText(std::string& bytes, const std::string& text)
{
	const std::size_t at = bytes.size();
	bytes += text;
	// The terminator is part of the format. A name that reaches the end of the bytes without one
	// is refused by the loader, as the damaged-offset test shows.
	bytes += '\0';
	return at;
}

// Filled by position in the tests, so the order of members matters: {49, 77, 1, {"wood"},
// {"models/"}} is version, checksum, body parts, textures, folders.
struct OldModelSpec_t
{
	int32 m_nVersion = 49;
	int32 m_nChecksum = 1234;
	int32 m_nBodyParts = 1;
	std::vector<std::string> m_Textures;
	std::vector<std::string> m_Folders;
};

// A tiny old model: the header, then the texture table, the folder table and the names.
std::string ModelBytes(const OldModelSpec_t& spec)
{
	// The zeroed 400-byte header leaves each field that isn't set below at 0.
	std::string bytes(400, '\0');
	std::memcpy(&bytes[0], "IDST", 4);
	PutInt(bytes, 4, spec.m_nVersion);
	PutInt(bytes, 8, spec.m_nChecksum);
	PutInt(bytes, 232, spec.m_nBodyParts);
	// The texture table starts right after the header, at 400, with 64 bytes per texture. Two
	// textures put the folder table at 400 + 128 = 528, and with one folder the names begin at
	// 532. The damaged-offset cases rely on these positions.
	const std::size_t textures = bytes.size();
	PutInt(bytes, 204, static_cast<int32>(spec.m_Textures.size()));
	PutInt(bytes, 208, static_cast<int32>(textures));
	bytes.resize(textures + 64 * spec.m_Textures.size(), '\0');
	const std::size_t folders = bytes.size();
	PutInt(bytes, 212, static_cast<int32>(spec.m_Folders.size()));
	PutInt(bytes, 216, static_cast<int32>(folders));
	bytes.resize(folders + 4 * spec.m_Folders.size(), '\0');
	// Names are appended after both tables have their final size, so nothing already placed moves.
	for (std::size_t i = 0; i < spec.m_Textures.size(); ++i)
	{
		const std::size_t record = textures + 64 * i;
		// A texture's name offset counts from its own record, not from the start of the file. With
		// two textures and one folder, the first record at 400 gets 532 - 400 = 132.
		PutInt(bytes, record, static_cast<int32>(PutText(bytes, spec.m_Textures[i]) - record));
	}
	// Folder entries, in contrast, hold offsets from the start of the file.
	for (std::size_t j = 0; j < spec.m_Folders.size(); ++j)
		PutInt(bytes, folders + 4 * j, static_cast<int32>(PutText(bytes, spec.m_Folders[j])));
	return bytes;
}

// The texture is an index into the model's texture table. The name takes the place of that
// texture's name at one level of detail.
struct Replacement_t
{
	int16 m_nTexture;
	std::string m_Name;
};

// A tiny optimized-mesh file: one replacement list per level of detail.
std::string MeshBytes(int32 checksum, const std::vector<std::vector<Replacement_t>>& lods, int32 version = 7)
{
	// One level with one replacement gives: list table at 32 (count at 32, offset at 36), record
	// at 40 (texture index at 40, name offset at 42) and the name at 46.
	std::string bytes(32, '\0');
	PutInt(bytes, 0, version);
	PutInt(bytes, 16, checksum);
	const std::size_t lists = bytes.size();
	PutInt(bytes, 24, static_cast<int32>(lists));
	bytes.resize(lists + 8 * lods.size(), '\0');
	for (std::size_t lod = 0; lod < lods.size(); ++lod)
	{
		const std::size_t list = lists + 8 * lod;
		const std::size_t first = bytes.size();
		PutInt(bytes, list, static_cast<int32>(lods[lod].size()));
		// The offset to the records counts from this list entry, and the name offset below counts
		// from its own record. Neither is an offset from the start of the file.
		PutInt(bytes, list + 4, static_cast<int32>(first - list));
		bytes.resize(first + 6 * lods[lod].size(), '\0');
		for (std::size_t k = 0; k < lods[lod].size(); ++k)
		{
			const std::size_t record = first + 6 * k;
			PutShort(bytes, record, lods[lod][k].m_nTexture);
			PutInt(bytes, record + 2, static_cast<int32>(PutText(bytes, lods[lod][k].m_Name) - record));
		}
	}
	return bytes;
}

// A header of version with records of 100 bytes after it, each filled with a byte pattern.
std::string UpgradeHeader(int32 version, int records)
{
	// The pattern makes stray writes visible: a byte that is cleared or changed by mistake will
	// nearly always differ from what was there.
	std::string bytes(400, '\0');
	for (std::size_t i = 0; i < bytes.size(); ++i)
		bytes[i] = static_cast<char>(i * 7 + 1);
	bytes.resize(400 + 100 * std::size_t(records));
	for (std::size_t i = 400; i < bytes.size(); ++i)
		bytes[i] = static_cast<char>(i * 13 + 5);
	std::memcpy(&bytes[0], "IDST", 4);
	PutInt(bytes, 4, version);
	PutInt(bytes, 180, records);
	PutInt(bytes, 184, 400);
	// The pattern would otherwise leave values in the fields that the upgrade reacts to. They
	// start at zero, as does the header int at 380, so that a test switches on just the step it is
	// about.
	for (int r = 0; r < records; ++r)
	{
		PutInt(bytes, 400 + 100 * r + 12, 0);
		PutInt(bytes, 400 + 100 * r + 84, 0);
		PutInt(bytes, 400 + 100 * r + 92, 0);
		PutShort(bytes, 400 + 100 * r + 88, 0);
	}
	PutInt(bytes, 380, 0);
	return bytes;
}

// The offsets at which two byte strings differ.
std::vector<std::size_t> Differences(const std::string& a, const std::string& b)
{
	std::vector<std::size_t> out;
	for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
		if (a[i] != b[i])
			out.push_back(i);
	return out;
}

// Puts old models, their mesh files and new materials into the test's folders, then loads through
// the same lookups the importer uses.
class OldModelTest : public MaterialTest
{
protected:
	void SetUp() override
	{
		// The base fixture sets up first; the extra search path is added to what it prepared.
		MaterialTest::SetUp();
		AddPath("new/content", "CONTENT");
	}
	// The path has no extension. An empty mesh string means that no .dx90.vtx file is written,
	// which the tests use for models without one.
	void Model(const std::string& path, const OldModelSpec_t& spec, const std::string& mesh = std::string())
	{
		OldGameFile(path + ".mdl", ModelBytes(spec));
		if (!mesh.empty())
			OldGameFile(path + ".dx90.vtx", mesh);
	}
	// A new material: listed on the old game path (where the model lookup finds it) and readable on CONTENT.
	void NewMaterial(const std::string& path, const std::string& body)
	{
		OldGameFile(path, body);
		MakeFile("new/content/" + path, body);
	}
	std::vector<std::string> Load(const std::string& path, int lod, bool expected = true)
	{
		// The list is returned even when loading fails, so callers can also check that a failed
		// load left nothing in it.
		std::vector<std::string> list;
		EXPECT_EQ(LoadOldModelMaterials(path.c_str(), lod, list), expected) << path;
		return list;
	}
};
} // namespace

TEST_F(OldModelTest, HeaderUpgradeByVersion)
{
	// Version 44: a record with the int at 84 set is cleared from byte 16 on, then 1 at 16 and -1 at 52.
	std::string v44 = UpgradeHeader(44, 2);
	// Only the first record gets this value, so the second shows that a record with zero there is
	// not cleared.
	PutInt(v44, 400 + 84, 5);
	const std::string before44 = v44;
	EXPECT_FALSE(UpgradeOldModelHeader(v44.data(), static_cast<int>(v44.size())));
	EXPECT_EQ(GetInt(v44, 4), 49);
	EXPECT_EQ(GetInt(v44, 400 + 16), 1);
	EXPECT_EQ(GetInt(v44, 400 + 52), -1);
	// Starts after the int at 16 and skips the four bytes at 452 to 455, which hold the -1. Every
	// other byte to the end of the record must be zero.
	for (std::size_t i = 400 + 20; i < 500; ++i)
		if (i < 452 || i >= 456)
		{
			ASSERT_EQ(v44[i], 0) << i;
		}
	EXPECT_EQ(v44.substr(400, 16), before44.substr(400, 16));
	EXPECT_EQ(v44.substr(500, 100).substr(0, 88), before44.substr(500, 88)); // the second record up to 88 stays

	// Version 48 without flag bit 0x40, and version 52: only the version changes, and the answer is true.
	for (int32 version : {48, 52})
	{
		std::string header = UpgradeHeader(version, 2);
		const std::string before = header;
		EXPECT_TRUE(UpgradeOldModelHeader(header.data(), static_cast<int>(header.size()))) << version;
		// 48, 52 and 49 all fit in the low byte of the little-endian version field, so changing
		// the version touches byte 4 alone.
		EXPECT_EQ(Differences(before, header), (std::vector<std::size_t>{4})) << version;
		EXPECT_EQ(GetInt(header, 4), 49);
	}

	// Version 49 is the target: the answer is true and no byte changes.
	std::string v49 = UpgradeHeader(49, 1);
	const std::string before49 = v49;
	EXPECT_TRUE(UpgradeOldModelHeader(v49.data(), static_cast<int>(v49.size())));
	EXPECT_EQ(v49, before49);

	// At version 47 the int at 92 and the short at 88 of a record are cleared, and having had to
	// clear them turns the answer to false.
	std::string v47 = UpgradeHeader(47, 1);
	PutInt(v47, 400 + 92, 7);
	PutShort(v47, 400 + 88, 3);
	EXPECT_FALSE(UpgradeOldModelHeader(v47.data(), static_cast<int>(v47.size())));
	EXPECT_EQ(GetInt(v47, 400 + 92), 0);
	EXPECT_EQ(v47[400 + 88], 0);

	// At version 46 the header's own int at 380 is cleared as well.
	std::string v46 = UpgradeHeader(46, 1);
	PutInt(v46, 380, 9);
	EXPECT_FALSE(UpgradeOldModelHeader(v46.data(), static_cast<int>(v46.size())));
	EXPECT_EQ(GetInt(v46, 380), 0);

	// 0x41 is 0x40 plus 0x01. The upgrade drops bit 0x40, keeps the other flag and answers false,
	// where the same version without that bit answered true above.
	std::string v48 = UpgradeHeader(48, 1);
	PutInt(v48, 400 + 12, 0x41);
	EXPECT_FALSE(UpgradeOldModelHeader(v48.data(), static_cast<int>(v48.size())));
	EXPECT_EQ(GetInt(v48, 400 + 12), 0x01);
}

TEST_F(OldModelTest, HeaderUpgradeWritesOnlyInsideTheBuffer)
{
	// The buffer is 500 bytes with one record at 400. The cases are a second record ending at 600,
	// a record ending at 550, one before the buffer, a count whose size overflows 32 bits, an
	// offset far past the end and a negative count.
	struct Case_t
	{
		int32 m_nOffset;
		int32 m_nCount;
	} cases[] = {{400, 2}, {450, 1}, {-100, 1}, {400, 0x7fffffff}, {0x7fffff00, 1}, {400, -1}};
	for (const Case_t& c : cases)
	{
		std::string header = UpgradeHeader(44, 1);
		PutInt(header, 400 + 84, 5);
		PutInt(header, 180, c.m_nCount);
		PutInt(header, 184, c.m_nOffset);
		const std::string before = header;
		EXPECT_FALSE(UpgradeOldModelHeader(header.data(), static_cast<int>(header.size())));
		// The whole buffer must match, version included. In the first case even the record that
		// fits stays as it was, so the range is checked before anything is written.
		EXPECT_EQ(header, before) << c.m_nOffset << " " << c.m_nCount;
	}
	// 200 bytes hold the record count and offset at 180 and 184, but end before the header field
	// at 380.
	std::string small(200, '\0');
	PutInt(small, 4, 44);
	const std::string before = small;
	EXPECT_FALSE(UpgradeOldModelHeader(small.data(), static_cast<int>(small.size())));
	EXPECT_EQ(small, before);
}

TEST_F(OldModelTest, MaterialsFromTextureFolders)
{
	// Wood is found in the second folder after the first has no such file. Results come out in
	// lower case with backslashes, and the leading slash of "/Paint" is dropped. The checksum 77
	// must be the same in both files.
	Model("models/props/crate", {49, 77, 1, {"Wood", "metal", "/Paint"}, {"\\models\\missing\\", "models/props/"}},
	      MeshBytes(77, {{}}));
	NewMaterial("materials/models/props/wood.zmat", "\"material\"\n{\n}\n");
	NewMaterial("materials/models/props/paint.zmat", "\"material\"\n{\n}\n");
	// metal is in no folder: the last folder's candidate stands.
	EXPECT_EQ(Load("models/props/crate.mdl", 0),
	          (std::vector<std::string>{"materials\\models\\props\\wood.zmat", "materials\\models\\props\\metal.zmat",
	                                    "materials\\models\\props\\paint.zmat"}));

	// With no folder to search the load still succeeds and keeps one entry for the texture, so
	// list positions still match texture indexes.
	Model("models/props/bare", {49, 77, 1, {"wood"}, {}}, MeshBytes(77, {{}}));
	EXPECT_EQ(Load("models/props/bare.mdl", 0), std::vector<std::string>{""});
}

TEST_F(OldModelTest, ReplacementsOfTheRequestedLevelOnly)
{
	// Level 0 replaces texture 1, and level 1 replaces texture 0 twice.
	Model("models/props/crate", {49, 77, 1, {"wood", "metal"}, {"models/props/"}},
	      MeshBytes(77, {{{1, "rust"}}, {{0, "cheap"}, {0, "ignored"}}}));
	EXPECT_EQ(Load("models/props/crate.mdl", 0), (std::vector<std::string>{"materials\\models\\props\\wood.zmat",
	                                                                        "materials\\models\\props\\rust.zmat"}));
	// The first of the two replacements for texture 0 wins. Metal is back under its own name,
	// because replacements of level 0 don't carry over to level 1.
	EXPECT_EQ(Load("models/props/crate.mdl", 1), (std::vector<std::string>{"materials\\models\\props\\cheap.zmat",
	                                                                        "materials\\models\\props\\metal.zmat"}));
}

TEST_F(OldModelTest, ModelWithoutBodyPartsNeedsNoMeshFile)
{
	// No mesh file is written, yet the load succeeds: zero body parts end it before the mesh file
	// is needed. The texture named in the header isn't listed either.
	Model("models/empty", {49, 1, 0, {"wood"}, {"models/"}});
	EXPECT_TRUE(Load("models/empty.mdl", 0).empty());
	// Tint lookups take names relative to the models folder, so this is the same model. A model
	// with no materials doesn't allow tint.
	EXPECT_FALSE(ModelAllowsTint("empty.mdl"));
}

TEST_F(OldModelTest, UnreadableModelsAndMeshFiles)
{
	// Each case fails at a different step. The bad magic case has zero body parts, so the lack of
	// a mesh file can't be what stops it.
	struct Case_t
	{
		const char* m_pName;
		std::string m_Model;
		std::string m_Mesh;
		std::string m_Message;
	} cases[] = {
	    {"nomesh", ModelBytes({49, 5, 1, {"a"}, {"m/"}}), "",
	     "Error! Unable to load file \"models/nomesh.dx90.vtx\"\n"},
	    {"oldmesh", ModelBytes({49, 5, 1, {"a"}, {"m/"}}), MeshBytes(5, {{}}, 6),
	     "Error! Invalid VTX file version: 6, expected 7 \"models/oldmesh.dx90.vtx\"\n"},
	    {"othermesh", ModelBytes({49, 5, 1, {"a"}, {"m/"}}), MeshBytes(6, {{}}),
	     "Error! Invalid VTX file checksum: 6, expected 5 \"models/othermesh.dx90.vtx\"\n"},
	    {"badmagic", "IDXX" + ModelBytes({49, 5, 0, {}, {}}).substr(4), "",
	     "Error unable to find studio model \"models/badmagic.mdl\" in \"CONTENT\"!\n"},
	    {"absent", "", "", "Error loading studio model \"models/absent.mdl\"!\n"},
	};
	for (const Case_t& c : cases)
	{
		const std::string path = std::string("models/") + c.m_pName;
		if (!c.m_Model.empty())
			OldGameFile(path + ".mdl", c.m_Model);
		if (!c.m_Mesh.empty())
			OldGameFile(path + ".dx90.vtx", c.m_Mesh);
		// A fresh capture for each case, so a message from an earlier one can't satisfy the check.
		testsupport::CLogCapture log;
		EXPECT_TRUE(Load(path + ".mdl", 0, false).empty()) << c.m_pName;
		EXPECT_TRUE(log.Has(c.m_Message.c_str())) << c.m_pName << ": " << log.All();
	}
}

TEST_F(OldModelTest, DamagedOffsetsAreRefusedBeforeUse)
{
	const std::string good = ModelBytes({49, 5, 1, {"wood", "metal"}, {"models/"}});
	const std::string mesh = MeshBytes(5, {{{0, "rust"}}});
	// Offsets follow the layout of the two builders: 400 is the first texture's name offset, 528
	// the folder entry, and 32, 36 and 42 the mesh file's count, record offset and name offset.
	// Several values would pass a careless 32-bit check: 0x40000000 folders of 4 bytes wrap to 0,
	// and 0x7ffffff0 plus a 64-byte record turns negative.
	struct Case_t
	{
		const char* m_pWhat;
		bool m_bMesh;
		std::size_t m_nAt;
		int32 m_nValue;
	} cases[] = {
	    {"texture count", false, 204, 0x7fffffff},
	    {"texture count negative", false, 204, -3},
	    {"texture table", false, 208, 0x7ffffff0},
	    {"texture table negative", false, 208, -64},
	    {"texture name", false, 400, 0x100000},
	    {"texture name before", false, 400, -1000},
	    {"folder count", false, 212, 0x40000000},
	    {"folder table", false, 216, static_cast<int32>(good.size()) - 2},
	    {"folder name", false, 528, 0x7fffffff},
	    {"replacement lists", true, 24, 0x7ffffff8},
	    {"replacement count", true, 32, 0x7fffffff},
	    {"replacement offset", true, 36, -40},
	    {"replacement name", true, 42, 0x10000},
	};
	for (const Case_t& c : cases)
	{
		std::string model = good;
		std::string vtx = mesh;
		PutInt(c.m_bMesh ? vtx : model, c.m_nAt, c.m_nValue);
		std::vector<std::string> list;
		EXPECT_FALSE(AddMaterialsFromModel(list, "IMPORT_GAME", model.data(), static_cast<int>(model.size()),
		                                   vtx.data(), static_cast<int>(vtx.size()), 0))
		    << c.m_pWhat;
		// A refusal must also leave no partial result, even when the damage sits in the mesh file
		// and the model itself is sound.
		EXPECT_TRUE(list.empty()) << c.m_pWhat;
	}
	// A name that runs to the end of the bytes without its terminator.
	std::string unterminated = good;
	// Folder names are written last, so this removes the terminator of "models/".
	unterminated.pop_back();
	std::vector<std::string> list;
	EXPECT_FALSE(AddMaterialsFromModel(list, "IMPORT_GAME", unterminated.data(), static_cast<int>(unterminated.size()),
	                                   mesh.data(), static_cast<int>(mesh.size()), 0));
	// Level 5's list would start at 32 + 8 * 5 = 72, past the end of the 51-byte mesh file.
	EXPECT_FALSE(AddMaterialsFromModel(list, "IMPORT_GAME", good.data(), static_cast<int>(good.size()), mesh.data(),
	                                   static_cast<int>(mesh.size()), 5));
	EXPECT_TRUE(AddMaterialsFromModel(list, "IMPORT_GAME", good.data(), static_cast<int>(good.size()), mesh.data(),
	                                  static_cast<int>(mesh.size()), 0));
	// The same list went through the two refused calls before this one, so exactly two entries
	// also shows that those added nothing.
	EXPECT_EQ(list, (std::vector<std::string>{"materials\\models\\rust.zmat", "materials\\models\\metal.zmat"}));
}

// A name is a path: one that does not end within the path limit belongs to a damaged file. Read to the end of the
// bytes instead, every texture of a file whose names all run into one long stretch would hold a copy of it.
TEST_F(OldModelTest, NamesLongerThanAPathAreRefused)
{
	const std::string longName(300, 'n');
	// 259 characters and a terminator make 260 bytes, the longest name accepted.
	const std::string fits(259, 'f');
	struct Case_t
	{
		const char* m_pWhat;
		std::string m_Texture;
		std::string m_Folder;
		std::string m_Replacement;
		bool m_bLoads;
	} cases[] = {
	    {"texture name", longName, "models/", "rust", false},
	    {"folder name", "wood", longName, "rust", false},
	    {"replacement name", "wood", "models/", longName, false},
	    {"names at the limit", fits, fits, fits, true},
	};
	// The limit applies to each name by itself. In the last case folder and texture together have
	// 518 characters, and the load still succeeds with a list that isn't empty.
	for (const Case_t& c : cases)
	{
		const std::string model = ModelBytes({49, 5, 1, {c.m_Texture, "metal"}, {c.m_Folder}});
		const std::string mesh = MeshBytes(5, {{{0, c.m_Replacement}}});
		std::vector<std::string> list;
		EXPECT_EQ(AddMaterialsFromModel(list, "IMPORT_GAME", model.data(), static_cast<int>(model.size()),
		                                mesh.data(), static_cast<int>(mesh.size()), 0),
		          c.m_bLoads)
		    << c.m_pWhat;
		EXPECT_EQ(list.empty(), !c.m_bLoads) << c.m_pWhat;
	}
}

TEST_F(OldModelTest, TextureNamesStayInsideTheMaterialsFolder)
{
	// This file really exists where "../../secret" leads from materials/models, so the texture is
	// turned down for its path and not because nothing is there.
	MakeFile("old/game/secret.zmat", "\"material\"\n{\n\"shader\" \"other.zfx\"\n}\n");
	Model("models/sneaky", {49, 5, 1, {"../../secret", "C:\\secret", "fine"}, {"models/", "../../"}},
	      MeshBytes(5, {{}}));
	testsupport::CLogCapture log;
	// The load as a whole succeeds. Refused textures get no entry, and the refused folder is
	// passed over, so the candidate for "fine" comes from "models/" although that folder isn't the
	// last.
	EXPECT_EQ(Load("models/sneaky.mdl", 0), std::vector<std::string>{"materials\\models\\fine.zmat"});
	EXPECT_TRUE(log.Has("AddMaterialsFromModel: Found absolute path for texture C:\\secret. Using Error material.\n"))
	    << log.All();
	EXPECT_TRUE(log.Has("AddMaterialsFromModel: Refusing texture ../../secret: it leaves the materials folder.\n"))
	    << log.All();
	EXPECT_TRUE(log.Has("AddMaterialsFromModel: Refusing texture folder ../../: it leaves the materials folder.\n"))
	    << log.All();

	// A model outside the game tree whose material would allow tint is never read.
	MakeFile("old/sneaky.mdl", ModelBytes({49, 5, 1, {"secret"}, {"../"}}));
	// With a matching mesh file the model would load if it were reached, so the failures below
	// come from its path.
	MakeFile("old/sneaky.dx90.vtx", MeshBytes(5, {{}}));
	EXPECT_TRUE(Load("../sneaky.mdl", 0, false).empty());
	// Tint names start in the models folder, one level deeper than the path above, so both lead to
	// the same file.
	EXPECT_FALSE(ModelAllowsTint("../../sneaky.mdl"));
}

// Texture and folder names from an old model reach messages with their control characters escaped.
TEST_F(OldModelTest, NamesInWarningsShowControlCharactersEscaped)
{
	Model("models/odd", {49, 5, 1, {"C:\\\x1b[2J", "../../\x1b]0;t\x07", "fine"}, {"models/", "../\x1b[2J/"}},
	      MeshBytes(5, {{}}));
	testsupport::CLogCapture log;
	EXPECT_EQ(Load("models/odd.mdl", 0), std::vector<std::string>{"materials\\models\\fine.zmat"});
	// The name's own backslash is followed by the escape's backslash, hence four in the source for
	// two in the message.
	EXPECT_TRUE(
	    log.Has("AddMaterialsFromModel: Found absolute path for texture C:\\\\x1b[2J. Using Error material.\n"))
	    << log.All();
	EXPECT_TRUE(
	    log.Has("AddMaterialsFromModel: Refusing texture ../../\\x1b]0;t\\x07: it leaves the materials folder.\n"))
	    << log.All();
	EXPECT_TRUE(
	    log.Has("AddMaterialsFromModel: Refusing texture folder ../\\x1b[2J/: it leaves the materials folder.\n"))
	    << log.All();
	// The model's own path is escaped in messages too, not just the names read from inside it.
	EXPECT_TRUE(Load("models/\x1b[2J.mdl", 0, false).empty());
	EXPECT_TRUE(log.Has("Error loading studio model \"models/\\x1b[2J.mdl\"!\n")) << log.All();
}

TEST_F(OldModelTest, TintFollowsTheNewMaterials)
{
	// The shader name is spelled "Hero.zfx" here and "hero.zfx" below; the match must ignore case
	// for the first case to deny tint.
	const std::string hero = "\"material\"\n{\n\"shader\" \"Hero.zfx\"\n}\n";
	const std::string heroTintable = "\"material\"\n{\n\"shader\" \"hero.zfx\"\n\"legacy_import\"\n{\n\"CustomHero\"\n{\n"
	                                 "\"$ALLOWDIFFUSEMODULATION\" \"1\"\n}\n}\n}\n";
	const std::string other = "\"material\"\n{\n\"shader\" \"generic.zfx\"\n}\n";
	NewMaterial("materials/models/fx/a.zmat", hero);
	NewMaterial("materials/models/fx/b.zmat", hero);
	NewMaterial("materials/models/fx/c.zmat", other);
	NewMaterial("materials/models/fx/d.zmat", heroTintable);
	// One material that allows tint is enough for the model: another shader, or the hero shader
	// with the modulation value set in its legacy block. A material that can't be read doesn't
	// count as allowing it, so "a" with "gone" stays false.
	struct Case_t
	{
		const char* m_pModel;
		std::vector<std::string> m_Textures;
		bool m_bTint;
	} cases[] = {
	    {"allhero", {"a", "b"}, false},
	    {"heroandother", {"a", "c"}, true},
	    {"heromodulated", {"a", "d"}, true},
	    {"unreadable", {"a", "gone"}, false},
	};
	for (const Case_t& c : cases)
	{
		Model(std::string("models/fx/") + c.m_pModel, {49, 9, 1, c.m_Textures, {"models/fx/"}}, MeshBytes(9, {{}}));
		EXPECT_EQ(ModelAllowsTint((std::string("fx/") + c.m_pModel + ".mdl").c_str()), c.m_bTint) << c.m_pModel;
	}
	EXPECT_FALSE(ModelAllowsTint("fx/absent.mdl"));
}
