// An instance that shows one node out of a prefab's loaded map: the prefab node ("targetPrefab") and the node id
// inside its target world ("targetNodeID"). Tile sets place many of them showing the same node; an owner node and two
// extra path ids give each its own node-id path.
#pragma once

#include <mapdoclib/instances/mapinstance.h>

class CMapPrefab;

class CMapPrefabSubInstance : public CMapInstance
{
	DECLARE_MAP_CLASS(CMapPrefabSubInstance, CMapInstance)
	static const CMapClassInfo& GetClassInfo();
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* creatingFile, int creatingLine);

	CMapPrefab* GetTargetPrefab() const;
	// Nothing when it is the prefab already named; otherwise stores it (none: the invalid handle) and resolves.
	void SetTargetPrefab(CMapPrefab* prefab);
	int32 GetTargetNodeID() const { return m_nTargetNodeID; }
	// Nothing when equal; otherwise stores it and resolves.
	void SetTargetNodeID(int32 id);
	// Shows the node of that id in the prefab's loaded world, or nothing.
	void RefreshTarget();

	void SetOwnerNode(CMapNode* node) { m_pOwnerNode = node; }
	CMapNode* GetOwnerNode() const { return m_pOwnerNode; }
	void SetPathId1(int32 id) { m_nPathId1 = id; }
	void SetPathId2(int32 id) { m_nPathId2 = id; }
	int32 GetPathId1() const { return m_nPathId1; }
	int32 GetPathId2() const { return m_nPathId2; }

	void OnConstruction() override;
	void OnDestruction() override;
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	// The shown node returns with the next RefreshTarget.
	void PreSaveToFile() override;
	void GetNodeIDPath(const CMapInstancePath& instancePath, CMapNodeIdPath* out) const override;
	bool AllowsTargetOutsideWorld() const override { return true; }
	void AppendNodeIdPath(CMapNodeIdPath* path) const override;
	CMapDoc* GetMapDocForScope() const override;

private:
	DmElementHandle_t m_hTargetPrefab = DMELEMENT_HANDLE_INVALID;
	int32 m_nTargetNodeID = -1;
	CMapNode* m_pOwnerNode = nullptr;
	int32 m_nPathId1 = -1;
	int32 m_nPathId2 = -1;
};
