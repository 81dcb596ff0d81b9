// A keyvalues2 "meshData" element (a stored polygon mesh) read by a mesh node into its mesh, then built by the
// polygon-mesh render data with subdivided faces shown flat and subdivided, the faces drawn on their own as triangles
// and as wireframe, and the model of its groups made and released. Every index of the result must name a vertex of
// its buffer and every face range must lie inside its buffer.
#include "../dmx/dmxfuzzmodel.h"

#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/render/polygonmeshrenderdata.h>

#include <meshsystem/toolmeshsystem.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/toolmaterialsystem.h>

#include <meshutils/vertexlayout.h>
#include <plinth0/plat_module.h>

#include <cstdlib>
#include <cstring>

namespace
{
// An explicit abort, unlike assert, still stops the run in builds that define NDEBUG.
void Require(bool condition)
{
	if (!condition)
		std::abort();
}

ShaderInputSignatureEntry_t Entry(const char* attribute, const char* semantic)
{
	ShaderInputSignatureEntry_t entry;
	// Clearing the entry first matters twice: unset fields read as zero, and since strncpy stops
	// one byte short of the array, the last byte stays as the terminator.
	std::memset(&entry, 0, sizeof(entry));
	std::strncpy(entry.m_pAttributeName, attribute, sizeof(entry.m_pAttributeName) - 1);
	std::strncpy(entry.m_pSemanticName, semantic, sizeof(entry.m_pSemanticName) - 1);
	return entry;
}

// Every material loaded, reading a position, a texture coordinate, a normal and a colour.
class CFuzzMaterials final : public IToolMaterialSystem
{
public:
	CFuzzMaterials()
	{
		m_Entries[0] = Entry("posxyz", "POSITION");
		m_Entries[1] = Entry("uv", "TEXCOORD");
		m_Entries[2] = Entry("normal", "NORMAL");
		m_Entries[3] = Entry("color", "COLOR");
		m_List.m_nCount = 4;
		// The list points into this object's own array, so a copy of the object would still refer
		// to the entries of the source.
		m_List.m_pEntries = m_Entries;
	}
	bool RunPendingLoadStep() override { return false; }
	bool IsMaterialLoaded(ResourceHandle_t) override { return true; }
	// With no mode to give here and a refusal from SetupMaterialForDrawing, this system describes
	// vertex inputs but never sets up a draw.
	const IMaterialMode* GetMaterialModeForLayer(ResourceHandle_t, uint32) override { return nullptr; }
	bool GetMaterialIntAttribute(ResourceHandle_t, CUtlStringToken, int32&) override { return false; }
	// Every handle gets the same four inputs, a null one included, so the handle is never read.
	const ShaderInputSignatureList_t* GetMaterialInputSignature(ResourceHandle_t) override { return &m_List; }
	bool SetupMaterialForDrawing(const IMaterialMode*, const CRenderAttributeBlock*, IRenderContext*,
		RenderInputLayoutHandle_t, const uint64*, const uint64*, int32, int32) override
	{
		return false;
	}

private:
	ShaderInputSignatureEntry_t m_Entries[4];
	ShaderInputSignatureList_t m_List;
};

// The global systems and the material handle point into this one block, so it has to stay at its
// address for as long as they are in use.
struct Services_t
{
	CFuzzMaterials m_Materials;
	CToolMeshSystem m_Meshes;
	ResourceNameRecord_t m_Name{"materials/fuzz.zmat"};
	ResourceHandleRecord_t m_Material;
};

Services_t* SetUp()
{
	const char* modules[] = {QUARN_BIN_DIR};
	Plat_SetModuleSearchPaths(modules, 1);
	auto* mgr = static_cast<IRenderDeviceMgr*>(
		Plat_LoadModuleInterface("rendersystemempty", RENDER_DEVICE_MGR_INTERFACE_VERSION, true));
	// Each step depends on the one before: module, device factory, then device. If one is missing
	// the result is null, and the entry point then ignores every input.
	CreateInterfaceFn factory = mgr ? mgr->CreateDevice(0, 0, 0) : nullptr;
	auto* device = factory ? static_cast<IRenderDevice*>(factory(RENDER_DEVICE_INTERFACE_VERSION, nullptr)) : nullptr;
	if (!device)
		return nullptr;
	// Kept for the whole run.
	auto* services = new Services_t;
	services->m_Material.m_pName = &services->m_Name;
	services->m_Material.m_nRefCount = 1;
	SetRenderDevice(device);
	SetMaterialSystem(&services->m_Materials);
	SetMeshSystem(&services->m_Meshes);
	return services;
}

void CheckResult(const CPolygonMeshRenderData& data, int faceCount)
{
	// Index checks come before the early return, so they also cover what the buffers hold after an
	// update whose result is zero.
	const int vertices = data.GetAuxVertexCount();
	for (const int32 index : data.GetTriangleIndices())
		Require(index >= 0 && index < vertices);
	for (const int32 index : data.GetWireframeIndices())
		Require(index >= 0 && index < vertices);
	if (data.GetLastResult() == 0)
		return;
	// There must be one range per face, or the loop below would pair faces with the wrong ranges.
	Require(data.GetFaceVertexRanges().Count() == faceCount);
	for (int f = 0; f < faceCount; ++f)
	{
		const PolygonMeshFaceRange_t& v = data.GetFaceVertexRanges()[f];
		const PolygonMeshFaceRange_t& t = data.GetFaceTriangleRanges()[f];
		const PolygonMeshFaceRange_t& w = data.GetFaceWireframeRanges()[f];
		// A range may end exactly at the buffer's end: first 4 and count 3 fit in 7 vertices,
		// covering 4 to 6.
		Require(v.m_nFirst >= 0 && v.m_nCount >= 0 && v.m_nFirst + v.m_nCount <= vertices);
		Require(t.m_nFirst >= 0 && t.m_nFirst + t.m_nCount <= data.GetTriangleIndices().Count());
		Require(w.m_nFirst >= 0 && w.m_nFirst + w.m_nCount <= data.GetWireframeIndices().Count());
	}
	for (int g = 0; g < data.GetGroupCount(); ++g)
	{
		const PolygonMeshMaterialGroup_t& group = data.GetGroup(g);
		// Origins run parallel to the group's vertices, one for each; a group without faces is
		// exempt.
		Require(group.m_VertexOrigins.Count() == group.m_nVertexCount || group.m_nFaceCount == 0);
	}
}

void DrawFacesOnTheirOwn(CPolygonMeshRenderData& data, const CPolygonMesh& mesh)
{
	CUtlVector<FaceHandle_t> faces;
	// At most eight faces are taken, which keeps large meshes cheap. They are listed from the
	// highest record down, so a mesh of 20 faces gives records 7 to 0 and the builder sees an
	// order unlike the mesh's own.
	const int count = mesh.m_Topology.m_Faces.Count() < 8 ? mesh.m_Topology.m_Faces.Count() : 8;
	for (int i = count - 1; i >= 0; --i)
		faces.AddToTail(mesh.m_Topology.m_Faces.HandleOfRecord(i));
	for (const bool wireframe : {false, true})
	{
		RenderBufferHandle_t vb = RENDER_BUFFER_HANDLE_INVALID, ib = RENDER_BUFFER_HANDLE_INVALID;
		int vertices = 0, indices = 0;
		// A successful build must yield something to draw, and it leaves both buffers to the
		// caller, who releases them here. After a refusal the handles are not touched.
		if (data.BuildVertexAndIndexBuffersForFaces(faces.Base(), faces.Count(), wireframe, &vb, &vertices, &ib, &indices))
		{
			Require(vertices > 0 && indices > 0);
			GetRenderDevice()->ReleaseBuffer(vb);
			GetRenderDevice()->ReleaseBuffer(ib);
		}
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// Set-up runs once, on the first input, and a failure is remembered too.
	static Services_t* s_pServices = SetUp();
	if (!s_pServices || size < 2 || size > (1 << 16))
		return 0;
	// The first byte picks the override group and the flags of the material slots.
	const uint8 options = data[0];
	CFuzzDataModel model;
	CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
	// The header is supplied here, so the input only has to hold the element text.
	buf.PutString("<!-- dmx encoding keyvalues2 4 format dmx 22 -->\n");
	buf.Put(data + 1, static_cast<int>(size - 1));
	DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
	if (!g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, nullptr, CR_DELETE_NEW, &hRoot, DMX_READ_AS_IS))
		return 0;
	// Text that parses may still have another kind of root, or none, and only a polygon mesh
	// element can serve as mesh data.
	if (!g_pDataModel->GetElement(hRoot) || strcmp(g_pDataModel->GetElement(hRoot)->GetTypeString(), "CDmePolygonMesh"))
		return 0;
	CMapMesh* node = CreateMapMesh(DMFILEID_INVALID, "mesh", __FILE__, __LINE__);
	if (!node)
		return 0;
	// The attribute has to be set before the post-load call, which reads the stored mesh into the
	// node.
	node->SetValue<DmElementHandle_t>("meshData", hRoot);
	node->PostLoadFromFile();
	CPolygonMesh& mesh = node->GetMesh();

	// One slot more than the mesh has materials, and at least two: no materials give 2 slots,
	// three give 4. The last slot is the one the override group can name.
	const int count = (mesh.GetMaterialCount() > 0 ? mesh.GetMaterialCount() : 1) + 1;
	CUtlVector<ResourceHandle_t> materials;
	CUtlVector<int32> flags;
	for (int i = 0; i < count; ++i)
	{
		// Every third slot draws nothing when the option asks.
		materials.AddToTail((options & 1) && i % 3 == 2 ? nullptr : &s_pServices->m_Material);
		// All slots share the same three flag bits. An option byte of 0x17 empties every third
		// slot, gives flags 3 and turns the override group on.
		flags.AddToTail((options >> 1) & 7);
	}
	const int overrideGroup = (options & 0x10) ? count - 1 : -1;
	{
		CPolygonMeshRenderData renderData;
		CUtlVector<FaceHandle_t> failed;
		// Both settings go through the same object, so the second update has to replace the first
		// one's buffers and ranges completely for the checks to hold.
		for (const int setting : {-1, 0})
		{
			renderData.Update(&mesh, materials.Base(), flags.Base(), count, overrideGroup, setting, &failed);
			CheckResult(renderData, mesh.GetFaceCount());
			DrawFacesOnTheirOwn(renderData, mesh);
		}
		// The model is made from the last update, the one with setting 0. The handle stays null if
		// no model results, and a model that was made is released through the mesh system
		// installed at set-up.
		ResourceHandle_t built = nullptr;
		renderData.CreateModel(&built, nullptr, nullptr);
		if (built)
			s_pServices->m_Meshes.ReleaseModel(built);
	}
	return 0;
}
