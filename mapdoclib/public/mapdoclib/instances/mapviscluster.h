// The compiled-visibility view of a document: a vis data node holds one vis cluster node per cluster of a compiled
// map. Clusters draw as tinted volumes, are picked by their boxes, name the clusters visible from them to the
// selection, and the vis data joins two selected clusters with the segments that touch both. Nothing in the document
// fills these nodes: a loader of compiled visibility sizes the table, gives each cluster its data and adds it.
#pragma once

#include <mapdoclib/nodes/mapnode.h>
#include <plinth0/color.h>

class CMapVisData;

// One axis-aligned box of a cluster.
struct VisClusterBox_t
{
	Vector m_vMins;
	Vector m_vMaxs;
};

// Drawable geometry of a cluster: the fill as a triangle list, the outline as a line list (index pairs).
struct VisClusterGeometry_t
{
	CUtlVector<Vector> m_Vertices;
	CUtlVector<uint32> m_Indices;
};

// A line between two points of the compiled visibility (drawn where it joins two selected clusters).
struct VisSegment_t
{
	Vector m_vStart;
	Vector m_vEnd;
};

// How a cluster is drawn in the current selection state.
struct VisClusterDrawStyle_t
{
	Color m_FillColor;
	int32 m_nFillLayer = 0;
	Color m_OutlineColor;
	int32 m_nOutlineLayer = 0;
	int32 m_nOutlineRenderMode = 5;
};

class CMapVisCluster : public CMapNode
{
	DECLARE_MAP_ELEMENT_CLASS(CMapVisCluster, CMapNode)
	static const char* StaticMapClassName() { return "CMapVisCluster"; }
	const char* GetMapClassName() const override { return "CMapVisCluster"; }
	bool IsMapClass(const char* name) const override { return MapClassNameEquals(name, "CMapVisCluster"); }
	// Only the cluster's own class, not its bases.
	bool IsKindOfMapClass(const char* className) const override;
	bool IsKindOfMapClassByName(const char* className) const override;
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }

	void OnConstruction() override;
	void OnDestruction() override;

	// Compiled visibility is loaded from the compiled map, never kept in the map file.
	bool ShouldSaveToFile() const override { return false; }
	// The selection grows a cluster into the clusters visible from it.
	void GetNeighborNodes(CUtlVector<CMapNode*>* out) override;
	// The same clusters for callers of the untyped slot.
	void CollectVisClusterData(CUtlVector<void*>* out, void* context) override;
	void OnSelectionStateChanged(int32 state) override;
	const char* GetDescription() const override;
	void ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local) override;
	void Render(void* callbackContext, CToolRenderContext* context) override;
	void HitTest(CHitTestContext* context) override;

	// The visible clusters in ascending index order (indices without a cluster skipped); empty unless the parent is
	// a vis data node.
	void CollectVisibleClusters(CUtlVector<CMapVisCluster*>* out) const;
	bool IsAnyVisibleClusterSelected() const;
	// False unless the segment meets the bounds; then whether it meets one of the boxes.
	bool SegmentTouchesBoxes(const Vector& start, const Vector& direction) const;

	// The cluster's own colour: a hash of its index spread over 51..204 per channel, the opacity clamped as alpha.
	static Color ComputeClusterColor(int32 clusterIndex, int32 opacity);
	// The opacity setting ("dravik_vis_opacity"; its default while the variable is not registered).
	static int32 GetOpacitySetting();
	VisClusterDrawStyle_t GetDrawStyle(int32 opacity) const;

	// The parent when it is a vis data node, else null.
	CMapVisData* GetVisData() const;

	// Data a loader of compiled visibility gives a cluster.
	int32 GetClusterIndex() const { return m_nClusterIndex; }
	void SetClusterIndex(int32 index) { m_nClusterIndex = index; }
	const Vector& GetBoundsMins() const { return m_vBoundsMins; }
	const Vector& GetBoundsMaxs() const { return m_vBoundsMaxs; }
	void SetBounds(const Vector& mins, const Vector& maxs);
	const CUtlVector<VisClusterBox_t>& GetBoxes() const { return m_Boxes; }
	void AddBox(const Vector& mins, const Vector& maxs);
	bool IsClusterVisible(int32 index) const;
	// Negative indices are ignored.
	void SetClusterVisible(int32 index, bool visible);
	VisClusterGeometry_t& GetFillGeometry() { return m_FillGeometry; }
	VisClusterGeometry_t& GetOutlineGeometry() { return m_OutlineGeometry; }

private:
	void ReleaseGeometry();

	int32 m_nClusterIndex = -1;
	Vector m_vBoundsMins{FLT_MAX, FLT_MAX, FLT_MAX};
	Vector m_vBoundsMaxs{-FLT_MAX, -FLT_MAX, -FLT_MAX};
	CUtlVector<VisClusterBox_t> m_Boxes;
	// Bit n of word n / 32: cluster n is visible from this one.
	CUtlVector<uint32> m_VisibleBits;
	VisClusterGeometry_t m_FillGeometry;
	VisClusterGeometry_t m_OutlineGeometry;
	mutable char m_szDescription[32] = {};
};

class CMapVisData : public CMapNode
{
	DECLARE_MAP_ELEMENT_CLASS(CMapVisData, CMapNode)
	static const char* StaticMapClassName() { return "CMapVisData"; }
	const char* GetMapClassName() const override { return "CMapVisData"; }
	bool IsMapClass(const char* name) const override { return MapClassNameEquals(name, "CMapVisData"); }
	bool IsKindOfMapClass(const char* className) const override;
	bool IsKindOfMapClassByName(const char* className) const override;
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }

	void OnConstruction() override;
	void OnDestruction() override;
	bool ShouldSaveToFile() const override { return false; }
	void OnChildAdded(CMapNode* child) override;
	void OnChildRemoved(CMapNode* child) override;
	const char* GetDescription() const override { return "Compiled Vis Data"; }
	void ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local) override;
	void Render(void* callbackContext, CToolRenderContext* context) override;

	// Null for an index outside the table or a slot without a live cluster.
	CMapVisCluster* GetCluster(int32 index) const;
	int32 GetClusterCount() const { return m_ClusterTable.Count(); }
	// Sizes the table (slots start empty); a loader calls it before it adds the clusters.
	void SetClusterCount(int32 count);
	void SetClusterHighlighted(CMapVisCluster* cluster, bool highlighted);
	bool HasHighlightedClusters() const { return m_Highlighted.Count() > 0; }
	bool IsClusterHighlighted(int32 index) const { return m_Highlighted.Find(index) >= 0; }
	const CUtlVector<VisSegment_t>& GetSegments() const { return m_Segments; }
	void AddSegment(const Vector& start, const Vector& end) { m_Segments.AddToTail(VisSegment_t{start, end}); }
	// The segments drawn for the current selection: those touching both clusters when exactly two are selected.
	void CollectConnectingSegments(CUtlVector<VisSegment_t>* out) const;

private:
	void MarkClustersRenderDirty();

	// Handles, so that a cluster destroyed behind the table's back resolves to nothing.
	CUtlVector<DmElementHandle_t> m_ClusterTable;
	// Indices of the selected clusters (unordered, no repeats).
	CUtlVector<int32> m_Highlighted;
	CUtlVector<VisSegment_t> m_Segments;
};

CMapNode* CreateMapVisCluster(DmFileHandle_t file, const char* name, const char* fileName, int line);
CMapNode* CreateMapVisData(DmFileHandle_t file, const char* name, const char* fileName, int line);
