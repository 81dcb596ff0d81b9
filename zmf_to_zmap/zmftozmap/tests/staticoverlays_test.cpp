// Static overlays: the overlay node an info_overlay or infodecal block becomes, a decal's size from its old texture
// file, and the placement of overlays and decals on the surfaces around them.
#include "entitytestsupport.h"
#include "solidtestsupport.h"

#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/overlays/mapstaticoverlay.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/selectionset.h>
#include <mathlib/angles.h>
#include <plinth0/utlbuffer.h>
#include <testsupport/filebytes.h>
#include <texturelib/ztftexture.h>
#include <meshutils/polygonmeshstreams.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
class StaticOverlayTest : public ZmfSolidTest
{
protected:
	void TearDown() override
	{
		for (KeyValues* block : m_Blocks)
			block->deleteThis();
		m_Blocks.clear();
		ZmfSolidTest::TearDown();
	}
	KeyValues* Block(const std::string& body)
	{
		m_Blocks.push_back(ZmfEntityBlock(body));
		return m_Blocks.back();
	}
	CMapStaticOverlay* Construct(const std::string& body)
	{
		return m_pConverter->ConstructStaticOverlay(Block(body), m_pDoc->GetWorld());
	}
	// An old texture file of the size below the old game.
	void WriteOldTexture(const std::string& relative, int width, int height)
	{
		CZTFTexture texture;
		ASSERT_TRUE(texture.Init(width, height, 1, IMAGE_FORMAT_RGBA8888, 0, 1, 1));
		CUtlBuffer bytes;
		ASSERT_TRUE(texture.Serialize(bytes));
		WriteOldGameFile(relative, std::string(static_cast<const char*>(bytes.Base()), size_t(bytes.TellMaxPut())));
	}
	// The overlay's extent around its origin (its angles are the identity in these tests).
	static void OverlayExtent(CMapStaticOverlay* overlay, Vector& mins, Vector& maxs)
	{
		overlay->UpdateBounds(0);
		overlay->GetWorldBoundsMinsMaxs(mins, maxs);
		mins -= overlay->GetOrigin();
		maxs -= overlay->GetOrigin();
	}
	static std::string OverlayMaterial(CMapStaticOverlay* overlay)
	{
		PolygonMeshHandleList_t faces;
		overlay->GetMesh().GetTopology().GetAllFaces(faces);
		if (faces.Count() != 1)
			return "<" + std::to_string(faces.Count()) + " faces>";
		const char* name = overlay->GetMesh().GetFaceMaterialName(faces[0]);
		return name ? name : "";
	}
	void AddFloor(float top)
	{
		ASSERT_NE(AddSolid(Keep(SolidTestBox(Vector(-256, -256, top - 16), Vector(256, 256, top), {"floor"})), false),
			nullptr);
	}

	std::vector<KeyValues*> m_Blocks;
};
} // namespace

TEST_F(StaticOverlayTest, OverlayKeysBecomeTheNodesSettings)
{
	struct Case_t
	{
		const char* m_pWhat;
		std::string m_Body;
		QAngle m_Angles;
		int m_nRenderOrder;
		float m_flProjection;
		const char* m_pMaterial;
		Vector m_Mins;
		Vector m_Maxs;
	};
	const Case_t cases[] = {
		{"no basis keys: the identity, default corners", "\"classname\" \"info_overlay\" \"material\" \"decals/sign\"",
			QAngle(0, 0, 0), 0, 16.0f, "materials/decals/sign.zmat", Vector(-1, -1, 0), Vector(1, 1, 0)},
		{"only two basis keys: still the default basis",
			"\"classname\" \"info_overlay\" \"BasisU\" \"0 1 0\" \"BasisV\" \"-1 0 0\" \"RenderOrder\" \"-3\"",
			QAngle(0, 0, 0), 0, 16.0f, "", Vector(-1, -1, 0), Vector(1, 1, 0)},
		{"all three basis keys turn it", "\"classname\" \"info_overlay\" \"BasisU\" \"0 1 0\" \"BasisV\" \"-1 0 0\" "
										 "\"BasisNormal\" \"0 0 1\" \"RenderOrder\" \"2\"",
			QAngle(0, 90, 0), 2, 16.0f, "", Vector(-1, -1, 0), Vector(1, 1, 0)},
		{"corners from the uv keys, material from the texture when it has none",
			"\"classname\" \"info_overlay\" \"texture\" \"materials/decals/x.zmat\" \"uv0\" \"32 -16 0\" "
			"\"uv1\" \"32 16 0\" \"uv2\" \"-32 16 0\" \"uv3\" \"-32 -16 0\"",
			QAngle(0, 0, 0), 0, 16.0f, "materials/decals/x.zmat", Vector(-32, -16, 0), Vector(32, 16, 0)},
		{"a decal projects nothing until it is placed and takes its texture",
			"\"classname\" \"infodecal\" \"texture\" \"materials/decals/missing.zmat\" \"material\" \"decals/other\"",
			QAngle(0, 0, 0), 0, 0.0f, "materials/decals/missing.zmat", Vector(-1, -1, 0), Vector(1, 1, 0)},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pWhat);
		KeyValues* block = Block(c.m_Body + " \"origin\" \"10 20 30\" \"angles\" \"0 45 0\"");
		CMapStaticOverlay* overlay = m_pConverter->ConstructStaticOverlay(block, m_pDoc->GetWorld());
		ASSERT_NE(overlay, nullptr);
		EXPECT_EQ(overlay->GetParent(), m_pDoc->GetWorld());
		EXPECT_EQ(overlay->GetOrigin(), Vector(10, 20, 30));
		EXPECT_NEAR(overlay->GetAngles().x, c.m_Angles.x, 1e-3f);
		EXPECT_NEAR(overlay->GetAngles().y, c.m_Angles.y, 1e-3f);
		EXPECT_NEAR(overlay->GetAngles().z, c.m_Angles.z, 1e-3f);
		EXPECT_EQ(overlay->GetRenderOrder(), c.m_nRenderOrder);
		EXPECT_EQ(overlay->GetProjectionMode(), STATIC_OVERLAY_PROJECT_WORLD);
		EXPECT_EQ(overlay->GetProjectionFar(), c.m_flProjection);
		Color color;
		overlay->GetRenderColor(&color);
		EXPECT_EQ(color, Color(255, 255, 255, 255));
		EXPECT_EQ(OverlayMaterial(overlay), c.m_pMaterial);
		if (c.m_Angles == QAngle(0, 0, 0))
		{
			Vector mins, maxs;
			OverlayExtent(overlay, mins, maxs);
			EXPECT_NEAR(mins.x, c.m_Mins.x, 0.01f);
			EXPECT_NEAR(mins.y, c.m_Mins.y, 0.01f);
			EXPECT_NEAR(maxs.x, c.m_Maxs.x, 0.01f);
			EXPECT_NEAR(maxs.y, c.m_Maxs.y, 0.01f);
		}
		// The block's class is info_overlay now, and the common node steps find no transform left to apply.
		EXPECT_EQ(ZmfEntityKey(block, "classname"), "info_overlay");
		EXPECT_EQ(ZmfEntityKey(block, "origin"), "<absent>");
		EXPECT_EQ(ZmfEntityKey(block, "angles"), "<absent>");
		EXPECT_EQ(m_pConverter->m_StaticOverlays.Tail(), overlay);
	}
}

// NaN or an infinity in a key is no place, axis, corner or texture coordinate: it reads as the key's default number
// (0 for a vector component), and the overlay node holds finite numbers only.
TEST_F(StaticOverlayTest, KeysOfNoFiniteNumberReadAsTheirDefaults)
{
	using Pairs = std::vector<std::pair<float, float>>;
	// The (x, y) of the mesh's corners and their texture coordinates, each sorted.
	const auto cornersOf = [](CMapStaticOverlay* overlay, Pairs& points, Pairs& texcoords) {
		const CDravikPolyMesh& poly = overlay->GetMesh();
		const CPolygonMeshComponentData& vertices = poly.GetVertexData();
		const CPolygonMeshComponentData& corners = poly.GetFaceVertexData();
		const Vector* positions =
			vertices.GetStreamValues<Vector>(vertices.GetStreamTable().GetStandardStream(PMSA_POSITION));
		const Vector2D* uvs = corners.GetStreamValues<Vector2D>(corners.GetStreamTable().GetStandardStream(PMSA_TEXCOORD));
		ASSERT_NE(positions, nullptr);
		ASSERT_NE(uvs, nullptr);
		for (FaceHandle_t face = poly.GetFirstFace(); face.HasIndex(); face = poly.GetNextFace(face))
		{
			const HalfEdgeHandle_t first = poly.GetFaceFirstHalfEdge(face);
			HalfEdgeHandle_t corner = first;
			do
			{
				const Vector& p = positions[poly.GetVertexDataIndex(poly.GetHalfEdgeVertex(corner))];
				points.emplace_back(p.x, p.y);
				const Vector2D& uv = uvs[poly.GetFaceVertexDataIndex(corner)];
				texcoords.emplace_back(uv.x, uv.y);
				corner = poly.GetHalfEdgeNext(corner);
			} while (corner != first && corner.HasIndex());
		}
		std::sort(points.begin(), points.end());
		std::sort(texcoords.begin(), texcoords.end());
	};

	CMapStaticOverlay* placed = Construct("\"classname\" \"info_overlay\" \"BasisOrigin\" \"nan 20 inf\" "
										  "\"BasisU\" \"1 nan 0\" \"BasisV\" \"0 1 0\" \"BasisNormal\" \"0 0 -inf\" "
										  "\"uv0\" \"nan -1 0\" \"uv1\" \"1 inf 0\"");
	ASSERT_NE(placed, nullptr);
	EXPECT_EQ(placed->GetOrigin(), Vector(0, 20, 0));
	for (int i = 0; i < 3; ++i)
		EXPECT_TRUE(std::isfinite(placed->GetAngles()[i])) << i;
	Pairs points, texcoords;
	cornersOf(placed, points, texcoords);
	EXPECT_EQ(points, (Pairs{{-1, -1}, {-1, 1}, {0, -1}, {1, 0}}));

	// A texture window of no finite numbers maps like the default window 0 to 1.
	CMapStaticOverlay* window =
		Construct("\"classname\" \"info_overlay\" \"StartU\" \"nan\" \"StartV\" \"inf\" \"EndU\" \"-inf\" \"EndV\" \"nan\"");
	CMapStaticOverlay* plain = Construct("\"classname\" \"info_overlay\"");
	ASSERT_NE(window, nullptr);
	ASSERT_NE(plain, nullptr);
	Pairs windowPoints, windowUVs, plainPoints, plainUVs;
	cornersOf(window, windowPoints, windowUVs);
	cornersOf(plain, plainPoints, plainUVs);
	EXPECT_EQ(windowPoints, plainPoints);
	EXPECT_EQ(windowUVs, plainUVs);
	EXPECT_EQ(plainUVs.size(), 4u);
}

TEST_F(StaticOverlayTest, DecalTakesItsSizeFromItsOldTexture)
{
	WriteOldTexture("materials/decals/sign.ztf", 128, 64);
	WriteOldTexture("materials/decals/odd.ztf", 40, 24);
	struct Case_t
	{
		const char* m_pTexture;
		Vector m_Maxs;
	};
	const Case_t cases[] = {
		{"materials/decals/sign.zmat", Vector(8, 4, 0)},
		// Either separator, doubled ones too.
		{"materials\\\\decals//sign.zmat", Vector(8, 4, 0)},
		// Sixteenths cut towards zero.
		{"materials/decals/odd.zmat", Vector(2, 1, 0)},
		// Without a texture file the uv corners stay.
		{"materials/decals/missing.zmat", Vector(1, 1, 0)},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pTexture);
		CMapStaticOverlay* decal =
			Construct(std::string("\"classname\" \"infodecal\" \"origin\" \"0 0 0\" \"texture\" \"") + c.m_pTexture + "\"");
		ASSERT_NE(decal, nullptr);
		Vector mins, maxs;
		OverlayExtent(decal, mins, maxs);
		EXPECT_NEAR(maxs.x, c.m_Maxs.x, 0.01f);
		EXPECT_NEAR(maxs.y, c.m_Maxs.y, 0.01f);
		EXPECT_NEAR(mins.x, -c.m_Maxs.x, 0.01f);
		EXPECT_NEAR(mins.y, -c.m_Maxs.y, 0.01f);
	}
}

// Decals of a map share their textures: each decal is sized, and prints what reading its texture printed, as if it
// had read the file itself; the next map reads the files again.
TEST_F(StaticOverlayTest, DecalsSharingATextureEachTakeItsSizeAndItsWarnings)
{
	WriteOldTexture("materials/decals/sign.ztf", 128, 64);
	WriteOldGameFile("materials/decals/broken.ztf", "not a texture at all");
	const auto decalWidth = [this](const char* texture) {
		CMapStaticOverlay* decal =
			Construct(std::string("\"classname\" \"infodecal\" \"origin\" \"0 0 0\" \"texture\" \"") + texture + "\"");
		EXPECT_NE(decal, nullptr);
		Vector mins, maxs;
		if (decal)
			OverlayExtent(decal, mins, maxs);
		return decal ? maxs.x : -1.0f;
	};
	const auto warnings = [this]() {
		const std::string warning = "Tried to load a non-ZTF file as a ZTF file!";
		const std::string log = Logged();
		int count = 0;
		for (size_t at = log.find(warning); at != std::string::npos; at = log.find(warning, at + 1))
			++count;
		return count;
	};
	for (int i = 0; i < 3; ++i)
	{
		SCOPED_TRACE(i);
		EXPECT_NEAR(decalWidth("materials/decals/sign.zmat"), 8.0f, 0.01f);
		// A damaged file keeps the uv corners, and every decal naming it says why.
		EXPECT_NEAR(decalWidth("materials/decals/broken.zmat"), 1.0f, 0.01f);
		EXPECT_EQ(warnings(), i + 1) << Logged();
	}
	// A new map: the texture is read as it is now.
	m_pConverter->Reset();
	m_pConverter->m_pDoc = m_pDoc.get();
	WriteOldTexture("materials/decals/sign.ztf", 256, 64);
	EXPECT_NEAR(decalWidth("materials/decals/sign.zmat"), 16.0f, 0.01f);
}

TEST_F(StaticOverlayTest, DecalTextureOutsideTheTreeIsNeitherReadNorUsed)
{
	// A texture file beside the old game, which the map's name would reach by climbing out of it.
	m_pTree->MakeDir("q1/game/outside");
	WriteOldTexture("../outside/sign.ztf", 128, 64);
	CMapStaticOverlay* decal =
		Construct("\"classname\" \"infodecal\" \"origin\" \"0 0 0\" \"texture\" \"../outside/sign.zmat\"");
	ASSERT_NE(decal, nullptr);
	Vector mins, maxs;
	OverlayExtent(decal, mins, maxs);
	EXPECT_NEAR(maxs.x, 1.0f, 0.01f);
	EXPECT_EQ(OverlayMaterial(decal), "");
	EXPECT_NE(Logged().find("Refused the path \"../outside/sign.zmat\" of key \"texture\""), std::string::npos);
}

TEST_F(StaticOverlayTest, DecalsFindTheirSurface)
{
	struct Case_t
	{
		const char* m_pWhat;
		bool m_bFloor;
		Vector m_Origin;
		Vector m_Placed;
	};
	const Case_t cases[] = {
		{"five units above a floor: four above it, facing up", true, Vector(0, 0, 5), Vector(0, 0, 4)},
		{"in open space: four up from where it was", false, Vector(0, 0, 5), Vector(0, 0, 9)},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pWhat);
		m_pConverter = std::make_unique<CZMFtoZMAP>();
		m_pConverter->m_pDoc = NewDocument();
		SetMergeInstances(false);
		if (c.m_bFloor)
			AddFloor(0.0f);
		char origin[64];
		std::snprintf(origin, sizeof(origin), "%g %g %g", c.m_Origin.x, c.m_Origin.y, c.m_Origin.z);
		CMapStaticOverlay* decal = Construct(std::string("\"classname\" \"infodecal\" \"origin\" \"") + origin + "\"");
		ASSERT_NE(decal, nullptr);
		m_pConverter->PlaceStaticOverlays();
		EXPECT_EQ(decal->GetProjectionFar(), 8.0f);
		EXPECT_NEAR(decal->GetOrigin().x, c.m_Placed.x, 1e-3f);
		EXPECT_NEAR(decal->GetOrigin().y, c.m_Placed.y, 1e-3f);
		EXPECT_NEAR(decal->GetOrigin().z, c.m_Placed.z, 1e-3f);
		// Facing up: its third axis is +z.
		Vector up;
		AnglesToVectors(decal->GetAngles(), nullptr, nullptr, &up);
		EXPECT_NEAR(up.z, 1.0f, 1e-4f);
		CMapSelectionSet* set = m_pDoc->GetRootElement()->GetSelectionSetManager()->FindSelectionSet(
			"infodecal overlays", nullptr);
		ASSERT_NE(set, nullptr);
		ASSERT_NE(set->GetSelectionData(), nullptr);
		EXPECT_EQ(set->GetSelectionData()->GetCount(), 1);
	}
}

TEST_F(StaticOverlayTest, DecalBesideAWallFacesAwayFromIt)
{
	ASSERT_NE(AddSolid(Keep(SolidTestBox(Vector(10, -64, -64), Vector(26, 64, 64), {"wall"})), false), nullptr);
	// Three units from the wall, nearer than the floor-less rest: four units off the wall, facing away from it.
	CMapStaticOverlay* decal = Construct("\"classname\" \"infodecal\" \"origin\" \"7 0 0\"");
	m_pConverter->PlaceStaticOverlays();
	EXPECT_NEAR(decal->GetOrigin().x, 6.0f, 1e-3f);
	Vector up;
	AnglesToVectors(decal->GetAngles(), nullptr, nullptr, &up);
	EXPECT_NEAR(up.x, -1.0f, 1e-4f);
}

TEST_F(StaticOverlayTest, OverlaysMoveOntoTheSurfaceInFrontOnly)
{
	AddFloor(0.0f);
	// Its surface 6 units below it (behind, along its normal +z): not moved.
	CMapStaticOverlay* above = Construct("\"classname\" \"info_overlay\" \"origin\" \"0 0 6\"");
	// Sunk 6 units into the floor: the floor is in front of it, so it moves up onto it, one unit off.
	CMapStaticOverlay* sunk = Construct("\"classname\" \"info_overlay\" \"origin\" \"32 0 -6\"");
	m_pConverter->PlaceStaticOverlays();
	EXPECT_EQ(above->GetOrigin(), Vector(0, 0, 6));
	EXPECT_NEAR(sunk->GetOrigin().z, 1.0f, 1e-3f);
	EXPECT_EQ(above->GetProjectionFar(), 16.0f);
}

TEST_F(StaticOverlayTest, WalkedDecalIsSizedAndPlacedOnTheCube)
{
	// The fixture cube stands from z 0 to 72; the decal hangs 5 units above its top.
	SetImportBlock("\"createStaticOverlays\" \"1\"");
	WriteOldTexture("materials/decals/sign.ztf", 128, 64);
	const std::string cube = testsupport::ReadFileBytes(std::string(QUARN_TEST_SOURCE_DIR) + "/data/cube.zmf");
	ASSERT_FALSE(cube.empty());
	CZMFtoZMAP converter;
	m_pDoc.reset();
	ASSERT_TRUE(WalkMap(converter, cube + ZmfEntityText("infodecal", "\"origin\" \"0 0 77\"\n\"texture\" \"decals/sign\"\n")));
	CMapStaticOverlay* decal = nullptr;
	CMapNodeIterator it;
	for (CMapNode* node = m_pDoc->GetWorld()->FirstDescendant(it); node; node = CMapNode::NextDescendant(it))
		decal = decal ? decal : dynamic_cast<CMapStaticOverlay*>(node);
	ASSERT_NE(decal, nullptr);
	EXPECT_EQ(OverlayMaterial(decal), "materials/decals/sign.zmat");
	EXPECT_NEAR(decal->GetOrigin().z, 76.0f, 1e-3f);
	EXPECT_EQ(decal->GetProjectionFar(), 8.0f);
	Vector mins, maxs;
	OverlayExtent(decal, mins, maxs);
	EXPECT_NEAR(maxs.x - mins.x, 16.0f, 0.01f);
	EXPECT_NEAR(maxs.y - mins.y, 8.0f, 0.01f);
	CMapSelectionSet* set =
		m_pDoc->GetRootElement()->GetSelectionSetManager()->FindSelectionSet("infodecal overlays", nullptr);
	ASSERT_NE(set, nullptr);
	EXPECT_EQ(set->GetSelectionData()->GetCount(), 1);
}
