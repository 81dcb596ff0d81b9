// Making mesh scene-object containers of a polygon mesh's render data while a node draws: over the faces of a
// selection, over the render data's shared buffers, or one object per material group of its model; each finished with
// the context's line thickness, colour, tag colours and render state.
#include <mapdoclib/render/meshsceneobjectcontainer.h>

#include <mapdoclib/render/polygonmeshrenderdata.h>

#include <toolrenderutils/meshsystem.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/scenesystem.h>
#include <toolrenderutils/toolrendercontext.h>

namespace
{
// Draw-mask words of a material group's object (the mesh system's meaning).
constexpr uint64 kBlocksLightWordA = 0x100000;
constexpr uint64 kFlaggedWordB = 0x5000000000ull;
constexpr uint64 kDrawnWordB = 0x5100000001ull;
// This is the drawn word without bit 0x4000000000; the two differ in nothing else.
constexpr uint64 kNoDrawWordB = 0x1100000001ull;
// These bits are only kept from being added to a flagged group's object. Flags are merged with OR
// further down, so bits the object already carries stay set.
constexpr uint64 kFlaggedClearedObjectFlags = 0x280000;
} // namespace

// Builds buffers for just the given faces and wraps one object over them. The mode is read and
// written: it brings in the kind of drawing and takes back the number of indices. Null means that
// nothing was made, and after the early checks the mode is unchanged.
CMeshSceneObjectContainer* CreateFacesSceneObjectContainer(CToolRenderContext* context, const matrix3x4_t* transform,
	const FaceHandle_t* faces, int count, CPolygonMeshRenderData* renderData, MeshSceneObjectMode_t* mode)
{
	if (!context || !renderData || !mode)
		return nullptr;
	// Kept in a local because m_nMode is overwritten with the index count before the kind is
	// needed again for the primitive type.
	const int kind = mode->m_nMode;
	if (kind != MESH_OBJECTS_TRIANGLES && kind != MESH_OBJECTS_WIREFRAME)
		return nullptr;
	const ToolMaterialChoice& choice = context->GetCurrentMaterialChoice();
	uint64 flags = 0;
	uint32 layerToken = 0;
	int32 sortKey = 0;
	context->GetSceneObjectRenderState(choice, flags, layerToken, sortKey);
	flags |= mode->m_nObjectFlags;
	RenderBufferHandle_t vb = RENDER_BUFFER_HANDLE_INVALID, ib = RENDER_BUFFER_HANDLE_INVALID;
	int vertices = 0, indices = 0;
	const bool built = renderData->BuildVertexAndIndexBuffersForFaces(faces, count, kind == MESH_OBJECTS_WIREFRAME, &vb,
		&vertices, &ib, &indices);
	// Stored before the result is tested, so the caller's mode no longer holds the kind even when
	// building fails.
	mode->m_nMode = indices;
	if (!built)
		return nullptr;
	const int descKind = CMeshSceneObjectContainer::GetDescKind(context);
	CSceneObject* object = renderData->CreateSceneObject(vb, vertices, ib, indices, choice.m_hMaterial,
		context->GetTopTransform(), nullptr, flags, kind == MESH_OBJECTS_TRIANGLES ? RENDER_PRIM_TRIANGLES : RENDER_PRIM_LINES,
		descKind);
	if (!object)
	{
		// Until SetOwnedBuffers hands them to the container, the two buffers belong to this
		// function, so a failed object must give them back here.
		if (IRenderDevice* device = GetRenderDevice())
		{
			device->ReleaseBuffer(vb);
			device->ReleaseBuffer(ib);
		}
		return nullptr;
	}
	CMeshSceneObjectContainer::TakeLayerToken(object, layerToken);
	auto* container = new CMeshSceneObjectContainer(context, &object, 1, transform, descKind == 1);
	container->SetMeshDrawObject(0, choice.m_hMaterial, renderData->GetMins(), renderData->GetMaxs());
	container->SetOwnedBuffers(vb, ib);
	// Finishing comes last, once the container has its draw object, material, bounds and buffers.
	container->FinishForContext(context, choice.m_pRenderParams);
	return container;
}

// Appends to out and does not clear it. outModel must not be null, as it is reset before any
// check. If it comes back set, the caller has to release that model or pass it on, even when no
// object was appended.
void CreateMaterialGroupSceneObjects(CToolRenderContext* context, CPolygonMeshRenderData* renderData,
	const CPolygonMeshInstanceRenderData* instance, uint64 objectFlags, int descKind, CUtlVector<CSceneObject*>* out,
	ResourceHandle_t* outModel)
{
	*outModel = nullptr;
	IMeshSystem* meshes = GetMeshSystem();
	ISceneSystem* scene = GetSceneSystem();
	if (!context || !renderData || !meshes || !scene || !out)
		return;
	ResourceHandle_t model = nullptr;
	CUtlVector<int32> groupToDraw;
	renderData->CreateModel(&model, instance, &groupToDraw);
	const CModel* data = model ? meshes->GetModel(model) : nullptr;
	// Only a model with exactly one render mesh is accepted, because the draw masks below are
	// computed from entry 0 alone. A rejected model is released here and never reaches the caller.
	if (!model || !data || data->GetRenderMeshCount() != 1 || groupToDraw.Count() == 0)
	{
		if (model)
			meshes->ReleaseModel(model);
		return;
	}
	*outModel = model;
	const void* drawData = data->GetEntry(0);
	const char* descName = GetSceneObjectDescName(descKind);
	for (int g = 0; g < groupToDraw.Count(); ++g)
	{
		// The list maps a material group to its draw in the model, and a negative entry means the
		// group has none. With {0, -1, 1}, groups 0 and 2 get objects for draws 0 and 1. Group
		// flags are looked up by g, not by the draw number.
		const int draw = groupToDraw[g];
		if (draw < 0)
			continue;
		bool noDraw = false, blocksLight = false, flagged = false;
		renderData->GetMaterialGroupFlags(g, &noDraw, &blocksLight, &flagged);
		uint64 wordA = blocksLight ? kBlocksLightWordA : 0;
		uint64 wordB = kDrawnWordB;
		uint64 groupFlags = objectFlags;
		// The flagged case outranks no-draw and keeps the blocks-light word. A no-draw group that
		// blocks light falls through both branches and keeps the drawn word.
		if (flagged)
		{
			wordB = kFlaggedWordB;
			groupFlags &= ~kFlaggedClearedObjectFlags;
		}
		else if (noDraw && !blocksLight)
		{
			wordB = kNoDrawWordB;
			wordA = 0;
		}
		const uint64 mask = meshes->ComputeDrawMask(drawData, wordA, wordB);
		CSceneObject* object =
			meshes->CreateModelDrawSceneObject(model, draw, wordA, mask, context->GetTopTransform(), descName);
		if (!object)
			continue;
		// The scene is notified only if a bit is really added: flags 0x5 with 0x1 requested stay
		// as they are, while 0x2 makes them 0x7 and needs the call.
		if ((object->m_nFlags | groupFlags) != object->m_nFlags)
		{
			object->m_nFlags |= groupFlags;
			scene->NotifyFlagsChanged(object);
		}
		out->AddToTail(object);
	}
}

CMeshSceneObjectContainer* CreateRenderDataSceneObjectContainer(CToolRenderContext* context,
	const matrix3x4_t* transform, CPolygonMeshRenderData* renderData, const CPolygonMeshInstanceRenderData* instance,
	MeshSceneObjectMode_t* mode)
{
	if (!context || !renderData || !mode)
		return nullptr;
	const int kind = mode->m_nMode;
	const ToolMaterialChoice& choice = context->GetCurrentMaterialChoice();
	const int descKind = CMeshSceneObjectContainer::GetDescKind(context);
	CUtlVector<CSceneObject*> objects;
	ResourceHandle_t model = nullptr;
	const CRenderAttributeBlock* parent = nullptr;
	// The test is a range, so it relies on the order of the mode values. Whatever lies inside it
	// and is not triangles is drawn as wireframe.
	if (kind >= MESH_OBJECTS_TRIANGLES && kind <= MESH_OBJECTS_SUBDIVIDED_WIREFRAME)
	{
		uint64 flags = 0;
		uint32 layerToken = 0;
		int32 sortKey = 0;
		mode->m_nMode = 0;
		context->GetSceneObjectRenderState(choice, flags, layerToken, sortKey);
		mode->m_nMode = int32(layerToken);
		flags |= mode->m_nObjectFlags;
		CSceneObject* object = kind == MESH_OBJECTS_TRIANGLES
			? renderData->CreateTriangleSceneObject(choice.m_hMaterial, context->GetTopTransform(), nullptr, flags, descKind)
			: renderData->CreateWireframeSceneObject(choice.m_hMaterial, context->GetTopTransform(), nullptr, flags,
				  kind == MESH_OBJECTS_SUBDIVIDED_WIREFRAME, descKind);
		if (!object)
			return nullptr;
		CMeshSceneObjectContainer::TakeLayerToken(object, layerToken);
		objects.AddToTail(object);
		parent = choice.m_pRenderParams;
	}
	else if (kind == MESH_OBJECTS_MATERIAL_GROUPS)
		CreateMaterialGroupSceneObjects(context, renderData, instance, mode->m_nObjectFlags, descKind, &objects, &model);
	else
		return nullptr;
	// The material-group path can return a model but no objects, for example when each group's
	// draw is negative. No container will own that model, so it is released here.
	if (objects.Count() == 0)
	{
		if (model)
			GetMeshSystem()->ReleaseModel(model);
		return nullptr;
	}
	auto* container = new CMeshSceneObjectContainer(context, objects.Base(), objects.Count(), transform, descKind == 1);
	// A single object covers the whole mesh with the current material and the full bounds.
	// Material groups have no such single material, and parent stays null for them too.
	if (kind != MESH_OBJECTS_MATERIAL_GROUPS)
		container->SetMeshDrawObject(0, choice.m_hMaterial, renderData->GetMins(), renderData->GetMaxs());
	// From here the container holds the model; for triangles and wireframe it is null.
	container->SetOwnedModel(model);
	container->FinishForContext(context, parent);
	return container;
}
