#include "implib_test_env.h"

#include <quarn1importlib/pathmapping.h>
#include <quarn1importlib/nameremaptable.h>

#include <plinth0/keyvalues.h>

#include <cctype>
#include <cstring>
#include <thread>

using namespace implibtest;

TEST(NormalizeQuarn2FileName, NamingRules)
{
	const struct
	{
		const char* in;
		const char* ext;
		const char* expected;
	} cases[] = {
	    {"materialsrc\\Models\\My Crate (old).tga", "png", "materialsrc\\models\\my_crate__old_.png"},
	    {"x\\materialsrc\\Models\\My Crate (old).tga", "png", "x\\materials\\models\\my_crate__old_.png"},
	    {"scripts\\a+b.txt", nullptr, "scripts\\a_b.txt"},
	    {"/abs/scripts/a+b.txt", nullptr, "\\abs\\scripts\\a+b.txt"},
	    {"a\\sound\\Step.wav", nullptr, "a\\sounds\\step.wav"},
	    {"sound\\step.wav", nullptr, "sound\\step.wav"},
	    {"x\\maps\\instances\\door.zmf", "zmap", "x\\maps\\prefabs\\door.zmap"},
	    {"x\\instances\\door.zmf", "zmap", "x\\instances\\door.zmap"},
	    {"x\\maps\\instances\\instances\\d.zmf", nullptr, "x\\maps\\prefabs\\prefabs\\d.zmf"},
	    {"a//b\\it's!.txt", nullptr, "a\\b\\it_s_.txt"},
	};
	for (const auto& c : cases)
	{
		CBufferString path(c.in);
		EXPECT_TRUE(NormalizeQuarn2FileName(path, c.ext));
		EXPECT_STREQ(path.Get(), c.expected) << c.in;
	}
}

TEST(NormalizeQuarn2FileName, CustomerMachineKeepsSpacesAndParentheses)
{
	::setenv("PLINTH0_CUSTOMER_MACHINE", "1", 1);
	CBufferString path("/x/materialsrc/Models/My Crate (old).tga");
	NormalizeQuarn2FileName(path, "png");
	::unsetenv("PLINTH0_CUSTOMER_MACHINE");
	EXPECT_STREQ(path.Get(), "\\x\\materials\\models\\my crate (old).png");
}

class PathMappingTest : public ImportLibTest
{
};

TEST_F(PathMappingTest, AbsoluteOldPathMapsBelowTargetFolder)
{
	AddPath("old/content/mod", "IMPORT_CONTENT");
	AddPath("new/content/mod/imported", "EXPORT_CONTENT");
	MakeFile("old/content/mod/materialsrc/Models/My Crate (old).tga", "x");
	CBufferString out;
	ASSERT_TRUE(GenerateQuarn2Filename(P("old/content/mod/materialsrc/Models/My Crate (old).tga").c_str(),
	                                   "IMPORT_CONTENT", "EXPORT_CONTENT", "png", out));
	std::string expected = P("new/content/mod/imported/materials/models/my_crate__old_.png");
	// The whole name is lower-cased, folders of the target included.
	for (char& ch : expected)
		ch = ch == '/' ? '\\' : char(std::tolower(static_cast<unsigned char>(ch)));
	EXPECT_STREQ(out.Get(), expected.c_str());
}

// The naming rules are for the names of the new tree, not for the folder it lies in: a target folder whose own path
// holds a space, an apostrophe, or a folder the rules rename keeps that path, and the new file lands below it.
TEST_F(PathMappingTest, TheTargetFolderKeepsItsOwnPath)
{
	AddPath("old/content/mod", "IMPORT_CONTENT");
	MakeFile("old/content/mod/materialsrc/Models/My Crate (old).tga", "x");
	const struct
	{
		const char* root;
		const char* id;
	} cases[] = {
	    {"new content/mod", "EXPORT_GAME"},
	    {"o'brien/mod", "EXPORT_CONTENT"},
	    {"new/sound/mod", "EXPORT_LEAFIEST_GAME"},
	    {"materialsrc/mod", "EXPORT_LEAFIEST_CONTENT"},
	    {"w/maps/instances/mod", "GAME"},
	};
	for (const auto& c : cases)
	{
		AddPath(c.root, c.id);
		CBufferString out;
		ASSERT_TRUE(GenerateDestFileNameAndMakeDir(P("old/content/mod/materialsrc/Models/My Crate (old).tga").c_str(),
		                                           "IMPORT_CONTENT", c.id, "png", out))
		    << c.root;
		std::string expected = P(std::string(c.root) + "/materials/models/my_crate__old_.png");
		for (char& ch : expected)
			ch = ch == '/' ? '\\' : char(std::tolower(static_cast<unsigned char>(ch)));
		EXPECT_STREQ(out.Get(), expected.c_str()) << c.root;
		EXPECT_TRUE(PathExists(P(std::string(c.root) + "/materials/models"))) << c.root;
	}
	// Below the target folder the rules still hold in full.
	AddPath("new/content/mod", "EXPORT_CONTENT");
	MakeFile("old/content/mod/maps/instances/sound/Door's+1.zmf", "x");
	CBufferString out;
	ASSERT_TRUE(GenerateQuarn2Filename(P("old/content/mod/maps/instances/sound/Door's+1.zmf").c_str(), "IMPORT_CONTENT",
	                                   "EXPORT_CONTENT", "zmap", out));
	EXPECT_NE(std::string(out.Get()).find("\\mod\\maps\\prefabs\\sounds\\door_s+1.zmap"), std::string::npos)
	    << out.Get();
}

TEST_F(PathMappingTest, FailuresAndRefusals)
{
	AddPath("old/game/mod", "IMPORT_GAME");
	AddPath("new/game/mod", "EXPORT_GAME");
	CBufferString out("unchanged");
	{
		WarningCapture capture;
		EXPECT_FALSE(GenerateQuarn2Filename(P("elsewhere/a.txt").c_str(), "IMPORT_GAME", "EXPORT_GAME", nullptr, out));
		EXPECT_EQ(capture.m_Text, ""); // outside every folder: false without a message
	}
	{
		WarningCapture capture;
		EXPECT_FALSE(GenerateQuarn2Filename(P("old/game/mod/a.txt").c_str(), nullptr, "EXPORT_GAME", nullptr, out));
		EXPECT_NE(capture.m_Text.find("requires source and dest paths"), std::string::npos);
	}
	{
		WarningCapture capture;
		EXPECT_FALSE(GenerateQuarn2Filename("../../etc/passwd", nullptr, out));
		EXPECT_NE(capture.m_Text.find("../../etc/passwd"), std::string::npos);
	}
	{
		WarningCapture capture;
		char buffer[260];
		EXPECT_FALSE(GenerateQuarn2Filename(P("x.txt").c_str(), nullptr, buffer, sizeof(buffer)));
		EXPECT_NE(capture.m_Text.find("requires relative path"), std::string::npos);
	}
	EXPECT_STREQ(out.Get(), "unchanged");
}

TEST_F(PathMappingTest, LongResultIsAnErrorNotACutPath)
{
	const std::string longName = std::string(120, 'a') + "/" + std::string(120, 'b') + "/c.txt";
	char buffer[260];
	std::strcpy(buffer, "before");
	WarningCapture capture;
	EXPECT_FALSE(GenerateQuarn2Filename(longName.c_str(), nullptr, buffer, 200));
	EXPECT_STREQ(buffer, "before");
	EXPECT_NE(capture.m_Text.find("does not fit"), std::string::npos);
	EXPECT_TRUE(GenerateQuarn2Filename(longName.c_str(), nullptr, buffer, 260));
}

TEST_F(PathMappingTest, DestFileNameMakesFolderAndRefusesRelative)
{
	AddPath("old/game/mod", "IMPORT_GAME");
	AddPath("new/game/mod", "EXPORT_GAME");
	CBufferString out;
	ASSERT_TRUE(GenerateDestFileNameAndMakeDir(P("old/game/mod/scripts/Sub/a.txt").c_str(), "IMPORT_GAME",
	                                           "EXPORT_GAME", nullptr, out));
	EXPECT_TRUE(PathExists(P("new/game/mod/scripts/sub")));
	EXPECT_FALSE(GenerateDestFileNameAndMakeDir("scripts/a.txt", "IMPORT_GAME", "EXPORT_GAME", nullptr, out));
	// No name produced (outside the source id): false, where a true would hand the caller a stale path.
	EXPECT_FALSE(GenerateDestFileNameAndMakeDir(P("other/a.txt").c_str(), "IMPORT_GAME", "EXPORT_GAME", nullptr, out));
}

// A target folder that lies in an old tree (an export folder set inside one) is named but never made.
TEST_F(PathMappingTest, DestFileNameMakesNoFolderInAnOldTree)
{
	AddPath("old/content/mod", "IMPORT_CONTENT");
	AddPath("old/content/mod/imported", "EXPORT_CONTENT");
	MakeFile("old/content/mod/materialsrc/a.tga", "image");
	CBufferString out;
	ASSERT_TRUE(GenerateDestFileNameAndMakeDir(P("old/content/mod/materialsrc/a.tga").c_str(), "IMPORT_CONTENT",
	                                           "EXPORT_CONTENT", nullptr, out));
	EXPECT_NE(std::string(out.Get()).find("imported\\materials\\a.tga"), std::string::npos) << out.Get();
	EXPECT_FALSE(PathExists(P("old/content/mod/imported/materials")));
}

TEST_F(PathMappingTest, DetermineCorrectFileCase)
{
	MakeFile("Mixed/Case/File.TXT", "x");
	CBufferString out;
	ASSERT_TRUE(Z_DetermineCorrectFileCase(P("mixed/case/file.txt").c_str(), out));
	EXPECT_EQ(std::string(out.Get()), P("Mixed/Case/File.TXT"));
	EXPECT_FALSE(Z_DetermineCorrectFileCase(P("missing/file.txt").c_str(), out));
	::setenv("PLINTH0_CUSTOMER_MACHINE", "1", 1);
	const bool customer = Z_DetermineCorrectFileCase(P("missing/file.txt").c_str(), out);
	::unsetenv("PLINTH0_CUSTOMER_MACHINE");
	EXPECT_TRUE(customer);
	EXPECT_EQ(std::string(out.Get()), P("missing/file.txt"));
}

// The folder-at-a-time form answers exactly as the single lookup does, for every spelling the single one takes.
TEST_F(PathMappingTest, FileCaseCacheAgreesWithTheSingleLookup)
{
	MakeFile("Mixed/Case/File.TXT", "x");
	MakeFile("Mixed/Case/other.txt", "x");
	MakeFile("Mixed/Case/Twin.txt", "x");
	MakeFile("Mixed/Case/twin.txt", "x");
	MakeFile("Mixed/Case/Deep/leaf.dat", "x");
	CFileCaseCache cache;
	for (const char* relative :
	     {"Mixed/Case/File.TXT", "mixed/case/file.txt", "MIXED\\CASE\\OTHER.TXT", "mixed/case/twin.txt", "mixed/case/TWIN.txt",
	      "Mixed/Case/Twin.txt", "mixed/case/deep/LEAF.dat", "mixed/case/missing.txt", "missing/file.txt",
	      "mixed//case/file.txt", "mixed/./case/other.txt", "mixed/case/deep/../other.txt", "mixed/case/deep/",
	      "mixed/case/deep", "mixed/case/."})
	{
		CBufferString single, cached;
		const bool singleFound = Z_DetermineCorrectFileCase(P(relative).c_str(), single);
		const bool cachedFound = cache.DetermineCorrectFileCase(P(relative).c_str(), cached);
		EXPECT_EQ(cachedFound, singleFound) << relative;
		if (singleFound && cachedFound)
		{
			EXPECT_STREQ(cached.Get(), single.Get()) << relative;
		}
	}
}

TEST_F(PathMappingTest, FileCaseCacheTakesAScannedListingAndAsksTheDiskForAnythingElse)
{
	MakeFile("Scan/Dir/Kept.txt", "x");
	MakeFile("Scan/Dir/Twin.txt", "x");
	MakeFile("Scan/Dir/twin.txt", "x");
	CFileCaseCache cache;
	// A scan spelt the folder in another case and, like a find, kept one of the two twins.
	cache.BeginScannedFolder(P("scan/dir/").c_str());
	for (const char* name : {".", "..", "Kept.txt", "Twin.txt"})
		cache.AddScannedName(name);
	cache.EndScannedFolder();

	CBufferString out;
	ASSERT_TRUE(cache.DetermineCorrectFileCase(P("scan/dir/Kept.txt").c_str(), out));
	EXPECT_EQ(std::string(out.Get()), P("Scan/Dir/Kept.txt"));
	// A name the scan did not hand over is resolved on disk: the exact twin, not the one the scan kept.
	ASSERT_TRUE(cache.DetermineCorrectFileCase(P("scan/dir/twin.txt").c_str(), out));
	EXPECT_EQ(std::string(out.Get()), P("Scan/Dir/twin.txt"));
	ASSERT_TRUE(cache.DetermineCorrectFileCase(P("scan/dir/KEPT.TXT").c_str(), out));
	EXPECT_EQ(std::string(out.Get()), P("Scan/Dir/Kept.txt"));
	EXPECT_FALSE(cache.DetermineCorrectFileCase(P("scan/dir/none.txt").c_str(), out));
}

TEST_F(PathMappingTest, StoreFileRemappingRecordsOnlyFileNameChanges)
{
	AddPath("old/game/mod", "IMPORT_GAME");
	AddPath("new/content/mod", "EXPORT_CONTENT");
	ASSERT_TRUE(LoadNameRemapTables("EXPORT_CONTENT"));
	StoreFileRemapping(P("new/content/mod/materials/a.zmat").c_str(), P("old/game/mod/materials/a.zmt").c_str());
	StoreFileRemapping(P("new/content/mod/sounds/b.wav").c_str(), P("old/game/mod/sound/b.wav").c_str());
	EXPECT_EQ(GetModNameRemapTable()->FindKey("qrn2filenamechange"), nullptr);
	StoreFileRemapping(P("new/content/mod/materials/my_crate.zmat").c_str(),
	                   P("old/game/mod/materials/My Crate.zmt").c_str());
	KeyValues* block = GetModNameRemapTable()->FindKey("qrn2filenamechange");
	ASSERT_NE(block, nullptr);
	EXPECT_STREQ(block->GetString("materials/my_crate.zmat"), "materials/My Crate.zmt");
	FreeNameRemapTables();
}

// A scan may make the case cache's look-up of a folder ahead, on another thread, and hand the folder over with it
// later: the cache then keeps and vouches for what it would have with the look-up made as the folder is handed over.
TEST_F(PathMappingTest, AFolderHandedOverWithItsLookUpMadeAheadIsKeptAsOneHandedOverPlainly)
{
	MakeFile("Ahead/Dir/Alpha.txt", "x");
	MakeFile("Ahead/Dir/beta.txt", "x");
	const char* const listed[] = {".", "..", "Alpha.txt", "beta.txt"};
	const std::string folders[] = {P("Ahead/Dir/"), P("ahead/dir/"), P("Ahead/Dir"), P("Ahead/Dir//"),
	                               P("Ahead/Missing/"), ""};
	for (const std::string& folder : folders)
	{
		std::string names;
		std::vector<uint32> offsets;
		for (const char* name : listed)
		{
			offsets.push_back(uint32(names.size()));
			names.append(name, std::strlen(name) + 1);
		}
		CFileCaseCache plain, ahead;
		const bool plainKept = plain.AddScannedFolder(folder.c_str(), std::string(names), std::vector<uint32>(offsets));
		CFileCaseCache::ScannedFolderCase_t folderCase;
		std::thread([&] { folderCase = CFileCaseCache::ResolveScannedFolder(folder.c_str()); }).join();
		EXPECT_EQ(ahead.AddScannedFolder(std::move(folderCase), std::move(names), std::move(offsets)), plainKept)
		    << folder;
		for (const std::string& path : {P("Ahead/Dir/Alpha.txt"), P("Ahead/Dir/beta.txt"), P("ahead/dir/alpha.txt"),
		                                P("Ahead/Dir/BETA.txt"), P("Ahead/Dir/gone.txt")})
		{
			EXPECT_EQ(ahead.IsStoredCaseOfScan(path.c_str()), plain.IsStoredCaseOfScan(path.c_str()))
			    << folder << " " << path;
			CBufferString plainCase, aheadCase;
			EXPECT_EQ(ahead.DetermineCorrectFileCase(path.c_str(), aheadCase),
			          plain.DetermineCorrectFileCase(path.c_str(), plainCase))
			    << folder << " " << path;
			EXPECT_STREQ(aheadCase.Get(), plainCase.Get()) << folder << " " << path;
		}
	}
}

// The scan-order shortcut may only claim a path that the full lookup would give back unchanged but for separators.
TEST_F(PathMappingTest, StoredCaseOfScanClaimsOnlyPathsTheLookupReturnsUnchanged)
{
	MakeFile("Kept/Dir/Alpha.txt", "x");
	MakeFile("Kept/Dir/beta.txt", "x");
	MakeFile("Kept/Dir/Gamma.txt", "x");
	MakeFile("Kept/Other/one.txt", "x");
	MakeFile("Kept/Listed/one.txt", "x");
	CFileCaseCache cache;
	std::string names;
	std::vector<uint32> offsets;
	for (const char* name : {".", "..", "Alpha.txt", "beta.txt", "Gamma.txt"})
	{
		offsets.push_back(uint32(names.size()));
		names.append(name, std::strlen(name) + 1);
	}
	cache.AddScannedFolder(P("Kept/Dir/").c_str(), std::move(names), std::move(offsets));
	// A folder handed over in a case other than the stored one.
	cache.BeginScannedFolder(P("kept/other/").c_str());
	cache.AddScannedName("one.txt");
	cache.EndScannedFolder();

	const struct
	{
		std::string path;
		bool claimed;
	} cases[] = {
	    {P("Kept/Dir/Gamma.txt"), true}, // asked out of listing order
	    {P("Kept/Dir/Alpha.txt"), true},
	    {P("Kept/Dir/beta.txt"), true},
	    {P("Kept/Dir/BETA.txt"), false},       // listed, but not as spelt
	    {P("Kept/Dir/missing.txt"), false},    // not listed
	    {P("kept/other/one.txt"), false},      // the folder's own spelling differs from the stored one
	    {P("Kept/Listed/one.txt"), false},     // never handed over by a scan
	    {P("Kept//Dir/Alpha.txt"), false},     // not the plain folder-and-name shape
	    {P("Kept/Dir/."), false},
	    {"Alpha.txt", false},
	};
	for (const auto& c : cases)
	{
		CFileCaseCache::ScanPosition_t position;
		EXPECT_EQ(cache.IsStoredCaseOfScanNear(c.path.c_str(), position), c.claimed) << c.path;
		EXPECT_EQ(cache.IsStoredCaseOfScan(c.path.c_str()), c.claimed) << c.path;
		if (c.claimed)
		{
			CBufferString resolved;
			ASSERT_TRUE(cache.ResolvePathCase(c.path.c_str(), resolved)) << c.path;
			EXPECT_EQ(std::string(resolved.Get()), c.path);
		}
	}
	// The whole-listing hand-over answers the later lookups like the name-by-name one.
	CBufferString out;
	ASSERT_TRUE(cache.DetermineCorrectFileCase(P("kept/dir/GAMMA.TXT").c_str(), out));
	EXPECT_EQ(std::string(out.Get()), P("Kept/Dir/Gamma.txt"));
	ASSERT_TRUE(cache.DetermineCorrectFileCase(P("kept/other/one.txt").c_str(), out));
	EXPECT_EQ(std::string(out.Get()), P("Kept/Other/one.txt"));
}

// The read-only query finds names far from its position in a listing ordered as a find orders it, and never claims
// a name that is not listed as spelt, whatever the order of the listing.
TEST_F(PathMappingTest, StoredCaseNearFindsAnyNameOfAnOrderedListing)
{
	std::vector<std::string> ordered;
	for (int i = 0; i < 300; ++i)
		ordered.push_back((i % 3 ? "n" : "N") + std::to_string(1000 + i) + ".txt");
	std::string names;
	std::vector<uint32> offsets;
	for (const std::string& name : ordered)
	{
		MakeFile("Big/" + name, "x");
		offsets.push_back(uint32(names.size()));
		names.append(name.c_str(), name.size() + 1);
	}
	CFileCaseCache cache;
	cache.AddScannedFolder(P("Big/").c_str(), std::string(names), std::vector<uint32>(offsets));
	CFileCaseCache::ScanPosition_t position;
	for (int i : {150, 3, 299, 0, 151, 152, 17})
		EXPECT_TRUE(cache.IsStoredCaseOfScanNear(P("Big/" + ordered[size_t(i)]).c_str(), position)) << i;
	EXPECT_FALSE(cache.IsStoredCaseOfScanNear(P("Big/n1000.txt").c_str(), position)); // listed as N1000.txt
	EXPECT_FALSE(cache.IsStoredCaseOfScanNear(P("Big/n0999.txt").c_str(), position));

	// The same names listed backwards: whatever it answers is right.
	std::string reversedNames;
	std::vector<uint32> reversedOffsets;
	for (auto name = ordered.rbegin(); name != ordered.rend(); ++name)
	{
		reversedOffsets.push_back(uint32(reversedNames.size()));
		reversedNames.append(name->c_str(), name->size() + 1);
	}
	CFileCaseCache reversed;
	reversed.AddScannedFolder(P("Big/").c_str(), std::move(reversedNames), std::move(reversedOffsets));
	CFileCaseCache::ScanPosition_t other;
	for (int i = 0; i < 300; i += 7)
	{
		EXPECT_FALSE(reversed.IsStoredCaseOfScanNear(P("Big/" + ordered[size_t(i)] + "x").c_str(), other)) << i;
		EXPECT_TRUE(reversed.IsStoredCaseOfScan(P("Big/" + ordered[size_t(i)]).c_str())) << i;
	}
}
