// CMapPath and CMapPathNode: a path entity whose path-node children, in child order, are the control points of a
// curve. Nodes carry in and out tangents with tangent types; the path carries the interpolation type, a closed-loop
// switch and the particle snapshot spacing. The curve, the node order and the tube mesh live beside them.
#pragma once

#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/paths/pathnodeorderkey.h>
#include <mathlib/pathcurve.h>
#include <toolutils2/tooleventdispatcher.h>

class CMapPath;
class CNamedDataStreamSet;
struct PathControlCache_t;
class CPathCurve;
class CToolRenderContext;
class KeyValues;

enum PathInterpolationType_t : int32
{
	PATH_INTERPOLATION_TYPE_LINEAR = 0,
	PATH_INTERPOLATION_TYPE_SPLINE = 1,
	PATH_INTERPOLATION_TYPE_BEZIER = 2,
};

// Spaces of the control points: path space (the inverse of the path's local matrix) or world space.
enum PathSpace_t : int32
{
	PATH_SPACE_PATH = 0,
	PATH_SPACE_WORLD = 1,
};

// Sampling modes of the path: a spacing in units between samples, or an arc-length tolerance in percent.
enum PathSampleMode_t : int32
{
	PATH_SAMPLE_SPACING = 0,
	PATH_SAMPLE_TOLERANCE = 1,
};

// Sent when a path put its nodes back into key order (after an undo left them out of order).
struct EventMapNodeChildrenReordered_t
{
	DECLARE_TOOL_EVENT(EventMapNodeChildrenReordered_t)
	CMapNode* m_pNode = nullptr;
};

// No path is sampled into more points than this; a finer spacing is widened (with a warning naming the path).
inline constexpr int kMaxPathSamplePoints = 1 << 20;

class CMapPathNode : public CMapEntity
{
	DECLARE_MAP_ELEMENT_CLASS(CMapPathNode, CMapEntity)
	static const char* StaticMapClassName() { return "CMapPathNode"; }
	static const char* ToolAttrClassName() { return "CMapPathNode"; }
	const char* GetMapClassName() const override { return "CMapPathNode"; }
	bool IsMapClass(const char* name) const override { return MapClassNameEquals(name, "CMapPathNode"); }
	bool IsKindOfMapClass(const char* className) const override;
	bool IsKindOfMapClassByName(const char* className) const override;
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	const CMapClassInfo* GetMapClassInfoForDisplay() const override { return &GetClassInfo(); }

	void OnConstruction() override;
	IToolAttr_Table* GetClassToolAttrTable() override;
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;
	static void GetAttributeTable_CMapPathNode(CUtlVector<IBaseToolAttr*>* out);

	// The parent when it is a path; null otherwise.
	CMapPath* GetParentPath() const;

	// Order ---------------------------------------------------------------------------------------------------------
	const CPathNodeOrderKey& GetOrderKey() const { return m_OrderKey; }
	// Only stores the key: the caller adds the node afterwards so that the insert index sees it.
	void SetOrderKey(const CPathNodeOrderKey& key);

	// Tangents ------------------------------------------------------------------------------------------------------
	// side 0 in, 1 out (others change nothing). The stored vector is normalized for type 2, kept for type 3 and zero
	// otherwise; mirror gives the other side the same type and the negated vector.
	void SetTangent(int32 side, int32 type, const Vector& vector, bool mirror);
	const Vector& GetInTangent() const { return m_vInTangent; }
	const Vector& GetOutTangent() const { return m_vOutTangent; }
	int32 GetInTangentType() const { return m_nInTangentType; }
	int32 GetOutTangentType() const { return m_nOutTangentType; }
	// Attribute setters: the vectors are stored as given; a type change re-derives the stored tangent from the
	// current effective one (only the type is stored while the node loads).
	void SetInTangentVector(const Vector& v) { m_vInTangent = v; }
	void SetOutTangentVector(const Vector& v) { m_vOutTangent = v; }
	void SetInTangentType(int32 type) { SetTangentType(0, type); }
	void SetOutTangentType(int32 type) { SetTangentType(1, type); }
	// Whether the tangent types show: only under a piecewise Bezier path (or without a path parent).
	bool AreTangentTypesHidden() const;

	// Curve ---------------------------------------------------------------------------------------------------------
	// The effective tangent of a side from the path type, the node's tangent type and its neighbours.
	Vector EvaluateTangent(int32 side) const;
	// The same with the neighbours given (null where there is none).
	Vector EvaluateTangentBetween(int32 side, const CMapPathNode* prev, const CMapPathNode* next) const;
	// The same under a path of the given interpolation type (-1: the node is on no path).
	Vector EvaluateTangentForPathType(int32 side, int32 pathType, const CMapPathNode* prev,
		const CMapPathNode* next) const;
	// Length from this node to the next (the closing segment of a closed loop counts); 0 without one.
	float CalcSegmentLength() const;

	// Overrides -----------------------------------------------------------------------------------------------------
	void SetOrigin(const Vector& origin) override;
	void DoTransform(const VMatrix& m, int32 flags) override;
	bool IsPathNode() const override { return true; }
	bool IsLassoSelectable() const override;
	void PostClone(CMapNode* clone, CMapNode* parentClone, MapNodeCloneMap_t* cloneMap) override;
	// The key of a clone of this node about to join the same path: between this node and the neighbour it moved
	// towards along offset (after this node for a zero offset).
	CPathNodeOrderKey MakeCloneKey(const Vector& offset) const;
	void CopyFrom(CMapNode* other, int32 flags) override;
	void OnSelectionStateChanged(int32 state) override;
	const char* GetDescription() const override;
	// "color_tint", opaque white without it. Final: the path's export reads a node's keys in one walk and counts on
	// this reading of the colour.
	void GetRenderColor(Color* out) const final;
	float GetDefaultDisplaySize() const override { return 64.0f; }
	void MarkRenderDirty(uint32 flags) override;
	void ApplyKeyValueEffects(const char* key, const char* value) override;
	void OnUndoRestored() override;
	// Asks for the tangent handles helper ("pathTangents") where the node's tangent types count.
	void RebuildHelpers(bool flags) override;
	// The path draws its nodes.
	void Render(CToolRenderContext* /*context*/) override {}
	// The node's marker (fill and outline) and its pick sphere, as its path draws it.
	void DrawNode(CToolRenderContext* context);
	// DrawNode with the answer of the parent path's IsAnyPathNodeSelected given.
	void DrawNodeOfPath(CToolRenderContext* context, bool anyNodeOfPathSelected);

	// Compile export: after the entity keys, under a path, the path's id path, the node's index and its two
	// effective tangents in node space.
	bool WriteKeyValues(KeyValues* block) override;

	static CMapPathNode* CreateNode(DmFileHandle_t file, const char* name, const char* creatingFile,
		int32 creatingLine);

private:
	void SetTangentType(int32 side, int32 type);
	void NotifyPathOfChange();

	CPathNodeOrderKey m_OrderKey;
	Vector m_vInTangent{0.0f, 0.0f, 0.0f};
	Vector m_vOutTangent{0.0f, 0.0f, 0.0f};
	int32 m_nInTangentType = BEZIER_PATH_TANGENT_LINEAR;
	int32 m_nOutTangentType = BEZIER_PATH_TANGENT_LINEAR;
	mutable CUtlString m_NodeDescription;
};

class CMapPath : public CMapEntity
{
	DECLARE_MAP_ELEMENT_CLASS(CMapPath, CMapEntity)
	static const char* StaticMapClassName() { return "CMapPath"; }
	static const char* ToolAttrClassName() { return "CMapPath"; }
	const char* GetMapClassName() const override { return "CMapPath"; }
	bool IsMapClass(const char* name) const override { return MapClassNameEquals(name, "CMapPath"); }
	bool IsKindOfMapClass(const char* className) const override;
	bool IsKindOfMapClassByName(const char* className) const override;
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	const CMapClassInfo* GetMapClassInfoForDisplay() const override { return &GetClassInfo(); }

	void OnConstruction() override;
	IToolAttr_Table* GetClassToolAttrTable() override;
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;
	static void GetAttributeTable_CMapPath(CUtlVector<IBaseToolAttr*>* out);

	static CMapPath* CreateNode(DmFileHandle_t file, const char* name, const char* creatingFile, int32 creatingLine);
	~CMapPath() override;

	// Settings ------------------------------------------------------------------------------------------------------
	int32 GetInterpolationType() const { return m_InterpolationType; }
	void SetInterpolationType(int32 type);
	bool IsClosedLoop() const { return m_bClosedLoop; }
	void SetClosedLoop(bool closed);
	float GetParticleSnapshotSpacing() const { return m_flParticleSnapshotSpacing; }
	void SetParticleSnapshotSpacing(float spacing);
	// Whether the class honours a closed loop ("supports_loop"); false without a class.
	bool SupportsLoop() const;
	// The closed loop as it takes effect: set, supported and more than one node.
	bool IsEffectivelyClosed(int nodeCount) const;

	// Nodes ---------------------------------------------------------------------------------------------------------
	void GetPathNodes(CUtlVector<CMapPathNode*>* out) const;
	int GetPathNodeIndex(const CMapPathNode* node) const;
	// GetPathNodes from the list kept since the children last changed: the compile asks once per node of the path.
	void GetKeptPathNodes(CUtlVector<CMapPathNode*>* out) const;
	// A node's index in the kept list (-1 when it is no path node of this path), the list's length, its first and
	// last node and the node's neighbours without wrap-around, from an index kept beside the list: the compile asks
	// this of every node, so it must not list or search the path.
	int FindKeptPathNode(const CMapPathNode* node, int* count, CMapPathNode** first, CMapPathNode** last,
		CMapPathNode** prev, CMapPathNode** next) const;
	CMapPathNode* GetNextPathNode(const CMapPathNode* node, bool wrap) const;
	CMapPathNode* GetPreviousPathNode(const CMapPathNode* node, bool wrap) const;
	// A new node after the last, copying the template when given; null without a document.
	virtual CMapPathNode* CreatePathNode(CMapPathNode* templateNode);
	// Moves the path origin to the first node, then invalidates the path.
	virtual void OnPathNodeChanged(CMapPathNode* node);
	// Document and render state at once; helpers and the description on the next frame update (once).
	virtual void InvalidatePath();
	bool IsFrameUpdateQueued() const { return m_bFrameUpdateQueued; }
	// The key "static_collision" above 0 and "radius" above 0.
	virtual bool HasStaticCollision() const;
	virtual bool AlwaysHitTest() const;

	// Curve ---------------------------------------------------------------------------------------------------------
	void GetControlPoints(int32 space, CUtlVector<PathCurvePoint_t>* out, CUtlVector<CMapPathNode*>* nodes) const;
	// Samples the curve in path space; outputs other than points are optional. With fewer than two control points
	// only the segment starts and nodes are emptied.
	void SamplePath(int32 mode, float step, CUtlVector<Vector>* points, CUtlVector<Vector>* colors,
		CUtlVector<float>* radiusScales, CUtlVector<float>* parameters, CUtlVector<int>* segmentStarts,
		CUtlVector<CMapPathNode*>* nodes) const;
	// The most points SamplePath gives this path: kMaxPathSamplePoints, less where every sample becomes more.
	virtual int GetMaxSamplePoints() const { return kMaxPathSamplePoints; }
	// False (and the curve cleared) with fewer than two control points.
	bool BuildPathCurve(int32 space, CPathCurve* curve) const;
	// The sum of the node segment lengths.
	float CalcPathLength() const;
	void AddContentBounds(BoundingBox_t& world, BoundingBox_t& local) const;

	// Overrides -----------------------------------------------------------------------------------------------------
	bool IsPath() const override { return true; }
	bool IsLassoSelectable() const override { return AlwaysHitTest(); }
	bool AcceptsChild(const CMapNode* /*child*/) const override { return false; }
	int32 GetChildInsertIndex(CMapNode* child) override;
	int32 FrameUpdateNode() override;
	void OnChildAdded(CMapNode* child) override;
	void OnChildRemoved(CMapNode* child) override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	void PostLoadFromFile() override;
	const char* GetDescription() const override;
	void SetClassName(const char* name, bool skipHelpers) override;
	void ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local) override { AddContentBounds(world, local); }
	void OnUndoRestored() override;
	// The path draws its own curve, so no fallback box shows for it.
	bool WantsFallbackBox() const override { return false; }
	// The path or any of its nodes.
	bool IsSelectedForHitTest() override;
	// Puts the path nodes back into key order when any adjacent pair is equal or out of order; true when it did.
	bool SortPathNodesByKey();
	// Drops what the path knows of its nodes' largest key: a node's key changed, or the children changed without the
	// child hooks.
	void ForgetNodeKeyBound() { m_nNodeKeyBoundChildCount = -1; }

	// Compile export -------------------------------------------------------------------------------------------------
	// After the entity keys: the control points, node names, colours, radius scales, the loop switch and the keys the
	// node class asks for; false (nothing written) when the entity writes nothing.
	bool WriteKeyValues(KeyValues* block) override;
	// The samples at the particle snapshot spacing as "position", "color" and "radius"; true when something was
	// exported (by a helper or by the path).
	virtual bool ExportVertexData(CNamedDataStreamSet* out);
	// When a particle preview keeps a snapshot of the path's samples, exports them again into it and tells the
	// document; nothing otherwise.
	void RefreshExportedVertexData();
	// Build mode 1 with static collision: the collision tube as a binary DMX mesh in one builder record.
	bool ConvertMeshForBuilder(uint32 kind, int32 keepLocalSpace, void* records) override;
	// 4 (a triangle mesh) with static collision, 0 otherwise.
	int32 GetPhysicsType() const override;
	// The six-sided collision tube in path space (normals optional); empty lists with fewer than two nodes.
	virtual void BuildCollisionMesh(CUtlVector<int32>* indices, CUtlVector<Vector>* positions,
		CUtlVector<Vector>* normals) const;

	// Drawing --------------------------------------------------------------------------------------------------------
	void Render(CToolRenderContext* context) override;
	// The collision tube as a half-transparent triangle list (a pick shape in a picking context).
	void DrawCollisionMesh(CToolRenderContext* context);
	// Every segment (and the closing one of a loop); drawn only when asked for lines or picking, or when the path or a
	// node is selected.
	void DrawSegments(CToolRenderContext* context, bool lines, bool highlight, bool picking);
	// The curve from a to b: its outline and line, its pick tube and its highlight.
	static void DrawSegment(CToolRenderContext* context, CMapPath* path, CMapPathNode* a, CMapPathNode* b, bool lines,
		bool highlight, bool picking, bool anyNodeSelected);
	// DrawSegment with the Bezier points of the segment given.
	static void DrawSegmentCurve(CToolRenderContext* context, CMapPath* path, CMapPathNode* a, CMapPathNode* b,
		const Vector controls[4], bool lines, bool highlight, bool picking, bool anyNodeSelected);
	// The node markers when the path or a node is selected or helpers show; true when they were drawn.
	bool DrawNodes(CToolRenderContext* context);
	bool IsAnyPathNodeSelected() const { return AnyPathNodeSelected(); }

private:
	// The class metadata string of key ("" without a class or key).
	const char* GetClassMetadataString(const char* key) const;
	bool GetClassMetadataBool(const char* key) const;
	bool AnyPathNodeSelected() const;
	// Gives every path-node child the class of "path_node_class".
	void ApplyPathNodeClass(CMapPathNode* node) const;
	// The kept node list holds (m_nControlCacheLock taken by the caller); keeps it when it does not (lock not taken).
	bool IsNodeListKept() const;
	void KeepNodeList() const;
	// The path-space control points kept from their last computation, when nothing they were computed from changed
	// since; false otherwise (out untouched).
	bool ReuseControlPoints(CUtlVector<PathCurvePoint_t>* out, CUtlVector<CMapPathNode*>* nodesOut) const;
	// Keeps the path-space control points of the nodes (the path nodes, without the closing repeat) for reuse.
	void KeepControlPoints(const CUtlVector<CMapPathNode*>& nodes, bool closed, const matrix3x4_t& toPath,
		const CUtlVector<PathCurvePoint_t>& points) const;

	int32 m_InterpolationType = PATH_INTERPOLATION_TYPE_SPLINE;
	bool m_bClosedLoop = false;
	float m_flParticleSnapshotSpacing = 16.0f;
	bool m_bFrameUpdateQueued = false;
	// Guards m_pControlCache: exports on several threads may read one path.
	mutable uint8 m_nControlCacheLock = 0;
	mutable CUtlString m_PathDescription;
	// The last path-space control points with what they were computed from (null until the first computation).
	mutable PathControlCache_t* m_pControlCache = nullptr;
	// No path-node child has a key above this while the child count is m_nNodeKeyBoundChildCount (-1: not known),
	// so that a node added in key order, as the map conversion adds them, goes to the end without a scan of every
	// child.
	CPathNodeOrderKey m_NodeKeyBound;
	int32 m_nNodeKeyBoundChildCount = -1;
};

// Creation as the map conversion and the class infos call it: a new element of the type in the file, with the
// creation site recorded; null when the data model cannot make one. The node is in no document yet.
CMapPathNode* CreateMapPathNode(DmFileHandle_t file, const char* name, const char* creatingFile, int32 creatingLine);
CMapPath* CreateMapPath(DmFileHandle_t file, const char* name, const char* creatingFile, int32 creatingLine);

// Inserts count zero-filled records before index, moving the tail up.
void InsertControlPoints(CUtlVector<PathCurvePoint_t>& points, int index, int count);
