// The blend lattice of the layered tile grid: which cells a set of changed blend vertices rebuilds, and how one
// cell's 81 records paint the streams and positions of a tile mesh.
#include <mapdoclib/tiles/orrablend.h>
#include <mapdoclib/tiles/orratilepaths.h>
#include <mathlib/matrix3x4.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// A 64-unit cell at the origin, seen through the identity.
struct OrraBlendFixture_t
{
	std::vector<uint8> m_Records;
	OrraBlendCellFrame_t m_Frame;
	matrix3x4_t m_Identity;
	TilePathParameters_t m_Path;

	OrraBlendFixture_t()
	{
		uint8 def[ORRA_BLEND_BYTE_COUNT];
		MakeDefaultOrraBlendRecord(0, 0, 0, def);
		for (int i = 0; i < kOrraBlendCellVertexCount; ++i)
			m_Records.insert(m_Records.end(), def, def + ORRA_BLEND_BYTE_COUNT);
		m_Frame.m_vOrigin = Vector(0, 0, 0);
		m_Frame.m_vEdge1 = Vector(64, 0, 0);
		m_Frame.m_vEdge3 = Vector(0, 64, 0);
		SetIdentityMatrix3x4(m_Identity);
		for (int k = 0; k < 3; ++k)
		{
			m_Path.m_flLayerSharpness[k] = 0.25f * float(k + 1);
			m_Path.m_flLayerOpacity[k] = 1.0f;
		}
	}
	uint8* Record(int i, int j) { return &m_Records[(i + 9 * j) * ORRA_BLEND_BYTE_COUNT]; }
	void SetAll(int byte, uint8 value)
	{
		for (int r = 0; r < kOrraBlendCellVertexCount; ++r)
			m_Records[r * ORRA_BLEND_BYTE_COUNT + byte] = value;
	}
};

struct OrraBlendStreams_t
{
	CUtlVector<Vector> m_Positions;
	CUtlVector<Vector4D> m_Blend;
	CUtlVector<Vector4D> m_Tint;
	CUtlVector<Vector4D> m_Blend1;

	void Add(const Vector& p, const Vector4D& blend, const Vector4D& tint, const Vector4D& blend1)
	{
		m_Positions.AddToTail(p);
		m_Blend.AddToTail(blend);
		m_Tint.AddToTail(tint);
		m_Blend1.AddToTail(blend1);
	}
	void Run(OrraBlendFixture_t& f, const CUtlVector<uint8>& weights, bool transition, bool layer1ToX)
	{
		BlendOrraCellMeshVertices(f.m_Records.data(), weights, f.m_Path, transition, layer1ToX, f.m_Frame,
			f.m_Identity, m_Positions, m_Blend, m_Tint, m_Blend1);
	}
};

void OrraBlendExpectVec4(const Vector4D& a, const Vector4D& b)
{
	EXPECT_NEAR(a.x, b.x, 1e-5f);
	EXPECT_NEAR(a.y, b.y, 1e-5f);
	EXPECT_NEAR(a.z, b.z, 1e-5f);
	EXPECT_NEAR(a.w, b.w, 1e-5f);
}
} // namespace

TEST(OrraBlendLattice, CountsAndIndices)
{
	EXPECT_EQ(GetOrraBlendVertexCount(2, 1), 153);
	EXPECT_EQ(GetOrraBlendVertexCount(0, 5), 0);
	EXPECT_EQ(GetOrraBlendVertexCount(5, -1), 0);
	EXPECT_EQ(GetOrraBlendVertexCount(256, 256), int64(2049) * 2049);
	// Cell (1, 0) of a 2 x 1 grid starts at column 8; its last vertex is (16, 8).
	EXPECT_EQ(GetOrraBlendVertexIndex(2, 1, 0, 0, 0), 8);
	EXPECT_EQ(GetOrraBlendVertexIndex(2, 1, 0, 8, 8), 152);
}

TEST(OrraBlendLattice, ChangedVerticesReachTheCellsThatShareThem)
{
	struct Case_t
	{
		int m_nWidth, m_nHeight;
		std::vector<int> m_Indices;
		std::vector<int> m_Cells;
	};
	const Case_t cases[] = {
		{2, 1, {8}, {0, 1}},           // the shared border column
		{2, 1, {0}, {0}},              // a grid corner
		{2, 2, {8 + 17 * 8}, {0, 1, 2, 3}}, // the middle of a 2 x 2 grid
		{2, 1, {16, 0, 8, 9}, {0, 1}}, // ascending, without repetition
		{2, 1, {-1, 153, 1000}, {}},   // outside the lattice
		{3, 1, {5}, {0}},              // inside a cell
		{0, 0, {0}, {}},               // no lattice at all
	};
	for (const Case_t& c : cases)
	{
		CUtlVector<int> indices;
		for (int v : c.m_Indices)
			indices.AddToTail(v);
		CUtlVector<int> cells;
		cells.AddToTail(99);
		CollectOrraCellsOfBlendVertices(c.m_nWidth, c.m_nHeight, indices, &cells);
		std::vector<int> got(cells.begin(), cells.end());
		EXPECT_EQ(got, c.m_Cells) << c.m_nWidth << " x " << c.m_nHeight << ", first index " << c.m_Indices[0];
	}
}

TEST(OrraBlendLattice, BlendVertexCellsOfAPoint)
{
	struct Case_t
	{
		int m_nColumn, m_nRow;
		std::vector<int> m_Cells;
	};
	// A 2 x 2 grid.
	const Case_t cases[] = {
		{3, 3, {0}},
		{8, 3, {1, 0}},
		{3, 8, {2, 0}},
		{8, 8, {3, 2, 1, 0}},
		{0, 0, {0, -1, -1, -1}},
		{16, 16, {-1, -1, -1, 3}},
	};
	for (const Case_t& c : cases)
	{
		int cells[4] = {7, 7, 7, 7};
		const int count = GetBlendVertexCellsOfGrid(2, 2, c.m_nColumn, c.m_nRow, cells);
		EXPECT_EQ(std::vector<int>(cells, cells + count), c.m_Cells) << c.m_nColumn << ", " << c.m_nRow;
	}
}

TEST(OrraBlendRecord, DefaultRecordTakesTheColourForTheLayers)
{
	uint8 r[ORRA_BLEND_BYTE_COUNT];
	MakeDefaultOrraBlendRecord(1, 2, 3, r);
	const uint8 expected[ORRA_BLEND_BYTE_COUNT] = {1, 2, 3, 255, 255, 255, 10, 20, 0, 10, 20, 0, 0, 128, 0, 255, 255,
		255, 128};
	EXPECT_EQ(std::vector<uint8>(r, r + ORRA_BLEND_BYTE_COUNT),
		std::vector<uint8>(expected, expected + ORRA_BLEND_BYTE_COUNT));
}

TEST(OrraBlendMesh, DefaultRecordsChangeNothing)
{
	OrraBlendFixture_t f;
	f.SetAll(ORRA_BLEND_LAYER1, 200); // painted values without their flag bits stay unused
	f.SetAll(ORRA_BLEND_TINT_G, 10);
	OrraBlendStreams_t s;
	s.Add(Vector(10, 20, 5), Vector4D(0.1f, 0.2f, 0.3f, 0.4f), Vector4D(1, 1, 1, 1), Vector4D(0.5f, 0.6f, 0.7f, 0.8f));
	s.Add(Vector(64, 64, -3), Vector4D(1, 0, 1, 0), Vector4D(0.5f, 0.5f, 0.5f, 1), Vector4D(0, 0, 0, 0));
	OrraBlendStreams_t before = s;
	s.Run(f, CUtlVector<uint8>(), false, false);
	for (int n = 0; n < 2; ++n)
	{
		OrraBlendExpectVec4(s.m_Blend[n], before.m_Blend[n]);
		OrraBlendExpectVec4(s.m_Tint[n], before.m_Tint[n]);
		OrraBlendExpectVec4(s.m_Blend1[n], before.m_Blend1[n]);
		EXPECT_EQ(s.m_Positions[n], before.m_Positions[n]);
	}
}

TEST(OrraBlendMesh, LayerOneFlagPaintsItsChannelByTheOrderOption)
{
	for (const bool layer1ToX : {false, true})
	{
		OrraBlendFixture_t f;
		// Layer 1 opacity rises along X: column i has 30 * i; every record flags layer 1.
		for (int j = 0; j < 9; ++j)
		{
			for (int i = 0; i < 9; ++i)
			{
				f.Record(i, j)[ORRA_BLEND_LAYER1] = uint8(30 * i);
				f.Record(i, j)[ORRA_BLEND_FLAGS] = ORRA_BLEND_FLAG_LAYER1;
			}
		}
		OrraBlendStreams_t s;
		// 2.5 steps along X: halfway between columns 2 and 3.
		s.Add(Vector(20, 16, 0), Vector4D(0.9f, 0.8f, 0.7f, 0.6f), Vector4D(1, 1, 1, 1), Vector4D(0, 0, 0, 0));
		s.Run(f, CUtlVector<uint8>(), false, layer1ToX);
		const float layer1 = 75.0f / 255.0f;
		if (layer1ToX)
			OrraBlendExpectVec4(s.m_Blend[0], Vector4D(layer1, 0.8f, 0.7f, 0.6f));
		else
			OrraBlendExpectVec4(s.m_Blend[0], Vector4D(0.9f, 0.8f, layer1, 0.6f));
	}
}

TEST(OrraBlendMesh, HeightBytesMoveThePosition)
{
	struct Case_t
	{
		uint8 m_nHeight;
		float m_flDelta;
	};
	const Case_t cases[] = {{138, 10.0f}, {118, -10.0f}, {128, 0.0f}, {255, 127.0f}, {0, -128.0f}};
	for (const Case_t& c : cases)
	{
		OrraBlendFixture_t f;
		f.SetAll(ORRA_BLEND_HEIGHT, c.m_nHeight);
		OrraBlendStreams_t s;
		s.Add(Vector(13, 41, 2), Vector4D(), Vector4D(), Vector4D());
		// Streams absent: the position moves all the same.
		s.m_Blend.RemoveAll();
		s.m_Tint.RemoveAll();
		s.m_Blend1.RemoveAll();
		s.Run(f, CUtlVector<uint8>(), false, false);
		EXPECT_NEAR(s.m_Positions[0].z, 2.0f + c.m_flDelta, 1e-4f) << int(c.m_nHeight);
	}
}

TEST(OrraBlendMesh, PositionsOutsideTheCellClampToItsBorder)
{
	OrraBlendFixture_t f;
	f.Record(8, 0)[ORRA_BLEND_HEIGHT] = 138;
	f.Record(0, 0)[ORRA_BLEND_HEIGHT] = 100;
	OrraBlendStreams_t s;
	s.Add(Vector(500, -40, 0), Vector4D(), Vector4D(), Vector4D()); // past +X and below -Y: record (8, 0)
	s.Add(Vector(-1e30f, -1e30f, 0), Vector4D(), Vector4D(), Vector4D()); // record (0, 0)
	s.Run(f, CUtlVector<uint8>(), false, false);
	EXPECT_NEAR(s.m_Positions[0].z, 10.0f, 1e-4f);
	EXPECT_NEAR(s.m_Positions[1].z, -28.0f, 1e-4f);
}

// A face vertex at a NaN or infinite position used to turn into a record index far outside the cell's 81.
TEST(OrraBlendMesh, NonFinitePositionsReadTheFirstRecord)
{
	OrraBlendFixture_t f;
	f.Record(0, 0)[ORRA_BLEND_HEIGHT] = 133;
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	OrraBlendStreams_t s;
	s.Add(Vector(nan, nan, 0), Vector4D(), Vector4D(), Vector4D());
	s.Add(Vector(nan, 0, 0), Vector4D(), Vector4D(), Vector4D());
	s.Add(Vector(-inf, -inf, 0), Vector4D(), Vector4D(), Vector4D());
	s.Run(f, CUtlVector<uint8>(), false, false);
	// z is finite in the second and third: they take record (0, 0)'s height.
	EXPECT_NEAR(s.m_Positions[1].z, 5.0f, 1e-4f);
	EXPECT_NEAR(s.m_Positions[2].z, 5.0f, 1e-4f);
	// A degenerate cell frame gives NaN fractions too.
	OrraBlendFixture_t flat;
	flat.m_Frame.m_vEdge1 = Vector(0, 0, 0);
	flat.m_Frame.m_vEdge3 = Vector(0, 0, 0);
	flat.Record(0, 0)[ORRA_BLEND_HEIGHT] = 131;
	OrraBlendStreams_t t;
	t.Add(Vector(3, 3, 0), Vector4D(), Vector4D(), Vector4D());
	t.Run(flat, CUtlVector<uint8>(), false, false);
	EXPECT_NEAR(t.m_Positions[0].z, 3.0f, 1e-4f);
}

// A stream list shorter than the positions is painted over its own entries only; a longer one keeps the rest.
TEST(OrraBlendMesh, StreamListsOfOtherLengths)
{
	OrraBlendFixture_t f;
	f.SetAll(ORRA_BLEND_FLAGS, ORRA_BLEND_FLAG_LAYER2 | ORRA_BLEND_FLAG_TINT | ORRA_BLEND_FLAG_OVERRIDE);
	f.SetAll(ORRA_BLEND_LAYER2, 255);
	f.SetAll(ORRA_BLEND_TINT_R, 0);
	f.SetAll(ORRA_BLEND_OVERRIDE, 51);
	OrraBlendStreams_t s;
	for (int n = 0; n < 3; ++n)
		s.m_Positions.AddToTail(Vector(10.0f * n, 5, 0));
	s.m_Blend.AddToTail(Vector4D(0, 0, 0, 0));
	s.m_Tint.AddToTail(Vector4D(1, 1, 1, 1));
	s.m_Tint.AddToTail(Vector4D(1, 1, 1, 1));
	for (int n = 0; n < 5; ++n)
		s.m_Blend1.AddToTail(Vector4D(0.5f, 0.5f, 0.5f, 0.5f));
	s.Run(f, CUtlVector<uint8>(), false, false);
	ASSERT_EQ(s.m_Blend.Count(), 1);
	OrraBlendExpectVec4(s.m_Blend[0], Vector4D(0, 1, 0, 0));
	ASSERT_EQ(s.m_Tint.Count(), 2);
	OrraBlendExpectVec4(s.m_Tint[1], Vector4D(0, 1, 1, 1));
	ASSERT_EQ(s.m_Blend1.Count(), 5);
	for (int n = 0; n < 3; ++n)
		OrraBlendExpectVec4(s.m_Blend1[n], Vector4D(0.2f, 0.2f, 0.2f, 0.2f));
	for (int n = 3; n < 5; ++n)
		OrraBlendExpectVec4(s.m_Blend1[n], Vector4D(0.5f, 0.5f, 0.5f, 0.5f));
}

TEST(OrraBlendMesh, PathWeightWashesLayersAndSwitchesSharpness)
{
	OrraBlendFixture_t f;
	f.m_Path.m_flLayerOpacity[0] = 1.0f;
	f.m_Path.m_flLayerOpacity[1] = 0.5f;
	f.m_Path.m_flLayerOpacity[2] = 0.0f;
	// The path limit of every record caps the weight at 102 / 255.
	f.SetAll(ORRA_BLEND_PATH_LIMIT, 102);
	CUtlVector<uint8> weights;
	for (int i = 0; i < kOrraBlendCellVertexCount; ++i)
		weights.AddToTail(i == 0 ? 255 : 51);
	OrraBlendStreams_t s;
	s.Add(Vector(0, 0, 0), Vector4D(1, 1, 1, 1), Vector4D(1, 1, 1, 1), Vector4D(0, 0, 0, 0)); // weight capped: 0.4
	s.Add(Vector(16, 16, 0), Vector4D(1, 1, 1, 1), Vector4D(1, 1, 1, 1), Vector4D(0, 0, 0, 0)); // weight 0.2
	s.Run(f, weights, false, false);
	// Option off: layer 1 is z, layer 3 is x.
	OrraBlendExpectVec4(s.m_Blend[0], Vector4D(1.0f, 0.8f, 0.6f, 1.0f));
	OrraBlendExpectVec4(s.m_Blend[1], Vector4D(1.0f, 0.9f, 0.8f, 1.0f));
	// Sharpness 0.25, 0.5, 0.75 give 0.75, 0.5, 0.25 on z, y, x.
	OrraBlendExpectVec4(s.m_Blend1[0], Vector4D(0.25f, 0.5f, 0.75f, 1.0f));
	// No path weights: the second stream is left alone.
	OrraBlendStreams_t t;
	t.Add(Vector(0, 0, 0), Vector4D(1, 1, 1, 1), Vector4D(1, 1, 1, 1), Vector4D(0, 0, 0, 0));
	t.Run(f, CUtlVector<uint8>(), false, false);
	OrraBlendExpectVec4(t.m_Blend1[0], Vector4D(0, 0, 0, 0));
	OrraBlendExpectVec4(t.m_Blend[0], Vector4D(1, 1, 1, 1));
}

TEST(OrraBlendMesh, TransitionMaterialSplitsLayerTwoByTheTransition)
{
	for (const bool transition : {false, true})
	{
		OrraBlendFixture_t f;
		f.SetAll(ORRA_BLEND_FLAGS, ORRA_BLEND_FLAG_TRANSITION);
		f.SetAll(ORRA_BLEND_LAYER2, 51);
		f.SetAll(ORRA_BLEND_TRANSITION, 255);
		f.SetAll(ORRA_BLEND_OVERRIDE, 102);
		OrraBlendStreams_t s;
		s.Add(Vector(30, 30, 0), Vector4D(0.5f, 0.5f, 0.5f, 0.5f), Vector4D(1, 1, 1, 1), Vector4D(0, 0, 0, 0));
		s.Run(f, CUtlVector<uint8>(), transition, true);
		if (transition)
		{
			// Bit 5 raises all masks and the override switch; x and z then split layer 2 by the transition.
			OrraBlendExpectVec4(s.m_Blend[0], Vector4D(0.2f, 0.2f, 0.8f, 0.5f));
			OrraBlendExpectVec4(s.m_Blend1[0], Vector4D(0.4f, 0.4f, 0.4f, 0.4f));
		}
		else
		{
			OrraBlendExpectVec4(s.m_Blend[0], Vector4D(0.5f, 0.5f, 0.5f, 0.5f));
			OrraBlendExpectVec4(s.m_Blend1[0], Vector4D(0, 0, 0, 0));
		}
	}
}

TEST(OrraBlendMesh, MeshToWorldPlacesTheVertexInTheCell)
{
	OrraBlendFixture_t f;
	// The cell stands at (1000, 2000); the mesh sits at the cell's far corner.
	f.m_Frame.m_vOrigin = Vector(1000, 2000, 50);
	f.Record(8, 8)[ORRA_BLEND_HEIGHT] = 140;
	matrix3x4_t meshToWorld;
	SetIdentityMatrix3x4(meshToWorld);
	meshToWorld[0][3] = 1064.0f;
	meshToWorld[1][3] = 2064.0f;
	f.m_Identity = meshToWorld;
	OrraBlendStreams_t s;
	s.Add(Vector(0, 0, 7), Vector4D(), Vector4D(), Vector4D());
	s.Run(f, CUtlVector<uint8>(), false, false);
	// Mesh space: the offset is added to the mesh's own z.
	EXPECT_NEAR(s.m_Positions[0].z, 19.0f, 1e-4f);
}
