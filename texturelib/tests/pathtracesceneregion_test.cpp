// The region a provider sets the scene info up for: kept in the record itself, bounds as a scene description's.
#include <texturelib/pathtracesceneinfo.h>

#include <gtest/gtest.h>

TEST(PathTraceSceneRegion, TheRecordKeepsItsOwnRegion)
{
	CPathTraceSceneInfoBase info;
	float mins[3] = {0, 0, 0}, maxs[3] = {3, 4, 12};
	info.SetUpForRegion(mins, maxs);
	// The caller's arrays are copied: changing them later changes nothing.
	maxs[0] = 1000.0f;
	ASSERT_EQ(info.m_pRegion, &info.m_OwnRegion);
	EXPECT_EQ(info.m_OwnRegion.m_vMaxs[0], 3.0f);
	EXPECT_EQ(info.m_OwnRegion.m_nMaterialCount, 0);
	EXPECT_EQ(info.m_OwnRegion.m_nChildCount, 0);
	EXPECT_FLOAT_EQ(info.m_flRegionRadius, 13.0f);
	EXPECT_FLOAT_EQ(info.m_vRegionCenter[0], 1.5f);
	EXPECT_FLOAT_EQ(info.m_vRegionCenter[2], 6.0f);
	EXPECT_EQ(info.m_vBoundsMaxs[2], 12.0f);

	// A second region moves the centre; the stored bounds keep the first, as for any scene description.
	const float mins2[3] = {10, 10, 10}, maxs2[3] = {12, 10, 10};
	info.SetUpForRegion(mins2, maxs2);
	EXPECT_FLOAT_EQ(info.m_flRegionRadius, 2.0f);
	EXPECT_FLOAT_EQ(info.m_vRegionCenter[0], 11.0f);
	EXPECT_EQ(info.m_vBoundsMins[0], 0.0f);
	EXPECT_EQ(info.m_vBoundsMaxs[2], 12.0f);
}

TEST(PathTraceSceneRegion, TheProviderValuesAreTheTracersFields)
{
	CPathTraceSceneInfoBase info;
	info.BounceScale() = 1.5f;
	info.DirectSkyScale() = 3;
	EXPECT_EQ(info.m_flProviderValue, 1.5f);
	EXPECT_EQ(info.m_nProviderValue, 3);
}
