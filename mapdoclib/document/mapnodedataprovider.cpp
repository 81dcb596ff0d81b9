// The node adapters of the map builder and the light baker.
#include <mapdoclib/document/mapnodedataprovider.h>

#include <mapdoclib/document/buildermeshexport.h>
#include <mapdoclib/document/maplightexport.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/baseentitystandins.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mathlib/vector.h>

// Wraps map nodes in adapters through which a builder reads the node tree, its meshes, entity data
// and lights. The set creates one adapter per node on demand and owns it, and each adapter goes
// back to the set for its children, so a walk starts with Get on a root and continues through
// GetChild. Many calls pass straight to the node; others go to its document or to the registered
// light description builder. The two mesh collectors instead walk the whole visible subtree below
// their node themselves.
CMapNodeDataProviderSet::CMapNodeDataProviderSet() = default;
CMapNodeDataProviderSet::~CMapNodeDataProviderSet() = default;

IDravikMapNode* CMapNodeDataProviderSet::Get(CMapNode* node)
{
	if (!node)
		return nullptr;
	// The lookup adds an empty slot for a node seen for the first time, which is filled right
	// below; later requests return the same adapter. As the set owns it, callers must neither
	// delete the pointer nor keep it longer than the set.
	std::unique_ptr<CMapNodeDataProvider>& slot = m_Providers[node];
	if (!slot)
		slot = std::make_unique<CMapNodeDataProvider>(this, node);
	return slot.get();
}

// Counts the children that GetChild refuses too. With three children of which the second is
// hidden, this gives 3 and GetChild(1) gives null, so a loop over the children has to skip nulls
// rather than stop at one.
int32 CMapNodeDataProvider::GetChildCount() const
{
	return m_pNode->GetChildCount();
}

IDravikMapNode* CMapNodeDataProvider::GetChild(int32 index, void* /*context*/)
{
	if (index < 0 || index >= m_pNode->GetChildCount())
		return nullptr;
	CMapNode* child = m_pNode->GetChild(index);
	// What an instance shows is built through the instance, not where it stands.
	if (!child || !child->IsVisible() || CMapNode::GetTargetCount(child, 0) > 0)
		return nullptr;
	return m_pSet->Get(child);
}

int32 CMapNodeDataProvider::GetNodeID() const
{
	return m_pNode->GetNodeID();
}

// Hands out the address of the node's own path rather than a copy, so the pointer must not be used
// after the node is gone.
const void* CMapNodeDataProvider::GetNodeIDPathData() const
{
	return &m_pNode->GetUniqueIdPath();
}

bool CMapNodeDataProvider::ConvertMeshForBuilder(uint32 kind, int32 keepLocalSpace, void* records)
{
	return m_pNode->ConvertMeshForBuilder(kind, keepLocalSpace, records);
}

bool CMapNodeDataProvider::GetOverlayBuildData(void* out)
{
	return m_pNode->GetOverlayBuildData(out);
}

int32 CMapNodeDataProvider::GetPhysicsType() const
{
	return m_pNode->GetPhysicsType();
}

const char* CMapNodeDataProvider::GetPhysicsCollisionProperty() const
{
	return m_pNode->GetPhysicsCollisionProperty();
}

const char* CMapNodeDataProvider::GetPhysicsGroup() const
{
	return m_pNode->GetPhysicsGroup();
}

const char* CMapNodeDataProvider::GetPhysicsInteractsAs() const
{
	return m_pNode->GetPhysicsInteractsAs();
}

const char* CMapNodeDataProvider::GetPhysicsInteractsWith() const
{
	return m_pNode->GetPhysicsInteractsWith();
}

const char* CMapNodeDataProvider::GetPhysicsInteractsExclude() const
{
	return m_pNode->GetPhysicsInteractsExclude();
}

float CMapNodeDataProvider::GetPhysicsSimplificationErrorSquared() const
{
	return m_pNode->GetPhysicsSimplificationErrorSquared();
}

void CMapNodeDataProvider::CollectModelKeyValues(void* list)
{
	m_pNode->CollectModelKeyValues(list);
}

void CMapNodeDataProvider::CollectWorldBuildData(MapBuildContext_t* context, MapBuildRecord_t* record)
{
	m_pNode->CollectWorldBuildData(context, record);
}

void CMapNodeDataProvider::SmartPropHookB(void* list)
{
	m_pNode->SmartPropHookB(list);
}

bool CMapNodeDataProvider::WriteKeyValues(KeyValues* block)
{
	return m_pNode->WriteKeyValues(block);
}

const char* CMapNodeDataProvider::GetEntityClassText() const
{
	const auto* entity = dynamic_cast<const CMapGameDataNode*>(m_pNode);
	// The world gets no class text, just like a node that isn't an entity, so null covers both
	// cases.
	if (!entity || m_pNode->IsWorld())
		return nullptr;
	return entity->GetClassName();
}

void CMapNodeDataProvider::GetOrigin(Vector* out) const
{
	*out = m_pNode->GetOrigin();
}

void CMapNodeDataProvider::GetAngles(QAngle* out) const
{
	*out = m_pNode->GetAngles();
}

void CMapNodeDataProvider::GetScales(Vector* out) const
{
	*out = m_pNode->GetScales();
}

const Vector& CMapNodeDataProvider::GetLightingOriginPosition(Vector* out, bool nodeSpace) const
{
	return m_pNode->GetLightingOriginPosition(out, nodeSpace);
}

const char* CMapNodeDataProvider::GetLightingOriginName() const
{
	return m_pNode->GetLightingOriginName();
}

void CMapNodeDataProvider::GetWorldBounds(Vector* mins, Vector* maxs)
{
	// The bounds have to be brought up to date before they are read, or an edit since the last
	// update could leave old values in the result.
	m_pNode->EnsureBoundsUpToDate(0);
	m_pNode->GetWorldBoundsMinsMaxs(*mins, *maxs);
}

// Works only for game-data nodes and with a registered builder. A null path is replaced by an
// empty one, so the builder receives a valid reference either way.
bool CMapNodeDataProvider::BuildLightDescription(MapLightExportDesc_t* out, const CMapInstancePath* path)
{
	IMapLightDescriptionBuilder* builder = GetMapLightDescriptionBuilder();
	if (!builder || !out || !m_pNode->IsKindOfMapClass("CMapGameDataNode"))
		return false;
	const CMapInstancePath none;
	return builder->BuildLightDescription(m_pNode, path ? *path : none, out);
}

int32 CMapNodeDataProvider::GetEntityBuildMode() const
{
	return m_pNode->GetEntityBuildMode();
}

void CMapNodeDataProvider::GetBuildMaterials(CUtlVector<CUtlString>* out)
{
	m_pNode->GetBuildMaterials(out);
}

void CMapNodeDataProvider::GetMaterialNames(CUtlVector<CUtlString>* out)
{
	// The list is emptied first, so a node without an editable mesh leaves it empty rather than
	// with the names of an earlier call. The cast also copes with a null mesh.
	out->RemoveAll();
	if (const auto* mesh = dynamic_cast<const CMapMeshBase*>(m_pNode->AsEditableMesh()))
		mesh->GetMaterialNames(out);
}

bool CMapNodeDataProvider::GetEntityLumpName(CUtlString* out)
{
	return m_pNode->GetEntityLumpName(out);
}

bool CMapNodeDataProvider::GetWorldLayerName(CUtlString* out)
{
	return m_pNode->GetWorldLayerName(out);
}

bool CMapNodeDataProvider::IsSuppressedByLayer() const
{
	return m_pNode->IsSuppressedByLayer();
}

void CMapNodeDataProvider::SetDocumentFlag(bool value)
{
	CMapDoc* doc = m_pNode->GetMapDoc();
	// The switch belongs to the document, so a change through one adapter shows for all nodes of
	// that document. The setter runs only when the value really differs.
	if (doc && doc->GetFilterSwitch() != value)
		doc->SetFilterSwitch(value);
}

void CMapNodeDataProvider::SerializeAuxiliaryDataFiles(void* context, CUtlVector<MapNodeAuxiliaryFile_t>* files,
	bool flag)
{
	m_pNode->SerializeAuxiliaryDataFiles(context, files, flag);
}

void CMapNodeDataProvider::SetAuxiliaryDataFileKeys(const CUtlVector<MapNodeAuxiliaryFile_t>& files)
{
	m_pNode->SetAuxiliaryDataFileKeys(files);
}

bool CMapNodeDataProvider::BuildGrassData(void* out)
{
	return m_pNode->BuildGrassData(out);
}

bool CMapNodeDataProvider::BuildGlobalTileGridMaps(void* out)
{
	return m_pNode->BuildGlobalTileGridMaps(out);
}

bool CMapNodeDataProvider::FillPathTraceSceneInfo(CPathTraceSceneInfoBase* info, const CMapInstancePath* path,
	bool bakeAll)
{
	CMapDoc* doc = m_pNode->GetMapDoc();
	// A node without a document yields false and leaves the info untouched; otherwise the
	// document's own result is passed on.
	return doc && doc->FillPathTraceSceneInfo(info, path, bakeAll);
}

bool CMapNodeDataProvider::ExportLightsKV3(KeyValues3* table, bool bakeAll)
{
	// The leading colons pick the free function; without them the name would resolve to this
	// method. The export covers the whole document, whichever node is asked, and returns false
	// when there is no document.
	return ::ExportLightsKV3(m_pNode->GetMapDoc(), table, bakeAll);
}

CGameDataClass* CMapNodeDataProvider::GetEntityGameDataClass()
{
	CMapEntity* entity = m_pNode->AsMapEntity();
	return entity ? entity->GetClass() : nullptr;
}

namespace
{
// Each visible child, then the visible descendants below it, parent first: the builder's walk order.
void CollectBuilderMeshNodes(CMapNode* root, CUtlVector<CMapNode*>* nodes)
{
	// The root itself is not added, only what lies below it. A hidden child is passed over before
	// its descendants are gathered, so its whole subtree is left out, even nodes that are visible
	// themselves.
	for (int i = 0; i < root->GetChildCount(); ++i)
	{
		CMapNode* child = root->GetChild(i);
		if (!child || !child->IsVisible())
			continue;
		nodes->AddToTail(child);
		child->CollectDescendants(nodes, nullptr, MAPNODE_FILTER_SKIP_HIDDEN, MAPNODE_ORDER_PARENT_FIRST);
	}
}

// Hands each builder record the nodes below root make, in the builder's walk order, with the node that made it.
template <typename Fn> void ForEachBuilderMeshRecord(CMapNode* root, uint32 flags, Fn&& fn)
{
	// The node list is complete before the first conversion starts, so the walk order doesn't
	// depend on what the conversions do.
	CUtlVector<CMapNode*> nodes;
	CollectBuilderMeshNodes(root, &nodes);
	for (CMapNode* node : nodes)
	{
		// The records live only for this round of the loop. They are passed on as non-const
		// references so that the callback may change them or move them out; whatever it leaves is
		// destroyed with the vector.
		CUtlVector<BuilderMeshRecord_t> produced;
		if (!node->ConvertMeshForBuilder(flags, 0, &produced))
			continue;
		for (BuilderMeshRecord_t& record : produced)
			fn(node, record);
	}
}
} // namespace

// Adds to the list without clearing it, so several calls can gather into one. Moving the record is
// fine because nothing reads it after the callback.
void CMapNodeDataProvider::CollectBuilderMeshes(uint32 flags, CUtlVector<BuilderMeshRecord_t>* out)
{
	ForEachBuilderMeshRecord(m_pNode, flags, [out](CMapNode*, BuilderMeshRecord_t& record) {
		out->AddToTail(std::move(record));
	});
}

void CMapNodeDataProvider::ExportBuilderMeshes(uint32 flags, CUtlVector<BuilderMeshExport_t>* out)
{
	ForEachBuilderMeshRecord(m_pNode, flags, [out](CMapNode* node, BuilderMeshRecord_t& record) {
		// The node conversions name no items; a mesh without any stands for the node that made it, so that the
		// copy keeps it.
		if (record.m_Items.IsEmpty())
			record.m_Items.AddToTail(node->GetNodeID());
		BuilderMeshExport_t exported;
		// Only records that were copied successfully reach the list, so it can hold fewer meshes
		// than the nodes produced.
		if (CopyBuilderMeshRecord(&exported, record))
			out->AddToTail(std::move(exported));
	});
}
