// Old files brought to the current version by the converter program, compared with the graphs written by hand
// that they must give.
#include "convertertestsupport.h"
#include "maptestfixture.h"

#include <testsupport/scratchfolder.h>

#include <fstream>
#include <memory>

namespace
{
class ConversionTest : public MapUpdateTest
{
protected:
	void SetUp() override
	{
		MapUpdateTest::SetUp();
		m_pScratch = std::make_unique<testsupport::CScratchFolder>("dmxupdate");
		m_Dir = m_pScratch->Root();
		ASSERT_FALSE(m_Dir.empty());
	}
	void TearDown() override
	{
		m_pScratch.reset();
		MapUpdateTest::TearDown();
	}
	std::string Path(const char* name) const { return m_Dir + "/" + name; }
	void Write(const std::string& path, const std::string& bytes) const
	{
		std::ofstream(path, std::ios::binary) << bytes;
	}
	// A converted file read as it is (its header must name the format at its current version).
	static CDmElement* ReadConverted(const std::string& path, const char* format, int version)
	{
		const std::string bytes = ReadAll(path);
		const std::string header = "format " + std::string(format) + " " + std::to_string(version) + " -->";
		EXPECT_NE(bytes.substr(0, bytes.find('\n')).find(header), std::string::npos) << bytes.substr(0, 80);
		const bool bBinary = bytes.rfind("<!-- dmx encoding binary", 0) == 0;
		CUtlBuffer buf(bytes.data(), static_cast<int>(bytes.size()),
			CUtlBuffer::READ_ONLY | (bBinary ? 0 : CUtlBuffer::TEXT_BUFFER));
		DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
		if (!g_pDmxFileIO->Unserialize(buf, nullptr, format, nullptr, nullptr, CR_FORCE_COPY, &hRoot, DMX_READ_AS_IS))
			return nullptr;
		return g_pDataModel->GetElement(hRoot);
	}

	std::unique_ptr<testsupport::CScratchFolder> m_pScratch;
	std::string m_Dir;
};

struct MapFileCase_t
{
	int m_nVersion;
	const char* m_pInput;
	const char* m_pExpected;
};

// One map whose entities every version range touches differently.
const MapFileCase_t s_MapFiles[] = {
	// Version 0 runs all 39 steps. The physics box's flags become keys (step 31) and fold back into flags as a
	// non-prop class (step 33); the scripted sequence's flags become keys (35) and its move mode a name (36).
	{0,
		R"("CMapRootElement" { "gridspacing" "int" "64" "world" "CMapWorld" { "name" "string" "unnamed" "id" "int" "1"
			"children" "element_array" [
				"MapClass" { "name" "string" "old" },
				"CMapEntity" { "id" "int" "2" "entity_properties" "EditGameClassProps" { "classname" "string" "env_sky" "skyname" "string" "sky/day.mat" } },
				"CMapEntity" { "id" "int" "3" "entity_properties" "EditGameClassProps" { "classname" "string" "func_physbox" "spawnflags" "string" "2490368" } },
				"CMapEntity" { "id" "int" "4" "entity_properties" "EditGameClassProps" { "classname" "string" "scripted_sequence" "spawnflags" "string" "4" "m_fMoveTo" "string" "2" } },
				"CMapMesh" { "id" "int" "5" "disableShadows" "bool" "1" "physicsSimplificationError" "float" "9" } ] } })",
		R"("CMapRootElement" { "gridspacing" "float" "64"
			"rootSelectionSet" "CMapSelectionSet" { "name" "string" "RootSelectionSet" }
			"world" "CMapWorld" { "name" "string" "" "nodeID" "int" "1" "mapUsageType" "string" "standard"
			"children" "element_array" [
				"MapNode" { "name" "string" "old" },
				"CMapEntity" { "nodeID" "int" "2" "entity_properties" "EditGameClassProps" { "classname" "string" "env_sky" "skyname" "string" "sky/day.zmat" } },
				"CMapEntity" { "nodeID" "int" "3" "entity_properties" "EditGameClassProps" { "classname" "string" "func_physbox" "spawnflags" "string" "576" } },
				"CMapEntity" { "nodeID" "int" "4" "entity_properties" "EditGameClassProps" { "classname" "string" "scripted_sequence"
					"m_fMoveTo" "string" "eMoveWithGait" "move_to_gait" "string" "eFast" "repeatable" "string" "1" } },
				"CMapMesh" { "nodeID" "int" "5" "disableShadows" "int" "1" "physicsSimplificationError" "float" "3"
					"physicsSimplificationOverride" "bool" "1" } ] } })"},
	// Version 30 runs steps 30 to 39 only: older rewrites (ids, grid spacing, type names, sky names) do not happen.
	{30,
		R"("CMapRootElement" { "gridspacing" "int" "64" "world" "CMapWorld" { "id" "int" "1"
			"children" "element_array" [
				"MapClass" { "name" "string" "old" },
				"CMapEntity" { "entity_properties" "EditGameClassProps" { "classname" "string" "env_sky" "skyname" "string" "sky/day.mat" } },
				"CMapEntity" { "entity_properties" "EditGameClassProps" { "classname" "string" "func_physbox" "spawnflags" "string" "2490368" } },
				"CMapMesh" { "disableShadows" "bool" "1" "physicsSimplificationError" "float" "9" } ] } })",
		R"("CMapRootElement" { "gridspacing" "int" "64" "world" "CMapWorld" { "id" "int" "1"
			"children" "element_array" [
				"MapClass" { "name" "string" "old" },
				"CMapEntity" { "entity_properties" "EditGameClassProps" { "classname" "string" "env_sky" "skyname" "string" "sky/day.mat" } },
				"CMapEntity" { "entity_properties" "EditGameClassProps" { "classname" "string" "func_physbox" "spawnflags" "string" "576" } },
				"CMapMesh" { "disableShadows" "int" "1" "physicsSimplificationError" "float" "9" } ] } })"},
	// The current version runs no step.
	{40,
		R"("CMapRootElement" { "gridspacing" "int" "64" "world" "CMapWorld" { "id" "int" "1" "children" "element_array" [
				"MapClass" { }, "CMapMesh" { "disableShadows" "bool" "1" } ] } })",
		R"("CMapRootElement" { "gridspacing" "int" "64" "world" "CMapWorld" { "id" "int" "1" "children" "element_array" [
				"MapClass" { }, "CMapMesh" { "disableShadows" "bool" "1" } ] } })"},
};
} // namespace

TEST_F(ConversionTest, MapFilesReachTheCurrentVersion)
{
	for (const MapFileCase_t& c : s_MapFiles)
	{
		SCOPED_TRACE("zmap " + std::to_string(c.m_nVersion));
		const std::string in = Path("old.zmap");
		const std::string out = Path("new.zmap");
		Write(in, "<!-- dmx encoding keyvalues2 4 format zmap " + std::to_string(c.m_nVersion) + " -->\n" + c.m_pInput);
		for (const char* encoding : {"keyvalues2", "binary"})
		{
			const ConverterRun_t run = RunConverter({"-i", in, "-ie", "keyvalues2", "-o", out, "-oe", encoding, "-of", "zmap"});
			ASSERT_TRUE(run.m_bStarted);
			ASSERT_EQ(run.m_nExitCode, 0) << run.m_Output;
			CDmElement* pConverted = ReadConverted(out, "zmap", 40);
			ASSERT_NE(pConverted, nullptr) << ReadAll(out);
			CDmElement* pExpected = ReadBody(c.m_pExpected, 40);
			ASSERT_NE(pExpected, nullptr);
			EXPECT_EQ(DumpElementGraph(pConverted), DumpElementGraph(pExpected)) << encoding;
		}
	}
}

TEST_F(ConversionTest, ALegacyFilePassesTheNineUpdatersThenTheDmxSteps)
{
	// A binary file of the oldest encoding under a legacy header: a camera and a time frame in seconds.
	ByteBuilder body;
	body.I32(3);
	body.Str("DmElement").Str("root").Id(1);
	body.Str("DmeCamera").Str("cam").Id(2);
	body.Str("DmeTimeFrame").Str("frame").Id(3);
	body.I32(2).Str("camera").U8(AT_ELEMENT).I32(1).Str("frame").U8(AT_ELEMENT).I32(2);
	body.I32(1).Str("toneMapScale").U8(AT_FLOAT).F32(2.0f);
	body.I32(3).Str("start").U8(AT_FLOAT).F32(1.5f).Str("duration").U8(AT_FLOAT).F32(2.0f).Str("offset").U8(AT_FLOAT).F32(0.0f);
	const std::string in = Path("take.dmx");
	Write(in, std::string("<!-- DMXVersion krt_v1 -->\n") + std::string(1, '\0') + body.m_Bytes);

	const std::string out = Path("take22.dmx");
	const ConverterRun_t run = RunConverter({"-i", in, "-ie", "binary", "-o", out, "-oe", "keyvalues2", "-of", "dmx"});
	ASSERT_TRUE(run.m_bStarted);
	ASSERT_EQ(run.m_nExitCode, 0) << run.m_Output;
	CDmElement* pConverted = ReadConverted(out, "dmx", 22);
	ASSERT_NE(pConverted, nullptr) << ReadAll(out);
	// The time frame's seconds became ticks (legacy version 1) and then times (dmx step 1); the camera's tone-map
	// scale moved to its bloom scale (legacy version 4).
	CDmElement* pExpected = ReadBody(R"("DmElement" { "name" "string" "root"
		"camera" "DmeCamera" { "name" "string" "cam" "toneMapScale" "float" "1" "bloomScale" "float" "2" }
		"frame" "DmeTimeFrame" { "name" "string" "frame" "start" "time" "1.5" "duration" "time" "2" "offset" "time" "0" } })",
		22, "dmx");
	ASSERT_NE(pExpected, nullptr);
	EXPECT_EQ(DumpElementGraph(pConverted), DumpElementGraph(pExpected));

	// A legacy file becomes "dmx" only.
	const ConverterRun_t other = RunConverter({"-i", in, "-ie", "binary", "-o", out, "-oe", "binary", "-of", "pcf"});
	EXPECT_EQ(other.m_nExitCode, 3) << other.m_Output;
}

TEST_F(ConversionTest, AFailingStepStopsTheProgramNamingTheInputAndTheStep)
{
	// A combination operator without its control lists cannot be brought past step 3.
	const std::string in = Path("broken.dmx");
	Write(in, "<!-- dmx encoding keyvalues2 4 format dmx 3 -->\n\"DmeCombinationOperator\" { }\n");
	const std::string out = Path("fixed.dmx");
	const ConverterRun_t run = RunConverter({"-i", in, "-ie", "keyvalues2", "-o", out, "-oe", "binary", "-of", "dmx"});
	ASSERT_TRUE(run.m_bStarted);
	EXPECT_EQ(run.m_nExitCode, 3) << run.m_Output;
	EXPECT_NE(run.m_Output.find(in), std::string::npos) << run.m_Output;
	EXPECT_NE(run.m_Output.find("update step 3 of format dmx"), std::string::npos) << run.m_Output;
	EXPECT_EQ(ReadAll(out), "");
}
