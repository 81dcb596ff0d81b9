// Triangle gathering: the triangle data records of a model, their geometry, and the triangles of one instance
// inside a box.
#include <toolrenderutils/toolmodelinstance/triangledatagathering.h>

#include <toolrenderutils/modellib/meshskinning.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/rendermesh.h>
#include <toolrenderutils/toolmaterials.h>
#include <toolrenderutils/toolmodelinstance/basetoolsmodelinstance.h>

#include <keyvalues3/keyvalues3.h>
#include <mathlib/intersection.h>
#include <mathlib/latticedeformcontext.h>
#include <mathlib/vectorbasis.h>
#include <plinth0/utlstringtoken.h>

#include <algorithm>
#include <cstring>

namespace
{
// Lists the triangle data records of a model, turns them into indices, positions and normals, and
// collects the triangles of one instance that touch a box. CollectTriangleData picks records by
// level of detail and lighting rules, and GatherTriangleDataGeometry builds on that pick, while
// GatherInstanceTriangles walks the render meshes itself. Two lookups lead from a record to its
// render mesh and from a mesh and record number to a material. Record numbers count null records
// too, so a number from CollectTriangleData fits the material lookup.
constexpr CUtlStringToken kPerVertexLighting = MakeStringToken("PerVertexLighting");
// Pins the hash at compile time: if the token hashing changes, the build stops instead of the
// attribute lookup quietly finding nothing.
static_assert(kPerVertexLighting.GetHashCode() == 0xa07588d9u);
// Draw calls in these formats take no baked per-vertex lighting.
constexpr uint16 kUnlitFormatFlags = 0x18;
// Where the four-float value the attribute records carry lies in a vertex.
constexpr size_t kVertexValueOffset = 72;

// One such draw call is enough to rule out the whole mesh in CollectTriangleData.
bool HasUnlitDrawCall(const CRenderMesh& mesh)
{
	for (int32 d = 0; d < mesh.GetDrawCallCount(); ++d)
	{
		const ModelDrawCall_t* draw = mesh.GetDrawCall(d);
		if (draw && (draw->m_nFormatFlags & kUnlitFormatFlags))
			return true;
	}
	return false;
}

// A record without a material, a material without an object and a missing attribute (default 0)
// all count as no.
bool TakesPerVertexLighting(const CMeshTriangleData& record)
{
	const ResourceHandle_t material = record.m_pMaterial ? record.m_pMaterial->m_hMaterial : nullptr;
	return material && GetMaterialObject(material) && GetMaterialIntAttribute(material, kPerVertexLighting, 0) != 0;
}

// The unsigned casts fold two checks into one: -1 becomes 4294967295 and fails the same comparison
// as an index that is too large.
bool TriangleInRange(const int32* triangle, int32 vertexCount)
{
	return uint32(triangle[0]) < uint32(vertexCount) && uint32(triangle[1]) < uint32(vertexCount) &&
		uint32(triangle[2]) < uint32(vertexCount);
}

// The cast takes the data to be a CModel, so callers must pass the handle of a model.
const CModel* LoadedModel(ToolResourceHandle_t handle)
{
	IToolResourceSystem* resources = GetToolResourceSystem();
	return resources && handle ? static_cast<const CModel*>(resources->GetData(handle)) : nullptr;
}
} // namespace

void CollectTriangleData(const CModel* model, int32 flags, CUtlVector<TriangleDataRef>& out)
{
	out.RemoveAll();
	if (!model)
		return;
	const bool perVertexLighting = (flags & COLLECT_TRIANGLES_PER_VERTEX_LIGHTING) != 0;
	// Only both flags together consult the model's "prop_data". A missing "bakelighting" counts as
	// true; an explicit false leaves the list empty.
	if (perVertexLighting && (flags & COLLECT_TRIANGLES_HONOUR_BAKE_LIGHTING))
	{
		KeyValues3* propData = model->FindKeyValue("prop_data");
		if (propData && !propData->GetMemberBool("bakelighting", true))
			return;
	}
	out.EnsureCapacity(model->GetRenderMeshCount());
	for (int32 i = 0; i < model->GetRenderMeshCount(); ++i)
	{
		// Without the all-levels flag a mesh needs bit 0 of its mask: masks 1 and 3 pass, 2 is
		// skipped. Mask 0 is skipped here too, whereas GatherInstanceTriangles takes it for every
		// level.
		if (!(flags & COLLECT_TRIANGLES_ALL_LODS) && !(model->GetRenderMeshLodMask(i) & 1))
			continue;
		const CRenderMesh* mesh = model->GetEntry(i);
		if (perVertexLighting && mesh && HasUnlitDrawCall(*mesh))
			continue;
		CUtlVector<const CMeshTriangleData*> records;
		model->PassRenderMeshToMeshSystem(i, records, 0);
		for (int32 j = 0; j < records.Count(); ++j)
		{
			if (!records[j] || (perVertexLighting && !TakesPerVertexLighting(*records[j])))
				continue;
			out.AddToTail(TriangleDataRef{i, j, records[j]});
		}
	}
}

// Appends to whichever outputs are given and does not empty them, so several models can be
// gathered into the same lists.
void GatherTriangleDataGeometry(const CModel* model, int32 flags, const matrix3x4_t& transform,
	const CLatticeDeformer* deformer, CUtlVector<int32>* indices, CUtlVector<Vector>* positions,
	CUtlVector<Vector>* normals)
{
	CUtlVector<TriangleDataRef> records;
	CollectTriangleData(model, flags, records);
	if (records.IsEmpty())
		return;
	// New indices must point past the vertices already in the output. With 8 positions present and
	// records of 4 and 6 vertices, the first record's indices shift by 8 and the second's by 12.
	int32 base = positions ? positions->Count() : normals ? normals->Count() : 0;
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	// The context gets an identity matrix because points are already placed by the transform when
	// they are deformed.
	const CLatticeDeformContext deform(deformer, identity);

	CUtlVector<MeshTriangleVertex_t> vertices;
	CUtlVector<int32> recordIndices;
	for (const TriangleDataRef& ref : records)
	{
		ref.m_pData->GetTriangles(vertices, &recordIndices);
		const int32 vertexCount = vertices.Count();
		if (indices)
		{
			// The t + 2 bound drops an incomplete triple at the end of the list.
			for (int32 t = 0; t + 2 < recordIndices.Count(); t += 3)
			{
				// Outside data: a triangle naming a vertex the record does not have is left out.
				if (!TriangleInRange(&recordIndices[t], vertexCount))
					continue;
				for (int32 c = 0; c < 3; ++c)
					indices->AddToTail(recordIndices[t + c] + base);
			}
		}
		for (const MeshTriangleVertex_t& vertex : vertices)
		{
			const Vector placed = Matrix3x4TransformPoint(transform, vertex.m_vPosition);
			if (positions)
				positions->AddToTail(deform.DeformPoint(placed));
			if (normals)
			{
				// The transform may scale, so the rotated normal is brought back to unit length
				// before it is deformed.
				Vector normal = VectorRotate(vertex.m_vNormal, transform);
				NormalizeVectorInPlace(normal);
				normals->AddToTail(deform.DeformNormal(placed, normal));
			}
		}
		// Advances by all the record's vertices, even when triangles were left out, because every
		// vertex was appended.
		base += vertexCount;
	}
}

// Compares record pointers, not contents, so the data must come from this very model; -1 means not
// found.
int32 FindRenderMeshOfTriangleData(ToolResourceHandle_t handle, const CMeshTriangleData* data)
{
	const CModel* model = LoadedModel(handle);
	if (!data || !model)
		return -1;
	for (int32 i = 0; i < model->GetRenderMeshCount(); ++i)
	{
		CUtlVector<const CMeshTriangleData*> records;
		model->PassRenderMeshToMeshSystem(i, records, 0);
		if (records.Find(data) >= 0)
			return i;
	}
	return -1;
}

const MeshMaterialDescription_t* GetTriangleDataMaterial(ToolResourceHandle_t handle, int32 renderMesh, int32 record)
{
	const CModel* model = LoadedModel(handle);
	if (!model || !model->IsValidRenderMesh(renderMesh))
		return nullptr;
	CUtlVector<const CMeshTriangleData*> records;
	model->PassRenderMeshToMeshSystem(renderMesh, records, 0);
	// A record without triangles gives no material, just like a number out of range.
	if (record < 0 || record >= records.Count() || !records[record] || records[record]->m_nTriangleCount < 1)
		return nullptr;
	return records[record]->m_pMaterial;
}

// Appends to the outputs that are not null. Each accepted triangle adds three positions, three
// normals, three attribute entries and one material, so with lists that start empty, material t
// belongs to corners 3t to 3t + 2.
void CBaseToolsModelInstance::GatherInstanceTriangles(const Vector& boxMins, const Vector& boxMaxs, int32 flags,
	const matrix3x4_t& transform, const CLatticeDeformer* deformer, CUtlVector<Vector>* positions,
	CUtlVector<Vector>* normals, CUtlVector<TriangleVertexAttributes_t>* vertexAttributes,
	CUtlVector<const MeshMaterialDescription_t*>* materials)
{
	if (!(flags & (GATHER_TRIANGLES_ANIMATABLE_INSTANCES | GATHER_TRIANGLES_STATIC_INSTANCES)))
		return;
	const bool staticInstance = HasFlags(TOOL_MODEL_INSTANCE_NO_ANIMATION_HELPER);
	if (!staticInstance && !(flags & GATHER_TRIANGLES_ANIMATABLE_INSTANCES))
		return;
	if (staticInstance && !(flags & GATHER_TRIANGLES_STATIC_INSTANCES))
		return;
	const CModel* model = GetModel();
	if (m_pAnimationHelper || m_pPoseProvider || GetPoseParent() || !model)
		return;

	// Here the vertices are deformed in model space and placed afterwards, so the context is given
	// the instance's transform, unlike in GatherTriangleDataGeometry.
	const CLatticeDeformContext deform(deformer, transform);
	const Vector centre = (boxMins + boxMaxs) * 0.5f;
	const Vector halfSize = boxMaxs - centre;
	// A box with a minimum above its maximum on some axis, such as x from 1 to -1, switches the
	// test off and lets every valid triangle through.
	const bool boxTest = boxMins.x <= boxMaxs.x && boxMins.y <= boxMaxs.y && boxMins.z <= boxMaxs.z;
	matrix3x4_t placement;
	// This also fixes the space the box is read in, since triangles are tested after placement.
	if (flags & GATHER_TRIANGLES_MODEL_SPACE)
		SetIdentityMatrix3x4(placement);
	else
		placement = transform;

	const int32 level = GetLodLevel();
	// Level -1 is read as 0, and the & 31 keeps the shift defined. Level 2 gives bit 4, so a mesh
	// with mask 6 is taken and one with mask 1 is not.
	const uint32 lodBit = 1u << ((level == -1 ? 0 : level) & 31);
	// A deformer rules out posing: the vertices are then deformed from their stored positions.
	const bool posed = !deformer && UsesHostPose() && GetHostPose();

	CUtlVector<PoseTransform_t> pose;
	if (posed)
	{
		// The pose is brought up to date and copied under the lock, so the skinning below can run
		// without holding it.
		CAutoLockT<CThreadSpinMutex> lock(m_PoseLock);
		UpdatePose();
		pose = m_CurrentPose;
	}

	CUtlVector<Vector> placedPositions, placedNormals;
	for (int32 m = 0; m < model->GetRenderMeshCount(); ++m)
	{
		const uint8 lodMask = model->GetRenderMeshLodMask(m);
		if (lodMask != 0 && !(lodMask & lodBit))
			continue;
		CUtlVector<const CMeshTriangleData*> records;
		model->PassRenderMeshToMeshSystem(m, records, 0);
		// The buffers are sized once for the mesh's largest record and reused. After a smaller
		// record the tail holds stale vertices, which is why triangles are checked against the
		// record's own count.
		int32 largest = 0;
		for (const CMeshTriangleData* record : records)
			largest = record ? std::max(largest, record->m_nVertexCount) : largest;
		if (largest <= 0)
			continue;
		placedPositions.SetCount(largest);
		placedNormals.SetCount(normals ? largest : 0);
		const CRenderMesh* mesh = model->GetEntry(m);
		const MeshSkinningInfo_t skinning = mesh ? GetMeshSkinningInfo(*mesh) : MeshSkinningInfo_t();

		for (const CMeshTriangleData* record : records)
		{
			if (!record || record->m_nVertexCount <= 0 || !record->m_pVertices)
				continue;
			const int32 count = record->m_nVertexCount;
			const MeshTriangleVertex_t* vertices = record->m_pVertices;
			if (posed)
			{
				// The model library's skinning leaves out influences naming bones outside the mesh's table.
				SkinMeshPositions(*model, placement, m, vertices, count, skinning, pose.IsEmpty() ? nullptr : pose.Base(),
					placedPositions.Base(), normals ? placedNormals.Base() : nullptr);
			}
			else
			{
				for (int32 v = 0; v < count; ++v)
				{
					placedPositions[v] = Matrix3x4TransformPoint(placement, deform.DeformPoint(vertices[v].m_vPosition));
					if (normals)
						placedNormals[v] = VectorRotate(
							deform.DeformNormal(vertices[v].m_vPosition, vertices[v].m_vNormal), placement);
				}
			}
			for (int32 t = 0; t < record->m_nTriangleCount; ++t)
			{
				const int32* triangle = record->m_pIndices + 3 * t;
				// Outside data: a triangle naming a vertex the record does not have is skipped.
				if (!TriangleInRange(triangle, count))
					continue;
				const Vector& a = placedPositions[triangle[0]];
				const Vector& b = placedPositions[triangle[1]];
				const Vector& c = placedPositions[triangle[2]];
				if (boxTest && !TriangleOverlapsBox(centre, halfSize, a, b, c, 0.0f))
					continue;
				if (positions)
				{
					positions->AddToTail(a);
					positions->AddToTail(b);
					positions->AddToTail(c);
				}
				for (int32 corner = 0; corner < 3; ++corner)
				{
					if (normals)
						normals->AddToTail(placedNormals[triangle[corner]]);
					if (vertexAttributes)
					{
						const MeshTriangleVertex_t& vertex = vertices[triangle[corner]];
						TriangleVertexAttributes_t& attributes = (*vertexAttributes)[vertexAttributes->AddToTail()];
						// Copied as raw bytes from a fixed offset, so the offset constant has to
						// follow any change to the vertex layout.
						std::memcpy(attributes.m_Value, reinterpret_cast<const uint8*>(&vertex) + kVertexValueOffset,
							sizeof(attributes.m_Value));
						attributes.m_vTexCoord = vertex.m_vTexCoord;
					}
				}
				if (materials)
					materials->AddToTail(record->m_pMaterial);
			}
		}
	}
}
