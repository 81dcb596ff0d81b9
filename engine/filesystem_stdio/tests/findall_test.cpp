// A whole find in one call: the same names, order and folder flags as the find walked name by name.
#include "fs_test_env.h"

#include <atomic>
#include <cstring>
#include <thread>

using fstest::FileSystemTest;

namespace
{
using Entry_t = fstest::FoundEntry_t;
using fstest::WalkFind;

// Keeps what one FindAll hands over, and checks the block is as promised: names back to back, each ended.
class CCollect final : public IFindListing
{
public:
	void TakeFound(const char* names, size_t namesBytes, const uint32* offsets, const uint8* isDirectory,
	               int count) override
	{
		++m_nCalls;
		size_t expectedOffset = 0;
		for (int i = 0; i < count; ++i)
		{
			EXPECT_EQ(offsets[i], expectedOffset) << i;
			const char* name = names + offsets[i];
			const size_t length = strnlen(name, namesBytes - offsets[i]);
			EXPECT_LT(offsets[i] + length, namesBytes) << "name " << i << " runs past the block";
			EXPECT_LE(isDirectory[i], 1) << i;
			m_Entries.push_back({std::string(name, length), isDirectory[i] != 0});
			expectedOffset = offsets[i] + length + 1;
		}
		EXPECT_EQ(expectedOffset, namesBytes);
	}

	int m_nCalls = 0;
	std::vector<Entry_t> m_Entries;
};

std::vector<Entry_t> FindAllAtOnce(IFileSystem* fs, const char* wildcard, const char* pathID, bool* found = nullptr)
{
	CCollect collect;
	const bool any = fs->FindAll(wildcard, pathID, collect);
	EXPECT_EQ(collect.m_nCalls, any ? 1 : 0) << wildcard;
	EXPECT_EQ(any, !collect.m_Entries.empty()) << wildcard;
	if (found)
		*found = any;
	return collect.m_Entries;
}
} // namespace

// One tree of several search folders: names equal but for case within a folder and across folders, a file in one
// folder and a folder of the same name in the next, links to a folder, to a file and to nothing, empty folders, a
// folder whose case differs from the one asked for, and names with spaces, '%' and backslashes.
TEST_F(FileSystemTest, FindAllGivesWhatTheFindGivesNameByName)
{
	MakeFile("one/mix/beta.txt", "");
	MakeFile("one/mix/Gamma.txt", "");
	MakeFile("one/mix/gamma.txt", "");
	MakeFile("one/mix/Shared", "");
	MakeFile("one/mix/with space %d.txt", "");
	MakeFile("one/mix/back\\slash.txt", "");
	MakeDir("one/mix/Empty");
	MakeFile("two/MIX/BETA.txt", "");
	MakeFile("two/MIX/alpha.txt", "");
	MakeFile("two/MIX/ALPHA.TXT", "");
	MakeDir("two/MIX/shared");
	MakeDir("two/MIX/Sub");
	MakeFile("two/MIX/Sub/deep.txt", "");
	MakeDir("three/mix");
	MakeDir("empty");
	ASSERT_EQ(::symlink(P("two/MIX/Sub").c_str(), P("one/mix/LinkToFolder").c_str()), 0);
	ASSERT_EQ(::symlink(P("one/mix/beta.txt").c_str(), P("one/mix/LinkToFile").c_str()), 0);
	ASSERT_EQ(::symlink(P("nowhere").c_str(), P("one/mix/LinkToNothing").c_str()), 0);
	AddPath(P("one"), "FINDALL_T");
	AddPath(P("two"), "FINDALL_T");
	AddPath(P("three"), "FINDALL_T");

	struct Case_t
	{
		std::string wildcard;
		const char* pathID;
		size_t atLeast; // entries the case must find, so that an empty answer on both sides cannot pass unseen
	};
	const Case_t cases[] = {
	    {"mix/*", "FINDALL_T", 13},         {"MIX\\*.txt", "FINDALL_T", 5},   {"mix/g*", "FINDALL_T", 1},
	    {"mix/shared", "FINDALL_T", 1},     {"mix/Sub/*", "FINDALL_T", 3},    {P("one/mix/*"), nullptr, 11},
	    {P("ONE/Mix/*"), nullptr, 11},      {P("two/mix/*"), "FINDALL_T", 6}, // an absolute path under an ID is used as
	                                                                          // given
	    {P("one/mix/Link*"), nullptr, 3},   {P("one/mix/*%d*"), nullptr, 1},  {P("empty/*"), nullptr, 2},
	    {P("one/mix/Empty/*"), nullptr, 2}, {"mix/nothing*", "FINDALL_T", 0}, {"mix/*", "NO_SUCH_ID", 0},
	    {P("missing/*"), nullptr, 0},       {P("one/mix/"), nullptr, 0},      {"", nullptr, 0},
	};
	for (const Case_t& c : cases)
	{
		const std::vector<Entry_t> walked = WalkFind(m_pFs, c.wildcard.c_str(), c.pathID);
		EXPECT_GE(walked.size(), c.atLeast) << c.wildcard;
		EXPECT_EQ(FindAllAtOnce(m_pFs, c.wildcard.c_str(), c.pathID), walked) << c.wildcard;
	}
	// The answers themselves, for the folder with every kind of entry: the link to nothing is no folder.
	const std::vector<Entry_t> links = {{"LinkToFile", false}, {"LinkToFolder", true}, {"LinkToNothing", false}};
	EXPECT_EQ(FindAllAtOnce(m_pFs, P("one/mix/link*").c_str(), nullptr), links);
	const std::vector<Entry_t> merged = {{"ALPHA.TXT", false}, {"beta.txt", false}, {"Gamma.txt", false}};
	EXPECT_EQ(FindAllAtOnce(m_pFs, "mix/*a.txt", "FINDALL_T"), merged);
}

// A listener may start another whole find while it takes one; each keeps its own block.
class CNested final : public IFindListing
{
public:
	CNested(IFileSystem* fs, std::string inner) : m_pFs(fs), m_Inner(std::move(inner)) {}
	void TakeFound(const char* names, size_t namesBytes, const uint32* offsets, const uint8*, int count) override
	{
		const std::string before(names, namesBytes);
		m_InnerEntries = FindAllAtOnce(m_pFs, m_Inner.c_str(), nullptr);
		EXPECT_EQ(std::string(names, namesBytes), before);
		for (int i = 0; i < count; ++i)
			m_Names.emplace_back(names + offsets[i]);
	}

	IFileSystem* m_pFs;
	std::string m_Inner;
	std::vector<std::string> m_Names;
	std::vector<Entry_t> m_InnerEntries;
};

TEST_F(FileSystemTest, FindAllStartedWhileAnotherIsTakenKeepsBothBlocks)
{
	MakeFile("outer/a.txt", "");
	MakeFile("outer/b.txt", "");
	MakeFile("inner/long_name_that_needs_room_of_its_own.txt", "");
	CNested nested(m_pFs, P("inner/*.txt"));
	ASSERT_TRUE(m_pFs->FindAll(P("outer/*.txt").c_str(), nullptr, nested));
	EXPECT_EQ(nested.m_Names, std::vector<std::string>({"a.txt", "b.txt"}));
	EXPECT_EQ(nested.m_InnerEntries, std::vector<Entry_t>({{"long_name_that_needs_room_of_its_own.txt", false}}));
}

// Whole finds on many threads at once, of folders of different sizes, each thread alternating between them.
TEST_F(FileSystemTest, FindAllOnManyThreadsGivesEachItsOwnFolder)
{
	for (int i = 0; i < 300; ++i)
		MakeFile("big/f" + std::to_string(i) + ".txt", "");
	for (int i = 0; i < 3; ++i)
		MakeFile("small/S" + std::to_string(i), "");
	const std::vector<Entry_t> big = WalkFind(m_pFs, P("big/*").c_str(), nullptr);
	const std::vector<Entry_t> small = WalkFind(m_pFs, P("small/*").c_str(), nullptr);
	ASSERT_EQ(big.size(), 302u);
	ASSERT_EQ(small.size(), 5u);
	std::atomic<int> mismatches{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < 6; ++t)
		threads.emplace_back(
		    [&, t]()
		    {
			    for (int round = 0; round < 40; ++round)
			    {
				    const bool bigFirst = (round + t) % 2 == 0;
				    if (FindAllAtOnce(m_pFs, P(bigFirst ? "big/*" : "small/*").c_str(), nullptr) !=
				        (bigFirst ? big : small))
					    ++mismatches;
			    }
		    });
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(mismatches.load(), 0);
}
