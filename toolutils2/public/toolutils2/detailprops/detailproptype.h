// Detail-prop types: which small models a material layer scatters over a surface, how densely, and how each one is
// chosen, oriented, offset, scaled, faded and shadowed. The records of "scripts/detail_prop_types.zdata", one type
// per member of its root table, with their KeyValues3 load and save routines and class defaults tables.
#pragma once

#include <keyvalues3/resourcename.h>
#include <mathlib/qangle.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CKV3TransferLoadContext;
class CKV3TransferSaveContext;
struct KV3TransferScope;

// The material group (skin) of a model: a text held like a CUtlString.
using CModelMaterialGroupName = CUtlString;

// One model of a type. Loading does not clamp; the placement derives clamped rules from these values.
class CDetailPropModel
{
public:
	// The class defaults table: a default model in stored form, built on first use (thread-safe), kept for the
	// program's life; null when its building save failed.
	static const KV3TransferScope* GetKV3ClassDefaults();

	CDetailPropModel() = default;

	CResourceNameTyped m_ModelName; // a "zmdl" resource; empty when unset or invalid
	CModelMaterialGroupName m_MaterialGroup;
	float m_flWeight = 1.0f;
	float m_flStartFadeSize = 0.02f;
	float m_flEndFadeSize = 0.0125f;
	float m_flOrientToSurface = 1.0f;
	float m_flMinSurfaceSlope = 0.0f; // degrees
	float m_flMaxSurfaceSlope = 180.0f;
	float m_flRandomVerticalOffsetMin = 0.0f;
	float m_flRandomVerticalOffsetMax = 0.0f;
	QAngle m_vRandomRotationMin{0.0f, 0.0f, 0.0f};
	QAngle m_vRandomRotationMax{0.0f, 360.0f, 0.0f};
	float m_flRandomScaleMin = 1.0f;
	float m_flRandomScaleMax = 1.0f;
	float m_flBlendWeightMinScale = 1.0f;
	float m_flBlendWeightMin = 0.25f;
	float m_flBlendWeightMax = 1.0f;
	float m_flBlendWeightFullDenstity = 0.75f;
	bool m_bCastStaticShadows = false;
};

class CDetailPropType
{
public:
	static const KV3TransferScope* GetKV3ClassDefaults();

	CDetailPropType() = default;

	float m_flDensity = 1.0f; // placement points per square foot (144 square units)
	CUtlVector<CDetailPropModel> m_Models;
};

// Loads m_flDensity and m_Models from the context's current value; failures go to the context.
void LoadDetailPropType(CKV3TransferLoadContext* context, CDetailPropType* record);
// KV3OwnClassDefaultsMarker for defaults stands for the CDetailPropModel class defaults table.
void LoadDetailPropModel(CDetailPropModel* record, CKV3TransferLoadContext* context, const KV3TransferScope* defaults);
// The list member of the current value: one model per array element, none when the member is not an array.
void LoadDetailPropModelList(CKV3TransferLoadContext* context, const char* memberName,
	const KV3TransferScope* defaults, CUtlVector<CDetailPropModel>& list);

// Writes the 19 members into the context's current table.
void SaveDetailPropModel(const CDetailPropModel* record, CKV3TransferSaveContext* context);
void SaveDetailPropModelList(const char* memberName, const CUtlVector<CDetailPropModel>& list,
	CKV3TransferSaveContext* context);
// Density and model list; only the class defaults table saves a whole type.
void SaveDetailPropType(const CDetailPropType* record, CKV3TransferSaveContext* context);

// Element operations of a CUtlVector of CDetailPropModel (codes of ToolRecordListOps: an index or count outside the
// list answers -1 and changes nothing).
int64 DetailPropModelListOps(int32 operation, void* list, int32 a, int32 b);
