// One open map file per file on disk, however its path is spelled: "." components and doubled separators name the
// same file as the plain path, so a later referrer shares the open record (and gets a copy of the freshest data)
// instead of reading a second, unconnected copy.
#include "mapfiletestsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class MapFilePathKeyTest : public MapFileTest
{
protected:
	void TearDown() override
	{
		m_Manager.RemoveAllOpenFiles();
		MapFileTest::TearDown();
	}

	// A map on disk, saved by a first referrer that then lets go of it.
	std::string SaveMapOnDisk(const std::string& name)
	{
		CRecordingReferrer writer;
		const std::string path = MapPath(name);
		EXPECT_TRUE(m_Manager.CreateNewMapFile(&writer, path.c_str()));
		EXPECT_EQ(m_Manager.SaveMapFile(&writer, 1, nullptr, false), MAP_FILE_SAVE_OK);
		EXPECT_TRUE(m_Manager.RemoveReference(&writer));
		EXPECT_EQ(m_Manager.GetOpenFileCount(), 0);
		return path;
	}

	CMapFileManager m_Manager;
};

struct PathSpelling_t
{
	const char* m_pSpelling; // appended to the scratch folder
	const char* m_pWhy;
};

const PathSpelling_t kSameFileSpellings[] = {
	{"/maps/./x.zmap", "a dot component"},
	{"/./maps/x.zmap", "a dot component at the front"},
	{"/maps//x.zmap", "a doubled separator"},
	{"/maps///x.zmap", "a tripled separator"},
	{"//maps/.//./x.zmap", "dots and doubled separators mixed"},
	{"/maps\\.\\x.zmap", "back-slashes around a dot"},
	{"/Maps//X.ZMAP", "other letter case and a doubled separator"},
};
} // namespace

TEST_F(MapFilePathKeyTest, DotsAndDoubledSeparatorsKeyTheSameFile)
{
	const std::string plain = MapPath("maps/x.zmap");
	const std::string key = CMapFileManager::MakePathKey(plain.c_str()).Get();
	for (const PathSpelling_t& c : kSameFileSpellings)
	{
		const std::string spelled = m_Folder + c.m_pSpelling;
		EXPECT_EQ(CMapFileManager::MakePathKey(spelled.c_str()).Get(), key) << c.m_pWhy;
	}
	// A name that only begins with a dot is a name of its own, and a parent step is left to the file system (a linked
	// folder makes it another file).
	EXPECT_NE(CMapFileManager::MakePathKey(MapPath("maps/.x.zmap").c_str()).Get(), key);
	EXPECT_NE(CMapFileManager::MakePathKey(MapPath("maps/x.zmap.").c_str()).Get(), key);
	EXPECT_EQ(std::string(CMapFileManager::MakePathKey(MapPath("maps/sub/../x.zmap").c_str()).Get()),
		m_Folder + "/maps/sub/../x.zmap");
}

TEST_F(MapFilePathKeyTest, ASecondSpellingOfAnOpenFileSharesItsRecordAndData)
{
	SaveMapOnDisk("maps/x.zmap");
	for (const PathSpelling_t& c : kSameFileSpellings)
	{
		CRecordingReferrer first;
		ASSERT_TRUE(m_Manager.LoadMapFile(&first, MapPath("maps/x.zmap").c_str())) << c.m_pWhy;
		ASSERT_EQ(m_Manager.GetOpenFileCount(), 1) << c.m_pWhy;
		const uint64 changes = m_Manager.GetChangeCount(0);

		CRecordingReferrer second;
		const std::string spelled = m_Folder + c.m_pSpelling;
		ASSERT_TRUE(m_Manager.LoadMapFile(&second, spelled.c_str())) << c.m_pWhy;
		EXPECT_EQ(m_Manager.GetOpenFileCount(), 1) << c.m_pWhy;
		EXPECT_EQ(m_Manager.GetReferenceCount(0), 2) << c.m_pWhy;
		// The first referrer's data was the freshest: copied, not read again.
		EXPECT_EQ(m_Manager.GetChangeCount(0), changes) << c.m_pWhy;
		EXPECT_EQ(second.m_Name, first.m_Name) << c.m_pWhy;
		CUtlVector<IMapFileReference*> others;
		m_Manager.GetOtherReferences(&first, others);
		ASSERT_EQ(others.Count(), 1) << c.m_pWhy;
		EXPECT_EQ(others[0], &second) << c.m_pWhy;

		EXPECT_TRUE(m_Manager.RemoveReference(&second));
		EXPECT_TRUE(m_Manager.RemoveReference(&first));
		EXPECT_EQ(m_Manager.GetOpenFileCount(), 0) << c.m_pWhy;
	}
}

TEST_F(MapFilePathKeyTest, AChangeByOneSpellingIsPushedToTheOther)
{
	SaveMapOnDisk("maps/x.zmap");
	CRecordingReferrer editor;
	CRecordingReferrer prefab;
	ASSERT_TRUE(m_Manager.LoadMapFile(&editor, MapPath("maps//./x.zmap").c_str()));
	ASSERT_TRUE(m_Manager.LoadMapFile(&prefab, MapPath("maps/x.zmap").c_str()));
	ASSERT_EQ(m_Manager.GetOpenFileCount(), 1);

	m_Manager.NotifyMapFileChanged(&editor, true);
	EXPECT_TRUE(m_Manager.PushReferenceChanges(&editor, false));
	EXPECT_EQ(prefab.LastReason(), MAP_FILE_REFRESHED);
	ASSERT_NE(prefab.m_pRoot, nullptr);
	EXPECT_NE(prefab.m_pRoot->GetWorldElement(), nullptr);
	EXPECT_TRUE(m_Manager.RemoveReference(&prefab));
	EXPECT_TRUE(m_Manager.RemoveReference(&editor));
}

TEST_F(MapFilePathKeyTest, ANewMapAtAnotherSpellingOfAnOpenPathIsRefused)
{
	CRecordingReferrer first;
	ASSERT_TRUE(m_Manager.CreateNewMapFile(&first, MapPath("maps/n.zmap").c_str()));
	CRecordingReferrer second;
	EXPECT_FALSE(m_Manager.CreateNewMapFile(&second, MapPath("maps/./n.zmap").c_str()));
	EXPECT_FALSE(m_Manager.CreateNewMapFile(&second, MapPath("maps//n.zmap").c_str()));
	EXPECT_TRUE(second.m_Loaded.empty());
	EXPECT_EQ(m_Manager.GetOpenFileCount(), 1);
	EXPECT_EQ(m_Manager.FindOpenFile(MapPath("maps/.//n.zmap").c_str()), 0);
	EXPECT_TRUE(m_Manager.RemoveReference(&first));
}

TEST_F(MapFilePathKeyTest, TheFileIsReadAndWrittenUnderThePathAsGiven)
{
	// The key folds the spelling; the path the file is read and saved under keeps it.
	CRecordingReferrer doc;
	const std::string spelled = MapPath("maps/./Saved.zmap");
	ASSERT_TRUE(m_Manager.CreateNewMapFile(&doc, spelled.c_str()));
	EXPECT_STREQ(CMapFileManager::MakeDiskPath(spelled.c_str()).Get(), spelled.c_str());
	EXPECT_EQ(m_Manager.SaveMapFile(&doc, 1, nullptr, false), MAP_FILE_SAVE_OK);
	EXPECT_TRUE(std::filesystem::exists(MapPath("maps/Saved.zmap")));
	EXPECT_TRUE(m_Manager.RemoveReference(&doc));

	CRecordingReferrer reader;
	ASSERT_TRUE(m_Manager.LoadMapFile(&reader, MapPath("maps//Saved.zmap").c_str()));
	EXPECT_EQ(reader.LastReason(), MAP_FILE_LOADED);
	EXPECT_TRUE(m_Manager.RemoveReference(&reader));
}

TEST_F(MapFilePathKeyTest, RelativeSpellingsOnTheContentPathShareTheRecord)
{
	SaveMapOnDisk("maps/x.zmap");
	// At the head: a test that started an application before this one may have left content folders of its own.
	g_pFullFileSystem->AddSearchPath(m_Folder.c_str(), "CONTENT", PATH_ADD_TO_HEAD);
	const std::string key = CMapFileManager::MakePathKey(MapPath("maps/x.zmap").c_str()).Get();
	for (const char* relative : {"maps/x.zmap", "maps/./x.zmap", "./maps/x.zmap", "maps//x.zmap"})
		EXPECT_EQ(CMapFileManager::MakePathKey(relative).Get(), key) << relative;

	CRecordingReferrer first;
	CRecordingReferrer second;
	EXPECT_TRUE(m_Manager.LoadMapFile(&first, "maps/x.zmap"));
	EXPECT_TRUE(m_Manager.LoadMapFile(&second, "./maps//x.zmap"));
	EXPECT_EQ(m_Manager.GetOpenFileCount(), 1);
	m_Manager.RemoveReference(&second);
	m_Manager.RemoveReference(&first);
	g_pFullFileSystem->RemoveSearchPath(m_Folder.c_str(), "CONTENT");
}

TEST_F(MapFilePathKeyTest, AFreshReadUnderAnotherSpellingKeepsTheFirstReferrersDataFile)
{
	SaveMapOnDisk("maps/x.zmap");
	struct Case_t
	{
		const char* m_pFirst;
		const char* m_pSecond;
	};
	const Case_t cases[] = {{"maps/./x.zmap", "maps/x.zmap"}, {"maps//x.zmap", "maps/./x.zmap"},
		{"maps/x.zmap", "maps//x.zmap"}};
	for (const Case_t& c : cases)
	{
		CRecordingReferrer first;
		ASSERT_TRUE(m_Manager.LoadMapFile(&first, MapPath(c.m_pFirst).c_str())) << c.m_pFirst;
		// Not to be copied: the second referrer reads the disk again, into the data-model file of the first read.
		m_Manager.SetReferenceActive(&first, false);
		CRecordingReferrer second;
		ASSERT_TRUE(m_Manager.LoadMapFile(&second, MapPath(c.m_pSecond).c_str())) << c.m_pSecond;
		ASSERT_EQ(m_Manager.GetOpenFileCount(), 1);
		ASSERT_NE(first.m_pRoot, nullptr);
		ASSERT_NE(second.m_pRoot, nullptr);
		const DmElementHandle_t firstRoot = first.m_pRoot->GetHandle();
		EXPECT_NE(first.m_pRoot->GetFileId(), second.m_pRoot->GetFileId()) << c.m_pFirst;
		EXPECT_EQ(g_pDataModel->GetFileRoot(first.m_pRoot->GetFileId()), firstRoot) << c.m_pFirst;

		// Letting go of the second copy leaves the first one whole.
		EXPECT_TRUE(m_Manager.RemoveReference(&second));
		CMapRootElement* kept = g_pDataModel->GetElement<CMapRootElement>(firstRoot);
		ASSERT_NE(kept, nullptr) << c.m_pFirst;
		EXPECT_NE(kept->GetWorldElement(), nullptr) << c.m_pFirst;
		EXPECT_TRUE(m_Manager.RemoveReference(&first));
	}
}
