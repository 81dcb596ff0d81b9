// The detail-prop manager of a document: for every object (one appearance of a node, keyed by its node-id path)
// whose materials name detail-prop types it keeps the props placed on it in object space, places them again when
// the object's geometry changes, moves them with the object when only its transform changes, draws them as tiled
// clutter scene objects and hands them, in world space, to the world build.
#pragma once

#include <mathlib/matrix3x4.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlintstring.h>
#include <plinth0/utlvector.h>
#include <toolrenderutils/toolmaterials.h>
#include <toolrenderutils/toolrenderable.h>
#include <toolrenderutils/toolrendercallbacks.h>
#include <toolrenderutils/toolservices.h>
#include <toolutils2/detailprops/detailpropgeometry.h>
#include <toolutils2/detailprops/materialsampler.h>

class CDetailPropTypeZData;
class CSceneObject;
class ISceneWorld;
class IThreadPool;
struct DetailPropModelInstanceSet_t;
struct DetailPropModelInstanceSetKey_t;

// The node-id path of an object.
using DetailPropObjectKey_t = CUtlIntString<int32, 6>;

// What the manager asks of the object manager that holds it.
class IDetailPropManagerOwner
{
public:
	// Marks every tracked node dirty and asks for the next frame, so that all objects are placed anew.
	virtual void InvalidateAll() = 0;

protected:
	~IDetailPropManagerOwner() = default;
};

// True when one of the material's four layer attributes is a non-empty text; false for a null handle or one
// without a loaded material. The type file is not asked.
bool MaterialHasDetailProps(ResourceHandle_t material);

// The models of one update, loaded and held until the request is released.
class CDetailPropModelRequest
{
public:
	// The paths asked for, each distinct model once, in the order first met.
	const CUtlVector<CUtlString>& GetPaths() const { return m_Paths; }
	void Release()
	{
		m_Models.RemoveAll();
		m_Paths.RemoveAll();
	}

private:
	friend class CDetailPropManager;
	CUtlVector<CUtlString> m_Paths;
	CUtlVector<CToolStrongHandle> m_Models;
};

// The most instances one object keeps, as many as one surface may hold placement points.
inline constexpr int64 kMaxDetailPropObjectInstances = 16777216;

// One object's props.
class CDetailPropObject
{
public:
	CDetailPropObject();

	// Places the props of the groups anew (the seed is the node's random seed). pool: the placement's thread pool
	// (null: the process pool). The object keeps at most maxInstances instances: a group whose instances would take
	// it past that keeps its point lists but no instances, so that dense types over many materials cannot grow one
	// object without bound.
	void ComputePoints(int32 seed, CMaterialSampler* sampler, const CUtlVector<DetailPropGeometryGroup_t>& groups,
		IThreadPool* pool, int64 maxInstances = kMaxDetailPropObjectInstances);

	DetailPropObjectKey_t m_Key;
	matrix3x4_t m_Transform; // object to world
	// One per point list, same order; empty where no model resource was found.
	CUtlVector<CToolStrongHandle> m_ModelHandles;
	// What the placement produced, in object space.
	CUtlVector<DetailPropModelPoints_t> m_PointLists;
	// The materials of the groups, in group order, to recognise their reloads.
	CUtlVector<CMaterialHandle> m_Materials;
};

class CDetailPropManager final : public IToolRenderCallbacks, public IToolsResourceListener
{
public:
	// Binds its renderable to the document's renderable world (may be null: nothing is drawn) in the main views and,
	// with an owner, listens to the resource system for reloads. The type file is taken when its process-wide handle
	// is loaded.
	CDetailPropManager(CToolRenderableWorld* world, IDetailPropManagerOwner* owner);
	~CDetailPropManager();
	CDetailPropManager(const CDetailPropManager&) = delete;
	CDetailPropManager& operator=(const CDetailPropManager&) = delete;

	// triangleMaterials: one material per triangle; corners and attributes: three per triangle, object space.
	void UpdateObject(const DetailPropObjectKey_t& key, int32 seed, const matrix3x4_t& transform,
		const CUtlVector<ResourceHandle_t>& triangleMaterials, const CUtlVector<Vector>& corners,
		const CUtlVector<DetailPropCornerAttributes_t>& attributes);
	// Only the transform of an existing object changes; its props stay as placed.
	void UpdateObjectTransform(const DetailPropObjectKey_t& key, const matrix3x4_t& transform);
	void RemoveObject(const DetailPropObjectKey_t& key);
	void RemoveAllObjects();
	void SetEnabled(bool enabled);
	// Every placed instance of every object in world space, one entry per model name, material group, fade sizes
	// and shadow flag.
	void CollectDetailProps(CUtlVector<DetailPropModelPoints_t>& out) const;

	// The steps of an update, in the order UpdateObject runs them.
	// Triangles grouped by material, one group per material that names a known type, in the slot order of the
	// map of materials (not the order of first appearance); triangles keep their order inside a group.
	void GroupGeometryByMaterial(const CUtlVector<ResourceHandle_t>& triangleMaterials,
		const CUtlVector<Vector>& corners, const CUtlVector<DetailPropCornerAttributes_t>& attributes,
		CUtlVector<DetailPropGeometryGroup_t>& out) const;
	// The known types the material's layers name, in layer order, once per naming layer.
	void GetMaterialDetailPropTypes(ResourceHandle_t material, CUtlVector<DetailPropTypeLayer_t>& out) const;
	// One blocking request ("DetailProps:LoadModels") for the models of the groups' types, each distinct once.
	void LoadDetailPropModels(const CUtlVector<DetailPropGeometryGroup_t>& groups,
		CDetailPropModelRequest& request) const;

	// Drawing: the instances of all objects merged into sets (one per model, material-group token and fade
	// sizes), each set tiled, one clutter scene object per set with instances in the scene world.
	void BuildModelInstanceSets(CUtlVector<DetailPropModelInstanceSet_t>& sets,
		CUtlVector<DetailPropModelInstanceSetKey_t>& keys) const;
	void BuildSceneObjects(ISceneWorld* world, CUtlVector<CSceneObject*>& out) const;
	// The scene objects of a fresh build, each in a container of the context; nothing while picking (detail props
	// are never picked).
	void Render(CToolRenderContext* context) override;

	// The two steps that bring the drawing back after a model reload: the renderable updater came round while the
	// drawing was hidden, then the next time update shows it again.
	void AdvanceReloadState();
	void FinishReloadState();
	void RenderHidden(ISceneWorld* sceneWorld) override;
	void OnTimeUpdate(double time) override;
	int32 GetReloadState() const { return m_nReloadState; }

	// Reload notices of the resource system: materials and the type file in use place every object anew (through
	// the owner), a model in use hides the drawing until the renderable updater has come round.
	void OnResourcesChanged(const ToolResourceChange_t* changes, int32 count) override;

	// The thread pool of the placement and tile jobs (null: the process pool).
	void SetThreadPool(IThreadPool* pool) { m_pPool = pool; }

	int32 GetObjectCount() const { return m_Objects.Count(); }
	// Null when there is none.
	const CDetailPropObject* FindObject(const DetailPropObjectKey_t& key) const;
	// Every object in the slot order of the object map.
	template <class F>
	void ForEachObject(F&& visit) const
	{
		for (int i = m_Objects.FirstIndex(); m_Objects.IsValidIndex(i); i = m_Objects.NextIndex(i))
			visit(*m_Objects.Element(i));
	}
	const CDetailPropTypeZData& GetTypes() const { return *m_pTypes; }

	const CToolRenderable& GetRenderable() const { return m_Renderable; }
	bool IsDrawingVisible() const { return m_Renderable.IsVisible(); }
	bool HasTimeUpdates() const { return (m_Renderable.GetFlags() & CToolRenderable::FLAG_TIME_UPDATES) != 0; }

private:
	struct KeyHash_t
	{
		uint32 operator()(const DetailPropObjectKey_t& key) const { return key.Hash(); }
	};
	void DeleteAllObjects();
	void MarkDrawingDirty();

	IDetailPropManagerOwner* m_pOwner;
	CUtlHashMap<DetailPropObjectKey_t, CDetailPropObject*, KeyHash_t> m_Objects;
	CDetailPropTypeZData* m_pTypes;
	CMaterialSampler m_Sampler;
	// 0 idle; 1 a model in use was reloaded and the drawing hidden; 2 the renderable updater came round once since.
	int32 m_nReloadState = 0;
	IThreadPool* m_pPool = nullptr;
	CToolRenderable m_Renderable;
};
