// The tool detail-prop manager: the detail props (grass, pebbles) that surfaces with detail-prop materials scatter,
// one set per instance of a document node, keyed by the node's id path. Props are placed from the node's geometry
// and random seed; the manager keeps the instances and hands them to a build collector.
#pragma once

#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class CToolRenderableWorld;

// Told when the detail-prop type data is reloaded.
class IDetailPropReloadListener
{
public:
	virtual void OnDetailPropsReloaded() = 0;

protected:
	~IDetailPropReloadListener() = default;
};

// One triangle of a node's detail-prop surfaces: three corners and the detail-prop type of its material.
struct DetailPropSurfaceTriangle_t
{
	Vector m_vCorners[3];
	int32 m_nPropType = 0;
};

// The geometry a node hands over: its triangles in node space.
struct DetailPropGeometry_t
{
	CUtlVector<DetailPropSurfaceTriangle_t> m_Triangles;
};

// One placed prop.
struct DetailPropPlacement_t
{
	Vector m_vPosition;
	int32 m_nPropType = 0;
};

// What CollectInstances hands out.
class IDetailPropCollector
{
public:
	virtual void AddDetailProps(const int32* idPath, int32 idCount, const CUtlVector<DetailPropPlacement_t>& props) = 0;

protected:
	~IDetailPropCollector() = default;
};

class CDetailPropManager
{
public:
	CDetailPropManager(CToolRenderableWorld* world, IDetailPropReloadListener* listener);
	~CDetailPropManager();
	CDetailPropManager(const CDetailPropManager&) = delete;
	CDetailPropManager& operator=(const CDetailPropManager&) = delete;

	void SetEnabled(bool enabled) { m_bEnabled = enabled; }
	bool IsEnabled() const { return m_bEnabled; }
	// Props per square unit of one prop type (0 leaves the type out); types without a density place none.
	void SetPropTypeDensity(int32 propType, float density);

	// Places the props of one instance from geometry, seed and transform; removes the instance when none results.
	void UpdateInstance(const int32* idPath, int32 idCount, int32 seed, const matrix3x4_t& transform,
		const DetailPropGeometry_t& geometry);
	// Moves the props of an instance to a new transform (kept geometry); false when the instance does not exist.
	bool UpdateInstanceTransform(const int32* idPath, int32 idCount, const matrix3x4_t& transform);
	bool RemoveInstance(const int32* idPath, int32 idCount);
	void RemoveAllInstances();
	// Tells the listener the type data was reloaded.
	void ReloadPropTypes();

	int32 GetInstanceCount() const { return m_Instances.Count(); }
	// The props of an instance in world space, or null.
	const CUtlVector<DetailPropPlacement_t>* FindInstanceProps(const int32* idPath, int32 idCount) const;
	int32 GetInstanceUpdateCount(const int32* idPath, int32 idCount) const;
	void CollectInstances(IDetailPropCollector* collector) const;
	CToolRenderableWorld* GetRenderableWorld() const { return m_pWorld; }

private:
	struct Instance_t
	{
		CUtlVector<int32> m_IdPath;
		matrix3x4_t m_Transform;
		// Node-space positions; m_Props holds them placed by the transform.
		CUtlVector<DetailPropPlacement_t> m_LocalProps;
		CUtlVector<DetailPropPlacement_t> m_Props;
		int32 m_nUpdates = 0;
	};
	int32 FindInstance(const int32* idPath, int32 idCount) const;
	static void PlaceProps(Instance_t& instance);

	CToolRenderableWorld* m_pWorld;
	IDetailPropReloadListener* m_pListener;
	bool m_bEnabled = true;
	CUtlVector<float> m_Densities;
	CUtlVector<Instance_t*> m_Instances;
};
