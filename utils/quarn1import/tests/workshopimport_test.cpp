// The workshop item import end to end on a scratch game root: archives built here, test converters in place of the
// real ones, and a resource compiler script that records its arguments and writes a compiled file beside the game
// tree's copy of each input.
#include "blacklist.h"
#include "importdriver.h"
#include "importtestenv.h"
#include "workshopentries.h"
#include "workshopimport.h"

#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/quarn1treeguard.h>
#include <zip/zip_utils.h>

#include <plinth0/commandline.h>
#include <plinth0/utlbuffer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{
using FileMap = std::map<std::string, std::string>;

// Every file and folder below root with its bytes ("<dir>" for folders): the state a refusal must leave alone.
FileMap Snapshot(const std::string& root)
{
	FileMap state;
	std::error_code error;
	for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
	{
		const std::string relative = fs::relative(it->path(), root).generic_string();
		state[relative] = it->is_directory() ? "<dir>" : importtest::ReadText(it->path().string());
	}
	return state;
}

std::string ZipBytes(const FileMap& entries)
{
	IZip* zip = CreateZipArchive(nullptr, false);
	for (const auto& [name, bytes] : entries)
		zip->AddEntryFromBuffer(name.c_str(), bytes.data(), int32(bytes.size()), false);
	CUtlBuffer out;
	EXPECT_TRUE(zip->WriteToBuffer(out));
	ReleaseZipArchive(zip);
	return std::string(static_cast<const char*>(out.Base()), size_t(out.TellPut()));
}

void SetU32(std::string& bytes, size_t at, uint32_t value)
{
	for (int i = 0; i < 4; ++i)
		bytes[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
}
uint32_t GetU(const std::string& bytes, size_t at, int width)
{
	uint32_t value = 0;
	for (int i = width - 1; i >= 0; --i)
		value = (value << 8) | uint8_t(bytes[at + size_t(i)]);
	return value;
}
// Where the central record of entry index starts, in an archive written here (its comment is 32 bytes).
size_t CentralRecordAt(const std::string& bytes, int index)
{
	size_t at = GetU(bytes, bytes.size() - 54 + 16, 4);
	for (int i = 0; i < index; ++i)
		at += 46 + GetU(bytes, at + 28, 2) + GetU(bytes, at + 30, 2) + GetU(bytes, at + 32, 2);
	return at;
}
std::string NameOfEntry(const std::string& bytes, int index)
{
	const size_t at = CentralRecordAt(bytes, index);
	return bytes.substr(at + 46, GetU(bytes, at + 28, 2));
}

// Entry name -> bytes of an archive on disk.
FileMap ZipEntries(const std::string& path)
{
	FileMap entries;
	const std::string bytes = importtest::ReadText(path);
	IZip* zip = CreateZipArchive(nullptr, false);
	zip->LoadFromBuffer(bytes.data(), int32(bytes.size()));
	char name[1024];
	int32 length;
	for (int32 id = zip->NextEntry(-1, name, sizeof(name), length); id != -1;
	     id = zip->NextEntry(id, name, sizeof(name), length))
	{
		CUtlBuffer out;
		zip->ReadEntry(name, false, out);
		entries[name] = std::string(static_cast<const char*>(out.Base()), size_t(out.TellPut()));
	}
	ReleaseZipArchive(zip);
	return entries;
}

std::string s_ExportContent;
// When set, converters name their outputs as the importer does inside: below this root lower-cased, with backslashes.
std::string s_InnerOutputRoot;
// When set, converters name their outputs as the material converter does: relative to the new content tree, with
// backslashes.
bool s_bRelativeOutputs = false;

// A path below root in the importer's inner form: backslashes throughout and lower case below the root.
std::string InnerForm(const std::string& root, const std::string& relative)
{
	std::string text = root + "/" + relative;
	for (size_t i = 0; i < text.size(); ++i)
	{
		if (text[i] == '/')
			text[i] = '\\';
		else if (i > root.size())
			text[i] = char(std::tolower(static_cast<unsigned char>(text[i])));
	}
	return text;
}

// Test converters: compiled models, materials and particle files get an output in the export content tree.
ImportResult_t ConvertInto(const char* oldPath, char* out, int size, const char* newExtension, bool ownFolder)
{
	std::string forward(oldPath);
	std::replace(forward.begin(), forward.end(), '\\', '/');
	std::string lower = forward;
	std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
	std::string relative;
	for (const char* tree : {"/old/game/oldmod/", "/old/content/oldmod/"})
	{
		const size_t at = lower.find(tree);
		if (at != std::string::npos)
			relative = forward.substr(at + strlen(tree));
	}
	if (relative.empty())
		return IMPORT_RESULT_FAILED;
	fs::path target = fs::path(s_ExportContent) / relative;
	if (ownFolder)
		target = target.parent_path() / target.stem() / target.stem();
	target.replace_extension(newExtension);
	fs::create_directories(target.parent_path());
	std::ofstream(target) << "converted " << relative;
	std::string named = s_InnerOutputRoot.empty()
	                        ? target.string()
	                        : InnerForm(s_InnerOutputRoot, target.string().substr(s_InnerOutputRoot.size() + 1));
	if (s_bRelativeOutputs)
	{
		named = target.string().substr(s_ExportContent.size() + 1);
		std::replace(named.begin(), named.end(), '/', '\\');
	}
	snprintf(out, size, "%s", named.c_str());
	return IMPORT_RESULT_IMPORTED;
}
ImportResult_t ConvertModel(const char* path, char* out, int size) { return ConvertInto(path, out, size, ".zmdl", false); }
ImportResult_t ConvertMaterial(const char* path, char* out, int size) { return ConvertInto(path, out, size, ".zmat", false); }
ImportResult_t ConvertParticles(const char* path, char* out, int size) { return ConvertInto(path, out, size, ".zpcf", true); }
ImportFunc_t LookupByExtension(const char* path)
{
	const std::string text(path);
	auto endsWith = [&](const char* e) { return text.size() > strlen(e) && text.compare(text.size() - strlen(e), strlen(e), e) == 0; };
	if (endsWith(".mdl"))
		return ConvertModel;
	if (endsWith(".zmt"))
		return ConvertMaterial;
	if (endsWith(".pcf"))
		return ConvertParticles;
	return nullptr;
}

class WorkshopTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_NE(importtest::FileSystem(), nullptr);
		ResetImportSettings();
		m_Tree.Write("new/game/newmod/quarn1import_blacklist.txt", "blacklist { }");
		for (const char* folder : {"old/game/oldmod", "old/content/oldmod", "new/game/newmod", "new/content/newmod", "submit"})
			fs::create_directories(m_Tree.Path(folder));
		m_Tree.Write("old/game/oldmod/gameinfo.txt", "GameInfo {}");
		AddPath("new/game/newmod", "GAME");
		AddPath("old/game/oldmod", "IMPORT_GAME");
		AddPath("old/content/oldmod", "IMPORT_CONTENT");
		AddPath("new/game/newmod", "EXPORT_GAME");
		AddPath("new/content/newmod", "EXPORT_CONTENT");
		s_ExportContent = m_Tree.Path("new/content/newmod");
		SetImportFunctionLookup(LookupByExtension);
		WriteCompiler(0);
		SetWorkshopResourceCompilerPath(m_Tree.Path("bin/resourcecompiler").c_str());
		SetCommandLine({});
	}
	void TearDown() override
	{
		SetImportFunctionLookup(nullptr);
		SetWorkshopResourceCompilerPath(nullptr);
		s_InnerOutputRoot.clear();
		s_bRelativeOutputs = false;
		ClearQuarn1ModificationPermits();
		for (const auto& [folder, id] : m_Paths)
			g_pFullFileSystem->RemoveSearchPath(m_Tree.Path(folder).c_str(), id.c_str());
		FreeBlackList();
		ResetImportSettings();
		SetCommandLine({});
	}

	void AddPath(const std::string& folder, const std::string& id)
	{
		g_pFullFileSystem->AddSearchPath(m_Tree.Path(folder).c_str(), id.c_str());
		m_Paths.emplace_back(folder, id);
	}
	static void SetCommandLine(std::vector<const char*> extra)
	{
		extra.insert(extra.begin(), "quarn1import");
		CommandLine()->CreateCmdLine(int(extra.size()), extra.data());
	}
	// Records each run's arguments (after the program path) and writes <input>_c into the game tree.
	void WriteCompiler(int exitCode)
	{
		const std::string script = "#!/bin/sh\n"
		                           "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + m_Tree.Path("compiler.log") + "'; done\n"
		                           "echo -- >> '" + m_Tree.Path("compiler.log") + "'\n"
		                           "for a in \"$@\"; do case \"$a\" in -*|*\\**) ;; *)\n"
		                           "  out=$(printf '%s' \"$a\" | sed 's#/new/content/#/new/game/#')_c\n"
		                           "  mkdir -p \"$(dirname \"$out\")\"; echo compiled > \"$out\" ;; esac; done\n"
		                           "echo compiling\n"
		                           "exit " + std::to_string(exitCode) + "\n";
		m_Tree.Write("bin/resourcecompiler", script);
		::chmod(m_Tree.Path("bin/resourcecompiler").c_str(), 0755);
	}
	std::vector<std::string> CompilerInputs() const
	{
		std::vector<std::string> inputs;
		std::istringstream log(importtest::ReadText(m_Tree.Path("compiler.log")));
		std::vector<std::string> run;
		for (std::string line; std::getline(log, line);)
		{
			if (line != "--")
			{
				run.push_back(line);
				continue;
			}
			EXPECT_EQ(run.size(), 4u);
			if (run.size() == 4)
			{
				EXPECT_EQ(run[0], "-nop4");
				EXPECT_EQ(run[1], "-f");
				EXPECT_EQ(run[2], "-r");
				inputs.push_back(run[3].substr(m_Tree.Root().size() + 1));
			}
			run.clear();
		}
		// The converted files run in the order the archive keeps its entries, which within one process follows the
		// order their names were first seen (earlier tests included): compare them sorted. The particle folders
		// come after them, in their own order.
		const auto folders = std::find_if(inputs.begin(), inputs.end(),
		                                  [](const std::string& input) { return input.find('*') != std::string::npos; });
		std::sort(inputs.begin(), folders);
		return inputs;
	}

	int Import(const FileMap& entries, const std::string& zipName = "item.zip")
	{
		m_Tree.Write("submit/" + zipName, ZipBytes(entries));
		return ImportFile(m_Tree.Path("submit/" + zipName));
	}
	int ImportFile(const std::string& path, bool recurse = false)
	{
		importtest::CapturedLog log;
		ImportOptions_t options;
		options.m_bRecurse = recurse;
		const int result = ImportWorkshopItem(path.c_str(), options);
		EXPECT_FALSE(options.m_bFlushPeriodically);
		m_Log = log.All();
		return result;
	}
	FileMap NewArchive(const std::string& zipName = "item.zip") const { return ZipEntries(m_Tree.Path("new/" + zipName)); }
	std::vector<std::string> Names(const FileMap& map) const
	{
		std::vector<std::string> names;
		for (const auto& entry : map)
			names.push_back(entry.first);
		return names;
	}

	importtest::ScratchTree m_Tree;
	std::vector<std::pair<std::string, std::string>> m_Paths;
	std::string m_Log;
};

const std::string kModel = "model bytes \x01\x02";

// A manifest with the given keys, as the submission tools write it.
std::string Manifest(const std::vector<std::pair<std::string, std::string>>& keys)
{
	std::string text = "\"manifest\"\n{\n";
	for (const auto& [key, value] : keys)
		text += "\t\"" + key + "\" \"" + value + "\"\n";
	return text + "}\n";
}
} // namespace

TEST(WorkshopEntries, UnsafeNames)
{
	const struct
	{
		std::string m_Name;
		bool m_bSafe;
	} cases[] = {
		{"models/items/hero/axe.mdl", true},
		{"a..b/c..txt", true},
		{"manifest.txt", true},
		{"../evil.txt", false},
		{"models/../../evil.txt", false},
		{"models\\..\\..\\evil.txt", false},
		{"models/..", false},
		{"/etc/passwd", false},
		{"\\root.txt", false},
		{"C:/windows/x.txt", false},
		{"c:x.txt", false},
		{"tab\there.txt", false},
		{"bell\x07.txt", false},
		{"del\x7f.txt", false},
		{std::string("zero\0byte.txt", 13), false},
		{"", false},
	};
	for (const auto& c : cases)
		EXPECT_EQ(UnsafeWorkshopEntryReason(c.m_Name.data(), int(c.m_Name.size())) == nullptr, c.m_bSafe) << c.m_Name;
}

TEST(WorkshopEntries, PlacementTextAndItemNames)
{
	const struct
	{
		const char* m_Name;
		WorkshopPlacement_t m_Placement;
		bool m_bText;
	} cases[] = {
		{"materials/models/a.zmt", WORKSHOP_PLACE_GAME, true},
		{"sub/materials\\a.png", WORKSHOP_PLACE_GAME, false},
		{"Materials/a.png", WORKSHOP_PLACE_CONTENT, false}, // the folder test is case-sensitive
		{"models/a.MDL", WORKSHOP_PLACE_GAME, false},
		{"a.zvd", WORKSHOP_PLACE_GAME, false},
		{"models/a.vtx", WORKSHOP_PLACE_GAME, false},
		{"models/a.cloth", WORKSHOP_PLACE_GAME, true},
		{"particles/fire.pcf", WORKSHOP_PLACE_GAME, false},
		{"models/a.qc", WORKSHOP_PLACE_CONTENT, true},
		{"resource/a.TXT", WORKSHOP_PLACE_CONTENT, true},
		{"manifest.txt", WORKSHOP_PLACE_ROOT, true},
		{"readme.png", WORKSHOP_PLACE_ROOT, false},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(PlaceWorkshopEntry(c.m_Name), c.m_Placement) << c.m_Name;
		EXPECT_EQ(IsWorkshopTextEntry(c.m_Name), c.m_bText) << c.m_Name;
	}
	char itemClass[64], itemName[64];
	ASSERT_TRUE(ItemFromModelPath("x/Models/Items/hero/axe/axe.mdl", itemClass, 64, itemName, 64));
	EXPECT_STREQ(itemClass, "hero");
	EXPECT_STREQ(itemName, "axe");
	EXPECT_FALSE(ItemFromModelPath("models/items/hero.mdl", itemClass, 64, itemName, 64));
	EXPECT_FALSE(ItemFromModelPath("models/props/a/b.mdl", itemClass, 64, itemName, 64));
}

TEST_F(WorkshopTest, WithoutManifestTheModelNamesClassAndItem)
{
	ASSERT_EQ(Import({{"models/items/hero/axe/axe.mdl", kModel},
	                  {"materials/models/items/hero/axe/axe.zmt", "\"Shader\"\n{\n}\n"},
	                  {"resource/images/x.png", "png"}}),
	          0)
	    << m_Log;
	EXPECT_NE(m_Log.find("No manifest found.\n"), std::string::npos);
	EXPECT_NE(m_Log.find("Success! Wrote quarn 2 workshop zip to: " + m_Tree.Path("new/item.zip")), std::string::npos);
	// Unpacked into the old trees; the temporary archive is gone.
	EXPECT_EQ(importtest::ReadText(m_Tree.Path("old/game/oldmod/models/items/hero/axe/axe.mdl")), kModel);
	EXPECT_EQ(importtest::ReadText(m_Tree.Path("old/game/oldmod/materials/models/items/hero/axe/axe.zmt")),
	          "\"Shader\"\r\n{\r\n}\r\n");
	EXPECT_TRUE(fs::exists(m_Tree.Path("old/content/oldmod/resource/images/x.png")));
	EXPECT_FALSE(fs::exists(m_Tree.Path("old/item.zip")));

	EXPECT_EQ(CompilerInputs(), (std::vector<std::string>{"new/content/newmod/materials/models/items/hero/axe/axe.zmat",
	                                                      "new/content/newmod/models/items/hero/axe/axe.zmdl"}));
	const FileMap archive = NewArchive();
	EXPECT_EQ(Names(archive), (std::vector<std::string>{"materials/models/items/hero/axe/axe.zmat",
	                                                    "materials/models/items/hero/axe/axe.zmat_c",
	                                                    "models/items/hero/axe/axe.zmdl",
	                                                    "models/items/hero/axe/axe.zmdl_c",
	                                                    "resource/images/x.png"}));
	EXPECT_EQ(archive.at("resource/images/x.png"), "png");
	EXPECT_EQ(archive.at("models/items/hero/axe/axe.zmdl_c"), "compiled\n");
}

struct ItemTypeCase_t
{
	FileMap m_Entries;
	std::vector<std::string> m_CompilerInputs;
	std::vector<std::string> m_ArchiveEntries;
	const char* m_Message;
};

class WorkshopItemTypeTest : public WorkshopTest, public ::testing::WithParamInterface<ItemTypeCase_t>
{
};

TEST_P(WorkshopItemTypeTest, ImportsCompilesAndPacks)
{
	const ItemTypeCase_t& c = GetParam();
	ASSERT_EQ(Import(c.m_Entries), 0) << m_Log;
	EXPECT_EQ(CompilerInputs(), c.m_CompilerInputs);
	EXPECT_EQ(Names(NewArchive()), c.m_ArchiveEntries);
	EXPECT_NE(m_Log.find(c.m_Message), std::string::npos) << m_Log;
}

INSTANTIATE_TEST_SUITE_P(
    Types, WorkshopItemTypeTest,
    ::testing::Values(
        // A wearable: its model folder is the item's; the icon and the manifest pass through.
        ItemTypeCase_t{{{"manifest.txt", Manifest({{"import_type", "Wearable"}, {"class", "hero"}, {"name", "axe"}})},
                        {"models/items/hero/axe/axe.mdl", kModel},
                        {"resource/flash/econ/x.png", "icon"}},
                       {"new/content/newmod/models/items/hero/axe/axe.zmdl"},
                       {"manifest.txt", "models/items/hero/axe/axe.zmdl", "models/items/hero/axe/axe.zmdl_c",
                        "resource/flash/econ/x.png"},
                       "TODO: make a quarn 2 zip manifest.\n"},
        // A cursor pack loses its animated cursors.
        ItemTypeCase_t{{{"manifest.txt", Manifest({{"import_type", "Cursor Pack"}})},
                        {"resource/cursor/arrow.ani", "animated"},
                        {"resource/cursor/arrow.cur", "still"}},
                       {},
                       {"manifest.txt", "resource/cursor/arrow.cur"},
                       "TODO: make a quarn 2 zip manifest.\n"},
        // Any other type: no class and no name, everything passes through; particle folders are compiled whole.
        ItemTypeCase_t{{{"manifest.txt", Manifest({{"import_type", "Courier"}})},
                        {"particles/fire.pcf", "pcf"},
                        {"models/courier/bird.mdl", kModel}},
                       {"new/content/newmod/models/courier/bird.zmdl", "new/content/newmod/particles/fire/fire.zpcf",
                        "new/content/newmod/particles/fire/*.zpcf"},
                       {"manifest.txt", "models/courier/bird.mdl", "particles/fire.pcf", "particles/fire/fire.zpcf",
                        "particles/fire/fire.zpcf_c"},
                       "Adding files to quarn 2 zip: \n"}));

TEST_F(WorkshopTest, TypesUsableAsTheyAreWriteNothing)
{
	for (const char* type : {"LoadingScreen", "hudskin"})
	{
		const FileMap oldBefore = Snapshot(m_Tree.Path("old"));
		const FileMap newBefore = Snapshot(m_Tree.Path("new"));
		EXPECT_EQ(Import({{"manifest.txt", Manifest({{"import_type", type}})}, {"a/b.png", "x"}}), 0);
		EXPECT_NE(m_Log.find("This zip is usable as a quarn 2 zip. TODO: fix manifest?\n"), std::string::npos);
		EXPECT_EQ(Snapshot(m_Tree.Path("old")), oldBefore);
		EXPECT_EQ(Snapshot(m_Tree.Path("new")), newBefore);
	}
}

TEST_F(WorkshopTest, PortraitFilesAreEditedWhenTheRunCreatedThem)
{
	const std::string portraits = "\"Portraits\"\n{\n\t\"npc_axe\"\n\t{\n\t\t\"PortraitLighting\"\n\t\t{\n\t\t}\n\t}\n}\n";
	ASSERT_EQ(Import({{"manifest.txt", Manifest({{"import_type", "Courier"}})}, {"scripts/npc/portraits.txt", portraits}}), 0) << m_Log;
	const std::string edited = m_Tree.Path("old/content/oldmod/scripts/npc/portraits.txt");
	EXPECT_TRUE(fs::exists(edited));
	EXPECT_FALSE(fs::exists(edited + ".bak"));
	const FileMap archive = NewArchive();
	ASSERT_EQ(archive.count("scripts/npc/portraits.txt"), 1u);
	EXPECT_EQ(archive.at("scripts/npc/portraits.txt"), importtest::ReadText(edited));
}

TEST_F(WorkshopTest, APortraitFileThatWasThereIsNotEdited)
{
	const std::string portraits = "\"Portraits\"\n{\n}\n";
	// The same bytes the archive holds (text entries are unpacked with CR LF line ends).
	m_Tree.Write("old/content/oldmod/scripts/portraits.txt", "\"Portraits\"\r\n{\r\n}\r\n");
	const FileMap before = Snapshot(m_Tree.Path("old"));
	EXPECT_EQ(Import({{"manifest.txt", Manifest({{"import_type", "Courier"}})}, {"scripts/portraits.txt", portraits}}), -1);
	EXPECT_NE(m_Log.find("was not created by this run"), std::string::npos) << m_Log;
	EXPECT_EQ(Snapshot(m_Tree.Path("old"))["content/oldmod/scripts/portraits.txt"],
	          before.at("content/oldmod/scripts/portraits.txt"));
}

TEST_F(WorkshopTest, TheOldTreeGuardLetsTheRunChangeOnlyWhatItCreated)
{
	const std::string style = GTEST_FLAG_GET(death_test_style);
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	m_Tree.Write("old/content/oldmod/older.txt", "older");
	m_Tree.Write("old/content/oldmod/mine.txt", "mine");
	PermitQuarn1Modification(m_Tree.Path("old/content/oldmod/MINE.txt").c_str());
	RefuseQuarn1Modification(m_Tree.Path("old/content/oldmod/mine.txt").c_str());
	// The child runs the test again with a scratch tree of its own and ends without its clean-up: it removes that
	// tree first (the guard judges paths by their text).
	EXPECT_EXIT(
	    {
		    const std::string older = m_Tree.Path("old/content/oldmod/older.txt");
		    fs::remove_all(m_Tree.Root());
		    RefuseQuarn1Modification(older.c_str());
	    },
	    ::testing::ExitedWithCode(1), "Importer cannot modify quarn 1 files!");
	GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(WorkshopTest, RefusalsLeaveTheQuarn1SideAsItWas)
{
	// A file already in the old tree, with other bytes than the archive's.
	m_Tree.Write("old/game/oldmod/models/items/hero/axe/axe.mdl", "older model");
	std::string compressed = ZipBytes({{"models/items/hero/axe/axe.mdl", kModel}});
	{
		// The first central record's compression method: deflate.
		const size_t end = compressed.size() - 54;
		uint32_t central = 0;
		memcpy(&central, compressed.data() + end + 16, 4);
		compressed[central + 10] = 8;
	}
	const FileMap twoFiles = {{"models/items/hero/axe/axe.mdl", kModel}, {"resource/images/x.png", "png"}};
	const std::string shownZip = m_Tree.Path("submit/item.zip");
	// Damage the probe lets through: the central directory said to start past the end, and the second central
	// record's local header said to lie past it.
	std::string directoryOutside = ZipBytes(twoFiles);
	SetU32(directoryOutside, directoryOutside.size() - 54 + 16, 0xFFFFFF00u);
	std::string dataOutside = ZipBytes(twoFiles);
	SetU32(dataOutside, CentralRecordAt(dataOutside, 1) + 42, 0xFFFFFF00u);
	// A stored entry whose two sizes disagree, and a second file renamed after the first in the central directory.
	std::string lyingSize = ZipBytes(twoFiles);
	SetU32(lyingSize, CentralRecordAt(lyingSize, 1) + 24, 1000);
	// The last central record's sizes marked with all ones and given in a zip64 extra field, as larger tools write.
	std::string zip64Field = ZipBytes(twoFiles);
	{
		const size_t record = CentralRecordAt(zip64Field, 1);
		const size_t end = zip64Field.size() - 54;
		std::string field(20, '\0');
		field[0] = 1;
		field[2] = 16;
		zip64Field.insert(end, field);
		zip64Field[record + 30] = 20;
		SetU32(zip64Field, record + 20, 0xFFFFFFFFu);
		SetU32(zip64Field, record + 24, 0xFFFFFFFFu);
		SetU32(zip64Field, end + 20 + 12, GetU(zip64Field, end + 20 + 12, 4) + 20);
	}
	// Cut short, as a broken download leaves it: the end record is gone with the tail.
	const std::string cutShort = ZipBytes(twoFiles).substr(0, 60);
	// The central directory said to start inside the first entry, where no central record is.
	std::string directoryInData = ZipBytes(twoFiles);
	SetU32(directoryInData, directoryInData.size() - 54 + 16, 30);
	// The end record counting one entry of two.
	std::string undercounted = ZipBytes(twoFiles);
	undercounted[undercounted.size() - 54 + 8] = 1;
	undercounted[undercounted.size() - 54 + 10] = 1;
	// A byte of the first file's data changed after it was packed.
	std::string damagedByte = ZipBytes(twoFiles);
	damagedByte[30 + NameOfEntry(damagedByte, 0).size()] ^= 0x20;
	std::string listedTwice =
	    ZipBytes({{"models/items/hero/axe/axe.mdl", kModel}, {"resource/images/x.png", "png"}, {"resource/images/y.png", "gif"}});
	for (int i = 0; i < 3; ++i)
	{
		if (NameOfEntry(listedTwice, i) == "resource/images/y.png")
			listedTwice.replace(CentralRecordAt(listedTwice, i) + 46, 21, "resource/images/X.png");
	}
	const struct
	{
		const char* m_Name;
		FileMap m_Entries;
		std::string m_Bytes; // instead of the entries
		std::string m_Message;
	} cases[] = {
		{"climbing name", {{"models/items/hero/axe/axe.mdl", kModel}, {"../../escape.txt", "x"}}, "",
		 "Entry \"../../escape.txt\""},
		{"backslash climb", {{"models/items/hero/axe/axe.mdl", kModel}, {"a\\..\\..\\..\\escape.txt", "x"}}, "",
		 "climbs out"},
		{"absolute name", {{"models/items/hero/axe/axe.mdl", kModel}, {"/tmp/escape.txt", "x"}}, "", "absolute"},
		{"drive letter", {{"models/items/hero/axe/axe.mdl", kModel}, {"c:/escape.txt", "x"}}, "", "names a drive"},
		{"control character", {{"models/items/hero/axe/axe.mdl", kModel}, {"a/b\x01.txt", "x"}}, "",
		 "control character"},
		{"replacing an older file", {{"models/items/hero/axe/axe.mdl", kModel}, {"new/file.png", "x"}}, "",
		 "already exists with other contents"},
		{"compressed", {}, compressed, "needs to be saved with no compression"},
		{"not a zip", {}, "plain text", "No files found in zip"},
		{"no type", {{"manifest.txt", Manifest({{"class", "hero"}})}}, "", "Failed to find calder id!"},
		{"wearable without class", {{"manifest.txt", Manifest({{"import_type", "Wearable"}, {"name", "axe"}})}}, "", "Failed to find class!"},
		{"wearable without name", {{"manifest.txt", Manifest({{"import_type", "Wearable"}, {"class", "hero"}})}}, "",
		 "Failed to find item name!"},
		{"damaged central directory", {}, directoryOutside,
		 "ERROR: The zip file " + shownZip + " is damaged: central directory record 1 of 2 lies outside the archive"},
		{"cut short", {}, cutShort,
		 "ERROR: The zip file " + shownZip +
		     " is damaged: it has no end of central directory record (it is no zip archive, or it was cut short)\n"},
		{"central directory inside the data", {}, directoryInData,
		 "ERROR: The zip file " + shownZip + " is damaged: central directory record 1 of 2 is missing"},
		{"entry data outside the archive", {}, dataOutside,
		 "ERROR: The zip file " + shownZip + " is damaged: the data of entry " + NameOfEntry(dataOutside, 1) +
		     " lies outside the archive"},
		{"lying sizes", {}, lyingSize,
		 "ERROR: The zip file " + shownZip + " is damaged: entry " + NameOfEntry(lyingSize, 1) + " is stored in "},
		{"zip64 sizes", {}, zip64Field,
		 "ERROR: The zip file " + shownZip + " is damaged: entry " + NameOfEntry(zip64Field, 1) +
		     " keeps its sizes or place in a zip64 field"},
		{"entries not counted", {}, undercounted,
		 "ERROR: The zip file " + shownZip +
		     " is damaged: its end record counts fewer entries (1) than its central directory holds"},
		{"damaged data", {}, damagedByte,
		 "ERROR: The zip file " + shownZip + " is damaged: the bytes of entry " + NameOfEntry(damagedByte, 0) +
		     " do not match its checksum"},
		{"a file listed twice", {}, listedTwice,
		 "ERROR: The zip file " + shownZip +
		     " is damaged: it lists the entry resource/images/x.png more than once, with other bytes"},
		{"two spellings of one file",
		 {{"manifest.txt", Manifest({{"import_type", "Other"}})}, {"resource/x.txt", "1"}, {"resource\\x.txt", "2"}},
		 "",
		 "of " + shownZip + " would both be unpacked to " + m_Tree.Path("old/content/oldmod/resource/x.txt")},
		{"a dot for a name", {{"manifest.txt", Manifest({{"import_type", "Other"}})}, {".", "1"}}, "",
		 "ERROR: Entry \".\" of " + shownZip + " names a folder, not a file; nothing was unpacked\n"},
		{"a folder ending in a dot",
		 {{"manifest.txt", Manifest({{"import_type", "Other"}})}, {"resource/.", "1"}},
		 "",
		 "ERROR: Entry \"resource/.\" of " + shownZip + " names a folder, not a file; nothing was unpacked\n"},
		{"a dot folder spelling one file twice",
		 {{"manifest.txt", Manifest({{"import_type", "Other"}})}, {"resource/x.txt", "1"}, {"resource/./x.txt", "2"}},
		 "",
		 "of " + shownZip + " would both be unpacked to " + m_Tree.Path("old/content/oldmod/resource/x.txt")},
		{"manifest name not the model folder's",
		 {{"manifest.txt", Manifest({{"import_type", "Wearable"}, {"class", "hero"}, {"name", "axee"}})},
		  {"models/items/hero/axe/axe.mdl", kModel}},
		 "",
		 "ERROR: The manifest of " + shownZip + " names the item \"axee\" of class \"hero\", but no file of the archive "
		 "lies in a folder of that name"},
		{"manifest class not the model folder's",
		 {{"manifest.txt", Manifest({{"import_type", "Wearable"}, {"class", "heroes"}, {"name", "axe"}})},
		  {"models/items/hero/axe/axe.mdl", kModel}},
		 "",
		 "ERROR: The manifest of " + shownZip + " names the item \"axe\" of class \"heroes\", but its file "
		 "models/items/hero/axe/axe.mdl does not lie below a folder of that class"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_Name);
		const FileMap before = Snapshot(m_Tree.Path("old"));
		const std::string bytes = c.m_Bytes.empty() ? ZipBytes(c.m_Entries) : c.m_Bytes;
		m_Tree.Write("submit/item.zip", bytes);
		EXPECT_EQ(ImportFile(m_Tree.Path("submit/item.zip")), -1);
		EXPECT_NE(m_Log.find(c.m_Message), std::string::npos) << m_Log;
		EXPECT_EQ(Snapshot(m_Tree.Path("old")), before);
		EXPECT_FALSE(fs::exists(m_Tree.Path("compiler.log")));
		EXPECT_FALSE(fs::exists(m_Tree.Path("new/item.zip")));
	}
}

// A new content folder set up inside an old tree would have the new archive written into that tree.
TEST_F(WorkshopTest, TheNewArchiveIsNeverWrittenIntoAnOldTree)
{
	g_pFullFileSystem->RemoveSearchPath(m_Tree.Path("new/content/newmod").c_str(), "EXPORT_CONTENT");
	AddPath("old/content/oldmod/export/content/newmod", "EXPORT_CONTENT");
	s_ExportContent = m_Tree.Path("old/content/oldmod/export/content/newmod");
	fs::create_directories(s_ExportContent);
	const FileMap before = Snapshot(m_Tree.Path("old"));
	EXPECT_EQ(Import({{"models/items/hero/axe/axe.mdl", kModel}}), -1);
	EXPECT_NE(m_Log.find("ERROR: The new zip file " + m_Tree.Path("old/content/oldmod/export/item.zip") +
	                     " would lie in a quarn 1 tree, which is never written\n"),
	          std::string::npos)
	    << m_Log;
	EXPECT_EQ(Snapshot(m_Tree.Path("old")), before);
	EXPECT_FALSE(fs::exists(m_Tree.Path("compiler.log")));
}

TEST_F(WorkshopTest, NoManifestAndNoModelConvertsNothing)
{
	const FileMap before = Snapshot(m_Tree.Path("old"));
	EXPECT_EQ(Import({{"resource/a.png", "x"}}), 0);
	EXPECT_NE(m_Log.find("Exiting with no conversion"), std::string::npos);
	EXPECT_EQ(Snapshot(m_Tree.Path("old")), before);
	EXPECT_FALSE(fs::exists(m_Tree.Path("new/item.zip")));
}

TEST_F(WorkshopTest, TheSubmittedArchiveIsNeverTruncated)
{
	const std::string bytes = ZipBytes({{"models/items/hero/axe/axe.mdl", kModel}});
	for (const char* where : {"old/item.zip", "new/item.zip"})
	{
		SCOPED_TRACE(where);
		m_Tree.Write(where, bytes);
		EXPECT_EQ(ImportFile(m_Tree.Path(where)), -1);
		EXPECT_NE(m_Log.find("lies where the import writes"), std::string::npos) << m_Log;
		EXPECT_EQ(importtest::ReadText(m_Tree.Path(where)), bytes);
		fs::remove(m_Tree.Path(where));
	}
}

TEST_F(WorkshopTest, AMissingCompilerIsNamedBeforeAnythingIsWritten)
{
	SetWorkshopResourceCompilerPath(m_Tree.Path("bin/absent").c_str());
	const FileMap before = Snapshot(m_Tree.Root());
	EXPECT_EQ(Import({{"models/items/hero/axe/axe.mdl", kModel}}), -1);
	EXPECT_NE(m_Log.find("The resource compiler " + m_Tree.Path("bin/absent") + " is missing"), std::string::npos);
	FileMap after = Snapshot(m_Tree.Root());
	after.erase("submit/item.zip");
	FileMap expected = before;
	expected.erase("submit/item.zip");
	EXPECT_EQ(after, expected);

	SetWorkshopResourceCompilerPath(nullptr);
	const CUtlString defaultPath = GetWorkshopResourceCompilerPath();
	EXPECT_TRUE(std::string(defaultPath.Get()).ends_with("/resourcecompiler"));
}

TEST_F(WorkshopTest, AFailingCompilerRunFailsTheImport)
{
	const struct
	{
		const char* m_Name;
		std::string m_Ending; // the script's last line
		const char* m_Reason;
	} cases[] = {
		{"exit code", "exit 3\n", "exited with code 3"},
		{"killed", "kill -9 $$\n", "ended by signal 9"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_Name);
		m_Tree.Write("bin/resourcecompiler", "#!/bin/sh\n" + c.m_Ending);
		::chmod(m_Tree.Path("bin/resourcecompiler").c_str(), 0755);
		fs::remove_all(m_Tree.Path("old/game/oldmod/models"));
		EXPECT_EQ(Import({{"models/items/hero/axe/axe.mdl", kModel}}), -1);
		EXPECT_NE(m_Log.find("quarn1import - error running resourcecompiler on file \"" +
		                     m_Tree.Path("new/content/newmod/models/items/hero/axe/axe.zmdl") + "\"!"),
		          std::string::npos)
		    << m_Log;
		EXPECT_NE(m_Log.find(c.m_Reason), std::string::npos) << m_Log;
		EXPECT_FALSE(fs::exists(m_Tree.Path("new/item.zip")));
	}
}

TEST_F(WorkshopTest, ArchiveFilesThatCannotBeCreatedFailTheImport)
{
	// A file already at the temporary archive's path is not replaced.
	m_Tree.Write("old/item.zip", "someone else's");
	const FileMap before = Snapshot(m_Tree.Path("old"));
	EXPECT_EQ(Import({{"models/items/hero/axe/axe.mdl", kModel}}), -1);
	EXPECT_NE(m_Log.find("CreateFile Failed - Unable to create ZIP file " + m_Tree.Path("old/item.zip")),
	          std::string::npos)
	    << m_Log;
	EXPECT_EQ(Snapshot(m_Tree.Path("old")), before);
	fs::remove(m_Tree.Path("old/item.zip"));

	// The new archive's place is taken by a folder.
	fs::create_directories(m_Tree.Path("new/item.zip"));
	EXPECT_EQ(Import({{"models/items/hero/axe/axe.mdl", kModel}}), -1);
	EXPECT_NE(m_Log.find("CreateFile Failed - Unable to create quarn 2 ZIP file " + m_Tree.Path("new/item.zip")),
	          std::string::npos)
	    << m_Log;
}

// Every new file of the item goes into the new archive, or the import fails: an archive that lacks one is no success,
// and the archive of an earlier run is not lost to it. A sparse file too large for a zip entry stands for a file that
// cannot be read.
TEST_F(WorkshopTest, ANewFileThatCannotBePackedFailsTheImport)
{
	m_Tree.Write("new/content/newmod/models/items/hero/axe/huge.zmdl", "");
	fs::resize_file(m_Tree.Path("new/content/newmod/models/items/hero/axe/huge.zmdl"), 3ull << 30);
	m_Tree.Write("new/item.zip", "the archive of an earlier run");
	SetCommandLine({"-cleanup"});
	EXPECT_EQ(Import({{"models/items/hero/axe/axe.mdl", kModel}}), -1) << m_Log;
	EXPECT_NE(m_Log.find(m_Tree.Path("new/content/newmod/models/items/hero/axe/huge.zmdl")), std::string::npos)
	    << m_Log;
	EXPECT_EQ(m_Log.find("Success!"), std::string::npos) << m_Log;
	EXPECT_EQ(m_Log.find("Cleaning up"), std::string::npos) << m_Log;
	EXPECT_EQ(importtest::ReadText(m_Tree.Path("new/item.zip")), "the archive of an earlier run");
	fs::remove(m_Tree.Path("new/content/newmod/models/items/hero/axe/huge.zmdl"));
}

TEST_F(WorkshopTest, CleanupRemovesOnlyWhatTheRunCreated)
{
	m_Tree.Write("old/game/oldmod/models/items/hero/axe/older.txt", "older");
	m_Tree.Write("new/content/newmod/models/items/hero/axe/older.zmdl", "older output");
	m_Tree.Write("old/content/oldmod/resource/keep.png", "older");
	const FileMap oldBefore = Snapshot(m_Tree.Path("old"));
	const FileMap newBefore = Snapshot(m_Tree.Path("new"));
	SetCommandLine({"-cleanup"});
	ASSERT_EQ(Import({{"models/items/hero/axe/axe.mdl", kModel},
	                  {"materials/models/items/hero/axe/axe.zmt", "\"Shader\"\n{\n}\n"},
	                  {"resource/images/x.png", "png"}}),
	          0)
	    << m_Log;
	EXPECT_NE(m_Log.find("Cleaning up quarn 1 files..."), std::string::npos);
	EXPECT_EQ(m_Log.find("Success!"), std::string::npos);
	// The new archive holds the item, older files included.
	EXPECT_EQ(NewArchive().count("models/items/hero/axe/older.zmdl"), 1u);
	EXPECT_EQ(Snapshot(m_Tree.Path("old")), oldBefore);
	FileMap newAfter = Snapshot(m_Tree.Path("new"));
	newAfter.erase("item.zip");
	EXPECT_EQ(newAfter, newBefore);
}

// Each cleanup folder is removed from both trees of a side, content then game, before the next folder; the folders'
// own order follows the archive's entries, so only the pairing is asserted.
TEST_F(WorkshopTest, CleanupRemovesEachFolderFromBothTreesInTurn)
{
	SetCommandLine({"-cleanup"});
	ASSERT_EQ(Import({{"manifest.txt", Manifest({{"import_type", "Wearable"}, {"class", "hero"}, {"name", "axe"}})},
	                  {"models/items/hero/axe/axe.mdl", kModel},
	                  {"models/items/hero/axe/axe.qc", "// axe\n"},
	                  {"models/items/hero/axe_parts/blade.mdl", kModel},
	                  {"models/items/hero/axe_parts/blade.qc", "// blade\n"}}),
	          0)
	    << m_Log;
	const size_t quarn1 = m_Log.find("Cleaning up quarn 1 files...");
	const size_t quarn2 = m_Log.find("Cleaning up quarn 2 files...");
	ASSERT_NE(quarn1, std::string::npos) << m_Log;
	ASSERT_NE(quarn2, std::string::npos) << m_Log;
	std::vector<std::string> removed;
	for (size_t at = m_Log.find("\t-Removing dir: ", quarn1); at != std::string::npos && at < quarn2;
	     at = m_Log.find("\t-Removing dir: ", at + 1))
		removed.push_back(m_Log.substr(at, m_Log.find('\n', at) - at));
	ASSERT_EQ(removed.size(), 4u) << m_Log;
	for (size_t i = 0; i < removed.size(); i += 2)
	{
		const std::string folder = removed[i].substr(0, removed[i].rfind(' '));
		EXPECT_EQ(removed[i], folder + " IMPORT_CONTENT");
		EXPECT_EQ(removed[i + 1], folder + " IMPORT_GAME");
	}
	EXPECT_NE(removed[0], removed[2]);
}

TEST(WorkshopProgram, RunsFromTheCommandLineAndNeedsTheCompilerBesideIt)
{
	importtest::ScratchTree tree;
	fs::copy(QUARN_SAMPLES_DIR, tree.Root(), fs::copy_options::recursive);
	tree.Write("submit/item.zip", ZipBytes({{"models/items/hero/axe/axe.mdl", kModel}}));
	const FileMap before = Snapshot(tree.Path("quarn1"));
	const importtest::ProgramRun_t run = importtest::RunImporter(
	    {"-game", "quarn2mod", "-qrn1gameinfodir", tree.Path("quarn1/game/quarn1mod"), "-workshop",
	     tree.Path("submit/item.zip")},
	    "PLINTH0_GAME_DIR='" + tree.Path("game") + "'");
	EXPECT_EQ(run.m_nExitCode, 255) << run.m_Output;
	EXPECT_NE(run.m_Output.find(std::string("The resource compiler ") + QUARN_BIN_DIR + "/resourcecompiler is missing"),
	          std::string::npos)
	    << run.m_Output;
	EXPECT_NE(run.m_Output.find("FAILED: " + tree.Path("submit/item.zip")), std::string::npos);
	EXPECT_EQ(Snapshot(tree.Path("quarn1")), before);
}

TEST_F(WorkshopTest, FolderEntriesOfTheZipToolDoNotWidenTheItem)
{
	if (::access("/usr/bin/zip", X_OK) != 0)
		GTEST_SKIP() << "the zip tool is not installed (tools/deps installs it)";
	m_Tree.Write("pack/models/items/hero/axe/axe.mdl", kModel);
	m_Tree.Write("pack/manifest.txt", Manifest({{"import_type", "Wearable"}, {"class", "hero"}, {"name", "axe"}}));
	// Another item of the same class, converted earlier.
	m_Tree.Write("new/content/newmod/models/items/hero/sword/sword.zmdl", "sword");
	ASSERT_EQ(std::system(("cd '" + m_Tree.Path("pack") + "' && zip -0 -r -q ../submit/item.zip . >/dev/null").c_str()), 0);
	ASSERT_EQ(ImportFile(m_Tree.Path("submit/item.zip")), 0) << m_Log;
	EXPECT_EQ(Names(NewArchive()), (std::vector<std::string>{"manifest.txt", "models/items/hero/axe/axe.zmdl",
	                                                         "models/items/hero/axe/axe.zmdl_c"}));
	EXPECT_NE(m_Log.find("Adding cleanup path models/items/hero/axe/\n"), std::string::npos) << m_Log;
	EXPECT_EQ(m_Log.find("Adding cleanup path models/items/hero/\n"), std::string::npos) << m_Log;
	// The folder entries are no files of the fixed archive: only the two files are listed.
	const size_t from = m_Log.find("Adding files to quarn 1 fixed zip: \n");
	ASSERT_NE(from, std::string::npos) << m_Log;
	std::vector<std::string> listed;
	std::istringstream lines(m_Log.substr(from, m_Log.find("Building file list", from) - from));
	for (std::string line; std::getline(lines, line);)
	{
		if (line.starts_with("\t"))
			listed.push_back(line.substr(1));
	}
	std::sort(listed.begin(), listed.end());
	EXPECT_EQ(listed, (std::vector<std::string>{"game/oldmod/models/items/hero/axe/axe.mdl", "manifest.txt"}));
}

// The material converter names its output relative to the new content tree, with backslashes: the compiler gets the
// absolute path with '/', the one the log shows.
TEST_F(WorkshopTest, TheCompilerGetsThePathTheLogShows)
{
	s_bRelativeOutputs = true;
	ASSERT_EQ(Import({{"manifest.txt", Manifest({{"import_type", "Courier"}})},
	                  {"materials/models/items/hero/axe/axe.zmt", "\"Shader\"\n{\n}\n"}}),
	          0)
	    << m_Log;
	const std::string expected = m_Tree.Path("new/content/newmod/materials/models/items/hero/axe/axe.zmat");
	EXPECT_EQ(importtest::ReadText(m_Tree.Path("compiler.log")), "-nop4\n-f\n-r\n" + expected + "\n--\n");
	EXPECT_NE(m_Log.find("resourcecompiler -nop4 -f -r \"" + expected + "\"\n"), std::string::npos) << m_Log;
}

// With -r on the command line the item's files are still imported one by one: an older file of the same name below
// one of them stays out of the import.
TEST_F(WorkshopTest, RecursionDoesNotPullOlderFilesIntoTheImport)
{
	m_Tree.Write("old/game/oldmod/models/items/hero/axe/older/axe.mdl", "older model");
	m_Tree.Write("submit/item.zip", ZipBytes({{"models/items/hero/axe/axe.mdl", kModel}}));
	ASSERT_EQ(ImportFile(m_Tree.Path("submit/item.zip"), true), 0) << m_Log;
	EXPECT_EQ(CompilerInputs(), (std::vector<std::string>{"new/content/newmod/models/items/hero/axe/axe.zmdl"}));
}

// The item's folders nest (a folder of level-of-detail models inside the model folder): every new file is packed and
// listed once.
TEST_F(WorkshopTest, NestedItemFoldersPackEachNewFileOnce)
{
	ASSERT_EQ(Import({{"models/items/hero/axe/axe.mdl", kModel}, {"models/items/hero/axe/lod/axe_lod1.mdl", kModel}}), 0)
	    << m_Log;
	EXPECT_NE(m_Log.find("Adding cleanup path models/items/hero/axe/lod/\n"), std::string::npos) << m_Log;
	EXPECT_EQ(Names(NewArchive()), (std::vector<std::string>{"models/items/hero/axe/axe.zmdl",
	                                                         "models/items/hero/axe/axe.zmdl_c",
	                                                         "models/items/hero/axe/lod/axe_lod1.zmdl",
	                                                         "models/items/hero/axe/lod/axe_lod1.zmdl_c"}));
	size_t listed = 0;
	for (size_t at = m_Log.find("\tmodels/items/hero/axe/lod/axe_lod1.zmdl  "); at != std::string::npos;
	     at = m_Log.find("\tmodels/items/hero/axe/lod/axe_lod1.zmdl  ", at + 1))
		++listed;
	EXPECT_EQ(listed, 1u) << m_Log;
}

// The item's name is looked for in the entry's name only: the folders above it may hold any text.
TEST_F(WorkshopTest, AnItemNamedLikeAFolderAboveTheTreesPassesItsOtherFilesThrough)
{
	ASSERT_EQ(Import({{"manifest.txt", Manifest({{"import_type", "Wearable"}, {"class", "hero"}, {"name", "oldmod"}})},
	                  {"models/items/hero/oldmod/oldmod.mdl", kModel},
	                  {"resource/images/x.png", "png"}}),
	          0)
	    << m_Log;
	EXPECT_EQ(Names(NewArchive()), (std::vector<std::string>{"manifest.txt", "models/items/hero/oldmod/oldmod.zmdl",
	                                                         "models/items/hero/oldmod/oldmod.zmdl_c",
	                                                         "resource/images/x.png"}));
	EXPECT_EQ(m_Log.find("Adding cleanup path resource/images/"), std::string::npos) << m_Log;
}

// Particle files are told by the item's own file names: a folder of the user's above them whose name holds ".pcf"
// makes none of the item's other files a particle file.
TEST_F(WorkshopTest, AFolderAboveTheItemNamedLikeAParticleFileMakesNoParticles)
{
	g_pFullFileSystem->RemoveSearchPath(m_Tree.Path("old/content/oldmod").c_str(), "IMPORT_CONTENT");
	fs::create_directories(m_Tree.Path("old/content/oldmod.pcf"));
	AddPath("old/content/oldmod.pcf", "IMPORT_CONTENT");
	ASSERT_EQ(Import({{"models/items/hero/axe/axe.mdl", kModel}, {"resource/images/x.png", "png"}}), 0) << m_Log;
	EXPECT_EQ(CompilerInputs(), (std::vector<std::string>{"new/content/newmod/models/items/hero/axe/axe.zmdl"}));
	EXPECT_EQ(importtest::ReadText(m_Tree.Path("old/content/oldmod.pcf/resource/images/x.png")), "png");
}

// So are portrait files: a folder above the item named like one makes no other file of the item a portrait file to
// edit.
TEST_F(WorkshopTest, AFolderAboveTheItemNamedLikeAPortraitFileMakesNoPortraitFiles)
{
	g_pFullFileSystem->RemoveSearchPath(m_Tree.Path("old/content/oldmod").c_str(), "IMPORT_CONTENT");
	fs::create_directories(m_Tree.Path("old/content/portraits.txt"));
	AddPath("old/content/portraits.txt", "IMPORT_CONTENT");
	ASSERT_EQ(Import({{"models/items/hero/axe/axe.mdl", kModel}, {"resource/images/x.png", "png"}}), 0) << m_Log;
	EXPECT_EQ(NewArchive()["resource/images/x.png"], "png");
}

// The game root's folders have upper-case letters, and the import gets its paths the way the importer names them
// inside (backslashes, lower case below the root). Every message still shows a path a shell can open: '/' only and
// the letter case of what exists on disk.
struct ShownPathCase_t
{
	const char* m_Name;
	FileMap m_Entries;
	std::string m_Bytes; // the submitted file's bytes instead of an archive of the entries
	FileMap m_Present;   // files on disk before the run, below the scratch root
	const char* m_Compiler; // script body, or null for a compiler that is not there
	bool m_bCleanup;
	int m_nResult;
	std::vector<std::string> m_Shown; // "<R>" stands for the scratch root
};

void PrintTo(const ShownPathCase_t& c, std::ostream* out) { *out << c.m_Name; }

class WorkshopShownPathTest : public WorkshopTest, public ::testing::WithParamInterface<ShownPathCase_t>
{
protected:
	void SetUp() override
	{
		ASSERT_NE(importtest::FileSystem(), nullptr);
		ResetImportSettings();
		m_Tree.Write("New/Game/NewMod/quarn1import_blacklist.txt", "blacklist { }");
		for (const char* folder : {"Old/Game/OldMod", "Old/Content/OldMod", "New/Content/NewMod", "Submit", "Bin"})
			fs::create_directories(m_Tree.Path(folder));
		m_Tree.Write("Old/Game/OldMod/gameinfo.txt", "GameInfo {}");
		for (const auto& [folder, id] : std::vector<std::pair<std::string, std::string>>{
		         {"New/Game/NewMod", "GAME"},
		         {"Old/Game/OldMod", "IMPORT_GAME"},
		         {"Old/Content/OldMod", "IMPORT_CONTENT"},
		         {"New/Game/NewMod", "EXPORT_GAME"},
		         {"New/Content/NewMod", "EXPORT_CONTENT"}})
			AddPath(folder, id);
		s_ExportContent = m_Tree.Path("New/Content/NewMod");
		s_InnerOutputRoot = m_Tree.Root();
		SetImportFunctionLookup(LookupByExtension);
		SetCommandLine({});
	}

	std::string Expand(const std::string& text) const
	{
		std::string out = text;
		for (size_t at = out.find("<R>"); at != std::string::npos; at = out.find("<R>", at))
			out.replace(at, 3, m_Tree.Root());
		return out;
	}
};

TEST_P(WorkshopShownPathTest, MessagesShowPathsAsTheShellOpensThem)
{
	const ShownPathCase_t& c = GetParam();
	for (const auto& [path, bytes] : c.m_Present)
		m_Tree.Write(path, bytes);
	if (c.m_Compiler)
	{
		m_Tree.Write("Bin/resourcecompiler", std::string("#!/bin/sh\n") + c.m_Compiler);
		::chmod(m_Tree.Path("Bin/resourcecompiler").c_str(), 0755);
		SetWorkshopResourceCompilerPath(m_Tree.Path("Bin/resourcecompiler").c_str());
	}
	else
		SetWorkshopResourceCompilerPath(InnerForm(m_Tree.Root(), "Bin/resourcecompiler").c_str());
	if (c.m_bCleanup)
		SetCommandLine({"-cleanup"});
	m_Tree.Write("Submit/Item.zip", c.m_Bytes.empty() ? ZipBytes(c.m_Entries) : c.m_Bytes);

	EXPECT_EQ(ImportFile(InnerForm(m_Tree.Root(), "Submit/Item.zip")), c.m_nResult) << m_Log;
	for (const std::string& shown : c.m_Shown)
		EXPECT_NE(m_Log.find(Expand(shown)), std::string::npos) << Expand(shown) << "\n in:\n" << m_Log;
	EXPECT_EQ(m_Log.find('\\'), std::string::npos) << m_Log;
}

const std::string kItemModel = "models/items/hero/axe/axe.mdl";

INSTANTIATE_TEST_SUITE_P(
    Messages, WorkshopShownPathTest,
    ::testing::Values(
        ShownPathCase_t{"NotAZip", {}, "plain text", {}, "exit 0\n", false, -1,
                        {"Quarn 1 ZIP read Failed: No files found in zip '<R>/Submit/Item.zip'\n"}},
        ShownPathCase_t{"UnsafeEntry", {{kItemModel, kModel}, {"../escape.txt", "x"}}, "", {}, "exit 0\n", false, -1,
                        {"ERROR: Entry \"../escape.txt\" of <R>/Submit/Item.zip climbs out of its folder with "
                         "\"..\"; nothing was unpacked\n"}},
        ShownPathCase_t{"FileWithOtherContents", {{kItemModel, kModel}}, "",
                        {{"Old/Game/OldMod/Models/Items/Hero/Axe/axe.mdl", "older"}}, "exit 0\n", false, -1,
                        {"ERROR: <R>/Old/Game/OldMod/Models/Items/Hero/Axe/axe.mdl already exists with other "
                         "contents; "}},
        ShownPathCase_t{"TemporaryArchiveInTheWay", {{kItemModel, kModel}}, "", {{"Old/Item.zip", "x"}}, "exit 0\n",
                        false, -1,
                        {"<R>/Old/Item.zip already exists; the workshop import never replaces a quarn 1 file\n",
                         "CreateFile Failed - Unable to create ZIP file <R>/Old/Item.zip.\n"}},
        ShownPathCase_t{"MissingCompiler", {{kItemModel, kModel}}, "", {}, nullptr, false, -1,
                        {"ERROR: The resource compiler <R>/Bin/resourcecompiler is missing; "}},
        ShownPathCase_t{"FailingCompiler", {{kItemModel, kModel}}, "", {}, "exit 3\n", false, -1,
                        {"\n<R>/Bin/resourcecompiler -nop4 -f -r \"<R>/New/Content/NewMod/models/items/hero/axe/"
                         "axe.zmdl\"\n",
                         "quarn1import - error running resourcecompiler on file \"<R>/New/Content/NewMod/models/items/"
                         "hero/axe/axe.zmdl\"!\n"}},
        ShownPathCase_t{"Packed",
                        {{kItemModel, kModel}, {"resource/images/x.png", "png"}},
                        "",
                        {{"Old/Content/OldMod/Resource/Images/older.png", "older"}},
                        "exit 0\n",
                        false,
                        0,
                        {"Adding cleanup path models/items/hero/axe/\n",
                         "\tresource/images/x.png  <R>/Old/Content/OldMod/Resource/Images/x.png\n",
                         "Success! Wrote quarn 2 workshop zip to: <R>/New/item.zip\n"}},
        // The new archive replaces an older one spelt otherwise.
        ShownPathCase_t{"OlderNewArchive", {{kItemModel, kModel}}, "", {{"New/Item.zip", "older"}}, "exit 0\n", false,
                        0, {"Success! Wrote quarn 2 workshop zip to: <R>/New/Item.zip\n"}},
        ShownPathCase_t{"CleanedUp",
                        {{kItemModel, kModel}, {"resource/images/x.png", "png"}},
                        "",
                        {{"Old/Content/OldMod/Resource/Images/older.png", "older"}},
                        "exit 0\n",
                        true,
                        0,
                        {"\t-Removing dir: models/items/hero/axe/ IMPORT_GAME\n",
                         "\t-Removing file: <R>/Old/Content/OldMod/Resource/Images/x.png\n",
                         "\t-Removing dir: models/items/hero/\n"}}),
    [](const ::testing::TestParamInfo<ShownPathCase_t>& info) { return std::string(info.param.m_Name); });
