// What a map node hands to the map builder for models it places: one model build record per placed model (the
// builder writes it as a static model or beside an entity), and one child build record per model instance whose
// geometry the builder gathers for the node.
#pragma once

#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/smartprop/smartpropvertexstreams.h>
#include <mathlib/latticedeformer.h>
#include <mathlib/qangle.h>
#include <mathlib/transform.h>
#include <mathlib/vector.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CBaseToolsModelInstance;
class CGameDataClass;

// Texts of a record are cut to the field less its terminator.
constexpr int MODEL_BUILD_NAME_LENGTH = 260;

// A draw call whose material or tint differs from the model's own.
struct ModelBuildMaterialOverride_t
{
	int32 m_nMeshIndex = 0;
	int32 m_nDrawCall = 0;
	// Empty when the model's material stays.
	CUtlString m_MaterialName;
	// Linear colour; (1, 1, 1) means no tint.
	Vector m_vTint{1.0f, 1.0f, 1.0f};
};

struct ModelBuildRecord_t
{
	// The record's position in the caller's list.
	int32 m_nIndex = -1;
	char m_szClassName[MODEL_BUILD_NAME_LENGTH] = {};
	char m_szModelName[MODEL_BUILD_NAME_LENGTH] = {};
	Vector m_vOrigin{0.0f, 0.0f, 0.0f};
	QAngle m_Angles{0.0f, 0.0f, 0.0f};
	Vector m_vScales{1.0f, 1.0f, 1.0f};
	CUtlVector<ModelDrawCallStreams_t> m_DrawCallStreams;
	CUtlVector<ModelBuildMaterialOverride_t> m_MaterialOverrides;
	KeyValues3 m_Keys{KV3_TYPE_TABLE};
	// The builder deforms the model's vertices through this lattice when it is set.
	bool m_bHasDeformation = false;
	CLatticeDeformer m_Deformation;

	void SetClassName(const char* name);
	void SetModelName(const char* name);
};

struct ChildBuildRecord_t
{
	CBaseToolsModelInstance* m_pModelInstance = nullptr;
	// Null when the class is not in the game data.
	const CGameDataClass* m_pClass = nullptr;
	// World position and rotation (scale 1; the scale is m_vScale).
	CTransform m_Transform;
	Vector m_vScale{1.0f, 1.0f, 1.0f};
	bool m_bHasDeformer = false;
	CLatticeDeformer m_Deformer;
};
