// One live preview of a particle helper's effect.
#include <mapdoclib/entities/particleeffectinstance.h>

#include <datamodel/datamodel.h>
#include <mapdoclib/entities/mapdocentityservices.h>
#include <mapdoclib/entities/particlehelper.h>
#include <mapdoclib/nodes/mapnode.h>
#include <particleslib/particlemgr.h>
#include <toolrenderutils/toolservices.h>

// Owns one particle effect for one instance path of a node, together with the bindings that place
// its control points. Bindings are stored first and outlive the effect: RecreateEffect drops the
// old effect, creates the new one and applies each binding and the snapshot again. The property
// receives binding addresses as entities and hands them back through GetAttachmentPosition. Those
// bindings point at this object and its path, so the instance must stay at one address.
CParticleEffectInstance::CParticleEffectInstance(CMapNode* owner, const CMapInstancePath& path, CParticleMgr* manager,
	const char* definitionName)
	: m_Path(path), m_pOwnerNode(owner), m_pManager(manager), m_Property(manager, this, &m_Origin, nullptr)
{
	CMapNodeIdPath idPath;
	m_Path.BuildNodeIdPath(owner, idPath);
	// The hash covers the node-id path down to the owner; the helper finds the instance again by
	// it when drawing and rebuilding.
	m_nPathHash = HashParticleInstancePath(idPath);
	m_Origin.m_nKind = ParticleHelperBinding_t::UNBOUND;
	m_Origin.m_pOwner = this;
	m_Origin.m_Target = {&m_Path, owner};
	m_Origin.m_hNode = owner ? owner->GetHandle() : DMELEMENT_HANDLE_INVALID;
	for (ParticleHelperBinding_t& binding : m_Bindings)
	{
		binding.m_pOwner = this;
		binding.m_Target = {&m_Path, nullptr};
	}
	if (definitionName && *definitionName)
		RecreateEffect(definitionName);
}

CParticleEffectInstance::~CParticleEffectInstance()
{
	DropEffect();
	m_pSnapshot = nullptr;
}

void CParticleEffectInstance::DropEffect()
{
	// Creation in RecreateEffect takes the same lock. It is recursive, so a thread already holding
	// it may come through here.
	std::lock_guard<std::recursive_mutex> lock(GetParticleEffectLock());
	CNewParticleEffect* effect = m_Effect.Get();
	if (!effect)
		return;
	effect->StopEmission(false, false, false, false);
	// The manager takes it out of its list and deletes it after the simulation pass; never deleted here.
	effect->m_bMarkedForRemoval = true;
	m_Effect.Set(nullptr);
	// The remembered flags belonged to the old scene object; the next one starts from zero.
	m_nSceneObjectRenderFlags = 0;
}

bool CParticleEffectInstance::UpdateSceneObjectRenderFlags(uint64 ownerFlags)
{
	CNewParticleEffect* effect = m_Effect.Get();
	ParticleSceneObject_t* sceneObject = effect ? effect->GetSceneObject() : nullptr;
	if (!sceneObject)
		return false;
	constexpr uint64 kOwnerDecidedBits = 0x380000;
	// Bits 19 to 21 are replaced by the owner's and the other remembered bits stay: 0x180001 with
	// owner flags 0x200000 becomes 0x200001. An unchanged word sends no notification.
	const uint64 word = (m_nSceneObjectRenderFlags & ~kOwnerDecidedBits) | ownerFlags;
	if (word == m_nSceneObjectRenderFlags)
		return false;
	m_nSceneObjectRenderFlags = word;
	if (IToolSceneSystem* scene = GetToolSceneSystem())
		scene->NotifyRenderFlagsChanged(sceneObject);
	return true;
}

void* CParticleEffectInstance::GetOwnerSceneObject()
{
	return GetMapDocParticleViewGroup(m_pOwnerNode ? m_pOwnerNode->GetMapDoc() : nullptr);
}

void CParticleEffectInstance::RecreateEffect(const char* definitionName)
{
	// Dropping comes first, so a null or empty name is the way to remove an effect while keeping
	// the bindings.
	DropEffect();
	if (!definitionName || !*definitionName || !m_pManager || !m_pManager->GetCollections())
		return;
	CNewParticleEffect* effect = nullptr;
	{
		std::lock_guard<std::recursive_mutex> lock(GetParticleEffectLock());
		effect = m_Property.Create(definitionName, PATTACH_ABSORIGIN_FOLLOW, 0, nullptr);
		m_Effect.Set(effect);
	}
	if (!effect)
		return;
	// A new effect knows none of the stored bindings, including those made while no effect
	// existed.
	for (int32 i = 0; i < CParticleHelper::kControlPointCount; ++i)
		ApplyControlPoint(i);
	if (m_pSnapshot && effect->GetCollection())
		effect->GetCollection()->State().m_pSnapshot = m_pSnapshot;
}

void CParticleEffectInstance::ApplyControlPoint(int32 index)
{
	CNewParticleEffect* effect = m_Effect.Get();
	if (!effect || index < 0 || index >= CParticleHelper::kControlPointCount)
		return;
	ParticleHelperBinding_t& binding = m_Bindings[index];
	switch (binding.m_nKind)
	{
	case ParticleHelperBinding_t::ENTITY:
		// An entity binding without a node falls through and is treated as unbound.
		if (binding.m_Target.m_pNode)
		{
			m_Property.SetControlPoint(effect, index, &binding, PATTACH_ABSORIGIN_FOLLOW, 0, nullptr);
			return;
		}
		[[fallthrough]];
	case ParticleHelperBinding_t::UNBOUND:
		// Control point 0 follows the owner entity; any other unbound point has no record.
		if (index == 0)
			m_Property.SetControlPoint(effect, 0, &m_Origin, PATTACH_ABSORIGIN_FOLLOW, 0, nullptr);
		else
			m_Property.RemoveControlPoint(effect, index);
		return;
	case ParticleHelperBinding_t::FIXED_VECTOR:
	{
		// A record left from an entity binding would move the point again on the next update.
		m_Property.RemoveControlPoint(effect, index);
		if (IParticleCollection* collection = effect->GetCollection())
		{
			const float32 position[3] = {binding.m_vVector.x, binding.m_vVector.y, binding.m_vVector.z};
			collection->SetControlPoint(index, position);
		}
		return;
	}
	default:
		return;
	}
}

void CParticleEffectInstance::RestartEffect()
{
	CNewParticleEffect* effect = m_Effect.Get();
	if (!effect)
		return;
	// The name is copied because RecreateEffect lets go of the effect that supplied it.
	const CUtlString definition(effect->GetDefinitionName());
	RecreateEffect(definition.Get());
	if (CNewParticleEffect* restarted = m_Effect.Get())
		restarted->Restart();
}

void CParticleEffectInstance::SetSnapshot(const void* snapshot)
{
	if (snapshot == m_pSnapshot)
		return;
	// Stored before the restart, which reads it in RecreateEffect. Without an effect the restart
	// does nothing and the snapshot waits for the next creation.
	m_pSnapshot = snapshot;
	RestartEffect();
}

void CParticleEffectInstance::BindEntity(int32 index, CMapNode* node)
{
	if (index < 0 || index >= CParticleHelper::kControlPointCount)
		return;
	m_Bindings[index].m_nKind = ParticleHelperBinding_t::ENTITY;
	m_Bindings[index].m_Target.m_pNode = node;
	m_Bindings[index].m_hNode = node ? node->GetHandle() : DMELEMENT_HANDLE_INVALID;
	// Without a live effect this returns at once; the binding is kept for RecreateEffect.
	ApplyControlPoint(index);
}

void CParticleEffectInstance::BindVector(int32 index, const Vector& vector)
{
	if (index < 0 || index >= CParticleHelper::kControlPointCount)
		return;
	m_Bindings[index].m_nKind = ParticleHelperBinding_t::FIXED_VECTOR;
	m_Bindings[index].m_Target.m_pNode = nullptr;
	m_Bindings[index].m_hNode = DMELEMENT_HANDLE_INVALID;
	m_Bindings[index].m_vVector = vector;
	ApplyControlPoint(index);
}

bool CParticleEffectInstance::GetAttachmentPosition(void* entity, int32 attachType, int32 /*attachIndex*/,
	float32 out[3])
{
	// The entity must be one of the ParticleHelperBinding_t addresses given to the property. The
	// handle is resolved and compared with the stored node before that pointer is dereferenced, so
	// a node destroyed since binding gives false.
	const auto* binding = static_cast<const ParticleHelperBinding_t*>(entity);
	if (!binding || !binding->m_Target.m_pNode || !g_pDataModel ||
		g_pDataModel->GetElement(binding->m_hNode) != binding->m_Target.m_pNode)
		return false;
	MapDocEntityServices_t* services = GetMapDocEntityServices(binding->m_Target.m_pNode->GetMapDoc());
	if (!services || !services->m_pParticlesHost)
		return false;
	ParticleControlPointRecord_t record;
	record.m_nAttachType = attachType;
	SetIdentityMatrix3x4(record.m_Offset);
	record.m_pBinding = &binding->m_Target;
	ParticleControlPointTransform_t placed;
	if (!services->m_pParticlesHost->GetControlPointTransform(record, &placed))
		return false;
	out[0] = placed.m_vPosition.x;
	out[1] = placed.m_vPosition.y;
	out[2] = placed.m_vPosition.z;
	return true;
}
