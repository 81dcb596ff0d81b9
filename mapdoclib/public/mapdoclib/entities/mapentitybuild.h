// The flat forms in which entities reach the world build: one build record per exported entity, one model-instance
// item per modelled entity seen through an instance path, and the per-world registry of procedural placements.
#pragma once

#include <keyvalues3/keyvalues3.h>
#include <mathlib/quaternion.h>
#include <mathlib/vector.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

#include <string>
#include <unordered_map>
#include <unordered_set>

class CMapWorld;
class CGameDataClass;

// One named vector4 field of a stream, cut or zero-padded to the draw call's vertex count.
struct ExtraVertexFieldExport
{
	CUtlString m_Name;
	CUtlVector<Vec4D<float>> m_Values;
};

// The extra vertex data of one (mesh, draw call) of the entity's model, with the material that draw call shows.
struct ExtraVertexStreamExport
{
	int32 m_nMeshIndex = 0;
	int32 m_nDrawCallIndex = 0;
	CUtlString m_MaterialName;
	CUtlVector<ExtraVertexFieldExport> m_Fields;
};

// A draw call whose material the model helper remaps, and the material it shows instead.
struct MaterialRemapExport_t
{
	int32 m_nMeshIndex = 0;
	int32 m_nDrawCallIndex = 0;
	CUtlString m_MaterialName;
	float m_Values[3] = {1.0f, 1.0f, 1.0f};
};

struct CMapEntityBuildRecord
{
	int32 m_nIndex = -1;
	char m_szClassName[260] = {};
	char m_szModelName[260] = {};
	Vector m_vOrigin{};
	QAngle m_Angles{};
	Vector m_vScales{1.0f, 1.0f, 1.0f};
	int32 m_nModelState = 0;
	// Filled by the model helper: its extra vertex streams and the draw calls whose material it remaps.
	CUtlVector<ExtraVertexStreamExport> m_ExtraVertexStreams;
	CUtlVector<MaterialRemapExport_t> m_MaterialRemaps;
	CUtlString m_SkeletonData;
	KeyValues3 m_Keys;
};

struct CMapModelInstanceBuildItem
{
	const void* m_pModel = nullptr;
	const CGameDataClass* m_pClass = nullptr;
	Vector m_vPosition{};
	Quaternion m_Rotation{0.0f, 0.0f, 0.0f, 1.0f};
	float m_flUniformScale = 1.0f;
	Vector m_vScales{1.0f, 1.0f, 1.0f};
	Vector m_vLocalPosition{};
	Quaternion m_LocalRotation{0.0f, 0.0f, 0.0f, 1.0f};
	float m_flLocalUniformScale = 1.0f;
	int32 m_nCount = 1;
};

// Appends one default item; answers its index.
int32 AddDefaultBuildItem(CUtlVector<CMapModelInstanceBuildItem>* items);

struct ProceduralPlacement_t
{
	Vector m_vOrigin{};
	Vector m_vHitNormal{0.0f, 0.0f, 1.0f};
	int32 m_nGeneration = 0;
	int32 m_nNodeId = 0;
};

class CProceduralEntityRegistry
{
public:
	struct Group_t
	{
		CUtlString m_AccessKey;
		CUtlVector<ProceduralPlacement_t> m_Placements;
	};

	explicit CProceduralEntityRegistry(CMapWorld* owner) : m_pOwner(owner) {}

	void AddPlacement(const char* accessKey, const ProceduralPlacement_t& placement);
	bool ContainsNode(int32 nodeId) const;
	Group_t& FindOrAddGroup(const char* accessKey);
	void ClearGroups();
	int32 GetGroupCount() const { return m_Groups.Count(); }
	const Group_t& GetGroup(int32 index) const { return m_Groups[index]; }
	int32 GetGeneration() const { return m_nGeneration; }
	CMapWorld* GetOwner() const { return m_pOwner; }

	// Settings the world reads.
	int32 m_nSettingA = 4;
	int32 m_nSettingB = 4;
	float m_flSettingC = 64.0f;
	float m_flSettingD = 128.0f;
	float m_flSettingE = 1.0f;
	bool m_bFlagA = true;
	bool m_bFlagB = true;

private:
	CMapWorld* m_pOwner;
	CUtlVector<Group_t> m_Groups;
	// Every entity of a world asks before it registers, so both look-ups answer without walking the groups.
	std::unordered_map<std::string, int32> m_GroupOfKey;
	std::unordered_set<int32> m_PlacedNodeIds;
	int32 m_nGeneration = 0;
};
