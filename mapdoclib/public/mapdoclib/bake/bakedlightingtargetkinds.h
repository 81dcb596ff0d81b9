// The seven kinds of baked-lighting targets, in the order of the kind table: every node no other kind takes, mesh
// nodes (static overlays excepted), static props with a model helper, static overlays, light-probe volumes, smart
// props and volumetric-fog volumes. The kinds hold no state.
#pragma once

#include <mapdoclib/bake/bakedlightingtarget.h>

// The whole interface, which every kind defines for itself; in their declarations the kinds differ only in whether
// their vertices come from geometry the node generates.
#define DECLARE_BAKED_LIGHTING_TARGET_KIND(generatedGeometry)                                                          \
public:                                                                                                                \
	bool IsTargetNode(CMapNode* node) const override;                                                                  \
	void GetDescription(const CBakedLightingTarget& target, CUtlString* out) const override;                           \
	int32 GetBakeType(const CBakedLightingTarget& target) const override;                                              \
	void GetVertexPositions(const CBakedLightingTarget& target, CUtlVector<Vector>* positions) const override;         \
	void GetVertexPositionsAndNormals(const CBakedLightingTarget& target, CUtlVector<Vector>* positions,               \
		CUtlVector<Vector>* normals) const override;                                                                   \
	bool SetBakedLighting(const CBakedLightingTarget& target, int32 count, const Vector4D* lighting,                   \
		const Vector* vectors) const override;                                                                         \
	bool SetInstanceBakedLighting(const CBakedLightingTarget& target, int32 count, const Vector4D* lighting,           \
		const Vector* vectors, const Vector* secondVectors) const override;                                            \
	void ClearBakedLighting(const CBakedLightingTarget& target) const override;                                        \
	bool HasGeneratedGeometry() const override { return generatedGeometry; }

class CBakedLightingTargetInvalid final : public IBakedLightingOperations
{
	DECLARE_BAKED_LIGHTING_TARGET_KIND(false)
};

// A "CMapMesh" node that is not a "CMapStaticOverlay": one lighting value per face vertex, in face-vertex record
// order, kept in the mesh's "PerVertexLighting" stream or in the mesh's per-instance streams.
class CBakedLightingTargetMesh final : public IBakedLightingOperations
{
	DECLARE_BAKED_LIGHTING_TARGET_KIND(false)
};

// A "prop_static" entity: the lit draws of the model its model helper shows take the lighting in draw order, as
// extra vertex data of the entity or as per-instance override streams of the helper.
class CBakedLightingTargetModel final : public IBakedLightingOperations
{
	DECLARE_BAKED_LIGHTING_TARGET_KIND(false)
	// Removes "position", "normal" and (unless keepLighting) "PerVertexLighting" of every lit draw from the
	// placement's override data and from the entity's extra vertex data.
	virtual void ClearModelOverrideStreams(const CBakedLightingTarget& target, bool keepLighting) const;
};

// A "CMapStaticOverlay": the projected surface of the overlay under the target's instance path.
class CBakedLightingTargetStaticOverlay final : public IBakedLightingOperations
{
	DECLARE_BAKED_LIGHTING_TARGET_KIND(true)
};

// A light-probe volume entity baked from lighting (not from a cubemap): a bake of its own kind, no vertices.
class CBakedLightingTargetLightProbe final : public IBakedLightingOperations
{
	DECLARE_BAKED_LIGHTING_TARGET_KIND(false)
};

// A "CMapSmartProp": the parts its evaluation placed for the target's instance path.
class CBakedLightingTargetSmartProp final : public IBakedLightingOperations
{
	DECLARE_BAKED_LIGHTING_TARGET_KIND(true)
};

// A volumetric-fog volume entity: indirect lighting of the fog, no vertices.
class CBakedLightingTargetFogIndirect final : public IBakedLightingOperations
{
	DECLARE_BAKED_LIGHTING_TARGET_KIND(false)
};
