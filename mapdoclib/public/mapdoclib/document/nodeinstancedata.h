// Per-placement data of nodes seen through instances: one record per placement (baked vertex lighting and free-form
// KeyValues3 data), kept by the document in a store keyed by the placement's stored id list and by its run-time id
// path, saved into the map file as "CDmeNodeInstanceData" elements and applied back to the nodes after loading.
#pragma once

#include <datamodel/dmelement.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mathlib/vector.h>

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CMapDoc;
class CMapWorld;
class KeyValues3;

// The stored form of a placement's key: the ids joined by separator ("1.2.3"), without a length limit.
void FormatNodeIdList(const MapNodeIdList_t& ids, CUtlString* out, char separator);
// Reads the ids of text split at separator; answers whether any id was read. A piece that is not a decimal
// number (32-bit) is skipped; *skippedPieces (when given) counts those.
bool ParseNodeIdList(const char* text, char separator, MapNodeIdList_t* out, int32* skippedPieces = nullptr);
// The node and instance path a stored key names inside world, or null.
CMapNode* FindNodeByIdList(CMapWorld* world, const MapNodeIdList_t& ids, CMapInstancePath* pathOut);

class CDmeNodeInstanceData : public CDmElement
{
public:
	CDmeNodeInstanceData(DmElementHandle_t handle, const char* typeName, const DmElementId_t& id, const char* name,
		DmFileHandle_t file)
		: CDmElement(handle, typeName, id, name, file)
	{
	}
	~CDmeNodeInstanceData() override;
	static CUtlSymbolLarge GetStaticTypeSymbol() { return s_TypeSymbol; }
	static void SetTypeSymbol(CUtlSymbolLarge symbol) { s_TypeSymbol = symbol; }
	bool IsA(CUtlSymbolLarge typeSymbol) const override;
	int GetInheritanceDepth(CUtlSymbolLarge typeSymbol) const override;
	void OnConstruction() override;
	int GetObjectSize() const override { return static_cast<int>(sizeof(CDmeNodeInstanceData)); }

private:
	static CUtlSymbolLarge s_TypeSymbol;
};

class CNodeInstanceData
{
public:
	CNodeInstanceData(CMapDoc* doc, const CMapNodeIdPath& idPath);
	~CNodeInstanceData();
	CNodeInstanceData(const CNodeInstanceData&) = delete;
	CNodeInstanceData& operator=(const CNodeInstanceData&) = delete;

	// Deep copy of lighting and generic data.
	void CopyFrom(const CNodeInstanceData& other);
	const CMapNodeIdPath& GetIdPath() const { return m_IdPath; }
	void SetIdPath(const CMapNodeIdPath& idPath) { m_IdPath = idPath; }

	const KeyValues3* GetGenericData() const { return m_pGenericData; }
	// Creates the value on first use; markModified marks the owning document modified first.
	KeyValues3* GetGenericDataForModify(bool markModified);

	CUtlVector<Vector4D>& GetVertexColors() { return m_VertexColors; }
	CUtlVector<Vector>& GetVertexPositions() { return m_VertexPositions; }
	CUtlVector<Vector>& GetVertexNormals() { return m_VertexNormals; }
	const CUtlVector<Vector4D>& GetVertexColors() const { return m_VertexColors; }
	const CUtlVector<Vector>& GetVertexPositions() const { return m_VertexPositions; }
	const CUtlVector<Vector>& GetVertexNormals() const { return m_VertexNormals; }

	void SaveToElement(CDmElement* element, bool genericOnly) const;
	void LoadFromElement(CDmElement* element);

private:
	CMapDoc* m_pDoc;
	CMapNodeIdPath m_IdPath;
	CUtlVector<Vector4D> m_VertexColors;
	CUtlVector<Vector> m_VertexPositions;
	CUtlVector<Vector> m_VertexNormals;
	KeyValues3* m_pGenericData = nullptr;
};

// Receives the vertex lighting of a record applied to a node (the baked-lighting targets).
class INodeInstanceLightingSink
{
public:
	// Answers whether a target kept the lighting for the placement of the node seen through path.
	virtual bool ApplyVertexLighting(CMapNode* node, const CMapInstancePath& path, const CNodeInstanceData& data) = 0;
	// After instances collapsed into the document: answers whether the node kept the lighting on itself.
	virtual bool StoreVertexLightingOnNode(CMapNode* node, const CMapInstancePath& path,
		const CNodeInstanceData& data) = 0;

protected:
	~INodeInstanceLightingSink() = default;
};

class CNodeInstanceDataStore
{
public:
	enum : int32
	{
		REAPPLY_VISIBLE_ONLY = 0x8,
		REAPPLY_OWN_RECORDS = 0x10,
		// The document's bake after collapsing instances: the lighting goes onto the nodes themselves.
		REAPPLY_ONTO_NODES = 0x40000000,
	};

	CNodeInstanceDataStore() = default;
	~CNodeInstanceDataStore();
	CNodeInstanceDataStore(const CNodeInstanceDataStore&) = delete;
	CNodeInstanceDataStore& operator=(const CNodeInstanceDataStore&) = delete;

	void SetDocument(CMapDoc* doc) { m_pDoc = doc; }
	CMapDoc* GetDocument() const { return m_pDoc; }
	void SetLightingSink(INodeInstanceLightingSink* sink) { m_pLightingSink = sink; }

	CNodeInstanceData* Find(const CMapNode* node, const CMapInstancePath& path) const;
	CNodeInstanceData* GetOrCreate(const CMapNode* node, const CMapInstancePath& path);
	CNodeInstanceData* GetOrCreateByKey(const MapNodeIdList_t& key, const CMapNodeIdPath& idPath);

	// Writes one element per record whose placement exists now, into the document's file, in creation order.
	void Save(CUtlVector<DmElementHandle_t>* out, bool genericOnly);
	// The same into an element array attribute.
	void Save(CDmAttribute* elementArray, bool genericOnly);
	void Load(const CUtlVector<DmElementHandle_t>& elements);
	void Load(const CDmAttribute* elementArray);

	void ApplyToNode(CMapNode* node);
	void ApplyToNodePaths(CMapNode* node, const CUtlVector<CMapInstancePath>& paths);
	void ApplyIfRequested(CMapNode* node, const CUtlVector<CMapInstancePath>& paths, bool apply)
	{
		if (apply)
			ApplyToNodePaths(node, paths);
	}
	void ApplyByKeys(const CUtlVector<MapNodeIdList_t>& keys);
	// The node registered with the document for these placements: hands it the records of those it has not been
	// handed yet, so a node registered again (moved, its instance's target set anew) gets nothing twice.
	void ApplyOnRegistration(CMapNode* node, const CUtlVector<CMapInstancePath>& paths);
	// The node no longer present under these placements: registering it there again hands their records again.
	void ForgetPlacements(const CMapNode* node, const CUtlVector<CMapInstancePath>& paths);
	// The node left the document.
	void ForgetNode(const CMapNode* node);
	bool WasHanded(const CMapNode* node, const CMapInstancePath& path) const;
	void ReapplyAll(int32 flags);
	void ReapplySubtree(CMapNode* root, int32 flags);
	void Clear();

	int32 Count() const { return m_Records.Count(); }

private:
	struct IdListHash
	{
		size_t operator()(const MapNodeIdList_t& ids) const { return ids.Hash(); }
	};
	struct IdPathHash
	{
		size_t operator()(const CMapNodeIdPath& path) const;
	};

	CMapWorld* GetWorld() const;
	void Apply(CMapNode* node, const CMapInstancePath& path, CNodeInstanceData* record, bool ontoNode = false);
	// The record of the placement a collapsed node replaced, found through the node's own id path.
	CNodeInstanceData* FindReplacedPlacement(const CMapNode* node, const CMapInstancePath& path) const;

	CMapDoc* m_pDoc = nullptr;
	INodeInstanceLightingSink* m_pLightingSink = nullptr;
	// Records in creation order (owned), with their stored keys; the maps index them.
	struct Entry_t
	{
		MapNodeIdList_t m_Key;
		std::unique_ptr<CNodeInstanceData> m_pRecord;
	};
	CUtlVector<Entry_t*> m_Records;
	std::unordered_map<MapNodeIdList_t, Entry_t*, IdListHash> m_ByKey;
	std::unordered_map<CMapNodeIdPath, CNodeInstanceData*, IdPathHash> m_ByIdPath;
	// The placements (run-time id paths) each node has been handed its records for since the store was filled. A set
	// per node: a tile root is one node seen through every face of its tile mesh, so it may hold thousands.
	std::unordered_map<const CMapNode*, std::unordered_set<CMapNodeIdPath, IdPathHash>> m_Handed;
};
