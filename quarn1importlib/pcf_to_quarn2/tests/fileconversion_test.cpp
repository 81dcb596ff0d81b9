// Whole old particle files: output names, the two passes, skips, children and references, and when a file counts as
// imported.
#include "pcftestenv.h"

#include <datamodel/dmxfileio.h>
#include <keyvalues3/kv3file.h>
#include <p4lib/ip4.h>
#include <p4lib/p4file.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include <cstdio>
#include <limits>
#include <sys/stat.h>

namespace
{
struct FileNameCase_t
{
	const char* m_pszRaw;
	const char* m_pszExpected;
};
} // namespace

TEST(ParticleSystemFileName, LettersDigitsAndRuns)
{
	const FileNameCase_t cases[] = {{"Fire Ball (big)!", "fire_ball_big_"},
	                                {"__x__", "_x_"},
	                                {"Smoke_01", "smoke_01"},
	                                {"a - b", "a_b"},
	                                {"", ""}};
	for (const FileNameCase_t& c : cases)
		EXPECT_EQ(MakeParticleSystemFileName(c.m_pszRaw), c.m_pszExpected) << c.m_pszRaw;
}

class ParticleFileConversion : public PcfTest
{
protected:
	void SetUp() override
	{
		PcfTest::SetUp();
		m_pRoot = NewElement("DmElement", "root");
		m_pScratch->MakeDir("game/mod/particles");
		m_OldPath = P("game/mod/particles/test.pcf");
		m_ExportRoot = P("export/content/mod");
	}

	CDmElement* System(const char* name)
	{
		CDmElement* definition = NewElement("DmeParticleSystemDefinition", name);
		Append(m_pRoot, "particleSystemDefinitions", definition);
		return definition;
	}

	void Save()
	{
		if (m_bSaved)
			return;
		m_bSaved = true;
		ASSERT_TRUE(g_pDmxFileIO->SaveToFile(m_OldPath.c_str(), nullptr, "keyvalues2", "pcf", m_pRoot));
		// The conversion reads the file, not these elements.
		m_pRoot->DestroyElementTree();
		m_pRoot = nullptr;
	}

	bool Import(const char* filter = nullptr, char* out = nullptr, int outSize = 0)
	{
		Save();
		m_Result = PcfImportResult_t();
		return ImportPCFFile(m_OldPath.c_str(), m_ExportRoot.c_str(), filter, out, outSize, AddParticleRemapEntry,
		                     &m_Result);
	}

	std::string Output(const char* fileName) const
	{
		const std::string stem = m_OldPath.substr(m_OldPath.find_last_of('/') + 1);
		return m_ExportRoot + "/particles/" + stem.substr(0, stem.find('.')) + "/" + fileName + ".zpcf";
	}

	// The written file, loaded back.
	bool LoadOutput(const char* fileName, KeyValues3& out, KV3FileInfo_t* info = nullptr)
	{
		const std::string text = implibtest::ReadAllText(Output(fileName));
		CUtlString error;
		return LoadKV3(&out, &error, text.data(), int(text.size()), "", info);
	}

	std::string Lookup(const char* oldName)
	{
		char found[PARTICLE_PATH_SIZE] = {};
		if (!NameRemapTable_LookupParticleSystem(GetParticleImportPaths().m_szRemapContext, "zpcf", oldName, found,
		                                         sizeof(found)))
			return "<missing>";
		return found;
	}

	CDmElement* m_pRoot = nullptr;
	std::string m_OldPath;
	std::string m_ExportRoot;
	PcfImportResult_t m_Result;
	bool m_bSaved = false;
};

TEST_F(ParticleFileConversion, WritesOneZpcf63FilePerSystem)
{
	CDmElement* fire = System("Fire Ball (big)!");
	fire->SetValue("max_particles", 32);
	Append(fire, "operators", Operator("Movement Basic", "Movement Basic"));
	System("__x__");
	ASSERT_TRUE(Import());
	EXPECT_EQ(m_Result.m_nWritten, 2);

	KeyValues3 loaded;
	KV3FileInfo_t info;
	ASSERT_TRUE(LoadOutput("fire_ball_big_", loaded, &info));
	EXPECT_STREQ(info.m_szFormatName, "zpcf63");
	EXPECT_FALSE(info.m_bBinary);
	EXPECT_STREQ(loaded.GetMemberString("_class"), "CParticleSystemDefinition");
	EXPECT_EQ(loaded.GetMemberInt("m_nMaxParticles"), 32);
	ASSERT_NE(loaded.FindMemberNoHint("m_bShouldHitboxesFallbackToRenderBounds"), nullptr);
	KeyValues3* operators = loaded.FindMemberNoHint("m_Operators");
	ASSERT_NE(operators, nullptr);
	ASSERT_EQ(operators->GetArrayElementCount(), 1);
	EXPECT_STREQ(operators->GetArrayElement(0)->GetMemberString("_class"), "C_OP_BasicMovement");
	EXPECT_TRUE(implibtest::PathExists(Output("_x_")));

	EXPECT_EQ(Lookup("Fire Ball (big)!"), "particles/test/fire_ball_big_.zpcf");
	EXPECT_EQ(Lookup("__x__"), "particles/test/_x_.zpcf");
}

TEST_F(ParticleFileConversion, SkipsBlacklistedAndReplacedSystems)
{
	System("banned");
	System("replaced")->SetValue("reference replacement definition", "other");
	System("kept");
	AddBlacklistedParticleSystem("BANNED");
	testsupport::CLogCapture log;
	ASSERT_TRUE(Import());
	EXPECT_EQ(m_Result.m_nWritten, 1);
	EXPECT_EQ(m_Result.m_nSkipped, 2);
	size_t blacklisted = 0;
	for (size_t at = 0; (at = log.All().find("Skipping blacklisted particle system banned\n", at)) != std::string::npos;
	     ++at)
		++blacklisted;
	EXPECT_EQ(blacklisted, 2u) << "once in each pass";
	EXPECT_TRUE(log.Has("Skipping particle system replaced because it has a reference replacement definition 'other'"));
	EXPECT_FALSE(implibtest::PathExists(Output("banned")));
	EXPECT_FALSE(implibtest::PathExists(Output("replaced")));
	EXPECT_EQ(Lookup("replaced"), "<missing>");
	EXPECT_EQ(Lookup("banned"), "<missing>");
}

TEST_F(ParticleFileConversion, FileWithoutDefinitionsCountsAsImported)
{
	m_pRoot->SetValue("something", 1);
	EXPECT_TRUE(Import());
	EXPECT_EQ(m_Result.m_nWritten, 0);
}

TEST_F(ParticleFileConversion, FilterWithoutMatchLeavesTheBufferAlone)
{
	System("a");
	char out[64] = "untouched";
	EXPECT_TRUE(Import("b", out, sizeof(out)));
	EXPECT_STREQ(out, "untouched");
	EXPECT_FALSE(implibtest::PathExists(Output("a")));
	// With a match the buffer gets that system's output path, cut to its size.
	char path[PARTICLE_PATH_SIZE] = {};
	EXPECT_TRUE(Import("A", path, sizeof(path)));
	EXPECT_EQ(std::string(path), Output("a"));
	char shortBuffer[8] = {};
	EXPECT_TRUE(Import("a", shortBuffer, sizeof(shortBuffer)));
	EXPECT_EQ(std::string(shortBuffer), Output("a").substr(0, 7));
}

TEST_F(ParticleFileConversion, UnreadableFileFails)
{
	MakeFile("game/mod/particles/broken.pcf", "not a dmx file");
	testsupport::CLogCapture log;
	EXPECT_FALSE(ImportPCFFile(P("game/mod/particles/broken.pcf").c_str(), m_ExportRoot.c_str(), nullptr, nullptr, 0,
	                           AddParticleRemapEntry));
	EXPECT_TRUE(log.Has("WARNING: Encountered an error reading file \""));
}

TEST_F(ParticleFileConversion, ChildrenFallbackAndCircularReferences)
{
	CDmElement* parent = System("parent");
	CDmElement* child = System("child");
	CDmElement* entry = NewElement("DmElement", "child");
	entry->SetValue("child", child->GetHandle());
	entry->SetValue("delay", 0.5f);
	Append(parent, "children", entry);
	CDmElement* self = NewElement("DmElement", "parent");
	self->SetValue("child", parent->GetHandle());
	Append(parent, "children", self);
	CDmElement* invalid = NewElement("DmElement", "");
	invalid->RemoveAttribute("name");
	Append(parent, "children", invalid);
	parent->SetValue("fallback replacement definition", "parent");
	parent->SetValue("low violence definition", "child");

	testsupport::CLogCapture log;
	ASSERT_TRUE(Import());
	KeyValues3 loaded;
	ASSERT_TRUE(LoadOutput("parent", loaded));
	KeyValues3* children = loaded.FindMemberNoHint("m_Children");
	ASSERT_NE(children, nullptr);
	ASSERT_EQ(children->GetArrayElementCount(), 3);
	KeyValues3* first = children->GetArrayElement(0);
	EXPECT_STREQ(first->GetMemberString("_class"), "ParticleChildrenInfo_t");
	EXPECT_STREQ(first->GetMemberString("m_ChildRef"), "particles/test/child.zpcf");
	EXPECT_DOUBLE_EQ(first->GetMemberDouble("m_flDelay"), 0.5);
	// The entry that names the system itself gets no reference.
	EXPECT_EQ(children->GetArrayElement(1)->FindMemberNoHint("m_ChildRef"), nullptr);
	EXPECT_TRUE(AnyWarning("ImportChildren! WARNING! Circular particle dependency found! particles/test/parent.zpcf"));
	EXPECT_TRUE(log.Has("WARNING: Invalid child or attr for child 2 of parent\n"));

	EXPECT_STREQ(loaded.GetMemberString("m_hFallback", "<none>"), "");
	EXPECT_TRUE(AnyWarning("ImportFallback! WARNING! Circular particle dependency found! particles/test/parent.zpcf"));
	EXPECT_STREQ(loaded.GetMemberString("m_hLowViolenceDef"), "particles/test/child.zpcf");
}

TEST_F(ParticleFileConversion, ToolsOnlySystemIsSkippedForItsReason)
{
	System("tools")->SetValue("load in tools only", true);
	testsupport::CLogCapture log;
	EXPECT_TRUE(Import());
	EXPECT_EQ(m_Result.m_nSkipped, 1);
	EXPECT_TRUE(log.Has("Skipping import of tools only particle system"));
	EXPECT_FALSE(implibtest::PathExists(Output("tools")));
}

// A file whose systems would land outside EXPORT_CONTENT is not imported, and the system is named.
TEST_F(ParticleFileConversion, OutputOutsideExportContentFailsTheFile)
{
	System("lost");
	m_ExportRoot = P("elsewhere");
	EXPECT_FALSE(Import());
	ASSERT_EQ(m_Result.m_FailedSystems.size(), 1u);
	EXPECT_EQ(m_Result.m_FailedSystems[0], "lost");
	EXPECT_TRUE(AnyWarning("Particle system 'lost' of '"));
}

// The conversion's paths have a fixed room: a file whose output folder (or old path, or export root) would not fit
// fails, naming the file, instead of being written into a folder whose name was cut; the remap pass adds nothing.
TEST_F(ParticleFileConversion, PathsTooLongForTheRecordFailTheFile)
{
	System("deep");
	const std::string deep = "game/mod/particles/" + std::string(120, 'a') + "/" + std::string(120, 'b');
	m_pScratch->MakeDir(deep);
	m_OldPath = P(deep + "/test.pcf");
	ASSERT_GE(m_ExportRoot.size() + deep.size(), size_t(PARTICLE_PATH_SIZE));
	EXPECT_FALSE(Import());
	EXPECT_EQ(m_Result.m_nWritten, 0);
	EXPECT_TRUE(AnyWarning("ERROR: The paths of particle file '"));
	EXPECT_FALSE(implibtest::PathExists(P("export/content/mod/particles")));
	std::vector<ParticleReplacementRecord_t> records;
	ImportPCFFileToRemapTable(m_OldPath.c_str(), m_ExportRoot.c_str(), records, AddParticleRemapEntry);
	EXPECT_EQ(Lookup("deep"), "<missing>");
}

// An unwritable output fails the file, and nothing is opened for add in the depot.
TEST_F(ParticleFileConversion, UnwrittenSystemFailsTheFileAndIsNotAdded)
{
	IP4* depot = implibtest::DepotClient();
	ASSERT_NE(depot, nullptr);
	MakeFile(".depot_local.txt", "");
	ASSERT_TRUE(depot->SetLocalDepotRoot(m_Root.c_str()));
	g_pP4 = depot;
	System("blocked");
	System("fine");
	m_pScratch->MakeDir("export/content/mod/particles/test/blocked.zpcf"); // a folder where the file should go
	EXPECT_FALSE(Import());
	EXPECT_EQ(m_Result.m_FailedSystems, std::vector<std::string>{"blocked"});
	EXPECT_EQ(m_Result.m_nWritten, 1);
	EXPECT_TRUE(AnyWarning("WARNING: Failed to save file '"));
	EXPECT_EQ(depot->GetOpenedAction(Output("fine").c_str()), P4_ACTION_ADD);
	EXPECT_NE(depot->GetOpenedAction(Output("blocked").c_str()), P4_ACTION_ADD);
	depot->SetLocalDepotRoot(nullptr);
	g_pP4 = nullptr;
}

TEST_F(ParticleFileConversion, SystemsSharingAnOutputAreNamed)
{
	System("Spark Big");
	System("spark-big");
	EXPECT_TRUE(Import());
	EXPECT_TRUE(AnyWarning("Particle systems 'Spark Big' and 'spark-big'"));
	EXPECT_EQ(m_Result.m_nWritten, 2);
}

TEST_F(ParticleFileConversion, RemapPassListsEverySystemAndItsReplacement)
{
	System("plain");
	System("old")->SetValue("reference replacement definition", "plain");
	Save();
	std::vector<ParticleReplacementRecord_t> records;
	ImportPCFFileToRemapTable(m_OldPath.c_str(), m_ExportRoot.c_str(), records, AddParticleRemapEntry);
	ASSERT_EQ(records.size(), 1u);
	EXPECT_EQ(records[0].m_NewResourceName, "particles/test/old.zpcf");
	EXPECT_EQ(records[0].m_OldName, "old");
	EXPECT_EQ(records[0].m_ReplacementName, "plain");
	EXPECT_EQ(Lookup("old"), "particles/test/old.zpcf");
	EXPECT_EQ(Lookup("plain"), "particles/test/plain.zpcf");
	EXPECT_FALSE(implibtest::PathExists(Output("plain")));
}

// The sample mod's particle file (keyvalues2, "pcf" version 1, read through the DMX converter): every system is
// written; the settings of operators without owner rows are dropped and counted.
TEST_F(ParticleFileConversion, SampleFileConvertsEverySystem)
{
	m_pRoot->DestroyElementTree();
	m_pRoot = nullptr;
	const std::string sample = std::string(QUARN_TEST_SOURCE_DIR) + "/../../../samples/quarn1/game/quarn1mod/particles/sparks.pcf";
	m_OldPath = P("game/mod/particles/sparks.pcf");
	MakeFile("game/mod/particles/sparks.pcf", implibtest::ReadAllText(sample));
	ResetParticleConversionCounts();
	ASSERT_TRUE(ImportPCFFile(m_OldPath.c_str(), m_ExportRoot.c_str(), nullptr, nullptr, 0, AddParticleRemapEntry,
	                          &m_Result));
	EXPECT_EQ(m_Result.m_nWritten, 2);
	const ParticleConversionCounts_t& counts = GetParticleConversionCounts();
	EXPECT_EQ(counts.m_nSystemsWritten, 2);
	EXPECT_EQ(counts.m_nOperatorsConverted, 6);
	EXPECT_EQ(counts.m_nOperatorsDropped, 0);
	RecordProperty("settings_converted", counts.m_nSettingsConverted);
	RecordProperty("settings_dropped", counts.m_nSettingsDropped);
	std::printf("sample: %d settings converted, %d dropped\n", counts.m_nSettingsConverted, counts.m_nSettingsDropped);
	EXPECT_GT(counts.m_nSettingsDropped, 0);
	KeyValues3 small;
	ASSERT_TRUE(LoadOutput("sparks_small", small));
	KeyValues3* children = small.FindMemberNoHint("m_Children");
	ASSERT_NE(children, nullptr);
	ASSERT_EQ(children->GetArrayElementCount(), 1);
	EXPECT_STREQ(children->GetArrayElement(0)->GetMemberString("m_ChildRef"), "particles/sparks/sparks_glow.zpcf");
	KeyValues3* initializers = small.FindMemberNoHint("m_Initializers");
	ASSERT_NE(initializers, nullptr);
	EXPECT_DOUBLE_EQ(initializers->GetArrayElement(0)->GetMemberDouble("m_flAlphaRandExponent"), 0.5);
}

// For a mod named like "orra" a sleep time below 2 seconds becomes 2; larger ones stay, absent ones stay absent. A
// damaged file's NaN is no number and gets the floor too.
TEST_F(ParticleFileConversion, OrraSleepTimeHasAFloor)
{
	SetQuarn2ModName("orramod");
	System("short")->SetValue("time to sleep when not drawn", 0.5f);
	System("long")->SetValue("time to sleep when not drawn", 3.0f);
	System("nan")->SetValue("time to sleep when not drawn", std::numeric_limits<float>::quiet_NaN());
	System("none");
	ASSERT_TRUE(Import());
	const std::pair<const char*, double> cases[] = {{"short", 2.0}, {"long", 3.0}, {"nan", 2.0}};
	for (const auto& [name, expected] : cases)
	{
		KeyValues3 loaded;
		ASSERT_TRUE(LoadOutput(name, loaded));
		EXPECT_DOUBLE_EQ(loaded.GetMemberDouble("m_flNoDrawTimeToGoToSleep"), expected) << name;
	}
	KeyValues3 none;
	ASSERT_TRUE(LoadOutput("none", none));
	EXPECT_EQ(none.FindMemberNoHint("m_flNoDrawTimeToGoToSleep"), nullptr);
}

// Names from an old particle file may hold control characters: every message shows them escaped, so that no name can
// drive the terminal or split a log line, while the remap table and the written files keep the names' own bytes.
TEST_F(ParticleFileConversion, ControlCharactersOfNamesAreShownEscaped)
{
	SetVerbose(true);
	CDmElement* title = System("title\x1b]0;pwned\x07");
	title->SetValue("no such \x1b[2J setting", 1);
	Append(title, "operators", Operator("op\x1b[2J", "no such\nfunction"));
	System("two\nlines");
	System("two lines"); // written to the same file as the one above
	System("banned\x1b[2J");
	AddBlacklistedParticleSystem("banned\x1b[2J");
	System("replaced\r")->SetValue("reference replacement definition", "other\x1b");

	testsupport::CLogCapture log;
	EXPECT_TRUE(Import());
	std::string shown = log.All();
	for (const std::string& warning : GetParticleImportWarnings())
		shown += warning;
	for (const char* raw : {"\x1b", "\x07", "\r", "\nlines", "\nfunction"})
		EXPECT_EQ(shown.find(raw), std::string::npos) << testing::PrintToString(raw) << " in\n" << shown;

	EXPECT_TRUE(log.Has("Skipping blacklisted particle system banned\\x1b[2J\n")) << shown;
	EXPECT_TRUE(log.Has("Skipping particle system replaced\\r because it has a reference replacement definition "
	                    "'other\\x1b'"))
	    << shown;
	EXPECT_TRUE(log.Has("Importing function 'no such\\nfunction'")) << shown;
	EXPECT_TRUE(AnyWarning("Particle systems 'two\\nlines' and 'two lines' of ")) << shown;
	EXPECT_TRUE(AnyWarning("element DmElement 'op\\x1b[2J' - cannot find corresponding 'functionName' name "
	                       "'no such\\nfunction'"))
	    << shown;
	EXPECT_TRUE(AnyWarning("attribute named 'no such \\x1b[2J setting' from element 'title\\x1b]0;pwned\\x07'"))
	    << shown;

	const std::string titleFile = MakeParticleSystemFileName("title\x1b]0;pwned\x07");
	EXPECT_EQ(Lookup("title\x1b]0;pwned\x07"), "particles/test/" + titleFile + ".zpcf");
	EXPECT_EQ(Lookup("two\nlines"), "particles/test/two_lines.zpcf");
	EXPECT_TRUE(implibtest::PathExists(Output(titleFile.c_str())));
}

// A child entry without a child element keeps or re-points its own name; a child element that is no system of the
// remap table is named in an error and its entry keeps its name.
TEST_F(ParticleFileConversion, ChildEntriesWithoutAKnownChild)
{
	// Written by hand: the writer leaves out a "child" attribute that was created but never set.
	MakeFile("game/mod/particles/test.pcf", R"(<!-- dmx encoding keyvalues2 4 format pcf 2 -->
"DmElement"
{
	"id" "elementid" "28071138-15c3-44cf-a9f1-8a3126e15aea"
	"name" "string" "root"
	"particleSystemDefinitions" "element_array"
	[
		"DmeParticleSystemDefinition"
		{
			"id" "elementid" "d966817e-c93e-4362-a539-0f4f738f6700"
			"name" "string" "Parent"
			"children" "element_array"
			[
				"DmElement"
				{
					"id" "elementid" "50f55ce1-9167-4a95-8cd5-033648dd7b5c"
					"name" "string" "Sparks"
					"child" "element" ""
				},
				"DmElement"
				{
					"id" "elementid" "ea6fae6d-ee81-4983-9556-0bd4b691ebc3"
					"name" "string" "Smoke Trail"
					"child" "element" ""
				},
				"DmElement"
				{
					"id" "elementid" "763d5a7c-b462-4e05-9707-ee22acc6e60f"
					"name" "string" "Orphan Entry"
					"child" "DmeParticleSystemDefinition"
					{
						"id" "elementid" "83db6512-211d-4eb0-9c23-3685ebbf18b0"
						"name" "string" "orphan"
					}
				}
			]
		},
		"DmeParticleSystemDefinition"
		{
			"id" "elementid" "e7a5af0e-9618-4ea9-a135-b5b803a1ceaa"
			"name" "string" "Sparks"
		}
	]
}
)");
	m_bSaved = true;
	m_pRoot->DestroyElementTree();
	m_pRoot = nullptr;

	ASSERT_TRUE(Import());
	KeyValues3 loaded;
	ASSERT_TRUE(LoadOutput("parent", loaded));
	KeyValues3* children = loaded.FindMemberNoHint("m_Children");
	ASSERT_NE(children, nullptr);
	ASSERT_EQ(children->GetArrayElementCount(), 3);
	const char* const expected[] = {"particles/test/sparks.zpcf", "smoke trail", "orphan entry"};
	for (int i = 0; i < 3; ++i)
		EXPECT_STREQ(children->GetArrayElement(i)->GetMemberString("m_ChildRef", "<none>"), expected[i]) << i;
	EXPECT_EQ(CountWarnings("ERROR: unable to find quarn 2 name for system parent. Run importer with "
	                        "-rebuildparticleremaptable.\n"),
	          1);
	EXPECT_EQ(CountWarnings("Invalid child"), 0);
}

namespace pcfchainfiles
{
// Element counts of each system's data-model file, taken by the remap callback as the first pass names the system.
std::vector<int> s_FileElementCounts;
std::string s_ExportRoot;

void CountFileElements(const char* oldName, const char* newResourceName)
{
	AddParticleRemapEntry(oldName, newResourceName);
	const DmFileHandle_t file = g_pDataModel->FindFileId((s_ExportRoot + "/" + newResourceName).c_str());
	s_FileElementCounts.push_back(file == DMFILEID_INVALID ? -1 : g_pDataModel->GetFileElementCount(file));
}
} // namespace pcfchainfiles

class ParticleFileChildLine : public ParticleFileConversion
{
protected:
	static constexpr int kSystems = 30;

	// Systems 0 .. n-1, each but the last with one child entry naming the next; listed last to first when reversed.
	void BuildLine(bool reversed)
	{
		std::vector<CDmElement*> systems;
		for (int s = 0; s < kSystems; ++s)
			systems.push_back(NewElement("DmeParticleSystemDefinition", ("line " + std::to_string(s)).c_str()));
		for (int s = 0; s + 1 < kSystems; ++s)
		{
			CDmElement* entry = NewElement("DmElement", systems[size_t(s + 1)]->GetName());
			entry->SetValue("child", systems[size_t(s + 1)]->GetHandle());
			entry->SetValue("delay", 0.25f);
			Append(systems[size_t(s)], "children", entry);
		}
		for (int s = 0; s < kSystems; ++s)
			Append(m_pRoot, "particleSystemDefinitions", systems[size_t(reversed ? kSystems - 1 - s : s)]);
	}
};

// Converting a system copies what its own conversion reads, not the systems its child entries name: the copies of a
// line of children made the elements created grow with the square of the line's length.
TEST_F(ParticleFileChildLine, ConvertingALineOfChildrenCopiesEachSystemOnce)
{
	BuildLine(false);
	Save();
	std::vector<ParticleSystemSummary_t> summaries;
	const int beforeRead = g_pDataModel->GetElementsCreatedCount();
	ASSERT_TRUE(ListParticleSystems(m_OldPath.c_str(), summaries));
	const int fileElements = g_pDataModel->GetElementsCreatedCount() - beforeRead;
	ASSERT_EQ(summaries.size(), size_t(kSystems));

	const int beforeImport = g_pDataModel->GetElementsCreatedCount();
	ASSERT_TRUE(Import());
	const int created = g_pDataModel->GetElementsCreatedCount() - beforeImport;
	EXPECT_EQ(m_Result.m_nWritten, kSystems);
	// The read of the file, then at most one copy of each of its elements.
	EXPECT_LE(created, 2 * fileElements);

	// The outputs still name each child.
	for (int s = 0; s + 1 < kSystems; ++s)
	{
		KeyValues3 loaded;
		const std::string name = "line_" + std::to_string(s);
		ASSERT_TRUE(LoadOutput(name.c_str(), loaded)) << name;
		KeyValues3* children = loaded.FindMemberNoHint("m_Children");
		ASSERT_NE(children, nullptr) << name;
		ASSERT_EQ(children->GetArrayElementCount(), 1) << name;
		EXPECT_EQ(std::string(children->GetArrayElement(0)->GetMemberString("m_ChildRef", "<none>")),
		          "particles/test/line_" + std::to_string(s + 1) + ".zpcf");
		EXPECT_DOUBLE_EQ(children->GetArrayElement(0)->GetMemberDouble("m_flDelay"), 0.25);
	}
}

// Each system's data-model file takes the system and its own elements; the other systems of the file that its
// children reach are left to their own turn, in either order of the list.
TEST_F(ParticleFileChildLine, EachSystemFileHoldsItsOwnElements)
{
	for (const bool reversed : {false, true})
	{
		SCOPED_TRACE(reversed ? "children listed first" : "parents listed first");
		if (!m_pRoot)
		{
			m_bSaved = false;
			m_pRoot = NewElement("DmElement", "root");
		}
		BuildLine(reversed);
		Save();
		pcfchainfiles::s_FileElementCounts.clear();
		pcfchainfiles::s_ExportRoot = m_ExportRoot;
		ASSERT_TRUE(ImportPCFFile(m_OldPath.c_str(), m_ExportRoot.c_str(), nullptr, nullptr, 0,
		                          pcfchainfiles::CountFileElements, nullptr));
		ASSERT_EQ(pcfchainfiles::s_FileElementCounts.size(), size_t(kSystems));
		for (int i = 0; i < kSystems; ++i)
		{
			// The system and its one child entry; the last of the line has no entry.
			const int line = reversed ? kSystems - 1 - i : i;
			EXPECT_EQ(pcfchainfiles::s_FileElementCounts[size_t(i)], line + 1 < kSystems ? 2 : 1) << "system " << line;
		}
	}
}
