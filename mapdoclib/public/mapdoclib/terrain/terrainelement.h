// CMapTerrainElement: the base of every node of a terrain's element graph (layers, features, groups). An element has
// no placement of its own; it takes everything spatial from the outermost terrain above it and finds the elements it
// reads from inside its element set (the children of one terrain or group).
#pragma once

#include <mapdoclib/nodes/mapnode.h>
#include <mathlib/vector.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CMapTerrainElement;
class CTerrainInput;
class ITerrainDataSource;
struct TerrainUpdateRecord;

// A terrain-local box (mins, maxs) that an element's update changed.
struct TerrainRegion_t
{
	Vector m_vMins{};
	Vector m_vMaxs{};
};

// The placement of the outermost terrain as last pushed into an element.
struct TerrainTransform
{
	Vector m_vOrigin{0.0f, 0.0f, 0.0f};
	QAngle m_Angles{0.0f, 0.0f, 0.0f};
	Vector m_vScales{1.0f, 1.0f, 1.0f};

	// All nine floats compared exactly, so a NaN never equals anything.
	bool operator==(const TerrainTransform& other) const;
	bool operator!=(const TerrainTransform& other) const { return !(*this == other); }
};

// The elements of one owner (a terrain or a group): its direct children that are terrain elements, in child order.
class ITerrainElementSet
{
public:
	virtual const CMapNode* GetOwnerNode() const = 0;
	virtual CMapNode* GetOwnerNode() = 0;

protected:
	~ITerrainElementSet() = default;
};

// A work item of the update pass; no element kind creates any yet.
class ITerrainElementUpdateJob
{
public:
	virtual ~ITerrainElementUpdateJob() = default;
	virtual void Execute() = 0;
};

class CMapTerrainElement : public CMapNode
{
	// Not DECLARE_MAP_CLASS: by map class an element is a kind of its own bases down to CMapTerrainElement only.
	DECLARE_MAP_ELEMENT_CLASS(CMapTerrainElement, CMapNode)
	static const char* StaticMapClassName() { return "CMapTerrainElement"; }
	const char* GetMapClassName() const override { return "CMapTerrainElement"; }
	bool IsMapClass(const char* name) const override { return MapClassNameEquals(name, "CMapTerrainElement"); }
	bool IsKindOfMapClass(const char* name) const override { return MapClassNameEquals(name, "CMapTerrainElement"); }

	static const CMapClassInfo& GetClassInfo();
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);
	static void GetAttributeTable_CMapTerrainElement(CUtlVector<IBaseToolAttr*>* out);

	// Graph protocol -----------------------------------------------------------------------------------------------
	virtual ITerrainElementSet* GetChildElementSet() { return nullptr; }
	virtual ITerrainElementSet* GetInnerElementSet() { return nullptr; }
	virtual ITerrainElementSet* GetNestedElementSet() { return nullptr; }
	virtual void SetTypeParameter(const char* /*value*/) {}
	virtual void CreateUpdateJobs(const CUtlVector<TerrainUpdateRecord*>* /*sourceRecords*/,
		CUtlVector<ITerrainElementUpdateJob*>* /*out*/)
	{
	}
	virtual void PerformUpdate(const CUtlVector<ITerrainElementUpdateJob*>* /*finishedJobs*/,
		const CUtlVector<TerrainUpdateRecord*>* /*sourceRecords*/, CUtlVector<TerrainRegion_t>* /*outRegions*/)
	{
	}
	virtual void OnUpdateFinished(const CUtlVector<TerrainRegion_t>* /*regions*/) {}
	virtual void GetInputs(CUtlVector<CTerrainInput*>* /*out*/) {}
	virtual void OnInputChanged(CTerrainInput* /*input*/) {}
	virtual bool HasOutputs() { return false; }
	virtual void GetOutputNames(CUtlVector<const char*>* /*out*/) {}
	virtual ITerrainDataSource* FindOutput(const char* /*name*/) { return nullptr; }
	virtual const char* GetDisplayName();
	virtual void OnTerrainTransformChanged(const TerrainTransform& /*transform*/) {}

	// Map-node overrides: an element is a placeless graph node ---------------------------------------------------
	void OnConstruction() override;
	void OnDestruction() override;
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* className) const override;
	void SetOrigin(const Vector& origin) override;
	void SetAngles(const QAngle& angles) override;
	void SetScales(const Vector& scales) override;
	void DoTransform(const VMatrix& m, int32 flags) override;
	int32 GetTransformCapabilities(bool severalNodes) const override;
	void GetLocalMatrix(matrix3x4_t& out) const override;
	void GetInverseLocalMatrix(matrix3x4_t& out) const override;
	void GetLocalMatrixScaled(matrix3x4_t& out) const override;
	void GetInverseLocalMatrixScaled(matrix3x4_t& out) const override;
	void SetParent(CMapNode* newParent) override;
	void OnAddedToWorld(CMapWorld* world) override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	void PostLoadFromFile() override;
	bool HidesBaseNodeAttributes() const override { return true; }
	// Terrain keeps its placement in its own data: a transformation baseline leaves it (and what lies below) out.
	bool CanRecordTransformBaseline() const override { return false; }
	void OnSelectionStateChanged(int32 state) override;
	const char* GetDescription() const override;
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;

	// Own operations ------------------------------------------------------------------------------------------------
	bool NeedsUpdate() const { return m_bNeedsUpdate; }
	void SetNeedsUpdate(bool needs) { m_bNeedsUpdate = needs; }
	const char* GetElementDisplayName() const { return m_DisplayName.Get() ? m_DisplayName.Get() : ""; }
	void SetDisplayName(const char* name);
	const Vec2D<float>& GetGraphPosition() const { return m_vGraphPosition; }
	void SetGraphPosition(const Vec2D<float>& position) { m_vGraphPosition = position; }
	const TerrainTransform& GetCachedTerrainTransform() const { return m_CachedTransform; }
	void GetTerrainTransform(TerrainTransform* out) const;
	void SetTerrainTransform(const TerrainTransform& transform);

private:
	// The element's class descriptor's display name, or "".
	const char* GetClassDisplayName() const;
	void RefreshTerrainTransform();

	bool m_bNeedsUpdate = false;
	TerrainTransform m_CachedTransform;
	// The text GetDescription hands out.
	mutable CUtlString m_DescriptionText;

public:
	Vec2D<float> m_vGraphPosition{0.0f, 0.0f};
	CUtlString m_DisplayName;
};

// The base of the feature kinds (detail objects, grass, ground).
class CMapTerrainFeature : public CMapTerrainElement
{
	DECLARE_MAP_CLASS(CMapTerrainFeature, CMapTerrainElement)

	static const CMapClassInfo& GetClassInfo();
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }

	// Asked when the document collapses procedural content: true removes the feature (its output is kept as plain
	// content by the feature itself).
	virtual bool CollapseFeature() { return false; }
};

// The outermost terrain above the node (never the node itself), or null.
CMapNode* FindOutermostTerrain(const CMapNode* node);
// The set the element belongs to: the first terrain above it, or the first element above it that scopes its children.
ITerrainElementSet* GetContainingElementSet(const CMapTerrainElement* element);
// Appends the set's elements in child order; recursive listings put each nested set right after its element.
void CollectTerrainElements(ITerrainElementSet* set, CUtlVector<CMapTerrainElement*>* out, bool recursive);
// A source that leaves the set or comes back to it changes what its consumers read though their wiring stays: every
// input of the set's elements that names the source by node id is handed to its owner as a changed input.
void NotifyConsumersOfSource(ITerrainElementSet* set, const CMapNode* source);
// The largest grid, block or tile count a terrain element accepts along one side.
constexpr int32 kMaxTerrainGridCount = 16384;
// ceil(extent / step), saturated to 0 .. INT32_MAX; a NaN, an infinite step or a non-positive step gives 0.
int32 TerrainCountFromExtent(float extent, float step);

// Links the terrain classes' element factories and class descriptors into any program that makes a document.
void LinkTerrainNodeClasses();
// Replaces out with the element's inputs.
void CollectInputs(CMapTerrainElement* element, CUtlVector<CTerrainInput*>* out);
