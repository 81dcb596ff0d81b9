#include "mathtest.h"

#include <mathlib/gridsnapframe.h>
#include <mathlib/textureaxes.h>

TEST(GridSnapFrame, SnapsInLocalFrame)
{
	GridSnapFrame frame;
	SetIdentityMatrix3x4(frame.m_LocalToWorld);
	SetIdentityMatrix3x4(frame.m_WorldToLocal);
	Vector p(7.9f, 8.0f, -8.1f);
	frame.SnapPoint(p, 16.0f);
	EXPECT_EQ(p, Vector(0, 16, -16));

	// A frame shifted by 3 along x snaps to 3 + multiples of the grid.
	frame.m_LocalToWorld.SetColumn(3, Vector(3, 0, 0));
	frame.m_WorldToLocal.SetColumn(3, Vector(-3, 0, 0));
	Vector q(12.0f, 0.0f, 0.0f);
	frame.SnapPoint(q, 8.0f);
	EXPECT_EQ(q, Vector(11, 0, 0));
	EXPECT_EQ(frame.WorldToLocal(Vector(3, 1, 2)), Vector(0, 1, 2));

	Vector untouched(1.5f, 2.5f, 3.5f);
	frame.SnapPoint(untouched, 0.0f);
	EXPECT_EQ(untouched, Vector(1.5f, 2.5f, 3.5f));
}

TEST(TextureAxes, BestAxisIndex)
{
	struct Case
	{
		Vector normal;
		int32 index;
	};
	const Case cases[] = {
	    {Vector(0.7071f, 0.7071f, 0), 5}, // 3 and 5 tie; the later wins
	    {Vector(0, 0, -1), 1},
	    {Vector(0, 0, 0), 6},
	    {Vector(0, 0, 5), 0},
	    {Vector(-3, 1, 0), 4},
	    {Vector(0.1f, -2, 0.3f), 2},
	    {Vector(1, 0, 1), 5}, // +Z and +X tie
	};
	for (const Case& c : cases)
		EXPECT_EQ(GetBestAxisIndex(c.normal), c.index) << c.normal.x << " " << c.normal.y << " " << c.normal.z;
	Vector d, u, v;
	ASSERT_TRUE(GetTextureAxisIndexVectors(4, &d, &u, &v));
	EXPECT_EQ(d, Vector(-1, 0, 0));
	EXPECT_EQ(u, Vector(0, 1, 0));
	EXPECT_FALSE(GetTextureAxisIndexVectors(6, &d, nullptr, nullptr));
}

TEST(TextureAxes, ComputeModesAndFlags)
{
	struct Case
	{
		Vector normal;
		int32 mode;
		int32 axis;
		Vector u, v;
	};
	const Case cases[] = {
	    {Vector(0, 0, 1), 0, 0, Vector(1, 0, 0), Vector(0, -1, 0)},
	    {Vector(0, 0, 1), 2, 0, Vector(1, 0, 0), Vector(0, -1, 0)},
	    {Vector(0, -1, 0), 1, 2, Vector(1, 0, 0), Vector(0, 0, -1)},
	    {Vector(-1, 0, 0), 1, 4, Vector(0, 1, 0), Vector(0, 0, -1)},
	    // Projection rows: -X is row 3; a wall facing -Y is row 5.
	    {Vector(-1, 0.2f, 0), 0, 4, Vector(0, 1, 0), Vector(0, 0, -1)},
	    {Vector(0, -1, 0), 0, 2, Vector(1, 0, 0), Vector(0, 0, -1)},
	    // No positive dot product is impossible for unit normals; equal ones keep the first row.
	    {Vector(1, 0, 1), 0, 0, Vector(1, 0, 0), Vector(0, -1, 0)},
	    // Face-aligned on a slope: u = n x (0, -1, 0) = (0.8, 0, 0) normalised, v = u x n.
	    {Vector(0, 0.6f, 0.8f), 2, 0, Vector(1, 0, 0), Vector(0, -0.8f, 0.6f)},
	    // Face-aligned with a normal along the row's v: both crosses are zero, and zero stays zero (no NaN).
	    {Vector(0, -1, 0), 2, 0, Vector(0, 0, 0), Vector(0, 0, 0)},
	};
	for (const Case& c : cases)
	{
		Vector4D u, v;
		float scale[2] = {1, 1};
		ComputeTextureAxes(u, v, scale, c.normal, c.mode, c.axis, TEXTURE_AXIS_REBUILD);
		EXPECT_VEC_NEAR(u.AsVec3(), c.u, 1e-5f) << c.mode << " " << c.axis;
		EXPECT_VEC_NEAR(v.AsVec3(), c.v, 1e-5f) << c.mode << " " << c.axis;
		EXPECT_EQ(scale[0], 1.0f);
	}

	// Existing axes are kept unless forced; shifts and scales follow their flags.
	Vector4D u(0, 1, 0, 5), v(0, 0, 1, 7);
	float scale[2] = {2, 3};
	ComputeTextureAxes(u, v, scale, Vector(0, 0, 1), 0, 0, TEXTURE_AXIS_REBUILD | TEXTURE_AXIS_CLEAR_SHIFT);
	EXPECT_EQ(u, Vector4D(0, 1, 0, 5));
	ComputeTextureAxes(u, v, scale, Vector(0, 0, 1), 0, 0,
	                   TEXTURE_AXIS_FORCE | TEXTURE_AXIS_CLEAR_SHIFT | TEXTURE_AXIS_RESET_SCALE);
	EXPECT_EQ(u, Vector4D(0, 1, 0, 0));
	EXPECT_EQ(v, Vector4D(0, 0, 1, 0));
	EXPECT_EQ(scale[0], 0.25f);
	EXPECT_EQ(scale[1], 0.25f);
	// Rebuilding with no axis index blanks the directions and keeps the shifts.
	u.w = 9;
	ComputeTextureAxes(u, v, scale, Vector(0, 0, 1), 0, kTextureAxisNone, TEXTURE_AXIS_FORCE | TEXTURE_AXIS_REBUILD);
	EXPECT_EQ(u, Vector4D(0, 0, 0, 9));
	EXPECT_EQ(v, Vector4D(0, 0, 0, 0));
}

TEST(TextureAxes, DefaultScaleAndMappingSizes)
{
	EXPECT_EQ(GetDefaultTextureScale(), 0.25f);
	EXPECT_EQ(GetDefaultTextureSize(), 512.0f);
	MapTextureSettings_t settings;
	settings.m_flDefaultTextureScale = 0.5f;
	SetMapTextureSettings(&settings);
	EXPECT_EQ(GetDefaultTextureSize(), 256.0f);
	float scale[2] = {1, 1};
	Vector4D u, v;
	ComputeTextureAxes(u, v, scale, Vector(0, 0, 1), 0, 0, TEXTURE_AXIS_RESET_SCALE);
	EXPECT_EQ(scale[0], 0.5f);
	settings.m_flDefaultTextureScale = 0.0f; // a divisor: 0 counts as 0.25
	EXPECT_EQ(GetDefaultTextureSize(), 512.0f);
	SetMapTextureSettings(nullptr);
	EXPECT_EQ(GetDefaultTextureScale(), 0.25f);

	MapTextureSettings_t quarter;
	struct Case
	{
		bool usable;
		int32 mapping, texture, expected;
	};
	const Case cases[] = {
	    {false, 64, 64, 512}, // no material: the default size
	    {true, 64, 1024, 64}, // the material's own mapping size
	    {true, 0, 1024, 256}, // 0.25 of its texture size
	    {true, 0, 0, 512},    // nothing usable: the default
	    {true, -5, 100, 512},
	};
	for (const Case& c : cases)
		EXPECT_EQ(ResolveMaterialMappingSize(c.usable, c.mapping, c.texture, &quarter), c.expected)
		    << c.usable << " " << c.mapping << " " << c.texture;
	quarter.m_flDefaultTextureScale = 512.0f; // trunc(128 / 512) = 0: at least 1
	EXPECT_EQ(ResolveMaterialMappingSize(true, 0, 0, &quarter), 1);
}

// A default scale from a settings file may be tiny or huge: sizes that do not fit 32 bits stop at the largest one,
// never wrap to a negative size.
TEST(TextureAxes, MappingSizesBeyondThirtyTwoBitsSaturate)
{
	MapTextureSettings_t tiny;
	tiny.m_flDefaultTextureScale = 1e-9f; // 128 / s = 1.28e11
	MapTextureSettings_t huge;
	huge.m_flDefaultTextureScale = 1e7f; // s x 1000 texels = 1e10
	struct Case
	{
		const MapTextureSettings_t* settings;
		bool usable;
		int32 mapping, texture, expected;
	} cases[] = {
	    {&tiny, false, 0, 0, INT32_MAX},   // no material: the default size
	    {&tiny, true, 0, 1000, INT32_MAX}, // s x texture truncates to 0: the default size
	    {&huge, true, 0, 1000, INT32_MAX}, // s x texture past 32 bits
	    {&huge, false, 0, 0, 0},           // trunc(128 / s) = 0 without a material
	};
	for (const Case& c : cases)
		EXPECT_EQ(ResolveMaterialMappingSize(c.usable, c.mapping, c.texture, c.settings), c.expected)
		    << c.settings->m_flDefaultTextureScale << " " << c.usable << " " << c.texture;
	EXPECT_EQ(GetDefaultTextureTexels(&tiny), INT32_MAX);
	EXPECT_EQ(GetDefaultTextureTexels(&huge), 0);
}

TEST(TextureAxes, BaseAxisAndAxisIndexRowsShareTheirV)
{
	// Faces pass a base-axis index (projection-row order) where an axis index is taken: every row's v agrees
	// between the two tables, so the rebuilt v does not depend on which order the index came from.
	const Vector expectedV[6] = {Vector(0, -1, 0), Vector(0, -1, 0), Vector(0, 0, -1),
	                             Vector(0, 0, -1), Vector(0, 0, -1), Vector(0, 0, -1)};
	for (int32 i = 0; i < 6; ++i)
	{
		Vector baseV, indexV;
		ASSERT_TRUE(GetBaseTextureAxisVectors(i, nullptr, nullptr, &baseV));
		ASSERT_TRUE(GetTextureAxisIndexVectors(i, nullptr, nullptr, &indexV));
		EXPECT_EQ(baseV, expectedV[i]) << i;
		EXPECT_EQ(indexV, expectedV[i]) << i;
	}
}
