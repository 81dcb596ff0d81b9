// The material services a solid's sides go through: the new material path and the old file it records, the texture
// mapping size of the old material, and the old water shader that keeps a world solid when the compiled map is used.
#include "solidtestsupport.h"

#include "../compiledfaces.h"

#include <mapdoclib/meshes/mapmesh.h>
#include <meshutils/polygonmeshstreams.h>
#include <quarn1importlib/importsettings.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
class SolidMaterialsTest : public ZmfSolidTest
{
protected:
	void SetUp() override
	{
		ZmfSolidTest::SetUp();
		ClearCompiledMaterialCaches();
		InstallFixtureMod();
	}
	void TearDown() override
	{
		ClearCompiledMaterialCaches();
		ZmfSolidTest::TearDown();
	}
};

// The largest texture coordinate (either axis, absolute) over a mesh's face corners.
float SolidMatLargestTexcoord(const CMapMesh* mesh)
{
	const auto& data = mesh->GetMesh().m_FaceVertexData;
	const Vector2D* values = data.GetStreamValues<Vector2D>(mesh->GetMesh().GetTexcoordStreamId(0));
	float largest = 0.0f;
	for (int i = 0; values && i < data.GetElementCount(); ++i)
		largest = std::max({largest, std::fabs(values[i].x), std::fabs(values[i].y)});
	return largest;
}
} // namespace

TEST_F(SolidMaterialsTest, SidesTakeTheNewMaterialPathAndRecordTheOldFile)
{
	CMapMesh* mesh = AddSolid(Keep(SolidTestBox(Vector(0, 0, 0), Vector(32, 32, 32), {"Nature/Rock01"})), false);
	ASSERT_NE(mesh, nullptr);
	CUtlVector<CUtlString> materials;
	mesh->GetMaterialNames(&materials);
	ASSERT_EQ(materials.Count(), 1);
	EXPECT_STREQ(materials[0].Get(), "materials/nature/rock01.zmat");
	ASSERT_EQ(m_pConverter->m_ReferencedMaterials.Count(), 1);
	EXPECT_STREQ(m_pConverter->m_ReferencedMaterials[0].Get(), "materials/nature/rock01.zmt");
}

TEST_F(SolidMaterialsTest, TextureCoordinatesScaleByTheOldMaterialsMappingSize)
{
	// Sides map 0.25 units to a texel, so a 32-unit box spans 128 texels: over a 64-texel material (one that opens
	// but whose texture is missing) that is 2 repeats, over a material that cannot be opened (16 texels) it is 8.
	struct Case_t
	{
		const char* m_pMaterial;
		float m_flLargest;
	};
	const Case_t cases[] = {{"nature/rock01", 2.0f}, {"brick/missing", 8.0f}};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pMaterial);
		CMapMesh* mesh = AddSolid(Keep(SolidTestBox(Vector(0, 0, 0), Vector(32, 32, 32), {c.m_pMaterial})), false);
		ASSERT_NE(mesh, nullptr);
		EXPECT_NEAR(SolidMatLargestTexcoord(mesh), c.m_flLargest, 1e-4f);
	}
}

TEST_F(SolidMaterialsTest, AWorldSolidOfOldWaterStaysWhenTheCompiledMapIsUsed)
{
	SetMapMode(1);
	// The compiled map's faces stand in for ordinary world solids; water brushes are left out of those faces, so
	// the old map's water solid keeps all its sides.
	CMapMesh* water =
		AddSolid(Keep(SolidTestBox(Vector(0, 0, 0), Vector(32, 32, 32), {"brick/missing", "nature/water_river"})),
			false);
	ASSERT_NE(water, nullptr);
	EXPECT_EQ(water->GetMesh().GetFaceCount(), 6);
	EXPECT_EQ(AddSolid(Keep(SolidTestBox(Vector(0, 0, 0), Vector(32, 32, 32), {"nature/rock01"})), false), nullptr);
}

TEST_F(SolidMaterialsTest, ASideWhoseTextureAxisCannotMapGivesZeroCoordinatesNotNonNumbers)
{
	// Every side of the box takes the damaged u axis; the v axis stays sound and keeps mapping as before.
	struct Case_t
	{
		const char* m_pUAxis;
		float m_flLargestU;
	};
	const Case_t cases[] = {
		{"[1 0 0 0] 0", 0.0f},            // zero scale
		{"", 0.0f},                       // no axis at all: zero axis over zero scale
		{"[nan 0 0 0] 0.25", 0.0f},       // a direction of no number
		{"[1 0 0 nan] 0.25", 0.0f},       // a shift of no number
		{"[1 0 0 0] inf", 0.0f},          // an endless scale maps everything to the shift
		{"[1 0 0 16] 0.25", 9.0f},        // sound: (32 / 0.25 + 16) / 16 texels
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pUAxis);
		KeyValues* solid = Keep(SolidTestBox(Vector(0, 0, 0), Vector(32, 32, 32), {"brick/missing"}));
		for (KeyValues* side = solid->GetFirstTrueSubKey(); side; side = side->GetNextTrueSubKey())
			side->SetString("uaxis", c.m_pUAxis);
		CMapMesh* mesh = AddSolid(solid, false);
		ASSERT_NE(mesh, nullptr);
		ASSERT_EQ(mesh->GetMesh().GetFaceCount(), 6);
		const auto& data = mesh->GetMesh().m_FaceVertexData;
		const Vector2D* values = data.GetStreamValues<Vector2D>(mesh->GetMesh().GetTexcoordStreamId(0));
		ASSERT_NE(values, nullptr);
		ASSERT_GT(data.GetElementCount(), 0);
		float largestU = 0.0f, largestV = 0.0f;
		for (int i = 0; i < data.GetElementCount(); ++i)
		{
			ASSERT_TRUE(std::isfinite(values[i].x) && std::isfinite(values[i].y)) << "corner " << i;
			largestU = std::max(largestU, std::fabs(values[i].x));
			largestV = std::max(largestV, std::fabs(values[i].y));
		}
		EXPECT_NEAR(largestU, c.m_flLargestU, 1e-4f);
		// The box's v axes map 32 units at 0.25 to 128 texels, 8 repeats of the unopened material's 16.
		EXPECT_NEAR(largestV, 8.0f, 1e-4f);
	}
}
