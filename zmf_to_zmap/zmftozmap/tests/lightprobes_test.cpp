// Light probe volumes: grown from their origins to the world around them, overlapping pairs separated by the
// separation table, and the whole-world volume of brix maps.
#include "../lightprobefit.h"
#include "solidtestsupport.h"

#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mathlib/saturate.h>
#include <mathlib/stocksolid.h>
#include <testsupport/materialmod.h>

#include <string>
#include <vector>

namespace
{
class LightProbeTest : public ZmfSolidTest
{
protected:
	CMapEntity* AddVolume(const Vector& origin)
	{
		CMapEntity* entity = CMapEntity::CreateNode(m_pDoc->GetFileId(), "", __FILE__, __LINE__);
		EXPECT_NE(entity, nullptr);
		entity->SetClassName("env_combined_light_probe_volume", false);
		entity->SetOrigin(origin);
		m_pDoc->AddObject(entity, m_pDoc->GetWorld());
		m_pConverter->m_LightProbeVolumes.AddToTail(entity);
		return entity;
	}
	void AddBox(const Vector& mins, const Vector& maxs)
	{
		ASSERT_NE(AddSolid(Keep(SolidTestBox(mins, maxs, {"brick/wall01"})), false), nullptr);
	}
	// Four walls 512 apart around (0, 0) and a floor whose top lies at floorZ; no ceiling.
	void AddOpenRoom(float floorZ)
	{
		AddBox(Vector(256, -320, -200), Vector(288, 320, 400));
		AddBox(Vector(-288, -320, -200), Vector(-256, 320, 400));
		AddBox(Vector(-320, 256, -200), Vector(320, 288, 400));
		AddBox(Vector(-320, -288, -200), Vector(320, -256, 400));
		AddBox(Vector(-320, -320, floorZ - 32), Vector(320, 320, floorZ));
	}
	static std::string Key(CMapEntity* entity, const char* key)
	{
		const char* value = entity->GetKeyValue(key);
		return value ? value : "<absent>";
	}
	CUtlVector<CMapEntity*> WorldVolumes()
	{
		CUtlVector<CMapEntity*> out;
		for (CMapNode* node : ZmfChildren(m_pDoc->GetWorld()))
		{
			CMapEntity* entity = dynamic_cast<CMapEntity*>(node);
			if (entity && std::string(entity->GetClassName()) == "env_combined_light_probe_volume" &&
				!m_pConverter->m_LightProbeVolumes.HasElement(entity))
				out.AddToTail(entity);
		}
		return out;
	}
};
} // namespace

TEST_F(LightProbeTest, VolumeGrowsToTheWallsAndFloorOfItsRoom)
{
	AddOpenRoom(-64);
	CMapEntity* volume = AddVolume(Vector(0, 0, 0));
	m_pConverter->FitLightProbeVolumes();
	EXPECT_EQ(Key(volume, "box_mins"), "-256 -256 -64");
	// Without a ceiling the search length stands upwards.
	EXPECT_EQ(Key(volume, "box_maxs"), "256 256 256");
}

TEST_F(LightProbeTest, VolumeInTheOpenTakesTheSearchLengths)
{
	UseOldMod("othermod");
	CMapEntity* volume = AddVolume(Vector(10, 20, 30));
	m_pConverter->FitLightProbeVolumes();
	EXPECT_EQ(Key(volume, "box_mins"), "-1024 -1024 -256");
	EXPECT_EQ(Key(volume, "box_maxs"), "1024 1024 256");
	// Not brix: no world volume.
	EXPECT_EQ(WorldVolumes().Count(), 0);
}

TEST_F(LightProbeTest, TwoVolumesOfOneRoomSplitAtTheMidpoint)
{
	AddOpenRoom(-64);
	CMapEntity* a = AddVolume(Vector(-100, 0, 0));
	CMapEntity* b = AddVolume(Vector(100, 20, 0));
	m_pConverter->FitLightProbeVolumes();
	// Both fill the room, so each origin lies in the other's box; with equal footprints the second volume's square
	// box decides for a split in y at the midpoint 10, the second (above it) keeping the upper part.
	EXPECT_EQ(Key(a, "box_mins"), "-156 -256 -64");
	EXPECT_EQ(Key(a, "box_maxs"), "356 10 256");
	EXPECT_EQ(Key(b, "box_mins"), "-356 -10 -64");
	EXPECT_EQ(Key(b, "box_maxs"), "156 236 256");
}

TEST_F(LightProbeTest, WorldVolumeCoversTheWorldFromTheVolumeNearestItsCentre)
{
	AddOpenRoom(-64);
	AddVolume(Vector(200, 200, 0));
	AddVolume(Vector(10, -10, 0));
	m_pConverter->FitLightProbeVolumes();
	const CUtlVector<CMapEntity*> world = WorldVolumes();
	ASSERT_EQ(world.Count(), 1);
	EXPECT_EQ(world[0]->GetOrigin(), Vector(18, -2, 8));
	EXPECT_EQ(Key(world[0], "box_mins"), "-320 -320 -200");
	EXPECT_EQ(Key(world[0], "box_maxs"), "320 320 400");
	EXPECT_EQ(Key(world[0], "indoor_outdoor_level"), "-2");
}

TEST_F(LightProbeTest, PlayerClipSurfacesDoNotStopTheSearch)
{
	testsupport::CMaterialTestMod mod;
	ASSERT_TRUE(mod.IsReady());
	const std::string clip = mod.WriteMaterial("clip.zmat", "Attributes\n{\n\"mapbuilder.playerclip\" \"1\"\n}\n");
	const std::string stone = mod.WriteMaterial("stone.zmat", "");
	// A clip slab 32 units below the volume above a stone slab 96 units below it.
	const auto addSlab = [&](float top, const std::string& material) {
		StockBlock block;
		BoundingBox_t bounds;
		bounds.Init(Vector(-512, -512, top - 16), Vector(512, 512, top));
		block.SetFromBounds(bounds);
		SolidList_t solids;
		block.CreateMapSolid(solids);
		CUtlVector<PolygonGroupPolygon_t> polygons;
		for (const SolidFace_t& face : solids[0])
			polygons.AddToTail(PolygonGroupPolygon_t{face.Count(), face.Base()});
		CMapMesh* mesh = CreateMapMesh(m_pDoc->GetFileId(), "", __FILE__, __LINE__);
		ASSERT_NE(mesh, nullptr);
		mesh->InitializeFromPolygonGroup(polygons, material.c_str(), 0);
		m_pDoc->AddObject(mesh, m_pDoc->GetWorld());
	};
	addSlab(-32, clip);
	addSlab(-96, stone);
	CMapEntity* volume = AddVolume(Vector(0, 0, 0));
	m_pConverter->FitLightProbeVolumes();
	EXPECT_EQ(Key(volume, "box_mins"), "-1024 -1024 -96");
}

TEST_F(LightProbeTest, NoVolumeNoWorldVolume)
{
	AddOpenRoom(-64);
	m_pConverter->FitLightProbeVolumes();
	EXPECT_EQ(WorldVolumes().Count(), 0);
}

// Many volumes, as a map with a cube map every few hundred units has them: each box must come out as the plain walk
// of every pair in list order makes it, on the keys as the earlier pairs left them. The model below is that walk,
// boxes kept as the whole numbers the keys hold. The grid lets each footprint meet its neighbours two rows and columns
// away; the cluster, the shared origins and the volume far out test pairs met late, equal boxes and boxes too narrow
// for their origin.
TEST_F(LightProbeTest, ManyVolumesComeOutAsEveryPairInListOrderMakesThem)
{
	UseOldMod("othermod");
	CUtlVector<CMapEntity*> volumes;
	for (int i = 0; i < 64; ++i)
		volumes.AddToTail(AddVolume(Vector(float(i % 8) * 600.0f + float(i % 3) * 7.0f,
			float(i / 8) * 600.0f + float(i % 5) * 11.0f, float(i % 4) * 40.0f)));
	for (int i = 0; i < 6; ++i)
		volumes.AddToTail(AddVolume(Vector(1800.0f + float(i) * 13.0f, 1500.0f - float(i) * 9.0f, 0.0f)));
	volumes.AddToTail(AddVolume(Vector(900, 900, 0)));
	volumes.AddToTail(AddVolume(Vector(900, 900, 0)));
	volumes.AddToTail(AddVolume(Vector(1e30f, 0, 0)));
	// Listed first-to-last, the last volume comes after all the pairs of the grid it overlaps.
	volumes.AddToTail(AddVolume(Vector(2100, 2100, 10)));

	struct Model_t
	{
		Vector m_vOrigin;
		int m_Mins[3], m_Maxs[3];
		void ToBox(float* box) const
		{
			for (int a = 0; a < 3; ++a)
			{
				box[2 * a] = m_vOrigin[a] + float(m_Mins[a]);
				box[2 * a + 1] = m_vOrigin[a] + float(m_Maxs[a]);
			}
		}
		void FromBox(const float* box)
		{
			for (int a = 0; a < 3; ++a)
			{
				m_Mins[a] = SaturateToInt32(box[2 * a] - m_vOrigin[a]);
				m_Maxs[a] = SaturateToInt32(box[2 * a + 1] - m_vOrigin[a]);
			}
		}
	};
	std::vector<Model_t> model;
	for (CMapEntity* volume : volumes)
		model.push_back({volume->GetOrigin(), {-1024, -1024, -256}, {1024, 1024, 256}});
	int separated = 0;
	for (size_t i = 0; i < model.size(); ++i)
		for (size_t j = i + 1; j < model.size(); ++j)
		{
			float a[6], b[6];
			model[i].ToBox(a);
			model[j].ToBox(b);
			if (!(a[1] >= b[0] && a[3] >= b[2] && a[0] <= b[1] && a[2] <= b[3]))
				continue;
			if (!SeparateLightProbeBoxes(model[i].m_vOrigin, a, model[j].m_vOrigin, b))
				continue;
			model[i].FromBox(a);
			model[j].FromBox(b);
			++separated;
		}
	// Enough pairs change boxes for the order of the pairs to matter.
	EXPECT_GT(separated, 100);

	m_pConverter->FitLightProbeVolumes();
	const auto text = [](const int* v) {
		return std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]);
	};
	for (int i = 0; i < volumes.Count(); ++i)
	{
		SCOPED_TRACE(i);
		EXPECT_EQ(Key(volumes[i], "box_mins"), text(model[size_t(i)].m_Mins));
		EXPECT_EQ(Key(volumes[i], "box_maxs"), text(model[size_t(i)].m_Maxs));
	}
}

// The separation table, one row per case: absolute boxes (x0 x1 y0 y1 z0 z1) of P and Q with their origins, and the
// boxes after the separation (unchanged when the rule would leave an origin outside its box).
TEST(LightProbeSeparation, TableOfCases)
{
	struct Case_t
	{
		const char* m_pWhat;
		Vector m_P;
		float m_BoxP[6];
		Vector m_Q;
		float m_BoxQ[6];
		bool m_bWritten;
		float m_OutP[6];
		float m_OutQ[6];
	};
	const Case_t cases[] = {
		{"both inside, P larger and deep: split in y, P above", Vector(0, 10, 0), {-100, 100, -200, 200, -10, 10},
			Vector(0, -10, 0), {-50, 50, -50, 50, -10, 10}, true, {-100, 100, 0, 200, -10, 10},
			{-50, 50, -50, 0, -10, 10}},
		{"both inside, P larger and wide, origins apart in x: split in x", Vector(10, 0, 0),
			{-200, 200, -100, 100, -10, 10}, Vector(-10, 2, 0), {-50, 50, -50, 50, -10, 10}, true,
			{0, 200, -100, 100, -10, 10}, {-50, 0, -50, 50, -10, 10}},
		{"both inside, Q larger and deep: Q takes the upper half", Vector(0, -10, 0), {-50, 50, -50, 50, -10, 10},
			Vector(0, 10, 0), {-100, 100, -200, 200, -10, 10}, true, {-50, 50, -50, 0, -10, 10},
			{-100, 100, 0, 200, -10, 10}},
		{"p inside Q only, q right of P", Vector(0, 0, 0), {-10, 10, -10, 10, -10, 10}, Vector(50, 0, 0),
			{-100, 100, -100, 100, -10, 10}, true, {-10, 10, -10, 10, -10, 10}, {10, 100, -100, 100, -10, 10}},
		{"p inside Q only, q above P", Vector(0, 0, 0), {-10, 10, -10, 10, -10, 10}, Vector(0, 50, 0),
			{-100, 100, -100, 100, -10, 10}, true, {-10, 10, -10, 10, -10, 10}, {-100, 100, 10, 100, -10, 10}},
		{"q inside P only, p left of Q", Vector(-50, 0, 0), {-100, 100, -100, 100, -10, 10}, Vector(0, 0, 0),
			{-10, 10, -10, 10, -10, 10}, true, {-100, -10, -100, 100, -10, 10}, {-10, 10, -10, 10, -10, 10}},
		{"neither inside, P smaller and right of Q: P's left face moves", Vector(60, 0, 0),
			{40, 80, -20, 20, -10, 10}, Vector(0, 0, 0), {-50, 50, -50, 50, -10, 10}, true,
			{50, 80, -20, 20, -10, 10}, {-50, 50, -50, 50, -10, 10}},
		{"neither inside, Q not larger and above P: Q's lower face moves", Vector(0, 0, 0),
			{-50, 50, -50, 50, -10, 10}, Vector(0, 60, 0), {-10, 10, 40, 80, -10, 10}, true,
			{-50, 50, -50, 50, -10, 10}, {-10, 10, 50, 80, -10, 10}},
		{"heights do not keep a pair apart", Vector(60, 0, 500), {40, 80, -20, 20, 490, 510}, Vector(0, 0, 0),
			{-50, 50, -50, 50, -10, 10}, true, {50, 80, -20, 20, 490, 510}, {-50, 50, -50, 50, -10, 10}},
		{"a change that leaves an origin outside keeps both boxes", Vector(60, -30, 0), {40, 80, -20, 20, -10, 10},
			Vector(0, 0, 0), {-50, 50, -50, 50, -10, 10}, false, {40, 80, -20, 20, -10, 10},
			{-50, 50, -50, 50, -10, 10}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pWhat);
		float p[6], q[6];
		std::copy(std::begin(c.m_BoxP), std::end(c.m_BoxP), p);
		std::copy(std::begin(c.m_BoxQ), std::end(c.m_BoxQ), q);
		EXPECT_EQ(SeparateLightProbeBoxes(c.m_P, p, c.m_Q, q), c.m_bWritten);
		EXPECT_EQ(std::vector<float>(p, p + 6), std::vector<float>(std::begin(c.m_OutP), std::end(c.m_OutP)));
		EXPECT_EQ(std::vector<float>(q, q + 6), std::vector<float>(std::begin(c.m_OutQ), std::end(c.m_OutQ)));
	}
}
