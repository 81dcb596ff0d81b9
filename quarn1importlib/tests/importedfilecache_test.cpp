#include "implib_test_env.h"

#include <quarn1importlib/importedfilecache.h>

#include <plinth0/commandline.h>
#include <plinth0/keyvalues.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace implibtest;

TEST(ImportedFileCache, CaseRulesOfLookups)
{
	CImportedFileCache sensitive("s.txt", false);
	sensitive.AddFile("c:\\x\\a.zmt");
	EXPECT_TRUE(sensitive.Contains("c:/x/a.zmt", false));
	EXPECT_TRUE(sensitive.Contains("C:/x/a.zmt", false)); // capital drive letter retried in lower case
	EXPECT_FALSE(sensitive.Contains("c:/x/A.zmt", false));
	CImportedFileCache upper("u.txt", false);
	upper.AddFile("C:/x/a.zmt");
	EXPECT_FALSE(upper.Contains("c:/x/a.zmt", false));

	CImportedFileCache blind("b.txt", true);
	blind.AddFile("D:\\Old\\File.TXT");
	const char* first = nullptr;
	ASSERT_EQ(blind.GetFiles(0, 1, &first), 1);
	EXPECT_STREQ(first, "d:/old/file.txt");
	EXPECT_TRUE(blind.Contains("d:\\OLD\\file.txt", false));
}

TEST(ImportedFileCache, DuplicatesKeptOnceAndOrderKept)
{
	CImportedFileCache cache("o.txt", false);
	cache.AddFile("/b");
	cache.AddFile("/a");
	cache.AddFile("/b");
	const char* files[4] = {};
	ASSERT_EQ(cache.GetFiles(0, 4, files), 2);
	EXPECT_STREQ(files[0], "/b");
	EXPECT_STREQ(files[1], "/a");
	EXPECT_EQ(cache.GetFiles(1, 4, files), 1);
	EXPECT_STREQ(files[0], "/a");
}

TEST(ImportedFileCache, OverlongPathIsNeverCutIntoAnother)
{
	CImportedFileCache cache("l.txt", false);
	const std::string stem = "/" + std::string(300, 'p');
	WarningCapture capture;
	cache.AddFile((stem + "1").c_str());
	EXPECT_EQ(cache.Count(), 0);
	EXPECT_FALSE(cache.Contains((stem + "2").c_str(), false));
	EXPECT_NE(capture.m_Text.find("too long"), std::string::npos);
}

TEST(ImportedFileCache, MergeMarksDirtyEvenWithoutNewPaths)
{
	CImportedFileCache a("a.txt", true), b("b.txt", true);
	a.AddFile("/x/y");
	b.AddFile("/x/y");
	b.SaveCacheFile(); // no EXPORT_CONTENT: nothing written, and still dirty
	EXPECT_TRUE(b.IsDirty());
	b.LoadCacheFile();
	EXPECT_FALSE(b.IsDirty());
	b.AddFile("/x/y");
	b.AddFilesFrom(a);
	EXPECT_TRUE(b.IsDirty());
}

class ImportedFileCacheFiles : public ImportLibTest
{
};

TEST_F(ImportedFileCacheFiles, SaveAndLoadRoundTrip)
{
	AddPath("new/content/mod", "EXPORT_CONTENT");
	CImportedFileCache cache("convertedtest.txt", false);
	cache.AddFile("/old/game/mod/sound/a.wav");
	cache.AddFile("/old/game/mod/sound/b.wav");
	cache.AddFile("/old/game/mod/sound/a.wav");
	cache.SaveCacheFile("quarn1fullpath");
	EXPECT_FALSE(cache.IsDirty());
	const std::string text = ReadAllText(P("new/content/mod/convertedtest.txt"));
	EXPECT_NE(text.find("\"quarn1fullpath\""), std::string::npos);
	EXPECT_EQ(text.find("a.wav"), text.rfind("a.wav")); // saved once

	CImportedFileCache loaded("convertedtest.txt", false);
	loaded.LoadCacheFile();
	ASSERT_EQ(loaded.Count(), 2);
	EXPECT_TRUE(loaded.Contains("/old/game/mod/sound/b.wav", false));
	EXPECT_FALSE(loaded.IsDirty());
}

// Every recorded path comes back from the file exactly, whatever characters it holds; a file of plain paths is
// written as plain text.
TEST_F(ImportedFileCacheFiles, PathsReadBackAsRecorded)
{
	AddPath("new/content/mod", "EXPORT_CONTENT");
	const std::vector<std::vector<std::string>> caches = {
		{"/old/my \"quoted\" mod/a.wav", "/old/plain/b.wav"},
		{"/old/\"/c.wav", "/old/tab\there/d.wav", "/old/line\nbreak/e.wav", "/old/end\""},
		{"/old/tab\there/d.wav", "/old/line\nbreak/e.wav", "/old/plain // not a comment/f.wav"},
	};
	for (const std::vector<std::string>& paths : caches)
	{
		CImportedFileCache cache("quoted.txt", false);
		for (const std::string& path : paths)
			cache.AddFile(path.c_str());
		cache.SaveCacheFile("quarn1fullpath");
		CImportedFileCache loaded("quoted.txt", false);
		loaded.LoadCacheFile();
		std::vector<const char*> files(paths.size() + 1, nullptr);
		ASSERT_EQ(loaded.GetFiles(0, int(files.size()), files.data()), int(paths.size())) << paths[0];
		for (size_t i = 0; i < paths.size(); ++i)
			EXPECT_EQ(files[i], paths[i]);
	}
	EXPECT_EQ(ReadAllText(P("new/content/mod/quoted.txt")),
		"\"quarn1fullpath\"\n{\n\t\"file\"\t\t\"/old/tab\there/d.wav\"\n\t\"file\"\t\t\"/old/line\nbreak/e.wav\"\n"
		"\t\"file\"\t\t\"/old/plain // not a comment/f.wav\"\n}\n");
}

// List files name textures by path (with '\\' separators) in key names and hold values: both read back exactly,
// whatever characters they hold, and a list without a double quote stays plain text (a backslash is no escape).
TEST_F(ImportedFileCacheFiles, ListFilesReadBackAsSaved)
{
	AddPath("new/content/mod", "EXPORT_CONTENT");
	struct Case_t
	{
		const char* m_pszBlock;
		const char* m_pszColor;
	} cases[] = {
		{"materials\\my \"odd\" tex", "1 2 3 4"},
		{"materials\\plain", "say \"hi\""},
		{"c:\\temp\\tex", "0 0 0 1"},
	};
	for (const Case_t& c : cases)
	{
		KeyValues* tree = new KeyValues("converteddesttextures");
		KeyValues* block = tree->AddKey(c.m_pszBlock);
		block->SetInt("bWroteSolidColor", 1);
		block->SetString("color", c.m_pszColor);
		ASSERT_TRUE(SaveListFile(tree, "list.txt")) << c.m_pszBlock;
		tree->deleteThis();

		KeyValues* loaded = new KeyValues("converteddesttextures");
		LoadListFile(loaded, "list.txt");
		KeyValues* found = loaded->GetFirstSubKey(); // by name as the record finds it: FindKey splits at '/'
		ASSERT_NE(found, nullptr) << c.m_pszBlock;
		EXPECT_STREQ(found->GetName(), c.m_pszBlock);
		EXPECT_STREQ(found->GetString("color"), c.m_pszColor);
		EXPECT_EQ(found->GetInt("bWroteSolidColor"), 1);
		EXPECT_EQ(found->GetNextKey(), nullptr);
		loaded->deleteThis();
	}
	EXPECT_EQ(ReadAllText(P("new/content/mod/list.txt")),
		"\"converteddesttextures\"\n{\n\t\"c:\\temp\\tex\"\n\t{\n\t\t\"bWroteSolidColor\"\t\t\"1\"\n\t\t\"color\"\t\t\"0 0 0 1\"\n\t}\n}\n");
}

TEST_F(ImportedFileCacheFiles, EmptyCacheNeverOverwritesAndForeignKeysLoad)
{
	MakeFile("new/content/mod/keep.txt", "\"convertedfiles\"\n{\n\t\"file\" \"/a\"\n\t\"other\" \"/b\"\n}\n");
	AddPath("new/content/mod", "EXPORT_CONTENT");
	const std::string before = ReadAllText(P("new/content/mod/keep.txt"));
	CImportedFileCache cache("keep.txt", false);
	cache.SaveCacheFile(); // empty and clean
	EXPECT_EQ(ReadAllText(P("new/content/mod/keep.txt")), before);
	cache.LoadCacheFile();
	EXPECT_EQ(cache.Count(), 2);
	EXPECT_TRUE(cache.Contains("/b", false));

	MakeFile("new/content/mod/broken.txt", "\"convertedfiles\"\n{\n\t\"file\"\n");
	CImportedFileCache broken("broken.txt", false);
	broken.AddFile("/stale");
	WarningCapture capture;
	broken.LoadCacheFile();
	EXPECT_EQ(broken.Count(), 0);
	EXPECT_NE(capture.m_Text.find("LoadCacheFile: Failed to load  list file 'broken.txt'!"), std::string::npos);
}

// Paths of a cache file are recorded as AddFile records them, so every one of them is found again.
TEST_F(ImportedFileCacheFiles, LoadedPathsAreRecordedAsAddedOnesAndFound)
{
	MakeFile("new/content/mod/forms.txt", "\"convertedfiles\"\n{\n\t\"file\" \"c:\\old\\mod\\a.zmt\"\n"
		"\t\"file\" \"/Old/Mod/B.zmt\"\n\t\"file\" \"c:/old/mod/a.zmt\"\n}\n");
	AddPath("new/content/mod", "EXPORT_CONTENT");
	struct Case_t
	{
		bool m_bIgnoreCase;
		const char* m_Files[2];
	};
	const Case_t cases[] = {
		{false, {"c:/old/mod/a.zmt", "/Old/Mod/B.zmt"}},
		{true, {"c:/old/mod/a.zmt", "/old/mod/b.zmt"}},
	};
	for (const Case_t& c : cases)
	{
		CImportedFileCache cache("forms.txt", c.m_bIgnoreCase);
		cache.LoadCacheFile();
		const char* files[4] = {};
		ASSERT_EQ(cache.GetFiles(0, 4, files), 2) << c.m_bIgnoreCase; // the two spellings of a.zmt are one path
		for (int i = 0; i < 2; ++i)
		{
			EXPECT_STREQ(files[i], c.m_Files[i]) << c.m_bIgnoreCase;
			EXPECT_TRUE(cache.Contains(files[i], false)) << files[i];
		}
		EXPECT_TRUE(cache.Contains("c:\\old\\mod\\a.zmt", false)) << c.m_bIgnoreCase;
		EXPECT_EQ(cache.Contains("/OLD/MOD/B.ZMT", false), c.m_bIgnoreCase);
	}
}

TEST_F(ImportedFileCacheFiles, ForceSwitchAndResultLists)
{
	GetCurrentResults().Clear();
	GetImportedResultsMaster().Clear();
	GetCurrentResults().AddFile("/new/game/mod/a.zmat");
	MergeCurrentResultsIntoMaster();
	ClearCurrentResults();
	EXPECT_EQ(GetCurrentResults().Count(), 0);
	EXPECT_TRUE(IsInImportedResultsMaster("/new/game/mod/a.zmat"));

	const char* argv[] = {"test", QUARN1IMPORT_FORCE_RECONVERT_SWITCH};
	CommandLine()->CreateCmdLine(2, const_cast<char**>(argv));
	EXPECT_FALSE(GetImportedResultsMaster().Contains("/new/game/mod/a.zmat", true));
	EXPECT_TRUE(IsInImportedResultsMaster("/new/game/mod/a.zmat")); // the master test ignores the switch
	const char* plain[] = {"test"};
	CommandLine()->CreateCmdLine(1, const_cast<char**>(plain));
	EXPECT_TRUE(GetImportedResultsMaster().Contains("/new/game/mod/a.zmat", true));
	GetImportedResultsMaster().Clear();
}

TEST_F(ImportedFileCacheFiles, RevertOfFailedConversionRevertsOnlyNewFormats)
{
	MakeFile("depot/new.zmat", "m");
	MakeFile("depot/new.tga", "t");
	IP4* client = UseLocalDepot("depot");
	ASSERT_NE(client, nullptr);
	ASSERT_TRUE(client->OpenForAdd(P("depot/new.zmat").c_str(), 0, -1));
	ASSERT_TRUE(client->OpenForAdd(P("depot/new.tga").c_str(), 0, -1));
	GetCurrentResults().Clear();
	GetCurrentResults().AddFile(P("depot/new.zmat").c_str());
	GetCurrentResults().AddFile(P("depot/new.tga").c_str());
	RevertCurrentResults();
	EXPECT_EQ(client->GetOpenedAction(P("depot/new.zmat").c_str()), P4_ACTION_NONE);
	EXPECT_EQ(client->GetOpenedAction(P("depot/new.tga").c_str()), P4_ACTION_ADD);
	GetCurrentResults().Clear();
}

namespace
{
// The file a cache holding paths writes when saved once, whole.
std::string WholeCacheText(const std::vector<std::string>& paths, const char* root)
{
	std::string text = std::string("\"") + root + "\"\n{\n";
	for (const std::string& path : paths)
		text += "\t\"file\"\t\t\"" + path + "\"\n";
	return text + "}\n";
}
} // namespace

// The import saves its caches every 200 files. Saved again and again while it grows, a cache file ends as the file
// one save of all its paths would write, and reads back whole.
TEST_F(ImportedFileCacheFiles, RepeatedSavesOfAGrowingCacheWriteTheWholeCache)
{
	AddPath("new/content/mod", "EXPORT_CONTENT");
	const std::string file = P("new/content/mod/growing.txt");
	CImportedFileCache cache("growing.txt", false);
	CImportedFileCache merged("merged.txt", false);
	std::vector<std::string> paths;
	// Batches of new paths between saves; an empty batch is a merge that marks the cache dirty with nothing new.
	for (int batch : {3, 1, 0, 5, 2})
	{
		for (int i = 0; i < batch; ++i)
		{
			paths.push_back("/old/game/mod/scripts/file_" + std::to_string(paths.size()) + ".txt");
			cache.AddFile(paths.back().c_str());
		}
		cache.AddFile(paths.front().c_str()); // recorded already
		cache.AddFilesFrom(merged);
		cache.SaveCacheFile("quarn1fullpath");
		EXPECT_FALSE(cache.IsDirty());
		EXPECT_EQ(ReadAllText(file), WholeCacheText(paths, "quarn1fullpath")) << "after " << paths.size() << " paths";
	}
	CImportedFileCache loaded("growing.txt", false);
	loaded.LoadCacheFile();
	ASSERT_EQ(loaded.Count(), int(paths.size()));
	std::vector<const char*> files(paths.size(), nullptr);
	loaded.GetFiles(0, int(files.size()), files.data());
	for (size_t i = 0; i < paths.size(); ++i)
		EXPECT_EQ(files[i], paths[i]);
}

// A later save writes only the paths recorded since the last one, after what that save wrote: the earlier lines of
// the file are not written again (a change of the same length to one of them stays).
TEST_F(ImportedFileCacheFiles, ALaterSaveAddsOnlyThePathsRecordedSince)
{
	AddPath("new/content/mod", "EXPORT_CONTENT");
	const std::string file = P("new/content/mod/appended.txt");
	CImportedFileCache cache("appended.txt", false);
	cache.AddFile("/old/a.txt");
	cache.SaveCacheFile("quarn1fullpath");
	std::string text = ReadAllText(file);
	const size_t at = text.find("/old/a.txt");
	ASSERT_NE(at, std::string::npos);
	text.replace(at, 10, "/old/b.txt");
	MakeFile("new/content/mod/appended.txt", text);
	cache.AddFile("/old/c.txt");
	cache.SaveCacheFile("quarn1fullpath");
	EXPECT_EQ(ReadAllText(file), WholeCacheText({"/old/b.txt", "/old/c.txt"}, "quarn1fullpath"));
}

// Whenever the file may no longer be what the cache last wrote, or is to hold something else, the next save writes
// the whole cache again.
TEST_F(ImportedFileCacheFiles, ASaveWritesTheWholeCacheWhenTheFileIsNotItsLastSave)
{
	AddPath("new/content/mod", "EXPORT_CONTENT");
	const std::string file = P("new/content/mod/redone.txt");
	const struct
	{
		const char* m_pWhat;
		std::function<void(CImportedFileCache&)> m_Between;
		const char* m_pRoot;
		std::vector<std::string> m_Expected;
	} cases[] = {
		{"file changed in size", [this](CImportedFileCache&) { MakeFile("new/content/mod/redone.txt", "\"x\"\n{\n}\n"); },
		 "quarn1fullpath", {"/old/a.txt", "/old/b.txt"}},
		{"file removed", [file](CImportedFileCache&) { std::remove(file.c_str()); }, "quarn1fullpath",
		 {"/old/a.txt", "/old/b.txt"}},
		{"file cut short", [this, file](CImportedFileCache&) {
			 const std::string text = ReadAllText(file);
			 MakeFile("new/content/mod/redone.txt", text.substr(0, text.size() - 2) + "}}");
		 },
		 "quarn1fullpath", {"/old/a.txt", "/old/b.txt"}},
		{"another root name", [](CImportedFileCache&) {}, "convertedfiles", {"/old/a.txt", "/old/b.txt"}},
		{"cache reloaded", [](CImportedFileCache& cache) { cache.LoadCacheFile(); }, "quarn1fullpath",
		 {"/old/a.txt", "/old/b.txt"}},
		{"cache cleared", [](CImportedFileCache& cache) { cache.Clear(); }, "quarn1fullpath", {"/old/b.txt"}},
	};
	for (const auto& test : cases)
	{
		std::remove(file.c_str());
		CImportedFileCache cache("redone.txt", false);
		cache.AddFile("/old/a.txt");
		cache.SaveCacheFile("quarn1fullpath");
		test.m_Between(cache);
		cache.AddFile("/old/b.txt");
		cache.SaveCacheFile(test.m_pRoot);
		EXPECT_EQ(ReadAllText(file), WholeCacheText(test.m_Expected, test.m_pRoot)) << test.m_pWhat;
	}
}

// A path with a double quote added after plain saves turns the file into escaped text, written whole and read back
// exactly.
TEST_F(ImportedFileCacheFiles, AQuotedPathAddedLaterMakesTheWholeFileEscaped)
{
	AddPath("new/content/mod", "EXPORT_CONTENT");
	const std::vector<std::string> paths = {"/old/plain/a.wav", "/old/my \"quoted\" mod/b.wav", "/old/plain/c.wav"};
	CImportedFileCache cache("laterquote.txt", false);
	for (const std::string& path : paths)
	{
		cache.AddFile(path.c_str());
		cache.SaveCacheFile("quarn1fullpath");
	}
	EXPECT_EQ(ReadAllText(P("new/content/mod/laterquote.txt")).rfind("// escaped\n", 0), 0u);
	CImportedFileCache loaded("laterquote.txt", false);
	loaded.LoadCacheFile();
	std::vector<const char*> files(paths.size() + 1, nullptr);
	ASSERT_EQ(loaded.GetFiles(0, int(files.size()), files.data()), int(paths.size()));
	for (size_t i = 0; i < paths.size(); ++i)
		EXPECT_EQ(files[i], paths[i]);
}

namespace
{
// A tree like the converted-texture record: one block per name, in the order they were added.
void AddTextureBlock(KeyValues* tree, const std::string& name)
{
	KeyValues* block = tree->AddKey(name.c_str());
	block->SetInt("bWroteSolidColor", 1);
	block->SetString("color", "0.500000 0.500000 0.500000 1.000000");
}

std::string WholeListText(KeyValues* tree)
{
	CUtlBuffer text;
	tree->RecursiveSaveToFile(text, 0, false, false);
	return std::string(static_cast<const char*>(text.Base()), size_t(text.TellPut()));
}
} // namespace

// A list whose tree gains blocks and is saved after each, then changed on disk, given a quoted name and reloaded, is
// always the file one save of the whole tree writes; a later save after an intact one adds only the new blocks
// (a change of the same length to an earlier line stays).
TEST_F(ImportedFileCacheFiles, AGrowingListFileSavedAgainAndAgainHoldsTheWholeTree)
{
	AddPath("new/content/mod", "EXPORT_CONTENT");
	const std::string file = P("new/content/mod/growinglist.txt");
	KeyValues* tree = new KeyValues("converteddesttextures");
	ListFileSaveState_t saved;
	int next = 0;
	auto addBlocks = [&](int count) {
		for (int i = 0; i < count; ++i, ++next)
			AddTextureBlock(tree, "materials\\gen\\t" + std::to_string(next) + ".tga");
	};
	for (int batch : {2, 0, 3, 1})
	{
		addBlocks(batch);
		ASSERT_TRUE(SaveListFileAppending(tree, "growinglist.txt", saved));
		EXPECT_EQ(ReadAllText(file), WholeListText(tree)) << "after " << next << " blocks";
	}

	// Only the new blocks are written after an intact save.
	std::string text = ReadAllText(file);
	const size_t at = text.find("t0.tga");
	ASSERT_NE(at, std::string::npos);
	text.replace(at, 6, "u0.tga");
	MakeFile("new/content/mod/growinglist.txt", text);
	addBlocks(1);
	ASSERT_TRUE(SaveListFileAppending(tree, "growinglist.txt", saved));
	EXPECT_NE(ReadAllText(file).find("u0.tga"), std::string::npos);
	EXPECT_EQ(ReadAllText(file).find("\"materials\\gen\\t0.tga\""), std::string::npos);

	// A file changed in size since is written whole again.
	MakeFile("new/content/mod/growinglist.txt", "\"other\"\n{\n}\n");
	addBlocks(1);
	ASSERT_TRUE(SaveListFileAppending(tree, "growinglist.txt", saved));
	EXPECT_EQ(ReadAllText(file), WholeListText(tree));

	// A name with a double quote makes the file escaped text, written whole, and every block reads back.
	AddTextureBlock(tree, "materials\\my \"quoted\" set\\q.tga");
	addBlocks(1);
	ASSERT_TRUE(SaveListFileAppending(tree, "growinglist.txt", saved));
	EXPECT_EQ(ReadAllText(file).rfind("// escaped\n", 0), 0u);
	KeyValues* loaded = new KeyValues("converteddesttextures");
	LoadListFile(loaded, "growinglist.txt");
	int blocks = 0;
	for (KeyValues* key = loaded->GetFirstSubKey(); key; key = key->GetNextKey())
		++blocks;
	EXPECT_EQ(blocks, next + 1);
	EXPECT_NE(loaded->GetFirstSubKey()->GetNextKey(), nullptr);
	loaded->deleteThis();
	tree->deleteThis();
}
