/*
 * Tests the barn light maths, the builders that turn cones and light descriptions into records,
 * moving a record, and its KeyValues3 form. Expected values are worked out by hand from simple
 * shapes. Clip sends a point through a record's clip matrix, and checks divide by w: x and y at -1
 * or 1 are the sides of the volume, z at 0 and 1 its near and far ends. Lights face along local
 * +X.
 */
#include "mathtest.h"

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <mathlib/barnlight.h>
#include <mathlib/lightdescription.h>
#include <plinth0/utlstring.h>

#include <cmath>

namespace
{
// Returns the result before the division by w, so that a test can check w itself.
Vector4D Clip(const VMatrix& m, const Vector& p)
{
	Vector4D out;
	VMatrixTransformVector4D(m, Vector4D(p.x, p.y, p.z, 1.0f), out);
	return out;
}

// The order matters: the near plane is computed from the inverse matrix, so the inverse has to be
// filled first. Fields not set here stay zero.
BarnLight_t BarnDoorLight(const Vector& size, float range)
{
	BarnLight_t light{};
	light.m_mToClipSpace = BuildBarnLightToClipMatrix(size, range, Vector2D(0, 0));
	MatrixInverseGeneral(light.m_mToClipSpace, light.m_mFromClipSpace);
	light.m_vNearPlane = ComputeLightClipNearPlane(light.m_mFromClipSpace);
	light.m_vLightPosition = ComputeBarnLightPosition(size, range, Vector2D(0, 0));
	return light;
}
} // namespace

TEST(BarnLight, PositionAndClipMatrix)
{
	// size.z = 0.0625 puts the apex 1 / 0.0625 = 16 units behind the near face, and w is that
	// distance squared, 256. With size.z = 0 the rays are parallel: w is 0 and xyz is the
	// direction back towards the source.
	EXPECT_EQ(ComputeBarnLightPosition(Vector(16, 16, 0.0625f), 256, Vector2D(0, 0)), Vector4D(-16, 0, 0, 256));
	EXPECT_EQ(ComputeBarnLightPosition(Vector(16, 16, 0), 256, Vector2D(0, 0)), Vector4D(-1, 0, 0, 0));
	// Shear moves the apex sideways: (-16, -16 * 128 / 256, 0), w = 256 + 64.
	const Vector4D sheared = ComputeBarnLightPosition(Vector(16, 16, 0.0625f), 256, Vector2D(128, 0));
	EXPECT_FLOAT_EQ(sheared.y, -8.0f);
	EXPECT_FLOAT_EQ(sheared.w, 320.0f);

	for (float sizeZ : {0.0f, 0.0625f})
	{
		const VMatrix m = BuildBarnLightToClipMatrix(Vector(16, 16, sizeZ), 256, Vector2D(0, 0));
		// A corner of the near face. Positive local y lands on negative clip x, while local z
		// keeps its sign in clip y.
		const Vector4D corner = Clip(m, Vector(0, 16, 16));
		EXPECT_FLOAT_EQ(corner.x / corner.w, -1.0f);
		EXPECT_FLOAT_EQ(corner.y / corner.w, 1.0f);
		EXPECT_FLOAT_EQ(corner.z / corner.w, 0.0f);
		EXPECT_FLOAT_EQ(corner.w, 1.0f);
		const Vector4D far = Clip(m, Vector(256, 0, 0));
		EXPECT_FLOAT_EQ(far.z / far.w, 1.0f) << sizeZ;
		// The opening grows with depth: for size.z = 0.0625, w = 1 + 16 = 17 and the half-width at
		// the far end is 16 * 17 = 272. For 0 it stays 1.
		EXPECT_FLOAT_EQ(far.w, 1.0f + sizeZ * 256.0f);
	}
	// Shear shifts the far rectangle: at depth range, local y = shear.x lands on clip x = 0.
	const VMatrix shearM = BuildBarnLightToClipMatrix(Vector(16, 16, 0), 256, Vector2D(32, 0));
	EXPECT_NEAR(Clip(shearM, Vector(256, 32, 0)).x, 0.0f, 1e-5f);
}

TEST(BarnLight, SmallValueHelpers)
{
	// Keys below 0 and above 1 must land on the ends of the range, 0 and 1.
	EXPECT_EQ(BarnLightShapeFromKey(0.0f), 0.0f);
	EXPECT_EQ(BarnLightShapeFromKey(-1.0f), 0.0f);
	EXPECT_FLOAT_EQ(BarnLightShapeFromKey(0.5f), 0.5625f);
	EXPECT_FLOAT_EQ(BarnLightShapeFromKey(7.0f), 1.0f);

	const Vector flat(16, 16, 0);
	EXPECT_EQ(ComputeBarnLightSkirt(0, 0, flat, 256).y, 0.0f);
	EXPECT_FLOAT_EQ(ComputeBarnLightSkirt(0, 1, flat, 256).y, 1.0f);
	EXPECT_EQ(ComputeBarnLightSkirt(0, 0.5f, flat, 256).x, 0.0f);
	EXPECT_FLOAT_EQ(ComputeBarnLightSkirt(0.5f, 0, flat, 100).x, 2.0f); // depth 0.5 -> 1 / 0.5
	EXPECT_FLOAT_EQ(ComputeBarnLightSkirt(0, 0.75f, flat, 100).y, 1.0f / 0.75f);

	EXPECT_FLOAT_EQ(LightDistanceCompensation(Vector4D(0, 0, 0, 4), 2), 4.0f);
	// A parallel light has w = 0 and must get the neutral factor 1, not 0.
	EXPECT_EQ(LightDistanceCompensation(Vector4D(0, 0, 0, 0), 2), 1.0f);

	// Sizes are radii and half-lengths. The disk is 2 * 3 * pi and the rectangle 4 * 2 * 3 = 24. A
	// tube of radius 1 and half-length 2 has a side of 2 pi * 4 = 8 pi, and its caps add two flat
	// disks, 2 pi.
	EXPECT_FLOAT_EQ(DiskArea(2, 3), 18.849556f);
	EXPECT_FLOAT_EQ(RectangleArea(2, 3), 24.0f);
	EXPECT_FLOAT_EQ(SphereArea(2), 50.265484f);
	EXPECT_FLOAT_EQ(TubeArea(1, 2, false), 25.132742f);
	EXPECT_FLOAT_EQ(TubeArea(1, 2, true), 31.415928f);
	EXPECT_EQ(SquareFloat(-3), 9.0f);
	EXPECT_EQ(BarnLightDefaultAngleFade(), Vector(1, 0, 0));
	EXPECT_EQ(BarnLightDefaultDistanceFade(), Vector2D(1, 0));

	struct Case
	{
		float size, anisotropy, w, first, second;
	};
	// The size is a full angle, so 30 gives tan 15. Anisotropy shrinks the angle of one axis
	// before the tangent: 15 * 0.5 = 7.5 degrees, and tan 7.5 = 0.1317. Its sign chooses the axis.
	const Case cases[] = {
	    {30, 0, 0, 0.26794919f, 0.26794919f},             // tan 15 both
	    {30, 0.5f, 0, 0.26794919f, 0.13165250f},          // second axis narrowed
	    {30, -0.5f, 0, 0.13165250f, 0.26794919f},         // first axis narrowed
	    {200, 0, 0, 1.0f, 1.0f},                          // clamped to 90
	    {30, 0, 4, 0.26794919f * 102, 0.26794919f * 102}, // sqrt(4) + 100
	};
	for (const Case& c : cases)
	{
		const Vector2D e = ComputeLuminaireHalfExtents(c.size, c.anisotropy, c.w);
		// The tolerance grows with the expected value, since the last case is about 27.3 and
		// floats are coarser there.
		EXPECT_NEAR(e.x, c.first, 1e-5f * (1 + c.first)) << c.size << " " << c.anisotropy;
		EXPECT_NEAR(e.y, c.second, 1e-5f * (1 + c.second));
	}
	EXPECT_STREQ(LuminaireTypeToString(5), "TUBE_WITH_END_CAPS");
	EXPECT_STREQ(LuminaireTypeDescription(0), "Zero-area light");
	// One past the last named type has no name and gives null.
	EXPECT_EQ(LuminaireTypeToString(6), nullptr);
}

TEST(BarnLight, NearPlaneAndRadianceFactor)
{
	const BarnLight_t point = BarnDoorLight(Vector(16, 16, 0.0625f), 256);
	EXPECT_VEC_NEAR(point.m_vNearPlane.AsVec3(), Vector(1, 0, 0), 1e-6f);
	EXPECT_NEAR(point.m_vNearPlane.w, 0.0f, 1e-5f);
	// A 32 x 32 square seen from 16 in front of its centre: 4 asin(1/2) = 2 pi / 3 steradians.
	EXPECT_NEAR(ComputeLightColorToRadiance(point.m_mFromClipSpace, point.m_vLightPosition, 1.0f), 2.0943951f * 256.0f,
	            0.05f);
	const BarnLight_t parallel = BarnDoorLight(Vector(16, 16, 0), 256);
	// Without an apex there is no solid angle; the expected value is the area of the square, 32 *
	// 32 = 1024, times the 0.5 passed in.
	EXPECT_NEAR(ComputeLightColorToRadiance(parallel.m_mFromClipSpace, parallel.m_vLightPosition, 0.5f), 512.0f, 1e-2f);
}

// Each setter places its shape from the record's position and orientation and sets the colour
// factor, so both must be set before the call. Quads and disks expect pi / area, spheres and tubes
// 4 pi / area, each multiplied by w when w is not zero.
TEST(BarnLight, LuminaireSetters)
{
	BarnLight_t light{};
	light.m_qOrientation = Quaternion(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)); // 90 degrees about Z
	light.m_vLightPosition = Vector4D(1, 2, 3, 0);
	light.SetQuadLuminaire(2, 3);
	EXPECT_EQ(light.m_nLuminaireType, LUMINAIRE_QUAD);
	// The turn sends local Y to -X, so the first corner, local (0, -2, -3), lands at (1, 2, 3) +
	// (2, 0, -3) = (3, 2, 0). Corner 3 is the opposite one.
	EXPECT_VEC_NEAR(light.m_Luminaire.m_Quad.m_Positions[0], Vector(3, 2, 0), 1e-5f);
	EXPECT_VEC_NEAR(light.m_Luminaire.m_Quad.m_Positions[3], Vector(-1, 2, 6), 1e-5f);
	EXPECT_VEC_NEAR(light.m_Luminaire.m_Quad.m_vNormal, Vector(0, 1, 0), 1e-6f);
	EXPECT_FLOAT_EQ(light.m_flLightColorToRadiance, 3.1415927f / 24.0f);

	light.SetDiskLuminaire(2, 3);
	EXPECT_EQ(light.m_nLuminaireType, LUMINAIRE_DISK);
	EXPECT_VEC_NEAR(light.m_Luminaire.m_Disk.m_ScaledTangents[0], Vector(-2, 0, 0), 1e-6f);
	EXPECT_VEC_NEAR(light.m_Luminaire.m_Disk.m_ScaledTangents[1], Vector(0, 0, 3), 1e-6f);
	// The area is 6 pi, so pi / area = 1 / 6.
	EXPECT_FLOAT_EQ(light.m_flLightColorToRadiance, 1.0f / 6.0f);

	light.m_qOrientation = Quaternion();
	light.m_vLightPosition = Vector4D(1, 2, 3, 4); // w multiplies every factor
	light.SetSphereLuminaire(2);
	EXPECT_EQ(light.m_nLuminaireType, LUMINAIRE_SPHERE);
	EXPECT_EQ(light.m_Luminaire.m_Sphere.m_vPosition, Vector(1, 2, 3));
	// Radius 2 gives 4 pi / 16 pi = 1 / 4, and w = 4 brings it to 1.
	EXPECT_FLOAT_EQ(light.m_flLightColorToRadiance, 1.0f);

	light.m_vLightPosition.w = 0;
	light.SetTubeLuminaire(1, 1, true);
	EXPECT_EQ(light.m_nLuminaireType, LUMINAIRE_TUBE_WITH_END_CAPS);
	// With radius and half-length 1 the side is 4 pi and the two caps 2 pi, so the caps are a
	// third of the 6 pi total. The colour factor is 4 pi / 6 pi = 1 / 1.5.
	EXPECT_FLOAT_EQ(light.m_Luminaire.m_Tube.m_flEndcapAreaPercentage, 1.0f / 3.0f);
	EXPECT_FLOAT_EQ(light.m_flLightColorToRadiance, 1.0f / 1.5f);
	// The axis runs along local Y: centre (1, 2, 3) plus and minus the half-length 1.
	EXPECT_VEC_NEAR(light.m_Luminaire.m_Tube.m_Endpoints[0], Vector(1, 1, 3), 1e-6f);
	EXPECT_VEC_NEAR(light.m_Luminaire.m_Tube.m_Endpoints[1], Vector(1, 3, 3), 1e-6f);
	EXPECT_VEC_NEAR(light.m_Luminaire.m_Tube.m_Tangents[0], Vector(1, 0, 0), 1e-6f);
	EXPECT_VEC_NEAR(light.m_Luminaire.m_Tube.m_Tangents[1], Vector(0, 0, 1), 1e-6f);
	light.SetTubeLuminaire(2, 3, false);
	EXPECT_EQ(light.m_nLuminaireType, LUMINAIRE_TUBE);
	EXPECT_EQ(light.m_Luminaire.m_Tube.m_flEndcapAreaPercentage, 0.0f);
	// Radius 2 and half-length 3 without caps have an area of 24 pi, so 4 pi / 24 pi = 1 / 6.
	EXPECT_FLOAT_EQ(light.m_flLightColorToRadiance, 1.0f / 6.0f);
}

TEST(BarnLight, ConeRecordCountsAndFades)
{
	struct Case
	{
		float outer;
		float tube;
		bool split;
		int count;
	};
	// With split on, a narrow cone fits one frustum, a hemisphere takes five cube faces and a full
	// sphere six. A tube length makes even the 30 degree cone take five. With split off there is
	// one record whatever the angle.
	const Case cases[] = {
	    {30, 0, true, 1}, {90, 0, true, 5}, {180, 0, true, 6}, {30, 5, true, 5}, {30, 0, false, 1}, {180, 0, false, 1},
	};
	for (const Case& c : cases)
	{
		// A null record pointer asks for the count alone; the filling call below must return the
		// same number.
		EXPECT_EQ(BuildConeLightRecords(nullptr, Vector(1, 1, 1), c.split, 100, c.outer, 0, c.tube, 0.25f, 1), c.count)
		    << c.outer;
		BarnLight_t records[6];
		ASSERT_EQ(BuildConeLightRecords(records, Vector(1, 2, 3), c.split, 100, c.outer, 0, c.tube, 0.25f, 1), c.count);
		for (int i = 0; i < c.count; ++i)
		{
			const BarnLight_t& r = records[i];
			EXPECT_EQ(r.m_vColor, Vector(1, 2, 3));
			EXPECT_TRUE(r.m_bSphericalCookie);
			// A split record is a frustum seen from the light, while an unsplit one is a box that
			// contains it.
			EXPECT_EQ(r.m_bLightInsideFrustum, !c.split);
			EXPECT_EQ(r.m_nCookie, -1);
			EXPECT_EQ(r.m_vLightPosition, Vector4D(0, 0, 0, 1));
			// Skirt 0.25 of range 100: full at 75, gone at 100.
			EXPECT_NEAR(r.m_vDistanceFade.x + r.m_vDistanceFade.y * 75.0f, 1.0f, 1e-5f);
			EXPECT_NEAR(r.m_vDistanceFade.x + r.m_vDistanceFade.y * 100.0f, 0.0f, 1e-5f);
			EXPECT_EQ(r.m_vAngleFade.z, c.tube);
		}
	}
	// Angle fade (m / (m - ci), 1 / (m - ci)) with m = cos(outer): x - y c runs from 1 at cos(inner) to 0 at
	// cos(outer).
	BarnLight_t r[6];
	BuildConeLightRecords(r, Vector(1, 1, 1), false, 100, 60, 30, 0, 0, 1);
	const float ci = std::cos(30 * 0.017453292f), co = std::cos(60 * 0.017453292f);
	// With ci = 0.866 and co = 0.5, x = -1.366 and y = -2.732. At 30 degrees x - y c is -1.366 +
	// 2.366 = 1, at 60 degrees -1.366 + 1.366 = 0.
	EXPECT_NEAR(r[0].m_vAngleFade.x, co / (co - ci), 1e-5f);
	EXPECT_NEAR(r[0].m_vAngleFade.y, 1.0f / (co - ci), 1e-5f);
	EXPECT_NEAR(r[0].m_vAngleFade.x - r[0].m_vAngleFade.y * ci, 1.0f, 1e-5f);
	EXPECT_NEAR(r[0].m_vAngleFade.x - r[0].m_vAngleFade.y * co, 0.0f, 1e-5f);
	// No inner angle: ci = 1; an outer angle of 180: m = -1.
	BuildConeLightRecords(r, Vector(1, 1, 1), false, 100, 180, 0, 0, 0, 1);
	EXPECT_NEAR(r[0].m_vAngleFade.x, 0.5f, 1e-6f);
	EXPECT_NEAR(r[0].m_vAngleFade.y, -0.5f, 1e-6f);
	BuildConeLightRecords(r, Vector(1, 1, 1), false, 100, 60, 180, 2, 0, 1);
	// An inner angle of 180, wider than the outer 60, turns the fade off: x = 1 and y = 0 give 1
	// at every angle. The tube length still arrives in z.
	EXPECT_EQ(r[0].m_vAngleFade, Vector(1, 0, 2));
}

TEST(BarnLight, ConeRecordVolumes)
{
	BarnLight_t r[6];
	Vector mins, maxs;
	// Without split: a box from -P to range along x and +-D across.
	BuildConeLightRecords(r, Vector(1, 1, 1), false, 100, 90, 0, 0, 0, 1);
	r[0].ComputeClipBounds(mins, maxs);
	// At 90 degrees the cone is a hemisphere, so the box starts at x = 0. At 180 degrees, below,
	// it must reach back to -100 as well.
	EXPECT_VEC_NEAR(mins, Vector(0, -100, -100), 1e-3f);
	EXPECT_VEC_NEAR(maxs, Vector(100, 100, 100), 1e-3f);
	BuildConeLightRecords(r, Vector(1, 1, 1), false, 100, 180, 0, 0, 0, 1);
	r[0].ComputeClipBounds(mins, maxs);
	EXPECT_VEC_NEAR(mins, Vector(-100, -100, -100), 1e-3f);
	// A 30 degree cone: D = 100 sin 30.
	BuildConeLightRecords(r, Vector(1, 1, 1), false, 100, 30, 0, 0, 0, 1);
	r[0].ComputeClipBounds(mins, maxs);
	EXPECT_NEAR(maxs.y, 50.0f, 1e-3f);

	// Split hemisphere: face 0 is the 90 degree frustum along +x from the near distance to the range.
	ASSERT_EQ(BuildConeLightRecords(r, Vector(1, 1, 1), true, 100, 90, 0, 0, 0, 2), 5);
	Vector4D c = Clip(r[0].m_mToClipSpace, Vector(100, 0, 0));
	EXPECT_NEAR(c.z / c.w, 1.0f, 1e-5f);
	// The near distance passed above is 2, so depth 0 lies at x = 2 and not at the light.
	c = Clip(r[0].m_mToClipSpace, Vector(2, 0, 0));
	EXPECT_NEAR(c.z / c.w, 0.0f, 1e-5f);
	c = Clip(r[0].m_mToClipSpace, Vector(50, 50, 0));
	// (50, 50, 0) lies on the 45 degree side of the frustum. The sign is left open; only the
	// distance from the centre line is tested.
	EXPECT_NEAR(std::fabs(c.x / c.w), 1.0f, 1e-5f);
	c = Clip(r[0].m_mToClipSpace, Vector(50, 0, 50));
	EXPECT_NEAR(std::fabs(c.y / c.w), 1.0f, 1e-5f);
	// Face 1 looks along -z, cropped to the x >= 0 half: x/(-z) of 0..1 maps to clip y -1..1.
	c = Clip(r[1].m_mToClipSpace, Vector(10, 0, -20));
	// x / -z = 10 / 20 = 0.5 is the middle of the cropped range, so clip y is 0. The crop keeps
	// side faces out of the half behind the hemisphere.
	EXPECT_NEAR(c.y / c.w, 0.0f, 1e-5f);
	c = Clip(r[1].m_mToClipSpace, Vector(0, 0, -20));
	EXPECT_NEAR(c.y / c.w, -1.0f, 1e-5f);
	// The two stored matrices must be inverses of each other for every face, including the cropped
	// ones.
	for (int i = 0; i < 5; ++i)
	{
		VMatrix product;
		MatrixMultiply(r[i].m_mToClipSpace, r[i].m_mFromClipSpace, product);
		for (int row = 0; row < 4; ++row)
			for (int col = 0; col < 4; ++col)
				EXPECT_NEAR(product.m[row][col], row == col ? 1.0f : 0.0f, 1e-4f) << i;
	}
}

TEST(BarnLight, RecordsFromDescription)
{
	LightDescription_t d;
	d.m_Type = LIGHT_TYPE_NONE;
	// A light of type none yields no records; null output pointers again ask for the count alone.
	EXPECT_EQ(BuildLightRecordsFromDescription(nullptr, nullptr, d, true, 0.15f), 0);
	d.m_Type = LIGHT_TYPE_POINT;
	EXPECT_EQ(BuildLightRecordsFromDescription(nullptr, nullptr, d, true, 0.15f), 6);
	EXPECT_EQ(BuildLightRecordsFromDescription(nullptr, nullptr, d, false, 0.15f), 1);

	// Point light, constant attenuation 1: k = 15^2 / 1 with e = 100 * 0.15.
	d.m_Color = Vector(1, 0.5f, 0);
	d.m_Range = 100;
	d.m_Attenuation0 = 1;
	d.m_Attenuation1 = 0;
	d.m_Attenuation2 = 0;
	d.m_flSourceSize = 2;
	d.m_vOrigin = Vector(5, 6, 7);
	BarnLight_t r[6];
	matrix3x4_t placements[6];
	ASSERT_EQ(BuildLightRecordsFromDescription(r, placements, d, false, 0.15f), 1);
	// k = 225 multiplies the whole colour: 1 becomes 225, 0.5 becomes 112.5 and 0 stays 0.
	EXPECT_VEC_NEAR(r[0].m_vColor, Vector(225, 112.5f, 0), 1e-3f);
	EXPECT_TRUE(r[0].m_bLightInsideFrustum);
	EXPECT_NEAR(r[0].m_vDistanceFade.x + r[0].m_vDistanceFade.y * 75.0f, 1.0f, 1e-5f);
	EXPECT_NEAR(r[0].m_vDistanceFade.x + r[0].m_vDistanceFade.y * 100.0f, 0.0f, 1e-5f);
	EXPECT_EQ(r[0].m_nLuminaireType, LUMINAIRE_SPHERE);
	// The source size is the sphere's radius, so the factor is 1 / (2 * 2).
	EXPECT_FLOAT_EQ(r[0].m_flLightColorToRadiance, 0.25f);
	Vector mins, maxs;
	r[0].ComputeClipBounds(mins, maxs);
	// The volume stays centred on the light, although the origin is (5, 6, 7); the origin goes
	// into the placement matrix checked below.
	EXPECT_VEC_NEAR(mins, Vector(-100, -100, -100), 1e-3f);
	EXPECT_VEC_NEAR(maxs, Vector(100, 100, 100), 1e-3f);
	EXPECT_EQ(placements[0].GetOrigin(), Vector(5, 6, 7));
	EXPECT_EQ(placements[0].GetColumn(0), Vector(1, 0, 0));

	// Split: six 90 degree frusta, near^2 as reference distance.
	d.m_flNearDistance = 2;
	d.m_flSourceSize = 0;
	ASSERT_EQ(BuildLightRecordsFromDescription(r, nullptr, d, true, 0.15f), 6);
	// The faces are expected in this order: the three positive axes, then the three negative ones.
	const Vector axes[6] = {Vector(1, 0, 0),  Vector(0, 1, 0),  Vector(0, 0, 1),
	                        Vector(-1, 0, 0), Vector(0, -1, 0), Vector(0, 0, -1)};
	for (int i = 0; i < 6; ++i)
	{
		// w is the near distance squared, 2 * 2 = 4.
		EXPECT_EQ(r[i].m_vLightPosition, Vector4D(0, 0, 0, 4));
		EXPECT_EQ(r[i].m_nLuminaireType, LUMINAIRE_PUNCTUAL);
		Vector4D c = Clip(r[i].m_mToClipSpace, axes[i] * 100.0f);
		EXPECT_NEAR(c.z / c.w, 1.0f, 1e-5f) << i;
		// A point on the face's own axis must sit on its centre line, which ties each record to
		// its direction.
		EXPECT_NEAR(c.x / c.w, 0.0f, 1e-5f);
		c = Clip(r[i].m_mToClipSpace, axes[i] * 2.0f);
		EXPECT_NEAR(c.z / c.w, 0.0f, 1e-5f);
		EXPECT_FALSE(r[i].CoversWorld());
	}

	// Directional: world box, direction kept, colour unattenuated.
	LightDescription_t sun;
	sun.m_Type = LIGHT_TYPE_DIRECTIONAL;
	sun.m_Color = Vector(2, 2, 2);
	sun.m_vDirection = Vector(0, 0, -1);
	sun.m_nCookie = 3;
	ASSERT_EQ(BuildLightRecordsFromDescription(r, nullptr, sun, false, 0.15f), 1);
	EXPECT_EQ(r[0].m_vColor, Vector(2, 2, 2));
	// w = 0 marks a direction instead of a position.
	EXPECT_EQ(r[0].m_vLightPosition, Vector4D(0, 0, -1, 0));
	EXPECT_EQ(r[0].m_nCookie, 3);
	EXPECT_TRUE(r[0].CoversWorld());
	// A source size gives a directional light a disk luminaire, where the point light above got a
	// sphere.
	sun.m_flSourceSize = 0.5f;
	BuildLightRecordsFromDescription(r, nullptr, sun, false, 0.15f);
	EXPECT_EQ(r[0].m_nLuminaireType, LUMINAIRE_DISK);

	// Spot: 90 degree field, inner radius tan(inner) / tan(outer), near plane left at zero.
	LightDescription_t spot;
	spot.m_Type = LIGHT_TYPE_SPOT;
	spot.m_Range = 100;
	spot.m_OuterConeAngle = 45;
	spot.m_InnerConeAngle = 30;
	spot.m_flNearDistance = 2;
	ASSERT_EQ(BuildLightRecordsFromDescription(r, nullptr, spot, false, 0.15f), 1);
	// tan 30 / tan 45 = 0.57735.
	EXPECT_NEAR(r[0].m_vInnerRadius.x, 0.57735027f, 1e-5f);
	EXPECT_EQ(r[0].m_flShape, 1.0f);
	// The near distance is set to 2 above, yet a spot record must keep a zero near plane.
	EXPECT_EQ(r[0].m_vNearPlane, Vector4D(0, 0, 0, 0));
	EXPECT_FALSE(r[0].m_bLightInsideFrustum);
	EXPECT_QUAT_NEAR(r[0].m_qOrientation, Quaternion(), 1e-6f);
	Vector4D c = Clip(r[0].m_mToClipSpace, Vector(50, 50, 0));
	EXPECT_NEAR(std::fabs(c.x / c.w), 1.0f, 1e-5f);
	c = Clip(r[0].m_mToClipSpace, Vector(100, 0, 0));
	EXPECT_NEAR(c.z / c.w, 1.0f, 1e-5f);

	// Rectangular parallel light looking down with X up: width across Y, height across X.
	LightDescription_t rect;
	rect.m_Type = LIGHT_TYPE_ORTHOGRAPHIC;
	rect.m_Range = 100;
	rect.m_flRectWidth = 20;
	rect.m_flRectHeight = 10;
	rect.m_vDirection = Vector(0, 0, -1);
	rect.m_vUp = Vector(1, 0, 0);
	ASSERT_EQ(BuildLightRecordsFromDescription(r, nullptr, rect, false, 0.15f), 1);
	r[0].ComputeClipBounds(mins, maxs);
	// Height 10 gives x from -5 to 5 and width 20 gives y from -10 to 10. The box hangs from z = 0
	// down to the range, because the light looks down.
	EXPECT_VEC_NEAR(mins, Vector(-5, -10, -100), 1e-3f);
	EXPECT_VEC_NEAR(maxs, Vector(5, 10, 0), 1e-3f);
	// This record stores the direction back towards the light, (0, 0, 1), the reverse of
	// m_vDirection, whereas the directional record above keeps m_vDirection as it is.
	EXPECT_EQ(r[0].m_vLightPosition, Vector4D(0, 0, 1, 0));
	EXPECT_FALSE(r[0].CoversWorld());
}

// The matrix turns and moves without scaling, so sizes and the colour factor must not change.
// TransformedBy returns a new record, and r[0] stays as the reference to compare with.
TEST(BarnLight, TransformedByMovesVolumeAndLuminaire)
{
	BarnLight_t r[1];
	BuildConeLightRecords(r, Vector(1, 1, 1), false, 100, 90, 0, 0, 0, 1);
	r[0].SetSphereLuminaire(3);
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	// 90 degrees about Z, then (10, 0, 0).
	m.SetColumn(0, Vector(0, 1, 0));
	m.SetColumn(1, Vector(-1, 0, 0));
	m.SetColumn(3, Vector(10, 0, 0));
	const BarnLight_t moved = r[0].TransformedBy(m);
	Vector mins, maxs;
	moved.ComputeClipBounds(mins, maxs);
	// A point (x, y, z) moves to (10 - y, x, z). The old box, x 0..100 and y -100..100, therefore
	// becomes x -90..110 and y 0..100.
	EXPECT_VEC_NEAR(mins, Vector(-90, 0, -100), 1e-3f);
	EXPECT_VEC_NEAR(maxs, Vector(110, 100, 100), 1e-3f);
	EXPECT_EQ(moved.m_vLightPosition, Vector4D(10, 0, 0, 1));
	EXPECT_VEC_NEAR(moved.m_Luminaire.m_Sphere.m_vPosition, Vector(10, 0, 0), 1e-6f);
	EXPECT_QUAT_NEAR(moved.m_qOrientation, Quaternion(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)), 1e-6f);
	EXPECT_TRUE(moved.m_bLightInsideFrustum);
	EXPECT_EQ(moved.m_flLightColorToRadiance, r[0].m_flLightColorToRadiance);
	// A point the old volume saw at depth 0.5 is seen by the new one at its moved place.
	const Vector4D before = Clip(r[0].m_mToClipSpace, Vector(50, 20, 0));
	const Vector4D after = Clip(moved.m_mToClipSpace, Vector(10 - 20, 50, 0));
	// Equal clip coordinates for a point and its moved copy show that the matrix moved with the
	// volume.
	EXPECT_NEAR(before.z / before.w, after.z / after.w, 1e-5f);
	EXPECT_NEAR(before.y / before.w, after.y / after.w, 1e-5f);
	// Parallel light: direction rotated, not moved.
	BarnLight_t parallel{};
	parallel.m_vLightPosition = Vector4D(1, 0, 0, 0);
	parallel.m_mToClipSpace = BuildBarnLightToClipMatrix(Vector(1, 1, 0), 10, Vector2D(0, 0));
	MatrixInverseGeneral(parallel.m_mToClipSpace, parallel.m_mFromClipSpace);
	// The matrix's translation of (10, 0, 0) must not show up here, since w = 0 makes this a
	// direction.
	EXPECT_VEC_NEAR(parallel.TransformedBy(m).m_vLightPosition.AsVec3(), Vector(0, 1, 0), 1e-6f);
}

// Gives the record distinctive values, saves it, passes it through text and loads it into a
// zero-filled record, so a field that is lost or swapped shows up as a difference.
TEST(BarnLight, KV3FormAndRoundTrip)
{
	BarnLight_t r[1];
	BuildConeLightRecords(r, Vector(1, 0.5f, 0.25f), false, 100, 60, 20, 4, 0.1f, 1);
	r[0].m_vLightPosition = Vector4D(1, 2, 3, 0);
	r[0].SetTubeLuminaire(1.5f, 4, true);
	r[0].m_nCookie = 7;
	r[0].m_flShape = 0.5625f;

	KeyValues3 table;
	CUtlString error;
	ASSERT_TRUE(r[0].SaveToKV3(&table, &error)) << error.Get();
	// The order of the members is part of the saved form, so adding, removing or moving a field
	// means changing this list and the count below.
	const char* order[] = {"m_mToClipSpace",
	                       "m_mFromClipSpace",
	                       "m_vNearPlane",
	                       "m_vLightPosition",
	                       "m_vInnerRadius",
	                       "m_flShape",
	                       "m_vSkirt",
	                       "m_vColor",
	                       "m_nCookie",
	                       "m_vDistanceFade",
	                       "m_qOrientation",
	                       "m_vAngleFade",
	                       "m_nLuminaireType",
	                       "m_flLightColorToRadiance",
	                       "m_bLightInsideFrustum",
	                       "m_bSphericalCookie",
	                       "m_Luminaire"};
	ASSERT_EQ(table.GetMemberCount(), 17);
	for (int i = 0; i < 17; ++i)
		EXPECT_STREQ(table.GetMemberNameText(i), order[i]);
	// The type is saved by name and not by number.
	EXPECT_STREQ(table.GetMemberString("m_nLuminaireType"), "TUBE_WITH_END_CAPS");
	EXPECT_EQ(table.FindMemberNoHint("m_nCookie")->GetSubType(), KV3_SUBTYPE_INT32);
	EXPECT_EQ(table.FindMemberNoHint("m_mToClipSpace")->GetSubType(), KV3_SUBTYPE_ARRAY);
	KeyValues3* lum = table.FindMemberNoHint("m_Luminaire");
	ASSERT_TRUE(lum && lum->IsTable());
	EXPECT_EQ(lum->FindMemberNoHint("m_Endpoints")->GetArrayElementCount(), 2);

	CUtlString text;
	// The trip through text also tests that numbers are written with enough digits: the
	// comparisons below are exact, with no tolerance.
	ASSERT_TRUE(SaveKV3Text_NoHeader(&table, &error, &text));
	KeyValues3 parsed;
	ASSERT_TRUE(LoadKV3Text_NoHeader(&parsed, &error, text.Get()));
	BarnLight_t back{};
	ASSERT_TRUE(back.LoadFromKV3(&parsed, &error)) << error.Get();
	EXPECT_TRUE(back.m_mToClipSpace == r[0].m_mToClipSpace);
	EXPECT_TRUE(back.m_mFromClipSpace == r[0].m_mFromClipSpace);
	EXPECT_EQ(back.m_vColor, r[0].m_vColor);
	EXPECT_EQ(back.m_vDistanceFade, r[0].m_vDistanceFade);
	EXPECT_EQ(back.m_vAngleFade, r[0].m_vAngleFade);
	EXPECT_EQ(back.m_nCookie, 7);
	EXPECT_EQ(back.m_flShape, 0.5625f);
	EXPECT_EQ(back.m_bLightInsideFrustum, true);
	EXPECT_EQ(back.m_bSphericalCookie, true);
	EXPECT_EQ(back.m_nLuminaireType, LUMINAIRE_TUBE_WITH_END_CAPS);
	EXPECT_EQ(back.m_Luminaire.m_Tube.m_Endpoints[1], r[0].m_Luminaire.m_Tube.m_Endpoints[1]);
	EXPECT_EQ(back.m_Luminaire.m_Tube.m_Tangents[0], r[0].m_Luminaire.m_Tube.m_Tangents[0]);
	EXPECT_EQ(back.m_Luminaire.m_Tube.m_flEndcapAreaPercentage, r[0].m_Luminaire.m_Tube.m_flEndcapAreaPercentage);
	EXPECT_EQ(back.m_flLightColorToRadiance, r[0].m_flLightColorToRadiance);

	// A quad survives too.
	r[0].SetQuadLuminaire(2, 3);
	KeyValues3 quad;
	ASSERT_TRUE(r[0].SaveToKV3(&quad));
	// Loads over a record that still holds the tube from above, straight from the table without
	// the text step.
	ASSERT_TRUE(back.LoadFromKV3(&quad, &error));
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(back.m_Luminaire.m_Quad.m_Positions[i], r[0].m_Luminaire.m_Quad.m_Positions[i]);
}

TEST(BarnLight, KV3PunctualUnknownTypeAndErrors)
{
	BarnLight_t light{};
	KeyValues3 table;
	// A zero-filled record has the punctual type, which has no shape, so no m_Luminaire member is
	// written.
	ASSERT_TRUE(light.SaveToKV3(&table));
	EXPECT_EQ(table.FindMemberNoHint("m_Luminaire"), nullptr);
	EXPECT_STREQ(table.GetMemberString("m_nLuminaireType"), "PUNCTUAL");

	// 9 has no name, so the number itself is saved and the save still succeeds.
	light.m_nLuminaireType = LuminaireType_t(9);
	KeyValues3 odd;
	ASSERT_TRUE(light.SaveToKV3(&odd));
	EXPECT_EQ(odd.FindMemberNoHint("m_nLuminaireType")->GetType(), KV3_TYPE_INT);
	EXPECT_EQ(odd.GetMemberInt("m_nLuminaireType"), 9);
	EXPECT_EQ(odd.FindMemberNoHint("m_Luminaire"), nullptr);

	KeyValues3 taken;
	taken.SetToEmptyTable();
	// The table may already exist, but a member with the same name makes the save fail instead of
	// being overwritten.
	taken.SetMemberInt("m_vColor", 1);
	CUtlString error;
	EXPECT_FALSE(BarnLight_t{}.SaveToKV3(&taken, &error));
	EXPECT_STREQ(error.Get(), "Double-save to Member 'm_vColor'");

	struct Case
	{
		const char* member;
		const char* replacement;
		const char* error;
	};
	// Each case spoils one member of a valid table and names the exact error expected. A null
	// replacement removes the member.
	const Case cases[] = {
	    {"m_vColor", "[ 1.0, 2.0 ]", "Member 'm_vColor' does not hold its count of numbers"},
	    {"m_mToClipSpace", "[ 1.0 ]", "Member 'm_mToClipSpace' does not hold its count of numbers"},
	    {"m_flShape", "\"wide\"", "Member 'm_flShape' is not a number"},
	    {"m_nLuminaireType", "\"OVAL\"", "Member 'm_nLuminaireType' is not a luminaire type"},
	    {"m_vSkirt", nullptr, "Member 'm_vSkirt' is missing"},
	};
	for (const Case& c : cases)
	{
		BarnLight_t src{};
		src.m_vColor = Vector(1, 1, 1);
		KeyValues3 kv;
		src.SaveToKV3(&kv);
		if (c.replacement)
		{
			KeyValues3 value;
			CUtlString text;
			// The replacement is parsed as member v of a small table and then copied over the
			// original value, so it gets the type that real text would give it.
			text.Format("{ v = %s }", c.replacement);
			ASSERT_TRUE(LoadKV3Text_NoHeader(&value, &error, text.Get()));
			kv.FindMemberNoHint(c.member)->CopyFrom(*value.FindMemberNoHint("v"));
		}
		else
		{
			kv.RemoveMemberByName(c.member);
		}
		BarnLight_t back{};
		// A value other than zero, so that the check after the failed load can tell a cleared
		// record from an untouched one.
		back.m_nCookie = 5;
		EXPECT_FALSE(back.LoadFromKV3(&kv, &error)) << c.member;
		EXPECT_STREQ(error.Get(), c.error);
		EXPECT_EQ(back.m_nCookie, 0); // refused loads leave a zero-filled record
	}

	// Luminaire arrays must hold their count of vectors.
	BarnLight_t quad{};
	quad.SetQuadLuminaire(1, 1);
	KeyValues3 kv;
	quad.SaveToKV3(&kv);
	// A quad has four corners; cutting the array to three must make the load fail.
	kv.FindMemberNoHint("m_Luminaire")->FindMemberNoHint("m_Positions")->SetArrayElementCount(3);
	BarnLight_t back{};
	EXPECT_FALSE(back.LoadFromKV3(&kv, &error));
	EXPECT_STREQ(error.Get(), "Member 'm_Positions' does not hold its count of vectors");
}
