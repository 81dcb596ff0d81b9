// The displacement grid handed to the mesh builder as four corner patches, and the clean-up of small corners.
#include "disptestsupport.h"

#include <gtest/gtest.h>

#include <mapdoclib/meshes/mapmesh.h>
#include <zmftozmap/dispcoreinfo.h>
#include <zmftozmap/dispquadrants.h>

#include <memory>
#include <vector>

namespace
{
std::vector<int> DispQuadIndices(int power, int quadrant, int capacity = 289)
{
	int indices[289] = {};
	const int count = GetDisplacementQuadrantIndices(power, quadrant, indices, capacity);
	return std::vector<int>(indices, indices + count);
}

// A built power-2 displacement on the flat square (0,0)-(64,64) with vertex alphas and multiblend values.
std::unique_ptr<CCoreDispInfo> DispQuadBuilt(bool multiblend)
{
	auto disp = std::make_unique<CCoreDispInfo>();
	EXPECT_TRUE(disp->Setup(2, 0));
	disp->SetMultiblend(multiblend);
	DispBaseQuad_t& quad = disp->GetBaseQuad();
	quad.m_nPointCount = 4;
	quad.m_Points[0] = Vector(0, 0, 0);
	quad.m_Points[1] = Vector(0, 64, 0);
	quad.m_Points[2] = Vector(64, 64, 0);
	quad.m_Points[3] = Vector(64, 0, 0);
	for (int i = 0; i < 25; ++i)
	{
		DispVertex_t& v = disp->GetVertices()[i];
		v.m_vOffset = Vector(0, 0, float(i));
		v.m_flAlpha = float(i) * 20.0f - 100.0f;
		v.m_vMultiblend = Vector4D(float(i), 1, 2, 3);
		v.m_vAlphaBlend = Vector4D(4, 5, 6, float(i));
		v.m_Colors[0] = Vector(0.5f, 0.25f, float(i));
	}
	EXPECT_TRUE(disp->Build());
	return disp;
}

TexturePlanePolygon_t DispQuadFace(int corners)
{
	TexturePlanePolygon_t face;
	for (int i = 0; i < corners; ++i)
		face.m_Vertices[face.m_Vertices.AddToTail()].m_vPosition = Vector(float(i), 0, 0);
	return face;
}

CUtlVector<TexturePlaneVertex_t> DispQuadPolygon(std::initializer_list<Vector> points)
{
	CUtlVector<TexturePlaneVertex_t> polygon;
	for (const Vector& p : points)
		polygon[polygon.AddToTail()].m_vPosition = p;
	return polygon;
}
} // namespace

TEST(DispQuadrants, QuadrantIndicesStartAtEachCorner)
{
	EXPECT_EQ(DispQuadIndices(2, 0), (std::vector<int>{0, 1, 2, 5, 6, 7, 10, 11, 12}));
	EXPECT_EQ(DispQuadIndices(2, 1), (std::vector<int>{4, 9, 14, 3, 8, 13, 2, 7, 12}));
	EXPECT_EQ(DispQuadIndices(2, 2), (std::vector<int>{24, 23, 22, 19, 18, 17, 14, 13, 12}));
	EXPECT_EQ(DispQuadIndices(2, 3), (std::vector<int>{20, 15, 10, 21, 16, 11, 22, 17, 12}));
	// Every quadrant ends on the grid centre and together they cover the grid.
	for (int power = 1; power <= 4; ++power)
	{
		const int side = (1 << power) + 1;
		std::vector<int> seen(size_t(side * side), 0);
		for (int q = 0; q < 4; ++q)
		{
			const std::vector<int> indices = DispQuadIndices(power, q);
			ASSERT_EQ(int(indices.size()), ((1 << (power - 1)) + 1) * ((1 << (power - 1)) + 1));
			EXPECT_EQ(indices.back(), side * side / 2);
			for (int i : indices)
				++seen[size_t(i)];
		}
		for (int s : seen)
			EXPECT_GE(s, 1);
	}
	EXPECT_TRUE(DispQuadIndices(2, 0, 8).empty());
	EXPECT_TRUE(DispQuadIndices(0, 0).empty());
	EXPECT_TRUE(DispQuadIndices(2, 4).empty());
	EXPECT_EQ(DispQuadIndices(4, 3).size(), 81u);
}

TEST(DispQuadrants, AlphaDrivesTheBlendWithoutMultiblend)
{
	std::unique_ptr<CCoreDispInfo> disp = DispQuadBuilt(true);
	TexturePlanePolygon_t face = DispQuadFace(4);
	// The material is no four-way blend: the multiblend data is not used even though the displacement has it.
	ExtractDisplacementQuadrants(&face, disp.get(), false);
	EXPECT_EQ(face.m_nDisplacementPower, 2);
	EXPECT_EQ(face.m_vDisplacementStart, Vector(0, 0, 0));
	ASSERT_EQ(face.m_DisplacementCorners.Count(), 4);
	for (const DisplacementCorner_t& corner : face.m_DisplacementCorners)
		ASSERT_EQ(corner.Count(), 9);
	// Quadrant 1, sample 1 is grid vertex 9: alpha 80 -> 80/255.
	const TexturePlaneVertex_t& sample = face.m_DisplacementCorners[1][1];
	EXPECT_EQ(sample.m_vPosition, disp->GetVertices()[9].m_vPosition);
	EXPECT_EQ(sample.m_vPosition.z, 9.0f);
	EXPECT_FLOAT_EQ(sample.m_vBlendParams.x, 80.0f / 255.0f);
	EXPECT_FLOAT_EQ(sample.m_vBlendParams.w, 80.0f / 255.0f);
	EXPECT_EQ(sample.m_vBlendParams1, Vector4D(0, 0, 0, 0));
	// Negative alphas clamp to 0, those above 255 to 1: vertex 0 (-100), vertex 24 (380).
	EXPECT_EQ(face.m_DisplacementCorners[0][0].m_vBlendParams, Vector4D(0, 0, 0, 0));
	EXPECT_EQ(face.m_DisplacementCorners[2][0].m_vBlendParams, Vector4D(1, 1, 1, 1));
	EXPECT_EQ(face.m_DisplacementCorners[2][0].m_vTexcoord, disp->GetVertices()[24].m_vTexCoord);
}

TEST(DispQuadrants, MultiblendValuesAreCopiedForFourWayBlendMaterials)
{
	std::unique_ptr<CCoreDispInfo> disp = DispQuadBuilt(true);
	TexturePlanePolygon_t face = DispQuadFace(4);
	ExtractDisplacementQuadrants(&face, disp.get(), true);
	ASSERT_EQ(face.m_DisplacementCorners.Count(), 4);
	// Quadrant 3, sample 0 is grid vertex 20.
	const TexturePlaneVertex_t& sample = face.m_DisplacementCorners[3][0];
	EXPECT_EQ(sample.m_vBlendParams, Vector4D(20, 1, 2, 3));
	EXPECT_EQ(sample.m_vBlendParams1, Vector4D(4, 5, 6, 20));
	EXPECT_EQ(sample.m_flTint[0], 0.5f);
	EXPECT_EQ(sample.m_flTint[2], 20.0f);

	// A four-way blend material on a displacement without multiblend data falls back to the alpha.
	std::unique_ptr<CCoreDispInfo> plain = DispQuadBuilt(false);
	TexturePlanePolygon_t other = DispQuadFace(4);
	ExtractDisplacementQuadrants(&other, plain.get(), true);
	EXPECT_FLOAT_EQ(other.m_DisplacementCorners[3][0].m_vBlendParams.y, 255.0f / 255.0f);
	EXPECT_EQ(other.m_DisplacementCorners[3][0].m_flTint[0], 1.0f);
}

TEST(DispQuadrants, NothingIsTakenFromAnIncompleteGrid)
{
	std::unique_ptr<CCoreDispInfo> disp = DispQuadBuilt(false);
	for (int corners : {3, 5})
	{
		TexturePlanePolygon_t face = DispQuadFace(corners);
		ExtractDisplacementQuadrants(&face, disp.get(), false);
		EXPECT_EQ(face.m_nDisplacementPower, 0) << corners;
		EXPECT_EQ(face.m_DisplacementCorners.Count(), 0) << corners;
	}
	TexturePlanePolygon_t face = DispQuadFace(4);
	ExtractDisplacementQuadrants(&face, nullptr, false);
	EXPECT_EQ(face.m_DisplacementCorners.Count(), 0);

	// Rows lost after set-up: the quadrants would index past the vertices.
	disp->GetVertices().SetCount(20);
	ExtractDisplacementQuadrants(&face, disp.get(), false);
	EXPECT_EQ(face.m_nDisplacementPower, 0);
	EXPECT_EQ(face.m_DisplacementCorners.Count(), 0);

	CCoreDispInfo unset;
	ExtractDisplacementQuadrants(&face, &unset, false);
	EXPECT_EQ(face.m_DisplacementCorners.Count(), 0);
}

TEST(DispQuadrants, CornersSpanningLessThanOneSquareUnitGo)
{
	// The middle of three collinear corners spans nothing.
	CUtlVector<TexturePlaneVertex_t> square =
		DispQuadPolygon({Vector(0, 0, 0), Vector(8, 0, 0), Vector(16, 0, 0), Vector(16, 16, 0), Vector(0, 16, 0)});
	RemoveDegenerateCorners(square);
	ASSERT_EQ(square.Count(), 4);
	EXPECT_EQ(square[1].m_vPosition, Vector(16, 0, 0));

	// A triangle of area 0.4 loses every corner, one after another.
	CUtlVector<TexturePlaneVertex_t> sliver = DispQuadPolygon({Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 0.8f, 0)});
	RemoveDegenerateCorners(sliver);
	EXPECT_EQ(sliver.Count(), 0);

	// One square unit is enough.
	CUtlVector<TexturePlaneVertex_t> unit = DispQuadPolygon({Vector(0, 0, 0), Vector(2, 0, 0), Vector(0, 1, 0)});
	RemoveDegenerateCorners(unit);
	EXPECT_EQ(unit.Count(), 3);
}
