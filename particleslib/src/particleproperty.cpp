/*
 * Holds the particle effects of one owner as rows, each pairing an effect with the control point
 * entries that place it. Create looks up a definition, then reuses a fitting row or makes a new
 * effect, and the control point methods change a row's entries. ApplyEntry does the actual
 * placing, both right after a change and again whenever ApplyControlPoints is called. Each effect
 * points back to its holder and carries a holder reference, so the two must be changed together.
 * Row indices shift when a row is removed and should not be kept.
 */
#include <particleslib/particleproperty.h>

#include <particleslib/newparticleeffect.h>
#include <particleslib/particlemgr.h>
#include <particleslib/particlenamedvalues.h>
#include <plinth0/strtools_text.h>

#include <atomic>
#include <cfloat>
#include <cstdint>

namespace
{
// One slot per message, shared by all objects, so a mistake repeated on every frame is logged once
// and does not flood the log.
enum OnceReport_t
{
	ONCE_ADD_RANGE,
	ONCE_ADD_OVERFLOW,
	ONCE_SET_EFFECT,
	ONCE_SET_ROW,
	ONCE_SET_RANGE,
	ONCE_SET_OVERFLOW,
	ONCE_COUNT,
};
std::atomic<bool> s_Reported[ONCE_COUNT];

bool FirstTime(OnceReport_t report)
{
	// The exchange lets only one thread see the old false, even when several report at once.
	return !s_Reported[report].exchange(true);
}

bool IsFollowType(int32 type)
{
	return type == PATTACH_CUSTOMORIGIN_FOLLOW || type == PATTACH_POINT_FOLLOW;
}

// Callers treat these types as following only if the entity is not the viewer's own.
bool IsOwnerBoundType(int32 type)
{
	switch (type)
	{
	case PATTACH_EYES_FOLLOW:
	case PATTACH_OVERHEAD_FOLLOW:
	case PATTACH_ROOTBONE_FOLLOW:
	case PATTACH_RENDERORIGIN_FOLLOW:
	case PATTACH_CENTER_FOLLOW:
	case PATTACH_HEALTHBAR:
		return true;
	default:
		return false;
	}
}

// Numbers above 63 name no control point. Entries keep theirs in 16 bits, so a number those cannot hold is out of
// range as well: kept, it would wrap onto the control point its low bits name.
bool IsOutOfRange(int32 controlPoint)
{
	// Other negative numbers pass: -1 is accepted, while -65535 would be stored as 1 and is
	// refused.
	return controlPoint > 63 || controlPoint < INT16_MIN;
}

float32 DistanceSquared(const float32 a[3], const float32 b[3])
{
	float32 d = 0.0f;
	for (int k = 0; k < 3; ++k)
		d += (a[k] - b[k]) * (a[k] - b[k]);
	return d;
}
} // namespace

void ResetParticlePropertyOnceReports()
{
	for (auto& flag : s_Reported)
		flag.store(false);
}

CParticleProperty::CParticleProperty(CParticleMgr* manager, IParticlePropertyHost* host, void* owner,
	const float32 ownerOrigin[3])
	: m_pManager(manager), m_pHost(host), m_pOwner(owner)
{
	// Without an origin the owner counts as standing at zero.
	for (int k = 0; k < 3; ++k)
		m_vOwnerOrigin[k] = ownerOrigin ? ownerOrigin[k] : 0.0f;
}

CParticleProperty::~CParticleProperty()
{
	std::lock_guard<std::recursive_mutex> lock(GetParticleEffectLock());
	// Runs from the back because erasing a row moves only the rows behind it, which have been
	// visited already.
	for (int32 i = int32(m_Rows.size()) - 1; i >= 0; --i)
	{
		CNewParticleEffect* effect = m_Rows[size_t(i)].m_pEffect;
		IParticleCollection* collection = effect ? effect->GetCollection() : nullptr;
		if (!effect)
			continue;
		if (collection && collection->State().m_flStopTime[0] >= collection->State().m_flStopTime[1])
		{
			effect->StopEmission(false, true, false, false);
			effect->m_pOwner = nullptr;
			// Cleared before the reference is released, so an effect that goes away at that point
			// no longer leads back to this object.
			effect->m_pHolder = nullptr;
			effect->ReleaseHolderReference();
			m_Rows.erase(m_Rows.begin() + i);
		}
		else
			effect->StopEmission(false, false, false, true);
	}
	// The effects still listed can outlive this object, so neither pointer may keep leading to it
	// or its owner.
	for (Row_t& row : m_Rows)
		if (row.m_pEffect)
		{
			row.m_pEffect->m_pOwner = nullptr;
			row.m_pEffect->m_pHolder = nullptr;
		}
	m_Rows.clear();
}

int32 CParticleProperty::FindRow(const CNewParticleEffect* effect) const
{
	for (size_t i = 0; i < m_Rows.size(); ++i)
		if (m_Rows[i].m_pEffect == effect)
			return int32(i);
	return -1;
}

void CParticleProperty::DropEffect(CNewParticleEffect* effect)
{
	const int32 row = FindRow(effect);
	if (row < 0)
		return;
	// The row goes before the host is told, so a host that looks at this object from the callback
	// no longer finds the effect.
	m_Rows.erase(m_Rows.begin() + row);
	m_pHost->OnEffectDropped(effect);
}

// Puts another effect into an existing row, which keeps its control point entries and flags. The
// new effect gets its holder and reference as the old one loses them.
void CParticleProperty::HandOverRow(CNewParticleEffect* from, CNewParticleEffect* to)
{
	const int32 row = FindRow(from);
	if (row < 0)
		return;
	m_Rows[size_t(row)].m_pEffect = to;
	to->m_pHolder = this;
	to->AddHolderReference();
	from->m_pHolder = nullptr;
	from->ReleaseHolderReference();
}

// Tries the cheap ways out first: the distance cull, then a batched effect, then an aggregated
// one, and only then a new effect. Returns null if neither the definition nor the error system is
// found, if all views are too far away, or if the new effect is not valid. The result may be an
// effect that an earlier call already returned.
CNewParticleEffect* CParticleProperty::Create(const char* definitionName, int32 attachType, int32 attachIndex,
	const float32* origin, int32 viewSlot)
{
	std::lock_guard<std::recursive_mutex> lock(GetParticleEffectLock());
	IParticleCollectionSystem* collections = m_pManager->GetCollections();
	IParticleSystemDefinition* definition =
		collections && definitionName ? collections->FindDefinition(definitionName) : nullptr;
	const char* createName = definitionName;
	if (!definition)
	{
		// The host hears of the missing name even if the error system then takes its place. From
		// here on the answers are those of the error system.
		m_pHost->OnMissingDefinition(definitionName ? definitionName : "");
		definition = collections ? collections->FindDefinition(kParticleErrorSystem) : nullptr;
		if (!definition)
		{
			// An editor must survive a missing file: no effect, and a clear error instead of stopping.
			Log_Error(ParticlesLibChannel(),
				"Failed to create unknown particle system '%s', and failed to create error particle system \n",
				definitionName ? definitionName : "");
			return nullptr;
		}
		createName = kParticleErrorSystem;
	}
	const ParticleDefinitionAnswers_t& answers = definition->GetAnswers();

	// Distance cull.
	if (!answers.m_bScreenSpace && answers.m_flMaxDistance > 0.0f && m_pHost->GetViewCount() > 0)
	{
		float32 from[3];
		for (int k = 0; k < 3; ++k)
			from[k] = m_vOwnerOrigin[k] + (origin ? origin[k] : 0.0f);
		// One view in range is enough. Squares are compared to save a root: with a maximum of
		// 1000, a distance of 1200 gives 1440000 against 1000000 and creates nothing.
		bool near = false;
		for (int32 v = 0; v < m_pHost->GetViewCount() && !near; ++v)
		{
			float32 view[3];
			m_pHost->GetViewPosition(v, view);
			near = DistanceSquared(view, from) <= answers.m_flMaxDistance * answers.m_flMaxDistance;
		}
		if (!near)
			return nullptr;
	}

	// Mode 2 batches every definition, mode 1 only those that allow it. The effect found is
	// returned as it stands: its control points are not touched and the host gets no creation
	// notice.
	const ParticleSettings_t settings = m_pManager->GetSettings();
	// Batching.
	if ((settings.m_nBatchMode == 2 || (settings.m_nBatchMode == 1 && answers.m_bAllowsBatching)) &&
		(attachType == PATTACH_CUSTOMORIGIN || attachType == PATTACH_INVALID))
		for (Row_t& row : m_Rows)
			if (row.m_pEffect && Z_stricmp_fast(row.m_pEffect->GetDefinitionName(), definition->GetName()) == 0)
				return row.m_pEffect;

	// Aggregation.
	const bool followType =
		IsFollowType(attachType) || (IsOwnerBoundType(attachType) && m_pOwner != m_pHost->GetViewerEntity());
	// An effect that follows something cannot be shared between requests at different places, so
	// only unattached ones with an origin are merged.
	if (!followType && settings.m_bAggregate && origin && answers.m_bAggregates)
	{
		Row_t* chosen = nullptr;
		// The small addition keeps rounding from losing an effect right at the edge: a radius of
		// 10 gives a limit of 100.1.
		float32 best = answers.m_flAggregationRadius * answers.m_flAggregationRadius + 0.1f;
		for (Row_t& row : m_Rows)
		{
			CNewParticleEffect* e = row.m_pEffect;
			// FLT_MAX marks a sort origin that was never set and so has no distance. An effect at
			// its particle limit is passed over because it has no room for another request.
			if (!row.m_bAggregated || !e || !e->GetCollection() || e->GetCollection()->GetDefinition() != definition ||
				e->m_pOwner != m_pOwner || e->m_nViewSlot != viewSlot || e->m_vSortOrigin[0] == FLT_MAX ||
				e->GetCollection()->State().m_nParticles >= answers.m_nMaxParticles)
				continue;
			if (answers.m_bAggregatesAnyDistance)
			{
				chosen = &row;
				break;
			}
			const float32 d = DistanceSquared(e->m_vSortOrigin, origin);
			// Lowering the limit leaves the nearest row at the end; of two equally near, the later
			// one wins.
			if (d <= best)
			{
				best = d;
				chosen = &row;
			}
		}
		if (chosen)
		{
			chosen->m_pEffect->SetSortOrigin(origin);
			if (!answers.m_bScreenSpace && chosen->m_pEffect->GetCollection())
			{
				chosen->m_pEffect->GetCollection()->SetControlPoint(0, origin);
				// An entry placed by its own origin is applied again on every update: it must carry the new one,
				// or the effect would jump back to where its first request put it.
				for (ControlPoint_t& cp : chosen->m_ControlPoints)
					if (cp.m_nControlPoint == 0 && cp.m_nAttachType == PATTACH_CUSTOMORIGIN)
						for (int k = 0; k < 3; ++k)
							cp.m_vOrigin[k] = origin[k];
			}
			chosen->m_bReused = true;
			m_pHost->OnEffectCreated(definition->GetName(), chosen->m_pEffect);
			return chosen->m_pEffect;
		}
	}

	CNewParticleEffect* effect = new CNewParticleEffect(m_pManager, m_pOwner, createName, m_pHost->GetOwnerSceneObject());
	if (!effect->IsValid())
	{
		// Not in a row yet, so nothing else here points to it.
		delete effect;
		return nullptr;
	}
	effect->m_pHolder = this;
	effect->AddHolderReference();
	// The row must exist before AddControlPoint is called, since that finds it by index. The third
	// value decides whether later requests may merge into this effect.
	m_Rows.push_back(Row_t{{}, effect, !followType && settings.m_bAggregate && answers.m_bAggregates, false});
	const int32 row = int32(m_Rows.size()) - 1;
	if (viewSlot != -1)
		effect->SetViewSlot(viewSlot);
	if (m_Rows[size_t(row)].m_bAggregated && origin)
		effect->SetSortOrigin(origin);
	// A screen-space effect gets point 0 at zero directly, with no entry, so ApplyControlPoints
	// does not move it later.
	if (answers.m_bScreenSpace)
	{
		const float32 zero[3] = {0.0f, 0.0f, 0.0f};
		effect->GetCollection()->SetControlPoint(0, zero);
	}
	else
		AddControlPoint(row, 0, attachType == PATTACH_WORLDORIGIN ? nullptr : m_pOwner, attachType, attachIndex,
			origin);
	m_pHost->OnEffectCreated(definition->GetName(), effect);
	return effect;
}

// Stores where a control point is attached and applies it at once. A number that the row already
// has is overwritten in place, so each number has one entry and a full row still accepts changes.
// A row index out of range is ignored without a message.
void CParticleProperty::AddControlPoint(int32 rowIndex, int32 controlPoint, void* entity, int32 attachType,
	int32 attachIndex, const float32* origin)
{
	if (rowIndex < 0 || rowIndex >= int32(m_Rows.size()))
		return;
	Row_t& row = m_Rows[size_t(rowIndex)];
	if (IsOutOfRange(controlPoint))
	{
		if (FirstTime(ONCE_ADD_RANGE))
			LoggingSystem_Log(ParticlesLibChannel(), LS_ASSERT, "%s: Out of range control point %d in %s\n",
				"CParticleProperty::AddControlPoint", controlPoint, row.m_pEffect->GetDefinitionName());
		return;
	}
	ControlPoint_t* entry = nullptr;
	for (ControlPoint_t& cp : row.m_ControlPoints)
		if (cp.m_nControlPoint == controlPoint)
			entry = &cp;
	if (!entry)
	{
		if (row.m_ControlPoints.size() >= 64)
		{
			if (FirstTime(ONCE_ADD_OVERFLOW))
				LoggingSystem_Log(ParticlesLibChannel(), LS_ASSERT,
					"%s: Overflowed control point array for point %d in %s\n", "CParticleProperty::AddControlPoint",
					controlPoint, row.m_pEffect->GetDefinitionName());
			return;
		}
		row.m_ControlPoints.push_back(ControlPoint_t{int16(controlPoint), false, attachType, attachIndex,
			{FLT_MAX, FLT_MAX, FLT_MAX}, nullptr, false});
		entry = &row.m_ControlPoints.back();
	}
	// Compared before the entity is overwritten. A new entry starts with a null entity, so any
	// real one counts as changed.
	entry->m_bEntityChanged = entry->m_pEntity != entity;
	entry->m_pEntity = entity;
	entry->m_nAttachType = attachType;
	entry->m_nAttachIndex = attachIndex;
	// FLT_MAX stands for no origin given; ApplyEntry tests for it.
	for (int k = 0; k < 3; ++k)
		entry->m_vOrigin[k] = origin ? origin[k] : FLT_MAX;
	// Once a point follows an entity, the effect belongs to that entity, and later requests must
	// not merge into it.
	if (IsFollowType(attachType) || (IsOwnerBoundType(attachType) && entity != m_pHost->GetViewerEntity()))
		row.m_bAggregated = false;
	// Needed for world-origin entries, which ApplyEntry places only while this is false.
	entry->m_bApplied = false;
	ApplyEntry(row, *entry);
}

void CParticleProperty::SetControlPoint(CNewParticleEffect* effect, int32 controlPoint, void* entity,
	int32 attachType, int32 attachIndex, const float32* origin)
{
	const int32 row = FindRow(effect);
	if (row < 0)
	{
		if (FirstTime(ONCE_SET_EFFECT))
			LoggingSystem_Log(ParticlesLibChannel(), LS_ASSERT,
				"%s: Out of range effect index %d (count = %d) when setting control point for %s\n",
				"CParticleProperty::SetControlPoint", -1, int32(m_Rows.size()),
				effect ? effect->GetDefinitionName() : "");
		return;
	}
	SetControlPointByRow(row, controlPoint, entity, attachType, attachIndex, origin);
}

// Repeats the checks of AddControlPoint so that the messages name this method and use once flags
// of their own.
void CParticleProperty::SetControlPointByRow(int32 row, int32 controlPoint, void* entity, int32 attachType,
	int32 attachIndex, const float32* origin)
{
	if (row < 0 || row >= int32(m_Rows.size()))
	{
		if (FirstTime(ONCE_SET_ROW))
			LoggingSystem_Log(ParticlesLibChannel(), LS_ASSERT,
				"%s: Out of range effect index %d (count = %d) when setting control point\n",
				"CParticleProperty::SetControlPoint", row, int32(m_Rows.size()));
		return;
	}
	if (IsOutOfRange(controlPoint))
	{
		if (FirstTime(ONCE_SET_RANGE))
			LoggingSystem_Log(ParticlesLibChannel(), LS_ASSERT, "%s: Out of range control point %d in %s\n",
				"CParticleProperty::SetControlPoint", controlPoint,
				m_Rows[size_t(row)].m_pEffect->GetDefinitionName());
		return;
	}
	Row_t& r = m_Rows[size_t(row)];
	bool existing = false;
	for (const ControlPoint_t& cp : r.m_ControlPoints)
		existing = existing || cp.m_nControlPoint == controlPoint;
	if (!existing && r.m_ControlPoints.size() >= 64)
	{
		if (FirstTime(ONCE_SET_OVERFLOW))
			LoggingSystem_Log(ParticlesLibChannel(), LS_ASSERT,
				"%s: Overflowed control point array for point %d in %s\n", "CParticleProperty::SetControlPoint",
				controlPoint, r.m_pEffect->GetDefinitionName());
		return;
	}
	AddControlPoint(row, controlPoint, entity, attachType, attachIndex, origin);
}

void CParticleProperty::RemoveControlPoint(CNewParticleEffect* effect, int32 controlPoint)
{
	const int32 rowIndex = FindRow(effect);
	if (rowIndex < 0)
		return;
	Row_t& row = m_Rows[size_t(rowIndex)];
	// The test reads the index before lowering it, so the unsigned counter stops at 0 instead of
	// wrapping. Going backwards also makes the erase below leave unvisited entries in place.
	for (size_t i = row.m_ControlPoints.size(); i-- > 0;)
	{
		ControlPoint_t& cp = row.m_ControlPoints[i];
		if (cp.m_nControlPoint != controlPoint)
			continue;
		// The collection keeps the last position it was given, so the point is first moved to the
		// world origin and only then forgotten.
		cp.m_pEntity = nullptr;
		cp.m_nAttachType = PATTACH_WORLDORIGIN;
		cp.m_vOrigin[0] = cp.m_vOrigin[1] = cp.m_vOrigin[2] = 0.0f;
		cp.m_bApplied = false;
		ApplyEntry(row, cp);
		row.m_ControlPoints.erase(row.m_ControlPoints.begin() + std::ptrdiff_t(i));
	}
}

// Entries are applied in the order they were added. An effect without a row here is ignored.
void CParticleProperty::ApplyControlPoints(CNewParticleEffect* effect)
{
	const int32 rowIndex = FindRow(effect);
	if (rowIndex < 0)
		return;
	Row_t& row = m_Rows[size_t(rowIndex)];
	for (ControlPoint_t& cp : row.m_ControlPoints)
		ApplyEntry(row, cp);
}

// Passes one entry's position on to the collection. World-origin entries are placed once, until
// m_bApplied is reset; all others are placed on each call, which is how an effect keeps up with a
// moving entity.
void CParticleProperty::ApplyEntry(Row_t& row, ControlPoint_t& entry)
{
	IParticleCollection* collection = row.m_pEffect ? row.m_pEffect->GetCollection() : nullptr;
	if (!collection)
		return;
	if (entry.m_nAttachType == PATTACH_WORLDORIGIN)
	{
		if (!entry.m_bApplied)
		{
			// Each coordinate that was never given becomes 0.
			const float32 position[3] = {entry.m_vOrigin[0] == FLT_MAX ? 0.0f : entry.m_vOrigin[0],
				entry.m_vOrigin[1] == FLT_MAX ? 0.0f : entry.m_vOrigin[1],
				entry.m_vOrigin[2] == FLT_MAX ? 0.0f : entry.m_vOrigin[2]};
			collection->SetControlPoint(entry.m_nControlPoint, position);
		}
		entry.m_bApplied = true;
		return;
	}
	entry.m_bEntityChanged = false;
	float32 position[3];
	bool known = false;
	// A custom origin uses the stored position even if an entity is set. If the host cannot give a
	// position, nothing is set and the point stays where it was.
	if (entry.m_pEntity && entry.m_nAttachType != PATTACH_CUSTOMORIGIN)
		known = m_pHost->GetAttachmentPosition(entry.m_pEntity, entry.m_nAttachType, entry.m_nAttachIndex, position);
	else if (entry.m_vOrigin[0] != FLT_MAX)
	{
		for (int k = 0; k < 3; ++k)
			position[k] = entry.m_vOrigin[k];
		known = true;
	}
	if (known)
	{
		collection->SetControlPoint(entry.m_nControlPoint, position);
		// Point 0 also places the effect itself for rendering.
		if (entry.m_nControlPoint == 0)
			for (int k = 0; k < 3; ++k)
				row.m_pEffect->m_vRenderOrigin[k] = position[k];
		// Only the first position found is kept as the origin; later ones do not overwrite it.
		if (entry.m_vOrigin[0] == FLT_MAX)
			for (int k = 0; k < 3; ++k)
				entry.m_vOrigin[k] = position[k];
	}
	entry.m_bApplied = true;
}
