// The smart-prop node: class registration, type tests, construction and destruction, the request word and the
// evaluation status, and the node slots that turn edits into update requests.
#include <mapdoclib/smartprop/mapsmartprop.h>

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/mapassetreferences.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapresourcetable.h>
#include <mapdoclib/document/nodeinstancedata.h>
#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/smartprop/mapsmartpropinstance.h>
#include <mapdoclib/smartprop/mapsmartpropupdatejob.h>
#include <mapdoclib/transform/mapsmartproplocator.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vmatrix.h>
#include <plinth0/strtools_text.h>
#include <smartprops/smartpropdefinition.h>
#include <smartprops/smartproproot.h>

#include <cfloat>
#include <cmath>

// Edits to a smart-prop node become request bits collected in m_nUpdateFlags, which wait there
// while a procedural update is queued; CreateProceduralUpdateJobs then supplies the job made for
// the node. The output is held by the instances in m_Instances, looked up by instance path, and
// can be copied on cloning or loaded from stored instance data without evaluating.
// m_EvaluationVersion ties that output to a definition version, and the status methods compare it
// with the loaded definition. Changed resources come in through OnResourcesChanged and end in the
// same request word as edits.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapSmartProp, CMapSmartProp, CMapTransform, 0)

namespace
{
// The status texts the editor shows; %s is the definition file name.
const char* const s_StatusMessages[] = {
	nullptr,
	"Smart Prop evaluation currently locked. Un-check 'Lock Evaluation' in the object properties to enable updates for "
	"this smart prop.",
	"Smart Prop cannot be updated because the smart prop definition file '%s' could not be found.",
	"Smart Prop update disabled because the definition file '%s' version has changed. Select 'Update To Current "
	"Version' in the object properties to re-evaluate using the new version.",
};

// Whether a definition refers to the named file, directly or through the definitions it nests at any depth: a nested
// file's content is part of the output as much as a direct one's. Each definition is visited once, so a chain that
// leads back to an earlier file ends.
bool DefinitionIncludesResourceNamed(const SmartPropDefinitionResource_t* definition, const char* name)
{
	// The name of the starting definition itself is not tested, just the names it refers to, so
	// OnResourcesChanged compares the node's own file name separately.
	if (!definition || !name)
		return false;
	CUtlHashMap<const SmartPropDefinitionResource_t*, int> visited;
	CUtlVector<const SmartPropDefinitionResource_t*> pending;
	visited.Insert(definition, 0);
	pending.AddToTail(definition);
	while (pending.Count() > 0)
	{
		const SmartPropDefinitionResource_t* current = pending.Tail();
		pending.RemoveMultipleFromTail(1);
		for (int r = 0; r < current->m_References.Count(); ++r)
		{
			// The name is compared before the nested data is looked up, so a reference whose data
			// is absent still counts. With three references and two entries in m_ReferencedData,
			// the third is matched by name but not descended into.
			if (Z_stricmp_fast(GetResourceHandleName(current->m_References[r]), name) == 0)
				return true;
			const SmartPropDefinitionResource_t* nested =
				r < current->m_ReferencedData.Count() ? current->m_ReferencedData[r] : nullptr;
			// Definitions are marked when pushed, not when popped, so one reached by two routes is
			// pending once. If A nests B and C, and both nest D, C is popped first and pushes D; B
			// later finds D already visited.
			if (nested && visited.Find(nested) < 0)
			{
				visited.Insert(nested, 0);
				pending.AddToTail(nested);
			}
		}
	}
	return false;
}

bool IsSmartPropNode(const CMapNode* node)
{
	// The static_casts to CMapSmartProp in OnClone, CopyFrom and CanMergeWith rely on this test
	// having passed.
	return node && node->IsMapClass("CMapSmartProp");
}
} // namespace

const CMapClassInfo& CMapSmartProp::GetClassInfo()
{
	// Being a function-local static, the info is built on the first call. The registration object
	// below receives the function, not the info, so it does not depend on the order in which
	// statics of other files are initialised.
	static CMapClassInfo s_Info("CMapSmartProp", "CMapTransform", &CMapSmartProp::CreateNode);
	// The comma expression runs SetDisplayName once, when the static is initialised, and later
	// calls skip it.
	static const bool s_bNamed = (s_Info.SetDisplayName("Smart Prop"), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_MapSmartPropRegistration(&CMapSmartProp::GetClassInfo);

CMapNode* CMapSmartProp::CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line)
{
	return CreateMapNodeOfType<CMapSmartProp>(file, name, fileName, line);
}

bool CMapSmartProp::IsMapClass(const char* name) const
{
	return MapClassNameEquals(name, "CMapSmartProp");
}

bool CMapSmartProp::IsKindOfMapClass(const char* name) const
{
	return MapClassNameEquals(name, "CMapSmartProp") || MapClassNameEquals(name, "CMapTransform");
}

bool CMapSmartProp::IsKindOfMapClassByName(const char* name) const
{
	// This variant accepts null and ignores letter case.
	return name && (Z_stricmp_fast(name, "CMapSmartProp") == 0 || Z_stricmp_fast(name, "CMapTransform") == 0);
}

// Construction and destruction ------------------------------------------------------------------------------------------

void CMapSmartProp::OnConstruction()
{
	CMapTransform::OnConstruction();
}

void CMapSmartProp::OnDestruction()
{
	// The node's own state is torn down before the base class's. The id index is rebuilt after the
	// value list has been emptied, so that it describes the empty list; SetSmartPropState keeps
	// the same order.
	m_Configuration.ClearElementConfigs();
	m_Configuration.GetValueStore().ResizeValueList(0);
	m_Configuration.GetValueStore().RebuildIdIndex();
	ResetEvaluationData();
	DestroyParametersAndShapes();
	ReleaseDefinitionHandle();
	CMapTransform::OnDestruction();
}

// Requests and status ---------------------------------------------------------------------------------------------------

bool CMapSmartProp::RequestUpdate(uint32 bits)
{
	// The bits are stored before queueing is tried, so they survive a failed attempt. A FULL
	// request followed by an INSTANCES one while the node is queued returns true, then false, and
	// leaves both bits set.
	m_nUpdateFlags |= bits;
	const bool wasQueued = GetProceduralState() != 0;
	// Already queued (or no document): the bits wait for the pass that takes the node.
	if (!QueueProceduralUpdate() || wasQueued)
		return false;
	// The whole word is tested, not just the new bits: a FULL bit left from an attempt that could
	// not queue still selects 1 when a later INSTANCES request succeeds.
	MarkRenderDirty((m_nUpdateFlags & (MAPSMARTPROP_UPDATE_FULL | MAPSMARTPROP_UPDATE_VERTEX_DATA)) ? 1 : 2);
	return true;
}

int32 CMapSmartProp::GetEvaluationStatus() const
{
	// A refused name is reported as missing whatever the node's history: nothing was ever loaded for it.
	if (m_bDefinitionRefused)
		return MAPSMARTPROP_STATUS_MISSING_DEFINITION;
	// The order of the tests is the order of precedence. A node without a valid evaluation version
	// reports OK here even if it is locked, and a failed definition is reported ahead of the lock.
	if (!m_EvaluationVersion.IsValid())
		return MAPSMARTPROP_STATUS_OK;
	IMapSmartPropDefinitionSource* source = GetMapSmartPropDefinitionSource();
	if (m_hDefinition && source && source->HasFailed(m_hDefinition))
		return MAPSMARTPROP_STATUS_MISSING_DEFINITION;
	if (m_bEvaluationLocked)
		return MAPSMARTPROP_STATUS_LOCKED;
	SmartPropDefinitionHeader_t current;
	GetCurrentDefinitionVersion(current);
	if (m_EvaluationVersion.Differs(current))
		return MAPSMARTPROP_STATUS_VERSION_CHANGED;
	return MAPSMARTPROP_STATUS_OK;
}

void CMapSmartProp::GetCurrentDefinitionVersion(SmartPropDefinitionHeader_t& out) const
{
	// The header stays cleared when no definition is loaded or it has no root, so callers get no
	// leftover version.
	out.Clear();
	const SmartPropDefinitionResource_t* definition = GetLoadedDefinition();
	if (definition && definition->m_pRoot)
		out.m_nDefinitionVersion = definition->m_pRoot->m_nContentVersion;
}

bool CMapSmartProp::GetUpdateStatusMessage(CUtlString* text, int32* severity)
{
	// The severity is written even when the method returns false, whereas the text is left
	// untouched then.
	if (severity)
		*severity = 3;
	const int32 status = GetEvaluationStatus();
	// Status 0 has a null entry in the table, so it must leave here before the text is formatted;
	// the upper bound guards against a status without a text.
	if (status <= 0 || status >= int32(sizeof(s_StatusMessages) / sizeof(s_StatusMessages[0])))
		return false;
	if (text)
		text->Format(s_StatusMessages[status], GetSmartPropFilename());
	return true;
}

bool CMapSmartProp::HasSmartPropOutput() const
{
	IMapSmartPropDefinitionSource* source = GetMapSmartPropDefinitionSource();
	// The evaluation lock is not consulted, unlike in GetEvaluationStatus: a locked node whose
	// version differs from the loaded definition gives true, while one whose version matches gives
	// false.
	if (!m_EvaluationVersion.IsValid() || m_bDefinitionRefused || (m_hDefinition && source && source->HasFailed(m_hDefinition)))
		return false;
	SmartPropDefinitionHeader_t current;
	GetCurrentDefinitionVersion(current);
	return m_EvaluationVersion.Differs(current);
}

// Node slots --------------------------------------------------------------------------------------------------------------

void CMapSmartProp::PostUpdate(int32 notifyType)
{
	CMapTransform::PostUpdate(notifyType);
	if (notifyType == 0 || notifyType == 3)
		RequestUpdate(MAPSMARTPROP_UPDATE_FULL);
}

bool CMapSmartProp::IsProceduralUpdatePending() const
{
	for (const CMapSmartPropInstance* instance : m_Instances)
	{
		// The answer comes from the instances' own state; bits waiting in m_nUpdateFlags are not
		// looked at.
		if (instance && instance->NeedsUpdate())
			return true;
	}
	return false;
}

void CMapSmartProp::OnAddedToWorld(CMapWorld* world)
{
	CMapTransform::OnAddedToWorld(world);
	m_bInWorld = true;
	RebuildInstances();
	RequestUpdate(MAPSMARTPROP_UPDATE_INSTANCES);
}

void CMapSmartProp::OnRemovedFromWorld(CMapWorld* world)
{
	// This mirrors OnAddedToWorld in reverse: the instances are released while the node still
	// counts as being in the world, and the base class goes last.
	ReleaseInstances(world);
	m_bInWorld = false;
	CMapTransform::OnRemovedFromWorld(world);
}

void CMapSmartProp::RegisterRenderables(CMapDoc* doc)
{
	CMapTransform::RegisterRenderables(doc);
	LoadDefinition();
	// From here until UnregisterRenderables the resource system can report changes to this node
	// through OnResourcesChanged.
	if (IToolResourceSystem* resources = GetToolResourceSystem())
		resources->RegisterListener(this);
	if (doc)
		doc->UpdateNodePhysics(this);
}

void CMapSmartProp::UnregisterRenderables(CMapDoc* doc)
{
	CMapTransform::UnregisterRenderables(doc);
	if (IToolResourceSystem* resources = GetToolResourceSystem())
		resources->UnregisterListener(this);
}

void CMapSmartProp::OnClone(CMapNode* clone, CUtlVector<CMapNode*>* list, MapNodeCloneMap_t* cloneMap)
{
	CMapTransform::OnClone(clone, list, cloneMap);
	if (!IsSmartPropNode(clone))
		return;
	CMapSmartProp* other = static_cast<CMapSmartProp*>(clone);
	// Here this node is the original and the argument is the copy. Output is carried over between
	// instances with the same path, and paths that yield no instance on the original are skipped.
	for (CMapSmartPropInstance* cloned : other->m_Instances)
	{
		if (!cloned)
			continue;
		CMapSmartPropInstance* mine = InstanceFor(cloned->GetInstancePath());
		if (!mine)
			continue;
		// The output must be in place before the parts and trace geometry are built from it.
		cloned->CopyOutputFrom(*mine);
		cloned->LoadPartsAndRebuildRaytrace(other->m_pResourceItemCache);
		CMapDoc* doc = other->GetMapDoc();
		CNodeInstanceDataStore* store = doc ? doc->GetNodeInstanceDataStore() : nullptr;
		// If the document already holds a record for the cloned placement, the copied output is
		// written there too, so that ApplyNodeInstanceData can later read it back under the same
		// key.
		if (CNodeInstanceData* data = store ? store->Find(other, cloned->GetInstancePath()) : nullptr)
		{
			KeyValues3* generic = data->GetGenericDataForModify(false);
			// A member can be added just to a table, so a value of another type is replaced by an
			// empty one and its content is dropped.
			if (generic->GetType() != KV3_TYPE_TABLE)
				generic->SetToEmptyTable();
			cloned->SaveOutputToKV3(generic->FindOrCreateMember("smartPropPartSet"));
		}
	}
	// Without a valid version the clone would report OK, and ApplyNodeInstanceData would then
	// ignore the stored output. With it, the clone of an outdated node is reported as outdated as
	// well.
	other->m_EvaluationVersion = m_EvaluationVersion;
}

void CMapSmartProp::InvalidateGeometry()
{
	CMapTransform::InvalidateGeometry();
	RequestUpdate(MAPSMARTPROP_UPDATE_FULL);
}

void CMapSmartProp::OnInstanceTransformChanged(CMapNode* instance, bool interactive)
{
	CMapTransform::OnInstanceTransformChanged(instance, interactive);
	RequestUpdate(MAPSMARTPROP_UPDATE_INSTANCES);
	// The INSTANCES bit does not say which placement moved, so the node is recorded beside it.
	if (instance)
		m_ChangedNodes.Insert(instance, true);
}

void CMapSmartProp::CreateProceduralUpdateJobs(CUtlVector<IProceduralUpdateJob*>* jobs)
{
	// This node keeps no pointer to the job it adds to the list.
	jobs->AddToTail(new CMapSmartPropUpdateJob(this));
}

void CMapSmartProp::CopyFrom(CMapNode* other, int32 flags)
{
	CMapTransform::CopyFrom(other, flags);
	if (!IsSmartPropNode(other) || other == this)
		return;
	CMapSmartProp* source = static_cast<CMapSmartProp*>(other);
	// Setting the count first drops surplus entries, so the list matches the source's even if it
	// was longer before.
	m_ShapeReferences.SetCount(source->m_ShapeReferences.Count());
	for (int i = 0; i < m_ShapeReferences.Count(); ++i)
		m_ShapeReferences[i] = source->m_ShapeReferences[i];
	// A reference's copy takes the name and target but no owner: without one it neither resolves nor reports changes.
	RebindShapeReferences();
	m_bEvaluationLocked = source->m_bEvaluationLocked;
	m_bConstrainToPrefab = source->m_bConstrainToPrefab;
	SetSmartPropFilename(source->GetSmartPropFilename());
	// This goes through the setter, which requests a FULL update by itself when the colour
	// differs.
	SetRenderColor(source->m_TintColor);
	// Flag 4 or 8 leaves configuration, vertex data, bounds and reference scale as they were. Flag
	// 2 alone copies them but skips the request below; flags 6 copy none of them, since 6 & 12 is
	// 4.
	if (!(flags & (4 | 8)))
	{
		m_Configuration = source->m_Configuration;
		if (!(flags & 2))
			RequestUpdate(MAPSMARTPROP_UPDATE_FULL);
		CopyVertexData(source->m_VertexData);
		m_vOutputMins = source->m_vOutputMins;
		m_vOutputMaxs = source->m_vOutputMaxs;
		m_vOwnInstanceMins = source->m_vOwnInstanceMins;
		m_vOwnInstanceMaxs = source->m_vOwnInstanceMaxs;
		m_flReferenceScale = source->m_flReferenceScale;
	}
	// These are plain assignments, so the render marking done by accessors such as SetAlpha and
	// SetCullDistance does not happen here.
	m_nRenderAlpha = source->m_nRenderAlpha;
	m_flCullDistance = source->m_flCullDistance;
	m_flFadeStartDistance = source->m_flFadeStartDistance;
	m_LightingOriginName = source->m_LightingOriginName;
	m_nDisableShadows = source->m_nDisableShadows;
	m_nPropBakedLightingMode = source->m_nPropBakedLightingMode;
	m_nPropLightmapScaleBias = source->m_nPropLightmapScaleBias;
	m_bPropBakeLightingDoubleSided = source->m_bPropBakeLightingDoubleSided;
	m_bPropEmissiveLightingEnabled = source->m_bPropEmissiveLightingEnabled;
	m_flPropEmissiveLightingBoost = source->m_flPropEmissiveLightingBoost;
	m_nPropCollisionMode = source->m_nPropCollisionMode;
	m_bPropIsVisOccluder = source->m_bPropIsVisOccluder;
	m_bPropRenderToCubemaps = source->m_bPropRenderToCubemaps;
	m_bPropDisabledInLowQuality = source->m_bPropDisabledInLowQuality;
	m_bPropBakeToWorld = source->m_bPropBakeToWorld;
	m_bPropDisableMerging = source->m_bPropDisableMerging;
	m_bPropRenderWithDynamic = source->m_bPropRenderWithDynamic;
}

void CMapSmartProp::PostLoadFromFile()
{
	CMapTransform::PostLoadFromFile();
	// Smart props scale uniformly: the smallest absolute component wins.
	const Vector scales = GetScalesValue();
	// Scales of (2, -3, 0.5) become 0.5 on all axes, and (-2, 4, 3) becomes 2, so a mirrored axis
	// loses its sign. One zero component makes the whole scale zero. fmin passes over a NaN when
	// the other operand is a number.
	const float uniform = std::fmin(std::fabs(scales.x), std::fmin(std::fabs(scales.y), std::fabs(scales.z)));
	SetScales(Vector(uniform, uniform, uniform));
}

bool CMapSmartProp::CanMergeWith(CMapNode* other) const
{
	if (!IsSmartPropNode(other))
		return false;
	const CResourceNameTyped& name = static_cast<const CMapSmartProp*>(other)->m_SmartPropFilename;
	// Hash and type stand in for comparing the strings. Configuration, tint and other settings
	// play no part in the decision.
	return name.m_nNameHash == m_SmartPropFilename.m_nNameHash && name.m_nType == m_SmartPropFilename.m_nType;
}

CMapDoc* CMapSmartProp::GetMapDoc(bool evenIfDetached) const
{
	// With an owner node set, both the document and the parent are taken from it rather than from
	// this node's own place in the tree.
	return m_pOwnerNode ? m_pOwnerNode->GetMapDoc(evenIfDetached) : CMapTransform::GetMapDoc(evenIfDetached);
}

CMapNode* CMapSmartProp::GetParent() const
{
	return m_pOwnerNode ? m_pOwnerNode : CMapTransform::GetParent();
}

void CMapSmartProp::ApplyNodeInstanceData(const CMapInstancePath& path, const void* record)
{
	// Only a node that will not re-evaluate shows what was stored for the placement.
	if (!record || GetEvaluationStatus() == MAPSMARTPROP_STATUS_OK)
		return;
	// The record arrives untyped, so callers must pass a CNodeInstanceData.
	const KeyValues3* data = static_cast<const CNodeInstanceData*>(record)->GetGenericData();
	// The const_cast is there for the lookup method; the data is just read. A record that is no
	// table or lacks the member leaves the instance as it is.
	const KeyValues3* parts = data && data->IsTable() ? const_cast<KeyValues3*>(data)->FindMemberNoHint("smartPropPartSet") : nullptr;
	CMapSmartPropInstance* instance = parts ? InstanceFor(path) : nullptr;
	if (!instance)
		return;
	instance->LoadOutputFromKV3(parts);
	instance->LoadPartsAndRebuildRaytrace(m_pResourceItemCache);
}

void CMapSmartProp::ReleaseCachedData()
{
	// Bounds are brought up to date before the helpers refresh, so a helper that reads them sees
	// the new ones.
	UpdateBounds();
	for (CBaseHelper* helper : GetHelpers())
		helper->Refresh();
}

void CMapSmartProp::RefreshFromTarget()
{
	CMapTransform::RefreshFromTarget();
	RequestUpdate(MAPSMARTPROP_UPDATE_FULL);
}

void CMapSmartProp::InvalidateRayTraceEnvironment()
{
	CMapTransform::InvalidateRayTraceEnvironment();
	CMapWorld* world = GetWorld();
	if (!world)
		return;
	// The world knows trace geometry by the instance that owns it, so marking the node alone would
	// not reach it.
	for (CMapSmartPropInstance* instance : m_Instances)
		world->MarkRaytraceEnvironmentOwnerDirty(instance);
}

void CMapSmartProp::CollectAssetReferences(MapAssetReferenceList_t* references)
{
	CMapTransform::CollectAssetReferences(references);
	IMapResourceRegistrationTable* table = references ? references->m_pTable : nullptr;
	if (!table)
		return;
	// A refused name is kept out of the table, in line with GetEvaluationStatus reporting it as
	// missing.
	if (!m_SmartPropFilename.IsEmpty() && !m_bDefinitionRefused)
		table->RegisterResource(1, m_SmartPropFilename);
	if (table->IncludesGeneratedContent())
	{
		for (const CMapSmartPropInstance* instance : m_Instances)
			instance->CollectAssetReferences(references);
	}
}

void CMapSmartProp::SetSmartPropState(int32 action, void* /*argument*/)
{
	// Action 1 evaluates again whatever is selected. The others depend on m_ActiveElementPath:
	// with a path they touch that element, without one the whole prop.
	if (action == 1)
	{
		RequestUpdate(MAPSMARTPROP_UPDATE_FULL);
		return;
	}
	if (m_ActiveElementPath.Count() > 0)
	{
		if (action == 0)
		{
			m_Configuration.RemoveElementConfigs(m_ActiveElementPath, true);
			RequestUpdate(MAPSMARTPROP_UPDATE_PURGE_UNUSED | MAPSMARTPROP_UPDATE_FULL);
		}
		else if (action >= 2 && action <= 5)
		{
			SmartPropElementAction_t& pending = m_PendingElementActions[m_PendingElementActions.AddToTail()];
			pending.m_ElementPath = m_ActiveElementPath;
			// The stored action is one lower than the one passed in: actions 2 to 5 are queued as
			// 1 to 4.
			pending.m_nAction = action - 1;
			RequestUpdate(MAPSMARTPROP_UPDATE_FULL);
		}
		// Leaving here matters: otherwise action 0 on a selected element would go on to clear the
		// configuration of the whole prop.
		return;
	}
	if (action == 0)
	{
		m_Configuration.ClearElementConfigs();
		m_Configuration.GetValueStore().ResizeValueList(0);
		m_Configuration.GetValueStore().RebuildIdIndex();
		// Queued element actions are dropped too, or the next pass would find changes requested
		// before the reset.
		m_PendingElementActions.RemoveAll();
		RequestUpdate(MAPSMARTPROP_UPDATE_FULL);
	}
	else if (action == 2)
	{
		m_Configuration.ResetElementConfigs(1);
		m_PendingElementActions.RemoveAll();
		// The entry is given no element path, which sets it apart from the actions queued for a
		// selected element above.
		SmartPropElementAction_t& pending = m_PendingElementActions[m_PendingElementActions.AddToTail()];
		pending.m_nAction = SMARTPROP_ACTION_RANDOMIZE;
		RequestUpdate(MAPSMARTPROP_UPDATE_FULL);
	}
}

CMapNode* CMapSmartProp::GetSmartPropRootNode()
{
	if (!GetLoadedDefinition())
		return nullptr;
	// The result is a new node, not this one, and no pointer to it is kept here. Copying with
	// flags 0 takes the configuration and vertex data too, and requests a FULL update on the copy.
	CMapNode* node = CMapNode::CreateNodeOfSameClass(this, 0);
	if (node)
		node->CopyFrom(this, 0);
	return node;
}

const char* CMapSmartProp::GetDescription() const
{
	// The buffer is shared by all smart props on a thread, so the returned pointer holds good
	// until the next call on that thread, even one for another node.
	static thread_local CUtlString s_Description;
	s_Description.Format("Smart Prop (%s)", GetSmartPropFilename());
	return s_Description.Get();
}

void CMapSmartProp::GetRenderColor(Color* out) const
{
	*out = m_TintColor;
}

void CMapSmartProp::SetRenderColor(const Color& color)
{
	// An unchanged colour must not cost an evaluation; CopyFrom calls this on every copy between
	// smart props.
	if (color == m_TintColor)
		return;
	m_TintColor = color;
	RequestUpdate(MAPSMARTPROP_UPDATE_FULL);
}

const char* CMapSmartProp::GetLightingOriginName() const
{
	return m_LightingOriginName.Get() ? m_LightingOriginName.Get() : "";
}

const Vector& CMapSmartProp::GetLightingOriginPosition(Vector* out, bool nodeSpace) const
{
	return NamedEntityLightingOrigin(out, nodeSpace);
}

void CMapSmartProp::OnChildRemoved(CMapNode* child)
{
	CMapTransform::OnChildRemoved(child);
	// While m_bUpdatingLocators is set, removing a locator leaves its delta alone; at other times
	// the delta goes with the locator.
	if (m_bUpdatingLocators || !child || !child->IsMapClass("CMapSmartPropLocator"))
		return;
	RemoveLocatorDelta(static_cast<CMapSmartPropLocator*>(child));
}

void CMapSmartProp::OnChildUpdated(CMapNode* child, int32 notifyType)
{
	CMapTransform::OnChildUpdated(child, notifyType);
	if (child && child->IsMapClass("CMapSmartPropLocator"))
		OnLocatorNodeChanged(child);
}

void CMapSmartProp::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	GetAttributeTable_CMapNode(out);
	GetAttributeTable_CMapSmartProp(out);
}

void CMapSmartProp::OnResourcesChanged(const ToolResourceChange_t* changes, int32 count)
{
	const SmartPropDefinitionResource_t* definition = GetLoadedDefinition();
	for (int32 i = 0; i < count; ++i)
	{
		const char* name = changes[i].m_pName;
		if (!name || ResourceTypeCodeFromName(name) != SMARTPROP_RESOURCE_TYPE_ZSMART)
			continue;
		CResourceNameTyped changed;
		changed.SetName(name);
		// An unset file name is ruled out explicitly, so that a hash match alone cannot tie a
		// change to a node without a definition.
		const bool ours = changed.m_nNameHash == m_SmartPropFilename.m_nNameHash && !m_SmartPropFilename.IsEmpty();
		if (ours || DefinitionIncludesResourceNamed(definition, changed.GetName()))
		{
			RequestUpdate(MAPSMARTPROP_UPDATE_RELOAD_DEFINITION | MAPSMARTPROP_UPDATE_FULL);
			// One match is enough, since the request covers the whole node. Model changes in the
			// same batch are not handled separately then.
			return;
		}
	}

	// A reloaded model changes what the instances that place it hit and cover: their trace geometry is built again
	// from the new data, and the next pass brings bounds and locators in line without evaluating again. The reloaded
	// models are gathered first, so an instance that places several of them is built again once, not once per model.
	IToolResourceSystem* resources = GetToolResourceSystem();
	if (!resources)
		return;
	CUtlVector<ToolResourceHandle_t> models;
	CUtlHashMap<ToolResourceHandle_t, int> seen;
	for (int32 i = 0; i < count; ++i)
	{
		const char* name = changes[i].m_pName;
		if (!name || ResourceTypeCodeFromName(name) != SMARTPROP_RESOURCE_TYPE_ZMDL)
			continue;
		const ToolResourceHandle_t model = resources->FindResource(name, false);
		// Models without a handle are skipped, and so are repeats: two changes that resolve to the
		// same handle add one entry.
		if (!model || seen.Find(model) >= 0)
			continue;
		seen.Insert(model, 0);
		models.AddToTail(model);
	}
	if (models.IsEmpty())
		return;
	bool refreshed = false;
	for (CMapSmartPropInstance* instance : m_Instances)
	{
		if (!instance || !instance->UsesAnyResource(models))
			continue;
		instance->RebuildRaytraceEnvironment();
		refreshed = true;
	}
	// One request serves all rebuilt instances; if none uses a changed model, nothing is queued.
	if (refreshed)
		RequestUpdate(MAPSMARTPROP_UPDATE_INSTANCES);
}
