// Build output of smart-prop parts: a part of an entity class that is not a static prop becomes an entity table; a
// part with a model becomes a model build record, with the static-prop keys when its class is a static prop or
// unknown to the game data; parts with a model instance also become child build records.
#pragma once

#include <mathlib/transform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CGameDataClass;
class CLatticeDeformer;
class CMapNode;
class CMapSmartProp;
class CMapSmartPropInstance;
class CSmartPropResourceItem;
class GameData;
class KeyValues3;
struct ChildBuildRecord_t;
struct ModelBuildRecord_t;
struct SmartPropPart_t;

// The node attributes the build output writes, as the node holds them.
struct SmartPropBuildSettings_t
{
	int32 m_nAlpha = 255;
	float m_flCullDistance = 0.0f;
	float m_flFadeStartDistance = -1.0f;
	CUtlString m_LightingOriginName;
	uint8 m_nDisableShadows = 0;
	int32 m_nBakedLightingMode = -1;
	int32 m_nLightmapScaleBias = 0;
	bool m_bBakeLightingDoubleSided = false;
	bool m_bEmissiveLightingEnabled = true;
	float m_flEmissiveLightingBoost = 1.0f;
	int32 m_nCollisionMode = -1;
	bool m_bIsVisOccluder = false;
	bool m_bRenderToCubeMaps = true;
	bool m_bDisabledInLowQuality = false;
	bool m_bBakeToWorld = false;
	bool m_bDisableMerging = false;
	bool m_bRenderWithDynamic = false;
};

// A part placed in the world: its transform (scale 1) and its per-axis scale, and the deformer it is placed with.
struct SmartPropPlacedPart_t
{
	CTransform m_Transform;
	Vector m_vScale{1.0f, 1.0f, 1.0f};
	const CLatticeDeformer* m_pDeformer = nullptr;
};

// A member of the part's keys, found by its token (letter case does not matter); null when absent.
const KeyValues3* FindSmartPropPartKey(const SmartPropPart_t& part, const char* name);
// The part's entity class in the game data, or null (also for a null game data).
const CGameDataClass* FindSmartPropPartClass(const GameData* gameData, const SmartPropPart_t& part);
// Whether a part is a model of the model resource type.
bool IsSmartPropModelPart(const SmartPropPart_t& part);

// The entity table of one part, appended to outArray as an element with member "values"; false (nothing appended)
// for a part without "entityKeys", of a class missing from the game data, or of a static-prop class. parentName
// may be null; idNode names the node whose unique id the table carries (none when null).
bool AppendSmartPropPartEntityTable(const GameData* gameData, const SmartPropPart_t& part,
	const SmartPropPlacedPart_t& placed, const SmartPropBuildSettings_t& settings, const char* parentName,
	const CMapNode* idNode, KeyValues3& outArray);
// Fills a new record of a model part (index, names, placement, "model" and, for static props and unknown classes,
// the static-prop keys); the streams and material overrides are the caller's.
void FillSmartPropModelBuildRecord(const GameData* gameData, const SmartPropPart_t& part,
	const SmartPropPlacedPart_t& placed, const SmartPropBuildSettings_t& settings, ModelBuildRecord_t& record);

// The target name of the nearest entity above the node when its class is a solid class; "" otherwise (also when a
// world lies between).
const char* FindSmartPropParentName(const CMapNode* node);

// The build output of one instance, its parts placed through the instance's path with the node's attributes and
// the active game configuration. Entity tables need no loaded parts; model and child records need every part
// loaded (nothing otherwise).
void CollectSmartPropEntityKeyValues(const CMapSmartPropInstance& instance, KeyValues3& outArray);
// One new record per model part (the caller owns them), their index their place in records; parts, when given,
// receives the part of each record.
void CollectSmartPropModelKeyValues(const CMapSmartPropInstance& instance, CUtlVector<ModelBuildRecord_t*>& records,
	CUtlVector<const SmartPropPart_t*>* parts);
void CollectSmartPropChildBuildData(const CMapSmartPropInstance& instance, CUtlVector<ChildBuildRecord_t>& out);
