// The pending group configuration of an instance (what its owner sets) and its application.
#include <toolrenderutils/toolmodelinstance/basetoolsmodelinstance.h>

#include <toolrenderutils/toolmodelinstance/modelpreviewattachedmodels.h>

#include <cstring>

namespace
{
// Both corners start at the origin and the transform is the identity, so the bounds come out in
// the instance's own space and remain a zero box if ComputeBounds writes nothing.
void RecomputeBoundsFromZero(CBaseToolsModelInstance& instance, Vector& mins, Vector& maxs)
{
	mins = Vector(0.0f, 0.0f, 0.0f);
	maxs = Vector(0.0f, 0.0f, 0.0f);
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	instance.ComputeBounds(identity, mins, maxs);
}
} // namespace

uint32 CBaseToolsModelInstance::ApplyGroupConfig(const CModelState& config)
{
	// Assign reports which parts differ; an equal configuration returns 0 here without dirtying
	// the instance.
	const uint32 bits = m_PendingGroupConfig.Assign(config);
	if (!bits)
		return 0;
	m_bGroupConfigDirty = true;
	OnInstanceChanged();
	if ((bits & MODEL_STATE_CHANGED_CONFIG) && !HasFlags(TOOL_MODEL_INSTANCE_NO_ATTACHED_MODEL_SETS))
	{
		m_AttachedModelSets.ReapplyAll();
		m_bGroupConfigDirty = true;
		OnInstanceChanged();
		RecomputeBoundsFromZero(*this, m_vBoundsMin, m_vBoundsMax);
		OnInstanceChanged();
	}
	if (bits & MODEL_STATE_CHANGED_BODY_GROUPS)
	{
		RecomputeBoundsFromZero(*this, m_vBoundsMin, m_vBoundsMax);
		// Bit 1 makes the next UpdateRaytraceData rebuild even without a deformation, unlike a
		// value of 2 alone.
		if (!HasFlags(TOOL_MODEL_INSTANCE_NO_RAYTRACE_DATA))
			m_nRaytraceDataDirty |= 1;
		OnInstanceChanged();
	}
	return bits;
}

uint32 CBaseToolsModelInstance::SetBodyGroupChoices(const CUtlVector<BodyGroupChoice_t>& choices)
{
	// The change is made on a copy, so the other settings carry over and ApplyGroupConfig can
	// still compare it with the pending configuration.
	CModelState config;
	config.Assign(m_PendingGroupConfig);
	config.m_BodyGroupChoices.RemoveAll();
	for (const BodyGroupChoice_t& choice : choices)
		config.m_BodyGroupChoices.AddToTail(choice);
	return ApplyGroupConfig(config);
}

uint32 CBaseToolsModelInstance::SetMaterialGroup(const char* name)
{
	CModelState config;
	config.Assign(m_PendingGroupConfig);
	config.m_sMaterialGroup = name ? name : "";
	config.m_nMaterialGroupToken = CUtlStringToken(name);
	return ApplyGroupConfig(config);
}

void CBaseToolsModelInstance::SetTintColor(const uint8 color[4])
{
	uint32 word = 0;
	// The bytes keep their memory order: on a little-endian machine {255, 128, 0, 255} becomes
	// 0xFF0080FF, with color[0] in the low byte.
	std::memcpy(&word, color, sizeof(word));
	if (m_PendingGroupConfig.SetStateWord(word))
	{
		m_bGroupConfigDirty = true;
		OnInstanceChanged();
	}
}
