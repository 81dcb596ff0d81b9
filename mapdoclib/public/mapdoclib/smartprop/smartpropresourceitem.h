// Resource items: the document-side object that stands for one resource named by smart-prop parts while they are
// drawn, hit-tested, baked and written out. Only models get items. Items are shared by every part and instance that
// names the same model, through a resource-item cache that owns them.
#pragma once

#include <keyvalues3/resourcename.h>
#include <mathlib/vector.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlvector.h>
#include <toolrenderutils/toolmodel.h>
#include <toolrenderutils/toolservices.h>

class CMapNode;
class CMapSmartPropInstance;
class CHitTestContext;
class CLatticeDeformer;
class CToolRenderContext;
struct MapAssetReferenceList_t;
struct MapGeometryQuery_t;
struct ModelBuildRecord_t;
struct SmartPropClutterBatches_t;
struct SmartPropPart_t;
struct matrix3x4_t;

// Resource type codes of the names items care about.
uint64 SmartPropModelTypeCode();
uint64 SmartPropMaterialTypeCode();

class CSmartPropResourceItem
{
public:
	virtual ~CSmartPropResourceItem() = default;
	// Drawing of a part (the drawing layer gives model items theirs); an item kind without drawing draws nothing.
	virtual void Render(CToolRenderContext* /*context*/, const CMapSmartPropInstance* /*instance*/,
		const SmartPropPart_t& /*part*/, bool /*highlighted*/, SmartPropClutterBatches_t* /*batches*/)
	{
	}
	virtual void GetBounds(Vector& mins, Vector& maxs) const = 0;
	virtual void HitTest(CHitTestContext* results, CMapNode* node, const CMapSmartPropInstance* instance,
		int32 partIndex, const matrix3x4_t& matrix, const CLatticeDeformer* deformer) const = 0;
	virtual void GatherGeometry(MapGeometryQuery_t* query, int32 flags, const matrix3x4_t& matrix,
		const CLatticeDeformer* deformer, void* a, void* b, void* c, void* d) const = 0;
	virtual void GatherBakeGeometry(int32 flags, const matrix3x4_t& matrix, const CLatticeDeformer* deformer,
		CUtlVector<Vector>* positions, CUtlVector<Vector>* normals, CUtlVector<int32>* indices) const = 0;
	// Vertices of the bakeable draw calls.
	virtual uint32 GetVertexCount() const = 0;
	// Takes this item's share of the instance's per-vertex values; returns the item's full vertex count.
	virtual int32 ApplyVertexData(CMapSmartPropInstance* instance, const SmartPropPart_t& part, int32 mode,
		const Vector4D* values, int32 count) const = 0;
	virtual void CollectAssetReferences(MapAssetReferenceList_t* references) const = 0;
	virtual bool UsesResource(ToolResourceHandle_t model) const = 0;
	virtual CBaseToolsModelInstance* GetModelInstance() const { return nullptr; }
	virtual ToolResourceHandle_t GetModel() const { return nullptr; }
	// Material names of the part's model (its material group applied); the list is left alone by the base.
	virtual void CollectMaterials(const SmartPropPart_t& /*part*/, CUtlVector<CUtlString>& /*out*/) const {}
	// The build record's per-draw-call material overrides (the build layer gives model items theirs).
	virtual void CollectMaterialOverrides(const SmartPropPart_t& /*part*/, ModelBuildRecord_t* /*record*/) const {}
	virtual CUtlString RemapMaterial(const SmartPropPart_t& /*part*/, const char* material) const
	{
		return CUtlString(material ? material : "");
	}
	// Linear tint of a material in the part; the colour is left alone by the base.
	virtual bool GetMaterialTint(const SmartPropPart_t& /*part*/, const char* /*material*/, Vector& /*outLinear*/) const
	{
		return false;
	}
};

// The tool model instance of a model item: answers the smart-prop host hook and reads the collision option.
class CSmartPropModelInstance : public CBaseToolsModelInstance
{
public:
	// Initialised with the flags; the model follows from its handle.
	CSmartPropModelInstance(ToolResourceHandle_t model, uint32 flags);
	bool IsSmartPropModelInstance() const { return true; }
	// Whether collision models are shown instead of render meshes (the editor's "Show Collision Models").
	bool ShowsCollisionModels() const;
};

struct SmartPropResourceNameHash_t
{
	uint32 operator()(const CResourceNameTyped& name) const;
};
struct SmartPropResourceNameEqual_t
{
	bool operator()(const CResourceNameTyped& a, const CResourceNameTyped& b) const
	{
		return a.GetNameHash() == b.GetNameHash() && a.GetTypeCode() == b.GetTypeCode();
	}
};

// The cache of resource items by typed name (name hash and type); it owns its items.
class CSmartPropResourceItemCache
{
public:
	CSmartPropResourceItemCache() = default;
	~CSmartPropResourceItemCache();
	CSmartPropResourceItemCache(const CSmartPropResourceItemCache&) = delete;
	CSmartPropResourceItemCache& operator=(const CSmartPropResourceItemCache&) = delete;

	CSmartPropResourceItem* Find(const CResourceNameTyped& name) const;
	int Count() const { return m_Items.Count(); }

	CUtlHashMap<CResourceNameTyped, CSmartPropResourceItem*, SmartPropResourceNameHash_t, SmartPropResourceNameEqual_t>
		m_Items;
};

// Deletes every item of the cache and empties it.
void ClearResourceItemCache(CSmartPropResourceItemCache* cache);

class CSmartPropResourceModel : public CSmartPropResourceItem
{
public:
	// The cached item of the name, else a new model item for a model name (null for any other type or an empty
	// name). A model the resource system does not know still gets an item: it has no model and draws nothing.
	static CSmartPropResourceItem* GetOrCreate(CSmartPropResourceItemCache* cache, const CResourceNameTyped& name);

	explicit CSmartPropResourceModel(ToolResourceHandle_t model);
	~CSmartPropResourceModel() override;

	void GetBounds(Vector& mins, Vector& maxs) const override;
	void HitTest(CHitTestContext* results, CMapNode* node, const CMapSmartPropInstance* instance, int32 partIndex,
		const matrix3x4_t& matrix, const CLatticeDeformer* deformer) const override;
	void GatherGeometry(MapGeometryQuery_t* query, int32 flags, const matrix3x4_t& matrix,
		const CLatticeDeformer* deformer, void* a, void* b, void* c, void* d) const override;
	void GatherBakeGeometry(int32 flags, const matrix3x4_t& matrix, const CLatticeDeformer* deformer,
		CUtlVector<Vector>* positions, CUtlVector<Vector>* normals, CUtlVector<int32>* indices) const override;
	uint32 GetVertexCount() const override;
	int32 ApplyVertexData(CMapSmartPropInstance* instance, const SmartPropPart_t& part, int32 mode,
		const Vector4D* values, int32 count) const override;
	void CollectAssetReferences(MapAssetReferenceList_t* references) const override;
	bool UsesResource(ToolResourceHandle_t model) const override { return model == m_hModel.Get(); }
	CBaseToolsModelInstance* GetModelInstance() const override { return m_pModelInstance; }
	ToolResourceHandle_t GetModel() const override { return m_hModel.Get(); }
	void CollectMaterials(const SmartPropPart_t& part, CUtlVector<CUtlString>& out) const override;
	CUtlString RemapMaterial(const SmartPropPart_t& part, const char* material) const override;
	bool GetMaterialTint(const SmartPropPart_t& part, const char* material, Vector& outLinear) const override;
	// Defined with the drawing of smart props: the part's model instance under the context's top transform, or its
	// place in a clutter batch.
	void Render(CToolRenderContext* context, const CMapSmartPropInstance* instance, const SmartPropPart_t& part,
		bool highlighted, SmartPropClutterBatches_t* batches) override;
	// Defined with the build output: one entry per enabled draw call whose material is replaced or tinted.
	void CollectMaterialOverrides(const SmartPropPart_t& part, ModelBuildRecord_t* record) const override;

	// Null when the model is not loaded.
	const CModelAccess* GetModelData() const { return m_pModelInstance ? m_pModelInstance->GetModel() : nullptr; }
	// The material handle a part's draw shows for a remapped name (defined with the drawing): looked up once and
	// held by the item while it lives, since the scene objects drawn with it outlive the draw. Null for a name the
	// material services do not find.
	ResourceHandle_t FindDrawMaterial(const char* name);

private:
	CToolStrongHandle m_hModel;
	CSmartPropModelInstance* m_pModelInstance;
	CUtlVector<ResourceHandle_t> m_DrawMaterials;
};

// One bakeable draw call of a model: the draw calls in model order, none when the model's "prop_data" block sets
// "bakelighting" false.
struct SmartPropBakeDrawCall_t
{
	int32 m_nMesh = 0;
	int32 m_nDrawCall = 0;
	int32 m_nVertexCount = 0;
	const char* m_pMaterial = "";
	ResourceHandle_t m_hMaterial = nullptr;
};
void GetBakeableDrawCalls(const CModelAccess* model, CUtlVector<SmartPropBakeDrawCall_t>& out);
