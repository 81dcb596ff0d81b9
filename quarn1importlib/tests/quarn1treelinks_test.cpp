#include "implib_test_env.h"

#include <quarn1importlib/quarn1treeguard.h>

#include <string>
#include <unistd.h>

using namespace implibtest;

// An output folder of the new mod may be a link into an old tree (a user's shortcut, a mod copied with its links):
// a file written through it lands in the old tree, so the guard asks where the path leads on disk, not only how it
// is spelt.
class Quarn1TreeLinkTest : public ImportLibTest
{
public:
	void SetUp() override
	{
		ImportLibTest::SetUp();
		MakeFile("q1/game/brix/scripts/a.txt", "old");
		MakeDir("q1/content/brix/materialsrc");
		MakeDir("q2/game");
		MakeDir("elsewhere");
		m_pFs->AddSearchPath(P("q1/game/brix").c_str(), "IMPORT_GAME", PATH_ADD_TO_TAIL);
		m_pFs->AddSearchPath(P("q1/content/brix").c_str(), "IMPORT_CONTENT", PATH_ADD_TO_TAIL);
	}
};

TEST_F(Quarn1TreeLinkTest, APathThroughALinkIntoAnOldTreeIsInIt)
{
	ASSERT_EQ(::symlink(P("q1/game/brix").c_str(), P("q2/game/brix_imported").c_str()), 0);
	ASSERT_EQ(::symlink(P("q1/content/brix/materialsrc").c_str(), P("q2/game/deep").c_str()), 0);
	// A relative link, and one to a link.
	ASSERT_EQ(::symlink("../q1/game/brix/scripts", P("elsewhere/rel").c_str()), 0);
	ASSERT_EQ(::symlink(P("q2/game/brix_imported").c_str(), P("q2/game/twice").c_str()), 0);
	// A file that is a link itself: a writer that opens it writes where it leads.
	ASSERT_EQ(::symlink(P("q1/game/brix/scripts/a.txt").c_str(), P("q2/game/leaf.txt").c_str()), 0);
	ASSERT_EQ(::symlink(P("elsewhere/a.txt").c_str(), P("q2/game/leafout.txt").c_str()), 0);
	struct Case_t
	{
		const char* m_pPath;
		bool m_bInTree;
	};
	const Case_t cases[] = {
	    {"q2/game/brix_imported/scripts/a.txt", true}, // an old file, overwritten through the link
	    {"q2/game/brix_imported/scripts/new.txt", true},
	    {"q2/game/brix_imported/new/folders/b.txt", true}, // folders still to make
	    {"q2/game/deep/x.tga", true},
	    {"elsewhere/rel/a.txt", true},
	    {"q2/game/twice/scripts/a.txt", true},
	    {"Q2/GAME/BRIX_IMPORTED/scripts/a.txt", true}, // letter case as the file system matches it
	    {"q2/game/leaf.txt", true},
	    {"q2/game/leafout.txt", false},
	    {"q2/game/brix_imported2/a.txt", false},     // whole components only
	    {"q2/game/out/a.txt", false},
	    {"elsewhere/a.txt", false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pPath);
		EXPECT_EQ(IsPathInQuarn1Tree(P(c.m_pPath).c_str()), c.m_bInTree);
	}
}

// What is spelt inside an old tree stays inside it, wherever a link there leads: the guard only ever widens.
TEST_F(Quarn1TreeLinkTest, APathSpeltInsideAnOldTreeStaysInIt)
{
	ASSERT_EQ(::symlink(P("elsewhere").c_str(), P("q1/game/brix/shared").c_str()), 0);
	EXPECT_TRUE(IsPathInQuarn1Tree(P("q1/game/brix/shared/a.txt").c_str()));
	EXPECT_TRUE(IsPathInQuarn1Tree(P("q1/game/brix/scripts/a.txt").c_str()));
	EXPECT_FALSE(IsPathInQuarn1Tree(P("elsewhere/a.txt").c_str()));
}
