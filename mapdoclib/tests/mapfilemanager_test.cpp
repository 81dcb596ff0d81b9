// The map file manager: one record per path key, copies of the freshest data for later referrers, saving, pushing
// changes, removals, and the files it refuses.
#include "mapfiletestsupport.h"

#include <datamodel/dmxfileio.h>
#include <mapdoclib/document/mapfileevents.h>
#include <mapdoclib/nodes/mapnode.h>
#include <logtestsupport/logcapture.h>
#include <toolutils2/tooleventdispatcher.h>

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>

namespace
{
std::string ReadText(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

class MapFileManagerTest : public MapFileTest
{
protected:
	void SetUp() override
	{
		MapFileTest::SetUp();
		m_PreviousRoute = SetMapFileEventDispatcher(&m_Dispatcher, nullptr);
		m_Dispatcher.AddListener<EventMapFileOpened_t>(
			[](void* context, const EventMapFileOpened_t* event) {
				static_cast<MapFileManagerTest*>(context)->m_Events.push_back(std::string("open ") + event->m_pszPath);
			},
			this);
		m_Dispatcher.AddListener<EventMapFileClosed_t>(
			[](void* context, const EventMapFileClosed_t* event) {
				static_cast<MapFileManagerTest*>(context)->m_Events.push_back(std::string("close ") + event->m_pszPath);
			},
			this);
	}
	void TearDown() override
	{
		m_pManager.reset();
		SetMapFileEventDispatcher(m_PreviousRoute.m_pDispatcher, m_PreviousRoute.m_pSuppression);
		MapFileTest::TearDown();
	}

	// A file whose root is no map root element, and one whose map root has no world.
	void SaveRootlessAndWorldlessMaps(const std::string& notMap, const std::string& noWorld)
	{
		CDmElement* plain = NewElement("DmElement", "plain");
		ASSERT_TRUE(g_pDmxFileIO->SaveToFile(notMap.c_str(), nullptr, "keyvalues2", "zmap", plain));
		CMapRootElement* worldless =
			g_pDataModel->GetElement<CMapRootElement>(g_pDataModel->CreateElement("CMapRootElement", "r"));
		worldless->FindAttribute("world")->SetValue(DMELEMENT_HANDLE_INVALID);
		ASSERT_TRUE(g_pDmxFileIO->SaveToFile(noWorld.c_str(), nullptr, "keyvalues2", "zmap", worldless));
	}

	// A map saved by a first referrer that then lets go of it.
	std::string SavedMap(const std::string& name, int encoding = 1)
	{
		CRecordingReferrer writer;
		const std::string path = MapPath(name);
		EXPECT_TRUE(Manager().CreateNewMapFile(&writer, path.c_str()));
		EXPECT_EQ(Manager().SaveMapFile(&writer, encoding, nullptr, false), MAP_FILE_SAVE_OK);
		EXPECT_TRUE(Manager().RemoveReference(&writer));
		m_Events.clear();
		return path;
	}

	CMapFileManager& Manager() { return *m_pManager; }

	std::unique_ptr<CMapFileManager> m_pManager = std::make_unique<CMapFileManager>();
	CToolEventDispatcher m_Dispatcher;
	MapFileEventRoute_t m_PreviousRoute;
	std::vector<std::string> m_Events;
};
} // namespace

TEST_F(MapFileManagerTest, ANewMapIsOpenedSavedInEitherEncodingAndClosed)
{
	CRecordingReferrer doc;
	const std::string path = MapPath("maps/new.zmap");
	ASSERT_TRUE(Manager().CreateNewMapFile(&doc, path.c_str()));
	ASSERT_EQ(doc.m_Loaded.size(), 1u);
	EXPECT_EQ(doc.LastReason(), MAP_FILE_NEW);
	ASSERT_NE(doc.m_pRoot, nullptr);
	EXPECT_NE(doc.m_pRoot->GetWorldElement(), nullptr);
	EXPECT_EQ(doc.m_pRoot->GetOwnerReference(), &doc);
	EXPECT_EQ(doc.m_Name, path);
	EXPECT_EQ(m_Events, std::vector<std::string>{"open " + path});
	EXPECT_EQ(Manager().GetChangeCount(0), 0u);

	// A second new map at an open path makes nothing.
	CRecordingReferrer other;
	EXPECT_FALSE(Manager().CreateNewMapFile(&other, path.c_str()));
	EXPECT_TRUE(other.m_Loaded.empty());
	EXPECT_EQ(Manager().GetOpenFileCount(), 1);

	struct Case_t
	{
		int m_nEncoding;
		const char* m_pName;
		const char* m_pEncodingName;
	};
	const Case_t cases[] = {{1, "maps/new.zmap", "keyvalues2"}, {0, "maps/b0.zmap", "binary"},
		{2, "maps/b2.zmap", "binary"}, {-5, "other/deeper/b5.zmap", "binary"}};
	for (const Case_t& c : cases)
	{
		const std::string target = MapPath(c.m_pName);
		const bool ownPath = target == path;
		EXPECT_EQ(Manager().SaveMapFile(&doc, c.m_nEncoding, ownPath ? nullptr : target.c_str(), c.m_nEncoding == 0),
			MAP_FILE_SAVE_OK)
			<< c.m_pName;
		const std::string bytes = ReadText(target);
		EXPECT_NE(bytes.find(std::string("encoding ") + c.m_pEncodingName), std::string::npos) << c.m_pName;
		EXPECT_NE(bytes.find("format zmap"), std::string::npos) << c.m_pName;
	}
	EXPECT_EQ(doc.m_PreSaves, (std::vector<bool>{false, true, false, false}));
	EXPECT_EQ(doc.m_nPostSaves, 4);
	// Saving elsewhere does not rename the record.
	EXPECT_EQ(Manager().GetOpenFileCount(), 1);
	EXPECT_STREQ(Manager().GetOpenFilePath(0), path.c_str());

	const int elementsBefore = g_pDataModel->GetLiveElementCount();
	EXPECT_TRUE(Manager().RemoveReference(&doc));
	EXPECT_FALSE(Manager().RemoveReference(&doc));
	EXPECT_EQ(doc.LastReason(), MAP_FILE_RELEASED);
	EXPECT_EQ(doc.m_pRoot, nullptr);
	EXPECT_EQ(Manager().GetOpenFileCount(), 0);
	EXPECT_EQ(m_Events.back(), "close " + path);
	// The referrer's data-model file went with everything in it.
	EXPECT_LT(g_pDataModel->GetLiveElementCount(), elementsBefore);
}

TEST_F(MapFileManagerTest, SavingFailsWithoutAReferenceOrOnAReadOnlyTarget)
{
	CRecordingReferrer stranger;
	EXPECT_EQ(Manager().SaveMapFile(&stranger, 1, nullptr, false), MAP_FILE_SAVE_FAILED);
	EXPECT_TRUE(stranger.m_PreSaves.empty());

	CRecordingReferrer doc;
	ASSERT_TRUE(Manager().CreateNewMapFile(&doc, MapPath("ro.zmap").c_str()));
	const std::string target = WriteFile("locked.zmap", "old");
	// Read-only by its mode bits, whatever rights the process has.
	::chmod(target.c_str(), 0444);
	EXPECT_EQ(Manager().SaveMapFile(&doc, 1, target.c_str(), false), MAP_FILE_SAVE_FAILED);
	EXPECT_TRUE(doc.m_PreSaves.empty());
	EXPECT_EQ(ReadText(target), "old");
}

TEST_F(MapFileManagerTest, ALaterReferrerGetsACopyOfTheFreshestDataUnderTheSameKey)
{
	const std::string path = SavedMap("maps/shared.zmap");
	CRecordingReferrer first;
	ASSERT_TRUE(Manager().LoadMapFile(&first, path.c_str()));
	EXPECT_EQ(first.LastReason(), MAP_FILE_LOADED);
	EXPECT_EQ(Manager().GetChangeCount(0), 1u);
	first.m_pRoot->m_nEditorBuild = 77;

	// Other letter case and backslashes find the same record; the copy is of memory, not of the disk.
	std::string spelled = path;
	spelled.replace(spelled.find("maps/shared"), 11, "MAPS\\Shared");
	CRecordingReferrer second;
	ASSERT_TRUE(Manager().LoadMapFile(&second, spelled.c_str()));
	EXPECT_EQ(Manager().GetOpenFileCount(), 1);
	EXPECT_EQ(Manager().GetReferenceCount(0), 2);
	EXPECT_EQ(Manager().GetChangeCount(0), 1u);
	ASSERT_NE(second.m_pRoot, nullptr);
	EXPECT_NE(second.m_pRoot, first.m_pRoot);
	EXPECT_EQ(second.m_pRoot->m_nEditorBuild, 77);
	// The copy was flushed through the first referrer's save hooks and lives in a file of its own.
	EXPECT_EQ(first.m_PreSaves, std::vector<bool>{false});
	EXPECT_NE(second.m_pRoot->GetFileId(), first.m_pRoot->GetFileId());
	EXPECT_EQ(g_pDataModel->GetFileRoot(second.m_pRoot->GetFileId()), second.m_pRoot->GetHandle());
	// The copy's file is the path with the process-wide copy number appended (which earlier copies may have raised).
	char expectedName[1024];
	g_pDataModel->NormalizeFileName(path.c_str(), expectedName, sizeof(expectedName));
	const std::string copyName = g_pDataModel->GetFileName(second.m_pRoot->GetFileId());
	ASSERT_GT(copyName.size(), std::strlen(expectedName));
	EXPECT_EQ(copyName.compare(0, std::strlen(expectedName), expectedName), 0) << copyName;
	EXPECT_EQ(copyName.find_first_not_of("0123456789", std::strlen(expectedName)), std::string::npos) << copyName;

	CUtlVector<IMapFileReference*> others;
	Manager().GetOtherReferences(&first, others);
	ASSERT_EQ(others.Count(), 1);
	EXPECT_EQ(others[0], &second);
}

TEST_F(MapFileManagerTest, AnInactiveReferrerIsNotCopiedAndTheDiskIsReadAgain)
{
	const std::string path = SavedMap("inactive.zmap");
	CRecordingReferrer first;
	ASSERT_TRUE(Manager().LoadMapFile(&first, path.c_str()));
	first.m_pRoot->m_nEditorBuild = 5;
	Manager().NotifyMapFileChanged(&first, false);
	EXPECT_EQ(Manager().GetChangeCount(0), 2u);
	Manager().SetReferenceActive(&first, false);

	CRecordingReferrer second;
	ASSERT_TRUE(Manager().LoadMapFile(&second, path.c_str()));
	EXPECT_EQ(Manager().GetChangeCount(0), 3u);
	EXPECT_EQ(second.m_pRoot->m_nEditorBuild, 0);
	EXPECT_TRUE(first.m_PreSaves.empty());
	EXPECT_NE(second.m_pRoot->GetFileId(), first.m_pRoot->GetFileId());

	// A change reported by a referrer that says it is not active needs force.
	first.m_bActive = false;
	Manager().NotifyMapFileChanged(&first, false);
	EXPECT_EQ(Manager().GetChangeCount(0), 3u);
	Manager().NotifyMapFileChanged(&first, true);
	EXPECT_EQ(Manager().GetChangeCount(0), 4u);
}

TEST_F(MapFileManagerTest, PushingChangesRefreshesTheStaleReferrers)
{
	const std::string path = SavedMap("push.zmap");
	CRecordingReferrer first, second, third, fourth;
	ASSERT_TRUE(Manager().LoadMapFile(&first, path.c_str()));
	ASSERT_TRUE(Manager().LoadMapFile(&second, path.c_str()));
	ASSERT_TRUE(Manager().LoadMapFile(&third, path.c_str()));
	ASSERT_TRUE(Manager().LoadMapFile(&fourth, path.c_str()));
	third.m_bHost = false;

	// A referrer behind the change count pushes nothing.
	Manager().NotifyMapFileChanged(&second, false);
	EXPECT_FALSE(Manager().PushReferenceChanges(&first, false));

	first.m_pRoot->m_nEditorVersion = 400;
	ASSERT_TRUE(Manager().PushReferenceChanges(&first, true));
	// The second was stale and a host: released, then refreshed with a copy of the first's data.
	ASSERT_GE(second.m_Loaded.size(), 3u);
	EXPECT_EQ(second.m_Loaded[second.m_Loaded.size() - 2].m_nReason, MAP_FILE_RELEASED);
	EXPECT_EQ(second.LastReason(), MAP_FILE_REFRESHED);
	ASSERT_NE(second.m_pRoot, nullptr);
	EXPECT_EQ(second.m_pRoot->m_nEditorVersion, 400);
	EXPECT_EQ(second.m_pRoot->GetOwnerReference(), &second);
	EXPECT_EQ(g_pDataModel->GetFileRoot(second.m_pRoot->GetFileId()), second.m_pRoot->GetHandle());
	// Every stale host gets data of its own.
	EXPECT_EQ(fourth.LastReason(), MAP_FILE_REFRESHED);
	ASSERT_NE(fourth.m_pRoot, nullptr);
	EXPECT_NE(fourth.m_pRoot, second.m_pRoot);
	EXPECT_EQ(fourth.m_pRoot->m_nEditorVersion, 400);
	EXPECT_NE(fourth.m_pRoot->GetFileId(), second.m_pRoot->GetFileId());
	EXPECT_NE(fourth.m_pRoot->GetWorldElement(), second.m_pRoot->GetWorldElement());
	// The third is no host: left as it was.
	EXPECT_EQ(third.LastReason(), MAP_FILE_LOADED);
	uint64 stamp = 0;
	ASSERT_TRUE(Manager().GetReferenceInfo(&second, nullptr, &stamp));
	EXPECT_EQ(stamp, Manager().GetChangeCount(0));
}

TEST_F(MapFileManagerTest, LoadingTheSamePathAgainKeepsTheReferenceAndLeavesNothingBehind)
{
	const std::string path = SavedMap("twice.zmap");
	CRecordingReferrer doc;
	ASSERT_TRUE(Manager().LoadMapFile(&doc, path.c_str()));
	CMapRootElement* root = doc.m_pRoot;
	const int elements = g_pDataModel->GetLiveElementCount();
	const int files = g_pDataModel->GetFileCount();

	EXPECT_FALSE(Manager().LoadMapFile(&doc, path.c_str()));
	EXPECT_EQ(doc.m_pRoot, root);
	EXPECT_EQ(Manager().GetReferenceRoot(&doc), root);
	EXPECT_EQ(Manager().GetReferenceCount(0), 1);
	// The copy made for the refused reference is gone; the referrer's own file is untouched.
	EXPECT_EQ(g_pDataModel->GetLiveElementCount(), elements);
	EXPECT_EQ(g_pDataModel->GetFileCount(), files);
	EXPECT_NE(root->GetWorldElement(), nullptr);
}

TEST_F(MapFileManagerTest, FilesThatAreNotMapsAreRefused)
{
	testsupport::CLogCapture log;
	CRecordingReferrer doc;

	const std::string zmf = WriteFile("old.ZMF", "whatever");
	EXPECT_FALSE(Manager().LoadMapFile(&doc, zmf.c_str()));
	EXPECT_TRUE(log.Contains("Do not load zmf files in dravik, import to a zmap first!")) << log.All();
	EXPECT_EQ(Manager().GetOpenFileCount(), 0);

	// A root that is no map root element, and a map root without a world.
	const std::string notMap = MapPath("plain.zmap");
	const std::string noWorld = MapPath("noworld.zmap");
	SaveRootlessAndWorldlessMaps(notMap, noWorld);
	const int elements = g_pDataModel->GetLiveElementCount();
	for (const std::string& path : {notMap, noWorld, MapPath("missing.zmap")})
	{
		EXPECT_FALSE(Manager().LoadMapFile(&doc, path.c_str())) << path;
		EXPECT_EQ(Manager().GetOpenFileCount(), 0) << path;
		EXPECT_EQ(g_pDataModel->GetLiveElementCount(), elements) << path;
	}
	EXPECT_TRUE(doc.m_Loaded.empty());
}

TEST_F(MapFileManagerTest, AMapOfAnotherFormatLoadsWithAWarning)
{
	CMapRootElement* root =
		g_pDataModel->GetElement<CMapRootElement>(g_pDataModel->CreateElement("CMapRootElement", "r"));
	const std::string path = MapPath("foreign.zmap");
	ASSERT_TRUE(g_pDmxFileIO->SaveToFile(path.c_str(), nullptr, "keyvalues2", "dmx", root));
	testsupport::CLogCapture log;
	CRecordingReferrer doc;
	ASSERT_TRUE(Manager().LoadMapFile(&doc, path.c_str()));
	EXPECT_TRUE(log.Contains("Warning: This zmap file was upconverted from an unspecified format. Talk to a programmer."))
		<< log.All();
}

TEST_F(MapFileManagerTest, ARefusedReferenceLeavesNoReadDataAndNoRecord)
{
	const std::string path = SavedMap("refused.zmap", 0);
	const int elements = g_pDataModel->GetLiveElementCount();
	const int files = g_pDataModel->GetFileCount();
	EXPECT_FALSE(Manager().LoadMapFile(nullptr, path.c_str()));
	EXPECT_EQ(g_pDataModel->GetLiveElementCount(), elements);
	EXPECT_EQ(g_pDataModel->GetFileCount(), files);
	EXPECT_EQ(Manager().GetOpenFileCount(), 0);
}

TEST_F(MapFileManagerTest, AMapWithoutStoredCamerasOrSelectionSetsLoadsAndStaysWithout)
{
	CMapRootElement* root =
		g_pDataModel->GetElement<CMapRootElement>(g_pDataModel->CreateElement("CMapRootElement", "r"));
	for (const char* name : {"3dcameras", "rootSelectionSet", "defaultcamera"})
		root->FindAttribute(name)->SetValue(DMELEMENT_HANDLE_INVALID);
	const std::string path = MapPath("sparse.zmap");
	ASSERT_TRUE(g_pDmxFileIO->SaveToFile(path.c_str(), nullptr, "keyvalues2", "zmap", root));
	CRecordingReferrer doc;
	ASSERT_TRUE(Manager().LoadMapFile(&doc, path.c_str()));
	EXPECT_EQ(doc.m_pRoot->GetElementOf("3dcameras"), nullptr);
	EXPECT_EQ(doc.m_pRoot->GetElementOf("rootSelectionSet"), nullptr);
	// The default camera is repaired after the load, named after its attribute.
	ASSERT_NE(doc.m_pRoot->GetElementOf("defaultcamera"), nullptr);
	EXPECT_STREQ(doc.m_pRoot->GetElementOf("defaultcamera")->GetName(), "defaultcamera");
}

TEST_F(MapFileManagerTest, RelativePathsAreKeyedAsFullPathsOnTheContentSearchPath)
{
	const std::string existing = WriteFile("maps/kept.zmap", "x");
	// At the head: a test that started an application before this one may have left content folders of its own.
	g_pFullFileSystem->AddSearchPath(m_Folder.c_str(), "CONTENT", PATH_ADD_TO_HEAD);
	EXPECT_STREQ(CMapFileManager::MakePathKey("Maps\\Kept.ZMAP").Get(), existing.c_str());
	// A file that is not there yet is keyed where it would be written.
	EXPECT_STREQ(CMapFileManager::MakePathKey("maps/New.zmap").Get(), (m_Folder + "/maps/new.zmap").c_str());
	g_pFullFileSystem->RemoveSearchPath(m_Folder.c_str(), "CONTENT");
}

TEST_F(MapFileManagerTest, ACopyCarriesTheWholeNodeTree)
{
	CRecordingReferrer first;
	ASSERT_TRUE(Manager().CreateNewMapFile(&first, MapPath("tree.zmap").c_str()));
	auto* world = dynamic_cast<CMapNode*>(first.m_pRoot->GetWorldElement());
	ASSERT_NE(world, nullptr);
	CMapNode* child =
		g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement("MapNode", "crate", first.m_pRoot->GetFileId()));
	ASSERT_TRUE(world->AddChild(child));
	Manager().NotifyMapFileChanged(&first, true);

	CRecordingReferrer second;
	ASSERT_TRUE(Manager().LoadMapFile(&second, MapPath("tree.zmap").c_str()));
	auto* copiedWorld = dynamic_cast<CMapNode*>(second.m_pRoot->GetWorldElement());
	ASSERT_NE(copiedWorld, nullptr);
	ASSERT_NE(copiedWorld, world);
	ASSERT_EQ(copiedWorld->GetChildCount(), 1);
	CMapNode* copiedChild = copiedWorld->GetChild(0);
	EXPECT_NE(copiedChild, child);
	EXPECT_STREQ(copiedChild->GetName(), "crate");
	EXPECT_EQ(copiedChild->GetFileId(), second.m_pRoot->GetFileId());
	// The original keeps its own child.
	ASSERT_EQ(world->GetChildCount(), 1);
	EXPECT_EQ(world->GetChild(0), child);
}

TEST_F(MapFileManagerTest, AMapInAMixedCaseFolderIsWrittenAndReadWhereItIs)
{
	// The key is lower-cased for comparison; the file itself stays where its path names it.
	const std::string path = MapPath("Maps/Mixed/Room.zmap");
	CRecordingReferrer writer;
	ASSERT_TRUE(Manager().CreateNewMapFile(&writer, path.c_str()));
	EXPECT_EQ(Manager().SaveMapFile(&writer, 1, nullptr, false), MAP_FILE_SAVE_OK);
	struct stat info;
	EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
	EXPECT_NE(stat(MapPath("maps/mixed/room.zmap").c_str(), &info), 0);
	ASSERT_TRUE(Manager().RemoveReference(&writer));

	// Saving under another name given in mixed case keeps its letters too.
	CRecordingReferrer reader;
	ASSERT_TRUE(Manager().LoadMapFile(&reader, path.c_str()));
	const std::string other = MapPath("Maps/Mixed/Copy.zmap");
	EXPECT_EQ(Manager().SaveMapFile(&reader, 1, other.c_str(), false), MAP_FILE_SAVE_OK);
	EXPECT_EQ(stat(other.c_str(), &info), 0) << other;
}

TEST_F(MapFileManagerTest, DamagedMapFilesFailWithAnErrorNamingTheFile)
{
	const std::string text = ReadText(SavedMap("text.zmap", 1));
	const std::string binary = ReadText(SavedMap("binary.zmap", 0));
	ASSERT_GT(text.size(), 64u);
	ASSERT_GT(binary.size(), 64u);
	const std::string notMap = MapPath("plain.zmap");
	const std::string noWorld = MapPath("noworld.zmap");
	SaveRootlessAndWorldlessMaps(notMap, noWorld);

	const std::vector<std::string> damaged = {
		WriteFile("cut_text.zmap", text.substr(0, text.size() / 2)),
		WriteFile("cut_binary.zmap", binary.substr(0, binary.size() / 2)),
		WriteFile("garbage.zmap", "\x01\x02 not a map at all \xff"),
		WriteFile("empty.zmap", ""),
		notMap,
		noWorld,
	};
	for (const std::string& path : damaged)
	{
		testsupport::CLogCapture log;
		CRecordingReferrer doc;
		EXPECT_FALSE(Manager().LoadMapFile(&doc, path.c_str())) << path;
		EXPECT_TRUE(doc.m_Loaded.empty()) << path;
		EXPECT_EQ(Manager().GetOpenFileCount(), 0) << path;
		bool named = false;
		for (const testsupport::LoggedLine_t& line : log.m_Lines)
			named |= line.m_Severity >= LS_WARNING && line.m_Text.find(path) != std::string::npos;
		EXPECT_TRUE(named) << path << "\n" << log.All();
	}
}

// Records move when others are removed (the last one takes the removed one's place) and a referrer that loads another
// file leaves its first: through all of it every referrer's record, every file's record and every change reported
// must still be found where they are.
TEST_F(MapFileManagerTest, EveryRecordIsFoundAfterRemovalsAndMovesHaveShuffledTheTable)
{
	constexpr int kFiles = 5;
	constexpr int kPerFile = 3;
	std::vector<std::string> paths;
	for (int f = 0; f < kFiles; ++f)
		paths.push_back(SavedMap("shuffle_" + std::to_string(f) + ".zmap"));
	std::vector<std::unique_ptr<CRecordingReferrer>> referrers;
	std::vector<int> fileOf;
	for (int r = 0; r < kFiles * kPerFile; ++r)
	{
		referrers.push_back(std::make_unique<CRecordingReferrer>());
		fileOf.push_back(r % kFiles);
		ASSERT_TRUE(Manager().LoadMapFile(referrers.back().get(), paths[size_t(fileOf.back())].c_str()));
	}
	auto check = [&](const char* step) {
		std::vector<int> held(kFiles, 0);
		for (size_t r = 0; r < referrers.size(); ++r)
		{
			if (fileOf[r] < 0)
			{
				EXPECT_FALSE(Manager().GetReferenceInfo(referrers[r].get(), nullptr, nullptr)) << step << " " << r;
				continue;
			}
			++held[size_t(fileOf[r])];
			int index = -1;
			ASSERT_TRUE(Manager().GetReferenceInfo(referrers[r].get(), &index, nullptr)) << step << " " << r;
			EXPECT_EQ(index, Manager().FindOpenFile(paths[size_t(fileOf[r])].c_str())) << step << " " << r;
			EXPECT_EQ(Manager().GetReferenceRoot(referrers[r].get()), referrers[r]->m_pRoot) << step << " " << r;
			CUtlVector<IMapFileReference*> others;
			Manager().GetOtherReferences(referrers[r].get(), others);
			std::vector<IMapFileReference*> expected;
			for (size_t o = 0; o < referrers.size(); ++o)
			{
				if (o != r && fileOf[o] == fileOf[r])
					expected.push_back(referrers[o].get());
			}
			std::vector<IMapFileReference*> got(others.begin(), others.end());
			std::sort(expected.begin(), expected.end());
			std::sort(got.begin(), got.end());
			EXPECT_EQ(got, expected) << step << " " << r;
		}
		int open = 0;
		for (int f = 0; f < kFiles; ++f)
		{
			const int index = Manager().FindOpenFile(paths[size_t(f)].c_str());
			if (!held[size_t(f)])
			{
				EXPECT_EQ(index, -1) << step << " file " << f;
				continue;
			}
			++open;
			ASSERT_GE(index, 0) << step << " file " << f;
			EXPECT_EQ(Manager().GetReferenceCount(index), held[size_t(f)]) << step << " file " << f;
		}
		EXPECT_EQ(Manager().GetOpenFileCount(), open) << step;
	};
	check("loaded");

	// The first referrer of file 0 goes (the last of that file takes its place), then all of file 1 (its record goes
	// and the last file's takes its place), then referrer 12 moves to file 1 again and 7 to file 4.
	ASSERT_TRUE(Manager().RemoveReference(referrers[0].get()));
	fileOf[0] = -1;
	check("one removed");
	for (int r : {1, 6, 11})
	{
		ASSERT_TRUE(Manager().RemoveReference(referrers[size_t(r)].get()));
		fileOf[size_t(r)] = -1;
	}
	check("a file closed");
	ASSERT_TRUE(Manager().LoadMapFile(referrers[12].get(), paths[1].c_str()));
	fileOf[12] = 1;
	ASSERT_TRUE(Manager().LoadMapFile(referrers[7].get(), paths[4].c_str()));
	fileOf[7] = 4;
	check("two moved");

	// A change reported by a referrer raises its own file's count and stamps it alone.
	const int index = Manager().FindOpenFile(paths[4].c_str());
	const uint64 before = Manager().GetChangeCount(index);
	Manager().NotifyMapFileChanged(referrers[7].get(), true);
	EXPECT_EQ(Manager().GetChangeCount(index), before + 1);
	uint64 stamp = 0;
	ASSERT_TRUE(Manager().GetReferenceInfo(referrers[7].get(), nullptr, &stamp));
	EXPECT_EQ(stamp, before + 1);
	ASSERT_TRUE(Manager().GetReferenceInfo(referrers[4].get(), nullptr, &stamp));
	EXPECT_LT(stamp, before + 1);

	for (size_t r = 0; r < referrers.size(); ++r)
	{
		if (fileOf[r] >= 0)
		{
			EXPECT_TRUE(Manager().RemoveReference(referrers[r].get()));
		}
		fileOf[r] = -1;
	}
	check("all removed");
}

TEST_F(MapFileManagerTest, DataModelFilesOfAVeryLongPathAreNamedApart)
{
	// A prefab may name a map by a path of any length: every file made for its copies keeps the whole path and a
	// number of its own behind it, however long the path is.
	for (const size_t length : {size_t(16), size_t(1000), size_t(1100), size_t(5000)})
	{
		SCOPED_TRACE(length);
		const std::string path = "maps/" + std::string(length, 'p') + ".zmap";
		std::vector<DmFileHandle_t> files;
		std::vector<std::string> names;
		for (int i = 0; i < 3; ++i)
		{
			const DmFileHandle_t file = CreateMapDataModelFile(path.c_str());
			ASSERT_NE(file, DMFILEID_INVALID);
			// Each file is in use (holds a root) before the next is asked for, as the manager's copies are.
			const DmElementHandle_t root = g_pDataModel->CreateElement("DmElement", "root", file);
			g_pDataModel->SetFileRoot(file, root);
			const std::string name = g_pDataModel->GetFileName(file);
			const std::string leaf = std::string(length, 'p') + ".zmap";
			const size_t at = name.find(leaf);
			ASSERT_NE(at, std::string::npos) << "the name keeps the whole path";
			const std::string number = name.substr(at + leaf.size());
			EXPECT_FALSE(number.empty()) << "and a number behind it";
			EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
			EXPECT_EQ(std::find(names.begin(), names.end(), name), names.end()) << "a name of its own";
			names.push_back(name);
			files.push_back(file);
		}
		for (const DmFileHandle_t file : files)
			g_pDataModel->RemoveFileId(file);
	}
}
