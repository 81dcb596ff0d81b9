// Grass sampling of one grid cell: layer weights from the blend opacities, paths and transition blending, densities
// per grass type, exclusion circles with the skew reach, grass opacity, tints and repeatable random values.
#include "mapdoctestsupport.h"

#include <mapdoclib/tiles/maptilesetelements.h>
#include <mapdoclib/tiles/orraflowtextures.h>
#include <mapdoclib/tiles/orragrass.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
class OrraGrassTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
		m_pParams = NewGrassElement<CTileSetGrassParameters>("grass");
		m_Records.assign(81 * kOrraBlendRecordBytes, 0);
		for (int r = 0; r < 81; ++r)
		{
			for (int byte : {ORRA_BLEND_TINT_R, ORRA_BLEND_TINT_G, ORRA_BLEND_TINT_B, ORRA_BLEND_PATH_LIMIT,
					 ORRA_BLEND_GRASS_OPACITY})
				SetAll(byte, 255);
		}
		m_Input.m_nCell = 3;
		m_Input.m_pRecords = m_Records.data();
		m_Input.m_vCenter = Vec2D<float>(1000.0f, 2000.0f);
		m_Input.m_pParams = m_pParams;
	}
	void TearDown() override
	{
		g_pDataModel->DestroyElement(m_pParams->GetHandle());
		MapDocTest::TearDown();
	}
	template <class E>
	E* NewGrassElement(const char* name)
	{
		return g_pDataModel->GetElement<E>(
			g_pDataModel->CreateElement(E::GetStaticTypeSymbol(), name, m_pDoc->GetFileId()));
	}
	// Grass type k grows on blend layer l with the given weight; no skew unless asked.
	CPerLayerGrassData* Grow(int k, int l, float weight = 1.0f, float skewStrength = 0.0f)
	{
		CGrassMaterialSlot* slot = m_pParams->GetSlot(k);
		if (!slot)
		{
			slot = NewGrassElement<CGrassMaterialSlot>("slot");
			char name[32];
			std::snprintf(name, sizeof(name), "grassMaterialSlot%d", k);
			m_pParams->SetValue<DmElementHandle_t>(name, slot->GetHandle());
		}
		CPerLayerGrassData* data = NewGrassElement<CPerLayerGrassData>("layer");
		data->SetValue("enabled", true);
		data->SetValue("weight", weight);
		data->SetValue("skewAngle", 0.0f);
		data->SetValue("skewVariance", 0.0f);
		data->SetValue("skewStrength", skewStrength);
		char name[32];
		std::snprintf(name, sizeof(name), "layerData%d", l);
		slot->SetValue<DmElementHandle_t>(name, data->GetHandle());
		return data;
	}
	void SetAll(int byte, uint8 value)
	{
		for (int r = 0; r < 81; ++r)
			m_Records[size_t(r * kOrraBlendRecordBytes + byte)] = value;
	}
	OrraGrassCellSamples_t Sample()
	{
		OrraGrassCellSamples_t out;
		SampleOrraCellGrass(m_Input, &out);
		EXPECT_EQ(out.m_Densities.Count(), kOrraGrassSamples);
		EXPECT_EQ(out.m_Tints.Count(), kOrraGrassSamples);
		EXPECT_EQ(out.m_Skews.Count(), kOrraGrassSamples);
		return out;
	}
	static void ExpectEverySample(const OrraGrassCellSamples_t& out, const Vec4D<float>& density, const char* what)
	{
		for (int s = 0; s < kOrraGrassSamples; ++s)
		{
			const Vec4D<float>& d = out.m_Densities[s];
			ASSERT_NEAR(d.x, density.x, 1e-5f) << what << " sample " << s;
			ASSERT_NEAR(d.y, density.y, 1e-5f) << what << " sample " << s;
			ASSERT_NEAR(d.z, density.z, 1e-5f) << what << " sample " << s;
			ASSERT_NEAR(d.w, density.w, 1e-5f) << what << " sample " << s;
		}
	}

	CTileSetGrassParameters* m_pParams = nullptr;
	std::vector<uint8> m_Records;
	OrraGrassCellInput_t m_Input;
};
} // namespace

TEST(OrraGrassWeights, TheLayersShareWhatTheHigherOnesLeave)
{
	struct Case_t
	{
		float m_flO1, m_flO2, m_flO3;
		float m_flW[4];
	};
	const Case_t cases[] = {
		{0.0f, 0.0f, 0.0f, {1.0f, 0.0f, 0.0f, 0.0f}},
		{1.0f, 1.0f, 1.0f, {0.0f, 0.0f, 0.0f, 1.0f}},
		{0.0f, 1.0f, 1.0f, {0.0f, 0.0f, 1.0f, 0.0f}},
		{0.0f, 0.0f, 1.0f, {0.0f, 1.0f, 0.0f, 0.0f}},
		// smooth(0.5) = 0.5: layer 1 takes half, layer 2 the other half, nothing is left for layer 3 or the base.
		{0.5f, 0.5f, 0.5f, {0.0f, 0.0f, 0.5f, 0.5f}},
		// smooth(0.25) = 0.15625.
		{0.25f, 0.0f, 0.0f, {0.84375f, 0.0f, 0.0f, 0.15625f}},
	};
	for (const Case_t& c : cases)
	{
		float w[4];
		ComputeOrraGrassLayerWeights(c.m_flO1, c.m_flO2, c.m_flO3, w);
		for (int l = 0; l < 4; ++l)
			EXPECT_NEAR(w[l], c.m_flW[l], 1e-6f) << c.m_flO1 << " " << c.m_flO2 << " " << c.m_flO3 << " W" << l;
	}
}

TEST_F(OrraGrassTest, UnpaintedGroundGrowsOnlyTheBaseLayerUnlessTransitionTakesOver)
{
	Grow(0, 0);
	Grow(1, 1);
	Grow(3, 3);
	// Layer opacities are full but no corner's flags say layer 1 or 2 is painted: they count as 0.
	SetAll(ORRA_BLEND_LAYER1, 255);
	SetAll(ORRA_BLEND_LAYER2, 255);
	SetAll(ORRA_BLEND_LAYER3, 255);
	ExpectEverySample(Sample(), Vec4D<float>(1, 0, 0, 0), "base");

	m_Input.m_bTransition = true;
	SetAll(ORRA_BLEND_TRANSITION, 255);
	ExpectEverySample(Sample(), Vec4D<float>(0, 1, 0, 0), "transition");
}

TEST_F(OrraGrassTest, APaintedRedLayerTakesEverythingUntilAPathWashesItOut)
{
	Grow(0, 0);
	Grow(3, 3, 0.5f);
	SetAll(ORRA_BLEND_LAYER1, 255);
	SetAll(ORRA_BLEND_FLAGS, 1);
	ExpectEverySample(Sample(), Vec4D<float>(0, 0, 0, 0.5f), "red");

	std::vector<uint8> weights(81, 255);
	m_Input.m_pPathWeights = weights.data();
	m_Input.m_nPathWeightCount = 81;
	ExpectEverySample(Sample(), Vec4D<float>(1, 0, 0, 0), "path over red");

	// The path limit caps the path weight per record.
	SetAll(ORRA_BLEND_PATH_LIMIT, 0);
	ExpectEverySample(Sample(), Vec4D<float>(0, 0, 0, 0.5f), "path limited to nothing");

	// A layer the path does not wash out keeps its opacity.
	SetAll(ORRA_BLEND_PATH_LIMIT, 255);
	m_Input.m_flPathLayerOpacity[0] = 0.0f;
	ExpectEverySample(Sample(), Vec4D<float>(0, 0, 0, 0.5f), "path without layer 1 opacity");
}

TEST_F(OrraGrassTest, LayerRecordsOutsideTheirBlendRangeOrDisabledGrowNothing)
{
	CPerLayerGrassData* base = Grow(0, 0, 3.0f);
	ExpectEverySample(Sample(), Vec4D<float>(1, 0, 0, 0), "densities are clamped to 1");
	base->SetValue("blendMax", 0.5f);
	ExpectEverySample(Sample(), Vec4D<float>(0, 0, 0, 0), "W0 = 1 above blendMax");
	base->SetValue("blendMax", 1.0f);
	base->SetValue("enabled", false);
	ExpectEverySample(Sample(), Vec4D<float>(0, 0, 0, 0), "disabled");
	base->SetValue("enabled", true);
	base->SetValue("weight", 0.0f);
	ExpectEverySample(Sample(), Vec4D<float>(0, 0, 0, 0), "weight 0");

	m_Input.m_pParams = nullptr;
	ExpectEverySample(Sample(), Vec4D<float>(0, 0, 0, 0), "no parameters");
}

TEST_F(OrraGrassTest, GrassOpacityScalesDensitiesAndTintsAreResampled)
{
	Grow(2, 0, 0.8f);
	SetAll(ORRA_BLEND_GRASS_OPACITY, 0);
	ExpectEverySample(Sample(), Vec4D<float>(0, 0, 0, 0), "grass opacity 0");
	SetAll(ORRA_BLEND_GRASS_OPACITY, 51);
	SetAll(ORRA_BLEND_TINT_G, 102);
	const OrraGrassCellSamples_t out = Sample();
	ExpectEverySample(out, Vec4D<float>(0, 0, 0.8f * 0.2f, 0), "grass opacity 0.2");
	EXPECT_NEAR(out.m_Tints[37].x, 1.0f, 1e-6f);
	EXPECT_NEAR(out.m_Tints[37].y, 0.4f, 1e-6f);
}

TEST_F(OrraGrassTest, ExclusionCirclesClearSamplesAtTheSkewedReach)
{
	Grow(0, 0, 1.0f, 1.0f);
	// Skew angle 0, strength 1: every blade leans along +x, its reach 32 units beyond the sample point.
	const float sampleX = 1000.0f - 120.0f + 16.0f * 5.0f;
	const float sampleY = 2000.0f - 120.0f + 16.0f * 7.0f;
	CUtlVector<OrraGrassExclusion_t> circles;
	circles.AddToTail(OrraGrassExclusion_t{sampleX + 32.0f, sampleY, 4.0f});
	m_Input.m_pExclusions = &circles;
	OrraGrassCellSamples_t out = Sample();
	EXPECT_FLOAT_EQ(out.m_Skews[5 + 16 * 7].x, 1.0f) << "skew x 1 stored as 1 x 0.5 + 0.5";
	EXPECT_FLOAT_EQ(out.m_Skews[5 + 16 * 7].y, 0.5f);
	EXPECT_EQ(out.m_Densities[5 + 16 * 7].x, 0.0f);
	EXPECT_EQ(out.m_Densities[5 + 16 * 8].x, 1.0f) << "the next row is 16 units away";
	EXPECT_EQ(out.m_Densities[6 + 16 * 7].x, 1.0f) << "the next column reaches 16 units past the circle";

	// A circle around the sample point itself but not its reach keeps the grass.
	circles[0] = OrraGrassExclusion_t{sampleX, sampleY, 4.0f};
	EXPECT_EQ(Sample().m_Densities[5 + 16 * 7].x, 1.0f);

	// Radius 64 around the cell centre: every sample whose reach lies strictly within 64 units is cleared.
	circles[0] = OrraGrassExclusion_t{1000.0f, 2000.0f, 64.0f * 64.0f};
	out = Sample();
	int cleared = 0;
	for (int r = 0; r < 16; ++r)
	{
		for (int c = 0; c < 16; ++c)
		{
			const float dx = 1000.0f - (1000.0f - 120.0f + 16.0f * float(c) + 32.0f);
			const float dy = 2000.0f - (2000.0f - 120.0f + 16.0f * float(r));
			const bool inside = dx * dx + dy * dy < 64.0f * 64.0f;
			cleared += inside ? 1 : 0;
			EXPECT_EQ(out.m_Densities[c + 16 * r].x, inside ? 0.0f : 1.0f) << c << "," << r;
		}
	}
	EXPECT_GT(cleared, 0);
}

TEST_F(OrraGrassTest, RandomValuesDependOnlyOnCellAndSample)
{
	CPerLayerGrassData* layer = Grow(0, 0, 1.0f, 1.0f);
	layer->SetValue("skewVariance", 45.0f);
	const OrraGrassCellSamples_t first = Sample();
	const OrraGrassCellSamples_t second = Sample();
	bool anyBrightnessDiffers = false;
	bool anySkewDiffers = false;
	for (int s = 0; s < kOrraGrassSamples; ++s)
	{
		EXPECT_EQ(first.m_Skews[s], second.m_Skews[s]) << s;
		EXPECT_EQ(first.m_Densities[s].x, second.m_Densities[s].x) << s;
		EXPECT_GE(first.m_Skews[s].z, 0.7f);
		EXPECT_LE(first.m_Skews[s].z, 1.0f);
		anyBrightnessDiffers |= first.m_Skews[s].z != first.m_Skews[0].z;
		anySkewDiffers |= first.m_Skews[s].x != first.m_Skews[0].x;
	}
	EXPECT_TRUE(anyBrightnessDiffers);
	EXPECT_TRUE(anySkewDiffers) << "a skew variance spreads the angles per sample";

	m_Input.m_nCell = 4;
	const OrraGrassCellSamples_t other = Sample();
	int differing = 0;
	for (int s = 0; s < kOrraGrassSamples; ++s)
		differing += other.m_Skews[s].z != first.m_Skews[s].z ? 1 : 0;
	EXPECT_GT(differing, 0) << "another cell draws other values";
}

// A tile set's grass records are outside data: a weight or skew that is no finite number must not reach the grass
// tile (whose densities and skews are saved with the map) as a value that is no number.
TEST_F(OrraGrassTest, GrassRecordsWithoutFiniteNumbersGiveFiniteSamples)
{
	const float inf = std::numeric_limits<float>::infinity();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct Case_t
	{
		const char* m_pszWhat;
		float m_flWeight, m_flSkewAngle, m_flSkewVariance, m_flSkewStrength;
		Vec4D<float> m_Density; // on unpainted ground (W0 = 1)
	};
	const Case_t cases[] = {
		// A weight that is no finite number weighs nothing, as a weight of 0 does.
		{"infinite weight", inf, 0.0f, 0.0f, 1.0f, {0, 0, 0, 0}},
		{"weight no number", nan, 0.0f, 0.0f, 1.0f, {0, 0, 0, 0}},
		// Skews that are no number lean the grass nowhere; the density stays.
		{"skew angle no number", 1.0f, nan, 0.0f, 1.0f, {1, 0, 0, 0}},
		{"infinite skew variance", 1.0f, 0.0f, inf, 1.0f, {1, 0, 0, 0}},
		{"infinite skew strength", 1.0f, 0.0f, 0.0f, inf, {1, 0, 0, 0}},
		// Two finite weights whose sum overflows: the skew of their average would be infinity over infinity.
		{"weights near the float limit", 3.0e38f, 0.0f, 0.0f, 1.0f, {1, 0, 0, 0}},
	};
	for (const Case_t& c : cases)
	{
		m_pParams->SetValue<DmElementHandle_t>("grassMaterialSlot0", DMELEMENT_HANDLE_INVALID);
		m_pParams->SetValue<DmElementHandle_t>("grassMaterialSlot1", DMELEMENT_HANDLE_INVALID);
		for (int k = 0; k < 2; ++k)
		{
			CPerLayerGrassData* layer = Grow(k, 0, c.m_flWeight, c.m_flSkewStrength);
			layer->SetValue("skewAngle", c.m_flSkewAngle);
			layer->SetValue("skewVariance", c.m_flSkewVariance);
			// A second layer of grass type 0 that W1 = 0 gives nothing to: weight times 0.
			if (k == 0)
			{
				CPerLayerGrassData* unused = Grow(0, 1, c.m_flWeight, c.m_flSkewStrength);
				unused->SetValue("skewAngle", c.m_flSkewAngle);
				unused->SetValue("skewVariance", c.m_flSkewVariance);
			}
		}
		const OrraGrassCellSamples_t out = Sample();
		const Vec4D<float> expected(c.m_Density.x, c.m_Density.x, 0.0f, 0.0f);
		ExpectEverySample(out, expected, c.m_pszWhat);
		for (int s = 0; s < kOrraGrassSamples; ++s)
		{
			ASSERT_TRUE(std::isfinite(out.m_Skews[s].x) && std::isfinite(out.m_Skews[s].y)) << c.m_pszWhat << " " << s;
			ASSERT_GE(out.m_Skews[s].z, 0.7f) << c.m_pszWhat;
		}
	}
}

// A layer grows only where blendMin <= W <= blendMax holds; a bound that is no number holds nowhere.
TEST_F(OrraGrassTest, ABlendBoundThatIsNoNumberGrowsNothing)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	CPerLayerGrassData* base = Grow(0, 0);
	ExpectEverySample(Sample(), Vec4D<float>(1, 0, 0, 0), "finite bounds");
	base->SetValue("blendMin", nan);
	ExpectEverySample(Sample(), Vec4D<float>(0, 0, 0, 0), "blendMin no number");
	base->SetValue("blendMin", 0.0f);
	base->SetValue("blendMax", nan);
	ExpectEverySample(Sample(), Vec4D<float>(0, 0, 0, 0), "blendMax no number");
}
