// Static overlays in map files: the face, the projection targets and every setting come back from keyvalues2 and
// binary files as they were written.
#include "maptestfixture.h"
#include "mapworldfiletestsupport.h"

#include <dmserializers/dmserializers.h>
#include <mapdoclib/overlays/mapstaticoverlay.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

class StaticOverlayPersistTest : public MapWorldTest
{
protected:
	void SetUp() override
	{
		MapWorldTest::SetUp();
		// The encodings and format updaters must be installed before the test saves or loads, as
		// both go through the encoding's name.
		InstallDmxEncodings();
		InstallDmxFormatUpdaters();
	}
};

TEST_F(StaticOverlayPersistTest, SettingsTargetsAndFaceLoadBackFromTextAndBinary)
{
	CMapStaticOverlay* overlay = CreateStaticOverlay(m_pWorld->GetFileId(), "decal", __FILE__, __LINE__);
	ASSERT_NE(overlay, nullptr);
	ASSERT_TRUE(m_pWorld->AddChild(overlay));
	// A 32 by 16 rectangle in the z = 0 plane. Corners and texture coordinates belong together by
	// index.
	const Vector corners[4] = {{0, 0, 0}, {32, 0, 0}, {32, 16, 0}, {0, 16, 0}};
	const Vector2D texcoords[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
	ASSERT_TRUE(CreateFaceLocalFromPoints(overlay, corners, texcoords, 4, "materials/decals/crack.zmat"));
	overlay->SetProjectionFar(48.0f);
	overlay->SetProjectionMode(STATIC_OVERLAY_PROJECT_TARGETS);
	// The list is built in place and handed over. The ids are deliberately not in rising order, so
	// the checks after loading also show that their order is kept.
	overlay->SetProjectionTargets([] {
		CUtlVector<int32> ids;
		ids.AddToTail(11);
		ids.AddToTail(4);
		return ids;
	}());
	overlay->SetProjectOnBackFaces(true);
	// Values that differ from a new overlay's but equal a zero value must load back too.
	overlay->SetBackFacingAngle(0.0f);
	overlay->SetUseBaseNormals(true);
	overlay->SetRenderOrder(2);
	overlay->SetDisabledInLowQuality(true);
	// One number and one switch of the adjustment record are changed, so that both sorts of value
	// pass through the file.
	overlay->GetMaterialAdjustForModify().SetColorBrightness(0.25f);
	overlay->GetMaterialAdjustForModify().SetNormalBlendOverride(false);
	// The packed form stands for the whole record in a single number, taken before saving and
	// compared after each load.
	const uint32 packed = overlay->GetMaterialAdjust().Pack();

	// Both turns save the same unchanged overlay, so each encoding is tested on its own and not on
	// the result of the other.
	for (const char* encoding : {"keyvalues2", "binary"})
	{
		SCOPED_TRACE(encoding);
		const std::string saved = MapWorldFileTest::SaveWorld(m_pWorld, encoding);
		// The second argument tells the loader whether the data is text: true for keyvalues2,
		// false for binary.
		CMapWorld* loaded = MapWorldFileTest::LoadWorld(saved, strcmp(encoding, "binary") != 0, "overlays.zmap");
		ASSERT_NE(loaded, nullptr);
		CMapNode* node = loaded->FindNodeByName("decal");
		ASSERT_NE(node, nullptr);
		ASSERT_TRUE(node->IsKindOfMapClass("CMapStaticOverlay"));
		auto* back = static_cast<CMapStaticOverlay*>(node);
		// The owner is a link inside the node and must lead to the loaded overlay. If it led to
		// the saved one, an edit of the loaded record would update the wrong node.
		EXPECT_EQ(back->GetMaterialAdjust().GetOwner(), back);
		EXPECT_EQ(back->GetMesh().GetFaceCount(), 1);
		EXPECT_EQ(back->GetMesh().GetVertexCount(), 4);
		ASSERT_EQ(back->GetMesh().GetMaterialCount(), 1);
		EXPECT_STREQ(back->GetMesh().GetMaterialName(0), "materials/decals/crack.zmat");
		EXPECT_EQ(back->GetProjectionFar(), 48.0f);
		EXPECT_EQ(back->GetProjectionMode(), STATIC_OVERLAY_PROJECT_TARGETS);
		ASSERT_EQ(back->GetProjectionTargets().Count(), 2);
		EXPECT_EQ(back->GetProjectionTargets()[0], 11);
		EXPECT_EQ(back->GetProjectionTargets()[1], 4);
		EXPECT_TRUE(back->GetProjectOnBackFaces());
		EXPECT_EQ(back->GetBackFacingAngle(), 0.0f);
		EXPECT_TRUE(back->GetUseBaseNormals());
		EXPECT_EQ(back->GetRenderOrder(), 2);
		EXPECT_TRUE(back->GetDisabledInLowQuality());
		EXPECT_EQ(back->GetMaterialAdjust().Pack(), packed);
		// The loaded world is a second tree beside m_pWorld and is destroyed here, so the next
		// turn loads into a clean state.
		loaded->DestroyElementTree();
	}
}
