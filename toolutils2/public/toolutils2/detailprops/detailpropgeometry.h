// What the detail-prop manager hands to the placement and gets back: a material group of triangles with the types
// its material names, and per model of those types the placed instances.
#pragma once

#include <keyvalues3/resourcehandle.h>
#include <mathlib/quaternion.h>
#include <mathlib/vector.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CDetailPropType;

// The attributes of one triangle corner (eleven floats).
struct DetailPropCornerAttributes_t
{
	float m_flLayers[4] = {}; // the material layer values the placement weighs its models with
	float m_flUnused[4] = {}; // carried, not read by the placement
	Vector2D m_vTexCoord;
	float m_flPlacementScalar = 0.0f;
};
static_assert(sizeof(DetailPropCornerAttributes_t) == 11 * sizeof(float), "corner attribute record layout");

// A type the material names, with the material layer (0 to 3) that names it.
struct DetailPropTypeLayer_t
{
	const CDetailPropType* m_pType = nullptr;
	int32 m_nLayer = 0;
	const char* m_pszName = nullptr; // the type's name, for messages; may be null
};

// The triangles of one object that share one material that names detail-prop types.
struct DetailPropGeometryGroup_t
{
	ResourceHandle_t m_hMaterial = nullptr; // not counted by the group
	CUtlVector<DetailPropTypeLayer_t> m_Types;
	CUtlVector<Vector> m_Positions;                              // three corners per triangle, object space
	CUtlVector<DetailPropCornerAttributes_t> m_CornerAttributes; // parallel to m_Positions
};

// One placed prop.
struct DetailPropInstance_t
{
	Vector m_vOrigin; // object space in a point list, world space in the world-build output
	float m_flScale = 1.0f;
	float m_Rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f}; // quaternion x, y, z, w
	uint32 m_nWord = 0xFFFFFFFFu;                   // carried to the renderer unchanged

	Quaternion GetRotation() const { return Quaternion(m_Rotation[0], m_Rotation[1], m_Rotation[2], m_Rotation[3]); }
	void SetRotation(const Quaternion& q)
	{
		m_Rotation[0] = q.x;
		m_Rotation[1] = q.y;
		m_Rotation[2] = q.z;
		m_Rotation[3] = q.w;
	}
};
static_assert(sizeof(DetailPropInstance_t) == 9 * sizeof(float), "instance record layout");

// The instances of one model of one type of a group, with the model entry's drawing values.
struct DetailPropModelPoints_t
{
	CUtlString m_ModelName;
	CUtlString m_MaterialGroup;
	float m_flStartFadeSize = 0.0f;
	float m_flEndFadeSize = 0.0f;
	bool m_bCastStaticShadows = false;
	CUtlVector<DetailPropInstance_t> m_Instances;
};
