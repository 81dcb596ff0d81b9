// Render meshes of a model: entries, mesh-group and LOD masks, names, bounds, draw calls, and the hand-over to the
// mesh system's triangle data.
#include <toolrenderutils/modellib/model.h>

#include <toolrenderutils/modellib/rendermesh.h>
#include <toolrenderutils/meshsystem.h>
#include <toolrenderutils/renderservices.h>

#include <plinth0/bufferstring.h>

#include <algorithm>
#include <cfloat>

// Answers queries about a model's render meshes from separate lists of mesh pointers, mesh-group
// masks and LOD masks, each checked against its own length. GetEntry turns a bad index into null,
// and the name and draw-call getters build on it. The mesh list may hold null entries, so the
// loops over it skip them.
const CRenderMesh* CModel::GetEntry(int32 index) const
{
	return IsValidRenderMesh(index) ? m_RenderMeshes[index] : nullptr;
}

// An index outside the mask list gets all 64 bits set, so such a mesh counts as being in every
// group.
uint64 CModel::GetRenderMeshGroupMask(int32 index) const
{
	return index >= 0 && index < m_RenderMeshGroupMasks.Count() ? m_RenderMeshGroupMasks[index] : ~0ull;
}

int32 CModel::GetHighestLodIndex() const
{
	int32 full = 0;
	uint8 largest = 0;
	for (const uint8 mask : m_RenderMeshLodMasks)
	{
		full += mask == 255 ? 1 : 0;
		largest = std::max(largest, mask);
	}
	// No masks, only 255s or only zeros give -1. The zero case has to leave here, because the
	// search below stops only at a set bit. Masks 1 and 6 give largest 6, binary 110, and so bit
	// 2.
	if (m_RenderMeshLodMasks.Count() == 0 || full == m_RenderMeshLodMasks.Count() || largest == 0)
		return -1;
	int32 bit = 7;
	while (!(largest & (1u << bit)))
		--bit;
	return bit;
}

int32 CModel::GetHighestLOD() const
{
	uint32 used = 0;
	for (const uint8 mask : m_RenderMeshLodMasks)
		used |= mask != 255 ? mask : 0;
	int32 highest = -1;
	for (int32 bit = 0; bit < 8; ++bit)
	{
		if (used & (1u << bit))
			highest = bit;
	}
	return highest;
}

void CModel::GetRenderMeshName(int32 index, CBufferString& out) const
{
	const CRenderMesh* mesh = GetEntry(index);
	if (!mesh)
	{
		out.Append("<null>");
		return;
	}
	if (!mesh->m_Name.IsNull())
		out.Append(mesh->m_Name.Get());
}

void CModel::PassRenderMeshToMeshSystem(int32 index, CUtlVector<const CMeshTriangleData*>& out,
	uint64 passThrough) const
{
	if (IMeshSystem* meshSystem = GetMeshSystem())
		meshSystem->GetRenderMeshTriangleData(IsValidRenderMesh(index) ? m_RenderMeshes[index] : nullptr, out,
			passThrough);
}

void CModel::GetBounds(Vector& mins, Vector& maxs) const
{
	if (m_RenderMeshes.Count() == 0)
	{
		mins = maxs = Vector(0.0f, 0.0f, 0.0f);
		return;
	}
	// Starts inside out so that the first mesh replaces both corners.
	mins = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
	maxs = Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	for (const CRenderMesh* mesh : m_RenderMeshes)
	{
		if (!mesh)
			continue;
		for (int axis = 0; axis < 3; ++axis)
		{
			mins[axis] = std::min(mins[axis], mesh->m_vMins[axis]);
			maxs[axis] = std::max(maxs[axis], mesh->m_vMaxs[axis]);
		}
	}
}

const ModelDrawCall_t* CModel::GetDrawCall(int32 mesh, int32 drawCall) const
{
	const CRenderMesh* entry = GetEntry(mesh);
	return entry ? entry->GetDrawCall(drawCall) : nullptr;
}

const char* CModel::GetDrawCallMaterial(int32 mesh, int32 drawCall) const
{
	const ModelDrawCall_t* call = GetDrawCall(mesh, drawCall);
	return call ? GetResourceHandleName(call->m_hMaterial) : nullptr;
}

// Matches by address, so an equal copy of a draw call is not found. Numbers run on across groups
// and meshes: after a mesh with 2 calls, the next mesh's first call is 2.
int32 CModel::FindDrawCall(const ModelDrawCall_t* drawCall) const
{
	int32 flat = 0;
	for (const CRenderMesh* mesh : m_RenderMeshes)
	{
		if (!mesh)
			continue;
		for (const ModelDrawCallGroup_t& group : mesh->m_DrawCallGroups)
		{
			for (const ModelDrawCall_t& call : group.m_DrawCalls)
			{
				if (&call == drawCall)
					return flat;
				++flat;
			}
		}
	}
	return -1;
}
