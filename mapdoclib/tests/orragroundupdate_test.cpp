// One cell of the layered tile grid dressing a tile mesh: material substitutions from the cell's material set, the
// painted streams, moved positions with normals and tangents, and dropping what an earlier update left.
#include "mapmeshtestsupport.h"
#include "orratestsupport.h"

#include <mapdoclib/tiles/maptilesetelements.h>
#include <mapdoclib/tiles/nodeinstancerenderdata.h>
#include <mapdoclib/tiles/orragroundupdate.h>
#include <meshutils/polygonmeshstreams.h>
#include <testsupport/materialmod.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Sets up a box mesh as a cell's tile, a full set of default blend records and two instance paths,
// then checks what UpdateOrraCellTileMesh leaves on the mesh. Tests change bytes in the records,
// wrap them with Update and run the update, which keeps one render data record per path on the
// shared mesh. FindInstanceData fetches that record, and its streams are looked up with ids taken
// from the mesh itself. The mesh's own geometry is expected to stay as it was.
class OrraGroundUpdateTest : public MapMeshDocTest
{
protected:
	void SetUp() override
	{
		MapMeshDocTest::SetUp();
		NewDocument();
		uint8 def[ORRA_BLEND_BYTE_COUNT];
		MakeDefaultOrraBlendRecord(0, 0, 0, def);
		// The records lie back to back in one byte array: byte b of record r is at r *
		// ORRA_BLEND_BYTE_COUNT + b.
		for (int i = 0; i < kOrraBlendCellVertexCount; ++i)
			m_Records.insert(m_Records.end(), def, def + ORRA_BLEND_BYTE_COUNT);
		m_pMesh = AddBox("tile", Vector(0, 0, 0), Vector(64, 64, 16));
		CDravikPolyMesh& mesh = m_pMesh->GetMesh();
		// The painted streams are later found by name among the mesh's face-vertex streams, so the
		// extra rows have to exist before any update.
		for (int row = 0; row < 3; ++row)
			mesh.AddExtraAttributeStream(nullptr, row, false);
		// An empty path and one through another node: with two paths, an update that served only
		// the first would be noticed.
		m_Paths.AddToTail(CMapInstancePath());
		CMapInstancePath second;
		m_pPathNode = AddBox("path", Vector(500, 0, 0), Vector(501, 1, 1));
		second.AddToTail(m_pPathNode);
		m_Paths.AddToTail(second);
	}
	// Makes an update for a 64 x 64 cell, the same footprint as the box. It only points into
	// m_Records, so SetAll may change bytes afterwards, but the vector must not be resized while
	// the update is in use.
	OrraCellMeshUpdate_t Update(bool hasBlend, bool heightChanged)
	{
		OrraCellMeshUpdate_t u;
		u.m_bHasBlend = hasBlend;
		u.m_pRecords = m_Records.data();
		u.m_Frame.m_vEdge1 = Vector(64, 0, 0);
		u.m_Frame.m_vEdge3 = Vector(0, 64, 0);
		u.m_bHeightChanged = heightChanged;
		// At full layer opacity a painted byte of 255 arrives as 1.0 in the streams, which is what
		// the tests compare with.
		for (float& o : u.m_Path.m_flLayerOpacity)
			o = 1.0f;
		return u;
	}
	// Gives one byte the same value in all records, so the expected result is the same at every
	// corner, wherever it falls between the records.
	void SetAll(int byte, uint8 value)
	{
		for (int r = 0; r < kOrraBlendCellVertexCount; ++r)
			m_Records[size_t(r * ORRA_BLEND_BYTE_COUNT + byte)] = value;
	}
	PolygonMeshStreamId_t FaceStream(const char* name) const
	{
		return m_pMesh->GetMesh().GetFaceVertexData().FindStream(name, 0);
	}
	// Positions belong to the vertex table, normals and tangents to the face-vertex table. The
	// table number handed to FindStream has to agree with it: 0 for vertex, 1 for face-vertex.
	PolygonMeshStreamId_t Standard(bool vertex, int attribute) const
	{
		const CDravikPolyMesh& mesh = m_pMesh->GetMesh();
		return (vertex ? mesh.GetVertexData() : mesh.GetFaceVertexData()).GetStreamTable().GetStandardStream(attribute);
	}
	CTileSetMaterialSet* NewSet(const char* name, const std::vector<std::string>& materials)
	{
		return orratest::NewMaterialSet(m_pDoc.get(), name, materials);
	}

	std::vector<uint8> m_Records;
	CMapMesh* m_pMesh = nullptr;
	CMapMesh* m_pPathNode = nullptr;
	CUtlVector<CMapInstancePath> m_Paths;
};
} // namespace

TEST_F(OrraGroundUpdateTest, BlendWritesStreamsAndMovedPositionsToEveryPath)
{
	// Height bytes count from 128, so 138 lifts by 10 units: the box's bottom goes from 0 to 10
	// and its top from 16 to 26.
	SetAll(ORRA_BLEND_HEIGHT, 138);
	SetAll(ORRA_BLEND_FLAGS, ORRA_BLEND_FLAG_LAYER2 | ORRA_BLEND_FLAG_TINT);
	SetAll(ORRA_BLEND_LAYER2, 255);
	// Only blue is taken to zero; red keeps its default, so the tint checks below expect 1 in
	// component 0 and 0 in component 2.
	SetAll(ORRA_BLEND_TINT_B, 0);
	EXPECT_FALSE(UpdateOrraCellTileMesh(m_pMesh, CMapInstancePath(), m_Paths, Update(true, true)));
	ASSERT_EQ(m_pMesh->GetInstanceDataCount(), 2);
	const int corners = 24; // six quads
	for (const CMapInstancePath& path : m_Paths)
	{
		const CNodeInstanceRenderData* record = m_pMesh->FindInstanceData(path);
		ASSERT_NE(record, nullptr);
		// Records hold one entry per face corner, not per vertex. The positions also come to 24
		// entries, although the box has just 8 vertices.
		EXPECT_EQ(record->GetVertexCount(), corners);
		const auto* blend = record->FindStream(FaceStream(kOrraBlendParamsStream), 1);
		const auto* tint = record->FindStream(FaceStream(kOrraTintStream), 1);
		const auto* blend1 = record->FindStream(FaceStream(kOrraBlendParams1Stream), 1);
		ASSERT_TRUE(blend && tint && blend1);
		ASSERT_EQ(blend->GetValueCount(), corners * 4);
		for (int n = 0; n < corners; ++n)
		{
			EXPECT_FLOAT_EQ(blend->GetFloats()[n * 4 + 1], 1.0f);
			EXPECT_FLOAT_EQ(tint->GetFloats()[n * 4 + 0], 1.0f);
			EXPECT_FLOAT_EQ(tint->GetFloats()[n * 4 + 2], 0.0f);
		}
		const auto* positions = record->FindStream(Standard(true, PMSA_POSITION), 0);
		ASSERT_NE(positions, nullptr);
		ASSERT_EQ(positions->GetValueCount(), corners * 3);
		for (int n = 0; n < corners; ++n)
		{
			const float z = positions->GetFloats()[n * 3 + 2];
			EXPECT_TRUE(z == 10.0f || z == 26.0f) << z;
		}
		EXPECT_NE(record->FindStream(Standard(false, PMSA_NORMAL), 1), nullptr);
		EXPECT_NE(record->FindStream(Standard(false, PMSA_TANGENT), 1), nullptr);
	}
	// The shared mesh keeps its own positions.
	const Vector* own = m_pMesh->GetMesh().GetVertexData().GetStreamValues<Vector>(Standard(true, PMSA_POSITION));
	ASSERT_NE(own, nullptr);
	for (int v = 0; v < 8; ++v)
		EXPECT_TRUE(own[v].z == 0.0f || own[v].z == 16.0f);
}

// The instance normals and tangents are those of the tile mesh moved to the instance positions and recomputed, each
// corner's from its own record: the reference moves a real copy of the mesh.
TEST_F(OrraGroundUpdateTest, MovedNormalsAndTangentsAreThoseOfTheMovedMeshRecomputed)
{
	// Heights rising across the cell, so the box's faces tilt and no normal stays as stored.
	for (int r = 0; r < kOrraBlendCellVertexCount; ++r)
		m_Records[size_t(r * ORRA_BLEND_BYTE_COUNT + ORRA_BLEND_HEIGHT)] = uint8(130 + 3 * (r % 9) + (r / 9));
	// The heights run from 130 at record 0 to 130 + 24 + 8 = 162 at record 80, lifts of 2 to 34
	// units that stay well inside a byte.
	UpdateOrraCellTileMesh(m_pMesh, CMapInstancePath(), m_Paths, Update(true, true));

	const CDravikPolyMesh& mesh = m_pMesh->GetMesh();
	PolygonMeshHandleList_t corners;
	// The record's values follow this corner order: entry n of its positions, normals and tangents
	// belongs to corners[n].
	mesh.GatherAllCornerGeometry(DravikMeshTest::Identity(), nullptr, nullptr, nullptr, &corners);
	const CNodeInstanceRenderData* record = m_pMesh->FindInstanceData(m_Paths[0]);
	ASSERT_NE(record, nullptr);
	const auto* positions = record->FindStream(Standard(true, PMSA_POSITION), 0);
	const auto* normals = record->FindStream(Standard(false, PMSA_NORMAL), 1);
	const auto* tangents = record->FindStream(Standard(false, PMSA_TANGENT), 1);
	ASSERT_TRUE(positions && normals && tangents);
	// The loops below index the raw floats without further checks, so the counts are asserted
	// first: 3 per position and normal, 4 per tangent.
	ASSERT_EQ(positions->GetValueCount(), 3 * corners.Count());
	ASSERT_EQ(normals->GetValueCount(), 3 * corners.Count());
	ASSERT_EQ(tangents->GetValueCount(), 4 * corners.Count());
	ASSERT_TRUE(positions->GetFloats() && normals->GetFloats() && tangents->GetFloats());

	CDravikPolyMesh moved;
	moved.CopyFrom(mesh);
	Vector* pMoved = moved.GetVertexData().GetStreamValues<Vector>(Standard(true, PMSA_POSITION));
	ASSERT_NE(pMoved, nullptr);
	for (int n = 0; n < corners.Count(); ++n)
	{
		const float* p = &positions->GetFloats()[3 * n];
		// Three faces meet at each box vertex, so its position is written three times. This works
		// because the record gives all corners of one vertex the same position.
		pMoved[moved.GetVertexDataIndex(moved.GetHalfEdgeVertex(corners[n]))] = Vector(p[0], p[1], p[2]);
	}
	moved.ComputeAllNormals();
	moved.ComputeAllTangents();
	const Vector* pNormals = moved.GetFaceVertexData().GetStreamValues<Vector>(Standard(false, PMSA_NORMAL));
	const Vector4D* pTangents = moved.GetFaceVertexData().GetStreamValues<Vector4D>(Standard(false, PMSA_TANGENT));
	ASSERT_TRUE(pNormals && pTangents);
	// Taken from the unmoved mesh; the copy has the same layout, so one index serves both in the
	// comparison below.
	const Vector* pStored = mesh.GetFaceVertexData().GetStreamValues<Vector>(Standard(false, PMSA_NORMAL));
	int tilted = 0;
	for (int n = 0; n < corners.Count(); ++n)
	{
		// The stream's own index for this corner, which need not equal its place n in the gathered
		// list.
		const int index = moved.GetFaceVertexDataIndex(corners[n]);
		// Compared bit for bit, without tolerance: the update has to do the same arithmetic as the
		// mesh's own recomputation.
		EXPECT_EQ(std::memcmp(&normals->GetFloats()[3 * n], &pNormals[index], sizeof(Vector)), 0) << "corner " << n;
		EXPECT_EQ(std::memcmp(&tangents->GetFloats()[4 * n], &pTangents[index], sizeof(Vector4D)), 0) << "corner " << n;
		tilted += pNormals[index] != pStored[index] ? 1 : 0;
	}
	// Had no normal changed, the comparison would also pass for an update that merely copied the
	// stored normals.
	EXPECT_GT(tilted, 0);
}

namespace
{
// Every stream of a record, in slot order, as the raw bits of its values followed by its id and table.
std::vector<std::vector<uint32>> RecordStreams(const CNodeInstanceRenderData* record)
{
	std::vector<std::vector<uint32>> streams;
	const CNodeStreamSet& set = record->GetStreams();
	for (int i = 0; i < set.GetStreamCount(); ++i)
	{
		const CNodeStreamSet::Stream_t& stream = set.GetStream(i);
		// Reads the buffer as 32-bit words, one per value, so even a difference in the sign of a
		// zero shows up.
		const uint32* values = static_cast<const uint32*>(stream.m_pBuffer->GetData());
		streams.emplace_back(values, values + stream.m_pBuffer->GetValueCount());
		// With id and table appended, equal values kept under the wrong stream or table do not
		// compare as equal.
		streams.back().push_back(uint32(stream.m_nStreamId));
		streams.back().push_back(uint32(stream.m_nTable));
	}
	return streams;
}
} // namespace

// A pass over many cells gathers each tile mesh's corners once; what the meshes' records get is the same as when
// every update gathers them itself, for each of two meshes met alternately.
TEST_F(OrraGroundUpdateTest, ACornerCacheGivesTheRecordsOfUncachedUpdates)
{
	// A different size from the first box, so corners cached for one mesh and handed to the other
	// would give different values.
	CMapMesh* other = AddBox("other", Vector(0, 0, 0), Vector(32, 48, 8));
	for (int row = 0; row < 3; ++row)
		other->GetMesh().AddExtraAttributeStream(nullptr, row, false);
	SetAll(ORRA_BLEND_FLAGS, ORRA_BLEND_FLAG_LAYER1 | ORRA_BLEND_FLAG_TINT);
	SetAll(ORRA_BLEND_LAYER1, 200);
	for (int r = 0; r < kOrraBlendCellVertexCount; ++r)
		m_Records[size_t(r * ORRA_BLEND_BYTE_COUNT + ORRA_BLEND_HEIGHT)] = uint8(131 + r % 7);

	// Filled mesh by mesh and path by path, four entries in all; the cached rounds walk the same
	// order, so a running index finds the partner.
	std::vector<std::vector<std::vector<uint32>>> uncached;
	for (CMapMesh* mesh : {m_pMesh, other})
	{
		UpdateOrraCellTileMesh(mesh, CMapInstancePath(), m_Paths, Update(true, true));
		for (const CMapInstancePath& path : m_Paths)
		{
			uncached.push_back(RecordStreams(mesh->FindInstanceData(path)));
			// The values have been copied out by now. Dropping the record makes the cached update
			// start from nothing instead of passing on what this one left.
			mesh->RemoveInstanceData(path);
		}
	}

	COrraTileMeshCornerCache cache;
	OrraCellMeshUpdate_t update = Update(true, true);
	update.m_pCornerCache = &cache;
	// The cache outlives both rounds: the first one meets each mesh for the first time, the second
	// meets meshes the cache has already seen.
	for (int round = 0; round < 2; ++round)
	{
		size_t next = 0;
		for (CMapMesh* mesh : {m_pMesh, other})
		{
			UpdateOrraCellTileMesh(mesh, CMapInstancePath(), m_Paths, update);
			for (const CMapInstancePath& path : m_Paths)
			{
				EXPECT_EQ(RecordStreams(mesh->FindInstanceData(path)), uncached[next]) << "round " << round;
				++next;
				mesh->RemoveInstanceData(path);
			}
		}
	}
}

TEST_F(OrraGroundUpdateTest, PositionsAreDroppedWithoutHeightsOrWithDisplacementOff)
{
	SetAll(ORRA_BLEND_HEIGHT, 140);
	UpdateOrraCellTileMesh(m_pMesh, CMapInstancePath(), m_Paths, Update(true, true));
	const PolygonMeshStreamId_t position = Standard(true, PMSA_POSITION);
	// Shows that the override was there, so its absence further down means that it was dropped.
	ASSERT_NE(m_pMesh->FindInstanceData(m_Paths[0])->FindStream(position, 0), nullptr);

	// All heights back at 128: the overrides go, the painted streams stay.
	SetAll(ORRA_BLEND_HEIGHT, 128);
	// The height flag is off here, yet the old overrides still go: what counts is that the records
	// no longer hold any height.
	UpdateOrraCellTileMesh(m_pMesh, CMapInstancePath(), m_Paths, Update(true, false));
	const CNodeInstanceRenderData* record = m_pMesh->FindInstanceData(m_Paths[0]);
	EXPECT_EQ(record->FindStream(position, 0), nullptr);
	EXPECT_EQ(record->FindStream(Standard(false, PMSA_NORMAL), 1), nullptr);
	EXPECT_EQ(record->FindStream(Standard(false, PMSA_TANGENT), 1), nullptr);
	EXPECT_NE(record->FindStream(FaceStream(kOrraBlendParamsStream), 1), nullptr);

	// Heights set, but the node keeps its own positions.
	SetAll(ORRA_BLEND_HEIGHT, 140);
	m_pMesh->SetDisableHeightDisplacement(true);
	// Even with heights painted and flagged as changed, the node's setting wins and no positions
	// are written.
	UpdateOrraCellTileMesh(m_pMesh, CMapInstancePath(), m_Paths, Update(true, true));
	EXPECT_EQ(m_pMesh->FindInstanceData(m_Paths[0])->FindStream(position, 0), nullptr);
}

TEST_F(OrraGroundUpdateTest, NothingToPaintRemovesTheRecords)
{
	// Default records are enough for a record on each path, as long as the cell is said to have
	// blend data.
	UpdateOrraCellTileMesh(m_pMesh, CMapInstancePath(), m_Paths, Update(true, false));
	ASSERT_EQ(m_pMesh->GetInstanceDataCount(), 2);
	// Without blend data and without a material set there is nothing left to keep, so the records
	// themselves go, not just their streams.
	UpdateOrraCellTileMesh(m_pMesh, CMapInstancePath(), m_Paths, Update(false, false));
	EXPECT_EQ(m_pMesh->GetInstanceDataCount(), 0);
}

TEST_F(OrraGroundUpdateTest, MaterialSetAloneResetsStreamsAndKeepsSubstitutions)
{
	const char* own = m_pMesh->GetMesh().GetMaterialName(0);
	ASSERT_NE(own, nullptr);
	// Replacement goes by place in the list: the mesh's own material is entry 1 here, so entry 1
	// of the cell's set, "muddy", takes over. The other entries would reveal a lookup that just
	// takes the first.
	CTileSetMaterialSet* defaults = NewSet("ground0", {"materials/unused.zmat", own});
	CTileSetMaterialSet* cell = NewSet("ground1", {"materials/other.zmat", "materials/muddy.zmat"});
	UpdateOrraCellTileMesh(m_pMesh, CMapInstancePath(), m_Paths, Update(true, false));
	// Streams must be present first, or their absence after the next update would prove nothing.
	ASSERT_TRUE(m_pMesh->FindInstanceData(m_Paths[0])->HasStreams());

	OrraCellMeshUpdate_t u = Update(false, false);
	u.m_nMaterialSet = 1;
	u.m_pGroundDefaults = defaults;
	u.m_pCellMaterials = cell;
	EXPECT_FALSE(UpdateOrraCellTileMesh(m_pMesh, CMapInstancePath(), m_Paths, u));
	for (const CMapInstancePath& path : m_Paths)
	{
		const CNodeInstanceRenderData* record = m_pMesh->FindInstanceData(path);
		ASSERT_NE(record, nullptr);
		EXPECT_FALSE(record->HasStreams());
		// A record kept only for its substitutions has no corners to describe, so its vertex count
		// returns to 0.
		EXPECT_EQ(record->GetVertexCount(), 0);
		EXPECT_STREQ(record->GetMaterialOverride(0), "materials/muddy.zmat");
	}
	// Set 0 drops the substitutions again.
	u.m_bHasBlend = true;
	// Both sets stay attached to the update, so the number 0 alone ends the substitution. Blend is
	// switched on so that a record remains to be asked.
	u.m_nMaterialSet = 0;
	UpdateOrraCellTileMesh(m_pMesh, CMapInstancePath(), m_Paths, u);
	EXPECT_EQ(m_pMesh->FindInstanceData(m_Paths[0])->GetMaterialOverride(0), nullptr);
}

namespace
{
// Adds a place to write real material files. Whether a replacement counts as a transition is read
// from the material's attributes, so made-up names would not do here.
class OrraGroundTransitionTest : public OrraGroundUpdateTest
{
protected:
	testsupport::CMaterialTestMod m_Mod;
};
} // namespace

TEST_F(OrraGroundTransitionTest, ATransitionReplacementSplitsLayerTwo)
{
	ASSERT_TRUE(m_Mod.IsReady());
	const std::string plain = m_Mod.WriteMaterial("plain.zmat", "");
	// Differs from the plain material only in this one attribute, so any difference in the results
	// comes from it.
	const std::string transition = m_Mod.WriteMaterial("blend.zmat",
		std::string("Attributes\n{\n\"") + kOrraTransitionMaterialParam + "\" \"1\"\n}\n");
	const char* own = m_pMesh->GetMesh().GetMaterialName(0);
	CTileSetMaterialSet* defaults = NewSet("ground0", {own});
	// The layer 2 flag is left out on purpose: layer 2's byte is 255, but it can show only by way
	// of the transition.
	SetAll(ORRA_BLEND_FLAGS, ORRA_BLEND_FLAG_TRANSITION);
	SetAll(ORRA_BLEND_LAYER2, 255);
	SetAll(ORRA_BLEND_TRANSITION, 255);

	struct Case_t
	{
		const std::string* m_pReplacement;
		bool m_bTransition;
	};
	// Both cases run on the same mesh and paths, so the second update also has to replace what the
	// first one wrote.
	const Case_t cases[] = {{&plain, false}, {&transition, true}};
	for (const Case_t& c : cases)
	{
		CTileSetMaterialSet* cell = NewSet("ground1", {*c.m_pReplacement});
		OrraCellMeshUpdate_t u = Update(true, false);
		u.m_nMaterialSet = 1;
		u.m_pGroundDefaults = defaults;
		u.m_pCellMaterials = cell;
		// The return value tells the caller whether the replacement is a transition material, so
		// it differs between the two cases although the records are the same.
		EXPECT_EQ(UpdateOrraCellTileMesh(m_pMesh, CMapInstancePath(), m_Paths, u), c.m_bTransition);
		const auto* blend =
			m_pMesh->FindInstanceData(m_Paths[0])->FindStream(FaceStream(kOrraBlendParamsStream), 1);
		ASSERT_NE(blend, nullptr);
		// Transition: x = y * T = 1, z = (1 - y) * T = 0; otherwise the flag is ignored and x stays 0.
		EXPECT_FLOAT_EQ(blend->GetFloats()[0], c.m_bTransition ? 1.0f : 0.0f);
		// Component 1 is layer 2's amount: 255 gives 1.0 with the transition, and 0 without it
		// because the layer's own flag is not set.
		EXPECT_FLOAT_EQ(blend->GetFloats()[1], c.m_bTransition ? 1.0f : 0.0f);
	}
}
