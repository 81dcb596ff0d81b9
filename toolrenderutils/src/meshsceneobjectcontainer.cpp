// Mesh scene-object containers: the shared attribute block and its state hash, the settings the tools change on every
// object at once, tag colours, moving the objects with their node, and the container over one mesh draw.
#include <toolrenderutils/meshsceneobjectcontainer.h>

#include <toolrenderutils/tooltagcolortable.h>

#include <toolrenderutils/meshsystem.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/scenesystem.h>
#include <toolrenderutils/toolrendercontext.h>

#include <plinth0/utlstringtoken.h>

#include <algorithm>
#include <cfloat>

namespace
{
constexpr float kNoDistanceLimit = 1e10f;

RenderVectorValue_t Splat(float value)
{
	return RenderVectorValue_t::FromFloats(value, value, value, value);
}

// Turns a distance into the squared form kept on the objects: 50 becomes 2500, while anything from
// kNoDistanceLimit up becomes FLT_MAX, so huge values do not overflow when squared.
float SquaredLimit(float base)
{
	return base >= kNoDistanceLimit ? FLT_MAX : base * base;
}
} // namespace

// Takes over the scene objects, which the destructor deletes. Their render data is pointed at this
// container's own attribute block and deformer, so the container must keep its address for as long
// as they live. A null transform means identity.
CMeshSceneObjectContainer::CMeshSceneObjectContainer(CToolRenderContext* context, CSceneObject* const* objects,
	int count, const matrix3x4_t* transform, bool animatable)
{
	if (transform)
		m_Transform = *transform;
	else
		SetIdentityMatrix3x4(m_Transform);
	// Null entries are dropped and later ones move up: {A, null, B} leaves A at index 0 and B at
	// index 1. SetMeshDrawObject takes these new indexes.
	for (int i = 0; objects && i < count; ++i)
	{
		if (objects[i])
			m_Objects.AddToTail(objects[i]);
	}
	// Sized to match m_Objects, because ApplyTagColors and UpdateTransform read both lists with
	// one index.
	m_MeshDraws.SetCount(m_Objects.Count());
	SetHashedInt(MESH_CONTAINER_ATTR_BASE, 1);
	ISceneSystem* scene = GetSceneSystem();
	for (CSceneObject* object : m_Objects)
	{
		// Render data has to be requested before the shared block can be attached; an object that
		// still has none is passed over.
		if (scene)
			scene->EnsureRenderData(object);
		if (object->m_pRenderData)
			object->m_pRenderData->m_pAttributeBlock = &m_RenderParameters;
	}
	if (animatable && context && context->GetActiveDeformerInItemSpace(m_Deformer))
	{
		m_bHasDeformer = true;
		for (CSceneObject* object : m_Objects)
		{
			if (!object->m_pRenderData)
				continue;
			object->m_pRenderData->m_pDeformer = &m_Deformer;
			object->m_pRenderData->m_pSecondDeformer = nullptr;
		}
	}
}

CMeshSceneObjectContainer::~CMeshSceneObjectContainer()
{
	// The objects go first, while the attribute block and deformer their render data points to
	// still exist, and before the buffers and model owned here are released.
	if (ISceneSystem* scene = GetSceneSystem())
	{
		for (CSceneObject* object : m_Objects)
			scene->DeleteSceneObject(object);
	}
	if (IRenderDevice* device = GetRenderDevice())
	{
		if (m_hOwnedVertexBuffer != RENDER_BUFFER_HANDLE_INVALID)
			device->ReleaseBuffer(m_hOwnedVertexBuffer);
		if (m_hOwnedIndexBuffer != RENDER_BUFFER_HANDLE_INVALID)
			device->ReleaseBuffer(m_hOwnedIndexBuffer);
	}
	if (m_hOwnedModel)
	{
		if (IMeshSystem* meshes = GetMeshSystem())
			meshes->ReleaseModel(m_hOwnedModel);
	}
	// The block's own destructor frees its lists.
}

// Keeps m_nStateHash in step with one integer attribute without rehashing the block. The hash is
// an XOR of one mix per token and value, so the order in which tokens are set does not matter, and
// setting the same value again leaves it unchanged.
void CMeshSceneObjectContainer::SetHashedInt(uint32 token, int32 value)
{
	// The old value's mix is XORed out before the new one goes in. This has to happen before Set,
	// which replaces the value being read here.
	if (const int32* old = m_RenderParameters.Ints().Find(token))
		m_nStateHash ^= RenderAttributeStateMix(token, uint32(*old));
	m_nStateHash ^= RenderAttributeStateMix(token, uint32(value));
	m_RenderParameters.Ints().Set(token, value);
}

void CMeshSceneObjectContainer::SetMeshDrawObject(int index, ResourceHandle_t material, const Vector& mins,
	const Vector& maxs)
{
	if (index < 0 || index >= m_MeshDraws.Count())
		return;
	m_MeshDraws[index] = {true, material, mins, maxs};
}

void CMeshSceneObjectContainer::SetOwnedBuffers(RenderBufferHandle_t vertexBuffer, RenderBufferHandle_t indexBuffer)
{
	m_hOwnedVertexBuffer = vertexBuffer;
	m_hOwnedIndexBuffer = indexBuffer;
}

void CMeshSceneObjectContainer::SetParentParameters(const CRenderAttributeBlock* parent)
{
	m_RenderParameters.SetParent(parent);
}

void CMeshSceneObjectContainer::SetObjectFlags(uint64 bits, uint64 mask)
{
	ISceneSystem* scene = GetSceneSystem();
	for (CSceneObject* object : m_Objects)
	{
		// Clears the masked bits, then sets the given ones: flags 1010 with mask 0011 and bits
		// 0001 become 1001. Bits outside the mask can be set this way but not cleared.
		const uint64 flags = bits | (object->m_nFlags & ~mask);
		// The scene is notified only about objects whose flags really change.
		if (flags == object->m_nFlags)
			continue;
		object->m_nFlags = flags;
		if (scene)
			scene->NotifyFlagsChanged(object);
	}
}

void CMeshSceneObjectContainer::SetObjectRenderFlags(uint64 bits, uint64 mask)
{
	for (CSceneObject* object : m_Objects)
		object->m_nFlags2 = bits | (object->m_nFlags2 & ~mask);
}

void CMeshSceneObjectContainer::EnsureObjectExtraData()
{
	ISceneSystem* scene = GetSceneSystem();
	for (CSceneObject* object : m_Objects)
	{
		if (scene && !object->m_pExtraRenderData)
			scene->EnsureExtraRenderData(object);
	}
}

// Writes the tint twice: as 0 to 1 vectors in the shared block, and as bytes on each object. The
// object's opacity comes from the separate alpha argument, while rgba[3] goes only into the tint
// vector.
void CMeshSceneObjectContainer::SetTint(const uint8 rgba[4], float scalar, uint8 alpha)
{
	m_RenderParameters.Vectors().Set(MESH_CONTAINER_ATTR_TINT_COLOR,
		RenderVectorValue_t::FromFloats(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f));
	m_RenderParameters.Vectors().Set(MESH_CONTAINER_ATTR_TINT_SCALAR, Splat(scalar));
	const float opacity = std::clamp(alpha / 255.0f, 0.0f, 1.0f);
	for (CSceneObject* object : m_Objects)
	{
		object->m_Color[0] = rgba[0];
		object->m_Color[1] = rgba[1];
		object->m_Color[2] = rgba[2];
		object->m_flAlpha = opacity;
	}
}

// A value of zero or below turns the switch off and leaves the last scalar in the block. Only the
// switch enters the state hash, so going from 0.5 to 0.7 does not alter it.
void CMeshSceneObjectContainer::SetSwitchedScalar(float value)
{
	if (value > 0.0f)
	{
		SetHashedInt(MESH_CONTAINER_ATTR_SWITCH, 1);
		m_RenderParameters.Vectors().Set(MESH_CONTAINER_ATTR_SWITCHED_SCALAR, Splat(value));
	}
	else
		SetHashedInt(MESH_CONTAINER_ATTR_SWITCH, 0);
}

// Stores squared fade distances on each object; a range of zero or below removes both limits by
// setting FLT_MAX.
void CMeshSceneObjectContainer::SetDistanceLimits(float start, float range)
{
	float first = FLT_MAX, second = FLT_MAX;
	if (range > 0.0f)
	{
		// A negative start is measured back from the range and stops at zero: start -20 with range
		// 100 gives 80, stored as 6400, and an end of 10000.
		first = SquaredLimit(start >= 0.0f ? start : std::max(0.0f, start + range));
		second = SquaredLimit(range);
	}
	for (CSceneObject* object : m_Objects)
	{
		object->m_flFadeStartSquared = first;
		object->m_flFadeEndSquared = second;
	}
}

void CMeshSceneObjectContainer::SetLightingOrigin(const Vector& point, bool keepOwn)
{
	// FLT_MAX in all three coordinates means no point was given, and the objects keep what they
	// have.
	if (point.x == FLT_MAX && point.y == FLT_MAX && point.z == FLT_MAX)
		return;
	ISceneSystem* scene = GetSceneSystem();
	for (CSceneObject* object : m_Objects)
	{
		if (scene)
			scene->EnsureRenderData(object);
		if (!object->m_pRenderData)
			continue;
		object->m_pRenderData->m_vLightingOrigin = point;
		// With keepOwn the point is still stored, but its use is switched off.
		object->m_pRenderData->m_bUseLightingOrigin = keepOwn ? 0 : 1;
	}
}

void CMeshSceneObjectContainer::SetLineThickness(float thickness)
{
	m_RenderParameters.Vectors().Set(MESH_CONTAINER_ATTR_LINE_THICKNESS, Splat(thickness));
}

void CMeshSceneObjectContainer::SetRenderOrder(int order)
{
	m_RenderParameters.Ints().Set(MakeStringToken("RenderOrder").GetHashCode(), order);
}

void CMeshSceneObjectContainer::ApplyTagColors(CToolTagColorTable* table)
{
	if (!table || !table->IsEnabled())
		return;
	ISceneSystem* scene = GetSceneSystem();
	for (int i = 0; i < m_Objects.Count(); ++i)
	{
		// A mesh draw has one material; objects of several materials keep their colours.
		if (!m_MeshDraws[i].m_bMeshDraw || !m_MeshDraws[i].m_hMaterial)
			continue;
		CSceneObject* object = m_Objects[i];
		// The colour is unpacked from the low byte up as red, green and blue, so 0x00FF80 gives
		// about 0.502, 1 and 0. It is stored in the object's own attributes rather than the shared
		// block, since each object may have a different material.
		uint32 color = 0;
		table->GetColorForMaterial(&color, m_MeshDraws[i].m_hMaterial);
		if (scene)
			scene->EnsureRenderData(object);
		if (!object->m_pRenderData)
			continue;
		object->m_pRenderData->m_Attributes.Set(MESH_CONTAINER_ATTR_TAG_COLOR,
			RenderVectorValue_t::FromFloats(float(color & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
				float((color >> 16) & 0xFF) / 255.0f, 0.0f));
		object->m_nFlags2 |= MESH_CONTAINER_TAG_COLOR_FLAG;
	}
}

// Places the objects under a new parent transform, applied on top of the container's local
// m_Transform, then refreshes their bounds. The steps for each object must stay in order, as each
// one starts from the bounds the previous one left.
void CMeshSceneObjectContainer::UpdateTransform(const matrix3x4_t& parent)
{
	matrix3x4_t world;
	ConcatMatrices3x4(parent, m_Transform, world);
	ISceneSystem* scene = GetSceneSystem();
	if (!scene)
		return;
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	for (int i = 0; i < m_Objects.Count(); ++i)
	{
		CSceneObject* object = m_Objects[i];
		// The scene system stores the transform and runs the descriptor's bounds update.
		scene->SetTransform(object, world);
		if (m_MeshDraws[i].m_bMeshDraw)
		{
			// The box given to SetMeshDrawObject is in local space, so it is transformed afresh
			// from the original on each call and does not grow with repeated moves.
			Vector mins, maxs;
			TransformAABB(world, m_MeshDraws[i].m_vMins, m_MeshDraws[i].m_vMaxs, mins, maxs);
			scene->SetBounds(object, mins, maxs);
		}
		if (m_bHasDeformer && m_Deformer.IsValid())
		{
			Vector mins, maxs;
			scene->GetBounds(object, mins, maxs);
			// The bounds read back are already placed by the world transform, hence the identity
			// matrix. The result is the union of the straight and bent boxes, so the object stays
			// covered in either shape.
			Vector bentMins = mins, bentMaxs = maxs;
			m_Deformer.ComputeDeformedBounds(identity, bentMins, bentMaxs);
			for (int axis = 0; axis < 3; ++axis)
			{
				mins[axis] = std::min(mins[axis], bentMins[axis]);
				maxs[axis] = std::max(maxs[axis], bentMaxs[axis]);
			}
			scene->SetBounds(object, mins, maxs);
		}
	}
}

// Last step of creation: applies the context's line thickness, colour and tag colours and
// registers the container with the context. The context must not be null. Tag colours need the
// mesh draw entries, so SetMeshDrawObject has to be called before this.
void CMeshSceneObjectContainer::FinishForContext(CToolRenderContext* context, const CRenderAttributeBlock* parent)
{
	SetLineThickness(context->GetLineThickness());
	SetTint(context->GetColorBytes(), 1.0f, 255);
	context->AddSceneObjectContainer(this);
	ApplyTagColors(context->GetTagColorTable());
	if (parent)
		SetParentParameters(parent);
}

int CMeshSceneObjectContainer::GetDescKind(const CToolRenderContext* context)
{
	return context->GetActiveDeformer() ? 1 : 0;
}

// The first token wins: zero counts as unset, and an object that already has a token keeps it.
void CMeshSceneObjectContainer::TakeLayerToken(CSceneObject* object, uint32 token)
{
	if (object && object->m_nLayerToken == 0)
		object->m_nLayerToken = token;
}

// Creators ---------------------------------------------------------------------------------------------------------------

CMeshSceneObjectContainer* CreateMeshSceneObjectContainerForPrimitive(CToolRenderContext* context,
	const matrix3x4_t* transform, const MeshDrawDescription_t* draw, uint64 objectFlags, int primitive)
{
	// Builds one scene object from the draw and wraps it in a container. Returns null when the
	// context, draw or scene is missing, when there are no vertices or indices, or when the scene
	// creates no object.
	ISceneSystem* scene = GetSceneSystem();
	if (!context || !draw || !scene || draw->m_nVertexCount <= 0 || draw->m_nIndexCount <= 0)
		return nullptr;
	ToolMaterialChoice choice{draw->m_hMaterial, 0, nullptr};
	// Remembered because the choice's render parameters become the parent block only when the
	// material came from the context; a draw with its own material gets no parent.
	const bool contextChoice = !draw->m_hMaterial;
	if (contextChoice)
		choice = context->GetCurrentMaterialChoice();
	uint64 flags = 0;
	uint32 layerToken = 0;
	int32 sortKey = 0;
	context->GetSceneObjectRenderState(choice, flags, layerToken, sortKey);
	flags |= objectFlags;
	// The same kind selects the object's descriptor and decides whether the container takes a
	// deformer, so the two cannot disagree.
	const int descKind = CMeshSceneObjectContainer::GetDescKind(context);
	CSceneObject* object = scene->CreateMeshSceneObject(nullptr, flags, context->GetTopTransform(),
		draw->m_hVertexBuffer, draw->m_hIndexBuffer, choice.m_hMaterial, draw->m_nVertexCount, draw->m_nIndexCount,
		draw->m_vMins, draw->m_vMaxs, primitive, GetSceneObjectDescName(descKind));
	if (!object)
		return nullptr;
	CMeshSceneObjectContainer::TakeLayerToken(object, layerToken);
	auto* container = new CMeshSceneObjectContainer(context, &object, 1, transform, descKind == 1);
	container->SetMeshDrawObject(0, choice.m_hMaterial, draw->m_vMins, draw->m_vMaxs);
	container->FinishForContext(context, contextChoice ? choice.m_pRenderParams : nullptr);
	return container;
}

CMeshSceneObjectContainer* CreateMeshSceneObjectContainer(CToolRenderContext* context, const matrix3x4_t* transform,
	const MeshDrawDescription_t* draw, uint64 objectFlags, int16 /*drawFlags*/)
{
	// Tested here as well as in the function called below, because the render mode is read from
	// the context first.
	if (!context)
		return nullptr;
	const int primitive =
		CToolRenderContext::IsWireframeRenderMode(context->GetTopRenderMode()) ? RENDER_PRIM_LINES : RENDER_PRIM_TRIANGLES;
	return CreateMeshSceneObjectContainerForPrimitive(context, transform, draw, objectFlags, primitive);
}
