// Making mesh scene-object containers while a node draws: over one mesh draw, over the faces of a selection, over the
// shared buffers of a polygon mesh's render data, or one object per material group of its model; each finished with
// the context's line thickness, colour, tag colours and render state.
#include <mapdoclib/render/meshsceneobjectcontainer.h>

#include <mapdoclib/render/polygonmeshrenderdata.h>
#include <mapdoclib/render/tooltagcolortable.h>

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
constexpr uint64 kNoDrawWordB = 0x1100000001ull;
constexpr uint64 kFlaggedClearedObjectFlags = 0x280000;

int DescKindOf(const CToolRenderContext* context)
{
	return context->GetActiveDeformer() ? 1 : 0;
}

void TakeLayerToken(CSceneObject* object, uint32 token)
{
	if (object && object->m_nLayerToken == 0)
		object->m_nLayerToken = token;
}

// The finish every creator shares: thickness, tint, the context's list, tag colours and the inherited block.
void FinishContainer(CToolRenderContext* context, CMeshSceneObjectContainer* container,
	const CRenderAttributeBlock* parent)
{
	container->SetLineThickness(context->GetLineThickness());
	container->SetTint(context->GetColorBytes(), 1.0f, 255);
	context->AddSceneObjectContainer(container);
	container->ApplyTagColors(context->GetTagColorTable());
	if (parent)
		container->SetParentParameters(parent);
}
} // namespace

CMeshSceneObjectContainer* CreateMeshSceneObjectContainer(CToolRenderContext* context, const matrix3x4_t* transform,
	const MeshDrawDescription_t* draw, uint64 objectFlags, int16 /*drawFlags*/)
{
	ISceneSystem* scene = GetSceneSystem();
	if (!context || !draw || !scene || draw->m_nVertexCount <= 0 || draw->m_nIndexCount <= 0)
		return nullptr;
	ToolMaterialChoice choice{draw->m_hMaterial, 0, nullptr};
	const bool contextChoice = !draw->m_hMaterial;
	if (contextChoice)
		choice = context->GetCurrentMaterialChoice();
	uint64 flags = 0;
	uint32 layerToken = 0;
	int32 sortKey = 0;
	context->GetSceneObjectRenderState(choice, flags, layerToken, sortKey);
	flags |= objectFlags;
	const int primitive =
		CToolRenderContext::IsWireframeRenderMode(context->GetTopRenderMode()) ? RENDER_PRIM_LINES : RENDER_PRIM_TRIANGLES;
	const int descKind = DescKindOf(context);
	CSceneObject* object = scene->CreateMeshSceneObject(nullptr, flags, context->GetTopTransform(),
		draw->m_hVertexBuffer, draw->m_hIndexBuffer, choice.m_hMaterial, draw->m_nVertexCount, draw->m_nIndexCount,
		draw->m_vMins, draw->m_vMaxs, primitive, GetSceneObjectDescName(descKind));
	if (!object)
		return nullptr;
	TakeLayerToken(object, layerToken);
	auto* container = new CMeshSceneObjectContainer(context, &object, 1, transform, descKind == 1);
	container->SetMeshDrawObject(0, choice.m_hMaterial, draw->m_vMins, draw->m_vMaxs);
	FinishContainer(context, container, contextChoice ? choice.m_pRenderParams : nullptr);
	return container;
}

CMeshSceneObjectContainer* CreateFacesSceneObjectContainer(CToolRenderContext* context, const matrix3x4_t* transform,
	const FaceHandle_t* faces, int count, CPolygonMeshRenderData* renderData, MeshSceneObjectMode_t* mode)
{
	if (!context || !renderData || !mode)
		return nullptr;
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
	mode->m_nMode = indices;
	if (!built)
		return nullptr;
	const int descKind = DescKindOf(context);
	CSceneObject* object = renderData->CreateSceneObject(vb, vertices, ib, indices, choice.m_hMaterial,
		context->GetTopTransform(), nullptr, flags, kind == MESH_OBJECTS_TRIANGLES ? RENDER_PRIM_TRIANGLES : RENDER_PRIM_LINES,
		descKind);
	if (!object)
	{
		if (IRenderDevice* device = GetRenderDevice())
		{
			device->ReleaseBuffer(vb);
			device->ReleaseBuffer(ib);
		}
		return nullptr;
	}
	TakeLayerToken(object, layerToken);
	auto* container = new CMeshSceneObjectContainer(context, &object, 1, transform, descKind == 1);
	container->SetMeshDrawObject(0, choice.m_hMaterial, renderData->GetMins(), renderData->GetMaxs());
	container->SetOwnedBuffers(vb, ib);
	FinishContainer(context, container, choice.m_pRenderParams);
	return container;
}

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
		const int draw = groupToDraw[g];
		if (draw < 0)
			continue;
		bool noDraw = false, blocksLight = false, flagged = false;
		renderData->GetMaterialGroupFlags(g, &noDraw, &blocksLight, &flagged);
		uint64 wordA = blocksLight ? kBlocksLightWordA : 0;
		uint64 wordB = kDrawnWordB;
		uint64 groupFlags = objectFlags;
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
	const int descKind = DescKindOf(context);
	CUtlVector<CSceneObject*> objects;
	ResourceHandle_t model = nullptr;
	const CRenderAttributeBlock* parent = nullptr;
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
		TakeLayerToken(object, layerToken);
		objects.AddToTail(object);
		parent = choice.m_pRenderParams;
	}
	else if (kind == MESH_OBJECTS_MATERIAL_GROUPS)
		CreateMaterialGroupSceneObjects(context, renderData, instance, mode->m_nObjectFlags, descKind, &objects, &model);
	else
		return nullptr;
	if (objects.Count() == 0)
	{
		if (model)
			GetMeshSystem()->ReleaseModel(model);
		return nullptr;
	}
	auto* container = new CMeshSceneObjectContainer(context, objects.Base(), objects.Count(), transform, descKind == 1);
	if (kind != MESH_OBJECTS_MATERIAL_GROUPS)
		container->SetMeshDrawObject(0, choice.m_hMaterial, renderData->GetMins(), renderData->GetMaxs());
	container->SetOwnedModel(model);
	FinishContainer(context, container, parent);
	return container;
}

CMeshSceneObjectContainer* CreateMeshSceneObjectContainerForBuffers(CToolRenderContext* context,
	const MeshBufferDescription_t* buffers, ResourceHandle_t material, const uint8 tint[4], const MeshBounds_t* bounds,
	const matrix3x4_t* transform, uint64 objectFlags)
{
	if (!buffers)
		return nullptr;
	MeshDrawDescription_t draw;
	draw.m_hMaterial = material;
	draw.m_nVertexCount = buffers->m_nVertexCount;
	draw.m_nIndexCount = buffers->m_nIndexCount;
	draw.m_hVertexBuffer = buffers->m_hVertexBuffer;
	draw.m_hIndexBuffer = buffers->m_hIndexBuffer;
	if (bounds)
	{
		draw.m_vMins = bounds->m_vMins;
		draw.m_vMaxs = bounds->m_vMaxs;
	}
	CMeshSceneObjectContainer* container = CreateMeshSceneObjectContainer(context, transform, &draw, objectFlags, 0);
	if (container)
		container->SetTint(tint, 1.0f, 255);
	return container;
}
