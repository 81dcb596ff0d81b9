/*
 * Keeps a record of each scene object it makes or is told of, so that a test can look at objects
 * even after they are gone. m_Records owns the records in creation order, while m_Live maps the
 * objects still alive to theirs. The create methods build an object and fill its record, the
 * notifications count calls and refresh the copied state, and deletion or clean-up ends the record
 * without removing it. RenderLayer is the one path that hands objects to their descriptors for
 * drawing. The mutex is recursive because methods call one another while holding it, as
 * CreateSceneObject does with RecordFor and Snapshot.
 */
#include <rendertestsupport/recordingscenesystem.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace rendertest
{
// The scene system's own descriptors: objects without drawing of their own.
class CRecordingSceneSystem::CPlainDesc final : public ISceneObjectDesc
{
public:
	CPlainDesc(CRecordingSceneSystem& system, const char* name) : m_System(system), m_Name(name) {}
	const char* GetName() const override { return m_Name.c_str(); }
	void RenderObjects(IRenderContext*, const SceneObjectDrawRecord_t*, int, const SceneViewData_t&) override {}
	void GenerateDrawRecord(CSceneObject* object, const SceneViewData_t&, CUtlVector<SceneObjectDrawRecord_t>& list) override
	{
		// One draw record per object, so RenderLayer counts each object of these descriptors once.
		list[list.AddToTail()].m_pObject = object;
	}
	void DeleteObject(CSceneObject* object) override { delete object; }
	void UpdateBounds(CSceneObject*) override {}
	void CollectMaterials(CSceneObject*, CUtlVector<ResourceHandle_t>&, CUtlVector<uint16>&) override {}
	CSceneObject* CreateObject() override
	{
		auto* object = new CSceneObject;
		// Makes the record already here, with one setup counted; CreateSceneObject then finds that
		// record instead of adding a second.
		m_System.SetupSceneObject(object);
		return object;
	}

private:
	CRecordingSceneSystem& m_System;
	std::string m_Name;
};

// Deletes the world's objects but not the world itself, which stays in m_Worlds, so its release
// count can still be read afterwards.
void CRecordingSceneWorld::Release()
{
	++m_nReleases;
	m_System.ReleaseWorld(this);
}

CRecordingSceneSystem::CRecordingSceneSystem()
	: m_pBaseDesc(std::make_unique<CPlainDesc>(*this, "BaseSceneObjectDesc")),
	  m_pAnimatableDesc(std::make_unique<CPlainDesc>(*this, "AnimatableSceneObjectDesc"))
{
}

// Takes the first live object each time because DeleteSceneObject removes it from m_Live; the loop
// ends only through that removal. Descriptors of objects still alive are called here, so added
// ones must outlive this system.
CRecordingSceneSystem::~CRecordingSceneSystem()
{
	while (!m_Live.empty())
		DeleteSceneObject(const_cast<CSceneObject*>(m_Live.begin()->first));
}

ISceneWorld* CRecordingSceneSystem::CreateSceneWorld(const char* name)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	m_Worlds.push_back(std::make_unique<CRecordingSceneWorld>(*this, name ? name : ""));
	return m_Worlds.back().get();
}

// Names need not be unique: the world created first wins, and released worlds are found as well.
CRecordingSceneWorld* CRecordingSceneSystem::FindWorld(const char* name) const
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	for (const auto& world : m_Worlds)
		if (!std::strcmp(world->GetName(), name))
			return world.get();
	return nullptr;
}

void CRecordingSceneSystem::ReleaseWorld(CRecordingSceneWorld* world)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	// Collected first, since DeleteSceneObject erases from m_Live and would upset a loop over it.
	// An object that went along with an earlier one is no longer in m_Live and is skipped.
	std::vector<CSceneObject*> inWorld;
	for (const auto& [object, record] : m_Live)
		if (record->m_pWorld == world)
			inWorld.push_back(const_cast<CSceneObject*>(object));
	for (CSceneObject* object : inWorld)
		DeleteSceneObject(object);
}

// The two built-in descriptors come before the added ones, so an added descriptor with one of
// their names is not reached. Among added ones the earliest wins; a null name finds nothing.
ISceneObjectDesc* CRecordingSceneSystem::FindSceneObjectDesc(const char* name)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	if (name && !std::strcmp(name, m_pBaseDesc->GetName()))
		return m_pBaseDesc.get();
	if (name && !std::strcmp(name, m_pAnimatableDesc->GetName()))
		return m_pAnimatableDesc.get();
	for (ISceneObjectDesc* desc : m_AddedDescs)
		if (name && !std::strcmp(name, desc->GetName()))
			return desc;
	return nullptr;
}

// Stores the bare pointer without taking ownership; null is ignored.
void CRecordingSceneSystem::AddSceneObjectDesc(ISceneObjectDesc* desc)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	if (desc)
		m_AddedDescs.push_back(desc);
}

// Gives the live record of the object or starts a new one. For a known object the origin argument
// has no effect. Records are allocated one by one, so the returned reference stays valid while
// m_Records grows. An address used again after its object was cleaned up gets a fresh record,
// because the clean-up took the old entry out of m_Live.
SceneObjectRecord_t& CRecordingSceneSystem::RecordFor(CSceneObject* object, SceneObjectOrigin_t origin)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	const auto it = m_Live.find(object);
	if (it != m_Live.end())
		return *it->second;
	m_Records.push_back(std::make_unique<SceneObjectRecord_t>());
	SceneObjectRecord_t& record = *m_Records.back();
	record.m_pObject = object;
	record.m_Origin = origin;
	m_Live[object] = &record;
	Snapshot(record);
	return record;
}

SceneObjectRecord_t* CRecordingSceneSystem::FindRecord(const CSceneObject* object) const
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	const auto it = m_Live.find(object);
	return it == m_Live.end() ? nullptr : it->second;
}

std::vector<const SceneObjectRecord_t*> CRecordingSceneSystem::FindLiveMeshes(RenderBufferHandle_t vertexBuffer) const
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	std::vector<const SceneObjectRecord_t*> found;
	// Walks m_Records rather than m_Live to give the meshes in creation order.
	for (const auto& record : m_Records)
	{
		if (record->m_bLive && record->m_Origin == SceneObjectOrigin_t::Mesh && record->m_hVertexBuffer == vertexBuffer)
			found.push_back(record.get());
	}
	return found;
}

int CRecordingSceneSystem::CountLiveObjects(const ISceneWorld* world) const
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	int count = 0;
	// Adds 1 for each match; a null world counts the live objects of all worlds.
	for (const auto& [object, record] : m_Live)
		count += !world || record->m_pWorld == world;
	return count;
}

// Copies the object's state into the record so that it can be read after the object is gone. The
// record must still have its object: CleanupSceneObject sets m_pObject to null, so a snapshot has
// to come before it.
void CRecordingSceneSystem::Snapshot(SceneObjectRecord_t& record) const
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	const CSceneObject* object = record.m_pObject;
	record.m_nFlags = object->m_nFlags;
	record.m_nFlags2 = object->m_nFlags2;
	record.m_Transform = object->m_Transform;
	record.m_nLayerToken = object->m_nLayerToken;
	record.m_FlexWeights.assign(object->m_FlexWeights.Base(), object->m_FlexWeights.Base() + object->m_FlexWeights.Count());
	record.m_nBoneCount = object->m_BoneTransforms.Count();
}

CSceneObject* CRecordingSceneSystem::CreateSceneObject(ISceneObjectDesc* desc, uint32 creationFlags,
	uint64 initialFlags, ISceneWorld* world)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	CSceneObject* object = desc ? desc->CreateObject() : nullptr;
	if (!object)
		return nullptr;
	object->m_pDesc = desc;
	object->m_pWorld = world;
	// Or-ed in to keep flags the descriptor set itself: 0x1 from CreateObject and 0x4 here give
	// 0x5.
	object->m_nFlags |= initialFlags;
	SceneObjectRecord_t& record = RecordFor(object, SceneObjectOrigin_t::Descriptor);
	record.m_pDesc = desc;
	record.m_pWorld = world;
	record.m_nCreationFlags = creationFlags;
	record.m_nInitialFlags = initialFlags;
	// Needed again because a record made during CreateObject was copied before the initial flags
	// were added.
	Snapshot(record);
	return object;
}

// Buffers, material, counts and bounds go into the record only. descName is kept as text and no
// descriptor is looked up by it.
CSceneObject* CRecordingSceneSystem::CreateMeshSceneObject(ISceneWorld* world, uint64 flags,
	const matrix3x4_t& transform, RenderBufferHandle_t vertexBuffer, RenderBufferHandle_t indexBuffer,
	ResourceHandle_t material, int vertexCount, int indexCount, const Vector& mins, const Vector& maxs,
	int primitiveType, const char* descName)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	auto* object = new CSceneObject;
	object->m_pWorld = world;
	object->m_nFlags = flags;
	object->m_Transform = transform;
	SceneObjectRecord_t& record = RecordFor(object, SceneObjectOrigin_t::Mesh);
	record.m_pWorld = world;
	record.m_nInitialFlags = flags;
	record.m_hVertexBuffer = vertexBuffer;
	record.m_hIndexBuffer = indexBuffer;
	record.m_hMaterial = material;
	record.m_nVertexCount = vertexCount;
	record.m_nIndexCount = indexCount;
	record.m_bHasBounds = true;
	record.m_vMins = mins;
	record.m_vMaxs = maxs;
	record.m_nPrimitiveType = primitiveType;
	record.m_DescName = descName ? descName : "";
	Snapshot(record);
	return object;
}

CSceneObject* CRecordingSceneSystem::CreateDebugMeshSceneObject(ISceneWorld* world, uint32 layerToken,
	const void* /*debugMesh*/, uint64 flags)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	auto* object = new CSceneObject;
	object->m_pWorld = world;
	object->m_nFlags = flags;
	// Set before RecordFor, whose first snapshot then already has the layer.
	object->m_nLayerToken = layerToken;
	SceneObjectRecord_t& record = RecordFor(object, SceneObjectOrigin_t::DebugMesh);
	record.m_pWorld = world;
	record.m_nInitialFlags = flags;
	Snapshot(record);
	return object;
}

CSceneObject* CRecordingSceneSystem::CreateTextSceneObject(ISceneWorld* world, const TextSceneParams_t& params,
	const char* text, const Vector& position)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	auto* object = new CSceneObject;
	object->m_pWorld = world;
	SceneObjectRecord_t& record = RecordFor(object, SceneObjectOrigin_t::Text);
	record.m_pWorld = world;
	record.m_Text = params;
	record.m_TextString = text ? text : "";
	record.m_vTextPosition = position;
	return object;
}

// Ignores objects that are not live here, so a second call for the same pointer does not delete
// twice.
void CRecordingSceneSystem::DeleteSceneObject(CSceneObject* object)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	const auto it = m_Live.find(object);
	if (it == m_Live.end())
		return;
	SceneObjectRecord_t& record = *it->second;
	// Last chance to copy the state, flags written without a notification included; afterwards the
	// object is gone. The record itself stays in m_Records.
	Snapshot(record);
	// The object's destructor runs the per-object clean-up, which ends the record.
	if (object->m_pDesc)
		object->m_pDesc->DeleteObject(object);
	else
		delete object;
	// Ends the record here if the clean-up did not do it. The pointer serves only as a key now,
	// and comparing the record keeps a new object at the same address from being dropped.
	if (m_Live.count(object) && m_Live[object] == &record)
	{
		record.m_bLive = false;
		m_Live.erase(object);
	}
}

// Ends the record: it stays readable but loses its object pointer. An object no longer live is
// ignored, so a record counts one clean-up at most.
void CRecordingSceneSystem::CleanupSceneObject(CSceneObject* object)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	const auto it = m_Live.find(object);
	if (it == m_Live.end())
		return;
	++it->second->m_nCleanups;
	it->second->m_bLive = false;
	it->second->m_pObject = nullptr;
	m_Live.erase(it);
}

// Starts a record if the object has none, so an object set up outside the create methods is
// tracked too.
void CRecordingSceneSystem::SetupSceneObject(CSceneObject* object)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	++RecordFor(object, SceneObjectOrigin_t::Descriptor).m_nSetups;
}

// Bounds live in the record, not in the object, so they are dropped for an object without a live
// record, and GetBounds gives zero vectors for it.
void CRecordingSceneSystem::SetBounds(CSceneObject* object, const Vector& mins, const Vector& maxs)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	if (SceneObjectRecord_t* record = FindRecord(object))
	{
		record->m_bHasBounds = true;
		record->m_vMins = mins;
		record->m_vMaxs = maxs;
	}
}

void CRecordingSceneSystem::GetBounds(CSceneObject* object, Vector& mins, Vector& maxs)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	const SceneObjectRecord_t* record = FindRecord(object);
	mins = record ? record->m_vMins : Vector(0.0f, 0.0f, 0.0f);
	maxs = record ? record->m_vMaxs : Vector(0.0f, 0.0f, 0.0f);
}

void CRecordingSceneSystem::SetTransform(CSceneObject* object, const matrix3x4_t& transform)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	// Stored before the notification, whose snapshot copies it, and before UpdateBounds, so that
	// the descriptor sees the new transform.
	object->m_Transform = transform;
	NotifyTransformChanged(object);
	if (object->m_pDesc)
		object->m_pDesc->UpdateBounds(object);
}

// Counts each request but allocates only on the first, so existing data and pointers to it survive
// later calls. EnsureExtraRenderData does the same for the extra data.
void CRecordingSceneSystem::EnsureRenderData(CSceneObject* object)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	if (SceneObjectRecord_t* record = FindRecord(object))
		++record->m_nRenderDataRequests;
	if (!object->m_pRenderData)
		object->m_pRenderData = std::make_unique<SceneObjectRenderData_t>();
}

void CRecordingSceneSystem::EnsureExtraRenderData(CSceneObject* object)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	if (SceneObjectRecord_t* record = FindRecord(object))
		++record->m_nExtraRenderDataRequests;
	if (!object->m_pExtraRenderData)
		object->m_pExtraRenderData = std::make_unique<SceneObjectExtraRenderData_t>();
}

// Like the four notifications after it, counts the call and takes a snapshot. Fields written
// directly on an object reach its record at the next such call or at deletion, not before.
void CRecordingSceneSystem::NotifyNeedsUpdate(CSceneObject* object)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	if (SceneObjectRecord_t* record = FindRecord(object))
	{
		++record->m_nNeedsUpdate;
		Snapshot(*record);
	}
}

void CRecordingSceneSystem::NotifyChanged(CSceneObject* object)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	if (SceneObjectRecord_t* record = FindRecord(object))
	{
		++record->m_nChanged;
		Snapshot(*record);
	}
}

void CRecordingSceneSystem::NotifyFlagsChanged(CSceneObject* object)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	if (SceneObjectRecord_t* record = FindRecord(object))
	{
		++record->m_nFlagsChanged;
		Snapshot(*record);
	}
}

void CRecordingSceneSystem::NotifyTransformChanged(CSceneObject* object)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	if (SceneObjectRecord_t* record = FindRecord(object))
	{
		++record->m_nTransformChanged;
		Snapshot(*record);
	}
}

void CRecordingSceneSystem::NotifyNeedsRefresh(CSceneObject* object)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	if (SceneObjectRecord_t* record = FindRecord(object))
	{
		++record->m_nNeedsRefresh;
		Snapshot(*record);
	}
}

void CRecordingSceneSystem::SetObjectId(CSceneObject* object, int32 id)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	object->m_nObjectId = id;
	// Written straight to the record because Snapshot does not copy the id.
	if (SceneObjectRecord_t* record = FindRecord(object))
		record->m_nObjectId = id;
}

void CRecordingSceneSystem::PrepareRenderContext(IRenderContext* /*context*/, int /*mode*/)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	++m_nPrepareCount;
}

uint8 CRecordingSceneSystem::GetObjectDrawByte(CSceneObject* /*object*/)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	return m_nDrawByte;
}

// Replaces the model's list; registrations already counted are kept. An empty list makes
// RegisterBoneAttachedObjects answer -1, as for an unknown model.
void CRecordingSceneSystem::SetBoneAttachedObjects(ResourceHandle_t model, std::vector<BoneAttachedObject_t> objects)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	m_BoneAttached[model] = std::move(objects);
}

int CRecordingSceneSystem::RegisterBoneAttachedObjects(ResourceHandle_t model)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	const auto it = m_BoneAttached.find(model);
	if (it == m_BoneAttached.end() || it->second.empty())
		return -1;
	++m_BoneAttachedRegistrations[model];
	// The position of the model in m_BoneAttached: 0 when it is the only one. It can shift when
	// another model is added.
	return int(std::distance(m_BoneAttached.begin(), it));
}

void CRecordingSceneSystem::UnregisterBoneAttachedObjects(ResourceHandle_t model)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	// Not held at zero, so one call too many shows as -1 in GetBoneAttachedRegistrations.
	--m_BoneAttachedRegistrations[model];
}

int CRecordingSceneSystem::GetBoneAttachedRegistrations(ResourceHandle_t model) const
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	const auto it = m_BoneAttachedRegistrations.find(model);
	return it == m_BoneAttachedRegistrations.end() ? 0 : it->second;
}

// Appends to out without clearing it; an unknown model adds nothing.
void CRecordingSceneSystem::ListBoneAttachedObjectIds(ResourceHandle_t model, int /*filter*/, CUtlVector<uint32>& out)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	const auto it = m_BoneAttached.find(model);
	if (it == m_BoneAttached.end())
		return;
	for (const BoneAttachedObject_t& entry : it->second)
		out.AddToTail(entry.m_nId);
}

// Makes an object only for an id listed for the model. It gets neither world nor descriptor here.
CSceneObject* CRecordingSceneSystem::CreateBoneAttachedObject(ResourceHandle_t model, uint32 id)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	const auto it = m_BoneAttached.find(model);
	if (it == m_BoneAttached.end() ||
		std::none_of(it->second.begin(), it->second.end(), [id](const BoneAttachedObject_t& e) { return e.m_nId == id; }))
		return nullptr;
	auto* object = new CSceneObject;
	RecordFor(object, SceneObjectOrigin_t::BoneAttached);
	return object;
}

int CRecordingSceneSystem::GetBoneAttachedObjectBone(ResourceHandle_t model, uint32 id)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	const auto it = m_BoneAttached.find(model);
	if (it != m_BoneAttached.end())
		for (const BoneAttachedObject_t& entry : it->second)
			if (entry.m_nId == id)
				return entry.m_nBone;
	return -1;
}

// For a listed id both outputs are written even when the answer is false: an entry with body group
// -1 sets bodyGroup to -1 and returns false. An unknown id leaves them untouched. The first entry
// with the id decides.
bool CRecordingSceneSystem::GetBoneAttachedObjectBodyGroup(ResourceHandle_t model, uint32 id, int& bodyGroup,
	int& choice)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	const auto it = m_BoneAttached.find(model);
	if (it != m_BoneAttached.end())
		for (const BoneAttachedObject_t& entry : it->second)
			if (entry.m_nId == id)
			{
				bodyGroup = entry.m_nBodyGroup;
				choice = entry.m_nChoice;
				return entry.m_nBodyGroup >= 0;
			}
	return false;
}

// The draw node methods change no node; they add a line to m_DrawNodeCalls in call order, such as
// "materials 3" for a count of 3.
void CRecordingSceneSystem::SetDrawNodeMaterials(CSceneObject*, SceneObjectDrawNode_t*, const ResourceHandle_t*,
	int count)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	m_DrawNodeCalls.push_back("materials " + std::to_string(count));
}

void CRecordingSceneSystem::ApplyDrawNodeMaterialGroup(CSceneObject*, SceneObjectDrawNode_t*, uint32 groupToken)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	char text[32];
	// Eight hex digits with leading zeros: token 42 gives "group 0x0000002a", which fits the
	// buffer.
	std::snprintf(text, sizeof(text), "group 0x%08x", groupToken);
	m_DrawNodeCalls.push_back(text);
}

void CRecordingSceneSystem::SetDrawNodeTints(CSceneObject*, SceneObjectDrawNode_t*, const Vector*, int count)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	m_DrawNodeCalls.push_back("tints " + std::to_string(count));
}

void CRecordingSceneSystem::HideDrawsWithMaterialAttribute(CSceneObject*, uint32 attributeToken)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	char text[32];
	std::snprintf(text, sizeof(text), "hide 0x%08x", attributeToken);
	m_DrawNodeCalls.push_back(text);
}

void CRecordingSceneSystem::SetDrawNodeExtraVertexStreams(CSceneObject* object, SceneObjectDrawNode_t* node,
	const ModelVertexStreamBinding_t* streams, int count)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	m_DrawNodeCalls.push_back("streams " + std::to_string(count));
	DrawNodeStreams_t& call = m_DrawNodeStreams.emplace_back();
	call.m_pObject = object;
	call.m_pNode = node;
	// Copies the bindings, so the caller's array may go afterwards. Null streams or a count of 0
	// or less leave the list empty, while the text above still shows the count passed.
	if (streams && count > 0)
		call.m_Streams.assign(streams, streams + count);
}

// Collects draw records per descriptor, then calls RenderObjects once for each. Objects a, b, c
// with descriptors X, Y, X give X the records of a and c, then Y that of b. The result counts draw
// records, not objects.
int CRecordingSceneSystem::RenderLayer(ISceneWorld* world, uint32 layerToken, IRenderContext* context,
	const SceneViewData_t& view, bool includeHidden)
{
	std::lock_guard<std::recursive_mutex> lock(m_Mutex);
	// Records per descriptor, in creation order of the objects.
	std::vector<std::pair<ISceneObjectDesc*, CUtlVector<SceneObjectDrawRecord_t>>> lists;
	for (const auto& record : m_Records)
	{
		// The live flag is checked first because a record ended in DeleteSceneObject can still
		// hold the old pointer.
		CSceneObject* object = record->m_bLive ? record->m_pObject : nullptr;
		// Reads the object's present fields, not the snapshot, so changes made without a
		// notification count. Objects without a descriptor are passed over.
		if (!object || !object->m_pDesc || object->m_pWorld != world || object->m_nLayerToken != layerToken)
			continue;
		if (!includeHidden && (object->m_nFlags & SCENE_OBJECT_FLAG_HIDDEN))
			continue;
		auto it = std::find_if(lists.begin(), lists.end(), [&](const auto& entry) { return entry.first == object->m_pDesc; });
		if (it == lists.end())
		{
			lists.emplace_back(object->m_pDesc, CUtlVector<SceneObjectDrawRecord_t>());
			// Fetched again because growing the vector invalidates the iterator.
			it = lists.end() - 1;
		}
		object->m_pDesc->GenerateDrawRecord(object, view, it->second);
	}
	int drawn = 0;
	for (auto& [desc, list] : lists)
	{
		desc->RenderObjects(context, list.Base(), list.Count(), view);
		drawn += list.Count();
	}
	return drawn;
}
} // namespace rendertest
