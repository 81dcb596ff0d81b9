// Render data and drawing of mesh nodes: the polygon-mesh render data per material group, the scene-object
// containers with the settings of the node's properties, outlines of faces that would not triangulate, and meshes
// under an iso-surface.
#include "dravikpolymeshtestsupport.h"
#include "maptestfixture.h"

#include <mapdoclib/entities/helperdrawing.h>
#include <mapdoclib/meshes/isosurfacenode.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/render/meshsceneobjectcontainer.h>
#include <mapdoclib/render/polygonmeshrenderdata.h>
#include <meshsystem/toolmeshsystem.h>
#include <modeltestsupport/testmaterials.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/rendermesh.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/scenesystem.h>
#include <toolrenderutils/toolrendercontext.h>

#include <memory>
#include <vector>

namespace
{
using namespace DravikMeshTest;

constexpr char kMaterialA[] = "materials/a.zmat";
constexpr char kMaterialB[] = "materials/b.zmat";

// Tests build nodes below the inherited m_pWorld, choose a view with SetPass, call Render with
// Context(), then read back what landed in the drawing's list through Containers() and the scene's
// object records.
class MapMeshRenderTest : public MapWorldTest
{
protected:
	// Static because it runs in the initializer of m_Services, while the fixture is still being
	// constructed. The services' mesh system option is off since SetUp installs the fixture's own
	// m_MeshSystem.
	static rendertest::CScopedRenderServices::Options_t Options()
	{
		rendertest::CScopedRenderServices::Options_t options;
		options.m_bMeshSystem = false;
		return options;
	}
	void SetUp() override
	{
		MapWorldTest::SetUp();
		ASSERT_NE(m_Services.Device(), nullptr);
		SetMeshSystem(&m_MeshSystem);
		// Materials whose shaders read a position and a texture coordinate.
		for (const char* name : {kMaterialA, kMaterialB})
		{
			// Each material is added before it gets its signature. Only "a" and "b" are registered
			// here; the override test takes "c" straight from m_Materials.
			m_Services.Materials().AddMaterial(m_Materials.Get(name));
			m_Services.Materials().SetInputSignature(m_Materials.Get(name),
				{rendertest::MakeSignatureEntry("posxyz", "POSITION", 0),
					rendertest::MakeSignatureEntry("uv", "TEXCOORD", 0)});
		}
	}
	void TearDown() override
	{
		// The drawing goes first: its containers own models held by m_MeshSystem, so they must be
		// released while that system is still installed and the world still exists.
		m_pDrawing.reset();
		MapWorldTest::TearDown();
		SetMeshSystem(nullptr);
	}
	// A fresh drawing in the scene view of that kind (what the last one drew released).
	void SetPass(int kind)
	{
		// Without this reset the assignment below would construct the new drawing while the old
		// one is still alive. Container and object pointers taken from the old list must not be
		// used after this call.
		m_pDrawing.reset();
		m_pDrawing = std::make_unique<rendertest::CTestDrawing>(nullptr, kind);
	}
	// The pointer lasts only until the next SetPass, so tests ask for it again instead of keeping
	// it.
	CToolRenderContext* Context() const { return &m_pDrawing->Context(); }

	CMapMesh* NewMesh(CMapNode* parent = nullptr)
	{
		CMapMesh* mesh = CreateMapMesh(DMFILEID_INVALID, "mesh", __FILE__, __LINE__);
		EXPECT_NE(mesh, nullptr);
		if (mesh)
		{
			// EXPECT is used here because the ASSERT macros need a function returning void. A
			// failed creation therefore comes back as null, and callers assert on the result.
			EXPECT_TRUE((parent ? parent : m_pWorld)->AddChild(mesh));
		}
		return mesh;
	}

	// A box whose top and bottom use "b", the other sides "a".
	static void TwoMaterialBox(CDravikPolyMesh& mesh)
	{
		Built_t built = Box(mesh);
		// The order matters: all six faces get "a" first, then the first two are overwritten with
		// "b", leaving four and two. This relies on Box listing top and bottom first. The render
		// data test expects "a" in group 0 and "b" in group 1.
		mesh.AssignMaterialToFaces(built.m_Faces.data(), 6, kMaterialA);
		mesh.AssignMaterialToFaces(built.m_Faces.data(), 2, kMaterialB);
	}

	std::vector<CMeshSceneObjectContainer*> Containers() const
	{
		std::vector<CMeshSceneObjectContainer*> out;
		for (int i = 0; i < m_pDrawing->List().Count(); ++i)
		{
			// The list can also hold other scene objects, such as the vertex lists of red
			// outlines; the cast skips them.
			if (auto* container = dynamic_cast<CMeshSceneObjectContainer*>(m_pDrawing->List().Get(i)))
				out.push_back(container);
		}
		return out;
	}
	// Containers of the shaded mesh hold model objects; outlines hold line-list mesh objects.
	std::vector<CMeshSceneObjectContainer*> Containers(bool shaded)
	{
		std::vector<CMeshSceneObjectContainer*> out;
		for (CMeshSceneObjectContainer* container : Containers())
		{
			// An empty container has no first object to look up, so its record is null and it
			// counts as neither shaded nor outline.
			const rendertest::SceneObjectRecord_t* record =
				container->GetObjectCount() ? m_Services.Scene().FindRecord(container->GetObject(0)) : nullptr;
			// With shaded true this keeps objects that are not line lists, with shaded false only
			// line lists. Only the first object of a container is examined.
			if (record && (record->m_nPrimitiveType == RENDER_PRIM_LINES) != shaded)
				out.push_back(container);
		}
		return out;
	}

	// Members are destroyed in reverse order: the drawing, then the services, the mesh system and
	// the materials. Keep this order, as later members use earlier ones.
	modeltest::CTestMaterials m_Materials;
	CToolMeshSystem m_MeshSystem;
	rendertest::CScopedRenderServices m_Services{Options()};
	std::unique_ptr<rendertest::CTestDrawing> m_pDrawing = std::make_unique<rendertest::CTestDrawing>();
};

TEST_F(MapMeshRenderTest, RenderDataHasOneGroupPerMaterial)
{
	CMapMesh* mesh = NewMesh();
	ASSERT_NE(mesh, nullptr);
	// A mesh without faces builds no batches. This call also means render data was already built
	// once, so the box added next needs the explicit invalidation.
	EXPECT_EQ(mesh->BuildRenderBatches(), 0);
	TwoMaterialBox(mesh->GetMesh());
	mesh->InvalidateRenderData();
	mesh->UpdateRenderData();
	// Six faces built, four sides in group "a" and top and bottom in group "b": 12 triangles.
	EXPECT_EQ(mesh->GetRenderBatchCount(), 6);
	const CPolygonMeshRenderData* data = mesh->GetRenderData();
	ASSERT_NE(data, nullptr);
	ASSERT_EQ(data->GetGroupCount(), 2);
	EXPECT_EQ(data->GetGroup(0).m_nFaceCount, 4);
	EXPECT_EQ(data->GetGroup(1).m_nFaceCount, 2);
	// 6 quads x 2 triangles x 3 indices = 36.
	EXPECT_EQ(data->GetTriangleIndexCount(), 36);
	EXPECT_EQ(data->GetGroup(0).m_hMaterial, m_Materials.Get(kMaterialA));

	// A material flagged not drawn leaves its faces out.
	mesh->GetMesh().SetMaterialFlags(mesh->GetMesh().FindMaterial(kMaterialB), 1);
	mesh->InvalidateRenderData();
	EXPECT_EQ(mesh->BuildRenderBatches(), 4);
	// The group stays in place with no faces, so group numbers still match the materials. The data
	// pointer fetched before the rebuild is used again here, so the rebuild has to refill the same
	// object.
	EXPECT_EQ(data->GetGroup(1).m_nFaceCount, 0);
}

TEST_F(MapMeshRenderTest, ShadedMeshTakesTheNodeProperties)
{
	CMapMesh* mesh = NewMesh();
	ASSERT_NE(mesh, nullptr);
	TwoMaterialBox(mesh->GetMesh());
	mesh->InvalidateRenderData();
	mesh->SetFadeMinDist(100.0f);
	mesh->SetFadeMaxDist(200.0f);
	mesh->SetDisableShadows(DISABLE_SHADOWS_ONLY_REALTIME);
	mesh->SetMeshRenderAlpha(77);
	mesh->SetRenderToCubemaps(true);
	mesh->SetEmissiveLightingEnabled(true);
	mesh->SetEmissiveLightingBoost(1.5f);
	SetPass(5);
	mesh->Render(Context());
	// One container of one object per material group; not selected: no outline.
	const std::vector<CMeshSceneObjectContainer*> shaded = Containers(true);
	ASSERT_EQ(shaded.size(), 1u);
	EXPECT_EQ(Containers(false).size(), 0u);
	ASSERT_EQ(shaded[0]->GetObjectCount(), 2);
	for (int i = 0; i < 2; ++i)
	{
		const CSceneObject* object = shaded[0]->GetObject(i);
		// The object stores fade distances squared: 100 becomes 10000 and 200 becomes 40000.
		EXPECT_EQ(object->m_flFadeStartSquared, 100.0f * 100.0f);
		EXPECT_EQ(object->m_flFadeEndSquared, 200.0f * 200.0f);
		EXPECT_EQ(object->m_flAlpha, 77 / 255.0f);
		EXPECT_EQ(object->m_nFlags2 & 0x200000u, 0x200000u);
		EXPECT_EQ(object->m_nFlags & 0x400000u, 0x400000u);
		// The mask covers two bits and only the upper may be set, so this also checks that the
		// lower one is clear.
		EXPECT_EQ(object->m_nFlags & 0x3000000u, 0x2000000u);
		// Both bits are set with a boost of 1.5. With a boost of 1 further down, only 0x4000000
		// remains.
		EXPECT_EQ(object->m_nFlags & 0xC000000u, 0xC000000u);
		ASSERT_NE(object->m_pRenderData, nullptr);
		EXPECT_EQ(object->m_pRenderData->m_bUseLightingOrigin, 0);
	}
	// The attribute is found by the hash of its name and is null when absent. The single boost
	// value is spread over all four components.
	const RenderVectorValue_t* boost =
		shaded[0]->GetRenderParameters().FindVector(CUtlStringToken("emissiveLightingBoost").GetHashCode());
	ASSERT_NE(boost, nullptr);
	EXPECT_EQ(*boost, RenderVectorValue_t::FromFloats(1.5f, 1.5f, 1.5f, 1.5f));

	// A boost of exactly 1 sets no attribute and leaves the boost bit clear.
	SetPass(5);
	mesh->SetEmissiveLightingBoost(1.0f);
	mesh->Render(Context());
	ASSERT_EQ(Containers(true).size(), 1u);
	CMeshSceneObjectContainer* plain = Containers(true)[0];
	EXPECT_EQ(plain->GetRenderParameters().FindVector(CUtlStringToken("emissiveLightingBoost").GetHashCode()), nullptr);
	EXPECT_EQ(plain->GetObject(0)->m_nFlags & 0xC000000u, 0x4000000u);
}

TEST_F(MapMeshRenderTest, TheDrawnInstanceSwapsTheMaterialsItOverrides)
{
	CMapMesh* mesh = NewMesh();
	ASSERT_NE(mesh, nullptr);
	TwoMaterialBox(mesh->GetMesh());
	// The record of the node seen on its own overrides material "b".
	CNodeInstanceRenderData* record = mesh->GetOrCreateInstanceData(CMapInstancePath());
	ASSERT_NE(record, nullptr);
	const int slot = record->SetMaterialOverride(kMaterialB, "materials/c.zmat");
	// The returned slot is the material's index in the mesh, which also picks the draw call
	// checked below.
	ASSERT_EQ(slot, mesh->GetMesh().FindMaterial(kMaterialB));
	SetPass(5);
	mesh->Render(Context());
	const std::vector<CMeshSceneObjectContainer*> shaded = Containers(true);
	ASSERT_EQ(shaded.size(), 1u);
	const CModel* model = m_MeshSystem.GetModel(shaded[0]->GetOwnedModel());
	ASSERT_NE(model, nullptr);
	// There are just two materials, so the slots are 0 and 1 and this gives the one not
	// overridden.
	const int other = 1 - slot;
	ASSERT_NE(model->GetDrawCall(0, slot), nullptr);
	EXPECT_EQ(model->GetDrawCall(0, slot)->m_hMaterial, m_Materials.Get("materials/c.zmat"));
	EXPECT_EQ(model->GetDrawCall(0, other)->m_hMaterial, m_Materials.Get(kMaterialA));

	// Cleared overrides draw the mesh's own materials again, with the render data kept.
	record->ClearMaterialOverrides();
	SetPass(5);
	mesh->Render(Context());
	ASSERT_EQ(Containers(true).size(), 1u);
	// The model has to be fetched again, because SetPass released the container that owned the
	// previous one.
	model = m_MeshSystem.GetModel(Containers(true)[0]->GetOwnedModel());
	ASSERT_NE(model, nullptr);
	EXPECT_EQ(model->GetDrawCall(0, slot)->m_hMaterial, m_Materials.Get(kMaterialB));
}

TEST_F(MapMeshRenderTest, AnInstanceWithItsOwnTextureCoordinatesDrawsItsOwnVertexBuffers)
{
	CMapMesh* mesh = NewMesh();
	ASSERT_NE(mesh, nullptr);
	TwoMaterialBox(mesh->GetMesh());
	CNodeInstanceRenderData* record = mesh->GetOrCreateInstanceData(CMapInstancePath());
	ASSERT_NE(record, nullptr);
	// One texture coordinate per face-vertex of the mesh, all (0.25, 0.75).
	const PolygonMeshStreamId_t texcoord = mesh->GetMesh().m_FaceVertexData.GetStreamTable().GetStandardStream(PMSA_TEXCOORD);
	ASSERT_NE(texcoord, PolygonMeshStreamId_t(0xFFFF));
	// Face-vertex data has one element per half-edge: a box has 6 faces x 4 corners = 24, so
	// values ends up with 48 floats.
	const int count = mesh->GetMesh().GetHalfEdgeCount();
	std::vector<float> values;
	for (int i = 0; i < count; ++i)
	{
		values.push_back(0.25f);
		values.push_back(0.75f);
	}
	record->SetVertexCount(count);
	// The size passed is the number of floats, not of vertices; the last argument says that two of
	// them make one element.
	ASSERT_TRUE(record->SetStreamData(texcoord, 1, values.data(), int(values.size()), 2));
	SetPass(5);
	mesh->Render(Context());

	const CPolygonMeshInstanceRenderData& instance = record->GetRenderData();
	ASSERT_TRUE(instance.HasEntries());
	const std::vector<CMeshSceneObjectContainer*> shaded = Containers(true);
	ASSERT_EQ(shaded.size(), 1u);
	const CModel* model = m_MeshSystem.GetModel(shaded[0]->GetOwnedModel());
	ASSERT_NE(model, nullptr);
	for (int g = 0; g < 2; ++g)
	{
		SCOPED_TRACE(g);
		const RenderBufferHandle_t own = instance.GetVertexBuffer(g, 0);
		ASSERT_NE(own, RENDER_BUFFER_HANDLE_INVALID);
		// The instance must not share the mesh's buffer, or its coordinates would show on other
		// instances as well.
		EXPECT_NE(own, mesh->GetRenderData()->GetGroup(g).m_Layouts[0].m_hVertexBuffer);
		const ModelDrawCall_t* draw = model->GetDrawCall(0, g);
		ASSERT_NE(draw, nullptr);
		ASSERT_EQ(draw->m_VertexBuffers.Count(), 1);
		EXPECT_EQ(draw->m_VertexBuffers[0].m_hBuffer, own);
	}
}

TEST_F(MapMeshRenderTest, SelectedMeshesAreOutlinedFromTheFaceWireframe)
{
	CMapMesh* mesh = NewMesh();
	ASSERT_NE(mesh, nullptr);
	TwoMaterialBox(mesh->GetMesh());
	mesh->SetThickHighlight(false);
	mesh->SetSelected(1);
	SetPass(5);
	mesh->Render(Context());
	// The outline draws the shared wireframe buffer: 6 quads of 8 indices.
	const std::vector<CMeshSceneObjectContainer*> outlines = Containers(false);
	ASSERT_EQ(outlines.size(), 1u);
	ASSERT_EQ(outlines[0]->GetObjectCount(), 1);
	const rendertest::SceneObjectRecord_t* record = m_Services.Scene().FindRecord(outlines[0]->GetObject(0));
	ASSERT_NE(record, nullptr);
	// Each face contributes its 4 edges as 2 indices each. An edge shared by two faces is counted
	// twice, giving 24 lines for the 12 edges of the box.
	EXPECT_EQ(record->m_nIndexCount, 48);
	EXPECT_EQ(record->m_hIndexBuffer, mesh->GetRenderData()->GetWireframeIndexBuffer());
	// Both stacks must be back at depth 1 after Render, so that later nodes do not inherit this
	// node's mode or transform.
	EXPECT_EQ(Context()->GetRenderModeDepth(), 1);
	EXPECT_EQ(Context()->GetTransformDepth(), 1);
}

TEST_F(MapMeshRenderTest, NothingOutsideTheHelperPassOrUnderAnIsoSurface)
{
	CMapMesh* mesh = NewMesh();
	ASSERT_NE(mesh, nullptr);
	TwoMaterialBox(mesh->GetMesh());
	SetPass(1);
	mesh->Render(Context());
	// The overload without an argument is used, so neither shaded meshes nor outlines may appear.
	EXPECT_TRUE(Containers().empty());

	CMapIsoSurface* iso = CMapIsoSurface::CreateNode(DMFILEID_INVALID, "iso", __FILE__, __LINE__);
	ASSERT_NE(iso, nullptr);
	ASSERT_TRUE(m_pWorld->AddChild(iso));
	CMapMesh* child = NewMesh(iso);
	ASSERT_NE(child, nullptr);
	TwoMaterialBox(child->GetMesh());
	SetPass(5);
	child->Render(Context());
	// The other tests do get containers from kind 5, so here it is the iso-surface parent that
	// keeps the child from drawing.
	EXPECT_TRUE(Containers().empty());
}

TEST_F(MapMeshRenderTest, FacesThatDoNotTriangulateAreOutlinedInRed)
{
	CMapMesh* mesh = NewMesh();
	ASSERT_NE(mesh, nullptr);
	// A square and a quad whose corners lie on one line.
	Built_t built = Build(mesh->GetMesh(),
		{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}}, {{0, 1, 2, 3}, {4, 5, 6, 7}});
	mesh->GetMesh().AssignMaterialToFaces(built.m_Faces.data(), 2, "materials/a.zmat");
	// The corners all have z = 0, so the height of 10 checked below can only come from the node's
	// transform.
	mesh->SetOrigin(Vector(0, 0, 10));
	SetPass(5);
	mesh->Render(Context());
	// The list is filled while Render builds the triangles. Corners 4 to 7 lie along the x axis
	// and enclose no area, so only the second face lands in it.
	ASSERT_EQ(mesh->GetUntriangulatedFaces().Count(), 1);
	EXPECT_EQ(mesh->GetUntriangulatedFaces()[0], built.m_Faces[1]);
	// One outline of the four corners back to the first: four red lines in render mode 4, 3 wide.
	const std::vector<CVertexListSceneObject*> lists = rendertest::VertexListsOf(m_pDrawing->List(), RENDER_PRIM_LINES);
	ASSERT_EQ(lists.size(), 1u);
	EXPECT_TRUE(rendertest::IsListOfRenderMode(lists[0], 4, false, true));
	EXPECT_EQ(lists[0]->GetLineThickness(), 3.0f);
	const std::vector<rendertest::DrawnLine_t> outline = rendertest::LinesOf(lists);
	ASSERT_EQ(outline.size(), 4u);
	EXPECT_EQ(outline[0].m_nColor, Color(255, 0, 0, 255).GetRawColor());
	EXPECT_EQ(outline[0].m_vStart.z, 10.0f);
	// The last line ends where the first began, so the loop is closed.
	EXPECT_EQ(outline[3].m_vEnd, outline[0].m_vStart);
	// The thickness of 3 belongs to the outline alone; the context must be back at 0 afterwards.
	EXPECT_EQ(Context()->GetLineThickness(), 0.0f);
	EXPECT_EQ(Context()->GetRenderModeDepth(), 1);
}
} // namespace
