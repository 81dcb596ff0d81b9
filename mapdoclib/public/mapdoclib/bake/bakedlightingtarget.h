// Baked-lighting targets: how the document hands stored per-vertex lighting to a node, or asks a node for the
// vertices a bake must light. A target is a plain record (the node, the instance path it is seen through and the
// index of its kind); the kinds are stateless objects of one fixed table, one per sort of node that takes part.
#pragma once

#include <mapdoclib/nodes/mapinstancepath.h>
#include <mathlib/vector.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CMapNode;
struct matrix3x4_t;
class IBakedLightingOperations;

// What a bake makes of a target.
enum BakedLightingBakeType_t : int32
{
	BAKED_LIGHTING_NO_BAKE = 0,
	BAKED_LIGHTING_PER_VERTEX = 1,
	BAKED_LIGHTING_PROBE_VOLUME = 2,
	BAKED_LIGHTING_FOG_INDIRECT = 3,
};

// Index of a kind in the kind table (the value a target stores).
enum BakedLightingTargetKind_t : int32
{
	BAKED_LIGHTING_TARGET_INVALID = 0,
	BAKED_LIGHTING_TARGET_MESH = 1,
	BAKED_LIGHTING_TARGET_MODEL = 2,
	BAKED_LIGHTING_TARGET_STATIC_OVERLAY = 3,
	BAKED_LIGHTING_TARGET_LIGHT_PROBE = 4,
	BAKED_LIGHTING_TARGET_SMART_PROP = 5,
	BAKED_LIGHTING_TARGET_FOG_INDIRECT = 6,
	BAKED_LIGHTING_TARGET_KIND_COUNT = 7,
};

// Bits of GetTargetTransform.
enum BakedLightingTransformFlags_t : int32
{
	BAKED_LIGHTING_TRANSFORM_LOCAL = 0x1,
	BAKED_LIGHTING_TRANSFORM_INSTANCE = 0x2,
};

class CBakedLightingTarget
{
public:
	CBakedLightingTarget() = default;

	// Empties the id path, takes the path and the node, and stores the first kind of the table (after the invalid
	// one) that takes the node; 0 when none does or the node is null. True when a real kind was found.
	bool Init(CMapNode* node, const CMapInstancePath& path);

	// Forward to the kind's operation of the same name. Lighting is count entries of four floats; vectors (and
	// second vectors) are count entries each or null.
	bool SetInstanceBakedLighting(int32 count, const Vector4D* lighting, const Vector* vectors,
		const Vector* secondVectors) const;
	bool SetBakedLighting(int32 count, const Vector4D* lighting, const Vector* vectors) const;

	CMapNode* GetNode() const { return m_pNode; }
	const CMapInstancePath& GetInstancePath() const { return m_InstancePath; }
	int32 GetKind() const { return m_nKind; }
	const IBakedLightingOperations& GetOperations() const;
	// Printed by the descriptions; Init leaves it empty, whoever names the placement fills it.
	CUtlVector<int32>& GetIdPath() { return m_IdPath; }
	const CUtlVector<int32>& GetIdPath() const { return m_IdPath; }

	// Identity, times the node's scaled local matrix with BAKED_LIGHTING_TRANSFORM_LOCAL, times the instance path's
	// transform with BAKED_LIGHTING_TRANSFORM_INSTANCE.
	void GetTargetTransform(int32 flags, matrix3x4_t* out) const;
	// Points and directions carried by the instance path's transform; either list may be null; nothing without a
	// node.
	void TransformToInstanceSpace(CUtlVector<Vector>* positions, CUtlVector<Vector>* normals) const;
	// The node's id path through the target's instance path (empty without a node).
	void BuildNodeIdPath(CMapNodeIdPath* out) const;

private:
	CUtlVector<int32> m_IdPath;
	CMapInstancePath m_InstancePath;
	int32 m_nKind = BAKED_LIGHTING_TARGET_INVALID;
	CMapNode* m_pNode = nullptr;
};

// One kind of target. Every operation first checks that the target's node is one the kind takes and otherwise
// answers false, 0 or nothing.
class IBakedLightingOperations
{
public:
	virtual bool IsTargetNode(CMapNode* node) const = 0;
	virtual void GetDescription(const CBakedLightingTarget& target, CUtlString* out) const = 0;
	virtual int32 GetBakeType(const CBakedLightingTarget& target) const = 0;
	// Appends the target's vertex positions in world space.
	virtual void GetVertexPositions(const CBakedLightingTarget& target, CUtlVector<Vector>* positions) const = 0;
	// Replaces both lists by the target's positions and normals in world space.
	virtual void GetVertexPositionsAndNormals(const CBakedLightingTarget& target, CUtlVector<Vector>* positions,
		CUtlVector<Vector>* normals) const = 0;
	// Stored on the node itself.
	virtual bool SetBakedLighting(const CBakedLightingTarget& target, int32 count, const Vector4D* lighting,
		const Vector* vectors) const = 0;
	// Stored for the target's instance path.
	virtual bool SetInstanceBakedLighting(const CBakedLightingTarget& target, int32 count, const Vector4D* lighting,
		const Vector* vectors, const Vector* secondVectors) const = 0;
	virtual void ClearBakedLighting(const CBakedLightingTarget& target) const = 0;
	// Whether the kind's vertices come from geometry the node generates (fixed per kind).
	virtual bool HasGeneratedGeometry() const = 0;

protected:
	~IBakedLightingOperations() = default;
};

// The kind of an index of the table; the invalid kind for an index outside it.
const IBakedLightingOperations& GetBakedLightingOperations(int32 kind);
// The id path printed as the ids separated by "." (nothing for an empty path).
void FormatBakedLightingIdPath(const CUtlVector<int32>& ids, CUtlString* out);
// The per-vertex baked-lighting setting of the active game configuration.
bool GameUsesBakedLightingPerVertex();
