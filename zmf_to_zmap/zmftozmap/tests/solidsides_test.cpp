// Side records of old solids: what a "side" block reads into, the windings cut from the planes, the snapping and
// welding of their points, and a displacement laid on a side.
#include "disptestsupport.h"
#include "zmftozmaptestsupport.h"

#include <zmftozmap/dispcoreinfo.h>
#include <zmftozmap/solidboxes.h>
#include <zmftozmap/solidsides.h>

#include <cmath>
#include <memory>

namespace
{
KeyValues* SolidSidesBox(const char* mins, const char* maxs)
{
	KeyValues* entity = new KeyValues("entity");
	entity->SetString("mins", mins);
	entity->SetString("maxs", maxs);
	AddBoxSolidFromMinsMaxs(entity);
	return entity;
}

bool SolidSidesHasPoint(const CUtlVector<Vector>& winding, const Vector& p)
{
	for (const Vector& q : winding)
	{
		if ((q - p).Length() < 1e-4f)
			return true;
	}
	return false;
}

SolidSide_t SolidSidesOnPlane(const Vector& normal, float distance)
{
	SolidSide_t side;
	side.m_vPlaneNormal = normal;
	side.m_flPlaneDistance = distance;
	return side;
}
} // namespace

TEST(SolidSides, ASideBlockReadsIntoTheRecord)
{
	KeyValues* block = new KeyValues("side");
	block->SetString("id", "17");
	block->SetString("plane", "(0 0 64) (0 64 64) (64 64 64)");
	block->SetString("material", "NATURE/GRASS01");
	block->SetString("uaxis", "[1 0 0 16] 0.25");
	block->SetString("vaxis", "[0 -1 0 -8] 0.5");
	block->SetString("rotation", "15");
	block->SetString("lightmapscale", "32");
	SolidSide_t side;
	ReadSolidSide(block, side);
	block->deleteThis();
	EXPECT_EQ(side.m_nSideId, 17);
	EXPECT_STREQ(side.m_Material.Get(), "NATURE/GRASS01");
	EXPECT_EQ(side.m_vPlanePoints[1], Vector(0, 64, 64));
	EXPECT_EQ(side.UAxis(), Vector(1, 0, 0));
	EXPECT_EQ(side.m_UAxis[3], 16.0f);
	EXPECT_EQ(side.m_VAxis[3], -8.0f);
	EXPECT_EQ(side.m_flUScale, 0.25f);
	EXPECT_EQ(side.m_flVScale, 0.5f);
	EXPECT_EQ(side.m_flRotation, 15.0f);
	EXPECT_EQ(side.m_flLightmapScale, 32.0f);
	// (p0 - p1) x (p2 - p1) = (0,-64,0) x (64,0,0): the top face's normal points up.
	EXPECT_EQ(side.m_vPlaneNormal, Vector(0, 0, 1));
	EXPECT_EQ(side.m_flPlaneDistance, 64.0f);

	KeyValues* empty = new KeyValues("side");
	SolidSide_t blank;
	ReadSolidSide(empty, blank);
	empty->deleteThis();
	EXPECT_TRUE(blank.m_Material.IsEmpty());
	EXPECT_EQ(blank.m_flUScale, 0.0f);
	EXPECT_EQ(blank.m_nSideId, 0);
}

TEST(SolidSides, ABoxSolidCutsIntoSixQuadrilaterals)
{
	KeyValues* entity = SolidSidesBox("-16 -16 0", "16 16 72");
	CUtlVector<SolidSide_t> sides;
	CUtlVector<CCoreDispInfo*> displacements;
	int count = -1;
	ParseSolidSides(entity->FindKey("solid"), sides, displacements, &count);
	entity->deleteThis();
	EXPECT_EQ(count, 0);
	ASSERT_EQ(sides.Count(), 6);
	ASSERT_EQ(displacements.Count(), 6);
	const Vector normals[6] = {Vector(0, -1, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector(-1, 0, 0), Vector(0, 0, -1),
		Vector(0, 0, 1)};
	for (int i = 0; i < 6; ++i)
	{
		SCOPED_TRACE(i);
		EXPECT_EQ(displacements[i], nullptr);
		EXPECT_EQ(sides[i].m_vPlaneNormal, normals[i]);
		ASSERT_EQ(sides[i].m_Winding.Count(), 4);
		for (const Vector& p : sides[i].m_Winding)
		{
			EXPECT_TRUE(p.x == -16 || p.x == 16);
			EXPECT_TRUE(p.y == -16 || p.y == 16);
			EXPECT_TRUE(p.z == 0 || p.z == 72);
			EXPECT_NEAR(DotProduct(p, sides[i].m_vPlaneNormal), sides[i].m_flPlaneDistance, 1e-4f);
		}
	}
	EXPECT_TRUE(SolidSidesHasPoint(sides[5].m_Winding, Vector(16, -16, 72)));
}

TEST(SolidSides, WindingPointsSnapOnlyWithinTheSnapDistance)
{
	// A cube whose +x face lies 0.005 below 32: that face snaps onto 32. One 0.02 below stays where it is.
	struct Case_t
	{
		float m_flFace;
		float m_flExpected;
	};
	const Case_t cases[] = {{31.995f, 32.0f}, {31.98f, 31.98f}, {-8.004f, -8.0f}, {4.5f, 4.5f}};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_flFace);
		CUtlVector<SolidSide_t> sides;
		sides.AddToTail(SolidSidesOnPlane(Vector(1, 0, 0), c.m_flFace));
		sides.AddToTail(SolidSidesOnPlane(Vector(-1, 0, 0), 64));
		sides.AddToTail(SolidSidesOnPlane(Vector(0, 1, 0), 64));
		sides.AddToTail(SolidSidesOnPlane(Vector(0, -1, 0), 64));
		sides.AddToTail(SolidSidesOnPlane(Vector(0, 0, 1), 64));
		sides.AddToTail(SolidSidesOnPlane(Vector(0, 0, -1), 64));
		BuildSolidWindings(sides);
		ASSERT_EQ(sides[0].m_Winding.Count(), 4);
		for (const Vector& p : sides[0].m_Winding)
			EXPECT_FLOAT_EQ(p.x, c.m_flExpected);
		ASSERT_EQ(sides[2].m_Winding.Count(), 4);
		EXPECT_TRUE(SolidSidesHasPoint(sides[2].m_Winding, Vector(c.m_flExpected, 64, 64)));
	}
}

TEST(SolidSides, ASideCutAwayKeepsNoWinding)
{
	// The last plane lies outside the box: the other planes clip it away entirely.
	CUtlVector<SolidSide_t> sides;
	sides.AddToTail(SolidSidesOnPlane(Vector(1, 0, 0), 8));
	sides.AddToTail(SolidSidesOnPlane(Vector(-1, 0, 0), 8));
	sides.AddToTail(SolidSidesOnPlane(Vector(0, 1, 0), 8));
	sides.AddToTail(SolidSidesOnPlane(Vector(0, -1, 0), 8));
	sides.AddToTail(SolidSidesOnPlane(Vector(0, 0, 1), 8));
	sides.AddToTail(SolidSidesOnPlane(Vector(0, 0, -1), 8));
	sides.AddToTail(SolidSidesOnPlane(Vector(0, 0, 1), 40));
	BuildSolidWindings(sides);
	EXPECT_EQ(sides[6].m_Winding.Count(), 0);
	EXPECT_EQ(sides[0].m_Winding.Count(), 4);
}

TEST(SolidSides, ASideWithMoreCornersThanAWindingHoldsKeepsNoWinding)
{
	// A prism of 200 sides around the z axis: its caps would need 200 corners. The map goes on without them.
	CUtlVector<SolidSide_t> sides;
	sides.AddToTail(SolidSidesOnPlane(Vector(0, 0, 1), 16));
	sides.AddToTail(SolidSidesOnPlane(Vector(0, 0, -1), 0));
	for (int k = 0; k < 200; ++k)
	{
		const float angle = 6.2831853f * float(k) / 200.0f;
		sides.AddToTail(SolidSidesOnPlane(Vector(std::cos(angle), std::sin(angle), 0), 512));
	}
	BuildSolidWindings(sides);
	EXPECT_EQ(sides[0].m_Winding.Count(), 0);
	EXPECT_EQ(sides[1].m_Winding.Count(), 0);
	for (int k = 2; k < sides.Count(); ++k)
		EXPECT_EQ(sides[k].m_Winding.Count(), 4) << k;
}

TEST(SolidSides, APlaneOfNoNumbersGivesNoWinding)
{
	KeyValues* entity = SolidSidesBox("0 0 0", "32 32 32");
	KeyValues* solid = entity->FindKey("solid");
	solid->GetFirstSubKey()->SetString("plane", "(nan 0 0) (0 0 0) (1 1 1)");
	CUtlVector<SolidSide_t> sides;
	CUtlVector<CCoreDispInfo*> displacements;
	ParseSolidSides(solid, sides, displacements, nullptr);
	entity->deleteThis();
	ASSERT_EQ(sides.Count(), 6);
	EXPECT_EQ(sides[0].m_Winding.Count(), 0);
	// The other sides still cut each other; the box is open where the broken side was.
	EXPECT_EQ(sides[1].m_Winding.Count(), 4);
	EXPECT_EQ(sides[5].m_Winding.Count(), 4);
}

TEST(SolidSides, ASideLeftWithoutAWindingSaysWhy)
{
	// A side cut away by the others is an ordinary part of a solid; a plane that is no number or lies past the
	// float range, and a polygon of more corners than a winding holds, are faults of the file the map must report.
	struct Case_t
	{
		const char* m_pszName;
		Vector m_vNormal;
		float m_flDistance;
		SolidWindingFault_t m_eFault;
	};
	const Case_t cases[] = {
		{"kept", Vector(0, 0, 1), 8, SOLID_WINDING_KEPT},
		{"cut away", Vector(0, 0, 1), 40, SOLID_WINDING_KEPT},
		{"normal of no number", Vector(NAN, 0, 0), 8, SOLID_WINDING_BAD_PLANE},
		{"distance of no number", Vector(0, 0, 1), NAN, SOLID_WINDING_BAD_PLANE},
		{"infinite distance", Vector(0, 0, 1), INFINITY, SOLID_WINDING_BAD_PLANE},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CUtlVector<SolidSide_t> sides;
		sides.AddToTail(SolidSidesOnPlane(Vector(1, 0, 0), 8));
		sides.AddToTail(SolidSidesOnPlane(Vector(-1, 0, 0), 8));
		sides.AddToTail(SolidSidesOnPlane(Vector(0, 1, 0), 8));
		sides.AddToTail(SolidSidesOnPlane(Vector(0, -1, 0), 8));
		sides.AddToTail(SolidSidesOnPlane(Vector(0, 0, -1), 8));
		sides.AddToTail(SolidSidesOnPlane(Vector(0, 0, 1), 8));
		sides.AddToTail(SolidSidesOnPlane(c.m_vNormal, c.m_flDistance));
		BuildSolidWindings(sides);
		EXPECT_EQ(sides[6].m_eWindingFault, c.m_eFault);
		if (c.m_eFault != SOLID_WINDING_KEPT)
		{
			EXPECT_EQ(sides[6].m_Winding.Count(), 0);
		}
		// The box around it still closes, and its own sides are no fault.
		for (int k = 0; k < 6; ++k)
		{
			EXPECT_EQ(sides[k].m_eWindingFault, SOLID_WINDING_KEPT) << k;
			for (const Vector& point : sides[k].m_Winding)
				EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z)) << k;
		}
		EXPECT_EQ(sides[0].m_Winding.Count(), 4);
	}

	// The caps of a prism of 200 sides would need 200 corners.
	CUtlVector<SolidSide_t> prism;
	prism.AddToTail(SolidSidesOnPlane(Vector(0, 0, 1), 16));
	prism.AddToTail(SolidSidesOnPlane(Vector(0, 0, -1), 0));
	for (int k = 0; k < 200; ++k)
	{
		const float angle = 6.2831853f * float(k) / 200.0f;
		prism.AddToTail(SolidSidesOnPlane(Vector(std::cos(angle), std::sin(angle), 0), 512));
	}
	BuildSolidWindings(prism);
	EXPECT_EQ(prism[0].m_eWindingFault, SOLID_WINDING_TOO_MANY_CORNERS);
	EXPECT_EQ(prism[1].m_eWindingFault, SOLID_WINDING_TOO_MANY_CORNERS);
	EXPECT_EQ(prism[2].m_eWindingFault, SOLID_WINDING_KEPT);
}

TEST(SolidSides, WeldingMovesLaterPointsOntoEarlierOnes)
{
	CUtlVector<SolidSide_t> sides;
	sides.SetCount(3);
	sides[0].m_Winding.AddToTail(Vector(0, 0, 0));
	sides[0].m_Winding.AddToTail(Vector(10, 0, 0));
	sides[1].m_Winding.AddToTail(Vector(10.005f, 0.003f, 0));
	sides[1].m_Winding.AddToTail(Vector(20, 0, 0));
	sides[2].m_Winding.AddToTail(Vector(20.004f, 0, 0));
	sides[2].m_Winding.AddToTail(Vector(0, 0.02f, 0));
	WeldSolidWindingVertices(sides, SOLID_WINDING_WELD_TOLERANCE);
	EXPECT_EQ(sides[1].m_Winding[0], Vector(10, 0, 0));
	// A point the second side added becomes the target of the third side's point.
	EXPECT_EQ(sides[2].m_Winding[0], Vector(20, 0, 0));
	// Farther than the tolerance: stays.
	EXPECT_EQ(sides[2].m_Winding[1], Vector(0, 0.02f, 0));
	EXPECT_EQ(sides[0].m_Winding[1], Vector(10, 0, 0));
}

TEST(SolidSides, ADisplacementLaysOnTheSideFromItsStartCorner)
{
	SolidSide_t side;
	side.m_vPlaneNormal = Vector(0, 0, 1);
	side.m_flPlaneDistance = 16;
	side.m_Winding.AddToTail(Vector(0, 0, 16));
	side.m_Winding.AddToTail(Vector(0, 64, 16));
	side.m_Winding.AddToTail(Vector(64, 64, 16));
	side.m_Winding.AddToTail(Vector(64, 0, 16));
	side.m_UAxis[0] = 1;
	side.m_UAxis[3] = 8;
	side.m_VAxis[1] = -1;
	side.m_flUScale = 0.5f;
	side.m_flVScale = 0.25f;

	DispTestBlock_t block;
	block.m_pStart = "[64 64 16]";
	KeyValues* keys = DispTestBlockKeys(block);
	ASSERT_NE(keys, nullptr);
	std::unique_ptr<CCoreDispInfo> disp(ReadDisplacementBlock(keys));
	keys->deleteThis();
	ASSERT_NE(disp, nullptr);
	ASSERT_TRUE(SetDisplacementBaseFromSide(side, disp.get()));
	const DispBaseQuad_t& quad = disp->GetBaseQuad();
	EXPECT_EQ(quad.m_nPointCount, 4);
	EXPECT_EQ(quad.m_nStartCorner, 2);
	EXPECT_EQ(quad.m_Points[0], Vector(64, 64, 16));
	EXPECT_EQ(quad.m_Points[1], Vector(64, 0, 16));
	EXPECT_EQ(quad.m_Normals[3], Vector(0, 0, 1));
	// (corner . u / u scale + u shift, corner . v / v scale + v shift), not divided by a texture size.
	EXPECT_EQ(quad.m_TexCoords[0], Vector2D(64 / 0.5f + 8, -64 / 0.25f));
	EXPECT_EQ(quad.m_vSAxis, Vector(1, 0, 0));
	EXPECT_EQ(quad.m_vTAxis, Vector(0, -1, 0));
	// Built: the first grid vertex sits on the start corner, raised by its offset and field distance.
	EXPECT_EQ(disp->GetVertices()[0].m_vFlatPosition, Vector(64, 64, 16));
	EXPECT_EQ(disp->GetIndexCount(), 96);

	// Fewer than four winding points: nothing to lay the grid on.
	SolidSide_t triangle = side;
	triangle.m_Winding.SetCount(3);
	CCoreDispInfo other;
	ASSERT_TRUE(other.Setup(2, 0));
	EXPECT_FALSE(SetDisplacementBaseFromSide(triangle, &other));
	EXPECT_EQ(other.GetBaseQuad().m_nPointCount, 0);
}

TEST(SolidSides, ADisplacementOnASideWhoseScaleCannotMapTakesZeroCoordinates)
{
	// A zero u scale and a v axis of no number: the base corners keep finite texture coordinates, so the grid built
	// from them holds no non-number either.
	SolidSide_t side;
	side.m_vPlaneNormal = Vector(0, 0, 1);
	side.m_flPlaneDistance = 16;
	for (const Vector& corner : {Vector(0, 0, 16), Vector(0, 64, 16), Vector(64, 64, 16), Vector(64, 0, 16)})
		side.m_Winding.AddToTail(corner);
	side.m_UAxis[0] = 1;
	side.m_UAxis[3] = 8;
	side.m_VAxis[1] = std::nanf("");
	side.m_flUScale = 0.0f;
	side.m_flVScale = 0.25f;

	DispTestBlock_t block;
	KeyValues* keys = DispTestBlockKeys(block);
	ASSERT_NE(keys, nullptr);
	std::unique_ptr<CCoreDispInfo> disp(ReadDisplacementBlock(keys));
	keys->deleteThis();
	ASSERT_NE(disp, nullptr);
	ASSERT_TRUE(SetDisplacementBaseFromSide(side, disp.get()));
	const DispBaseQuad_t& quad = disp->GetBaseQuad();
	for (int k = 0; k < 4; ++k)
	{
		SCOPED_TRACE(k);
		// u is 0 / 0 + 8 at the corner on the origin and endless at the others; v is no number everywhere.
		EXPECT_EQ(quad.m_TexCoords[k], Vector2D(0, 0));
	}
	ASSERT_GT(disp->GetVertices().Count(), 0);
	for (int i = 0; i < disp->GetVertices().Count(); ++i)
		ASSERT_TRUE(std::isfinite(disp->GetVertices()[i].m_vTexCoord.x) &&
			std::isfinite(disp->GetVertices()[i].m_vTexCoord.y))
			<< "grid vertex " << i;
}
