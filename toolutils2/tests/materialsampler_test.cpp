// The material sampler's work layout: target size, batches, where each request is drawn, and how a texel becomes
// weights; and that without rendering services it answers false and leaves the results alone.
#include <toolutils2/detailprops/materialsampler.h>

#include <gtest/gtest.h>

TEST(MaterialSampler, TheTargetIsTheSmallestPowerOfTwoSquareThatHoldsTheRequests)
{
	const struct
	{
		int32 m_nCount, m_nSide;
	} cases[] = {
		{0, 16}, {1, 16}, {256, 16}, {257, 32}, {300, 32}, {1024, 32}, {1025, 64}, {1000, 32},
		{1048576, 1024}, {1048577, 2048},
	};
	for (const auto& c : cases)
		EXPECT_EQ(MaterialSamplerTargetSide(c.m_nCount), c.m_nSide) << c.m_nCount;
}

TEST(MaterialSampler, RequestsAreDrawnInBatchesOfAtMostAMebi)
{
	CUtlVector<MaterialSamplerBatch_t> batches;
	MaterialSamplerBatches(1048577, batches);
	ASSERT_EQ(batches.Count(), 2);
	EXPECT_EQ(batches[0].m_nFirst, 0);
	EXPECT_EQ(batches[0].m_nCount, 1048576);
	EXPECT_EQ(batches[1].m_nFirst, 1048576);
	EXPECT_EQ(batches[1].m_nCount, 1);
	// The largest batch sets the target: 1024 x 1024.
	EXPECT_EQ(MaterialSamplerTargetSide(batches[0].m_nCount), 1024);

	MaterialSamplerBatches(300, batches);
	ASSERT_EQ(batches.Count(), 1);
	EXPECT_EQ(batches[0].m_nCount, 300);
	MaterialSamplerBatches(0, batches);
	EXPECT_EQ(batches.Count(), 0);
}

TEST(MaterialSampler, EachRequestCoversItsOwnTexel)
{
	struct Case_t
	{
		int32 m_nIndex, m_nSide, m_nRow, m_nColumn;
	};
	// 1 request: texel (0, 0) of 16 x 16; of 300 requests on 32 x 32, request 40 is at row 1, column 8.
	const Case_t cases[] = {{0, 16, 0, 0}, {40, 32, 1, 8}, {299, 32, 9, 11}, {1023, 32, 31, 31}};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_nIndex);
		Vector corners[4];
		MaterialSamplerQuadCorners(c.m_nIndex, c.m_nSide, c.m_nSide, corners);
		// Screen x runs along -y and screen y along -z from the top left: texel (column, row) spans
		// y in [1 - 2(column + 1) / side, 1 - 2 column / side], likewise z for the row.
		const float texel = 2.0f / float(c.m_nSide);
		const float y0 = 1.0f - texel * float(c.m_nColumn);
		const float z0 = 1.0f - texel * float(c.m_nRow);
		const Vector expected[4] = {Vector(0, y0, z0), Vector(0, y0, z0 - texel), Vector(0, y0 - texel, z0),
			Vector(0, y0 - texel, z0 - texel)};
		for (int i = 0; i < 4; ++i)
		{
			EXPECT_EQ(corners[i].x, 0.0f);
			EXPECT_FLOAT_EQ(corners[i].y, expected[i].y) << i;
			EXPECT_FLOAT_EQ(corners[i].z, expected[i].z) << i;
		}
	}
	uint32 indices[6];
	MaterialSamplerQuadIndices(40, indices);
	const uint32 expected[6] = {160, 161, 162, 162, 161, 163};
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(indices[i], expected[i]);
}

TEST(MaterialSampler, ATexelsGreyGoesToTheFourthWeight)
{
	const struct
	{
		uint8 r, g, b;
		Vector4D m_Weights;
	} cases[] = {
		{200, 120, 40, Vector4D(160 / 255.0f, 80 / 255.0f, 0.0f, 40 / 255.0f)},
		{90, 90, 90, Vector4D(0, 0, 0, 90 / 255.0f)},
		{255, 0, 0, Vector4D(1, 0, 0, 0)},
		{0, 0, 0, Vector4D(0, 0, 0, 0)},
		{255, 255, 255, Vector4D(0, 0, 0, 1)},
		{10, 250, 130, Vector4D(0, 240 / 255.0f, 120 / 255.0f, 10 / 255.0f)},
	};
	for (const auto& c : cases)
		EXPECT_EQ(MaterialSamplerTexelWeights(c.r, c.g, c.b), c.m_Weights) << int(c.r) << " " << int(c.g) << " " << int(c.b);
}

TEST(MaterialSampler, WithoutRenderingServicesItAnswersFalseAndLeavesTheResults)
{
	CMaterialSampler sampler;
	CUtlVector<MaterialSamplerRequest_t> requests;
	requests.SetCount(3);
	CUtlVector<Vector4D> results;
	results.AddToTail(Vector4D(1, 2, 3, 4));
	EXPECT_FALSE(sampler.SampleMaterial(nullptr, requests, &results));
	ASSERT_EQ(results.Count(), 1);
	EXPECT_EQ(results[0], Vector4D(1, 2, 3, 4));
	sampler.Release();
}
