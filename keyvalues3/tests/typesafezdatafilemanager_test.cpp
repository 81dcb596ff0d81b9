/*
 * Checks how a manager turns the members of KV3 tables into records, and how it finds, orders,
 * replaces and releases them. The fixture parses text into KeyValues3 roots that it owns and gives
 * the resource service raw pointers to them. A manager built on that service receives the file
 * handles, runs each member through the load and accept hooks below, and tells a notifier about
 * each file. Options such as a refused name or a notifier must be set before files are added,
 * because adding loads at once. A global count of live records ties the tests together: it must be
 * back at zero when a test ends.
 */
#include <gtest/gtest.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/resourcehandletable.h>
#include <keyvalues3/resourcename.h>
#include <keyvalues3/typesafezdatafilemanager.h>
#include <plinth0/utlstring.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Raised by the record constructor and lowered by its destructor, so a record that the manager
// forgets to delete leaves it above zero.
int g_nLiveZDataRecords = 0;

// A small record: its name and index as the manager gave them and one number of its table.
struct ZDataFixtureRecord_t
{
	ZDataFixtureRecord_t() { ++g_nLiveZDataRecords; }
	~ZDataFixtureRecord_t() { --g_nLiveZDataRecords; }
	std::string m_Name;
	// Stays -1 in a record that no manager loaded, such as the fallback in the lookup test.
	int32 m_nIndex = -1;
	int64 m_nSize = 0;
};

// Tables become records; a null member gives none; anything else fails (and is reported to the failure hook).
class CZDataFixtureManager final : public CBaseTypesafeZDataFileManager<ZDataFixtureRecord_t>
{
public:
	using CBaseTypesafeZDataFileManager::CBaseTypesafeZDataFileManager;

	std::vector<std::string> m_Failures;
	std::string m_RefusedName;
	int m_nRebuiltCalls = 0;

protected:
	ZDataFixtureRecord_t* LoadRecord(const KeyValues3& value, const ZDataRecordInitInfo_t& info) override
	{
		// Null leaves without a report, so a member can be empty on purpose and add nothing to
		// m_Failures.
		if (value.IsNull())
			return nullptr;
		if (!value.IsTable())
		{
			// The report comes from here: returning null alone would not reach m_Failures.
			OnRecordLoadFailed(info.m_pszName, value, "not a table");
			return nullptr;
		}
		auto* record = new ZDataFixtureRecord_t;
		record->m_Name = info.m_pszName;
		record->m_nIndex = info.m_nIndex;
		// A table without a size member gives 0, which is enough for tests that load empty tables.
		record->m_nSize = const_cast<KeyValues3&>(value).GetMemberInt("size", 0);
		// The info must point at the very object passed as the first argument, not at a copy of
		// it.
		EXPECT_EQ(info.m_pValue, &value);
		return record;
	}
	bool AcceptRecord(ZDataFixtureRecord_t* record, const ZDataRecordInitInfo_t&) override
	{
		// The record already exists when it is refused, so the base has to delete it; the live
		// count would show it otherwise. The comparison is exact in letter case.
		return record->m_Name != m_RefusedName;
	}
	void OnRecordLoadFailed(const char* name, const KeyValues3&, const char* error) override
	{
		m_Failures.push_back(std::string(name) + ": " + error);
	}
	void OnRecordsRebuilt() override { ++m_nRebuiltCalls; }
};

class CRecordingRebuildNotifier final : public IZDataRebuildNotifier
{
public:
	// The event is noted even when the answer is false, so a test can see that a group was asked
	// for but not opened.
	bool OpenFileGroup(const char* groupName, const char* title) override
	{
		m_Events.push_back(std::string("open ") + groupName + " | " + title);
		return m_bOpen;
	}
	void EndFileGroup(const char* groupName) override { m_Events.push_back(std::string("end ") + groupName); }
	bool m_bOpen = true;
	std::vector<std::string> m_Events;
};

// Data files of the in-process resource service, loaded from KV3 text.
class ZDataFileManagerTest : public ::testing::Test
{
protected:
	// Runs after the locals of the test body are gone, so managers and fallback records have been
	// destroyed by the time of the count.
	void TearDown() override { EXPECT_EQ(g_nLiveZDataRecords, 0); }

	// Builds the resource in the order the tests rely on: parsed data, handle by name, state, then
	// data pointer. Nothing reaches a manager until the test adds the handle.
	ResourceHandle_t File(const char* name, const char* text, int32 state = RESOURCE_STATE_LOADED)
	{
		auto& root = m_Roots.emplace_back(std::make_unique<KeyValues3>());
		CUtlString error;
		// An EXPECT is needed because the ASSERT macros return without a value and cannot be used
		// in a function that returns a handle.
		EXPECT_TRUE(LoadKV3Text_NoHeader(root.get(), &error, text)) << error.Get();
		CResourceNameTyped typed;
		typed.SetName(name);
		ResourceHandle_t handle = m_Service.FindOrCreateResourceHandle(typed, 0);
		m_Service.SetResourceState(handle, state);
		m_Service.SetResourceKV3Data(handle, root.get());
		return handle;
	}

	// The service keeps plain pointers into m_Roots. Holding each root by unique_ptr keeps its
	// address fixed while the vector grows.
	CResourceHandleTable m_Service;
	std::vector<std::unique_ptr<KeyValues3>> m_Roots;
};
} // namespace

TEST_F(ZDataFileManagerTest, FindsRecordsByNameInAnyLetterCase)
{
	CZDataFixtureManager manager(&m_Service);
	manager.AddFile(File("scripts/types.zdata", "{ grass = { size = 2 } Rocks = { size = 5 } }"));

	ASSERT_EQ(manager.GetRecordCount(), 2);
	ZDataFixtureRecord_t fallback;
	const struct
	{
		const char* name;
		int64 size; // 0: the default comes back
	} cases[] = {{"GRASS", 2}, {"grass", 2}, {"rocks", 5}, {"ROCKS", 5}, {"sand", 0}, {"", 0}, {nullptr, 0}};
	// Zero doubles as the mark for a missing name, so each record expected to be found here needs
	// a size other than 0.
	for (const auto& c : cases)
	{
		ZDataFixtureRecord_t* found = manager.FindRecordByName(c.name, &fallback);
		if (c.size == 0)
			EXPECT_EQ(found, &fallback) << (c.name ? c.name : "(null)");
		else
		{
			ASSERT_NE(found, &fallback) << c.name;
			EXPECT_EQ(found->m_nSize, c.size) << c.name;
		}
	}
	// The record keeps the spelling of the file.
	EXPECT_EQ(manager.FindRecordByName("ROCKS")->m_Name, "Rocks");
	// Without a default argument a miss gives null instead of a fallback.
	EXPECT_EQ(manager.FindRecordByName("sand"), nullptr);
}

TEST_F(ZDataFileManagerTest, MembersThatGiveNoRecordAreLeftOutAndTheOthersLoad)
{
	CZDataFixtureManager manager(&m_Service);
	manager.m_RefusedName = "refused";
	manager.AddFile(File("scripts/types.zdata",
		"{ first = { size = 1 } broken = \"text\" empty = null refused = { size = 9 } last = { size = 3 } }"));

	EXPECT_EQ(manager.GetRecordCount(), 2);
	EXPECT_EQ(manager.FindRecordByName("broken"), nullptr);
	EXPECT_EQ(manager.FindRecordByName("empty"), nullptr);
	EXPECT_EQ(manager.FindRecordByName("refused"), nullptr);
	ASSERT_NE(manager.FindRecordByName("last"), nullptr);
	// Every member took an index, whether or not it gave a record.
	EXPECT_EQ(manager.FindRecordByName("first")->m_nIndex, 0);
	// The indices run first 0, broken 1, empty 2, refused 3, last 4.
	EXPECT_EQ(manager.FindRecordByName("last")->m_nIndex, 4);
	// Only the wrong type is a failure; the null member and the refused record leave no entry.
	EXPECT_EQ(manager.m_Failures, std::vector<std::string>{"broken: not a table"});
}

TEST_F(ZDataFileManagerTest, TheFirstRecordOfANameWinsAndALaterAddedFileComesFirst)
{
	CZDataFixtureManager manager(&m_Service);
	// (One table cannot hold two spellings of a name: KeyValues3 member names are themselves case-blind.)
	ResourceHandle_t older = File("scripts/base.zdata", "{ shared = { size = 1 } dup = { size = 2 } }");
	ResourceHandle_t newer = File("scripts/addon.zdata", "{ SHARED = { size = 10 } own = { size = 11 } }");
	// The array runs from older to newer, while the visit runs from the end: SHARED takes 0, own
	// takes 1, the older shared is passed over, and dup takes 2.
	const ResourceHandle_t files[] = {older, newer};
	manager.AddFiles(files, 2);

	ASSERT_EQ(manager.GetRecordCount(), 3);
	EXPECT_EQ(manager.FindRecordByName("shared")->m_nSize, 10);
	EXPECT_EQ(manager.FindRecordByName("shared")->m_Name, "SHARED");
	EXPECT_EQ(manager.FindRecordByName("dup")->m_nSize, 2);
	// The newer file was visited first, so its members took the first indices; a name met again takes none.
	EXPECT_EQ(manager.FindRecordByName("own")->m_nIndex, 1);
	EXPECT_EQ(manager.FindRecordByName("dup")->m_nIndex, 2);
	std::vector<int32> order;
	// The walk must go in index order, and the index passed must be the one the record was given
	// on loading.
	manager.ForEachRecord([&](int32 index, const ZDataFixtureRecord_t* record) {
		EXPECT_EQ(index, record->m_nIndex);
		order.push_back(index);
	});
	EXPECT_EQ(order, (std::vector<int32>{0, 1, 2}));
}

TEST_F(ZDataFileManagerTest, EveryRebuildReplacesTheRecordsAndIndicesKeepGrowing)
{
	CZDataFixtureManager manager(&m_Service);
	ResourceHandle_t file = File("scripts/types.zdata", "{ a = { size = 1 } b = { size = 2 } }");
	manager.AddFile(file);
	EXPECT_EQ(manager.GetReloadCount(), 1);
	// This pointer is read only before the next AddFile, since each rebuild replaces the records.
	const ZDataFixtureRecord_t* before = manager.FindRecordByName("a");
	EXPECT_EQ(before->m_nIndex, 0);

	// Adding the same file again.
	manager.AddFile(file);
	// A file added twice still causes a rebuild but is not listed twice: two records remain, now
	// with indices 2 and 3.
	EXPECT_EQ(manager.GetReloadCount(), 2);
	EXPECT_EQ(manager.GetRecordCount(), 2);
	EXPECT_EQ(manager.FindRecordByName("a")->m_nIndex, 2);
	EXPECT_EQ(manager.FindRecordByName("b")->m_nIndex, 3);

	// A reload notice for the file, as the resource system sends it.
	*m_Roots.back() = KeyValues3();
	CUtlString error;
	// The new text goes into the same KeyValues3 object, because the service still holds its
	// address.
	ASSERT_TRUE(LoadKV3Text_NoHeader(m_Roots.back().get(), &error, "{ c = { size = 7 } }"));
	for (IZDataResourceListener* listener : m_Service.GetListeners("scripts/types.zdata"))
		listener->OnResourceChanged(file);
	EXPECT_EQ(manager.GetReloadCount(), 3);
	EXPECT_EQ(manager.GetRecordCount(), 1);
	EXPECT_EQ(manager.FindRecordByName("a"), nullptr);
	EXPECT_EQ(manager.FindRecordByName("c")->m_nIndex, 4);
	// The hook ran once for each rebuild: two AddFile calls and one change notice.
	EXPECT_EQ(manager.m_nRebuiltCalls, 3);
}

TEST_F(ZDataFileManagerTest, OnlyLoadedFilesWithDataAreManaged)
{
	CZDataFixtureManager manager(&m_Service);
	ResourceHandle_t loading = File("scripts/loading.zdata", "{ x = {} }", 1);
	ResourceHandle_t good = File("scripts/good.zdata", "{ y = {} }");
	ResourceHandle_t noData = File("scripts/nodata.zdata", "{ z = {} }");
	// The file stays in the loaded state and loses only its data, which separates the two
	// conditions under test.
	m_Service.SetResourceKV3Data(noData, nullptr);
	const ResourceHandle_t files[] = {loading, good, noData};
	manager.AddFiles(files, 3);

	EXPECT_EQ(manager.GetFiles().Count(), 2); // the one without data is managed, but gives nothing
	// A managed file holds exactly one reference; a file turned away must not keep any.
	EXPECT_EQ(loading->m_nRefCount.load(), 0);
	EXPECT_EQ(good->m_nRefCount.load(), 1);
	EXPECT_EQ(manager.FindRecordByName("x"), nullptr);
	EXPECT_NE(manager.FindRecordByName("y"), nullptr);
	EXPECT_EQ(manager.GetRecordCount(), 1);
}

TEST_F(ZDataFileManagerTest, ReleaseAllLeavesAManagerThatFindsNothing)
{
	// The handle is taken outside the inner scope so that its reference count can be read after
	// the manager is destroyed.
	ResourceHandle_t file = File("scripts/types.zdata", "{ grass = {} }");
	{
		CZDataFixtureManager manager(&m_Service);
		manager.AddFile(file);
		EXPECT_EQ(file->m_nRefCount.load(), 1);
		EXPECT_EQ(m_Service.GetListeners("scripts/types.zdata").size(), 1u);

		manager.ReleaseAll();
		EXPECT_EQ(manager.GetRecordCount(), 0);
		EXPECT_EQ(manager.FindRecordByName("grass"), nullptr);
		EXPECT_EQ(file->m_nRefCount.load(), 0);
		EXPECT_TRUE(m_Service.GetListeners("scripts/types.zdata").empty());

		// A rebuild without files gives nothing; adding the file again brings the record back.
		manager.Rebuild(nullptr);
		EXPECT_EQ(manager.GetRecordCount(), 0);
		manager.AddFile(file);
		EXPECT_NE(manager.FindRecordByName("grass"), nullptr);
	}
	// The destructor deleted the records (TearDown counts them) and released the file.
	EXPECT_EQ(file->m_nRefCount.load(), 0);
	EXPECT_TRUE(m_Service.GetListeners("scripts/types.zdata").empty());
}

TEST_F(ZDataFileManagerTest, EachFileRebuildIsOneNotificationGroup)
{
	CZDataFixtureManager manager(&m_Service);
	CRecordingRebuildNotifier notifier;
	manager.SetRebuildNotifier(&notifier);
	ResourceHandle_t base = File("scripts/base.zdata", "{ a = {} }");
	ResourceHandle_t addon = File("scripts/sub/addon.zdata", "{ b = {} }");
	const ResourceHandle_t files[] = {base, addon};
	manager.AddFiles(files, 2);
	// The last file of the array is opened first. The group name carries the full path, while the
	// title keeps only the part after the last slash.
	EXPECT_EQ(notifier.m_Events, (std::vector<std::string>{"open ZData:scripts/sub/addon.zdata | addon.zdata",
		"end ZData:scripts/sub/addon.zdata", "open ZData:scripts/base.zdata | base.zdata",
		"end ZData:scripts/base.zdata"}));

	// Notifications off: nothing is ended, the records load all the same.
	notifier.m_Events.clear();
	notifier.m_bOpen = false;
	manager.Rebuild(nullptr);
	// The two events are the open requests; a refused group must not be followed by an end.
	EXPECT_EQ(notifier.m_Events.size(), 2u);
	EXPECT_EQ(manager.GetRecordCount(), 2);
}
