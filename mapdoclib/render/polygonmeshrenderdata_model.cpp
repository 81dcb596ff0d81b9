// What the polygon-mesh render data hands to the scene: a model of one render mesh with a draw call per drawable
// material group (taking an instance's buffers and materials where it has compatible ones), and mesh scene objects
// over its shared buffers.
#include "polygonmeshrenderdata_internal.h"

#include <mapdoclib/render/polygonmeshinstancerenderdata.h>

#include <toolrenderutils/meshsystem.h>
#include <toolrenderutils/modellib/modelbuilder.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/scenesystem.h>

#include <mathlib/matrix3x4.h>

using namespace PolygonMeshRenderInternal;

namespace
{
constexpr uint16 kPerVertexLightingDrawFlag = 0x8;

// An instance buffer stands in for a group buffer only when it holds the same vertices in the same layout.
bool AreVertexBuffersCompatible(IRenderDevice* device, RenderBufferHandle_t a, RenderBufferHandle_t b)
{
	RenderBufferDesc_t descA, descB;
	// The buffer descriptions are compared first, so a differing count or size is settled without
	// opening a render context.
	if (!device || !device->GetBufferDesc(a, descA) || !device->GetBufferDesc(b, descB) ||
		descA.m_nElementCount != descB.m_nElementCount || descA.m_nElementSize != descB.m_nElementSize)
		return false;
	CScopedRenderContext context(device, "AreVertexBuffersCompatible");
	// Without a context the layouts can't be compared and the answer is false, which makes
	// CreateModel keep the group's own buffer.
	return context.Get() && context.Get()->GetBufferVertexLayout(a) == context.Get()->GetBufferVertexLayout(b);
}
} // namespace

// Builds a render mesh with one draw call per accepted group and wraps it in a model. *out stays
// null when the render mesh can't be made or no group is drawable. groupToDraw, when given, gets
// the draw index of each group, or -1 for a skipped one.
ResourceHandle_t* CPolygonMeshRenderData::CreateModel(ResourceHandle_t* out,
	const CPolygonMeshInstanceRenderData* instance, CUtlVector<int32>* groupToDraw) const
{
	*out = nullptr;
	if (groupToDraw)
	{
		groupToDraw->SetCount(m_Groups.Count());
		for (int32& draw : *groupToDraw)
			draw = -1;
	}
	IMeshSystem* meshes = GetMeshSystem();
	CRenderMesh* mesh = nullptr;
	if (!meshes || !meshes->CreateRenderMesh(&mesh, "CPolygonMeshRenderData"))
		return out;
	IRenderDevice* device = GetRenderDevice();
	const bool useInstance = instance && instance->HasEntries();
	int draws = 0;
	for (int g = 0; g < m_Groups.Count(); ++g)
	{
		const PolygonMeshMaterialGroup_t& group = m_Groups[g];
		// Skipped groups take no draw number, so group and draw indices can drift apart: with the
		// second of three groups skipped, groupToDraw is 0, -1, 1.
		if ((group.m_nFlags & POLYGONMESH_GROUP_NOT_IN_MODEL) || group.m_hMaterial.IsEmpty() || group.m_nFaceCount <= 0)
			continue;
		// Each draw call gets a group of its own, bounded by the whole mesh and not by the faces
		// of its material.
		ModelDrawCallGroup_t* drawGroup = CModelBuilder::AddDrawCallGroup(mesh);
		drawGroup->m_vMins = m_vMins;
		drawGroup->m_vMaxs = m_vMaxs;
		ModelDrawCall_t* draw = CModelBuilder::AddDrawCall(drawGroup);
		if (groupToDraw)
			(*groupToDraw)[g] = draws;
		++draws;
		CModelBuilder::SetDrawRange(draw, RENDER_PRIM_TRIANGLES, 0, group.m_nVertexCount, 0, group.m_nIndexCount);
		uint16 formatFlags = 0;
		for (int k = 0; k < 2; ++k)
		{
			const PolygonMeshGroupLayout_t& layout = group.m_Layouts[k];
			// Stride 0 marks a stream the material takes nothing from; the draw call then has one
			// vertex buffer fewer.
			if (layout.m_nStride < 1)
				continue;
			RenderBufferHandle_t buffer = layout.m_hVertexBuffer;
			bool fromInstance = false;
			if (useInstance)
			{
				const RenderBufferHandle_t own = instance->GetVertexBuffer(g, k);
				// The choice is made per stream, so a draw call can mix an instance buffer with a
				// group buffer. An incompatible instance buffer is passed over silently and the
				// group's own is drawn.
				if (own != RENDER_BUFFER_HANDLE_INVALID && AreVertexBuffersCompatible(device, own, buffer))
				{
					buffer = own;
					fromInstance = true;
				}
			}
			CModelBuilder::AddVertexBuffer(draw, buffer, 0, -1);
			uint16 flags = uint16(layout.m_nFormatFlags);
			// Per-vertex lighting is drawn only from an instance's own values.
			if (!fromInstance || !(instance->GetFieldFlags(g, k) & POLYGONMESH_FIELD_PER_VERTEX_LIGHTING))
				flags &= uint16(~kPerVertexLightingDrawFlag);
			// Flags of both streams are merged after the lighting bit was masked per stream, so
			// the bit survives when either stream comes from an instance buffer that carries
			// lighting.
			formatFlags |= flags;
		}
		CModelBuilder::SetFormatFlags(draw, formatFlags);
		CModelBuilder::SetIndexBuffer(draw, group.m_hIndexBuffer);
		// Tested against instance and not useInstance: a material override applies even when the
		// instance has no buffer entries.
		const ResourceHandle_t replacement = instance ? instance->GetMaterialOverride(g) : nullptr;
		CModelBuilder::SetMaterial(draw, replacement ? replacement : group.m_hMaterial.Get());
		// Comes after the vertex buffers were added, since the input layouts describe them.
		CModelBuilder::BuildInputLayouts(draw);
		draw->m_flUVDensity = group.m_flUVDensity;
	}
	if (draws > 0)
	{
		// The render mesh is bounded by its draw-call groups.
		mesh->m_vMins = m_vMins;
		mesh->m_vMaxs = m_vMaxs;
		CModelBuilder record;
		record.AddRenderMesh(mesh, ~uint64(0), 255);
		record.FinalizeSkeleton();
		meshes->CreateModel(out, "CPolygonMeshRenderData_Model", 1, record);
	}
	// The render mesh made above is released on this path whether or not a model was built from
	// it.
	meshes->ReleaseRenderMesh(mesh);
	return out;
}

// Shared by the triangle and wireframe variants below. Returns null for a missing scene system, an
// invalid buffer or an empty range, so a mesh without, say, wireframe indices yields no object.
// The buffers are passed as handles to the render data's own, not duplicated here.
CSceneObject* CPolygonMeshRenderData::CreateSceneObject(RenderBufferHandle_t vertexBuffer, int vertexCount,
	RenderBufferHandle_t indexBuffer, int indexCount, ResourceHandle_t material, const matrix3x4_t& transform,
	ISceneWorld* world, uint64 objectFlags, int primitiveType, int descKind) const
{
	ISceneSystem* scene = GetSceneSystem();
	if (!scene || vertexBuffer == RENDER_BUFFER_HANDLE_INVALID || indexBuffer == RENDER_BUFFER_HANDLE_INVALID ||
		vertexCount <= 0 || indexCount <= 0)
		return nullptr;
	CSceneObject* object = scene->CreateMeshSceneObject(world, objectFlags, transform, vertexBuffer, indexBuffer,
		material, vertexCount, indexCount, m_vMins, m_vMaxs, primitiveType, GetSceneObjectDescName(descKind));
	// Flags the new object lacks are added afterwards and the scene is told. Asked for 0x5 and
	// given 0x1, the object gets 0x5 and one notification; if the bits are already there, nothing
	// is sent.
	if (object && (object->m_nFlags & objectFlags) != objectFlags)
	{
		object->m_nFlags |= objectFlags;
		scene->NotifyFlagsChanged(object);
	}
	return object;
}

// Draws from the auxiliary vertex buffer that the wireframe objects use too; the index buffer and
// primitive type are what differ.
CSceneObject* CPolygonMeshRenderData::CreateTriangleSceneObject(ResourceHandle_t material, const matrix3x4_t& transform,
	ISceneWorld* world, uint64 objectFlags, int descKind) const
{
	return CreateSceneObject(m_hAuxVertexBuffer, m_nAuxVertexCount, m_hTriangleIndexBuffer, m_nTriangleIndexCount,
		material, transform, world, objectFlags, RENDER_PRIM_TRIANGLES, descKind);
}

CSceneObject* CPolygonMeshRenderData::CreateWireframeSceneObject(ResourceHandle_t material,
	const matrix3x4_t& transform, ISceneWorld* world, uint64 objectFlags, bool subdivided, int descKind) const
{
	// The wireframe inside subdivided faces has its own index buffer over the same vertices.
	// Without such indices the result is null, with no fallback to the plain wireframe.
	if (subdivided)
		return CreateSceneObject(m_hAuxVertexBuffer, m_nAuxVertexCount, m_hSubdivWireframeIndexBuffer,
			m_nSubdivWireframeIndexCount, material, transform, world, objectFlags, RENDER_PRIM_LINES, descKind);
	return CreateSceneObject(m_hAuxVertexBuffer, m_nAuxVertexCount, m_hWireframeIndexBuffer, m_nWireframeIndexCount,
		material, transform, world, objectFlags, RENDER_PRIM_LINES, descKind);
}
