// The model helper as a vertex-paint user: its model seen through the mesh system as the referenced mesh snapshots
// read it, and its registration with the root element of the map its owner lies in.
#include <mapdoclib/entities/modelhelper.h>

#include <datamodel/datamodel.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/document/meshsnapshots.h>
#include <mapdoclib/nodes/mapnode.h>
#include <toolrenderutils/modellib/meshtriangledata.h>

#include <atomic>
#include <cstring>

namespace
{
static_assert(sizeof(MeshTriangleVertex_t) == sizeof(MeshSystemVertex_t), "the mesh system hands out one record");

// A model resource as a snapshot keeps it: a reference of the resource, so a snapshot that outlives the helper that
// made it still reads the model while the resource stays loaded. Draw calls and vertices come from the mesh system.
class CModelMeshSnapshotSource final : public IMeshSnapshotModel
{
public:
	explicit CModelMeshSnapshotSource(ToolResourceHandle_t model)
	{
		m_hModel.Set(model);
		IToolResourceSystem* resources = GetToolResourceSystem();
		const char* name = resources ? resources->GetName(model) : nullptr;
		m_Name = name ? name : "";
	}

	void AddRef() override { m_nRefs.fetch_add(1); }
	void Release() override
	{
		if (m_nRefs.fetch_sub(1) == 1)
			delete this;
	}
	bool IsValid() const override
	{
		IToolResourceSystem* resources = GetToolResourceSystem();
		return resources && resources->GetStatus(m_hModel.Get()) == TOOL_RESOURCE_STATUS_LOADED && Model();
	}
	const char* GetResourceName() const override { return m_Name.Get(); }
	int32 GetMeshCount() const override
	{
		const CModel* model = Model();
		return model ? model->GetRenderMeshCount() : 0;
	}
	const char* GetMeshName(int32 mesh) const override
	{
		const CModel* model = Model();
		const CRenderMesh* entry = model ? model->GetEntry(mesh) : nullptr;
		if (!entry)
			return nullptr;
		return entry->m_Name.Get() ? entry->m_Name.Get() : "";
	}
	int32 GetDrawCallCount(int32 mesh) const override
	{
		CUtlVector<const CMeshTriangleData*> records;
		Records(mesh, records);
		return records.Count();
	}
	const char* GetDrawCallMaterial(int32 mesh, int32 drawCall) const override
	{
		const CMeshTriangleData* record = Record(mesh, drawCall);
		const MeshMaterialDescription_t* material = record ? record->m_pMaterial : nullptr;
		if (!material || !material->m_hMaterial || !material->m_pMaterialName || !*material->m_pMaterialName)
			return nullptr;
		return material->m_pMaterialName;
	}
	void GetDrawCallVertices(int32 mesh, int32 drawCall, CUtlVector<MeshSystemVertex_t>* out) const override
	{
		out->RemoveAll();
		const CMeshTriangleData* record = Record(mesh, drawCall);
		if (!record || !record->m_pVertices || record->m_nVertexCount <= 0)
			return;
		// The same 168 bytes per vertex, carried whole: the snapshot's hash covers every byte.
		out->SetCount(record->m_nVertexCount);
		std::memcpy(static_cast<void*>(out->Base()), record->m_pVertices,
			size_t(record->m_nVertexCount) * sizeof(MeshSystemVertex_t));
	}

private:
	~CModelMeshSnapshotSource() = default;

	const CModel* Model() const
	{
		IToolResourceSystem* resources = GetToolResourceSystem();
		return resources && m_hModel.IsValid() ? static_cast<const CModel*>(resources->GetData(m_hModel.Get()))
											   : nullptr;
	}
	void Records(int32 mesh, CUtlVector<const CMeshTriangleData*>& out) const
	{
		const CModel* model = Model();
		if (model && model->IsValidRenderMesh(mesh))
			model->PassRenderMeshToMeshSystem(mesh, out, 0);
	}
	const CMeshTriangleData* Record(int32 mesh, int32 drawCall) const
	{
		CUtlVector<const CMeshTriangleData*> records;
		Records(mesh, records);
		return drawCall >= 0 && drawCall < records.Count() ? records[drawCall] : nullptr;
	}

	std::atomic<int32> m_nRefs{1};
	CToolStrongHandle m_hModel;
	CUtlString m_Name;
};

CMapRootElement* RootElementOf(CMapNode* node)
{
	return node ? dynamic_cast<CMapRootElement*>(node->GetMapRootElement()) : nullptr;
}
} // namespace

void CModelHelper::RefreshVertexPaintUsers(bool updateExisting)
{
	CMapRootElement* root = RootElementOf(Owner());
	if (!root || !m_pInstance || !GetModel())
		return;
	// Registered with another map's root before: its records go first, so none outlives this helper.
	if (m_hVertexPaintRoot != root->GetHandle())
		RemoveVertexPaintUsers();
	m_hVertexPaintRoot = root->GetHandle();
	CModelMeshSnapshotSource* model = new CModelMeshSnapshotSource(m_pInstance->GetModelHandle());
	CMapRootElement::UpdateVertexPaintUsers(root, this, model, updateExisting);
	model->Release();
}

void CModelHelper::RemoveVertexPaintUsers()
{
	if (m_hVertexPaintRoot == DMELEMENT_HANDLE_INVALID)
		return;
	// The root it registered with, even when the owner has left that map since; a destroyed root holds no records.
	CMapRootElement* root =
		g_pDataModel ? dynamic_cast<CMapRootElement*>(g_pDataModel->GetElement(m_hVertexPaintRoot)) : nullptr;
	m_hVertexPaintRoot = DMELEMENT_HANDLE_INVALID;
	CMapRootElement::RemoveVertexPaintUser(root, this);
}
