// The narrow face through which the map builder and the light baker read a document's nodes without seeing the node
// classes: one adapter per node, reached from its parent's adapter. Adapters belong to a provider set that lives for
// one pass of the reader, so every adapter handed out stays valid while the set does.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>

#include <memory>
#include <unordered_map>

class CMapNode;
class KeyValues3;
struct QAngle;
struct MapLightExportDesc_t;
class CMapInstancePath;

class IDravikMapNode
{
public:
	virtual int32 GetChildCount() const = 0;
	// The child's adapter when it is a visible map node shown by no ordinary instance; null otherwise.
	virtual IDravikMapNode* GetChild(int32 index, void* context) = 0;
	virtual int32 GetNodeID() const = 0;
	// The node's unique-id path; points into the node.
	virtual const void* GetNodeIDPathData() const = 0;
	// For an entity its game-data class name ("" when none); null for other nodes.
	virtual const char* GetEntityClassText() const = 0;
	virtual void GetOrigin(Vector* out) const = 0;
	virtual void GetAngles(QAngle* out) const = 0;
	virtual void GetScales(Vector* out) const = 0;
	// Brings the node's bounds up to date first.
	virtual void GetWorldBounds(Vector* mins, Vector* maxs) = 0;
	// The entity-light description of a light entity seen through path (the node alone when null).
	virtual bool BuildLightDescription(MapLightExportDesc_t* out, const CMapInstancePath* path) = 0;
	// "ibl" and "lights" of the node's document; false without a document or a world in it.
	virtual bool ExportLightsKV3(KeyValues3* table, bool bakeAll) = 0;

protected:
	~IDravikMapNode() = default;
};

class CMapNodeDataProvider final : public IDravikMapNode
{
public:
	CMapNodeDataProvider(class CMapNodeDataProviderSet* set, CMapNode* node) : m_pSet(set), m_pNode(node) {}

	int32 GetChildCount() const override;
	IDravikMapNode* GetChild(int32 index, void* context) override;
	int32 GetNodeID() const override;
	const void* GetNodeIDPathData() const override;
	const char* GetEntityClassText() const override;
	void GetOrigin(Vector* out) const override;
	void GetAngles(QAngle* out) const override;
	void GetScales(Vector* out) const override;
	void GetWorldBounds(Vector* mins, Vector* maxs) override;
	bool BuildLightDescription(MapLightExportDesc_t* out, const CMapInstancePath* path) override;
	bool ExportLightsKV3(KeyValues3* table, bool bakeAll) override;

	CMapNode* GetNode() const { return m_pNode; }

private:
	class CMapNodeDataProviderSet* m_pSet;
	CMapNode* m_pNode;
};

// Owns the adapters of one reading pass; a node asked for twice gives the same adapter.
class CMapNodeDataProviderSet
{
public:
	CMapNodeDataProviderSet();
	~CMapNodeDataProviderSet();
	CMapNodeDataProviderSet(const CMapNodeDataProviderSet&) = delete;
	CMapNodeDataProviderSet& operator=(const CMapNodeDataProviderSet&) = delete;

	IDravikMapNode* Get(CMapNode* node);

private:
	std::unordered_map<CMapNode*, std::unique_ptr<CMapNodeDataProvider>> m_Providers;
};
