// Messages of the texture helpers name paths as a shell user can open them: '/' only, existing folders and files in
// their stored letter case, whatever separators and case the importer handed over.
#include "implib_test_env.h"
#include "texturetestfiles.h"

#include <quarn1importlib/sourceimages.h>
#include <quarn1importlib/spritesheet.h>
#include <quarn1importlib/texturebookkeeping.h>
#include <quarn1importlib/texturesettings.h>

#include <plinth0/keyvalues.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include <cstring>
#include <functional>

using namespace implibtest;

namespace
{
// Turns every '/' into a backslash in its own copy of the path and leaves the other characters
// alone, so "Root/Old" becomes "Root\Old" and the caller's string is untouched.
std::string Back(std::string path)
{
	for (char& c : path)
		c = c == '/' ? '\\' : c;
	return path;
}

std::string Lower(std::string text)
{
	// The cast matters: std::tolower is undefined for negative values, and a plain char above 127
	// can be negative.
	for (char& c : text)
		c = char(std::tolower(static_cast<unsigned char>(c)));
	return text;
}

// Converts settings text through a throw-away pair of trees.
bool ConvertSettings(const std::string& text, const std::string& source, const std::string& target)
{
	// Both trees come from new and are released with deleteThis() below; nothing between may
	// return early, or they would leak.
	KeyValues* oldSettings = new KeyValues("settings");
	ParseLegacyTextureSettings(text.data(), static_cast<int>(text.size()), oldSettings);
	KeyValues* newSettings = new KeyValues("settings");
	// The result is kept in a variable so that both trees can be released before returning. The
	// converted settings themselves are dropped, since the callers look only at the messages.
	const bool ok = ConvertQuarn1SettingsToQuarn2Settings(CUtlString(source.c_str()), CUtlString(target.c_str()),
	                                                     oldSettings, newSettings);
	oldSettings->deleteThis();
	newSettings->deleteThis();
	return ok;
}

// Converts a hand-built sheet of 24 header bytes and 68 frame bytes. The version and the crop can
// be set separately, so a test triggers one complaint at a time. The ztf path serves as a name
// here; the sheet data comes from the buffer, not from that file.
bool ConvertSheet(int version, bool cropped, const std::string& ztf, const std::string& mks)
{
	CUtlBuffer data;
	// Version, one sequence, then that sequence's own fields, among them its frame count of 1. The
	// last field is a float in the sheet, but zero has the same four bytes either way.
	const int32 header[] = {version, 1, 0, 0, 1, 0};
	data.Put(header, sizeof(header));
	// One frame time followed by four rectangles of four floats. The first rectangle is 0, 0, 1, 1
	// for a whole image; cropping moves its second value to -0.5, outside the range 0 to 1. The
	// twelve floats not listed are zero.
	const float frame[17] = {1.0f, 0.0f, cropped ? -0.5f : 0.0f, 1.0f, 1.0f};
	data.Put(frame, sizeof(frame));
	return ConvertSheetResourceToMks(data, ztf.c_str(), mks.c_str(), "fire.tga", 64, 64);
}
} // namespace

// Fixture with an old content folder, a new content folder and a game folder below the scratch
// root. The helpers under test keep state outside the fixture, so it is cleared on both sides of a
// test.
class TextureShownPathsTest : public ImportLibTest
{
protected:
	void SetUp() override
	{
		ImportLibTest::SetUp();
		ResetState();
		AddPath("Root/Old/Content/Mod", "IMPORT_CONTENT");
		AddPath("Root/New/Content/Mod", "EXPORT_CONTENT");
		AddPath("Root/New/Game/Mod", "GAME");
	}
	void TearDown() override
	{
		ResetState();
		ImportLibTest::TearDown();
	}
	// Clears settings state, bookkeeping, listed sheet warnings and the loaded blacklist. It is
	// also called between the table cases, because counts such as "Missing 1 ZTFs" hold only if
	// nothing was recorded before.
	static void ResetState()
	{
		ResetTextureSettingsState();
		ResetTextureBookkeeping();
		ClearSpriteSheetWarnings();
		FreeContentBlacklist();
	}
	// The full path of an old file as stored, and as the importer may hand it over: backslashes, all lower case
	// below the scratch root.
	std::string Old(const std::string& relative) const { return P("Root/Old/Content/Mod/" + relative); }
	std::string OldGiven(const std::string& relative) const
	{
		// Lower() is applied before P() adds the scratch root, so the root keeps its letters,
		// while Back() changes the separators of the whole path. "Materialsrc/Bad.tga" ends as
		// "\root\old\content\mod\materialsrc\bad.tga".
		return Back(P(Lower("Root/Old/Content/Mod/" + relative)));
	}
	std::string New(const std::string& relative) const { return P("Root/New/Content/Mod/" + relative); }
	std::string NewGiven(const std::string& relative) const
	{
		return Back(P(Lower("Root/New/Content/Mod/" + relative)));
	}
};

// Runs a table of actions that each provoke one message and looks for the expected text in what
// was logged. The search is for a substring, so an entry may give just the part that holds the
// path.
TEST_F(TextureShownPathsTest, MessagesNamePathsWithSlashesAndStoredCase)
{
	MakeFile("Root/Old/Content/Mod/Materialsrc/Bad.tga", "not an image at all, only text");
	// A PSD starts with "8BPS", so this content fails the check whatever the extension says.
	MakeFile("Root/Old/Content/Mod/Materialsrc/Bad.psd", "GIF89a, not a layered image");
	MakeFile("Root/Old/Content/Mod/Materialsrc/Wall.tga", texturetest::MakeTga(4, 4));
	MakeFile("Root/Old/Content/Mod/Materialsrc/Odd.tga", texturetest::MakeTga(4, 4));
	// Settings text lies beside its image under the same base name. 3 is no power of two, so
	// converting these settings fails.
	MakeFile("Root/Old/Content/Mod/Materialsrc/Odd.txt", "reduce 3\n");
	// The file has to exist for its stored letter case to be found; its bytes are not a real
	// texture.
	MakeFile("Root/Old/Content/Mod/Materialsrc/Fire.ztf", "old texture bytes");
	MakeFile("Root/Old/Content/Mod/Materialsrc/Blocked.tga", texturetest::MakeTga(4, 4));
	// These settings convert, so that the case reaches the writing step and fails there.
	MakeFile("Root/Old/Content/Mod/Materialsrc/Blocked.txt", "nomip 1\n");
	// This also makes the folder Materials exist, which is why the expected "Materials/odd.tga"
	// has a capital M from the disk but keeps the given lower case for the file that is not there.
	MakeDir("Root/New/Content/Mod/Materials/Blocked.txt"); // a folder where the settings file should go
	MakeFile("Root/Old/Content/Mod/Materialsrc/Text.psd", "psd");
	// The list has one unrelated entry, so Text.psd is not named by it and the message must come
	// from the depot record.
	MakeFile("Root/New/Game/Mod/quarn1import_blacklist.txt",
	         "\"blacklist\"\n{\n\t\"contentblacklist\"\n\t{\n\t\t\"a\"\t\"materialsrc/unrelated.tga\"\n\t}\n}\n");

	const struct
	{
		const char* m_pName;
		// Each lambda has its own type; std::function lets them share one table.
		std::function<void()> m_Run;
		// A std::string because the text includes the scratch root, known only at run time.
		std::string m_Expected;
	} cases[] = {
	    {"size of a damaged TGA",
	     [&] { GetMaxTextureDimension(CUtlString(OldGiven("Materialsrc/Bad.tga").c_str())); },
	     "Error calling TGALoader::GetInfo( " + Old("Materialsrc/Bad.tga") + " )\n"},
	    {"size of a damaged PSD",
	     [&] { GetMaxTextureDimension(CUtlString(OldGiven("Materialsrc/Bad.psd").c_str())); },
	     "Error getting psd width and height for " + Old("Materialsrc/Bad.psd") + " to convert reduce to maxres!\n"},
	    {"size of a missing image: the name stays as given",
	     [&] { GetMaxTextureDimension(CUtlString(OldGiven("Materialsrc/Missing.png").c_str())); },
	     "Error opening texture " + Old("Materialsrc/missing.png") + " to convert reduce to maxres!\n"},
	    {"unknown settings key",
	     [&] { ConvertSettings("bumpscale 2\n", OldGiven("Materialsrc/Wall.tga"), NewGiven("Materials/Wall.tga")); },
	     "Unknown Quarn1 Texture Config Key 'bumpscale' found via processing source textures '" +
	         Old("Materialsrc/Wall.tga") + "'\n"},
	    {"reduce that is no power of two",
	     [&] { ConvertSettings("reduce 3\n", OldGiven("Materialsrc/Wall.tga"), NewGiven("Materials/Wall.tga")); },
	     "Error! Found \"reduce 3\" in settings for " + Old("Materialsrc/Wall.tga") + "!\n"},
	    {"reduce of an image that cannot be measured",
	     [&] { ConvertSettings("reduce 2\n", OldGiven("Materialsrc/Bad.tga"), NewGiven("Materials/Bad.tga")); },
	     "Error! Cannot get max dimensions for texture " + Old("Materialsrc/Bad.tga") +
	         " trying to convert reduce to maxres!\n"},
	    {"PSD name on something else",
	     [&]
	     {
		     CreateTextureSettingsFromLegacySourceTexture(CUtlString(OldGiven("Materialsrc/Bad.psd").c_str()),
		                                                  CUtlString(NewGiven("Materials/Bad.psd").c_str()));
	     },
	     "but fails the IsPSDFile() check: " + Old("Materialsrc/Bad.psd") + "!\n"},
	    // The settings text must be read from the given path, so these two hand it over in its stored case.
	    {"settings that do not convert",
	     [&]
	     {
		     CreateTextureSettingsFromLegacySourceTexture(CUtlString(Back(Old("Materialsrc/Odd.tga")).c_str()),
		                                                  CUtlString(NewGiven("Materials/Odd.tga").c_str()));
	     },
	     "ConvertQuarn1SettingsToQuarn2Settings() for " + Old("Materialsrc/Odd.tga") + " (src), " +
	         New("Materials/odd.tga") + " (dest)!\n"},
	    {"settings file that cannot be written",
	     [&]
	     {
		     CreateTextureSettingsFromLegacySourceTexture(CUtlString(Back(Old("Materialsrc/Blocked.tga")).c_str()),
		                                                  CUtlString(Back(New("Materials/Blocked.tga")).c_str()));
	     },
	     "unable to write " + New("Materials/Blocked.txt") + " (settings of " + Old("Materialsrc/Blocked.tga") +
	         ")\n"},
	    {"sheet of an unknown version",
	     [&] { ConvertSheet(7, false, OldGiven("Materialsrc/Fire.ztf"), NewGiven("Materials/fire.mks")); },
	     "Error: failed to read SHT data from file \"" + Old("Materialsrc/Fire.ztf") + "\"!\n"},
	    {"cropped sheet",
	     [&] { ConvertSheet(1, true, OldGiven("Materialsrc/Fire.ztf"), NewGiven("Materials/fire.mks")); },
	     "Error: SHT file \"" + Old("Materialsrc/Fire.ztf") + "\" uses hcrop / vcrop"},
	    {"textures without source art",
	     [&]
	     {
		     RecordTextureWithoutSource(OldGiven("Materialsrc/Wall.tga").c_str());
		     // No such file exists, so only the separators change and the capital B stays as
		     // given.
		     RecordTextureWithoutSource("materials\\Brick\\gone.ztf");
		     AddMissingSourceArt();
	     },
	     "Missing content for 2 textures:\n " + Old("Materialsrc/Wall.tga") + "\n materials/Brick/gone.ztf\n"},
	    {"missing compiled textures",
	     [&]
	     {
		     RecordMissingZTF(OldGiven("Materialsrc/Fire.ztf").c_str());
		     ReportMissingZTFs();
	     },
	     "Missing 1 ZTFs:\n " + Old("Materialsrc/Fire.ztf") + "\n"},
	    {"image the depot stores as text",
	     [&]
	     {
		     // The depot path is relative to Root/Old, so the row names the same file as
		     // Old("Materialsrc/Text.psd").
		     UseLocalDepot("Root/Old", "file\tContent/Mod/Materialsrc/Text.psd\t1\t1\tadd\t0\n");
		     // The return value is ignored, as only the message is checked. The name goes in
		     // relative and comes out as a full path.
		     IsContentBlacklisted("Materialsrc\\Text.psd");
	     },
	     "Not using this file. " + Old("Materialsrc/Text.psd") + "\n"},
	};
	for (const auto& test : cases)
	{
		// Resetting before the capture starts keeps earlier cases out of this one's text.
		ResetState();
		WarningCapture capture;
		test.m_Run();
		EXPECT_NE(capture.m_Text.find(test.m_Expected), std::string::npos)
		    << test.m_pName << "\nexpected: " << test.m_Expected << "\nlogged:   " << capture.m_Text;
	}
}

// The sprite-sheet warnings are listed for the report in the form they were shown.
TEST_F(TextureShownPathsTest, ListedSheetWarningsMatchTheShownText)
{
	MakeFile("Root/Old/Content/Mod/Materialsrc/Fire.ztf", "old texture bytes");
	WarningCapture capture;
	EXPECT_FALSE(ConvertSheet(7, false, OldGiven("Materialsrc/Fire.ztf"), NewGiven("Materials/fire.mks")));
	// An ASSERT, since the next line indexes the list and must not run when it is empty.
	ASSERT_EQ(GetSpriteSheetWarnings().size(), 1u);
	EXPECT_EQ(GetSpriteSheetWarnings()[0], capture.m_Text);
	// Here the whole text is compared, so a second message or a doubled line would fail too.
	EXPECT_EQ(capture.m_Text, "Error: failed to read SHT data from file \"" + Old("Materialsrc/Fire.ztf") + "\"!\n");
}
