// Relative names given with a path ID name files inside the ID's folders: ".." that stays inside resolves there, one
// that climbs above a folder is refused by every entry that joins a name to a search folder. Absolute names and
// names without an ID are the caller's own paths and are left as given.
#include "fs_test_env.h"

#include <string>
#include <vector>

using fstest::FileSystemTest;
using fstest::PathExists;
using fstest::ReadAllText;

namespace
{
constexpr const char* kID = "CLIMB_T";

class CCountFound final : public IFindListing
{
public:
	void TakeFound(const char*, size_t, const uint32*, const uint8*, int count) override { m_nFound += count; }
	int m_nFound = 0;
};

class ClimbingNames : public FileSystemTest
{
protected:
	void SetUp() override
	{
		FileSystemTest::SetUp();
		MakeFile("outside.txt", "outside");
		MakeFile("outside/x.txt", "x");
		MakeDir("emptyoutside");
		MakeFile("game/top.txt", "top");
		MakeFile("game/sub/inner.txt", "inner");
		MakeDir("game/emptysub");
		MakeFile("game2/only2.txt", "only2");
		AddPath(P("game"), kID);
		AddPath(P("game2"), kID);
	}

	std::string Read(const char* name, const char* id = kID)
	{
		CUtlBuffer buffer;
		if (!m_pFs->ReadFile(name, id, buffer))
			return "<refused>";
		return std::string(static_cast<const char*>(buffer.Base()), std::size_t(buffer.TellPut()));
	}

	// The tree outside the search folders is as SetUp made it.
	void ExpectOutsideUntouched(const std::string& context)
	{
		EXPECT_EQ(ReadAllText(P("outside.txt")), "outside") << context;
		EXPECT_EQ(ReadAllText(P("outside/x.txt")), "x") << context;
		EXPECT_TRUE(PathExists(P("emptyoutside"))) << context;
		struct stat st;
		ASSERT_EQ(::stat(P("outside.txt").c_str(), &st), 0);
		EXPECT_NE(st.st_mode & S_IWUSR, 0u) << context;
		for (const char* made : {"made.txt", "opened.txt", "copied.txt", "moved.txt", "newdir", "unzipped"})
			EXPECT_FALSE(PathExists(P(made))) << context << ": " << made;
		EXPECT_EQ(ReadAllText(P("game/top.txt")), "top") << context;
	}
};

// The ways a name climbs: straight up, up past a folder it entered, with either separator and with "." around it.
const char* const kClimbs[] = {"..", "sub/../..", "..\\", "./..", "sub//..//..", "sub/./.././..", "sub/inner/../../.."};

TEST_F(ClimbingNames, ReadingEntriesRefuseANameThatClimbsOutOfTheFolders)
{
	for (const char* climb : kClimbs)
	{
		const std::string up = climb;
		const std::string file = up + "/outside.txt";
		const std::string folder = up + "/outside";
		fstest::WarningCapture warnings;
		EXPECT_FALSE(m_pFs->FileExists(file.c_str(), kID)) << file;
		EXPECT_EQ(Read(file.c_str()), "<refused>") << file;
		EXPECT_EQ(m_pFs->Open(file.c_str(), "rb", 0, kID), nullptr) << file;
		EXPECT_EQ(m_pFs->GetFileTime(file.c_str(), kID), 0u) << file;
		EXPECT_FALSE(m_pFs->IsFileWritable(file.c_str(), kID)) << file;
		EXPECT_FALSE(m_pFs->IsDirectory(folder.c_str(), kID)) << folder;
		CBufferString full("stale");
		EXPECT_EQ(m_pFs->RelativePathToFullPath(file.c_str(), kID, full, 0, nullptr), nullptr) << file;
		EXPECT_STREQ(full.Get(), "") << file;
		EXPECT_TRUE(fstest::WalkFind(m_pFs, (up + "/*.txt").c_str(), kID).empty()) << climb;
		EXPECT_TRUE(fstest::WalkFind(m_pFs, (folder + "/*").c_str(), kID).empty()) << climb;
		CCountFound found;
		EXPECT_FALSE(m_pFs->FindAll((up + "/*").c_str(), kID, found)) << climb;
		EXPECT_EQ(found.m_nFound, 0) << climb;
		EXPECT_FALSE(m_pFs->CopyFile(file.c_str(), kID, P("game/copy.txt").c_str(), nullptr)) << file;
		EXPECT_FALSE(PathExists(P("game/copy.txt"))) << file;
		// Each refusal says which name and which search path.
		EXPECT_TRUE(warnings.Contains("\"" + file + "\"")) << warnings.All();
		EXPECT_TRUE(warnings.Contains(kID)) << warnings.All();
	}
}

TEST_F(ClimbingNames, WritingEntriesRefuseANameThatClimbsOutOfTheFolders)
{
	for (const char* climb : kClimbs)
	{
		const std::string up = std::string(climb) + "/";
		const std::string context = climb;
		fstest::WarningCapture warnings;
		CUtlBuffer buffer;
		buffer.Put("written", 7);
		EXPECT_FALSE(m_pFs->WriteFile((up + "made.txt").c_str(), kID, buffer)) << context;
		EXPECT_FALSE(m_pFs->WriteFile((up + "outside.txt").c_str(), kID, buffer)) << context;
		FileHandle_t handle = m_pFs->Open((up + "opened.txt").c_str(), "wb", 0, kID);
		EXPECT_EQ(handle, nullptr) << context;
		if (handle)
			m_pFs->Close(handle);
		EXPECT_EQ(m_pFs->Open((up + "outside.txt").c_str(), "a", 0, kID), nullptr) << context;
		EXPECT_FALSE(m_pFs->CopyFile(P("game/top.txt").c_str(), nullptr, (up + "copied.txt").c_str(), kID)) << context;
		EXPECT_FALSE(m_pFs->RenameFile("top.txt", (up + "moved.txt").c_str(), kID)) << context;
		EXPECT_FALSE(m_pFs->RenameFile((up + "outside.txt").c_str(), "taken.txt", kID)) << context;
		EXPECT_FALSE(m_pFs->RemoveFile((up + "outside.txt").c_str(), kID)) << context;
		EXPECT_FALSE(m_pFs->SetFileWritable((up + "outside.txt").c_str(), false, kID)) << context;
		EXPECT_FALSE(m_pFs->CreateDirHierarchy((up + "newdir").c_str(), kID)) << context;
		EXPECT_FALSE(m_pFs->RemoveDirectory((up + "emptyoutside").c_str(), kID)) << context;
		EXPECT_FALSE(m_pFs->RemoveDirectoryTree((up + "outside").c_str(), kID)) << context;
		CBufferString where("stale");
		EXPECT_FALSE(m_pFs->ResolveWritePath((up + "made.txt").c_str(), kID, where)) << context;
		EXPECT_STREQ(where.Get(), "") << context;
		EXPECT_TRUE(warnings.Contains("\"" + up + "made.txt\"")) << warnings.All();
		ExpectOutsideUntouched(context);
		EXPECT_FALSE(PathExists(P("game/taken.txt"))) << context;
	}
}

TEST_F(ClimbingNames, AnArchiveNamedOutsideTheFoldersIsNotOpened)
{
	fstest::WarningCapture warnings;
	EXPECT_FALSE(m_pFs->UnzipFile("../outside.txt", kID, P("unzipped").c_str()));
	EXPECT_TRUE(warnings.Contains("\"../outside.txt\"")) << warnings.All();
	ExpectOutsideUntouched("unzip");
}

// ".." that stays inside names the file inside each folder, whether or not the folders it passes through exist there.
TEST_F(ClimbingNames, ParentSegmentsThatStayInsideResolveInEachFolder)
{
	struct Case_t
	{
		const char* m_Name;
		const char* m_Content;
	};
	const Case_t cases[] = {
		{"sub/../top.txt", "top"},
		{"sub/missing/../inner.txt", "inner"},
		{"sub\\..\\sub\\inner.txt", "inner"},
		{"./sub/./../top.txt", "top"},
		{"sub/../only2.txt", "only2"}, // game2 has no "sub": the name is game2/only2.txt all the same
		{"a/b/c/../../../only2.txt", "only2"},
	};
	fstest::WarningCapture warnings;
	for (const Case_t& c : cases)
	{
		EXPECT_EQ(Read(c.m_Name), c.m_Content) << c.m_Name;
		EXPECT_TRUE(m_pFs->FileExists(c.m_Name, kID)) << c.m_Name;
	}
	EXPECT_EQ(fstest::WalkFind(m_pFs, "emptysub/../*.txt", kID),
	          (std::vector<fstest::FoundEntry_t>{{"only2.txt", false}, {"top.txt", false}}));

	CUtlBuffer buffer;
	buffer.Put("written", 7);
	EXPECT_TRUE(m_pFs->WriteFile("sub/../written.txt", kID, buffer));
	EXPECT_EQ(ReadAllText(P("game/written.txt")), "written");
	EXPECT_TRUE(m_pFs->CreateDirHierarchy("made/deeper/../other", kID));
	EXPECT_TRUE(PathExists(P("game/made/other")));
	EXPECT_FALSE(PathExists(P("game/made/deeper")));
	EXPECT_TRUE(m_pFs->RenameFile("sub/../written.txt", "sub/x/../renamed.txt", kID));
	EXPECT_EQ(ReadAllText(P("game/sub/renamed.txt")), "written");
	EXPECT_TRUE(m_pFs->RemoveFile("emptysub/../sub/renamed.txt", kID));
	EXPECT_FALSE(PathExists(P("game/sub/renamed.txt")));
	EXPECT_EQ(warnings.All(), "");
}

// A name made only of segments that cancel is the search folder itself, which no entry takes as a file name (as "."
// is not one): above all, removing it must not remove the search folder.
TEST_F(ClimbingNames, ANameThatCancelsToTheFolderItselfNamesNothing)
{
	for (const char* name : {"sub/..", "sub/../", "sub/inner.txt/../.."})
	{
		EXPECT_FALSE(m_pFs->RemoveDirectoryTree(name, kID)) << name;
		EXPECT_FALSE(m_pFs->RemoveDirectory(name, kID)) << name;
		EXPECT_FALSE(m_pFs->FileExists(name, kID)) << name;
	}
	EXPECT_EQ(ReadAllText(P("game/top.txt")), "top");
	EXPECT_EQ(ReadAllText(P("game/sub/inner.txt")), "inner");
}

// Dots that are not a whole segment are ordinary letters of a name.
TEST_F(ClimbingNames, NamesWithDotsThatAreNoParentSegmentAreOrdinary)
{
	MakeFile("game/..data/f.txt", "dots");
	MakeFile("game/sub/...", "three");
	fstest::WarningCapture warnings;
	EXPECT_EQ(Read("..data/f.txt"), "dots");
	EXPECT_EQ(Read("sub/..."), "three");
	EXPECT_EQ(Read("sub/x../../../..data/f.txt"), "dots");
	EXPECT_EQ(warnings.All(), "");
}

// Absolute names and names without an ID are paths the caller chose (the command line, the tools): opening them is
// the job, ".." and all.
TEST_F(ClimbingNames, AbsoluteNamesAndNamesWithoutAnIDAreLeftAsGiven)
{
	EXPECT_EQ(Read(P("game/../outside.txt").c_str()), "outside");
	EXPECT_EQ(Read(P("game/../outside.txt").c_str(), nullptr), "outside");
	EXPECT_TRUE(m_pFs->FileExists(P("game/sub/../../outside/x.txt").c_str(), kID));

	// The same file as a relative name from the current folder, climbing to the file-system root first.
	const std::string cwd = [] {
		char buffer[4096];
		return std::string(::getcwd(buffer, sizeof(buffer)) ? buffer : "");
	}();
	ASSERT_FALSE(cwd.empty());
	std::string relative;
	for (char c : cwd)
		if (c == '/')
			relative += "../";
	relative += P("outside.txt").substr(1);
	EXPECT_EQ(Read(relative.c_str(), nullptr), "outside") << relative;
}
} // namespace
