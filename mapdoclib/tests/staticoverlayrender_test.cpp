// The overlay surface's render buffers (vertex record, defaults of short lists, indices, ray-tracing geometry), the
// build records an overlay hands the world builder, target ids and instance tint, materials in the projection and
// the drawing of an overlay.
#include "mapdoctestsupport.h"

#include <logtestsupport/logcapture.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/entities/helperdrawing.h>
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/render/meshsceneobjectcontainer.h>
#include <toolrenderutils/scenesystem.h>
#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <mapdoclib/overlays/mapstaticoverlay.h>
#include <mapdoclib/overlays/staticoverlayrenderdevice.h>
#include <meshsystem/toolmeshsystem.h>
#include <meshutils/polygonmeshedit.h>
#include <toolrenderutils/renderservices.h>
#include <appframework/convar.h>
#include <appframework/interfaces.h>
#include <plinth0/icvar.h>
#include <plinth0/interface.h>
#include <testsupport/materialmod.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/toolrendercontext.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace
{
// The corners run in the same order as those of OverlayRenderQuad, so u grows with x and v with y.
// The overlay's quad from 0 to 16 therefore has u = x / 16, which the build record test relies on.
const Vector2D s_OverlayRenderUVs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// Writes a square parallel to the xy plane whose corners run counterclockwise seen from +z, so its
// winding gives an upward normal. For lo 0, hi 16 and height 8 the corners are (0, 0, 8), (16, 0,
// 8), (16, 16, 8) and (0, 16, 8).
void OverlayRenderQuad(Vector out[4], float lo, float hi, float height)
{
	out[0] = Vector(lo, lo, height);
	out[1] = Vector(hi, lo, height);
	out[2] = Vector(hi, hi, height);
	out[3] = Vector(lo, hi, height);
}

// The 29-value input record of one vertex, read back from a buffer packed with the full layout.
struct OverlayRenderVertex_t
{
	// The slots the tests read: 0-2 position, 3-5 normal, 6-9 tangent with its sign, 10-11 texture
	// coordinate, 12-15 tint, 16-19 blend, 20 the material word, 21-24 paint, 25-27 projection
	// direction, 28 facing. That is 3 + 3 + 4 + 2 + 4 + 4 + 1 + 4 + 3 + 1 = 29.
	float m_Values[29];
};

// The buffer must use the full layout of 116 bytes a vertex. With a smaller packed element the
// copy would run on into the following vertices, and past the end of the buffer for the last one.
OverlayRenderVertex_t OverlayRenderReadVertex(const StaticOverlayRenderBuffer_t* buffer, int index)
{
	OverlayRenderVertex_t out{};
	std::memcpy(out.m_Values, buffer->m_Bytes.Base() + size_t(index) * size_t(buffer->m_nElementSize), sizeof(out));
	return out;
}

// A device that traces rays and keeps what it made.
class COverlayRenderTracingDevice final : public IStaticOverlayRenderDevice
{
public:
	// Allocates plain memory for the bytes, so a test can read back what the build wrote without a
	// graphics device.
	StaticOverlayRenderBuffer_t* CreateBuffer(bool indexBuffer, int32 elementCount, int32 elementSize,
		const char* name, const char* group) override
	{
		auto* buffer = new StaticOverlayRenderBuffer_t;
		buffer->m_Name = name;
		buffer->m_Group = group;
		buffer->m_bIndexBuffer = indexBuffer;
		buffer->m_nElementCount = elementCount;
		buffer->m_nElementSize = elementSize;
		buffer->m_Bytes.SetCount(elementCount * elementSize);
		// Buffers and ray-tracing geometry share this one count, so a complete surface adds three
		// to it and a missed or doubled release shows up as a wrong number.
		++m_nLive;
		return buffer;
	}
	void DestroyBuffer(StaticOverlayRenderBuffer_t* buffer) override
	{
		delete buffer;
		--m_nLive;
	}
	void* LockBuffer(const char* contextName, StaticOverlayRenderBuffer_t* buffer) override
	{
		// Kept as a string so that a test can compare the context after the build has returned.
		m_LastContext = contextName;
		return buffer->m_Bytes.Base();
	}
	void UnlockBuffer(StaticOverlayRenderBuffer_t*) override { ++m_nUnlocks; }
	// Answering 1 for the ray-tracing token is what makes the build go on to
	// CreateRayTraceGeometry; other tokens get 0.
	int32 QueryCapability(uint32 token) override { return token == STATIC_OVERLAY_RAY_TRACING_CAPABILITY ? 1 : 0; }
	// The geometry refers to the two buffers without owning them: DestroyRayTraceGeometry deletes
	// just the geometry, and the buffers need their own DestroyBuffer calls.
	StaticOverlayRayTraceGeometry_t* CreateRayTraceGeometry(const char* name, const StaticOverlayRenderBuffer_t* vb,
		const StaticOverlayRenderBuffer_t* ib, int32 triangleCount, int32 vertexCount, int32 positionFormat) override
	{
		auto* geometry = new StaticOverlayRayTraceGeometry_t;
		geometry->m_Name = name;
		geometry->m_pVertexBuffer = vb;
		geometry->m_pIndexBuffer = ib;
		geometry->m_nTriangleCount = triangleCount;
		geometry->m_nVertexCount = vertexCount;
		geometry->m_nPositionFormat = positionFormat;
		++m_nLive;
		return geometry;
	}
	void DestroyRayTraceGeometry(StaticOverlayRayTraceGeometry_t* geometry) override
	{
		delete geometry;
		--m_nLive;
	}

	int m_nLive = 0;
	int m_nUnlocks = 0;
	std::string m_LastContext;
};

// Two triangles in z = 0: the first with normal +z, the second with normal -z; texture u along x, v along y.
void OverlayRenderTwoTriangles(StaticOverlayPolygonGroup_t& group)
{
	// The triangles make up one 4 by 4 square, but its shared corners are stored twice, so there
	// are six vertices and no sharing. Both wind counterclockwise seen from +z; the second one's
	// -z normal comes from the normal list alone.
	const Vector positions[6] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
	for (int i = 0; i < 6; ++i)
	{
		group.m_Positions.AddToTail(positions[i]);
		// Dividing by the side length maps the square to texture coordinates 0 to 1, so x = 4
		// gives u = 1.
		group.m_Texcoords.AddToTail(Vector2D(positions[i].x / 4.0f, positions[i].y / 4.0f));
		group.m_Normals.AddToTail(i < 3 ? Vector(0, 0, 1) : Vector(0, 0, -1));
	}
	// The direction agrees with the first triangle's normal and opposes the second's, so one group
	// covers both facing values.
	group.m_vProjectionDirection = Vector(0, 0, 1);
	// A value with many different bits set, so a conversion to float on the way into the vertex
	// would change it and be noticed.
	group.m_nMaterialAdjustWord = 0xB7F71077u;
}
} // namespace

// --- Render buffers ----------------------------------------------------------------------------------------------

class StaticOverlayRenderDataTest : public ::testing::Test
{
protected:
	// The device is a global pointer and a test may install one that lives on its own stack. Null
	// brings back the built-in device for the next test.
	void TearDown() override { SetStaticOverlayRenderDevice(nullptr); }
};

TEST_F(StaticOverlayRenderDataTest, EveryVertexCarriesTheSurfaceRecordWithDefaultsForShortLists)
{
	StaticOverlayPolygonGroup_t group;
	OverlayRenderTwoTriangles(group);
	// One tint for six vertices: the whole list is then ignored, so even vertex 0, which has an
	// entry, is expected to come out as 1.
	group.m_TintColors.AddToTail(Vector4D(0.5f, 0.5f, 0.5f, 0.5f)); // shorter than the vertex list
	// Paint has exactly one entry per vertex, so it is used, and its x equals the vertex index to
	// show that entries are not shifted.
	group.m_PaintColors.SetCount(6);
	for (int i = 0; i < 6; ++i)
		group.m_PaintColors[i] = Vector4D(float(i), 0, 0, 1);
	BuildRenderDataForPolygonGroup(group);

	EXPECT_FALSE(group.m_bRenderDirty);
	EXPECT_EQ(group.m_nVertexCount, 6);
	EXPECT_EQ(group.m_nIndexCount, 6);
	ASSERT_NE(group.m_pVertexBuffer, nullptr);
	ASSERT_NE(group.m_pIndexBuffer, nullptr);
	EXPECT_STREQ(group.m_pVertexBuffer->m_Name.Get(), "OverlaySurfaceVertices");
	EXPECT_STREQ(group.m_pIndexBuffer->m_Name.Get(), "OverlaySurfaceIndices");
	EXPECT_STREQ(group.m_pVertexBuffer->m_Group.Get(), "OverlaySurface");
	EXPECT_EQ(group.m_pIndexBuffer->m_nElementSize, 4);
	// Without a material every stream is kept at full precision: 29 values.
	EXPECT_EQ(group.m_pVertexBuffer->m_nElementSize, 29 * 4);
	// The built-in device traces no rays.
	EXPECT_EQ(group.m_pRayTraceGeometry, nullptr);

	// The index buffer's element size of 4 was checked above, which makes reading it as uint32
	// valid. Since vertices are not shared, index i simply names vertex i.
	const uint32* indices = reinterpret_cast<const uint32*>(group.m_pIndexBuffer->m_Bytes.Base());
	for (uint32 i = 0; i < 6; ++i)
		EXPECT_EQ(indices[i], i);

	for (int v = 0; v < 6; ++v)
	{
		const OverlayRenderVertex_t record = OverlayRenderReadVertex(group.m_pVertexBuffer, v);
		EXPECT_EQ(record.m_Values[0], group.m_Positions[v].x) << v;
		EXPECT_EQ(record.m_Values[5], group.m_Normals[v].z) << v;
		// Tangent along +u = +x; the second triangle's normal is flipped, which mirrors the frame.
		EXPECT_NEAR(record.m_Values[6], 1.0f, 1e-5f) << v;
		// The sign tells on which side the bitangent lies. Normal +z crossed with tangent +x gives
		// +y, which is the direction of v, so the sign is 1; normal -z gives -y, so it is -1.
		EXPECT_EQ(record.m_Values[9], v < 3 ? 1.0f : -1.0f) << v;
		EXPECT_EQ(record.m_Values[10], group.m_Texcoords[v].x) << v;
		for (int k = 12; k < 16; ++k)
			EXPECT_EQ(record.m_Values[k], 1.0f) << "tint " << v;
		for (int k = 16; k < 20; ++k)
			EXPECT_EQ(record.m_Values[k], 0.0f) << "blend " << v;
		uint32 word;
		// The word's bits sit in a float slot. Copying them keeps the exact pattern, where a
		// conversion from float would read them as a number.
		std::memcpy(&word, &record.m_Values[20], 4);
		EXPECT_EQ(word, 0xB7F71077u);
		EXPECT_EQ(record.m_Values[21], float(v)) << "paint " << v;
		// The direction (0, 0, 1) maps to (0.5, 0.5, 1); facing with the direction 1, against it 0.
		EXPECT_EQ(record.m_Values[25], 0.5f);
		EXPECT_EQ(record.m_Values[27], 1.0f);
		EXPECT_EQ(record.m_Values[28], v < 3 ? 1.0f : 0.0f) << v;
	}
	// The bounds come from the build as well: the six positions span 0 to 4 in x and y and are
	// flat in z.
	EXPECT_EQ(group.m_vBoundsMins, Vector(0, 0, 0));
	EXPECT_EQ(group.m_vBoundsMaxs, Vector(4, 4, 0));

	// Paint that no longer matches the vertex count is drawn as (0, 0, 0, 0).
	group.m_PaintColors.SetCount(2);
	// Changing a list directly does not mark the group, so the test has to do it before building
	// again.
	group.m_bRenderDirty = true;
	BuildRenderDataForPolygonGroup(group);
	// Vertex 4 had paint 4 in the first build, so a 0 here proves the short list was dropped and
	// no old value was left behind.
	EXPECT_EQ(OverlayRenderReadVertex(group.m_pVertexBuffer, 4).m_Values[21], 0.0f);
}

TEST_F(StaticOverlayRenderDataTest, DevicesThatTraceRaysGetTheSurfaceAndEverythingIsFreedAgain)
{
	COverlayRenderTracingDevice device;
	// Installed before the first build, so that the same device both makes and frees the objects
	// it counts.
	SetStaticOverlayRenderDevice(&device);
	{
		// The inner scope ends the group's life while the device is still alive and installed, so
		// the count can be checked after the group's destructor has run.
		StaticOverlayPolygonGroup_t group;
		OverlayRenderTwoTriangles(group);
		BuildRenderDataForPolygonGroup(group);
		ASSERT_NE(group.m_pRayTraceGeometry, nullptr);
		EXPECT_STREQ(group.m_pRayTraceGeometry->m_Name.Get(), "BuildRenderDataForPolygonGroup");
		EXPECT_EQ(group.m_pRayTraceGeometry->m_nTriangleCount, 2);
		EXPECT_EQ(group.m_pRayTraceGeometry->m_nVertexCount, 6);
		// The format is passed on by the build, not chosen by the device; the tracing device just
		// stores what it is given.
		EXPECT_EQ(group.m_pRayTraceGeometry->m_nPositionFormat, 6);
		EXPECT_EQ(group.m_pRayTraceGeometry->m_pIndexBuffer, group.m_pIndexBuffer);
		EXPECT_EQ(device.m_LastContext, "BuildRenderDataForPolygonGroup(478): ");
		// One unlock for the vertex buffer and one for the index buffer.
		EXPECT_EQ(device.m_nUnlocks, 2);
		// Vertex buffer, index buffer and ray-tracing geometry.
		EXPECT_EQ(device.m_nLive, 3);
		// A rebuild replaces the old objects.
		BuildRenderDataForPolygonGroup(group);
		// Had the old objects been left alive, the count would be 6 here instead of 3.
		EXPECT_EQ(device.m_nLive, 3);

		// Fewer than three vertices: no buffers at all.
		group.m_Positions.SetCount(2);
		group.m_bRenderDirty = true;
		BuildRenderDataForPolygonGroup(group);
		EXPECT_FALSE(group.m_bRenderDirty);
		EXPECT_EQ(group.m_pVertexBuffer, nullptr);
		EXPECT_EQ(group.m_pRayTraceGeometry, nullptr);
		EXPECT_EQ(group.m_nVertexCount, 0);
		EXPECT_EQ(device.m_nLive, 0);
		// Building a group that already has no buffers must be harmless as well.
		BuildRenderDataForPolygonGroup(group);
		OverlayRenderTwoTriangles(group);
	}
	// The group held no buffers when it was destroyed, so the count must still be 0; releasing
	// something twice would have taken it below.
	EXPECT_EQ(device.m_nLive, 0);
}

// --- Overlays in a document with real materials ------------------------------------------------------------------

class StaticOverlayBuildTest : public MapDocTest
{
protected:
	// The materials are written before the document is made, so the meshes and overlays the tests
	// add can name them from the start.
	void SetUp() override
	{
		MapDocTest::SetUp();
		ASSERT_TRUE(m_Mod.IsReady());
		// The declared inputs decide how the overlay's vertices are packed: a group with this
		// material gets a smaller vertex than one without a material.
		m_Decal = m_Mod.WriteMaterial("decal.zmat", "VertexInputs \"position normal uv\"\n");
		m_Floor = m_Mod.WriteMaterial("floor.zmat", "");
		// This attribute is what sets the material apart from the floor's: surfaces that carry it
		// receive no overlay.
		m_Tool = m_Mod.WriteMaterial("tool.zmat", "Attributes\n{\n\"tools.toolsmaterial\" \"1\"\n}\n");
		NewDocument();
	}
	// The drawing is released before the document whose objects it shows. The display options are
	// global, so a test that turned the base polygons on would otherwise change the tests after
	// it.
	void TearDown() override
	{
		m_pDrawing.reset();
		GetStaticOverlayDisplayOptions() = StaticOverlayDisplayOptions_t();
		MapDocTest::TearDown();
	}

	// Adds a 64 by 64 square around the origin at the given height, wide enough to catch the 16 by
	// 16 overlay completely. Null is returned when the mesh could not be made, so callers that
	// need the mesh check it.
	CMapMesh* AddFloor(const char* name, float height, const std::string& material, CMapNode* parent = nullptr)
	{
		CMapMesh* floor = CreateMapMesh(m_pDoc->GetFileId(), name, __FILE__, __LINE__);
		// A fatal assertion returns without a value and cannot be used in a function that returns
		// one, hence the plain expectation followed by an explicit null check.
		EXPECT_NE(floor, nullptr);
		if (!floor)
			return nullptr;
		Vector corners[4];
		OverlayRenderQuad(corners, -32.0f, 32.0f, height);
		CDravikPolyMesh& mesh = floor->GetMesh();
		{
			CPolygonMeshScopedEdit edit(&mesh, "floor", true);
			mesh.EnsureStandardStreams();
			FaceHandle_t face = CreateFace(mesh, corners, s_OverlayRenderUVs, 4);
			EXPECT_NE(face, POLYGONMESH_INVALID_HANDLE);
			mesh.AssignMaterialToFaces(&face, 1, material.c_str());
		}
		m_pDoc->AddObject(floor, parent);
		return floor;
	}
	// Makes an overlay whose face is a 16 by 16 square at height 8, above a floor at 0. It is not
	// projected yet: that happens in RunProceduralPasses.
	CMapStaticOverlay* AddOverlay(const char* name)
	{
		CMapStaticOverlay* overlay = CreateStaticOverlay(m_pDoc->GetFileId(), name, __FILE__, __LINE__);
		EXPECT_NE(overlay, nullptr);
		if (!overlay)
			return nullptr;
		Vector corners[4];
		OverlayRenderQuad(corners, 0.0f, 16.0f, 8.0f);
		EXPECT_TRUE(CreateFaceLocalFromPoints(overlay, corners, s_OverlayRenderUVs, 4, m_Decal.c_str()));
		m_pDoc->AddObject(overlay, nullptr);
		return overlay;
	}
	// Runs the document's pending procedural updates, which include projecting overlays. Instance
	// data, groups and build records reflect a change only after this call, so tests make it after
	// each edit they want to see.
	void RunProceduralPasses() { CMapDoc::UpdateDirtyProceduralObjects(m_pDoc.get(), false); }

	// A fresh drawing in the scene view of that kind (what the last one drew released).
	void SetPass(int kind)
	{
		// Released first on its own, because assigning directly would construct the new drawing
		// while the old one still existed.
		m_pDrawing.reset();
		m_pDrawing = std::make_unique<rendertest::CTestDrawing>(nullptr, kind);
	}
	// The mesh containers of the drawing, in the order they were made.
	std::vector<CMeshSceneObjectContainer*> Containers() const
	{
		// The list also holds line and triangle vertex lists, which the cast filters out. The
		// pointers belong to the drawing and are invalid after the next SetPass.
		std::vector<CMeshSceneObjectContainer*> out;
		for (int i = 0; i < m_pDrawing->List().Count(); ++i)
		{
			if (auto* container = dynamic_cast<CMeshSceneObjectContainer*>(m_pDrawing->List().Get(i)))
				out.push_back(container);
		}
		return out;
	}
	CToolRenderContext* Context() const { return &m_pDrawing->Context(); }
	// Narrows the drawing's line lists to one render mode and to thick or thin lines, so the same
	// outline drawn twice can be checked one drawing at a time.
	std::vector<CVertexListSceneObject*> LineLists(int mode, bool thick) const
	{
		return rendertest::ListsOfRenderMode(rendertest::VertexListsOf(m_pDrawing->List(), RENDER_PRIM_LINES), mode,
			false, thick);
	}
	// The triangles of the mode whose first corner has the colour (the handle box shares the material choice of
	// the projection triangles when the tool materials are not loaded).
	int TriangleCount(int mode, uint32 color) const
	{
		int count = 0;
		for (const CVertexListSceneObject* list : rendertest::ListsOfRenderMode(
				 rendertest::VertexListsOf(m_pDrawing->List(), RENDER_PRIM_TRIANGLES), mode))
		{
			const std::vector<ColoredVertex_t> vertices = rendertest::VerticesOf(list);
			// Three vertices make a triangle; the t + 2 bound keeps an empty list or an incomplete
			// last triangle from being read. Six vertices give t = 0 and t = 3.
			for (size_t t = 0; t + 2 < vertices.size(); t += 3)
				count += rendertest::ColorOf(vertices[t]) == color ? 1 : 0;
		}
		return count;
	}

	testsupport::CMaterialTestMod m_Mod;
	std::string m_Decal, m_Floor, m_Tool;
	rendertest::CScopedRenderServices m_Services;
	// Declared last so that it is destroyed first, while the render services and the materials
	// still exist.
	std::unique_ptr<rendertest::CTestDrawing> m_pDrawing = std::make_unique<rendertest::CTestDrawing>();
};

TEST_F(StaticOverlayBuildTest, AfterPassThreeTheBuildRecordHoldsTheProjectedPolygons)
{
	AddFloor("floor", 0.0f, m_Floor);
	CMapStaticOverlay* overlay = AddOverlay("decal");
	// The values set here differ from each other, so a mix-up between record fields would be
	// noticed: order 3 ends up in m_nValue, distance 64 in m_flValue, the low quality switch in
	// m_nByte3 and the light's name in m_Name.
	overlay->SetRenderOrder(3);
	overlay->SetProjectionFar(64.0f);
	overlay->SetDisabledInLowQuality(true);
	overlay->SetLightingOriginName("light_origin");

	CUtlVector<StaticOverlayLayer_t> records;
	// Before the pass the instance has no groups: nothing to hand over.
	EXPECT_FALSE(overlay->GetOverlayBuildData(&records));
	RunProceduralPasses();
	ASSERT_TRUE(overlay->GetOverlayBuildData(&records));
	ASSERT_EQ(records.Count(), 1);
	const StaticOverlayLayer_t& record = records[0];
	EXPECT_EQ(record.m_nKind, STATIC_OVERLAY_PROJECT_ALL);
	EXPECT_EQ(record.m_flValue, 64.0f);
	EXPECT_EQ(record.m_nValue, 3);
	EXPECT_EQ(record.m_nByte, 0);
	EXPECT_EQ(record.m_flAngle, 90.0f);
	EXPECT_EQ(record.m_nByte3, 1);
	EXPECT_EQ(record.m_Color[0], 255);
	EXPECT_EQ(record.m_Color[3], 255);
	EXPECT_STREQ(record.m_MaterialName.Get(), m_Decal.c_str());
	EXPECT_EQ(uint32(record.m_nFlags), PackMaterialAdjustParams(overlay));
	// Node ids belong to target mode; an overlay that projects on everything lists none.
	EXPECT_EQ(record.m_NodeIds.Count(), 0);
	EXPECT_STREQ(record.m_Name.Get(), "light_origin");
	ASSERT_EQ(record.m_Parts.Count(), 1);
	const StaticOverlayPart_t& part = record.m_Parts[0];
	// The part keeps the overlay's quad as one polygon with four corners and does not split it
	// into triangles.
	ASSERT_EQ(part.m_Positions.Count(), 4);
	ASSERT_EQ(part.m_TexCoords.Count(), 4);
	for (int i = 0; i < 4; ++i)
	{
		// Height 8 is that of the overlay's own face, not of the floor at 0: the record describes
		// what is projected and leaves the projecting to the builder.
		EXPECT_EQ(part.m_Positions[i].z, 8.0f);
		EXPECT_EQ(part.m_TexCoords[i].x, part.m_Positions[i].x / 16.0f);
	}
	// A second fill into the same list replaces the records instead of adding to them.
	ASSERT_TRUE(overlay->GetOverlayBuildData(&records));
	EXPECT_EQ(records.Count(), 1);
	EXPECT_EQ(records[0].m_Parts.Count(), 1);
}

TEST_F(StaticOverlayBuildTest, AnInfiniteProjectionDistanceFromTheMapFileNeverReachesTheBuilder)
{
	// The world builder projects as far as the record says: an infinite reach would cover every surface behind.
	AddFloor("floor", 0.0f, m_Floor);
	CMapStaticOverlay* overlay = AddOverlay("decal");
	// Opened before the distance is set, so the message is caught whether the setter or a later
	// step writes it.
	testsupport::CLogCapture log;
	overlay->SetProjectionFar(std::numeric_limits<float>::infinity());
	RunProceduralPasses();
	CUtlVector<StaticOverlayLayer_t> records;
	ASSERT_TRUE(overlay->GetOverlayBuildData(&records));
	ASSERT_EQ(records.Count(), 1);
	// The infinite distance is replaced by 0 and the record is still handed over, so the overlay
	// is not lost.
	EXPECT_EQ(records[0].m_flValue, 0.0f);
	EXPECT_NE(log.m_Text.find("\"decal\""), std::string::npos) << log.m_Text;
}

TEST_F(StaticOverlayBuildTest, TargetModeRecordsTheTargetsAndTheirDescendants)
{
	CMapNode* first = CreateMapNodeElement(g_pDataModel->GetSymbol("CMapGroup"), "first", m_pDoc->GetFileId(),
		__FILE__, __LINE__);
	CMapNode* second = CreateMapNodeElement(g_pDataModel->GetSymbol("CMapGroup"), "second", m_pDoc->GetFileId(),
		__FILE__, __LINE__);
	ASSERT_TRUE(first && second);
	m_pDoc->AddObject(first, nullptr);
	m_pDoc->AddObject(second, nullptr);
	// Both floors are children of the first group, while the second group stays empty. This tells
	// a target with descendants from one without.
	CMapMesh* a = AddFloor("a", 0.0f, m_Floor, first);
	CMapMesh* b = AddFloor("b", -4.0f, m_Floor, first);
	ASSERT_TRUE(a && b);
	CMapStaticOverlay* overlay = AddOverlay("decal");
	CUtlVector<int32> ids;
	ids.AddToTail(first->GetNodeID());
	ids.AddToTail(second->GetNodeID());
	ids.AddToTail(99999); // no node: adds nothing
	overlay->SetProjectionTargets(ids);
	overlay->SetProjectionMode(STATIC_OVERLAY_PROJECT_TARGETS);
	RunProceduralPasses();

	CUtlVector<StaticOverlayLayer_t> records;
	ASSERT_TRUE(overlay->GetOverlayBuildData(&records));
	ASSERT_EQ(records.Count(), 1);
	EXPECT_EQ(records[0].m_nKind, STATIC_OVERLAY_PROJECT_TARGETS);
	// The first group with its two floors gives 3 ids, the empty second group 1 and the unknown id
	// none.
	EXPECT_EQ(records[0].m_NodeIds.Count(), 4);
	CUtlVector<int32> collected;
	// Appends the node itself and then its descendants, here in the order they were added.
	CollectTargetNodeIds(first, &collected);
	ASSERT_EQ(collected.Count(), 3);
	EXPECT_EQ(collected[0], first->GetNodeID());
	EXPECT_EQ(collected[1], a->GetNodeID());
	EXPECT_EQ(collected[2], b->GetNodeID());
	// A null node adds nothing and does not clear the list either, so the three ids from before
	// remain.
	CollectTargetNodeIds(nullptr, &collected);
	EXPECT_EQ(collected.Count(), 3);
}

TEST_F(StaticOverlayBuildTest, InstanceTintMultipliesTheNodeColourByThePathColour)
{
	CMapStaticOverlay* overlay = AddOverlay("decal");
	CMapMesh* holder = CreateMapMesh(m_pDoc->GetFileId(), "holder", __FILE__, __LINE__);
	ASSERT_NE(holder, nullptr);
	holder->SetRenderColor(Color(128, 128, 128, 255));
	overlay->SetRenderColor(Color(255, 128, 0, 255));
	overlay->SetMeshRenderAlpha(200);
	CMapInstancePath path;
	path.AddToTail(holder);
	const Color tint = overlay->ComputeInstanceTint(path);
	// Channels multiply as fractions of 255. Red is 255 * 128 / 255 = 128, green is 128 * 128 /
	// 255 = 64 after dropping the fraction, and blue stays 0.
	EXPECT_EQ(tint.r(), 128);
	EXPECT_EQ(tint.g(), 64);
	EXPECT_EQ(tint.b(), 0);
	EXPECT_EQ(tint.a(), 200);
	// With an empty path nothing multiplies the overlay's own colour, so green keeps its 128.
	const Color direct = overlay->ComputeInstanceTint(CMapInstancePath());
	EXPECT_EQ(direct.g(), 128);
	// The holder was never added to the document, so the test has to destroy it itself.
	g_pDataModel->DestroyElement(holder->GetHandle());
}

TEST_F(StaticOverlayBuildTest, ToolMaterialsReceiveNoOverlay)
{
	AddFloor("clip", 0.0f, m_Tool);
	CMapStaticOverlay* overlay = AddOverlay("decal");
	RunProceduralPasses();
	CStaticOverlayInstanceData* data = overlay->GetOverlayInstanceData(0);
	ASSERT_NE(data, nullptr);
	// The group exists even though no surface was hit. Its empty position list, not a missing
	// group, is what says that there is nothing to draw.
	ASSERT_EQ(data->GetGroupCount(), 1);
	EXPECT_TRUE(data->GetGroup(0)->m_Positions.IsEmpty());

	// This floor lies below the tool surface, which must not block it: the projection passes
	// through height 0 and lands at -2.
	AddFloor("floor", -2.0f, m_Floor);
	RunProceduralPasses();
	ASSERT_EQ(data->GetGroupCount(), 1);
	EXPECT_FALSE(data->GetGroup(0)->m_Positions.IsEmpty());
	for (const Vector& p : data->GetGroup(0)->m_Positions)
		EXPECT_FLOAT_EQ(p.z, -2.0f);
}

TEST_F(StaticOverlayBuildTest, TheMaterialsVertexInputsChooseThePackedLayout)
{
	AddFloor("floor", 0.0f, m_Floor);
	CMapStaticOverlay* overlay = AddOverlay("decal");
	RunProceduralPasses();
	CStaticOverlayInstanceData* data = overlay->GetOverlayInstanceData(0);
	ASSERT_NE(data, nullptr);
	StaticOverlayPolygonGroup_t* group = data->GetGroup(0);
	ASSERT_NE(group, nullptr);
	// Built by hand here, since the projection leaves the group marked and no drawing takes place
	// in this test.
	BuildRenderDataForPolygonGroup(*group);
	ASSERT_NE(group->m_pVertexBuffer, nullptr);
	// The material reads position, normal, tangent and texture coordinates (the tangent comes with the normal):
	// 3 + 3 + 4 + 2 floats at full precision, in the surface record's order.
	std::vector<std::string> inputs;
	ASSERT_TRUE(GetMaterialVertexInputs(group->m_hMaterial.Get(), inputs));
	EXPECT_EQ(inputs, (std::vector<std::string>{"position", "normal", "tangent", "uv"}));
	// 48 bytes a vertex instead of the 116 of the full record, as tint, blend, paint and the rest
	// are left out.
	ASSERT_EQ(group->m_pVertexBuffer->m_nElementSize, 12 * 4);
	float first[12];
	std::memcpy(first, group->m_pVertexBuffer->m_Bytes.Base(), sizeof(first));
	// The offsets 0, 5 and 10 are the same as in the full record, because the streams left out all
	// come after the texture coordinate.
	EXPECT_EQ(first[0], group->m_Positions[0].x);
	EXPECT_EQ(first[5], group->m_Normals[0].z);
	EXPECT_EQ(first[10], group->m_Texcoords[0].x);
}

// --- Drawing -----------------------------------------------------------------------------------------------------

TEST_F(StaticOverlayBuildTest, DrawingShowsEachInstanceSurfaceAndTheVolumeOfASelectedOverlay)
{
	AddFloor("floor", 0.0f, m_Floor);
	CMapStaticOverlay* overlay = AddOverlay("decal");
	overlay->SetRenderOrder(7);
	RunProceduralPasses();

	// In this kind of scene view the overlay draws no surface, although it has been projected and
	// has polygons.
	SetPass(1);
	overlay->Render(Context());
	EXPECT_TRUE(Containers().empty());

	SetPass(5);
	overlay->Render(Context());
	const std::vector<CMeshSceneObjectContainer*> objects = Containers();
	ASSERT_EQ(objects.size(), 1u);
	const CMeshSceneObjectContainer* surface = objects[0];
	// The order reaches the renderer as a parameter looked up by the hash of its name, so the name
	// must match exactly.
	const int32* order = surface->GetRenderParameters().FindInt(CUtlStringToken("RenderOrder").GetHashCode());
	ASSERT_NE(order, nullptr);
	EXPECT_EQ(*order, 7);
	ASSERT_EQ(surface->GetObjectCount(), 1);
	EXPECT_EQ(surface->GetObject(0)->m_nFlags & 0x400000u, 0x400000u);
	// The surface's buffers were made on the first draw, with their copies on the render device that the object
	// draws.
	CStaticOverlayInstanceData* data = overlay->GetOverlayInstanceData(0);
	ASSERT_NE(data, nullptr);
	const StaticOverlayPolygonGroup_t* group = data->GetGroup(0);
	EXPECT_FALSE(group->m_bRenderDirty);
	ASSERT_NE(group->m_pVertexBuffer, nullptr);
	const rendertest::SceneObjectRecord_t* record = m_Services.Scene().FindRecord(surface->GetObject(0));
	ASSERT_NE(record, nullptr);
	EXPECT_NE(record->m_hVertexBuffer, RENDER_BUFFER_HANDLE_INVALID);
	// The drawn object must use the group's own device buffers. A separate copy would go stale
	// when the group is built again.
	EXPECT_EQ(record->m_hVertexBuffer, group->m_pVertexBuffer->m_hRenderBuffer);
	EXPECT_EQ(record->m_hIndexBuffer, group->m_pIndexBuffer->m_hRenderBuffer);
	EXPECT_EQ(record->m_nVertexCount, group->m_nVertexCount);
	EXPECT_EQ(record->m_hMaterial, group->m_hMaterial.Get());
	// The render device holds the bytes the surface was written with.
	std::vector<uint8> bytes(size_t(group->m_pVertexBuffer->m_Bytes.Count()));
	ASSERT_FALSE(bytes.empty());
	ASSERT_TRUE(m_Services.Device()->ReadBuffer(record->m_hVertexBuffer, 0, bytes.data(), bytes.size()));
	// Compares the device's bytes with the group's memory copy, which shows that the upload
	// happened after the vertices were written and covered the whole buffer.
	EXPECT_EQ(std::memcmp(bytes.data(), group->m_pVertexBuffer->m_Bytes.Base(), bytes.size()), 0);
	// An overlay that is not selected shows no projection volume.
	EXPECT_TRUE(rendertest::VertexListsOf(m_pDrawing->List(), RENDER_PRIM_LINES).empty());

	// Selected: the projection volume twice (3 wide in mode 3, then thin in mode 10), each time the face outline in
	// front, the one behind and the four lines joining them.
	SetPass(5);
	overlay->SetSelected(1);
	overlay->Render(Context());
	// Both drawings of the volume must have the same 12 lines, 4 + 4 + 4; only mode and thickness
	// differ.
	for (const auto& [mode, thick] : {std::pair{3, true}, std::pair{10, false}})
	{
		SCOPED_TRACE(mode);
		const std::vector<rendertest::DrawnLine_t> lines = rendertest::LinesOf(LineLists(mode, thick));
		ASSERT_EQ(lines.size(), 12u);
		for (int i = 0; i < 4; ++i)
		{
			EXPECT_EQ(lines[i].m_vStart.z, 8.0f);
			// No distance was set on this overlay, so the default of 128 applies and the back
			// outline lies at 8 - 128 = -120.
			EXPECT_EQ(lines[4 + i].m_vStart.z, 8.0f - 128.0f);
			EXPECT_EQ(lines[8 + i].m_vStart.z, 8.0f);
			EXPECT_EQ(lines[8 + i].m_vEnd.z, 8.0f - 128.0f);
			EXPECT_EQ(lines[8 + i].m_vEnd.x, lines[8 + i].m_vStart.x);
		}
		// The fourth line ends where the first one starts, so the outline is closed.
		EXPECT_EQ(lines[3].m_vEnd, lines[0].m_vStart);
	}
	// The thick drawing must not leave its line width behind for whatever is drawn next in the
	// same context.
	EXPECT_EQ(Context()->GetLineThickness(), 0.0f);
	overlay->SetSelected(0);
}

TEST_F(StaticOverlayBuildTest, ShownBasePolygonsDrawTheOverlaysOwnMeshBesideItsSurface)
{
	AddFloor("floor", 0.0f, m_Floor);
	CMapStaticOverlay* overlay = AddOverlay("decal");
	RunProceduralPasses();
	// The decal's shader reads a position and a texture coordinate.
	CMaterialHandle decal;
	ASSERT_TRUE(decal.SetByName(m_Decal.c_str()));
	m_Services.Materials().AddMaterial(decal.Get());
	m_Services.Materials().SetInputSignature(decal.Get(),
		{rendertest::MakeSignatureEntry("posxyz", "POSITION", 0), rendertest::MakeSignatureEntry("uv", "TEXCOORD", 0)});

	// The tools' mesh system makes the model of the material groups.
	CToolMeshSystem meshes;
	// The previous mesh system is remembered because the new one is local to this test and must
	// not stay installed after it.
	IMeshSystem* previous = GetMeshSystem();
	SetMeshSystem(&meshes);

	SetPass(5);
	overlay->Render(Context());
	EXPECT_EQ(Containers().size(), 1u) << "the surface only";

	// A global option read while drawing: the overlay needs no new projection, just a new drawing.
	GetStaticOverlayDisplayOptions().m_bShowBasePolygons = true;
	SetPass(5);
	overlay->Render(Context());
	// The surface, the mesh's own shaded drawing, then its quad again as the base polygons: white, shadow bit clear.
	std::vector<CMeshSceneObjectContainer*> base;
	for (CMeshSceneObjectContainer* container : Containers())
	{
		// Mesh models have draw nodes and the projected surface has none, so this leaves out the
		// surface and keeps the two drawings of the mesh in the order they were made.
		if (container->GetObjectCount() == 1 && container->GetObject(0)->m_pDrawNodes)
			base.push_back(container);
	}
	ASSERT_EQ(base.size(), 2u);
	const CSceneObject* object = base[1]->GetObject(0);
	EXPECT_EQ(object->m_nFlags & 0x4000000000ull, 0u);
	EXPECT_EQ(*base[1]->GetRenderParameters().FindVector(MESH_CONTAINER_ATTR_TINT_COLOR),
		RenderVectorValue_t::FromFloats(1, 1, 1, 1));
	// A depth of 1 for both stacks means that the extra drawing popped each render mode and
	// transform it pushed.
	EXPECT_EQ(Context()->GetRenderModeDepth(), 1);
	EXPECT_EQ(Context()->GetTransformDepth(), 1);
	// The model goes with the drawing, before its mesh system.
	m_pDrawing.reset();
	SetMeshSystem(previous);
}

TEST_F(StaticOverlayBuildTest, EveryInstanceIsDrawnAndAHighlightedOneAgainAsAnOutline)
{
	AddFloor("floor", 0.0f, m_Floor);
	CMapNode* target = AddNode("target");
	// Made by hand instead of with AddOverlay, because the overlay has to be a child of the target
	// that the two instances show.
	CMapStaticOverlay* overlay = CreateStaticOverlay(m_pDoc->GetFileId(), "decal", __FILE__, __LINE__);
	ASSERT_NE(overlay, nullptr);
	Vector corners[4];
	OverlayRenderQuad(corners, 0.0f, 16.0f, 8.0f);
	ASSERT_TRUE(CreateFaceLocalFromPoints(overlay, corners, s_OverlayRenderUVs, 4, m_Decal.c_str()));
	m_pDoc->AddObject(overlay, target);
	CTestLocalInstance* first = AddInstance("first", target);
	CTestLocalInstance* second = AddInstance("second", target);
	// Moves the second copy clear of the first: one covers y from 0 to 16, the other from 20 to
	// 36. The floor reaches to 32, so the second still lands on it.
	second->SetOrigin(Vector(0, 20, 0));
	// Asks for a new projection once both instances are in place, so that the pass below sees
	// them.
	overlay->Reproject();
	RunProceduralPasses();
	// One entry for each instance of the target.
	ASSERT_EQ(overlay->GetOverlayInstanceDataCount(), 2);

	SetPass(5);
	overlay->Render(Context());
	EXPECT_EQ(Containers().size(), 2u);

	SetPass(5);
	first->SetSecondHighlight(true);
	overlay->Render(Context());
	const std::vector<CMeshSceneObjectContainer*> objects = Containers();
	// Two surfaces plus one outline: the highlighted instance keeps its normal drawing and gets
	// the outline in addition.
	ASSERT_EQ(objects.size(), 3u);
	int outlines = 0;
	for (const CMeshSceneObjectContainer* object : objects)
	{
		ASSERT_EQ(object->GetObjectCount(), 1);
		if (object->GetObject(0)->m_nFlags & 0x100000u)
		{
			++outlines;
			// Drawn with render mode 22's material, not the overlay's.
			const rendertest::SceneObjectRecord_t* record = m_Services.Scene().FindRecord(object->GetObject(0));
			ASSERT_NE(record, nullptr);
			// Pushing the mode makes the context choose its material, which can then be compared.
			// The pop keeps the context's stack balanced.
			ASSERT_TRUE(Context()->PushRenderMode(22));
			EXPECT_EQ(record->m_hMaterial, Context()->GetCurrentMaterialChoice().m_hMaterial);
			Context()->PopRenderMode();
		}
	}
	EXPECT_EQ(outlines, 1);
	first->SetSecondHighlight(false);
}

// --- Debug drawing -----------------------------------------------------------------------------------------------

class StaticOverlayDebugDrawTest : public StaticOverlayBuildTest
{
protected:
	void SetUp() override
	{
		StaticOverlayBuildTest::SetUp();
		m_pStore = static_cast<ICvar*>(Plinth0_CreateInterface(CVAR_INTERFACE_VERSION, nullptr));
		ASSERT_NE(m_pStore, nullptr);
		// The global variable store is swapped for the real one during the test, and the old
		// pointer is kept so TearDown can put it back.
		m_pPrevious = g_pCVar;
		g_pCVar = m_pStore;
		int count = 0;
		const MapDocConVar_t* vars = GetMapDocConVars(&count);
		for (int i = 0; i < count; ++i)
		{
			// One variable's handle tells whether registration has already happened in this
			// process; if it is valid, the registrar is not run again.
			if (std::strcmp(vars[i].m_pName, "dravik_draw_overlay_triangles_in_box") == 0 &&
				!vars[i].m_pHandle->IsValid())
				GetConVarRegistrar().Register(0);
		}
	}
	void TearDown() override
	{
		// The store is null if SetUp stopped early, and then nothing was changed. Otherwise the
		// values outlive the test in the store, so both go back to 0.
		if (m_pStore)
		{
			Set("dravik_draw_overlay_triangles_in_box", "0");
			Set("dravik_overlay_draw_projection_triangles", "0");
			g_pCVar = m_pPrevious;
		}
		StaticOverlayBuildTest::TearDown();
	}
	// Passes on the store's result, so a test can assert that the value was accepted before
	// relying on it.
	bool Set(const char* name, const char* value)
	{
		return m_pStore->SetConVarValueFromText(m_pStore->FindConVar(name), value);
	}

	ICvar* m_pStore = nullptr;
	ICvar* m_pPrevious = nullptr;
};

TEST_F(StaticOverlayDebugDrawTest, TheVariablesKeepAndDrawTheGatheredAndProjectedTriangles)
{
	AddFloor("floor", 0.0f, m_Floor);
	CMapStaticOverlay* overlay = AddOverlay("decal");
	RunProceduralPasses();
	CStaticOverlayInstanceData* data = overlay->GetOverlayInstanceData(0);
	ASSERT_NE(data, nullptr);
	// With the variable off, the projection does not keep the triangles it gathered.
	EXPECT_TRUE(data->GetBoxTriangles().IsEmpty());

	ASSERT_TRUE(Set("dravik_draw_overlay_triangles_in_box", "1"));
	// The triangles are kept while projecting, so switching the variable on has no effect on an
	// overlay that is already projected until it is projected again.
	overlay->Reproject();
	RunProceduralPasses();
	// The floor quad's two triangles.
	ASSERT_EQ(data->GetBoxTriangles().Count(), 6);
	SetPass(5);
	overlay->Render(Context());
	// Both filled in mode 11, both outlined in mode 5, 3 wide: three lines each.
	EXPECT_EQ(TriangleCount(11, 0xff208020u), 2);
	const std::vector<rendertest::DrawnLine_t> edges = rendertest::LinesOf(LineLists(5, true));
	ASSERT_EQ(edges.size(), 6u);
	// The third edge ends where the first begins, so the first three lines form one closed
	// triangle.
	EXPECT_EQ(edges[2].m_vEnd, edges[0].m_vStart);
	EXPECT_EQ(edges[0].m_nColor, 0xff40ff40u);

	SetPass(5);
	// The gathered triangles are still stored at this point. Switching their variable off stops
	// them from being drawn, so the count below contains the projected ones alone.
	ASSERT_TRUE(Set("dravik_draw_overlay_triangles_in_box", "0"));
	ASSERT_TRUE(Set("dravik_overlay_draw_projection_triangles", "1"));
	overlay->Render(Context());
	// The group stores three positions for each triangle without sharing, so a third of the count
	// is the number of triangles. They exist since the projection, and drawing them needs no new
	// pass.
	const int projected = data->GetGroup(0)->m_Positions.Count() / 3;
	EXPECT_EQ(TriangleCount(11, 0xff208020u), projected);
	// Switched off, the next projection forgets the kept triangles.
	overlay->Reproject();
	RunProceduralPasses();
	EXPECT_TRUE(data->GetBoxTriangles().IsEmpty());
}


namespace
{
// A device that counts the vertex buffers it was asked for: one per build of a group's surface.
class COverlayRenderCountingDevice final : public IStaticOverlayRenderDevice
{
public:
	StaticOverlayRenderBuffer_t* CreateBuffer(bool indexBuffer, int32 elementCount, int32 elementSize,
		const char* name, const char* group) override
	{
		auto* buffer = new StaticOverlayRenderBuffer_t;
		buffer->m_Name = name;
		buffer->m_Group = group;
		buffer->m_bIndexBuffer = indexBuffer;
		buffer->m_nElementCount = elementCount;
		buffer->m_nElementSize = elementSize;
		buffer->m_Bytes.SetCount(elementCount * elementSize);
		// Each build also asks for an index buffer; counting the vertex buffers alone makes the
		// number equal to the number of builds.
		if (!indexBuffer)
			++m_nVertexBuffersMade;
		return buffer;
	}
	void DestroyBuffer(StaticOverlayRenderBuffer_t* buffer) override { delete buffer; }
	void* LockBuffer(const char*, StaticOverlayRenderBuffer_t* buffer) override { return buffer->m_Bytes.Base(); }
	void UnlockBuffer(StaticOverlayRenderBuffer_t*) override {}
	// Reporting no capabilities keeps ray-tracing geometry out of the builds.
	int32 QueryCapability(uint32) override { return 0; }
	StaticOverlayRayTraceGeometry_t* CreateRayTraceGeometry(const char*, const StaticOverlayRenderBuffer_t*,
		const StaticOverlayRenderBuffer_t*, int32, int32, int32) override
	{
		return nullptr;
	}
	void DestroyRayTraceGeometry(StaticOverlayRayTraceGeometry_t* geometry) override { delete geometry; }

	int m_nVertexBuffersMade = 0;
};
} // namespace

namespace
{
// A device that records what it is asked for and makes nothing.
class COverlayRenderRecordingDevice final : public IStaticOverlayRenderDevice
{
public:
	StaticOverlayRenderBuffer_t* CreateBuffer(bool, int32 elementCount, int32 elementSize, const char*,
		const char*) override
	{
		// The request is noted before it is turned down, so a test can tell that no buffer was
		// asked for at all from one that could not be made.
		m_Requests.emplace_back(elementCount, elementSize);
		return nullptr;
	}
	void DestroyBuffer(StaticOverlayRenderBuffer_t* buffer) override { delete buffer; }
	void* LockBuffer(const char*, StaticOverlayRenderBuffer_t*) override { return nullptr; }
	void UnlockBuffer(StaticOverlayRenderBuffer_t*) override {}
	int32 QueryCapability(uint32) override { return 0; }
	StaticOverlayRayTraceGeometry_t* CreateRayTraceGeometry(const char*, const StaticOverlayRenderBuffer_t*,
		const StaticOverlayRenderBuffer_t*, int32, int32, int32) override
	{
		return nullptr;
	}
	void DestroyRayTraceGeometry(StaticOverlayRayTraceGeometry_t* geometry) override { delete geometry; }

	std::vector<std::pair<int32, int32>> m_Requests;
};
} // namespace

TEST_F(StaticOverlayBuildTest, ASurfaceWhoseBufferPassesA32BitSizeIsRefusedWithTheOverlayNamedBeforeAnyBuffer)
{
	CMapStaticOverlay* overlay = AddOverlay("huge_decal");
	ASSERT_NE(overlay, nullptr);
	// The destructor puts the built-in device back on every way out of the test, including an
	// early return by a failed assertion. This fixture's TearDown does not do it.
	struct COverlayRenderDeviceReset
	{
		~COverlayRenderDeviceReset() { SetStaticOverlayRenderDevice(nullptr); }
	} resetDevice;
	// The record size of a surface without a material, from a build that fits.
	StaticOverlayPolygonGroup_t group;
	OverlayRenderTwoTriangles(group);
	BuildRenderDataForPolygonGroup(group, overlay);
	ASSERT_NE(group.m_pVertexBuffer, nullptr);
	const int32 size = group.m_pVertexBuffer->m_nElementSize;
	ASSERT_GT(size, 0);

	// The first whole triangle count whose vertex bytes pass the largest int.
	int32 count = std::numeric_limits<int32>::max() / size + 1;
	// Rounds up to whole triangles: 18512791 leaves a remainder of 1, so 2 are added, giving
	// 18512793. The outer remainder adds 0 when the count is already a multiple of 3.
	count += (3 - count % 3) % 3;
	// Only the positions grow. The size check depends on the vertex count, so the other lists can
	// stay short.
	group.m_Positions.SetCount(count);
	for (Vector& position : group.m_Positions)
		position = Vector(0, 0, 0);
	group.m_bRenderDirty = true;
	COverlayRenderRecordingDevice device;
	SetStaticOverlayRenderDevice(&device);
	{
		testsupport::CLogCapture log;
		BuildRenderDataForPolygonGroup(group, overlay);
		// The message is put together only when the check fails, so it reads the first request
		// only when there is one.
		EXPECT_TRUE(device.m_Requests.empty()) << "first request: " << device.m_Requests[0].first << " x "
											   << device.m_Requests[0].second;
		EXPECT_TRUE(log.Contains("Static overlay \"huge_decal\" (node id " + std::to_string(overlay->GetNodeID()) +
					"): " + std::to_string(count) + " projected vertices"))
			<< log.All();
	}
	// A refused surface ends in the same state as one with too few vertices: not marked, no
	// buffers and counts of 0.
	EXPECT_FALSE(group.m_bRenderDirty);
	EXPECT_EQ(group.m_pVertexBuffer, nullptr);
	EXPECT_EQ(group.m_pIndexBuffer, nullptr);
	EXPECT_EQ(group.m_nVertexCount, 0);
	EXPECT_EQ(group.m_nIndexCount, 0);

	// The built-in device refuses such a size by itself, and still makes one that fits.
	SetStaticOverlayRenderDevice(nullptr);
	IStaticOverlayRenderDevice* builtIn = GetStaticOverlayRenderDevice();
	EXPECT_EQ(builtIn->CreateBuffer(false, count, size, "OverlaySurfaceVertices", "OverlaySurface"), nullptr);
	// A count whose bytes wrap past 2^32 to a small positive size.
	const int32 wrapping = int32((int64(1) << 32) / size + 1);
	EXPECT_EQ(builtIn->CreateBuffer(false, wrapping, size, "OverlaySurfaceVertices", "OverlaySurface"), nullptr);
	StaticOverlayRenderBuffer_t* small = builtIn->CreateBuffer(false, 3, size, "OverlaySurfaceVertices", "OverlaySurface");
	ASSERT_NE(small, nullptr);
	EXPECT_EQ(small->m_Bytes.Count(), 3 * size);
	// No group owns this buffer, so the test returns it to the device that made it.
	builtIn->DestroyBuffer(small);
}

TEST_F(StaticOverlayBuildTest, SurfaceBuffersAreBuiltOnTheFirstDrawAfterAChangeAndKeptOtherwise)
{
	// The groups free their buffers through this device when the document goes, after the test body.
	static COverlayRenderCountingDevice device;
	// The static device keeps its count if the test is run again in the same process, so it starts
	// from 0 here.
	device.m_nVertexBuffersMade = 0;
	SetStaticOverlayRenderDevice(&device);
	struct COverlayRenderDeviceReset
	{
		~COverlayRenderDeviceReset() { SetStaticOverlayRenderDevice(nullptr); }
	} resetDevice;
	CMapStaticOverlay* overlay = AddOverlay("decal");
	ASSERT_NE(overlay, nullptr);

	// Over nothing: the instance's group has no polygons, and drawing it makes neither buffers nor objects.
	RunProceduralPasses();
	CStaticOverlayInstanceData* data = overlay->GetOverlayInstanceData(0);
	ASSERT_NE(data, nullptr);
	for (int g = 0; g < data->GetGroupCount(); ++g)
		EXPECT_EQ(data->GetGroup(g)->m_Positions.Count(), 0);
	SetPass(5);
	overlay->Render(Context());
	EXPECT_TRUE(Containers().empty());
	EXPECT_EQ(device.m_nVertexBuffersMade, 0);

	// A floor appears: the projection marks the group, and only the next draw builds it.
	CMapMesh* floor = AddFloor("floor", 0.0f, m_Floor);
	ASSERT_NE(floor, nullptr);
	RunProceduralPasses();
	// Fetched again after each pass instead of trusting that the pass kept the same object.
	data = overlay->GetOverlayInstanceData(0);
	ASSERT_NE(data, nullptr);
	ASSERT_EQ(data->GetGroupCount(), 1);
	EXPECT_TRUE(data->GetGroup(0)->m_bRenderDirty);
	EXPECT_EQ(device.m_nVertexBuffersMade, 0) << "nothing is built before a draw";
	SetPass(5);
	overlay->Render(Context());
	EXPECT_EQ(device.m_nVertexBuffersMade, 1);
	// The surface lies at the floor's height 0, not at the overlay's 8, so the bounds come from
	// the projected polygons.
	EXPECT_EQ(data->GetGroup(0)->m_vBoundsMins.z, 0.0f);

	// Drawing again, in any pass, keeps the buffers.
	for (int pass : {5, 5, 1})
	{
		SetPass(pass);
		overlay->Render(Context());
	}
	EXPECT_EQ(device.m_nVertexBuffersMade, 1);

	// Moving the floor projects the overlay again; the next draw rebuilds the surface where it now lies.
	floor->SetOrigin(Vector(0, 0, 4));
	RunProceduralPasses();
	data = overlay->GetOverlayInstanceData(0);
	ASSERT_NE(data, nullptr);
	ASSERT_EQ(data->GetGroupCount(), 1);
	SetPass(5);
	overlay->Render(Context());
	EXPECT_EQ(device.m_nVertexBuffersMade, 2);
	EXPECT_EQ(data->GetGroup(0)->m_vBoundsMins.z, 4.0f);
	EXPECT_FALSE(data->GetGroup(0)->m_bRenderDirty);

	// New paint marks every group; the next draw writes the paint colours into the surface.
	const Vector painted(8, 8, 4);
	const Vector4D paint(1, 0, 0, 1);
	ASSERT_TRUE(data->ApplyVertexPaint(1, &paint, &painted));
	// Painting only marks the group; the count stays at 2 until the next draw.
	EXPECT_EQ(device.m_nVertexBuffersMade, 2);
	SetPass(5);
	overlay->Render(Context());
	EXPECT_EQ(device.m_nVertexBuffersMade, 3);
	EXPECT_FALSE(data->GetGroup(0)->m_bRenderDirty);
}
