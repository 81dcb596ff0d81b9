// CMapTransform: a map node whose placement carries its subtree along. Every setter of origin, angles and scales goes
// through one routine that applies the node's scale mode, moves, turns and scales the descendants by the same change,
// tells the node's helpers and posts one "transformed" update.
#pragma once

#include <mapdoclib/nodes/mapnode.h>
#include <mathlib/transform.h>

struct TransformOperation_t;

// An operation applied to nodes in the pivot's frame: the delta's translation and rotation (its scale is taken as
// 1), then the per-axis scale times the uniform factor.
struct MapTransformOp_t
{
	CTransform m_Pivot;
	CTransform m_Delta;
	Vector m_vScale{1.0f, 1.0f, 1.0f};
	float m_flUniform = 1.0f;

	bool HasScale() const
	{
		return m_vScale.x != 1.0f || m_vScale.y != 1.0f || m_vScale.z != 1.0f || m_flUniform != 1.0f;
	}
};

// What a transform node does to one descendant when it moves.
enum MapChildTransformMode_t : int32
{
	MAP_CHILD_TRANSFORM_NONE = 0,
	MAP_CHILD_TRANSFORM_FULL = 1,
	// Follows the node's displacement without being scaled itself.
	MAP_CHILD_TRANSFORM_RIGID = 2,
};

// Which placement components changed (helpers are told of these, in this order).
enum MapTransformChange_t : int32
{
	MAP_TRANSFORM_CHANGED_ORIGIN = 1,
	MAP_TRANSFORM_CHANGED_ANGLES = 2,
	MAP_TRANSFORM_CHANGED_SCALES = 4,
};

class CMapTransform : public CMapNode
{
	// Not DECLARE_MAP_CLASS: the kind-of tests of the transform family stop at "CMapTransform" (derived classes
	// using DECLARE_MAP_CLASS add their own names on top).
	DECLARE_MAP_ELEMENT_CLASS(CMapTransform, CMapNode)
	static const char* StaticMapClassName() { return "CMapTransform"; }
	const char* GetMapClassName() const override { return "CMapTransform"; }
	bool IsMapClass(const char* name) const override { return MapClassNameEquals(name, "CMapTransform"); }
	bool IsKindOfMapClass(const char* name) const override { return MapClassNameEquals(name, "CMapTransform"); }

	static const CMapClassInfo& GetClassInfo();
	// The class-info create function: an element of this type in the file, with the creation site recorded.
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);

	// Added operations -------------------------------------------------------------------------------------------------
	// Whether moving the node moves its descendants (the smart-prop node answers from its document state).
	virtual bool ShouldTransformChildren() const { return true; }
	// MapChildTransformMode_t for one descendant; deformers answer per descendant.
	virtual int32 GetChildTransformMode(const CMapNode* /*descendant*/) const { return MAP_CHILD_TRANSFORM_FULL; }

	// The one routine behind every setter; answers the scale mode (callers ignore it).
	int32 SetTransformComponents(const Vector& origin, const QAngle& angles, const Vector& scales);
	void SetOriginAndAngles(const Vector& origin, const QAngle& angles);
	// Origin = position, angles of the orientation, the uniform scale on all three axes.
	void SetFromTransform(const CTransform& transform);
	// Carries an operation the node has just undergone (its placement before it given) over to its subtree.
	void TransformDescendants(const CTransform& nodeBefore, const MapTransformOp_t& op);
	// The node's placement as a transform: origin, scale 1, quaternion of its angles.
	CTransform GetCurrentTransform() const;

	// Overrides of CMapNode -------------------------------------------------------------------------------------------
	void OnConstruction() override;
	void OnDestruction() override;
	void SetOrigin(const Vector& origin) override;
	void SetAngles(const QAngle& angles) override;
	void SetScales(const Vector& scales) override;
	// The matrix's translation and rotation; any scale in it and the flags are not used.
	void DoTransform(const VMatrix& m, int32 flags) override;
	void DoTransformOperation(const MapTransformRequest_t& request) override;
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsKindOfMapClassByName(const char* name) const override;
	int32 GetTransformCapabilities(bool severalNodes) const override;
	int32 GetScaleMode() const override { return 2; }
	// The uniform-scale attribute shows only in scale mode 1, the per-axis scales only in mode 2.
	bool HidesUniformScale() const override { return GetScaleMode() != 1; }
	bool HidesScales() const override { return GetScaleMode() != 2; }
	void RestoreTransformationBaseline(ITransformationBaseline* baseline) override;

protected:
	// The operation of a tool record (pivot frame, axis and angle, scale).
	static MapTransformOp_t OperationFromRecord(const TransformOperation_t& record);
	// Applies op to the node itself, then to its subtree when it carries children along.
	void ApplyOperationToSelfAndDescendants(const MapTransformOp_t& op);
};

// The scale mode of a node applied to requested scales: as given (2), x on all axes (1), else (1, 1, 1).
Vector ApplyScaleMode(int32 scaleMode, const Vector& requested);
// Applies an operation to one node without touching its children: placement in the pivot's frame, scales by the
// node's scale mode; a change tells the node's helpers and posts a "transformed" update.
void ApplyTransformOpToNode(const MapTransformOp_t& op, CMapNode* target);
// The rigid variant of op for descendants of a node at nodeBefore: follows the node's displacement unscaled.
MapTransformOp_t MakeRigidTransformOp(const CTransform& nodeBefore, const MapTransformOp_t& op);
