// The node adapters of the map builder and the light baker.
#include <mapdoclib/document/mapnodedataprovider.h>

#include <mapdoclib/document/maplightexport.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/baseentitystandins.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mathlib/vector.h>

CMapNodeDataProviderSet::CMapNodeDataProviderSet() = default;
CMapNodeDataProviderSet::~CMapNodeDataProviderSet() = default;

IDravikMapNode* CMapNodeDataProviderSet::Get(CMapNode* node)
{
	if (!node)
		return nullptr;
	std::unique_ptr<CMapNodeDataProvider>& slot = m_Providers[node];
	if (!slot)
		slot = std::make_unique<CMapNodeDataProvider>(this, node);
	return slot.get();
}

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

const void* CMapNodeDataProvider::GetNodeIDPathData() const
{
	return &m_pNode->GetUniqueIdPath();
}

const char* CMapNodeDataProvider::GetEntityClassText() const
{
	const auto* entity = dynamic_cast<const CMapGameDataNode*>(m_pNode);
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

void CMapNodeDataProvider::GetWorldBounds(Vector* mins, Vector* maxs)
{
	m_pNode->EnsureBoundsUpToDate(0);
	m_pNode->GetWorldBoundsMinsMaxs(*mins, *maxs);
}

bool CMapNodeDataProvider::BuildLightDescription(MapLightExportDesc_t* out, const CMapInstancePath* path)
{
	IMapLightDescriptionBuilder* builder = GetMapLightDescriptionBuilder();
	if (!builder || !out || !m_pNode->IsKindOfMapClass("CMapGameDataNode"))
		return false;
	const CMapInstancePath none;
	return builder->BuildLightDescription(m_pNode, path ? *path : none, out);
}

bool CMapNodeDataProvider::ExportLightsKV3(KeyValues3* table, bool bakeAll)
{
	return ::ExportLightsKV3(m_pNode->GetMapDoc(), table, bakeAll);
}
