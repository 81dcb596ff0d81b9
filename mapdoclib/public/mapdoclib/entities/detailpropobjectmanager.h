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

// The geometry of a node that detail props are placed on (node space): one material per triangle, three corners and
// three corner-attribute records per triangle. The materials are not counted: the node holds them.
struct DetailPropNodeGeometry_t
{
	CUtlVector<ResourceHandle_t> m_Materials;
	CUtlVector<Vector> m_Corners;
	CUtlVector<DetailPropCornerAttributes_t> m_Attributes;
};

// A node's detail-prop surfaces: the geometry the detail-prop manager scatters props on.
class IDetailPropGeometrySource
{
public:
	virtual void GatherDetailPropGeometry(CMapNode* node, DetailPropNodeGeometry_t* out) = 0;

protected:
	~IDetailPropGeometrySource() = default;
};
// Appends what the node and its subtree gather for detail props (every visible triangle, in node space).
void GatherNodeDetailPropGeometry(CMapNode* node, DetailPropNodeGeometry_t* out);
// Replaces the gather above (null restores it).
void SetDetailPropGeometrySource(IDetailPropGeometrySource* source);
// The edit-override state of a node (0 none; 1 props follow the transform only; 2 props removed); without a query
// the node's own edit-override flag.
using DetailPropEditOverrideQuery_t = int32 (*)(const CMapNode* node);
void SetDetailPropEditOverrideQuery(DetailPropEditOverrideQuery_t query);

class CDetailPropObjectManager final : public IDetailPropManagerOwner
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
	// Brings every dirty node up to date, whatever "ShowGrass" says, and hands out every placed prop in world space.
	void CollectDetailProps(CUtlVector<DetailPropModelPoints_t>* out);
	// Marks every tracked node dirty and asks for the next frame.
	void InvalidateAll() override;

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
	void AddDirty(CMapNode* node);
	void RemoveObjectsOf(ObjectRecord_t* record);
	void UpdateObject(ObjectRecord_t* record);

	CMapDoc* m_pDoc;
	bool m_bEnabled = true;
	CUtlHashMap<CMapNode*, ObjectRecord_t*> m_Objects;
	// Node -> the order in which it became dirty: looked up per node, walked in that order.
	CUtlHashMap<CMapNode*, uint64> m_Dirty;
	uint64 m_nDirtySequence = 0;
	CDetailPropManager m_Manager;
};
