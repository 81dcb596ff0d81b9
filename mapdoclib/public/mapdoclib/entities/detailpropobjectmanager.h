// The detail props of a document: the nodes that carry detail-prop materials, which of them changed, and the tool
// detail-prop manager that holds one set of props per instance path of each of them. Follows the "ShowGrass" option.
#pragma once

#include <plinth0/utlhashmap.h>
#include <plinth0/utlvector.h>
#include <toolutils2/detailpropmanager.h>
#include <toolutils2/tooleventdispatcher.h>

class CMapDoc;
class CMapNode;
class CMapNodeIdPath;
class CToolRenderableWorld;

// Tool event: draw the next frame even when nothing else asks for it.
struct EventForceRenderNextFrame_t
{
	DECLARE_TOOL_EVENT(EventForceRenderNextFrame_t)
};

// A node's detail-prop surfaces: the geometry the detail-prop manager scatters props on (node space).
class IDetailPropGeometrySource
{
public:
	virtual void GatherDetailPropGeometry(CMapNode* node, DetailPropGeometry_t* out) = 0;

protected:
	~IDetailPropGeometrySource() = default;
};
// Mesh nodes install it; without it nodes have no detail-prop surfaces.
void SetDetailPropGeometrySource(IDetailPropGeometrySource* source);
// The edit-override state of a node (0 none; 1 props follow the transform only; 2 props removed), answered by the
// node classes that keep one; without a query every node reads 0.
using DetailPropEditOverrideQuery_t = int32 (*)(const CMapNode* node);
void SetDetailPropEditOverrideQuery(DetailPropEditOverrideQuery_t query);

class CDetailPropObjectManager final : public IDetailPropReloadListener
{
public:
	CDetailPropObjectManager(CMapDoc* doc, CToolRenderableWorld* world);
	~CDetailPropObjectManager();
	CDetailPropObjectManager(const CDetailPropObjectManager&) = delete;
	CDetailPropObjectManager& operator=(const CDetailPropObjectManager&) = delete;

	void RegisterObject(CMapNode* node);
	void MarkObjectDirty(CMapNode* node);
	void RemoveObject(CMapNode* node);
	void Update();
	void UpdateDirtyObjects();
	void CollectDetailProps(IDetailPropCollector* collector);
	void OnDetailPropsReloaded() override;

	bool IsEnabled() const { return m_bEnabled; }
	bool IsRegistered(const CMapNode* node) const;
	bool IsDirty(const CMapNode* node) const;
	int GetRegisteredCount() const { return m_Objects.Count(); }
	CDetailPropManager& GetDetailPropManager() { return m_Manager; }

private:
	struct ObjectRecord_t
	{
		CMapNode* m_pNode = nullptr;
		CUtlVector<CMapNodeIdPath*> m_IdPaths;
	};
	void MarkAllDirty();
	void RemoveInstancesOf(ObjectRecord_t* record);
	void UpdateObject(ObjectRecord_t* record);

	CMapDoc* m_pDoc;
	bool m_bEnabled = true;
	CUtlHashMap<CMapNode*, ObjectRecord_t*> m_Objects;
	// Insertion ordered.
	CUtlVector<CMapNode*> m_Dirty;
	CDetailPropManager m_Manager;
};
