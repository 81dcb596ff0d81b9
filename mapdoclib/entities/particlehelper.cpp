// The particle preview helper.
#include <mapdoclib/entities/particlehelper.h>

#include <mapdoclib/entities/particleeffectinstance.h>

#include "modelhelperinternal.h"
#include "../nodes/mapdoclog.h"

#include <datamodel/datamodel.h>
#include <gamedata/gamedataclass.h>
#include <keyvalues3/resourcename.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/entities/mapdocentityservices.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/entities/particlesnapshots.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/strtools.h>
#include <plinth0/strtools_parse.h>
#include <toolrenderutils/toolrendercontext.h>
#include <toolrenderutils/toolrenderitem.h>

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace
{
// Previews an entity's particle effect in the editor, with one effect instance for each instance
// path through which the owner appears. Key changes select the definition, control point targets,
// fixed vectors and snapshot, which the helper stores and pushes to its instances; a rebuilt
// instance gets them again from that stored state and the owner's keys. Instances are matched to
// paths by a hash of node ids, both in Render and in RebuildEffectInstances. Followed nodes have
// the owner as a dependent, and their changes arrive in OnReferencedNodeChanged, while Tick looks
// target names up again.
constexpr uint32 kMurmurMultiplier = 0x5BD1E995u;
constexpr uint32 kPathSeed = 0x3501A674u;

// One MurmurHash2 run over ids [first, end) of the path.
uint32 HashIds(const CMapNodeIdPath& path, int first, int end, uint32 seed)
{
	// The length in bytes is mixed into the seed, 12 for three ids, so an empty range still gives
	// a defined value.
	uint32 h = seed ^ uint32(4 * (end - first));
	for (int i = first; i < end; ++i)
	{
		uint32 k = uint32(path[i]);
		k *= kMurmurMultiplier;
		k ^= k >> 24;
		k *= kMurmurMultiplier;
		h = (h * kMurmurMultiplier) ^ k;
	}
	h ^= h >> 13;
	h *= kMurmurMultiplier;
	h ^= h >> 15;
	return h;
}
} // namespace

uint32 HashParticleInstancePath(const CMapNodeIdPath& path)
{
	// Ids in the overflow part are hashed first and their result seeds the run over the inline
	// ids. With 10 ids of which 2 overflow, ids 8 and 9 are hashed before ids 0 to 7. Instances
	// and Render must both use this function, or their keys would not meet.
	const int inlineCount = path.Count() - path.OverflowCount();
	const uint32 seed = path.OverflowCount() ? HashIds(path, inlineCount, path.Count(), kPathSeed) : kPathSeed;
	return HashIds(path, 0, inlineCount, seed);
}

// --- The helper ---------------------------------------------------------------------------------------------------

namespace
{
constexpr const char* kDefaultEffectKey = "effect_name";

bool IsEntityOwner(const CMapNode* node)
{
	// This test guards the casts to CMapGameDataNode below; owners of other classes read as having
	// no keys.
	return node && node->IsKindOfMapClass("CMapEntity");
}

const char* KeyText(const CMapNode* owner, const char* key)
{
	const char* text = IsEntityOwner(owner) ? static_cast<const CMapGameDataNode*>(owner)->GetKeyValue(key) : nullptr;
	return text ? text : "";
}

int32 KeyInt(const CMapNode* owner, const char* key)
{
	// A missing key and an owner that is no entity both give -1, which the control point and
	// snapshot code takes as none.
	return IsEntityOwner(owner) ? static_cast<const CMapGameDataNode*>(owner)->GetKeyValueInt(key, -1) : -1;
}

// "cpoint" followed by a decimal index (blanks and a sign before it as a "%d" reads them) and nothing else. An index
// too large for an int32 reads as no control point: scanning it into one wrapped it round, so a damaged key named a
// real control point far below the number it held.
bool ParseControlPointKey(const char* key, int32* index)
{
	if (std::strncmp(key, "cpoint", 6) != 0)
		return false;
	const char* p = key + 6;
	while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
		++p;
	const bool negative = *p == '-';
	if (*p == '-' || *p == '+')
		++p;
	if (*p < '0' || *p > '9')
		return false;
	int64 value = 0;
	for (; *p >= '0' && *p <= '9'; ++p)
	{
		// Accumulation stops once the value is past the int32 range, so a long run of digits
		// cannot overflow the int64. The remaining digits are still consumed, to check that
		// nothing follows them.
		if (value <= int64(INT32_MAX) + 1)
			value = value * 10 + (*p - '0');
	}
	if (*p != '\0')
		return false;
	// "cpoint3" gives 3 and "cpoint99999999999" gives -1. Both return true, as the key has the
	// right form; SetControlPointTarget then ignores the -1.
	value = negative ? -value : value;
	*index = value < INT32_MIN || value > INT32_MAX ? -1 : int32(value);
	return true;
}

bool ParseVector(const char* text, Vector& out)
{
	float x = 0.0f, y = 0.0f, z = 0.0f;
	// All three numbers are required: "1 2" fails and leaves out untouched, while text after the
	// third number is not looked at.
	if (!text || Z_sscanf(text, "%f %f %f", &x, &y, &z) != 3)
		return false;
	out = Vector(x, y, z);
	return true;
}

// A strong handle to the named resource of the type, loaded with the context; none for another type, an empty or
// a missing name. Names that leave the game's content are refused with a warning naming the entity.
ToolResourceHandle_t LoadTypedResource(CMapNode* owner, const char* name, const char* extension, const char* context)
{
	IToolResourceSystem* resources = GetToolResourceSystem();
	if (!resources || !name || !*name)
		return nullptr;
	if (IsUnsafeResourcePath(name))
	{
		Log_Warning(GetMapDocLogChannel(), "Entity %d names '%s', which leaves the game's content; it is not loaded.\n",
			owner ? owner->GetNodeID() : -1, name);
		return nullptr;
	}
	CResourceNameTyped typed;
	if (!typed.SetName(name) || typed.IsEmpty() || !typed.IsOfType(ResourceTypeCodeFromExtension(extension)))
		return nullptr;
	return resources->LoadResourceStrong(typed.GetName(), context);
}

const char* DefinitionName(const CToolStrongHandle& definition)
{
	IToolResourceSystem* resources = GetToolResourceSystem();
	return definition.IsValid() && resources ? resources->GetName(definition.Get()) : nullptr;
}
} // namespace

CParticleMgr* GetMapDocParticleMgr(const CMapDoc* doc)
{
	MapDocEntityServices_t* services = GetMapDocEntityServices(doc);
	return services ? services->m_pParticleMgr : nullptr;
}

CParticleHelper::CParticleHelper(CParticleMgr* manager, const char* effectKeyName)
	: m_pManager(manager), m_EffectKeyName(effectKeyName && *effectKeyName ? effectKeyName : kDefaultEffectKey)
{
	for (DmElementHandle_t& target : m_Targets)
		target = DMELEMENT_HANDLE_INVALID;
	// Its control points follow other entities by name, which a tick re-reads.
	JoinTicks();
}

CParticleHelper::~CParticleHelper()
{
	// The instances go first because they hold the raw snapshot pointer and the effects made from
	// the definition, which are released below.
	for (CParticleEffectInstance* instance : m_Instances)
		delete instance;
	m_Instances.RemoveAll();
	ReleaseControlPointTargets();
	ReleaseMeshSnapshot();
	m_nSnapshotMeshId = -1;
	m_FileSnapshot.Reset();
	m_Definition.Reset();
}

CBaseHelper* CParticleHelper::Create(const CGameDataHelper* declaration, CMapNode* owner)
{
	// The first parameter of the helper's declaration names the key that holds the effect. The
	// manager may still be null here, when the owner is in no document.
	const char* key = declaration && declaration->m_Parameters.Count() > 0 ? declaration->m_Parameters[0].Get() : nullptr;
	auto* helper = new CParticleHelper(GetMapDocParticleMgr(owner ? owner->GetMapDoc() : nullptr), key);
	helper->SetOwner(owner);
	return helper;
}

void CParticleHelper::RegisterHelperKind()
{
	SetEntityHelperCreateFunction("particle", &CParticleHelper::Create);
}

// --- Base operations ------------------------------------------------------------------------------------------------

void CParticleHelper::OnAddedToDocument(CMapDoc* doc)
{
	CBaseHelper::OnAddedToDocument(doc);
	// A helper made before its owner joined a document finds the manager now.
	if (!m_pManager)
		m_pManager = GetMapDocParticleMgr(doc);
	RebuildEffectInstances();
}

void CParticleHelper::Render(CToolRenderContext* context)
{
	CMapNode* owner = GetOwnerNode();
	if (!owner || !context)
		return;
	// Each instance's effect follows the copy of the owner that is being drawn: the render item seen through an
	// instance names it by its node-id path; without one the document's own copy (the owner's node-id path through
	// no instance) is drawn.
	uint32 drawnKey = 0;
	if (const ToolRenderItem_t* item = context->GetCurrentRenderItem())
		drawnKey = HashParticleInstancePath(item->m_Path);
	else
	{
		CMapNodeIdPath ownPath;
		CMapInstancePath().BuildNodeIdPath(owner, ownPath);
		drawnKey = HashParticleInstancePath(ownPath);
	}
	const uint64 ownerFlags = owner->ComputeRenderFlags(context, false);
	for (CParticleEffectInstance* instance : m_Instances)
	{
		// The hash picks the instance of the copy being drawn; instances of other copies keep
		// their flags until their own copy is drawn.
		if (instance->GetEffect() && instance->GetPathHash() == drawnKey)
			instance->UpdateSceneObjectRenderFlags(ownerFlags);
	}
}

void CParticleHelper::SetOrigin(const Vector& /*origin*/)
{
	RestartAllEffects();
}

void CParticleHelper::OnKeyValueChanged(const char* key, const char* value)
{
	if (!key)
		return;
	CMapNode* owner = GetOwnerNode();
	const bool entity = IsEntityOwner(owner);
	int32 index = -1;
	// The effect key and the "cpoint" keys are compared with case, the fixed names between them
	// without. The effect key is tested first, so it wins if a declaration gives it one of those
	// names.
	if (!strcmp(key, m_EffectKeyName.Get()))
		SetDefinitionByName(value);
	else if (!Z_stricmp_fast(key, "snapshot_file"))
		SetSnapshotFile(value);
	else if (!Z_stricmp_fast(key, "snapshot_mesh"))
		SetSnapshotMesh(KeyInt(owner, "snapshot_mesh"));
	else if (!Z_stricmp_fast(key, "data_cp"))
	{
		if (entity)
			ChangeVectorControlPoint(m_nDataControlPoint, value, "data_cp_value", m_nTintControlPoint, "tint_cp_color");
	}
	else if (!Z_stricmp_fast(key, "data_cp_value"))
	{
		if (entity)
		{
			SetControlPointVector(KeyInt(owner, "data_cp"), value);
			RestartAllEffects();
		}
	}
	else if (!Z_stricmp_fast(key, "tint_cp"))
	{
		if (entity)
			ChangeVectorControlPoint(m_nTintControlPoint, value, "tint_cp_color", m_nDataControlPoint, "data_cp_value");
	}
	else if (!Z_stricmp_fast(key, "tint_cp_color"))
	{
		if (entity)
		{
			SetControlPointVector(KeyInt(owner, "tint_cp"), value);
			RestartAllEffects();
		}
	}
	else if (ParseControlPointKey(key, &index))
	{
		SetControlPointTarget(index, value);
		RestartAllEffects();
	}
}

void CParticleHelper::ChangeVectorControlPoint(int32& slot, const char* indexText, const char* valueKey,
	int32 otherSlot, const char* otherValueKey)
{
	CMapNode* owner = GetOwnerNode();
	// Null text gives index 0. The clamp keeps the result between -1 and kControlPointCount, and
	// both ends are outside the valid points, so neither binds anything.
	int32 index = indexText ? Z_atoi(indexText) : 0;
	index = index < -1 ? -1 : (index > kControlPointCount ? kControlPointCount : index);
	// The point given up goes back to the zero vector, unless the other key pair uses the same
	// point, in which case that pair's value takes over. Moving data_cp from 2 to 5 while tint_cp
	// is 2 puts the tint colour on point 2. This must run before slot is overwritten.
	if (slot != -1)
		SetControlPointVector(slot, otherSlot == slot ? KeyText(owner, otherValueKey) : "0 0 0");
	slot = index;
	SetControlPointVector(slot, KeyText(owner, valueKey));
	RestartAllEffects();
}

void CParticleHelper::Tick()
{
	// Restarts happen only when a name now leads to another node, so an idle tick leaves running
	// effects alone.
	if (ResolveControlPointTargets())
		RestartAllEffects();
}

void CParticleHelper::OnReferencedNodeChanged(CMapNode* node, int32 change)
{
	CMapNode* owner = GetOwnerNode();
	if (!node || !IsEntityOwner(owner))
		return;
	// A node leaving its world tells its dependents with the internal-change kind, which a mesh edit sends as well:
	// only a node its world no longer holds is going away, and only then may it not be found again by name.
	CMapWorld* world = owner->GetWorld();
	const bool goingAway =
		change == MAPNODE_NOTIFY_INTERNAL && (!world || world->FindNodeByNodeID(node->GetNodeID()) != node);
	if (change == MAPNODE_NOTIFY_CHANGED || change == MAPNODE_NOTIFY_INTERNAL)
	{
		const DmElementHandle_t handle = node->GetHandle();
		// The loop does not stop at the first match, as one node can be the target of several
		// control points.
		for (int32 i = 0; i < kControlPointCount; ++i)
		{
			if (m_Targets[i] == DMELEMENT_HANDLE_INVALID || m_Targets[i] != handle)
				continue;
			if (change == MAPNODE_NOTIFY_INTERNAL)
			{
				char key[16];
				Z_snprintf(key, sizeof(key), "%s%d", "cpoint", i);
				// The name is looked up again because the change may have altered which node it
				// finds. A node going away is passed as leaving, so a lookup that still returns it
				// counts as finding none.
				SetControlPointTarget(i, KeyText(owner, key), goingAway ? node : nullptr);
			}
			else
				RestartAllEffects();
		}
	}
	if (m_nSnapshotMeshId != -1 && node->GetNodeID() == m_nSnapshotMeshId)
	{
		if (goingAway)
		{
			ReleaseMeshSnapshot();
			m_nSnapshotMeshId = -1;
		}
		else
			ReapplySnapshots();
	}
}

bool CParticleHelper::ComputeVisible() const
{
	return CBaseHelper::ComputeVisible() && GetEditorOptions().GetParticleHelperFlag();
}

void CParticleHelper::OnVisibilityChanged(bool visible)
{
	if (visible == m_bLastVisible)
		return;
	m_bLastVisible = visible;
	// When hidden, the rebuild finds no paths and deletes the instances; when shown again, it
	// creates them from the stored state.
	RebuildEffectInstances();
}

void CParticleHelper::OnOwningInstanceMoved(CMapNode* instance, bool editOverride)
{
	if (editOverride)
		return;
	for (CParticleEffectInstance* effectInstance : m_Instances)
	{
		// Only effects seen through the moved instance restart; those on other paths keep running.
		if (effectInstance->GetPath().Contains(instance))
			effectInstance->RestartEffect();
	}
}

void CParticleHelper::OnOwningInstanceChanged(CMapNode* /*instance*/)
{
	RebuildEffectInstances();
}

void CParticleHelper::OnDocumentActivated(const CUtlVector<CMapInstancePath>* /*paths*/, bool /*flag*/)
{
	RebuildEffectInstances();
}

// --- Effect instances -----------------------------------------------------------------------------------------------

void CParticleHelper::RebuildEffectInstances()
{
	CMapNode* owner = GetOwnerNode();
	// The list stays empty while hidden or outside a document, which makes the code below delete
	// every instance.
	CUtlVector<CMapInstancePath> paths;
	if (m_bLastVisible && owner && owner->GetMapDoc())
		CMapNode::GetInstancePaths(owner, &paths, 2);

	std::unordered_map<uint32, int> positions;
	for (int i = 0; i < paths.Count(); ++i)
	{
		CMapNodeIdPath idPath;
		paths[i].BuildNodeIdPath(owner, idPath);
		// emplace keeps the first index for a repeated hash. A later path with that hash finds no
		// instance placed for it and gets a new one.
		positions.emplace(HashParticleInstancePath(idPath), i);
	}
	std::vector<CParticleEffectInstance*> placed(size_t(paths.Count()), nullptr);
	for (CParticleEffectInstance* instance : m_Instances)
	{
		// An instance whose path still exists is kept with its running effect. One whose path is
		// gone, or whose place is already taken, is deleted.
		const auto it = positions.find(instance->GetPathHash());
		if (it != positions.end() && !placed[size_t(it->second)])
			placed[size_t(it->second)] = instance;
		else
			delete instance;
	}
	// The list is refilled in path order. Kept instances are safe in placed, so emptying it loses
	// none of them.
	m_Instances.RemoveAll();
	for (int i = 0; i < paths.Count(); ++i)
	{
		if (placed[size_t(i)])
			m_Instances.AddToTail(placed[size_t(i)]);
		else
			CreateEffectInstance(paths[i]);
	}
}

void CParticleHelper::CreateEffectInstance(const CMapInstancePath& path)
{
	CMapNode* owner = GetOwnerNode();
	// Made without a definition, so that the bindings below are in place before the effect is
	// created.
	auto* instance = new CParticleEffectInstance(owner, path, m_pManager, nullptr);
	// A new instance takes the targets and fixed vectors the keys hold now, so a rebuild (hiding and showing, an
	// instance coming back) keeps its bindings.
	for (int32 i = 0; i < kControlPointCount; ++i)
	{
		if (CMapNode* target = GetControlPointTarget(i))
			instance->BindEntity(i, target);
	}
	// Vectors are bound after the targets and replace an entity binding on the same point; the
	// tint vector comes last and wins over the data vector. Text that does not parse leaves the
	// binding as it was.
	Vector vector;
	if (m_nDataControlPoint >= 0 && m_nDataControlPoint < kControlPointCount &&
		ParseVector(KeyText(owner, "data_cp_value"), vector))
		instance->BindVector(m_nDataControlPoint, vector);
	if (m_nTintControlPoint >= 0 && m_nTintControlPoint < kControlPointCount &&
		ParseVector(KeyText(owner, "tint_cp_color"), vector))
		instance->BindVector(m_nTintControlPoint, vector);
	// A null name, when no definition is loaded, leaves the instance without an effect but with
	// its bindings.
	instance->RecreateEffect(DefinitionName(m_Definition));
	m_Instances.AddToTail(instance);
	ApplySnapshot(instance);
}

void CParticleHelper::ApplySnapshot(CParticleEffectInstance* instance)
{
	if (instance)
		instance->SetSnapshot(CurrentSnapshot());
}

const void* CParticleHelper::CurrentSnapshot() const
{
	// A mesh snapshot takes precedence; the file's is used only while there is none.
	return m_pMeshSnapshot ? m_pMeshSnapshot : static_cast<const void*>(m_FileSnapshot.Get());
}

void CParticleHelper::StopAllEffects()
{
	// The instances themselves stay in the list and can be given another definition later.
	for (CParticleEffectInstance* instance : m_Instances)
		instance->RecreateEffect(nullptr);
	ReleaseControlPointTargets();
}

void CParticleHelper::ReleaseControlPointTargets()
{
	for (int32 i = 0; i < kControlPointCount; ++i)
	{
		CMapNode* previous = GetControlPointTarget(i);
		// Cleared before FollowNode, which asks Follows whether any remaining slot names the node.
		// With the slot still set, the owner would never be removed as a dependent.
		m_Targets[i] = DMELEMENT_HANDLE_INVALID;
		FollowNode(previous, nullptr);
	}
}

CMapNode* CParticleHelper::NodeOfHandle(DmElementHandle_t handle)
{
	// Nodes are kept as handles and resolved at each use, so callers must expect null for one that
	// no longer exists.
	return handle != DMELEMENT_HANDLE_INVALID && g_pDataModel ? g_pDataModel->GetElement<CMapNode>(handle) : nullptr;
}

bool CParticleHelper::Follows(const CMapNode* node) const
{
	if (!node)
		return false;
	const DmElementHandle_t handle = node->GetHandle();
	if (m_hMeshNode == handle)
		return true;
	for (DmElementHandle_t target : m_Targets)
	{
		if (target == handle)
			return true;
	}
	return false;
}

void CParticleHelper::FollowNode(CMapNode* previous, CMapNode* next)
{
	// The owner is a dependent of every node the helper follows, so it hears when one moves, changes or goes; it
	// stays one while another control point or the snapshot still names the node.
	CMapNode* owner = GetOwnerNode();
	if (!owner || previous == next)
		return;
	if (previous && !Follows(previous))
		CMapNode::RemoveDependent(previous, owner);
	if (next)
		CMapNode::AddDependent(next, owner);
}

void CParticleHelper::RestartAllEffects()
{
	for (CParticleEffectInstance* instance : m_Instances)
		instance->RestartEffect();
}

void CParticleHelper::SetDefinitionByName(const char* name)
{
	// This also forgets the control point targets, which are looked up again at the end. A null
	// name stops the effects but keeps the loaded definition; an empty one releases it too.
	StopAllEffects();
	if (!name)
		return;
	CMapNode* owner = GetOwnerNode();
	if (!*name)
	{
		m_Definition.Reset();
		return;
	}
	m_Definition.Adopt(LoadTypedResource(owner, name, "zpcf", "CParticleHelper::SetDefinitionByName"));
	if (!m_Definition.IsValid() || !owner || !owner->GetMapDoc())
		return;
	const CUtlString definition(DefinitionName(m_Definition));
	for (CParticleEffectInstance* instance : m_Instances)
		instance->RecreateEffect(definition.Get());
	// Comes after the effects exist, so each target found is applied to them directly by
	// BindEntity.
	ResolveControlPointTargets();
}

CMapNode* CParticleHelper::GetControlPointTarget(int32 index) const
{
	return index < 0 || index >= kControlPointCount ? nullptr : NodeOfHandle(m_Targets[index]);
}

CMapNode* CParticleHelper::FindTarget(const char* targetName) const
{
	CMapNode* owner = GetOwnerNode();
	CMapWorld* world = owner ? owner->GetWorld() : nullptr;
	if (!world || !targetName || !*targetName)
		return nullptr;
	return world->FindEntityByName(targetName, false);
}

bool CParticleHelper::ResolveControlPointTargets()
{
	CMapNode* owner = GetOwnerNode();
	if (!IsEntityOwner(owner))
		return false;
	bool changed = false;
	char key[16];
	for (int32 i = 0; i < kControlPointCount; ++i)
	{
		Z_snprintf(key, sizeof(key), "%s%d", "cpoint", i);
		// The call stands left of the || so that it runs for every index, even after an earlier
		// one has changed.
		changed = SetControlPointTarget(i, KeyText(owner, key)) || changed;
	}
	return changed;
}

bool CParticleHelper::SetControlPointTarget(int32 index, const char* targetName)
{
	return SetControlPointTarget(index, targetName, nullptr);
}

bool CParticleHelper::SetControlPointTarget(int32 index, const char* targetName, const CMapNode* leaving)
{
	if (index < 0 || index >= kControlPointCount)
		return false;
	CMapNode* target = FindTarget(targetName);
	// Without a leaving node this changes nothing: the test is true only for a target that is
	// already null.
	if (target == leaving)
		target = nullptr;
	// Compared by handle: a target destroyed since it was bound counts as a change to none.
	const DmElementHandle_t handle = target ? target->GetHandle() : DMELEMENT_HANDLE_INVALID;
	if (handle == m_Targets[index])
		return false;
	for (CParticleEffectInstance* instance : m_Instances)
		instance->BindEntity(index, target);
	// The old target is read before its slot is overwritten, and FollowNode runs after, since it
	// checks the updated slots to see whether the old node is still in use.
	CMapNode* previous = GetControlPointTarget(index);
	m_Targets[index] = handle;
	FollowNode(previous, target);
	return true;
}

bool CParticleHelper::SetControlPointVector(int32 index, const char* text)
{
	Vector vector;
	// The result tells whether the text parsed, not whether a point was bound: a good vector with
	// index -1 returns true and touches no instance.
	if (!ParseVector(text, vector))
		return false;
	if (index >= 0 && index < kControlPointCount)
	{
		for (CParticleEffectInstance* instance : m_Instances)
			instance->BindVector(index, vector);
	}
	return true;
}

// --- Snapshots ------------------------------------------------------------------------------------------------------

void CParticleHelper::SetSnapshotFile(const char* name)
{
	const char* text = name ? name : "";
	// The same name, ignoring case, returns here without loading the file again or restarting the
	// effects.
	if (!Z_stricmp_fast(text, m_SnapshotFile.Get() ? m_SnapshotFile.Get() : ""))
		return;
	m_SnapshotFile.Set(text);
	m_FileSnapshot.Adopt(LoadTypedResource(GetOwnerNode(), text, "zsnap", "SnapshotFile"));
	ReapplySnapshots();
}

void CParticleHelper::ReleaseMeshSnapshot()
{
	CMapNode* node = NodeOfHandle(m_hMeshNode);
	// The snapshot is handed back only while its node can still be resolved; for a destroyed node
	// only the members are cleared.
	if (node && m_pMeshSnapshot)
		ReleaseParticleSnapshot(node);
	m_hMeshNode = DMELEMENT_HANDLE_INVALID;
	m_pMeshSnapshot = nullptr;
	// Runs after m_hMeshNode is cleared, and the owner stays a dependent if a control point still
	// targets the node.
	FollowNode(node, nullptr);
}

void CParticleHelper::SetSnapshotMesh(int32 nodeId)
{
	CMapNode* owner = GetOwnerNode();
	if (nodeId == m_nSnapshotMeshId || !owner)
		return;
	ReleaseMeshSnapshot();
	// The id is stored even if no such node is found, so setting it again does nothing. The ids 0
	// and -1 are not looked up.
	m_nSnapshotMeshId = nodeId;
	CMapWorld* world = owner->GetWorld();
	if (world && nodeId != -1 && nodeId != 0)
	{
		if (CMapNode* node = world->FindNodeByNodeID(nodeId))
		{
			m_pMeshSnapshot = AcquireParticleSnapshot(node, "snapshot_mesh");
			m_hMeshNode = m_pMeshSnapshot ? node->GetHandle() : DMELEMENT_HANDLE_INVALID;
			// After the snapshot is made: making it announces the node's change, which has nothing to reapply yet.
			if (m_pMeshSnapshot)
				FollowNode(nullptr, node);
		}
	}
	// Also runs when no mesh was found, so the instances move to the file snapshot or to none.
	ReapplySnapshots();
}

void CParticleHelper::ReapplySnapshots()
{
	const void* snapshot = CurrentSnapshot();
	for (CParticleEffectInstance* instance : m_Instances)
	{
		// SetSnapshot returns early for an unchanged pointer, so the restart has to be asked for
		// here.
		if (snapshot == instance->GetSnapshot())
			instance->RestartEffect();
		else
			instance->SetSnapshot(snapshot); // restarts the effect as well
	}
}
