// A run of merges into one target mesh node: one edit record and one derived-data rebuild for the run where that
// gives what separate merges give.
#include "meshmergerun.h"

#include <mapdoclib/meshes/mapmesh.h>
#include <meshutils/polygonmeshedit.h>
#include <toolrenderutils/toolmaterials.h>

#include <vector>

namespace
{
// Faces whose flag 1 is set are quick-hidden.
constexpr int kQuickHiddenFaceFlag = 1;

// Every material of the mesh is used by a face, every face's index names one, and none is or will be loaded.
bool UsesEveryMaterialUnloaded(const CDravikPolyMesh& mesh)
{
	if (mesh.GetLoadMaterials() && GetToolMaterialResources())
		return false;
	for (const CMaterialHandle& handle : mesh.m_MaterialHandles)
	{
		if (!handle.IsEmpty())
			return false;
	}
	const CPolygonMeshComponentData& faces = mesh.GetFaceData();
	const PolygonMeshStreamId_t id = faces.GetStreamTable().GetStandardStream(PMSA_MATERIALINDEX);
	const int* pIndices = GetStreamDataType(id) == POLYGONMESH_DATA_INT ? faces.GetStreamValues<int>(id) : nullptr;
	if (!pIndices)
		return false;
	const int nMaterials = mesh.GetMaterialCount();
	std::vector<bool> used(size_t(nMaterials), false);
	for (int f = 0; f < faces.GetElementCount(); ++f)
	{
		if (pIndices[f] < 0 || pIndices[f] >= nMaterials)
			return false;
		used[size_t(pIndices[f])] = true;
	}
	for (bool b : used)
	{
		if (!b)
			return false;
	}
	return true;
}
} // namespace

CMapMesh* AsMergeableMesh(CMapNode* node)
{
	CMapNode* mesh = node ? node->AsMapMesh() : nullptr;
	return static_cast<CMapMesh*>(mesh);
}

bool CanShareMergeEditRecord(const CUtlVector<CMapNode*>& meshes, int mode)
{
	if (mode & 1)
		return false;
	PolygonMeshHandleList_t hidden;
	for (CMapNode* node : meshes)
	{
		const CMapMesh* mesh = AsMergeableMesh(node);
		if (!mesh)
			continue;
		mesh->GetMesh().GetFacesWithFlags(kQuickHiddenFaceFlag, hidden);
		if (hidden.Count() > 0 || !UsesEveryMaterialUnloaded(mesh->GetMesh()))
			return false;
	}
	return true;
}

CMeshMergeRun::CMeshMergeRun(CMapMesh* target, bool bShareEditRecord)
	: m_pTarget(target), m_bShareEditRecord(bShareEditRecord)
{
	// The list's target is rebuilt at the end of its run; each merge would otherwise rebuild the whole trace
	// structure of the growing mesh.
	CDravikPolyMesh& mesh = m_pTarget->GetMesh();
	mesh.InvalidateRayTraceData();
	m_bRayTraced = mesh.IsRayTraceDataEnabled();
	if (m_bRayTraced)
		mesh.DisableRayTraceData();
}

CMeshMergeRun::~CMeshMergeRun()
{
	Finish();
}

void CMeshMergeRun::BeforeMerge(CMapMesh* donor)
{
	// The mesh node's merge opens its record only for a donor other than itself.
	if (!m_bShareEditRecord || m_pEdit || !donor || donor == m_pTarget)
		return;
	CDravikPolyMesh& mesh = m_pTarget->GetMesh();
	m_pEdit = std::make_unique<CPolygonMeshScopedEdit>(&mesh, "MergeMesh");
	m_pEdit->GetRecord().SetFlags(1);
	mesh.SetMergeDefersMaterialRefresh(true);
}

void CMeshMergeRun::Finish()
{
	if (m_bFinished)
		return;
	m_bFinished = true;
	CDravikPolyMesh& mesh = m_pTarget->GetMesh();
	if (m_pEdit)
	{
		mesh.SetMergeDefersMaterialRefresh(false);
		if (m_bMerged)
			mesh.RefreshMaterials(mesh.GetLoadMaterials());
		m_pEdit.reset();
	}
	if (m_bRayTraced)
		mesh.EnableRayTraceData();
	mesh.UpdateRayTraceData();
}
