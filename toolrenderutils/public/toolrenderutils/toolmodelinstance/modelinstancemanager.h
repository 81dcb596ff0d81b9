// The process-wide registry of tool model instances: every initialised instance by pointer, the animating ones in a
// list, and the reload handling that refreshes instances whose materials or model were loaded again. Only the main
// thread changes it.
#pragma once

#include <toolrenderutils/toolservices.h>

#include <plinth0/utlhashmap.h>
#include <plinth0/utlvector.h>

class CBaseToolsModelInstance;

// One record of a reload broadcast (32 bytes): the resource, its type (the extension's characters in the low bytes)
// and the kind of change (2: reloaded).
struct ToolResourceReload_t
{
	uint8 m_Reserved[8] = {};
	ToolResourceHandle_t m_hResource = nullptr;
	uint64 m_nType = 0;
	int32 m_nKind = 0;
};
static_assert(sizeof(ToolResourceReload_t) == 32, "reload records are 32 bytes");

// The resource type of an extension of up to eight characters: its bytes from the lowest.
constexpr uint64 MakeToolResourceType(const char* extension)
{
	uint64 type = 0;
	for (int i = 0; i < 8 && extension[i]; ++i)
		type |= uint64(uint8(extension[i])) << (8 * i);
	return type;
}
constexpr int32 kToolResourceReloaded = 2;

class CModelInstanceManager final : public IToolsResourceListener
{
public:
	static CModelInstanceManager& Get();

	// A change notice of the resource system as reload records: the handle found by name, the type from the name's
	// extension.
	void OnResourcesChanged(const ToolResourceChange_t* changes, int32 count) override;
	// Records of kind 2 only: any material among them refreshes the scene-object materials of every instance once;
	// then every instance of a reloaded model is rebuilt, its animation reset, and told.
	void OnResourcesReloaded(const ToolResourceReload_t* records, int32 count);

	void AddInstance(CBaseToolsModelInstance* instance);
	// Leaves both lists (the animating list's last entry takes the removed one's place).
	void RemoveInstance(CBaseToolsModelInstance* instance);
	bool IsRegistered(const CBaseToolsModelInstance* instance) const;
	int32 GetInstanceCount() const { return m_AllInstances.Count(); }
	// No duplicates.
	void AddAnimatingInstance(CBaseToolsModelInstance* instance);
	void RemoveAnimatingInstance(CBaseToolsModelInstance* instance);
	const CUtlVector<CBaseToolsModelInstance*>& GetAnimatingInstances() const { return m_AnimatingInstances; }

private:
	CModelInstanceManager() = default;

	CUtlVector<CBaseToolsModelInstance*> m_AnimatingInstances;
	// Bucketed by the integer hash of the pointer's low 32 bits.
	CUtlHashMap<CBaseToolsModelInstance*, int32> m_AllInstances;
};

// The process-wide per-frame tick of every instance. Its switch starts off and nothing turns it on, so the call
// changes nothing.
void UpdateAllInstances(float frameTime, bool advance);
