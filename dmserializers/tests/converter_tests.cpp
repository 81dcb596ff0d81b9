// The converter program run as its callers run it: an argument vector, exit code and captured output.
#include "convertertestsupport.h"
#include "dmxtestfixture.h"

#include <testsupport/scratchfolder.h>

#include <plinth0/processutils.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
class ConverterTest : public DmxTest
{
protected:
	void SetUp() override
	{
		DmxTest::SetUp();
		m_pScratch = std::make_unique<testsupport::CScratchFolder>("dmxconv");
		m_Dir = m_pScratch->Root();
		ASSERT_FALSE(m_Dir.empty());
	}
	void TearDown() override
	{
		m_pScratch.reset();
		DmxTest::TearDown();
	}
	std::string Path(const char* name) const { return m_Dir + "/" + name; }
	std::unique_ptr<testsupport::CScratchFolder> m_pScratch;
	std::string m_Dir;
};

// A current-version keyvalues2 file with a prefix element, an inline child and an element array.
const char* const s_KeyValues2File = "<!-- dmx encoding keyvalues2 4 format dmx 22 -->\n"
									 "\"$prefix_element$\" { \"note\" \"string\" \"hello\" }\n"
									 "\"DmElement\" {\n"
									 "  \"id\" \"elementid\" \"01000000-0000-0000-0000-000000000000\"\n"
									 "  \"name\" \"string\" \"root\"\n"
									 "  \"count\" \"int\" \"7\"\n"
									 "  \"child\" \"DmElement\" { \"name\" \"string\" \"kid\" \"scale\" \"float\" \"0.5\" }\n"
									 "  \"list\" \"element_array\" [ \"element\" \"01000000-0000-0000-0000-000000000000\" ]\n"
									 "}\n";
} // namespace

TEST_F(ConverterTest, ConvertsBothWaysAndExitsCleanly)
{
	{
		std::ofstream(Path("in.dmx"), std::ios::binary) << s_KeyValues2File;
	}
	struct Step_t
	{
		const char* m_pIn;
		const char* m_pOut;
		const char* m_pEncoding;
	};
	for (const Step_t& step : {Step_t{"in.dmx", "mid.dmx", "binary_seqids"}, Step_t{"mid.dmx", "out.dmx", "keyvalues2"},
			 Step_t{"out.dmx", "mid2.dmx", "binary_seqids"}})
	{
		const ConverterRun_t run =
			RunConverter({"-i", Path(step.m_pIn), "-o", Path(step.m_pOut), "-oe", step.m_pEncoding, "-of", "dmx"});
		ASSERT_TRUE(run.m_bStarted);
		// A crash in static tear-down shows as an abort (128 + 6) after a "pure virtual method called" line.
		EXPECT_EQ(run.m_nExitCode, 0) << step.m_pOut << "\n" << run.m_Output;
		EXPECT_EQ(run.m_Output.find("pure virtual"), std::string::npos) << run.m_Output;
	}
	const std::string binary = ReadAll(Path("mid.dmx"));
	EXPECT_EQ(binary.rfind("<!-- dmx encoding binary_seqids 9 format dmx 22 -->\n", 0), 0u);
	EXPECT_EQ(binary, ReadAll(Path("mid2.dmx")));

	// The text the converter wrote holds the whole graph, the prefix element included.
	const std::string text = ReadAll(Path("out.dmx"));
	CUtlBuffer buf(text.data(), static_cast<int>(text.size()), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
	DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
	ASSERT_TRUE(g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, nullptr, CR_COPY_NEW, &hRoot, 0)) << text;
	const CDmElement* pRoot = g_pDataModel->GetElement(hRoot);
	ASSERT_NE(pRoot, nullptr);
	EXPECT_EQ(pRoot->GetValue<int>("count"), 7);
	const CDmAttribute* pChild = pRoot->FindAttribute("child");
	ASSERT_NE(pChild, nullptr);
	ASSERT_NE(pChild->GetValueElement(), nullptr);
	EXPECT_EQ(pChild->GetValueElement()->GetValue<float>("scale"), 0.5f);
	const CDmAttribute* pList = pRoot->FindAttribute("list");
	ASSERT_NE(pList, nullptr);
	ASSERT_EQ(pList->GetArrayCount(), 1);
	EXPECT_EQ(pList->ArrayStorage<DmElementHandle_t>()[0], hRoot);
	const CDmAttribute* pPrefix = pRoot->FindAttribute("$prefix_attribute$");
	ASSERT_NE(pPrefix, nullptr);
	ASSERT_NE(pPrefix->GetValueElement(), nullptr);
	EXPECT_STREQ(pPrefix->GetValueElement()->GetValue<CUtlSymbolLarge>("note").String(), "hello");
}

TEST_F(ConverterTest, RefusesWhatItCannotDo)
{
	{
		std::ofstream(Path("in.dmx"), std::ios::binary) << s_KeyValues2File;
	}
	struct Case_t
	{
		std::vector<std::string> m_Args;
		int m_nExitCode;
		const char* m_pMessage;
	};
	const std::string in = Path("in.dmx");
	const std::string out = Path("out.dmx");
	const Case_t cases[] = {
		{{"-i", in, "-o", out, "-oe", "binary"}, 1, "usage:"},
		{{"-i", in, "-o", out, "-oe", "binary", "-of", "dmx", "-x"}, 1, "unknown or incomplete option '-x'"},
		{{"-i", in, "-o", out, "-oe", "binary;rm", "-of", "dmx"}, 1, "unknown encoding 'binary;rm'"},
		{{"-i", in, "-ie", "text", "-o", out, "-oe", "binary", "-of", "dmx"}, 1, "unknown encoding 'text'"},
		{{"-i", in, "-o", out, "-oe", "binary", "-of", "nosuchformat"}, 1, "unknown format 'nosuchformat'"},
		{{"-i", Path("missing.dmx"), "-o", out, "-oe", "binary", "-of", "dmx"}, 2, "unable to read"},
		// The input is format dmx 22; the particle format has no update steps that reach it.
		{{"-i", in, "-o", out, "-oe", "binary", "-of", "pcf"}, 3, "cannot update"},
		{{"-i", in, "-o", m_Dir + "/no/such/folder/out.dmx", "-oe", "binary", "-of", "dmx"}, 4, "unable to write"},
		// The same file under another spelling is still the input: it is never overwritten.
		{{"-i", in, "-o", m_Dir + "/./in.dmx", "-oe", "binary", "-of", "dmx"}, 1, "is the input file"},
	};
	for (const Case_t& c : cases)
	{
		const ConverterRun_t run = RunConverter(c.m_Args);
		ASSERT_TRUE(run.m_bStarted);
		EXPECT_EQ(run.m_nExitCode, c.m_nExitCode) << c.m_pMessage << "\n" << run.m_Output;
		EXPECT_NE(run.m_Output.find(c.m_pMessage), std::string::npos) << run.m_Output;
		EXPECT_EQ(run.m_Output.find("pure virtual"), std::string::npos) << run.m_Output;
	}
	EXPECT_NE(::access(out.c_str(), F_OK), 0);
	EXPECT_EQ(ReadAll(in), s_KeyValues2File);
}

TEST_F(ConverterTest, AHeaderlessEncodingTakesTheFormatItsEncodingImports)
{
	const std::string in = Path("in.dmx");
	{
		std::ofstream text(in, std::ios::binary);
		text << "\"block\"\n{\n\t\"size\" \"1 2 3\"\n}\n";
	}
	const ConverterRun_t run =
		RunConverter({"-i", in, "-ie", "keyvalues", "-o", Path("out.dmx"), "-oe", "binary", "-of", "dmx"});
	ASSERT_TRUE(run.m_bStarted);
	// Format dmx version 1 as the keyvalues encoding imports it, never an unknown version: its steps bring it to 22.
	EXPECT_EQ(run.m_nExitCode, 0) << run.m_Output;
	EXPECT_NE(run.m_Output.find("(binary, dmx 22)"), std::string::npos) << run.m_Output;
	EXPECT_EQ(run.m_Output.find("Leaking"), std::string::npos) << run.m_Output;
}

namespace
{
// The program's standard output alone (standard error to a file beside it), as a shell pipe would take it.
std::string RunConverterToPipe(const std::vector<std::string>& args, const std::string& errorFile, int& exitCode)
{
	std::string command = std::string(QUARN_BIN_DIR) + "/rararizedo";
	for (const std::string& arg : args)
		command += " '" + arg + "'";
	command += " 2>'" + errorFile + "' </dev/null";
	std::string out;
	FILE* pipe = popen(command.c_str(), "r");
	if (!pipe)
		return out;
	char chunk[4096];
	for (size_t n; (n = fread(chunk, 1, sizeof(chunk), pipe)) > 0;)
		out.append(chunk, n);
	const int status = pclose(pipe);
	exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	return out;
}
} // namespace

// "-" writes the converted file to standard output, byte for byte what a file would hold; every message goes to
// standard error then.
TEST_F(ConverterTest, AnOutputOfDashIsStandardOutput)
{
	{
		std::ofstream(Path("given.dmx"), std::ios::binary) << s_KeyValues2File;
	}
	// Every element with its id, so that both runs write the same bytes.
	ASSERT_EQ(RunConverter({"-i", Path("given.dmx"), "-o", Path("in.dmx"), "-oe", "keyvalues2", "-of", "dmx"}).m_nExitCode, 0);
	for (const char* encoding : {"keyvalues2", "binary"})
	{
		SCOPED_TRACE(encoding);
		const ConverterRun_t toFile = RunConverter({"-i", Path("in.dmx"), "-o", Path("out.dmx"), "-oe", encoding, "-of", "dmx"});
		ASSERT_EQ(toFile.m_nExitCode, 0) << toFile.m_Output;
		int exitCode = -1;
		const std::string piped =
		    RunConverterToPipe({"-i", Path("in.dmx"), "-o", "-", "-oe", encoding, "-of", "dmx"}, Path("errors.txt"), exitCode);
		EXPECT_EQ(exitCode, 0) << ReadAll(Path("errors.txt"));
		EXPECT_EQ(piped, ReadAll(Path("out.dmx")));
		EXPECT_NE(ReadAll(Path("errors.txt")).find("rararizedo: wrote standard output ("), std::string::npos);
		EXPECT_NE(::access(Path("-").c_str(), F_OK), 0);
	}
}

TEST_F(ConverterTest, HelpListsTheEncodingsAndFormats)
{
	for (const char* help : {"--help", "-h"})
	{
		const ConverterRun_t run = RunConverter({help});
		ASSERT_TRUE(run.m_bStarted);
		EXPECT_EQ(run.m_nExitCode, 0) << run.m_Output;
		EXPECT_EQ(run.m_Output.rfind("usage: rararizedo -i <input>", 0), 0u) << run.m_Output;
		for (int i = 0; i < g_pDmxFileIO->GetEncodingCount(); ++i)
			EXPECT_NE(run.m_Output.find(std::string("\n  ") + g_pDmxFileIO->GetEncodingName(i) + " "), std::string::npos)
			    << g_pDmxFileIO->GetEncodingName(i);
		for (int i = 0; i < g_pDmxFileIO->GetFormatCount(); ++i)
			EXPECT_NE(run.m_Output.find(std::string("\n  ") + g_pDmxFileIO->GetFormatName(i) + " "), std::string::npos)
			    << g_pDmxFileIO->GetFormatName(i);
		EXPECT_NE(run.m_Output.find("-o    the file to write, or - for standard output"), std::string::npos);
	}
	// Without its arguments the program says where the lists are.
	const ConverterRun_t bare = RunConverter({});
	EXPECT_EQ(bare.m_nExitCode, 1);
	EXPECT_NE(bare.m_Output.find("rararizedo --help lists the encodings and formats\n"), std::string::npos);
}
