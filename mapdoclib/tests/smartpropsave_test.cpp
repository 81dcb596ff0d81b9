// Smart props through the map file: evaluated by one procedural pass, saved as keyvalues2 equal to a stored file
// (whether the pass ran its jobs in parallel or not), and loaded back locked or after a version change showing the
// stored parts without taking the definition's new output.
#include "smartproptestsupport.h"

#include <mapdoclib/document/buildnumber.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/document/proceduraljobs.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
std::string SmartPropSaveReadText(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// The fixture definition changed after the save: a new content version and other parts.
const char kSmartPropSaveChangedDefinition[] = R"(<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->
{
	m_nContentVersion = %d
	m_Children = [ { _class = "CSmartPropElement_Model" m_nElementID = 7 m_sModelName = "models/props/sign.zmdl" } ]
})";

std::string SmartPropSaveChanged(int version)
{
	char text[1024];
	std::snprintf(text, sizeof(text), kSmartPropSaveChangedDefinition, version);
	return text;
}

} // namespace

class SmartPropSaveTest : public SmartPropDocTest
{
protected:
	void TearDown() override
	{
		SetParallelProceduralJobsOverride(-1);
		SmartPropDocTest::TearDown();
	}
	static void SmartPropSaveCountIds(CMapRootElement* root, void*) { AssignCountingIds(root); }

	// Two smart props (two jobs, so a parallel pass really spreads them), evaluated by one pass and saved; answers
	// the saved text.
	std::string BuildEvaluateAndSave(const char* fileName, bool lockFirst)
	{
		// Each save starts from the same reference ids and the fixture definition as it is on disk.
		m_nNextReferenceId = 0x1000;
		m_Files.m_Memory.clear();
		UseFreshDefinitionLibrary();
		CMapDoc* doc = NewDocument(fileName);
		doc->GetWorld()->SetRandomSeed(1);
		CMapSmartProp* crates = AddSmartProp("crates", "smartprops/crates.zsmart");
		CMapSmartProp* more = AddSmartProp("more", "smartprops/crates.zsmart");
		EXPECT_TRUE(crates && more);
		if (!crates || !more)
			return "";
		crates->SetRandomSeed(2);
		more->SetRandomSeed(3);
		crates->SetOrigin(Vector(64, 0, 0));
		more->SetOrigin(Vector(-64, 32, 0));
		// The per-placement records the pass writes the parts into.
		doc->GetNodeInstanceDataStore()->GetOrCreate(crates, CMapInstancePath());
		doc->GetNodeInstanceDataStore()->GetOrCreate(more, CMapInstancePath());
		RunProceduralPass();
		EXPECT_NE(StoredPartSet(crates), nullptr) << "the pass writes the placement's parts";
		EXPECT_EQ(crates->GetEvaluationVersion().m_nDefinitionVersion, 2);
		if (lockFirst)
			crates->SetEvaluationLocked(true);
		doc->SetPreSaveHook(&SmartPropSaveCountIds, nullptr);
		EXPECT_EQ(GetMapFileManager().SaveMapFile(doc, 1, nullptr, false), MAP_FILE_SAVE_OK);
		std::string saved = SmartPropSaveReadText(MapPath(fileName));
		m_pDoc.reset();
		GetMapFileManager().RemoveAllOpenFiles();
		return saved;
	}

	// Loads the file again with a fresh definition library over the changed fixture.
	std::unique_ptr<CMapDoc> LoadWithChangedDefinition(const char* fileName, int version)
	{
		UseFreshDefinitionLibrary();
		m_Files.Set("smartprops/crates.zsmart", SmartPropSaveChanged(version).c_str());
		auto loaded = std::make_unique<CMapDoc>(nullptr, 3, 0);
		EXPECT_TRUE(loaded->LoadMap(MapPath(fileName).c_str()));
		return loaded;
	}
};

TEST_F(SmartPropSaveTest, EvaluatedNodesSaveAsTheStoredFileWithTheParallelSwitchOnAndOff)
{
	SetParallelProceduralJobsOverride(1);
	const std::string parallel = BuildEvaluateAndSave("smartprop_parallel.zmap", false);
	SetParallelProceduralJobsOverride(0);
	const std::string serial = BuildEvaluateAndSave("smartprop_serial.zmap", false);
	if (const char* dump = std::getenv("SMARTPROP_SAVE_DUMP"))
		std::ofstream(dump, std::ios::binary) << serial;
	std::string expected = SmartPropSaveReadText(CSmartPropTestFiles::FixturePath("smartprops.zmap.kv2"));
	const size_t marker = expected.find("@BUILD@");
	if (marker != std::string::npos)
		expected.replace(marker, 7, std::to_string(GetBuildNumber()));
	EXPECT_EQ(serial, expected);
	EXPECT_EQ(parallel, serial);
}

TEST_F(SmartPropSaveTest, LoadedLockedOrChangedNodesShowTheStoredPartsWithTheirMessage)
{
	struct Case_t
	{
		bool m_bLocked;
		int m_nNewVersion;
		int32 m_nStatus;
		const char* m_pMessage;
	};
	const Case_t cases[] = {
		{true, 2, MAPSMARTPROP_STATUS_LOCKED,
			"Smart Prop evaluation currently locked. Un-check 'Lock Evaluation' in the object properties to enable "
			"updates for this smart prop."},
		{false, 3, MAPSMARTPROP_STATUS_VERSION_CHANGED,
			"Smart Prop update disabled because the definition file 'smartprops/crates.zsmart' version has changed. "
			"Select 'Update To Current Version' in the object properties to re-evaluate using the new version."},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_nStatus);
		BuildEvaluateAndSave("smartprop_reload.zmap", c.m_bLocked);
		std::unique_ptr<CMapDoc> loaded = LoadWithChangedDefinition("smartprop_reload.zmap", c.m_nNewVersion);
		auto* crates = dynamic_cast<CMapSmartProp*>(loaded->GetWorld()->FindNodeByName("crates"));
		ASSERT_NE(crates, nullptr);
		EXPECT_EQ(crates->GetEvaluationStatus(), c.m_nStatus);
		CUtlString message;
		int32 severity = 0;
		EXPECT_TRUE(crates->GetUpdateStatusMessage(&message, &severity));
		EXPECT_STREQ(message.Get(), c.m_pMessage);
		EXPECT_EQ(severity, 3);
		EXPECT_EQ(crates->GetEvaluationVersion().m_nDefinitionVersion, 2) << "the stored version is kept";
		ASSERT_EQ(crates->GetInstanceCount(), 1);
		EXPECT_EQ(SmartPropPartModelNames(crates->GetInstance(0)), "models/props/crate.zmdl;models/props/barrel.zmdl;")
			<< "the stored parts, not the changed definition's sign";

		// Another pass with a full request still does not take the new output.
		crates->RequestUpdate(MAPSMARTPROP_UPDATE_FULL);
		CMapDoc::UpdateDirtyProceduralObjects(loaded.get(), false);
		EXPECT_EQ(SmartPropPartModelNames(crates->GetInstance(0)), "models/props/crate.zmdl;models/props/barrel.zmdl;");

		// The unlocked, unchanged neighbour re-evaluates with the definition as it is now.
		auto* more = dynamic_cast<CMapSmartProp*>(loaded->GetWorld()->FindNodeByName("more"));
		ASSERT_NE(more, nullptr);
		if (c.m_bLocked)
		{
			EXPECT_EQ(more->GetEvaluationStatus(), MAPSMARTPROP_STATUS_OK);
			EXPECT_EQ(SmartPropPartModelNames(more->GetInstance(0)), "models/props/sign.zmdl;");
		}
		loaded.reset();
		GetMapFileManager().RemoveAllOpenFiles();
	}
}

TEST_F(SmartPropSaveTest, ALoadedNodeScalesUniformlyByItsSmallestScaleMagnitude)
{
	BuildEvaluateAndSave("smartprop_scales.zmap", false);
	// The first node's scales as a file from elsewhere may hold them.
	std::string text = SmartPropSaveReadText(MapPath("smartprop_scales.zmap"));
	const size_t at = text.find("\"scales\" \"vector3\" \"1 1 1\"");
	ASSERT_NE(at, std::string::npos);
	text.replace(at, std::strlen("\"scales\" \"vector3\" \"1 1 1\""), "\"scales\" \"vector3\" \"2 -1 3\"");
	std::ofstream(MapPath("smartprop_scales.zmap"), std::ios::binary) << text;
	auto loaded = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(loaded->LoadMap(MapPath("smartprop_scales.zmap").c_str()));
	CMapNode* crates = loaded->GetWorld()->FindNodeByName("crates");
	ASSERT_NE(crates, nullptr);
	EXPECT_EQ(crates->GetScalesValue(), Vector(1, 1, 1));
	loaded.reset();
	GetMapFileManager().RemoveAllOpenFiles();
}
