/*
 * Checks how paths are cleaned, compared, taken apart and joined, both in plain char buffers and
 * in CBufferString. Both slash kinds count as separators, and comparisons work on whole components
 * without regard to case. Functions that write to a caller's buffer take its size, and the cut
 * cases here return false with terminated text. The last tests split a path below a root folder
 * into a mod, which may be an addon, and the remaining path.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <plinth0/bufferstring.h>
#include <plinth0/modpath.h>
#include <plinth0/strtools_path.h>

namespace
{
// Copies the stack buffer into a string before it goes away. The success flag is dropped, since
// the table compares text only; cutting has its own test below.
std::string Fixup(const char* in, char sep = '/')
{
	char out[MAX_PATH];
	_Z_FixupPathName(out, sizeof(out), in, sep);
	return out;
}
} // namespace

// Separators become the one requested, doubled ones collapse, "." goes, and ".." removes the
// component before it: in "/x/y/../../z" the first removes y and the second x, leaving "/z".
// Letter case and a trailing slash are kept.
TEST(StringsPath, FixupPathNameTable)
{
	struct Case
	{
		const char* in;
		char sep;
		const char* expected;
	} cases[] = {
		{"a\\b/c", '/', "a/b/c"},
		{"a//b\\\\c", '/', "a/b/c"},
		{"a/./b/../c", '/', "a/c"},
		{"/x/y/../../z", '/', "/z"},
		{"Models\\Props/Crate.MDL", '\\', "Models\\Props\\Crate.MDL"},
		{"../up/./x", '/', "../up/x"},	// a ".." that cannot fold stays
		{"c:\\game\\\\mod\\.\\x", '/', "c:/game/mod/x"},
		{"a/b/", '/', "a/b/"},
		{"", '/', ""},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Fixup(c.in, c.sep), c.expected) << c.in;
}

TEST(StringsPath, FixupPathNameCutsAtBufferSize)
{
	char out[6];
	std::memset(out, 'Z', sizeof(out));
	// A size of 4 holds three characters and the terminator; false says that the path was cut.
	EXPECT_FALSE(_Z_FixupPathName(out, 4, "abcdef", '/'));
	EXPECT_STREQ(out, "abc");
	EXPECT_EQ(out[4], 'Z'); // nothing written past the size given
}

// A ".." with nothing left to remove fails and leaves the text as it was. In "a/../../b" the first
// ".." could fold, but since the second cannot, neither is applied.
TEST(StringsPath, RemoveDotSlashesTable)
{
	struct Case
	{
		const char* in;
		bool ok;
		const char* expected;
	} cases[] = {
		{"./a/b", true, "a/b"},
		{"a/./b/./c", true, "a/b/c"},
		{"a/x/../b", true, "a/b"},
		{"a/b/..", true, "a/"},
		{"a/..", true, ""},
		{"/a/../b", true, "/b"},
		{"../a", false, "../a"},
		{"a/../../b", false, "a/../../b"},
		{"/..", false, "/.."},
		{"c:\\a\\..\\b", true, "c:/b"},
	};
	for (const Case& c : cases)
	{
		char buf[MAX_PATH];
		std::strcpy(buf, c.in);
		EXPECT_EQ(Z_RemoveDotSlashes(buf, '/'), c.ok) << c.in;
		EXPECT_STREQ(buf, c.expected) << c.in;

		// The same rows run through the CBufferString method, which must agree with the buffer
		// version in both text and result.
		CBufferString s(c.in);
		EXPECT_EQ(s.RemoveDotSlashes('/'), c.ok) << c.in;
		EXPECT_STREQ(s.Get(), c.expected) << c.in;
	}
}

// A folder contains itself, with or without a trailing slash, and doubled separators do not
// matter. An empty root does not contain the relative path "a".
TEST(StringsPath, PathContainsPathIsWholeComponentAndBlindToCaseAndSeparators)
{
	struct Case
	{
		const char* root;
		const char* path;
		bool contains;
	} cases[] = {
		{"c:/game", "c:/game/mymod/a.txt", true},
		{"c:/game", "C:\\GAME\\mymod", true},
		{"c:/game/", "c:/game", true},
		{"c:/game", "c:/gamex/a.txt", false}, // a raw prefix is not a folder
		{"c:/game", "c:/gam", false},
		{"/a//b", "/a/b/c", true},
		{"/a/b", "a/b/c", false}, // absolute vs relative
		{"", "a", false},
		{"a/b/c", "a/b", false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Z_PathContainsPath(c.root, c.path), c.contains) << c.root << " | " << c.path;
}

// Doubled and trailing separators are ignored, but a leading one is not, because it separates an
// absolute path from a relative one.
TEST(StringsPath, PathsMatchTable)
{
	EXPECT_TRUE(Z_PathsMatch("a/b/c", "A\\B\\C"));
	EXPECT_TRUE(Z_PathsMatch("a//b/", "a/b"));
	EXPECT_FALSE(Z_PathsMatch("a/b", "a/b/c"));
	EXPECT_FALSE(Z_PathsMatch("a/bc", "a/b"));
	EXPECT_FALSE(Z_PathsMatch("/a", "a"));
}

TEST(StringsPath, ComponentAccessors)
{
	EXPECT_STREQ(Z_GetFileExtension("a/b.c/file.tar.gz"), "gz");
	EXPECT_EQ(Z_GetFileExtension("a/b.c/file"), nullptr); // dot of a folder is not an extension
	// The Safe form gives an empty string where the plain one gives null, so its result can be
	// used directly.
	EXPECT_STREQ(Z_GetFileExtensionSafe("a\\file"), "");
	EXPECT_STREQ(Z_UnqualifiedFileName("a\\b/c.txt"), "c.txt");
	EXPECT_STREQ(Z_UnqualifiedFileName("c.txt"), "c.txt");

	char out[MAX_PATH];
	// The extracted folder keeps its last slash, in the kind it had; Z_StripFilename below removes
	// it.
	EXPECT_TRUE(_Z_ExtractFilePath("a/b\\c.txt", out, sizeof(out)));
	EXPECT_STREQ(out, "a/b\\");
	EXPECT_TRUE(_Z_ExtractFilePath("c.txt", out, sizeof(out)));
	EXPECT_STREQ(out, "");
	EXPECT_TRUE(_Z_ExtractFileExtension("x/y.zmt", out, sizeof(out)));
	EXPECT_STREQ(out, "zmt");

	char strip[] = "a/b/c.txt";
	Z_StripFilename(strip);
	EXPECT_STREQ(strip, "a/b");
	// The root slash must stay, since removing it would turn the root folder into an empty path.
	char rootOnly[] = "/c.txt";
	Z_StripFilename(rootOnly);
	EXPECT_STREQ(rootOnly, "/");
}

TEST(StringsPath, ComposeAndSlashFixes)
{
	char out[MAX_PATH];
	// Exactly one separator ends up between the parts, whether both, one or neither brought one.
	EXPECT_TRUE(_Z_ComposeFileName("a/b/", "/c.txt", out, sizeof(out)));
	EXPECT_STREQ(out, "a/b/c.txt");
	EXPECT_TRUE(_Z_ComposeFileName("a/b", "c.txt", out, sizeof(out)));
	EXPECT_STREQ(out, "a/b/c.txt");
	// "folder/" and its terminator fill the 8 bytes, so the file name finds no room and the call
	// returns false.
	EXPECT_FALSE(_Z_ComposeFileName("folder", "file", out, 8));
	EXPECT_STREQ(out, "folder/");

	char p[] = "a\\b//c\\\\d";
	// Each doubled pair shrinks to one slash of its own kind; making the kinds uniform is the
	// separate step that follows.
	Z_FixDoubleSlashes(p);
	EXPECT_STREQ(p, "a\\b/c\\d");
	Z_FixSlashes(p, '\\');
	EXPECT_STREQ(p, "a\\b\\c\\d");
	char spaces[] = "my file name";
	Z_FixupPathSpaceToUnderscore(spaces);
	EXPECT_STREQ(spaces, "my_file_name");
	char dashes[] = "a-b-c";
	Z_FixupPathCharToUnderscore(dashes, '-');
	EXPECT_STREQ(dashes, "a_b_c");
}

TEST(StringsPath, IsAbsolutePath)
{
	EXPECT_TRUE(Z_IsAbsolutePath("/usr"));
	EXPECT_TRUE(Z_IsAbsolutePath("\\share"));
	EXPECT_TRUE(Z_IsAbsolutePath("c:\\game"));
	EXPECT_TRUE(Z_IsAbsolutePath("D:/game"));
	// Without a slash after the colon, Windows takes the path as relative to the current folder of
	// that drive.
	EXPECT_FALSE(Z_IsAbsolutePath("c:game"));
	EXPECT_FALSE(Z_IsAbsolutePath("game/c:/x"));
	EXPECT_FALSE(Z_IsAbsolutePath(""));
	EXPECT_FALSE(Z_IsAbsolutePath(nullptr));
}

TEST(StringsBufferStringPath, OperationTable)
{
	CBufferString s;
	s = "a/b/c/";
	// The trailing slash is not a component: "c" goes together with the slashes around it.
	s.ShortenPath();
	EXPECT_STREQ(s.Get(), "a/b");
	s = "a";
	s.ShortenPath();
	EXPECT_STREQ(s.Get(), "");

	s = "a/b/c";
	s.ExtractFilePath();
	EXPECT_STREQ(s.Get(), "a/b/");

	s = "a/b/";
	s.ExtendPath("/c", '/');
	EXPECT_STREQ(s.Get(), "a/b/c");
	s = "a\\b";
	s.ExtendPath("c", '\\');
	EXPECT_STREQ(s.Get(), "a\\b\\c");

	// The separator already present is kept, so the requested '/' is not added.
	s.ComposeFileName("dir\\", "file.txt", '/');
	EXPECT_STREQ(s.Get(), "dir\\file.txt");

	s = "a.b/file.txt";
	// Only a dot in the last component starts an extension, so the folder "a.b" is untouched. The
	// new extension may come with or without its dot, and a name ending in a dot does not get a
	// second one.
	s.SetExtension(".zmt");
	EXPECT_STREQ(s.Get(), "a.b/file.zmt");
	s = "a.b/file";
	s.SetExtension("zmt");
	EXPECT_STREQ(s.Get(), "a.b/file.zmt");
	s = "file.";
	s.SetExtension("txt");
	EXPECT_STREQ(s.Get(), "file.txt");

	s = "Materials\\\\Concrete/./Wall.ZMT";
	s.FixupPathName('/');
	EXPECT_STREQ(s.Get(), "Materials/Concrete/Wall.ZMT");
	s.FixSlashes('\\');
	EXPECT_STREQ(s.Get(), "Materials\\Concrete\\Wall.ZMT");
}

// The first folder moves to the output and its separator is dropped. A path of one component
// returns false and stays unchanged.
TEST(StringsBufferStringPath, RemoveFirstDir)
{
	CBufferString s("mod\\maps/x.map");
	CBufferString first;
	EXPECT_TRUE(s.RemoveFirstDir(&first));
	EXPECT_STREQ(first.Get(), "mod");
	EXPECT_STREQ(s.Get(), "maps/x.map");
	CBufferString single("x.map");
	EXPECT_FALSE(single.RemoveFirstDir(&first));
	EXPECT_STREQ(single.Get(), "x.map");
}

TEST(StringsBufferStringPath, MakeRelativeAndAbsolute)
{
	CBufferString s;
	// The root is matched blind to case and slash kind, but the remainder keeps the spelling of
	// the full path.
	EXPECT_TRUE(s.MakeRelativePath("C:\\Game\\Mod\\a.txt", "c:/game/"));
	EXPECT_STREQ(s.Get(), "Mod\\a.txt");
	EXPECT_TRUE(s.MakeRelativePath("/g/m", "/g/m"));
	EXPECT_STREQ(s.Get(), "");
	EXPECT_FALSE(s.MakeRelativePath("/g/mod2/a", "/g/mod"));

	// "../b/./c.txt" is joined to "/root/a" and then resolved: ".." removes a, and "." disappears.
	// A path that is already absolute ignores the base.
	s.MakeAbsolutePath("../b/./c.txt", "/root/a");
	EXPECT_STREQ(s.Get(), "/root/b/c.txt");
	s.MakeAbsolutePath("/abs/./x", "/root");
	EXPECT_STREQ(s.Get(), "/abs/x");
}

// The mod is normally the first component below the root. A folder ending in "_addons" takes the
// next component as well, and fails if there is none. The root itself succeeds with both outputs
// empty.
TEST(StringsModPath, SplitPathUnderRoot)
{
	struct Case
	{
		const char* full;
		const char* root;
		bool ok;
		const char* mod;
		const char* rel;
	} cases[] = {
		{"c:/game/mymod/scripts/a.txt", "c:/game", true, "mymod", "scripts/a.txt"},
		{"c:\\game\\mymod_addons\\coolthing\\maps\\x.zpk", "C:/Game", true, "mymod_addons/coolthing", "maps/x.zpk"},
		{"c:/game/mymod_addons", "c:/game", false, "", ""},
		{"c:/game/mymod", "c:/game", true, "mymod", ""},
		{"c:/game", "c:/game", true, "", ""},
		{"c:/other/mymod/a", "c:/game", false, "", ""},
		{"c:/gamex/mymod/a", "c:/game", false, "", ""},
		// Dot segments are resolved before the mod is taken: climbing out of the root is not below it.
		{"c:/game/../secret/a.txt", "c:/game", false, "", ""},
		{"c:/game/mymod/../../secret/a.txt", "c:/game", false, "", ""},
		{"c:/game/./mymod/x/../a.txt", "c:/game", true, "mymod", "a.txt"},
		{"c:/game/mymod_addons/../mymod/a", "c:/game", true, "mymod", "a"},
		{"c:/game/mymod/..", "c:/game", true, "", ""},
		{"c:/game/mymod/a//b..txt", "c:/game", true, "mymod", "a//b..txt"}, // no dot segment: text kept
	};
	for (const Case& c : cases)
	{
		// The old contents show that outputs are cleared when the split fails, too.
		CBufferString mod("stale"), rel("stale");
		EXPECT_EQ(SplitPathUnderRoot(c.full, c.root, &mod, &rel), c.ok) << c.full;
		EXPECT_STREQ(mod.Get(), c.mod) << c.full;
		EXPECT_STREQ(rel.Get(), c.rel) << c.full;
	}
	// Either output may be null when only the answer is wanted.
	EXPECT_TRUE(SplitPathUnderRoot("/g/m/x", "/g", nullptr, nullptr));
}

TEST(StringsModPath, SplitAddonPath)
{
	CBufferString base, addon("stale");
	// The "_addons" ending is removed to get the base mod, without regard to case, and what
	// follows the separator is the addon.
	SplitAddonPath(&base, &addon, "mymod_addons/coolthing");
	EXPECT_STREQ(base.Get(), "mymod");
	EXPECT_STREQ(addon.Get(), "coolthing");

	SplitAddonPath(&base, &addon, "MyMod_ADDONS");
	EXPECT_STREQ(base.Get(), "MyMod");
	EXPECT_STREQ(addon.Get(), "");

	SplitAddonPath(&base, &addon, "plainmod");
	EXPECT_STREQ(base.Get(), "plainmod");
	EXPECT_STREQ(addon.Get(), "");

	// The output may be the input's own storage.
	CBufferString same("x_addons/y");
	// The input pointer refers to the text about to be replaced, so the input must be read before
	// the output is overwritten.
	SplitAddonPath(&same, nullptr, same.Get());
	EXPECT_STREQ(same.Get(), "x");
}
