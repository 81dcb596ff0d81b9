// Finding files: wildcard matching, order, duplicates across folders, folder flags.
#include "fs_test_env.h"

#include <atomic>
#include <set>
#include <thread>

using fstest::FileSystemTest;

namespace
{
using Found = fstest::FoundEntry_t;

std::vector<Found> FindAll(IFileSystem* fs, const std::string& wildcard, const char* pathID)
{
	return fstest::WalkFind(fs, wildcard.c_str(), pathID);
}

std::vector<std::string> Names(const std::vector<Found>& found)
{
	std::vector<std::string> names;
	for (const Found& f : found)
		names.push_back(f.m_Name);
	return names;
}
} // namespace

TEST_F(FileSystemTest, FindSortsByLowerCasedNameAndFlagsFolders)
{
	MakeFile("f/beta.txt", "");
	MakeFile("f/Alpha.txt", "");
	MakeFile("f/_under.txt", ""); // '_' (0x5F) lies between the upper- and the lower-case letters
	MakeFile("f/Zeta.TXT", "");
	MakeDir("f/Sub");
	ASSERT_EQ(::symlink(P("f/Sub").c_str(), P("f/Linked").c_str()), 0); // a link to a folder counts as a folder
	const std::vector<Found> expected = {{".", true},          {"..", true},        {"_under.txt", false},
	                                     {"Alpha.txt", false}, {"beta.txt", false}, {"Linked", true},
	                                     {"Sub", true},        {"Zeta.TXT", false}};
	EXPECT_EQ(FindAll(m_pFs, P("F\\*"), nullptr), expected);
}

TEST_F(FileSystemTest, FindPatternsMatchCaseBlindInTheLastComponent)
{
	for (const char* name : {"a.txt", "ab.txt", "abc.TXT", "b.txt", "readme", "x.tx", "txt"})
		MakeFile(std::string("p/") + name, "");
	struct Case
	{
		const char* pattern;
		std::vector<std::string> names;
	};
	const Case cases[] = {
	    {"*.txt", {"a.txt", "ab.txt", "abc.TXT", "b.txt"}},
	    {"?.txt", {"a.txt", "b.txt"}},
	    {"a*", {"a.txt", "ab.txt", "abc.TXT"}},
	    {"*b*.t?t", {"ab.txt", "abc.TXT", "b.txt"}},
	    {"README", {"readme"}},
	    {"*.tx", {"x.tx"}},
	    {"*txt", {"a.txt", "ab.txt", "abc.TXT", "b.txt", "txt"}},
	    {"**a**", {"a.txt", "ab.txt", "abc.TXT", "readme"}},
	    {"nothing*", {}},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Names(FindAll(m_pFs, P("p/") + c.pattern, nullptr)), c.names) << c.pattern;
}

TEST_F(FileSystemTest, FindWithAnIdReturnsEachNameOnceFromTheFirstFolder)
{
	MakeFile("mod/maps/Shared", ""); // a file in the first folder
	MakeDir("base/maps/shared");     // a folder of the same name (another case) in the second
	MakeFile("base/maps/only_base.txt", "");
	MakeFile("mod/maps/only_mod.txt", "");
	AddPath(P("mod"), "FIND_T");
	AddPath(P("base"), "FIND_T");
	const std::vector<Found> expected = {{"only_base.txt", false}, {"only_mod.txt", false}, {"Shared", false}};
	// "*.*" matches the dot entries too; "." and ".." of both folders come once.
	EXPECT_EQ(FindAll(m_pFs, "MAPS/*.*", "FIND_T"),
	          std::vector<Found>({{".", true}, {"..", true}, {"only_base.txt", false}, {"only_mod.txt", false}}));
	std::vector<Found> all = FindAll(m_pFs, "maps/*", "FIND_T");
	all.erase(std::remove_if(all.begin(), all.end(), [](const Found& f) { return f.m_Name[0] == '.'; }), all.end());
	EXPECT_EQ(all, expected);
	EXPECT_EQ(FindAll(m_pFs, "maps/*", "NO_SUCH_ID"), std::vector<Found>{});
}

TEST_F(FileSystemTest, FindHandlesAreIndependentAndEndCleanly)
{
	MakeFile("n/a1", "");
	MakeFile("n/a2", "");
	MakeFile("n/b1", "");
	FileFindHandle_t outer, inner;
	const char* first = m_pFs->FindFirst(P("n/a*").c_str(), &outer);
	ASSERT_NE(first, nullptr);
	EXPECT_STREQ(first, "a1");
	const char* innerName = m_pFs->FindFirst(P("n/b*").c_str(), &inner);
	ASSERT_NE(innerName, nullptr);
	EXPECT_NE(outer, inner);
	EXPECT_STREQ(innerName, "b1");
	EXPECT_STREQ(first, "a1"); // the outer name survives another find
	EXPECT_EQ(m_pFs->FindNext(inner), nullptr);
	m_pFs->FindClose(inner);
	EXPECT_STREQ(m_pFs->FindNext(outer), "a2");
	EXPECT_EQ(m_pFs->FindNext(outer), nullptr);
	EXPECT_EQ(m_pFs->FindNext(outer), nullptr);
	EXPECT_FALSE(m_pFs->FindIsDirectory(outer));
	m_pFs->FindClose(outer);
	EXPECT_EQ(m_pFs->FindNext(outer), nullptr); // closed
	EXPECT_EQ(m_pFs->FindNext(-1), nullptr);
	m_pFs->FindClose(-1);
}

// Names equal but for case: the first folder of the ID wins, and within one folder the smallest in byte order.
TEST_F(FileSystemTest, FindKeepsOneOfNamesEqualButForCase)
{
	MakeFile("one/x/beta.txt", "");
	MakeFile("one/x/Gamma.txt", "");
	MakeFile("one/x/gamma.txt", "");
	MakeFile("two/x/BETA.txt", "");
	MakeFile("two/x/Beta.txt", "");
	MakeFile("two/x/alpha.txt", "");
	MakeFile("two/x/ALPHA.TXT", "");
	AddPath(P("one"), "CASE_T");
	AddPath(P("two"), "CASE_T");
	EXPECT_EQ(Names(FindAll(m_pFs, "x/*.txt", "CASE_T")), std::vector<std::string>({"ALPHA.TXT", "beta.txt", "Gamma.txt"}));
	EXPECT_EQ(Names(FindAll(m_pFs, P("two/x/*.txt"), nullptr)), std::vector<std::string>({"ALPHA.TXT", "BETA.txt"}));
}

// Scans list folders on many threads at once, each with its own finds; and more finds may be open at once than one
// block of handles holds.
TEST_F(FileSystemTest, FindsOnManyThreadsAndManyOpenFindsStayIndependent)
{
	std::vector<std::string> expected;
	for (int i = 0; i < 40; ++i)
	{
		const std::string name = "f" + std::to_string(100 + i) + ".txt";
		MakeFile("many/" + name, "");
		expected.push_back(name);
	}
	std::vector<std::thread> threads;
	std::atomic<int> mismatches{0};
	for (int t = 0; t < 6; ++t)
		threads.emplace_back([&]() {
			for (int round = 0; round < 60; ++round)
				if (Names(FindAll(m_pFs, P("many/*.txt"), nullptr)) != expected)
					++mismatches;
		});
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(mismatches.load(), 0);

	// 600 finds open together, each advanced by a different number of names.
	std::vector<FileFindHandle_t> handles(600, FILESYSTEM_INVALID_FIND_HANDLE);
	for (size_t i = 0; i < handles.size(); ++i)
	{
		ASSERT_NE(m_pFs->FindFirst(P("many/*.txt").c_str(), &handles[i]), nullptr);
		for (size_t step = 0; step < i % expected.size(); ++step)
			ASSERT_NE(m_pFs->FindNext(handles[i]), nullptr);
	}
	std::set<FileFindHandle_t> distinct(handles.begin(), handles.end());
	EXPECT_EQ(distinct.size(), handles.size());
	for (size_t i = 0; i < handles.size(); ++i)
	{
		const size_t next = i % expected.size() + 1;
		const char* name = m_pFs->FindNext(handles[i]);
		if (next < expected.size())
		{
			ASSERT_NE(name, nullptr) << i;
			EXPECT_EQ(std::string(name), expected[next]) << i;
		}
		else
		{
			EXPECT_EQ(name, nullptr) << i;
		}
		m_pFs->FindClose(handles[i]);
	}
	// Closed handles are free again: a new find takes one of them.
	FileFindHandle_t again = FILESYSTEM_INVALID_FIND_HANDLE;
	ASSERT_NE(m_pFs->FindFirst(P("many/*.txt").c_str(), &again), nullptr);
	EXPECT_LT(again, 600);
	m_pFs->FindClose(again);
	// Closing a handle twice frees its slot once: the next two finds get slots of their own.
	m_pFs->FindClose(again);
	FileFindHandle_t first = FILESYSTEM_INVALID_FIND_HANDLE, second = FILESYSTEM_INVALID_FIND_HANDLE;
	ASSERT_NE(m_pFs->FindFirst(P("many/*.txt").c_str(), &first), nullptr);
	ASSERT_NE(m_pFs->FindFirst(P("many/*.txt").c_str(), &second), nullptr);
	EXPECT_NE(first, second);
	ASSERT_NE(m_pFs->FindNext(first), nullptr);
	EXPECT_EQ(std::string(m_pFs->FindNext(second)), expected[1]);
	m_pFs->FindClose(first);
	m_pFs->FindClose(second);
}

namespace
{
std::string LowerAscii(std::string text)
{
	for (char& c : text)
		c = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
	return text;
}

// The order a find promises, spelt out plainly: by lower-cased name (bytes unsigned), of names equal but for case the
// smallest in byte order alone.
std::vector<std::string> ReferenceOrder(std::vector<std::string> names)
{
	std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
		const std::string la = LowerAscii(a), lb = LowerAscii(b);
		return la != lb ? la < lb : a < b;
	});
	names.erase(std::unique(names.begin(), names.end(),
	                        [](const std::string& a, const std::string& b) { return LowerAscii(a) == LowerAscii(b); }),
	            names.end());
	return names;
}
} // namespace

// Names that agree for 7, 8, 9, 15, 16 or 17 bytes and part after, names that are the start of others, case that
// differs only past the first 8 or 16 bytes, dots and bytes above 0x7f: the order and the one kept of names equal but
// for case are those of a plain comparison of the lower-cased names.
TEST_F(FileSystemTest, FindOrdersNamesOfEveryLengthAsTheirLowerCasedBytes)
{
	const std::vector<std::string> names = {
	    "a", "A.", "ab", "abcdefg", "abcdefgh", "abcdefgH", "ABCDEFGHI", "abcdefghi.txt", "abcdefgh_",
	    "abcdefghijklmno", "abcdefghijklmnop", "abcdefghijklmnoP.x", "ABCDEFGHIJKLMNOPQ", "abcdefghijklmnopq",
	    "abcdefghijklmnopqrstuvwxyz_long_name_1.txt", "abcdefghijklmnopqrstuvwxyz_long_name_10.txt",
	    "abcdefghijklmnopqrstuvwxyz_LONG_name_2.txt", "abcdefghijklmnopqrstuvwxyz_long_NAME_2.txt",
	    "asset_1.zmt", "asset_10.zmt", "asset_100.zmt", "Asset_101.ZMT", "asset_11.zmt", "asset_2.zmt", "dev_1.bak",
	    ".hidden", "..double", "_under", "[bracket]", "~tilde", "z\xc3\xa9t\xc3\xa9", "z\xc3\x89T\xc3\x89", "zeta",
	    "Z\x7f", "0123456789abcdef0", "0123456789ABCDEF",
	};
	for (const std::string& name : names)
		MakeFile("order/" + name, "");
	std::vector<std::string> found = Names(FindAll(m_pFs, P("order/*"), nullptr));
	found.erase(std::remove_if(found.begin(), found.end(), [](const std::string& n) { return n == "." || n == ".."; }),
	            found.end());
	EXPECT_EQ(found, ReferenceOrder(names));

	// Through an ID of two folders the same order holds over both, the first folder winning a name.
	MakeFile("second/order/ABCDEFGHIJKLMNOPQ", "");
	MakeFile("second/order/abcdefghijklmnopqr", "");
	MakeFile("second/order/abcdefghijklmnopqR", "");
	MakeFile("second/order/ASSET_1.ZMT", ""); // smaller in byte order than the first folder's asset_1.zmt
	AddPath(P(""), "ORDER_T");
	AddPath(P("second"), "ORDER_T");
	std::vector<std::string> merged = names;
	merged.push_back("abcdefghijklmnopqR"); // smaller in byte order than its twin of the same folder
	found = Names(FindAll(m_pFs, "order/*", "ORDER_T"));
	found.erase(std::remove_if(found.begin(), found.end(), [](const std::string& n) { return n == "." || n == ".."; }),
	            found.end());
	EXPECT_EQ(found, ReferenceOrder(merged)); // with the first folder's asset_1.zmt
}

// Every byte a name may hold, at a place in the first eight bytes and one past them and in the short tail: only 'A'
// to 'Z' fold onto their lower-case letters, so only their names pair up with the lower-case ones and one of each
// pair is kept; bytes just outside the letters, and their twins above 0x7f, stay apart.
TEST_F(FileSystemTest, FindFoldsOnlyTheAsciiLettersOfEveryByteOfAName)
{
	std::vector<std::string> names;
	for (int byte = 1; byte < 256; ++byte)
	{
		if (byte == '/' || byte == '.')
			continue;
		const char c = char(byte);
		for (const std::string& name : {std::string("ab") + c + "defghijklmnopq", std::string("abcdefghij") + c + "lm",
		                                std::string("abcdefghijklmnopqrs") + c})
		{
			names.push_back(name);
			MakeFile("bytes/" + name, "");
		}
	}
	std::vector<std::string> found = Names(FindAll(m_pFs, P("bytes/*"), nullptr));
	found.erase(std::remove_if(found.begin(), found.end(), [](const std::string& n) { return n == "." || n == ".."; }),
	            found.end());
	const std::vector<std::string> expected = ReferenceOrder(names);
	EXPECT_EQ(expected.size(), names.size() - 3 * 26); // each upper-case name folds onto its lower-case twin
	EXPECT_EQ(found, expected);
}

// A folder is listed where it opens as given and looked up case-blind where it does not: given in its own case, in
// another, with a separator doubled, through a link or a dangling link, each finds what the folder holds (or nothing).
TEST_F(FileSystemTest, FindListsTheFolderAsGivenOrAsItsCaseResolves)
{
	MakeFile("Mixed/Inner/one.txt", "");
	MakeFile("Mixed/Inner/Two.txt", "");
	ASSERT_EQ(::symlink(P("Mixed/Inner").c_str(), P("Mixed/Link").c_str()), 0);
	ASSERT_EQ(::symlink(P("Mixed/Gone").c_str(), P("Mixed/Dangling").c_str()), 0);
	const std::vector<std::string> inner = {".", "..", "one.txt", "Two.txt"};
	struct Case_t
	{
		const char* m_Folder;
		std::vector<std::string> m_Names;
	};
	const Case_t cases[] = {
	    {"Mixed/Inner/", inner},   {"mixed/inner/", inner}, {"MIXED/Inner/", inner}, {"Mixed//Inner/", inner},
	    {"mixed//INNER/", inner},  {"Mixed/Link/", inner},  {"mixed/link/", inner},  {"Mixed/Dangling/", {}},
	    {"Mixed/Missing/", {}},
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(Names(FindAll(m_pFs, P(c.m_Folder) + "*", nullptr)), c.m_Names) << c.m_Folder;
}
