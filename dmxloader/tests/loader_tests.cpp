/*
 * Checks UnserializeDMX against real files on disk, and UnserializeDMXHeader against header lines
 * held in memory. The file tests share a fixture that loads the file system module before a test
 * body opens anything and gives each test a scratch folder to write into. Small builders supply a
 * sound binary or text file, and the tests swap the header line, cut bytes off the end or spoil an
 * index. Results are judged by the return value, the root left in the CDmxLoadResult and the log
 * text caught by a CLogCapture, which has to exist before the load it watches.
 */
#include "dmxloadertestutil.h"

#include <testsupport/scratchfolder.h>

#include <dmxloader/dmxloader.h>

#include <plinth0/filesystem.h>
#include <plinth0/plat_module.h>

#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
bool LoadFileSystem()
{
	// The lambda runs on the first call only, so the module is asked for once per process. A
	// failure is remembered as well: each later SetUp then stops at its first assertion.
	static bool s_bLoaded = [] {
		g_pFullFileSystem =
		    static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
		return g_pFullFileSystem != nullptr;
	}();
	return s_bLoaded;
}

// GoogleTest builds a new fixture object for each test, so the folder and its path are not carried
// from one test to the next; only the file system pointer outlives a test.
class DmxLoaderFileTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// A failed ASSERT in SetUp makes GoogleTest skip the test body, so the tests may rely on a
		// loaded file system and a non-empty m_Dir.
		ASSERT_TRUE(LoadFileSystem());
		m_pScratch = std::make_unique<testsupport::CScratchFolder>("dmxload");
		m_Dir = m_pScratch->Root();
		ASSERT_FALSE(m_Dir.empty());
	}
	void TearDown() override
	{
		// TearDown also runs when SetUp stopped early; resetting a pointer that is still null does
		// nothing.
		m_pScratch.reset();
	}
	std::string Write(const char* name, const std::string& bytes)
	{
		return m_pScratch->Write(name, bytes);
	}
	std::unique_ptr<testsupport::CScratchFolder> m_pScratch;
	std::string m_Dir;
};

// A version 9 binary body: one "DmElement" named "root" with n = 42.
std::string BinaryBody()
{
	// The three texts form a string table that later numbers index: 0 gives the type "DmElement",
	// 1 the name "root", 2 the attribute name "n". U8(2) is the type code of an int, and the last
	// four bytes hold the 42.
	return ByteBuilder().I32(0).I32(3).Str("DmElement").Str("root").Str("n").I32(1).I32(0).I32(1).Id(1).I32(1).I32(2).U8(2).I32(42).m_Bytes;
}
std::string BinaryFile(const char* header)
{
	// The header becomes a std::string first because adding '\0' to a plain char pointer would be
	// pointer arithmetic and append nothing. The zero byte belongs between the header line and the
	// body.
	return std::string(header) + '\0' + BinaryBody();
}
// Same n = 42 as the binary body, but without a name, which lets a test tell the two trees apart.
const char* const TEXT_FILE = "<!-- dmx encoding keyvalues2 4 format pcf 2 -->\n\"DmElement\" { \"n\" \"int\" \"42\" }\n";
} // namespace

TEST_F(DmxLoaderFileTest, ReadsBothEncodingsFromFiles)
{
	CDmxLoadResult result;
	const std::string bin = Write("a.dmx", BinaryFile("<!-- dmx encoding binary 9 format pcf 2 -->\n"));
	ASSERT_TRUE(UnserializeDMX(bin.c_str(), nullptr, false, result));
	EXPECT_EQ(*result.GetRoot()->GetAttribute("n")->GetValuePtr<int>(), 42);
	EXPECT_STREQ(StringOf(result.GetRoot(), "name"), "root");
	const std::string text = Write("b.dmx", TEXT_FILE);
	// Loading again replaces the first tree.
	ASSERT_TRUE(UnserializeDMX(text.c_str(), nullptr, true, result));
	EXPECT_EQ(*result.GetRoot()->GetAttribute("n")->GetValuePtr<int>(), 42);
	// The binary root had a "name" and the text root has none, so finding one here would mean the
	// first tree was not cleared.
	EXPECT_FALSE(result.GetRoot()->HasAttribute("name"));
}

TEST_F(DmxLoaderFileTest, HeaderMustFitTheMode)
{
	struct Case_t
	{
		std::string m_Bytes;
		bool m_bText;
		bool m_bOk;
		// Null with m_bOk false means the load must fail without logging anything; null with m_bOk
		// true leaves the log unchecked.
		const char* m_pWarning;
	};
	// The mode flag and the encoding in the header must agree, but the encoding's letter case does
	// not matter, as BINARY_SEQIDS shows. The flat text encoding is taken only in its legacy
	// spelling: "keyvalues2_flat 4" is refused while "keyvalues2_flat_v1" loads with a warning.
	const Case_t cases[] = {
		{BinaryFile("<!-- dmx encoding binary 9 format pcf 2 -->\n"), true, false, nullptr},
		{TEXT_FILE, false, false, nullptr},
		{"<!-- dmx encoding keyvalues2_flat 4 format pcf 2 -->\n\"E\" { }\n", true, false, nullptr},
		{"<!-- dmx encoding keyvalues 1 format pcf 2 -->\n\"E\" { }\n", true, false, nullptr},
		{"no header at all", true, false, nullptr},
		{BinaryFile("<!-- dmx encoding BINARY_SEQIDS 9 format pcf 2 -->\n"), false, true, nullptr},
		{"<!-- dmx encoding keyvalues2_noids 1 format pcf 0 -->\n\"E\" { }\n", true, true,
			"of legacy format 'pcf' - rararizedo this file to a newer format!"},
		// A legacy header reads as encoding version 0: inline texts, no string table.
		{std::string("<!-- DMXVersion binary_v2 -->\n") + '\0' +
				ByteBuilder().I32(1).Str("DmElement").Str("old").Id(3).I32(1).Str("n").U8(2).I32(7).m_Bytes,
			false, true, "of legacy format 'binary_v2'"},
		{"<!-- DMXVersion keyvalues2_flat_v1 -->\n\"E\" { }\n", true, true, "legacy format 'keyvalues2_flat_v1'"},
		{"<!-- DMXVersion keyvalues2_v1 -->\n\"E\" { }\n", false, false, nullptr},
		{"<!-- DMXVersion sfm_v3 -->\n\"E\" { }\n", true, false, nullptr},
	};
	for (const Case_t& c : cases)
	{
		const std::string path = Write("a.dmx", c.m_Bytes);
		CLogCapture capture;
		CDmxLoadResult result;
		EXPECT_EQ(UnserializeDMX(path.c_str(), nullptr, c.m_bText, result), c.m_bOk) << c.m_Bytes.substr(0, 60);
		if (c.m_pWarning)
		{
			EXPECT_TRUE(capture.Has(c.m_pWarning)) << capture.m_Text;
		}
		else if (!c.m_bOk)
		{
			EXPECT_EQ(capture.m_Text, "") << c.m_Bytes.substr(0, 60);
		}
		// The result is new in each round, so a root can only come from this load: present on
		// success, absent on refusal.
		EXPECT_EQ(result.GetRoot() != nullptr, c.m_bOk);
	}
}

TEST_F(DmxLoaderFileTest, NamesAndMissingFiles)
{
	// A relative name without a path id is taken from the current directory.
	Write("a.dmx", TEXT_FILE);
	char previous[4096];
	ASSERT_NE(::getcwd(previous, sizeof(previous)), nullptr);
	// The current directory belongs to the whole process. The checks up to the second chdir are
	// EXPECTs, so a failing one still reaches the line that restores it.
	ASSERT_EQ(::chdir(m_Dir.c_str()), 0);
	CDmxLoadResult result;
	EXPECT_TRUE(UnserializeDMX("a.dmx", nullptr, true, result));
	CLogCapture capture;
	EXPECT_FALSE(UnserializeDMX("nothere.dmx", nullptr, true, result));
	// The message shows the directory and the name joined by a backslash. The directory may or may
	// not end in a slash of its own, so both spellings are accepted.
	const std::string joined = "UnserializeDMX: Unable to open file \"" + m_Dir + "\\nothere.dmx\"";
	const std::string joinedAfterSlash = "UnserializeDMX: Unable to open file \"" + m_Dir + "/\\nothere.dmx\"";
	EXPECT_TRUE(capture.Has(joined.c_str()) || capture.Has(joinedAfterSlash.c_str())) << capture.m_Text;
	ASSERT_EQ(::chdir(previous), 0);
	EXPECT_FALSE(UnserializeDMX(nullptr, nullptr, false, result));
	EXPECT_TRUE(capture.Has("Unable to open file \"<no file>\""));
}

TEST_F(DmxLoaderFileTest, DamagedBinaryFilesAreRefusedNamingTheFile)
{
	const std::string good = BinaryFile("<!-- dmx encoding binary 9 format pcf 2 -->\n");
	struct Case_t
	{
		const char* m_pWhat;
		std::string m_Bytes;
	};
	// Cutting 3 bytes leaves one byte of the final 42. Cutting 20 removes the 13 bytes of
	// attribute count, name index, type and value, and then 7 more from the element's id. In the
	// last case the name index is 5 while the string table has one entry.
	const Case_t cases[] = {
		{"cut in the attribute list", good.substr(0, good.size() - 3)},
		{"cut in the element table", good.substr(0, good.size() - 20)},
		{"encoding version beyond the last", BinaryFile("<!-- dmx encoding binary 10 format pcf 2 -->\n")},
		{"name index beyond the string table",
			std::string("<!-- dmx encoding binary 9 format pcf 2 -->\n") + '\0' +
				ByteBuilder().I32(0).I32(1).Str("DmElement").I32(1).I32(0).I32(5).Id(1).I32(0).m_Bytes},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pWhat);
		const std::string path = Write("damaged.dmx", c.m_Bytes);
		CLogCapture capture;
		CDmxLoadResult result;
		EXPECT_FALSE(UnserializeDMX(path.c_str(), nullptr, false, result));
		// Unlike a header that does not fit the mode, which is refused silently, a bad body behind
		// a fitting header is reported with the full path.
		const std::string expected = "UnserializeDMX: Unable to read binary file \"" + path + "\"";
		EXPECT_TRUE(capture.Has(expected.c_str())) << capture.m_Text;
	}
	// A sound file draws no such message.
	const std::string path = Write("good.dmx", good);
	CLogCapture capture;
	CDmxLoadResult result;
	EXPECT_TRUE(UnserializeDMX(path.c_str(), nullptr, false, result));
	EXPECT_FALSE(capture.Has("Unable to read")) << capture.m_Text;
}

// Versions in the header line are read whole: one past the int range holds at its end, so it is never taken for the
// version its low 32 bits happen to spell.
TEST(DmxLoaderHeader, VersionsPastTheIntRangeHoldAtItsEnds)
{
	struct Case_t
	{
		const char* m_pLine;
		int m_nEncodingVersion;
		int m_nFormatVersion;
	};
	// 4294967318 is 2^32 + 22, so its low 32 bits would read as the ordinary version 22; it must
	// come out as 2147483647. Likewise -4294967296 has low bits of zero and must stop at the
	// lowest int, written as -2147483647 - 1 because 2147483648 does not fit an int literal.
	const Case_t cases[] = {
		{"<!-- dmx encoding keyvalues2 4 format dmx 22 -->\n", 4, 22},
		{"<!-- dmx encoding keyvalues2 +4 format dmx -3 -->\n", 4, -3},
		{"<!-- dmx encoding keyvalues2 4 format dmx 4294967318 -->\n", 4, 2147483647},
		{"<!-- dmx encoding keyvalues2 99999999999999999999999 format dmx 22 -->\n", 2147483647, 22},
		{"<!-- dmx encoding keyvalues2 4 format dmx -4294967296 -->\n", 4, -2147483647 - 1},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pLine);
		CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
		buf.PutString(c.m_pLine);
		char encoding[64];
		char format[64];
		// No case expects -1, so an output the parser left untouched would show up below.
		int encodingVersion = -1;
		int formatVersion = -1;
		ASSERT_TRUE(UnserializeDMXHeader(buf, encoding, sizeof(encoding), &encodingVersion, format, sizeof(format),
			&formatVersion));
		EXPECT_EQ(encodingVersion, c.m_nEncodingVersion);
		EXPECT_EQ(formatVersion, c.m_nFormatVersion);
		EXPECT_STREQ(encoding, "keyvalues2");
		EXPECT_STREQ(format, "dmx");
	}
	// A version with letters after its digits is no header, as before.
	CUtlBuffer letters(0, 0, CUtlBuffer::TEXT_BUFFER);
	letters.PutString("<!-- dmx encoding keyvalues2 4x format dmx 22 -->\n");
	char encoding[64];
	char format[64];
	int encodingVersion = 0;
	int formatVersion = 0;
	EXPECT_FALSE(UnserializeDMXHeader(letters, encoding, sizeof(encoding), &encodingVersion, format, sizeof(format),
		&formatVersion));
}

TEST_F(DmxLoaderFileTest, VersionsPastTheIntRangeAreNotReadAsTheirLowBits)
{
	// 4294967305 spells 9 in its low 32 bits: the binary reader must refuse it as beyond the last encoding.
	{
		const std::string path = Write("far.dmx", BinaryFile("<!-- dmx encoding binary 4294967305 format pcf 2 -->\n"));
		CLogCapture capture;
		CDmxLoadResult result;
		EXPECT_FALSE(UnserializeDMX(path.c_str(), nullptr, false, result));
		EXPECT_EQ(result.GetRoot(), nullptr);
		// The message carries the version as the header parser returned it, held at the int
		// maximum, which proves the refusal was not based on 9.
		const std::string expected = "UnserializeDMX: Unable to read binary file \"" + path + "\" (encoding binary 2147483647)";
		EXPECT_TRUE(capture.Has(expected.c_str())) << capture.m_Text;
	}
	// 4294967296 spells 0: a format that far ahead is no legacy format and draws no legacy warning.
	{
		const std::string path = Write("far.dmx", "<!-- dmx encoding keyvalues2 4 format pcf 4294967296 -->\n"
												  "\"DmElement\" { \"n\" \"int\" \"42\" }\n");
		CLogCapture capture;
		CDmxLoadResult result;
		EXPECT_TRUE(UnserializeDMX(path.c_str(), nullptr, true, result));
		// A format version that is really 0 does draw this warning, as the "pcf 0" case of
		// HeaderMustFitTheMode shows.
		EXPECT_FALSE(capture.Has("legacy format")) << capture.m_Text;
	}
}
