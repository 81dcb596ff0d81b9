// Fixture maps converted end to end and compared with hand-checked keyvalues2 files: element ids are renumbered in
// the order the tree reaches them and the build stamp and random seeds are masked, everything else must match.
#include "zmftozmaptestsupport.h"

#include <mapdoclib/document/editoroptions.h>
#include <testsupport/filebytes.h>

#include <cstdlib>

namespace
{
struct ZmfGoldenCase_t
{
	const char* m_pFixture;
	const char* m_pExpected;
	// An old map the fixture refers to (an instance map), written beside it under the old content's maps folder.
	const char* m_pReferencedFixture = nullptr;
	const char* m_pReferencedPath = nullptr;
};

const ZmfGoldenCase_t kZmfGoldenCases[] = {
	{"groups_visgroups_cameras.zmf", "groups_visgroups_cameras.kv2"},
	{"instance_skybox.zmf", "instance_skybox.kv2"},
	{"cube.zmf", "cube.kv2"},
	{"func_detail.zmf", "func_detail.kv2"},
	{"displacements.zmf", "displacements.kv2"},
	{"lights.zmf", "lights.kv2"},
	{"sky.zmf", "sky.kv2"},
	{"connections.zmf", "connections.kv2", "connections_lift.zmf", "instances/lift.zmf"},
};

// One fixture per test: each conversion starts from a fresh data model.
class ZmfGoldenTest : public ZmfConverterTest, public ::testing::WithParamInterface<ZmfGoldenCase_t>
{
};
} // namespace

TEST_P(ZmfGoldenTest, FixtureMapMatchesItsCheckedConversion)
{
	if (!GetEditorOptions().IsConfigured())
	{
		CUtlString error;
		GetEditorOptions().Configure(nullptr, &error);
	}
	InstallFixtureMod();
	const ZmfGoldenCase_t& c = GetParam();
	{
		const std::string fixture = testsupport::ReadFileBytes(std::string(QUARN_TEST_SOURCE_DIR) + "/data/" +
			c.m_pFixture);
		ASSERT_FALSE(fixture.empty());
		const std::string oldPath = WriteOldContentFile(std::string("maps/") + c.m_pFixture, fixture);
		if (c.m_pReferencedFixture)
		{
			const std::string referenced = testsupport::ReadFileBytes(std::string(QUARN_TEST_SOURCE_DIR) + "/data/" +
				c.m_pReferencedFixture);
			ASSERT_FALSE(referenced.empty());
			WriteOldContentFile(std::string("maps/") + c.m_pReferencedPath, referenced);
		}
		const std::string newPath = NewContentPath(std::string("maps/") + c.m_pExpected + ".zmap");
		CZMFtoZMAP converter;
		ASSERT_TRUE(converter.ConvertZMFtoZMAP(oldPath.c_str(), newPath.c_str(), false)) << Logged();
		CDmElement* root = LoadDmxBytes(testsupport::ReadFileBytes(newPath), false, newPath.c_str());
		ASSERT_NE(root, nullptr);
		AssignCountingIds(root);
		const std::string actual = ZmfMaskedMapText(SaveDmxBytes(root, "keyvalues2"));
		g_pDataModel->UnloadFile(root->GetFileId());
		const std::string expectedPath = std::string(QUARN_TEST_SOURCE_DIR) + "/data/" + c.m_pExpected;
		if (std::getenv("ZMF_WRITE_CONVERSIONS"))
			testsupport::WriteFileBytes(expectedPath + ".new", actual);
		EXPECT_EQ(actual, testsupport::ReadFileBytes(expectedPath));
	}
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ZmfGoldenTest, ::testing::ValuesIn(kZmfGoldenCases));
