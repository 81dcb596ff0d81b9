#include "folderrunsearch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
size_t StrstrOffset(const std::string& text, const std::string& part)
{
	const char* found = strstr(text.c_str(), part.c_str());
	return found ? size_t(found - text.c_str()) : std::string::npos;
}

// Paths of one folder each get one run id, a new one whenever the folder changes, as a list's users make them.
struct RunList_t
{
	std::vector<std::string> m_Paths;
	std::vector<RunPath_t> m_Runs;

	void Finish()
	{
		m_Runs.clear();
		std::string lastFolder;
		uint64_t run = 0;
		for (const std::string& path : m_Paths)
		{
			RunPath_t entry;
			entry.m_pText = path.c_str();
			entry.m_nLength = path.size();
			entry.m_nFolderLength = FolderPartLength(path.c_str(), path.size());
			const std::string folder = path.substr(0, entry.m_nFolderLength);
			if (run == 0 || folder != lastFolder)
				run = NewFolderRunId();
			lastFolder = folder;
			entry.m_nRun = run;
			m_Runs.push_back(entry);
		}
	}
};

// A small generator of its own, so every build sees the same list.
struct Lcg_t
{
	uint32_t m_nState;
	uint32_t Next(uint32_t bound)
	{
		m_nState = m_nState * 1664525u + 1013904223u;
		return (m_nState >> 8) % bound;
	}
};
} // namespace

TEST(FolderRunSearch, FolderPartEndsAtTheLastSeparatorOfEitherKind)
{
	struct Case_t
	{
		const char* m_pPath;
		size_t m_nFolder;
	};
	const Case_t cases[] = {
		{"c:\\g\\a.zmt", 5}, {"c:/g/a.zmt", 5}, {"c:\\g/sub\\a", 9}, {"a.zmt", 0}, {"", 0}, {"c:\\g\\", 5},
		{"c:\\g/sub/a", 9}, {"c:/g\\sub/a", 9}, {"\\", 1}, {"/", 1}, {"a\\b/", 4}, {"/a\\", 3},
		// Far from the end of a long path, past any block a search from the end reads at once.
		{"c:\\a_folder_name_long_enough_to_pass_one_block_and_then_some_more\\x.zmt", 66},
		{"c:/a_folder_name_long_enough_to_pass_one_block_and_then_some_more\\a_name_that_is_longer_than_one_block_too.zmt",
		 66},
	};
	for (const Case_t& test : cases)
		EXPECT_EQ(FolderPartLength(test.m_pPath, strlen(test.m_pPath)), test.m_nFolder) << test.m_pPath;
}

// Every way a part can lie against the folder and the name of a run, each asked after the others of the run so that
// the memo of the folder is what answers.
TEST(FolderRunSearch, FindsWhatStrstrFindsWhereverThePartLies)
{
	struct Case_t
	{
		const char* m_pPart;
		std::vector<std::string> m_Paths; // one run, then the next folder
	};
	const Case_t cases[] = {
		// Wholly in the folder: the folder's offset for every name.
		{"\\sound\\", {"c:\\g\\sound\\a.wav", "c:\\g\\sound\\b.wav", "c:\\g\\music\\c.wav"}},
		// Across the separator: the part starts in the folder and ends in the name.
		{"\\dev_", {"c:\\g\\set1\\dev_1.zmt", "c:\\g\\set1\\asset_2.zmt", "c:\\g\\set1\\dev_3.zmt"}},
		{"set1\\d", {"c:\\g\\set1\\dev_1.zmt", "c:\\g\\set1\\asset_2.zmt", "c:\\g\\set1\\d"}},
		// Only in the name, and in both (the folder's comes first).
		{"zmt", {"c:\\g\\m\\a.zmt", "c:\\g\\m\\a.txt", "c:\\zmt\\a.zmt", "c:\\zmt\\b.wav"}},
		// Longer than the folder; longer than the whole path.
		{"g\\abc.zmt", {"g\\abc.zmt", "g\\ab.zmt", "g\\xabc.zmt"}},
		{"much longer than any path", {"c:\\g\\a", "c:\\g\\b"}},
		// No folder at all; the empty part is found at the start.
		{"a.z", {"a.zmt", "b.zmt", "xa.z"}},
		{"", {"c:\\g\\a", "b", ""}},
		// Overlapping occurrences, the first one counts.
		{"aa", {"c:\\a\\aaa", "c:\\a\\baa", "c:\\xaa\\aa"}},
	};
	for (const Case_t& test : cases)
	{
		RunList_t runs;
		runs.m_Paths = test.m_Paths;
		runs.Finish();
		CRunPartSearch search(test.m_pPart);
		for (size_t i = 0; i < runs.m_Paths.size(); ++i)
		{
			const size_t expected = StrstrOffset(runs.m_Paths[i], test.m_pPart);
			EXPECT_EQ(search.Find(runs.m_Runs[i]), expected) << runs.m_Paths[i] << " / " << test.m_pPart;
			// Without a memo (or without a run) the whole path is read: the same answer.
			EXPECT_EQ(FindPartInRun(runs.m_Runs[i], test.m_pPart, nullptr), expected) << runs.m_Paths[i];
			RunPath_t noRun = runs.m_Runs[i];
			noRun.m_nRun = 0;
			EXPECT_EQ(search.Find(noRun), expected) << runs.m_Paths[i];
		}
	}
}

// Many short paths over a tiny alphabet (so parts meet the separators and each other everywhere), in runs of one
// folder that change to folders of the same length, each part searched with one memo over the whole list.
TEST(FolderRunSearch, AgreesWithStrstrOverGeneratedRuns)
{
	const char alphabet[] = {'a', 'b', '\\', '.'};
	Lcg_t random{12345};
	RunList_t runs;
	while (runs.m_Paths.size() < 3000)
	{
		std::string folder;
		const uint32_t folderLength = random.Next(6);
		for (uint32_t c = 0; c < folderLength; ++c)
			folder += alphabet[random.Next(4)];
		folder += '\\';
		const uint32_t names = 1 + random.Next(6);
		for (uint32_t n = 0; n < names; ++n)
		{
			std::string name;
			const uint32_t nameLength = random.Next(5);
			for (uint32_t c = 0; c < nameLength; ++c)
				name += "ab."[random.Next(3)];
			runs.m_Paths.push_back(folder + name);
		}
	}
	runs.Finish();
	std::vector<std::string> parts;
	for (int p = 0; p < 60; ++p)
	{
		std::string part;
		const uint32_t length = 1 + random.Next(4);
		for (uint32_t c = 0; c < length; ++c)
			part += alphabet[random.Next(4)];
		parts.push_back(part);
	}
	int found = 0;
	for (const std::string& part : parts)
	{
		CRunPartSearch search(part);
		for (size_t i = 0; i < runs.m_Paths.size(); ++i)
		{
			const size_t expected = StrstrOffset(runs.m_Paths[i], part);
			ASSERT_EQ(search.Find(runs.m_Runs[i]), expected) << runs.m_Paths[i] << " / " << part;
			found += expected != std::string::npos;
		}
	}
	// The list is one where parts are found as well as missed.
	EXPECT_GT(found, 10000);
	EXPECT_LT(found, int(parts.size() * runs.m_Paths.size()) - 10000);
}

TEST(FolderRunSearch, LowersOnlyTheAsciiCapitalsAtEveryLengthAndOffset)
{
	std::string all;
	for (int c = 0; c < 256; ++c)
		all += char(c);
	all += all;
	for (size_t offset = 0; offset < 9; ++offset)
	{
		std::vector<size_t> lengths = {all.size() - offset};
		for (size_t length = 0; length <= 25; ++length)
			lengths.push_back(length);
		for (size_t length : lengths)
		{
			std::string out(length, '#');
			LowerAsciiCopy(out.data(), all.data() + offset, length);
			for (size_t i = 0; i < length; ++i)
			{
				const unsigned char in = static_cast<unsigned char>(all[offset + i]);
				const unsigned char expected = (in >= 'A' && in <= 'Z') ? in + 32 : in;
				ASSERT_EQ(static_cast<unsigned char>(out[i]), expected) << "byte " << int(in) << " at " << offset;
			}
		}
	}
	// In place, with a last part shorter than a word read back after it was lowered.
	for (const char* given : {"C:\\Game\\MATERIALS\\Brick\\Wall_01.ZMT", "ABCDEFGHIJ", "ABCDEFGH", "Zz"})
	{
		std::string text = given;
		LowerAsciiCopy(text.data(), text.data(), text.size());
		std::string expected = given;
		for (char& c : expected)
			c = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
		EXPECT_EQ(text, expected) << given;
	}
}

// The lowered text of each path, and a new run exactly when the folder as given changes (letter case included: the
// run is the text's, and the texts differ).
TEST(FolderRunSearch, LoweredPathsKeepTheirRunWhileTheFolderStaysTheSame)
{
	const std::vector<std::string> paths = {
		"C:\\G\\Sound\\A.wav", "C:\\G\\Sound\\Bb.WAV", "C:\\G\\Sound\\c", "C:\\G\\sound\\d.wav",
		"C:\\G\\Sound\\LongerName.wav", "C:\\G\\Music\\a.wav", "name.txt", "other.TXT", "C:\\G\\Music\\b.wav"};
	const std::vector<bool> newRun = {true, false, false, true, true, true, true, false, true};
	CLoweredRunPath lowered;
	uint64_t lastRun = 0;
	for (size_t i = 0; i < paths.size(); ++i)
	{
		const RunPath_t& path = lowered.Set(paths[i].c_str(), paths[i].size());
		std::string expected = paths[i];
		for (char& c : expected)
			c = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
		EXPECT_EQ(std::string(path.m_pText, path.m_nLength), expected);
		EXPECT_EQ(path.m_pText[path.m_nLength], '\0');
		EXPECT_EQ(path.m_nFolderLength, FolderPartLength(paths[i].c_str(), paths[i].size()));
		EXPECT_NE(path.m_nRun, 0u);
		EXPECT_EQ(path.m_nRun != lastRun, newRun[i]) << paths[i];
		lastRun = path.m_nRun;
	}
}
