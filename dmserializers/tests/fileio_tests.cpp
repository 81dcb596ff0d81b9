#include "dmxtestfixture.h"
#include "graphdump.h"

#include <testsupport/scratchfolder.h>

#include <datamodel/dmarrayattributeop.h>

#include <plinth0/filesystem.h>
#include <plinth0/plat_module.h>
#include <plinth0/processutils.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
bool LoadFileSystem()
{
	static bool s_bLoaded = []
	{
		g_pFullFileSystem =
		    static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
		return g_pFullFileSystem != nullptr;
	}();
	return s_bLoaded;
}

std::string Slurp(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

class DmxFileTest : public DmxTest
{
protected:
	void SetUp() override
	{
		DmxTest::SetUp();
		ASSERT_TRUE(LoadFileSystem());
		m_pScratch = std::make_unique<testsupport::CScratchFolder>("dmxfile");
		m_Dir = m_pScratch->Root();
		ASSERT_FALSE(m_Dir.empty());
	}
	void TearDown() override
	{
		m_pScratch.reset();
		DmxTest::TearDown();
	}
	std::unique_ptr<testsupport::CScratchFolder> m_pScratch;
	std::string m_Dir;
};
} // namespace

TEST_F(DmxFileTest, SaveAndRestoreBothEncodings)
{
	for (const char* encoding : {"binary", "keyvalues2"})
	{
		CDmElement* pRoot = NewElement("DmElement", "root");
		pRoot->SetValue<int>("v", 11);
		const std::string path = m_Dir + "/a.dmx";
		ASSERT_TRUE(g_pDmxFileIO->SaveToFile(path.c_str(), nullptr, encoding, "dmx", pRoot)) << encoding;
		CDmElement* pRead = nullptr;
		DmxHeader_t header;
		const DmFileHandle_t file =
			g_pDmxFileIO->RestoreFromFile(path.c_str(), nullptr, nullptr, &pRead, CR_COPY_NEW, &header);
		ASSERT_NE(file, DMFILEID_INVALID) << encoding;
		ASSERT_NE(pRead, nullptr);
		EXPECT_EQ(pRead->GetValue<int>("v"), 11);
		EXPECT_STREQ(header.encodingName, encoding);
		EXPECT_STREQ(g_pDataModel->GetFileFormat(file), "dmx");
		EXPECT_TRUE(g_pDmxFileIO->IsFileFormatCurrent(path.c_str(), nullptr));
	}
}

TEST_F(DmxFileTest, FailedSaveKeepsTheOldFile)
{
	const std::string path = m_Dir + "/a.dmx";
	{
		std::ofstream(path) << "old content";
	}
	CLogCapture quiet;
	for (const char* encoding : {"binary", "keyvalues2"})
	{
		EXPECT_FALSE(g_pDmxFileIO->SaveToFile(path.c_str(), nullptr, encoding, "dmx", nullptr)) << encoding;
		EXPECT_EQ(Slurp(path), "old content");
	}
	::chmod(path.c_str(), 0444);
	if (::access(path.c_str(), W_OK) != 0) // root ignores the mode
	{
		CDmElement* pRoot = NewElement("DmElement", "root");
		EXPECT_FALSE(g_pDmxFileIO->SaveToFile(path.c_str(), nullptr, "binary", "dmx", pRoot));
		EXPECT_TRUE(quiet.Has("CDataModel: Unable to overwrite readonly file"));
		EXPECT_EQ(Slurp(path), "old content");
	}
	::chmod(path.c_str(), 0644);
}

// Saving onto a link (say /dev/stdout) writes what it names and keeps the link: a rename would put a plain file in
// its place.
TEST_F(DmxFileTest, SavingOntoALinkKeepsTheLink)
{
	const std::string real = m_Dir + "/real.dmx";
	const std::string link = m_Dir + "/link.dmx";
	{
		std::ofstream(real) << "old content";
	}
	ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
	for (const char* encoding : {"binary", "keyvalues2"})
	{
		CDmElement* pRoot = NewElement("DmElement", "root");
		pRoot->SetValue<int>("v", 12);
		ASSERT_TRUE(g_pDmxFileIO->SaveToFile(link.c_str(), nullptr, encoding, "dmx", pRoot)) << encoding;
		struct stat st;
		ASSERT_EQ(::lstat(link.c_str(), &st), 0);
		EXPECT_TRUE(S_ISLNK(st.st_mode)) << encoding;
		CDmElement* pRead = nullptr;
		ASSERT_NE(g_pDmxFileIO->RestoreFromFile(real.c_str(), nullptr, nullptr, &pRead, CR_COPY_NEW), DMFILEID_INVALID)
			<< encoding;
		ASSERT_NE(pRead, nullptr);
		EXPECT_EQ(pRead->GetValue<int>("v"), 12) << encoding;
	}
}

TEST_F(DmxFileTest, OlderFormatGoesThroughTheConverter)
{
	const std::string path = m_Dir + "/old.dmx";
	{
		std::ofstream(path) << "<!-- dmx encoding keyvalues2 4 format dmx 5 -->\n\"DmElement\"\n{\n\"v\" \"int\" \"1\"\n}\n";
	}
	CLogCapture capture;
	CDmElement* pRead = nullptr;
	EXPECT_NE(g_pDmxFileIO->RestoreFromFile(path.c_str(), nullptr, nullptr, &pRead), DMFILEID_INVALID);
	EXPECT_TRUE(capture.Has("Forced rararizedo")) << capture.m_Text;
	ASSERT_NE(pRead, nullptr);
	EXPECT_EQ(pRead->GetValue<int>("v"), 1);
	// Read as it is, the same file loads.
	EXPECT_NE(g_pDmxFileIO->RestoreFromFile(path.c_str(), nullptr, nullptr, &pRead, CR_COPY_NEW, nullptr,
				  DMX_READ_AS_IS),
		DMFILEID_INVALID);
	// A newer version is refused.
	{
		std::ofstream(path) << "<!-- dmx encoding keyvalues2 4 format dmx 23 -->\n\"DmElement\"\n{\n}\n";
	}
	EXPECT_EQ(g_pDmxFileIO->RestoreFromFile(path.c_str(), nullptr, nullptr, &pRead), DMFILEID_INVALID);
	EXPECT_TRUE(capture.Has("Unserialize: File format newer than executable's!"));
}

namespace
{
// Keeps each message with its severity.
class CSeverityCapture : public ILoggingListener
{
public:
	CSeverityCapture()
	{
		LoggingSystem_PushLoggingState(false, true);
		LoggingSystem_RegisterLoggingListener(this);
	}
	~CSeverityCapture() { LoggingSystem_PopLoggingState(false); }
	void Log(const LoggingContext_t* context, const char* message) override
	{
		m_Lines.push_back({context->m_Severity, message});
	}
	// Severity of the first message holding text; -1 when none does.
	int SeverityOf(const char* text) const
	{
		for (const auto& line : m_Lines)
			if (line.second.find(text) != std::string::npos)
				return line.first;
		return -1;
	}
	std::string All() const
	{
		std::string all;
		for (const auto& line : m_Lines)
			all += line.second;
		return all;
	}
	std::vector<std::pair<int, std::string>> m_Lines;
};

// Restores the general channel's verbosity and the converter path a test changed.
struct ConverterSettingsGuard_t
{
	int m_nVerbosity = LoggingSystem_GetChannelVerbosity(LOG_GENERAL);
	~ConverterSettingsGuard_t()
	{
		LoggingSystem_SetChannelVerbosity(LOG_GENERAL, m_nVerbosity);
		g_pDmxFileIO->SetConverterPath(nullptr);
		g_pDmxFileIO->SetConverterTimeLimit(0);
	}
};
} // namespace

TEST_F(DmxFileTest, ConverterOutputDecidesNotItsExitCode)
{
	ConverterSettingsGuard_t guard;
	// The stand-in converter prints a line, writes a prepared current file as its output unless told not to,
	// and exits with the code given.
	const std::string current = m_Dir + "/current.dmx";
	{
		CDmElement* pRoot = NewElement("DmElement", "root");
		pRoot->SetValue<int>("v", 42);
		ASSERT_TRUE(g_pDmxFileIO->SaveToFile(current.c_str(), nullptr, "binary", "dmx", pRoot));
	}
	const std::string old = m_Dir + "/old.dmx";
	const std::string script = m_Dir + "/converter.sh";
	auto writeConverter = [&](bool writeOutput, int exitCode)
	{
		{
			std::ofstream out(script);
			out << "#!/bin/sh\necho converter was here\n"
			    << "while [ $# -gt 0 ]; do if [ \"$1\" = -o ]; then out=\"$2\"; fi; shift; done\n"
			    << (writeOutput ? "cp '" + current + "' \"$out\"\n" : std::string())
			    << "exit " << exitCode << "\n";
		}
		::chmod(script.c_str(), 0755);
	};
	g_pDmxFileIO->SetConverterPath(script.c_str());

	struct Case
	{
		bool writeOutput;
		int exitCode;
		bool loads;
	} cases[] = {
		{true, 0, true},
		{true, 3, true},   // failed after writing: the output is read all the same
		{false, 0, false}, // claimed success without output
		{false, 3, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "writes " << c.writeOutput << ", exits " << c.exitCode);
		{
			std::ofstream(old) << "<!-- dmx encoding keyvalues2 4 format dmx 5 -->\n\"DmElement\"\n{\n\"v\" \"int\" \"1\"\n}\n";
		}
		writeConverter(c.writeOutput, c.exitCode);
		CSeverityCapture capture;
		CDmElement* pRead = nullptr;
		const DmFileHandle_t file = g_pDmxFileIO->RestoreFromFile(old.c_str(), nullptr, nullptr, &pRead, CR_COPY_NEW);
		EXPECT_EQ(file != DMFILEID_INVALID, c.loads) << capture.All();
		if (c.loads)
		{
			ASSERT_NE(pRead, nullptr);
			EXPECT_EQ(pRead->GetValue<int>("v"), 42);
			EXPECT_EQ(capture.SeverityOf("Unable to open rararizedo temp file"), -1) << capture.All();
		}
		else
		{
			EXPECT_EQ(capture.SeverityOf("Unserialize: Unable to open rararizedo temp file"), LS_WARNING) << capture.All();
			EXPECT_NE(capture.SeverityOf("---- rararizedo output ----"), -1);
			EXPECT_NE(capture.SeverityOf("converter was here"), -1) << "the converter's own words are shown";
		}
		EXPECT_EQ(capture.SeverityOf("[CDataModel::Unserialize] Forced rararizedo - Finished ["), 3) << capture.All();
	}

	// With the general channel showing errors only, the finished line is not logged at all.
	writeConverter(true, 0);
	LoggingSystem_SetChannelVerbosity(LOG_GENERAL, 0);
	CSeverityCapture quiet;
	CDmElement* pRead = nullptr;
	EXPECT_NE(g_pDmxFileIO->RestoreFromFile(old.c_str(), nullptr, nullptr, &pRead, CR_COPY_NEW), DMFILEID_INVALID);
	EXPECT_EQ(quiet.SeverityOf("Forced rararizedo"), -1) << quiet.All();
}

// A converter that hands back a file still below the current version (here: its input copied) is run once and the
// read fails naming the file, instead of the converted file being sent to the converter again and again.
TEST_F(DmxFileTest, AConvertedFileStillOldFailsTheReadAfterOneConversion)
{
	ConverterSettingsGuard_t guard;
	const std::string current = m_Dir + "/current.dmx";
	{
		CDmElement* pRoot = NewElement("DmElement", "root");
		pRoot->SetValue<int>("v", 42);
		ASSERT_TRUE(g_pDmxFileIO->SaveToFile(current.c_str(), nullptr, "binary", "dmx", pRoot));
	}
	const std::string old = m_Dir + "/old.dmx";
	{
		std::ofstream(old) << "<!-- dmx encoding keyvalues2 4 format dmx 5 -->\n\"DmElement\"\n{\n\"v\" \"int\" \"1\"\n}\n";
	}
	// Each run leaves a line in the tally; the first two copy their input (still old), later ones give a current
	// file, so a read that converts again and again still ends.
	const std::string tally = m_Dir + "/runs";
	const std::string script = m_Dir + "/copier.sh";
	{
		std::ofstream out(script);
		out << "#!/bin/sh\necho run >> '" << tally << "'\n"
		    << "while [ $# -gt 0 ]; do case \"$1\" in -i) in=\"$2\";; -o) out=\"$2\";; esac; shift; done\n"
		    << "if [ $(wc -l < '" << tally << "') -le 2 ]; then cp \"$in\" \"$out\"; else cp '" << current
		    << "' \"$out\"; fi\n";
	}
	::chmod(script.c_str(), 0755);
	g_pDmxFileIO->SetConverterPath(script.c_str());

	CLogCapture log;
	CDmElement* pRead = nullptr;
	EXPECT_EQ(g_pDmxFileIO->RestoreFromFile(old.c_str(), nullptr, nullptr, &pRead, CR_COPY_NEW), DMFILEID_INVALID);
	EXPECT_EQ(pRead, nullptr);
	EXPECT_EQ(Slurp(tally), "run\n") << "the converter ran more than once";
	EXPECT_TRUE(log.Has("old.dmx")) << log.All();
	EXPECT_TRUE(log.Has("not at the current version")) << log.All();
	EXPECT_EQ(g_pDataModel->FindFileId(old.c_str()), DMFILEID_INVALID) << "a failed read leaves no file record";
}

TEST_F(DmxFileTest, FormatTableAndHeaders)
{
	EXPECT_EQ(g_pDmxFileIO->GetFormatCount(), 31);
	EXPECT_STREQ(g_pDmxFileIO->GetDefaultEncoding("animflags"), "keyvalues2_noids");
	EXPECT_STREQ(g_pDmxFileIO->GetFormatExtension("zmap"), "zmap");
	CUtlBuffer legacy(0, 0, CUtlBuffer::TEXT_BUFFER);
	legacy.PutString("<!-- DMXVersion krt_v5 -->\n");
	DmxHeader_t header;
	ASSERT_TRUE(CDmxFileIO::ReadHeader(legacy, &header));
	EXPECT_STREQ(header.encodingName, "binary");
	EXPECT_EQ(header.nEncodingVersion, 0);
	EXPECT_STREQ(header.formatName, "krt_v5");
	EXPECT_EQ(header.nFormatVersion, -1);
	CUtlBuffer plain(0, 0, CUtlBuffer::TEXT_BUFFER);
	plain.PutString("<!-- DMXVersion word -->\n");
	EXPECT_FALSE(g_pDmxFileIO->IsDMXFormat(plain));
	EXPECT_EQ(plain.TellGet(), 0);
}

// Versions in a header line are read whole: one past the int range holds at its end, so a file that claims a version
// beyond any is refused as newer instead of being read as the version its low 32 bits happen to spell.
TEST_F(DmxFileTest, HeaderVersionsPastTheIntRangeHoldAtItsEnds)
{
	struct Case_t
	{
		const char* m_pLine;
		int m_nEncodingVersion;
		int m_nFormatVersion;
	};
	const Case_t cases[] = {
		{"<!-- dmx encoding keyvalues2 4 format dmx 22 -->\n", 4, 22},
		{"<!-- dmx encoding keyvalues2 +4 format dmx -3 -->\n", 4, -3},
		{"<!-- dmx encoding keyvalues2 4 format dmx 4294967318 -->\n", 4, 2147483647},
		{"<!-- dmx encoding binary 99999999999999999999999 format dmx 22 -->\n", 2147483647, 22},
		{"<!-- dmx encoding keyvalues2 4 format dmx -4294967296 -->\n", 4, -2147483647 - 1},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pLine);
		CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
		buf.PutString(c.m_pLine);
		DmxHeader_t header;
		ASSERT_TRUE(CDmxFileIO::ReadHeader(buf, &header));
		EXPECT_EQ(header.nEncodingVersion, c.m_nEncodingVersion);
		EXPECT_EQ(header.nFormatVersion, c.m_nFormatVersion);
		EXPECT_STREQ(header.formatName, "dmx");
	}
	// A version with letters after its digits is no header, as before.
	CUtlBuffer letters(0, 0, CUtlBuffer::TEXT_BUFFER);
	letters.PutString("<!-- dmx encoding keyvalues2 4x format dmx 22 -->\n");
	EXPECT_FALSE(g_pDmxFileIO->IsDMXFormat(letters));

	const std::string path = m_Dir + "/far.dmx";
	{
		std::ofstream(path) << "<!-- dmx encoding keyvalues2 4 format dmx 4294967318 -->\n\"DmElement\"\n{\n}\n";
	}
	CLogCapture capture;
	CDmElement* pRead = nullptr;
	EXPECT_EQ(g_pDmxFileIO->RestoreFromFile(path.c_str(), nullptr, nullptr, &pRead), DMFILEID_INVALID);
	EXPECT_EQ(pRead, nullptr);
	EXPECT_TRUE(capture.Has("Unserialize: File format newer than executable's!")) << capture.m_Text;
}

TEST_F(DmxFileTest, BinaryStringTableAcrossStreamWindowsReads)
{
	// Read from a file, the string table arrives through a window of the stream: strings cut by the window's end,
	// and one longer than the window itself, must come back whole.
	CDmElement* pRoot = NewElement("DmElement", "root");
	CDmElementArrayRef children(pRoot, "children", true);
	const std::string longText(100000, 'q');
	constexpr int CHILDREN = 6000;
	for (int i = 0; i < CHILDREN; ++i)
	{
		CDmElement* pChild = NewElement("DmElement", ("window_child_" + std::to_string(i)).c_str());
		pChild->SetValue("text", i == CHILDREN / 2 ? longText.c_str() : ("t" + std::to_string(i * 13)).c_str());
		children.AddToTail(pChild->GetHandle());
	}
	const std::string path = m_Dir + "/a.dmx";
	ASSERT_TRUE(g_pDmxFileIO->SaveToFile(path.c_str(), nullptr, "binary", "dmx", pRoot));
	ASSERT_GT(Slurp(path).size(), size_t(3 * 65536));

	CDmElement* pRead = nullptr;
	ASSERT_NE(g_pDmxFileIO->RestoreFromFile(path.c_str(), nullptr, nullptr, &pRead, CR_FORCE_COPY), DMFILEID_INVALID);
	ASSERT_NE(pRead, nullptr);
	const CUtlVector<DmElementHandle_t>& read = pRead->FindAttribute("children")->ArrayStorage<DmElementHandle_t>();
	ASSERT_EQ(read.Count(), CHILDREN);
	for (int i = 0; i < CHILDREN; ++i)
	{
		const CDmElement* pChild = g_pDataModel->GetElement(read[i]);
		ASSERT_NE(pChild, nullptr);
		ASSERT_EQ(std::string(pChild->GetName()), "window_child_" + std::to_string(i));
		ASSERT_EQ(std::string(pChild->FindAttribute("text")->GetStringValue()),
			i == CHILDREN / 2 ? longText : "t" + std::to_string(i * 13))
			<< i;
	}
}

TEST_F(DmxFileTest, BinaryElementArrayAcrossStreamWindowsReads)
{
	// An element array several stream windows long, of table indices with a few references by id (each followed by
	// its text, so the indices after it lie at another offset): long runs of indices that windows end inside.
	CDmElement* pStray = NewElement("DmElement", "stray");
	char idText[40];
	ASSERT_TRUE(UniqueIdToString(pStray->GetId(), idText, sizeof(idText)));
	constexpr int ENTRIES = 60000;
	const auto byId = [](int i) { return i == 0 || i == 2 || i == 5 || i == 30001; };
	ByteBuilder body;
	body.I32(0).I32(4).Str("DmElement").Str("root").Str("child").Str("refs");
	body.I32(3).I32(0).I32(1).Id(0x71).I32(0).I32(2).Id(0x72).I32(0).I32(2).Id(0x73);
	body.I32(1).I32(3).U8(AT_ELEMENT_ARRAY).I32(ENTRIES);
	for (int i = 0; i < ENTRIES; ++i)
	{
		if (byId(i))
			body.I32(-2).Str(idText);
		else
			body.I32(i % 5 == 0 ? 9 : i % 3); // 9: outside the table
	}
	body.I32(0).I32(0);
	const std::string bytes = body.File(9);
	ASSERT_GT(bytes.size(), size_t(3 * 65536));
	const std::string path = m_Dir + "/refs.dmx";
	std::ofstream(path, std::ios::binary) << bytes;

	CDmElement* pRead = nullptr;
	ASSERT_NE(g_pDmxFileIO->RestoreFromFile(path.c_str(), nullptr, nullptr, &pRead, CR_FORCE_COPY), DMFILEID_INVALID);
	ASSERT_NE(pRead, nullptr);
	const CUtlVector<DmElementHandle_t>& read = pRead->FindAttribute("refs")->ArrayStorage<DmElementHandle_t>();
	ASSERT_EQ(read.Count(), ENTRIES);
	DmElementHandle_t children[3] = {pRead->GetHandle(), DMELEMENT_HANDLE_INVALID, DMELEMENT_HANDLE_INVALID};
	for (int i = 0; i < ENTRIES; ++i)
	{
		DmElementHandle_t want = DMELEMENT_HANDLE_INVALID;
		if (byId(i))
			want = pStray->GetHandle();
		else if (i % 5 != 0)
		{
			DmElementHandle_t& known = children[i % 3];
			if (known == DMELEMENT_HANDLE_INVALID)
			{
				// The first entry naming a child tells its handle: an element of the read named "child".
				const CDmElement* pChild = g_pDataModel->GetElement(read[i]);
				ASSERT_NE(pChild, nullptr) << i;
				ASSERT_STREQ(pChild->GetName(), "child") << i;
				ASSERT_EQ(pChild->GetFileId(), pRead->GetFileId()) << i;
				known = read[i];
			}
			want = known;
		}
		ASSERT_EQ(read[i], want) << i;
	}
	EXPECT_NE(children[1], children[2]);
}

TEST_F(DmxFileTest, KeyValues2FileEndingAtAPageBoundaryReadsToItsLastByteOnly)
{
	// The text is read in place from the file's pages: a file whose end is a page end has no byte after it. Whole and
	// cut-off texts of one and two pages, the cut inside a quoted string, an open list and an open element.
	const std::string head = "<!-- dmx encoding keyvalues2 4 format dmx 22 -->\n\"DmElement\"\n{\n\"v\" \"int\" \"7\"\n";
	struct Case_t
	{
		const char* tail;
		bool ok;
		const char* message;
	};
	const Case_t cases[] = {
		{"}", true, nullptr},
		{"\"w\" \"string\" \"cut", false, "Unexpected EOF in quoted string"},
		{"\"f\" \"float_array\" [ \"1\", \"2", false, "Unexpected EOF in quoted string"},
		{"\"f\" \"float_array\" [ \"1\",", false, "Expecting array attribute value, didn't find it!"},
		{"\"x\" \"int\" \"3\"", false, "Expecting '}', didn't find it!"},
	};
	const long page = ::sysconf(_SC_PAGESIZE);
	for (long size : {page, 2 * page})
		for (const Case_t& c : cases)
		{
			std::string text = head;
			text.append(static_cast<size_t>(size) - head.size() - std::strlen(c.tail), ' ');
			text += c.tail;
			ASSERT_EQ(static_cast<long>(text.size()), size);
			const std::string path = m_Dir + "/edge.dmx";
			{
				std::ofstream(path, std::ios::binary) << text;
			}
			CLogCapture capture;
			CDmElement* pRead = nullptr;
			const DmFileHandle_t file =
				g_pDmxFileIO->RestoreFromFile(path.c_str(), nullptr, nullptr, &pRead, CR_COPY_NEW, nullptr, DMX_READ_AS_IS);
			EXPECT_EQ(file != DMFILEID_INVALID, c.ok) << c.tail << " " << size;
			if (c.ok)
			{
				ASSERT_NE(pRead, nullptr);
				EXPECT_EQ(pRead->GetValue<int>("v"), 7);
				g_pDataModel->RemoveFileId(file);
			}
			else
				EXPECT_TRUE(capture.Has(c.message)) << c.tail << "\n" << capture.m_Text;
		}
}

TEST_F(DmxFileTest, ATypedReadOfAnOldFileYieldsTheGraphTheConverterGives)
{
	ConverterSettingsGuard_t guard;
	const std::string old = m_Dir + "/old.zmap";
	{
		std::ofstream(old) << "<!-- dmx encoding keyvalues2 4 format zmap 30 -->\n"
						   << "\"CMapRootElement\" { \"mesh\" \"CMapMesh\" { \"disableShadows\" \"bool\" \"1\" } "
						   << "\"keys\" \"DmElement\" { \"classname\" \"string\" \"scripted_sequence\" \"m_fMoveTo\" \"string\" \"4\" } }\n";
	}
	CLogCapture log;
	CDmElement* pRead = nullptr;
	ASSERT_NE(g_pDmxFileIO->RestoreFromFile(old.c_str(), nullptr, nullptr, &pRead, CR_FORCE_COPY), DMFILEID_INVALID)
		<< log.All();
	ASSERT_NE(pRead, nullptr);
	EXPECT_TRUE(log.Has("Forced rararizedo - Finished")) << log.All();
	const CDmElement* pMesh = Element(pRead->GetValue<DmElementHandle_t>("mesh"));
	ASSERT_NE(pMesh, nullptr);
	ASSERT_NE(pMesh->FindAttribute("disableShadows"), nullptr);
	EXPECT_EQ(pMesh->FindAttribute("disableShadows")->GetType(), AT_INT);
	const std::string viaRead = DumpElementGraph(pRead);

	// The program run by hand on the same file gives the same graph.
	const std::string converted = m_Dir + "/new.zmap";
	const std::string program = std::string(QUARN_BIN_DIR) + "/rararizedo";
	const char* argv[] = {program.c_str(), "-i", old.c_str(), "-ie", "keyvalues2", "-o", converted.c_str(), "-oe",
		"binary", "-of", "zmap", nullptr};
	int exitCode = -1;
	ASSERT_TRUE(ProcessUtils()->RunProcessToString(argv, nullptr, nullptr, &exitCode));
	ASSERT_EQ(exitCode, 0);
	CDmElement* pDirect = nullptr;
	ASSERT_NE(g_pDmxFileIO->RestoreFromFile(converted.c_str(), nullptr, nullptr, &pDirect, CR_FORCE_COPY),
		DMFILEID_INVALID);
	EXPECT_EQ(DumpElementGraph(pDirect), viaRead);
	// The old file itself is never rewritten.
	EXPECT_EQ(Slurp(old).rfind("<!-- dmx encoding keyvalues2 4 format zmap 30 -->", 0), 0u);
}

TEST_F(DmxFileTest, AConversionThatCannotRunOrFinishFailsTheReadNamingTheFile)
{
	ConverterSettingsGuard_t guard;
	const std::string old = m_Dir + "/old.dmx";
	{
		std::ofstream(old) << "<!-- dmx encoding keyvalues2 4 format dmx 21 -->\n\"DmElement\" { }\n";
	}
	const std::string sleeper = m_Dir + "/sleeper.sh";
	{
		std::ofstream(sleeper) << "#!/bin/sh\nexec sleep 30\n";
	}
	::chmod(sleeper.c_str(), 0755);
	// A converter of that name on PATH is never the one run: a bare name means the current folder.
	const std::string pathFolder = m_Dir + "/onpath";
	::mkdir(pathFolder.c_str(), 0755);
	const std::string marker = m_Dir + "/ran";
	{
		std::ofstream(pathFolder + "/fakeconverter") << "#!/bin/sh\ntouch '" << marker << "'\n";
	}
	::chmod((pathFolder + "/fakeconverter").c_str(), 0755);
	const char* previousPath = std::getenv("PATH");
	const std::string savedPath = previousPath ? previousPath : "";
	::setenv("PATH", (pathFolder + ":" + savedPath).c_str(), 1);

	struct Case_t
	{
		const char* m_pWhat;
		std::string m_Converter;
		int m_nLimitMs;
		const char* m_pMessage;
	};
	const Case_t cases[] = {
		{"missing", m_Dir + "/no/such/rararizedo", 0, "Unserialize: Unable to start rararizedo process"},
		{"only on PATH", "fakeconverter", 0, "Unserialize: Unable to start rararizedo process"},
		{"too slow", sleeper, 300, "did not finish converting"},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pWhat);
		g_pDmxFileIO->SetConverterPath(c.m_Converter.c_str());
		g_pDmxFileIO->SetConverterTimeLimit(c.m_nLimitMs);
		CLogCapture log;
		CDmElement* pRead = nullptr;
		EXPECT_EQ(g_pDmxFileIO->RestoreFromFile(old.c_str(), nullptr, nullptr, &pRead, CR_FORCE_COPY), DMFILEID_INVALID);
		EXPECT_EQ(pRead, nullptr);
		EXPECT_TRUE(log.Has(c.m_pMessage)) << log.All();
		EXPECT_TRUE(log.Has("old.dmx")) << log.All();
	}
	::setenv("PATH", savedPath.c_str(), 1);
	EXPECT_NE(::access(marker.c_str(), F_OK), 0) << "a converter found on PATH was run";
}

TEST_F(DmxFileTest, AFailingUpdateStepFailsTheReadNamingTheFileAndTheStep)
{
	ConverterSettingsGuard_t guard;
	const std::string old = m_Dir + "/broken.dmx";
	{
		// A combination operator without its control lists cannot be brought past step 3.
		std::ofstream(old) << "<!-- dmx encoding keyvalues2 4 format dmx 3 -->\n\"DmeCombinationOperator\" { }\n";
	}
	CLogCapture log;
	CDmElement* pRead = nullptr;
	EXPECT_EQ(g_pDmxFileIO->RestoreFromFile(old.c_str(), nullptr, nullptr, &pRead, CR_FORCE_COPY), DMFILEID_INVALID);
	EXPECT_TRUE(log.Has("broken.dmx")) << log.All();
	EXPECT_TRUE(log.Has("update step 3 of format dmx")) << log.All();
}

// A binary file read through the file stream, several of its read windows long: values of every type that the reader
// takes straight from the stream's bytes, and arrays of lengths that put entries across the windows' ends, all come
// back as written.
TEST_F(DmxFileTest, BinaryStreamReadKeepsEveryValueAcrossReadWindows)
{
	constexpr int COUNT = 1200;
	CDmElement* pRoot = NewElement("DmElement", "root");
	CDmElementArrayRef all(pRoot, "all", true);
	auto fill = [](CDmElement* p, int i)
	{
		const float f = static_cast<float>(i) * 0.75f - 3.0f;
		p->SetValue<int>("i", i * 37 - 5000);
		p->SetValue<float>("f", f);
		p->SetValue<bool>("b", i % 3 == 0);
		p->SetValue<uint8>("u8", static_cast<uint8>(1 + i % 200));
		p->SetValue<uint64>("u64", 0x0102030405060708ull * static_cast<uint64>(i + 1));
		p->SetValue<DmeTime_t>("t", DmeTime_t(i * 11 + 1));
		p->SetValue<Color>("c", Color(i & 255, (i * 3) & 255, (i * 5) & 255, 200));
		p->SetValue<Vec2D<float>>("v2", Vec2D<float>(f, -f));
		p->SetValue<Vec3D<float>>("v3", Vec3D<float>(f, 2.0f * f, -1.0f));
		p->SetValue<Vec4D<float>>("v4", Vec4D<float>(f, 1.0f, 2.0f, 3.0f));
		p->SetValue<QAngle>("qa", QAngle(f, 10.0f, -20.0f));
		CDmArrayRef<float> floats(p, "fa", true);
		CDmArrayRef<int> ints(p, "ia", true);
		CDmArrayRef<Vec3D<float>> vecs(p, "va", true);
		for (int k = 0; k < i % 29; ++k)
		{
			floats.AddToTail(f + static_cast<float>(k));
			ints.AddToTail(i * 1000 + k);
			vecs.AddToTail(Vec3D<float>(static_cast<float>(k), f, static_cast<float>(-k)));
		}
	};
	for (int i = 0; i < COUNT; ++i)
	{
		CDmElement* p = NewElement("DmElement", ("e" + std::to_string(i)).c_str());
		fill(p, i);
		all.AddToTail(p->GetHandle());
	}
	const std::string path = m_Dir + "/windows.dmx";
	ASSERT_TRUE(g_pDmxFileIO->SaveToFile(path.c_str(), nullptr, "binary", "dmx", pRoot));
	struct stat st;
	ASSERT_EQ(::stat(path.c_str(), &st), 0);
	ASSERT_GT(st.st_size, 4 * 65536) << "the file must span several read windows";

	CDmElement* pRead = nullptr;
	ASSERT_NE(g_pDmxFileIO->RestoreFromFile(path.c_str(), nullptr, nullptr, &pRead, CR_COPY_NEW), DMFILEID_INVALID);
	ASSERT_NE(pRead, nullptr);
	ASSERT_NE(pRead, pRoot);
	const CUtlVector<DmElementHandle_t>& read = pRead->FindAttribute("all")->ArrayStorage<DmElementHandle_t>();
	ASSERT_EQ(read.Count(), COUNT);
	for (int i = 0; i < COUNT; ++i)
	{
		const CDmElement* p = g_pDataModel->GetElement(read[i]);
		ASSERT_NE(p, nullptr) << i;
		ASSERT_EQ(std::string(p->GetName()), "e" + std::to_string(i));
		CDmElement* pExpected = NewElement("DmElement", "expected");
		fill(pExpected, i);
		int compared = 0;
		for (const CDmAttribute* pWant = pExpected->FirstAttribute(); pWant; pWant = pWant->NextAttribute())
		{
			// Arrays never appended to are never changed, and so not written.
			if (pExpected->IsNameAttribute(pWant) || pWant->IsFlagSet(FATTRIB_NOT_YET_CHANGED))
				continue;
			const CDmAttribute* pGot = p->FindAttribute(pWant->GetName());
			ASSERT_NE(pGot, nullptr) << i << " " << pWant->GetName();
			ASSERT_EQ(pGot->GetType(), pWant->GetType()) << i << " " << pWant->GetName();
			CUtlBuffer want, got;
			pWant->Serialize(want);
			pGot->Serialize(got);
			ASSERT_EQ(Bytes(got), Bytes(want)) << i << " " << pWant->GetName();
			++compared;
		}
		// Nothing more came back than was written (beside the name).
		ASSERT_EQ(p->AttributeCount(), compared + 1) << i;
	}
}
