// A smart-prop instance: construction, records, stored output, world registration and the per-part queries.
#include <mapdoclib/smartprop/mapsmartpropinstance.h>

#include "mapsmartpropplacedparts.h"
#include <gamedata/gamedataclass.h>
#include <gamedata/gamedatatypes.h>
#include <gamedata/gamedatavariable.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3transfercontext.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/smartprop/smartpropresourceitem.h>
#include <mapdoclib/smartprop/smartpropvertexstreams.h>
#include <mapdoclib/transform/mapdeformer.h>
#include <mathlib/latticedeformer.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlhashmap.h>
#include <raytrace/raytrace.h>
#include <toolrenderutils/toolmodel.h>

// Keeps the evaluated output of a smart prop as seen through one instance path, and answers
// questions about its parts. Parts lie in m_Output relative to the node, and m_Items runs beside
// them by index, with null where a part has no item. The two match in length only once the parts
// have been loaded after an evaluation. World placement is worked out on demand from the node and
// the path, and the deformer and matrix helpers build on it. The ray-trace environment and the
// per-vertex data belong to the instance and go with it.
CMapSmartPropInstance::CMapSmartPropInstance(CMapSmartProp* smartProp, const CMapInstancePath& instancePath)
	: m_pSmartProp(smartProp), m_InstancePath(instancePath), m_pRaytraceEnvironment(new RayTracingEnvironment)
{
}

// The node unregisters the instance from its world before deleting it.
CMapSmartPropInstance::~CMapSmartPropInstance()
{
	// The maps hold plain pointers, so their objects have to be freed here; destroying the maps
	// would not do it.
	ClearPerVertexData();
	delete m_pRaytraceEnvironment;
	for (int i = m_HeldOverrideMaterials.Count() - 1; i >= 0; --i)
		m_HeldOverrideMaterials[i].Reset();
}

bool CMapSmartPropInstance::IsRaytraceOwnerValid()
{
	return true;
}

// Null for an index outside the output. The pointer goes into m_Parts, which the next evaluation
// empties, so it must not be kept across one.
const SmartPropPart_t* CMapSmartPropInstance::GetPart(int index) const
{
	return index >= 0 && index < m_Output.PartCount() ? &m_Output.m_Parts[index] : nullptr;
}

// Bounded by m_Items, not by the part count: after an evaluation and before the parts are loaded,
// a valid part index still gives null here.
CSmartPropResourceItem* CMapSmartPropInstance::GetItem(int index) const
{
	return index >= 0 && index < m_Items.Count() ? m_Items[index] : nullptr;
}

// Picks the record whose path is the longest prefix of the part's path. For a part at 4/7/2 and
// records 4, 4/7 and 4/9, the first is taken with length 1, 4/7 replaces it with length 2, and 4/9
// is passed over as no longer than the best. On false outPath is left untouched.
bool CMapSmartPropInstance::FindElementRecordForPart(int partIndex, SmartPropElementPath_t& outPath) const
{
	const SmartPropPart_t* part = GetPart(partIndex);
	if (!part || m_ElementRecords.IsEmpty())
		return false;
	const SmartPropElementPath_t& path = part->m_ElementPath;
	int best = -1;
	int bestLength = 0;
	for (int r = 0; r < m_ElementRecords.Count(); ++r)
	{
		const SmartPropElementPath_t& candidate = m_ElementRecords[r].m_ElementPath;
		const int length = candidate.Count();
		// Keeps the index below within both paths. As bestLength starts at 0, a record with an
		// empty path cannot match, and of equal lengths the first stays.
		if (length <= bestLength || length > path.Count())
			continue;
		bool prefix = true;
		for (int i = 0; i < length && prefix; ++i)
			prefix = candidate[i] == path[i];
		if (prefix)
		{
			best = r;
			bestLength = length;
		}
	}
	if (best < 0)
		return false;
	outPath = m_ElementRecords[best].m_ElementPath;
	return true;
}

// A locator is known by its element path and its name, ignoring case. The transform is not
// compared, so a record taken before an evaluation finds its successor afterwards. The result
// points into m_LocatorRecords and ends with the next evaluation.
const SmartPropLocator_t* CMapSmartPropInstance::FindLocatorRecord(const SmartPropLocator_t& record) const
{
	for (const SmartPropLocator_t& stored : m_LocatorRecords)
	{
		if (stored.m_Key.m_Path == record.m_Key.m_Path &&
			Z_stricmp_fast(stored.m_Key.m_Name.Get(), record.m_Key.m_Name.Get()) == 0)
			return &stored;
	}
	return nullptr;
}

// Null data leaves the present output as it was. Errors go to the log, not to the caller. The
// items are not touched, so the parts have to be loaded again before queries that pair the two.
void CMapSmartPropInstance::LoadOutputFromKV3(const KeyValues3* value)
{
	if (!value || value->IsNull())
		return;
	CKV3TransferLoadContext context;
	context.PushValue(const_cast<KeyValues3*>(value));
	if (context.CheckDepth())
		m_Output.Load(context);
	// Popped even when the depth check failed, because the push came before it.
	context.PopValue();
	if (!context.IsOk())
		Log_Warning(LOG_GENERAL, "LoadKV3ObjectInPlace error: %s\n", context.GetErrorText().Get() ? context.GetErrorText().Get() : "");
}

void CMapSmartPropInstance::SaveOutputToKV3(KeyValues3* value) const
{
	if (!value)
		return;
	CKV3TransferSaveContext context;
	if (!context.PrepareClassTable(value, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr))
	{
		// LoadOutputFromKV3 takes a null value as nothing stored, so a failed save does not read
		// back as a half-written output.
		value->SetToNull();
		return;
	}
	context.PushValue(value);
	if (context.CheckDepth())
		m_Output.Save(context);
	context.PopValue();
}

// Copies the output alone. Items, records and per-vertex data stay those of this instance, so its
// parts need loading afterwards.
void CMapSmartPropInstance::CopyOutputFrom(const CMapSmartPropInstance& other)
{
	if (&other != this)
		m_Output = other.m_Output;
}

void CMapSmartPropInstance::RegisterWithWorld(CMapWorld* world)
{
	if (!world)
		return;
	world->AddRaytraceEnvironmentOwner(this);
	m_pRaytraceWorld = world;
}

// A world other than the registered one is ignored, and so is a second call, since the first
// clears m_pRaytraceWorld.
void CMapSmartPropInstance::UnregisterFromWorld(CMapWorld* world)
{
	if (!world || world != m_pRaytraceWorld)
		return;
	world->RemoveRaytraceEnvironmentOwner(this);
	m_pRaytraceWorld = nullptr;
}

// An empty path means the node is placed directly, which counts as active. Otherwise the tail
// alone decides; earlier instances of the path are not asked.
bool CMapSmartPropInstance::IsInstancePathActive() const
{
	if (m_InstancePath.IsEmpty())
		return true;
	CMapNode* tail = m_InstancePath.Tail();
	return tail && tail->IsInstance() && static_cast<const CMapInstance*>(tail)->IsActivated();
}

bool CMapSmartPropInstance::UsesResource(ToolResourceHandle_t model) const
{
	for (const CSmartPropResourceItem* item : m_Items)
	{
		if (item && item->UsesResource(model))
			return true;
	}
	return false;
}

bool CMapSmartPropInstance::UsesAnyResource(const CUtlVector<ToolResourceHandle_t>& models) const
{
	// Parts of one model share an item: each item is asked once, whatever the part count.
	CUtlHashMap<const CSmartPropResourceItem*, int> asked;
	for (const CSmartPropResourceItem* item : m_Items)
	{
		if (!item || asked.Find(item) >= 0)
			continue;
		asked.Insert(item, 0);
		for (ToolResourceHandle_t model : models)
		{
			if (item->UsesResource(model))
				return true;
		}
	}
	return false;
}

void CMapSmartPropInstance::CollectAssetReferences(MapAssetReferenceList_t* references) const
{
	for (const CSmartPropResourceItem* item : m_Items)
	{
		if (item)
			item->CollectAssetReferences(references);
	}
}

// Adds to what the caller already has, so one list can gather several instances without repeats.
// Case counts in the comparison: "Metal" and "metal" are both kept.
void CMapSmartPropInstance::CollectSurfacePropertyOverrides(CUtlVector<CUtlString>& inOutSet) const
{
	for (const SmartPropPart_t& part : m_Output.m_Parts)
	{
		const char* text = part.GetSurfacePropertyOverride();
		if (!text || !*text)
			continue;
		bool present = false;
		for (const CUtlString& s : inOutSet)
			present = present || strcmp(s.Get() ? s.Get() : "", text) == 0;
		if (!present)
			inOutSet.AddToTail(CUtlString(text));
	}
}

// One part is enough: an entity that is not a static prop and whose class declares "parentname" as
// a target destination. Without a game config, or for a class the config does not know, the answer
// stays false.
bool CMapSmartPropInstance::HasParentNameEntityPart() const
{
	const CEditorGameConfig* config = GetActiveGameConfig();
	if (!config)
		return false;
	for (const SmartPropPart_t& part : m_Output.m_Parts)
	{
		if (!part.HasEntityKeys())
			continue;
		const CGameDataClass* gameClass = config->FindClass(part.GetEntityClassName());
		if (!gameClass || gameClass->IsStaticProp())
			continue;
		const CGameDataVariable* variable = gameClass->FindVariable("parentname");
		if (variable && variable->GetType() == GDVT_TARGET_DESTINATION)
			return true;
	}
	return false;
}

void CMapSmartPropInstance::GetWorldMatrix(matrix3x4_t& out) const
{
	SetIdentityMatrix3x4(out);
	if (m_pSmartProp)
		m_InstancePath.GetNodeWorldTransform(m_pSmartProp, out);
}

// Has to agree with the root transform built in Evaluate, whose inverse made the parts relative.
// The scale found in the matrix is split off and dropped; m_flScale is the node's own x scale.
void CMapSmartPropInstance::GetInstanceTransform(CTransform& out) const
{
	matrix3x4_t world, axes;
	GetWorldMatrix(world);
	SplitMatrixScale(world, axes);
	out.m_vPosition = Vector(world[0][3], world[1][3], world[2][3]);
	out.m_orientation = Matrix3x4ToQuaternion(axes);
	out.m_flScale = m_pSmartProp ? m_pSmartProp->GetScalesValue().x : 1.0f;
}

// Works on a copy, so the deformer kept in the output stays relative to the node. The result is
// the address of storage, which the caller must keep alive as long as it uses the pointer.
const CLatticeDeformer* ReparentPartDeformer(const CLatticeDeformer& own, const CTransform& instance,
	CLatticeDeformer& storage)
{
	storage = own;
	CTransform localToWorld = storage.m_LocalToWorld;
	ApplyParentTransform(localToWorld, instance);
	storage.SetLocalToWorld(localToWorld);
	return &storage;
}

const CLatticeDeformer* CMapSmartPropInstance::GetPartDeformer(const SmartPropPart_t& part, CLatticeDeformer& storage) const
{
	if (part.m_nDeformationMode == SMARTPROP_DEFORMATION_NONE)
		return nullptr;
	if (const CLatticeDeformer* own = m_Output.GetDeformer(part.m_nDeformerIndex))
	{
		CTransform instance;
		GetInstanceTransform(instance);
		return ReparentPartDeformer(*own, instance, storage);
	}
	// The node's active deformer steps in when the output has no deformers at all. If it has some
	// but this part's index finds none, the part stays undeformed.
	if (m_Output.m_Deformers.IsEmpty() && m_pSmartProp)
		return GetActiveDeformerForNode(m_pSmartProp);
	return nullptr;
}

void CMapSmartPropInstance::ComputePartMatrix(const SmartPropPart_t& part, matrix3x4_t& out,
	const CLatticeDeformer** outDeformer, CLatticeDeformer& storage) const
{
	CTransform instance;
	GetInstanceTransform(instance);
	const CLatticeDeformer* deformer = GetPartDeformer(part, storage);
	// Mode 1 deforms the part's matrix; mode 2 leaves it and deforms the geometry instead.
	part.ComputeWorldMatrix(instance, part.m_nDeformationMode == SMARTPROP_DEFORMATION_RIGID ? deformer : nullptr, out);
	// Null in rigid mode, because the matrix already holds the deformation and the geometry would
	// otherwise get it twice. In full mode the pointer may lead into storage.
	if (outDeformer)
		*outDeformer = part.m_nDeformationMode == SMARTPROP_DEFORMATION_FULL ? deformer : nullptr;
}

void CMapSmartPropInstance::GetRaytraceTransform(matrix3x4_t& out)
{
	matrix3x4_t world;
	GetWorldMatrix(world);
	SplitMatrixScale(world, out);
	const float scale = m_pSmartProp ? m_pSmartProp->GetScalesValue().x : 1.0f;
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 3; ++c)
			out[r][c] *= scale;
	// The translation is written after the scaling and stays unscaled. With scale 2, no rotation
	// and position (10, 0, 0), the local point (1, 0, 0) lands at (12, 0, 0).
	for (int r = 0; r < 3; ++r)
		out[r][3] = world[r][3];
}

void CMapSmartPropInstance::GetRaytraceInstancePaths(CUtlVector<CMapInstancePath>& out)
{
	// The transform already carries the path, so the world places the environment once, through no instance.
	if (m_pSmartProp && m_pSmartProp->IsVisible() && m_InstancePath.AllVisible())
		out.AddToTail(CMapInstancePath());
}

void CMapSmartPropInstance::GatherBakeGeometry(int32 flags, CUtlVector<Vector>* positions, CUtlVector<Vector>* normals,
	CUtlVector<int32>* indices) const
{
	// Differing counts mean the items do not belong to this output, so pairing them by index would
	// give parts the wrong models.
	if (m_Output.PartCount() != m_Items.Count())
		return;
	for (int i = 0; i < m_Output.PartCount(); ++i)
	{
		const CSmartPropResourceItem* item = m_Items[i];
		if (!item)
			continue;
		matrix3x4_t matrix;
		const CLatticeDeformer* deformer = nullptr;
		// Must live until the item has gathered its geometry, since deformer may point to it.
		CLatticeDeformer storage;
		ComputePartMatrix(m_Output.m_Parts[i], matrix, &deformer, storage);
		item->GatherBakeGeometry(flags, matrix, deformer, positions, normals, indices);
	}
}
