// Referenced mesh snapshots: finding, filling, confirming and rebuilding them, and their users.
#include <mapdoclib/document/meshsnapshots.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/maprootelement.h>
#include <keyvalues3/resourcename.h>
#include <plinth0/murmurhash.h>

#include <cstring>
#include <string>

// Keeps copies of the vertex streams, material and vertex hash of a mesh's draw calls as data
// model elements listed on a root element, so vertex paint can be tied to known geometry.
// Registration walks a model's meshes, finds or creates the snapshot by key, records the helper as
// a user and calls Update. Update compares the stored hashes with the live model, then confirms
// the stored draw calls, leaves them alone or rebuilds them. The outcome shows in the matched
// flag, in each user's state (0 once confirmed, 2 after a rebuild) and in the posted events.
IMPLEMENT_ELEMENT_FACTORY_LIST(CDmeDrawCallSnapshot, CDmeDrawCallSnapshot, void, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CDmeReferencedMeshSnapshot, CDmeReferencedMeshSnapshot, void, 0)

CUtlSymbolLarge CDmeDrawCallSnapshot::s_TypeSymbol;
CUtlSymbolLarge CDmeReferencedMeshSnapshot::s_TypeSymbol;

namespace
{
// The seed is part of the stored hash: with another value the hashes already saved in maps would
// stop matching unchanged geometry.
constexpr uint32 kVertexHashSeed = 0x31415926u;
constexpr const char kSnapshotsAttribute[] = "m_ReferencedMeshSnapshots";
constexpr const char kVertexPaintParameter[] = "VertexPaintBlendParams";

// Shared by all snapshots. It holds plain pointers, so the dispatchers set here must stay alive
// until they are replaced.
MeshSnapshotDispatch_t g_Dispatch;

// An attribute written through its storage: marked as holding a value, so the file gets it.
void MarkWritten(CDmElement* element, const char* name)
{
	// Adding to an array member directly bypasses SetValue, so this has to follow such writes. A
	// name without an attribute is ignored.
	if (CDmAttribute* attribute = element->FindAttribute(name))
	{
		attribute->RemoveFlag(FATTRIB_NOT_YET_CHANGED);
		attribute->MarkChanged();
	}
}

bool IsOwnOrBase(CUtlSymbolLarge own, CUtlSymbolLarge type)
{
	return type == own || type == CDmElement::GetStaticTypeSymbol();
}

// Gives 0 for the type itself, 1 for the CDmElement base and -1 for an unrelated type.
int DepthOf(CUtlSymbolLarge own, CUtlSymbolLarge type)
{
	if (type == own)
		return 0;
	return type == CDmElement::GetStaticTypeSymbol() ? 1 : -1;
}

void Post(CDmeReferencedMeshSnapshot* snapshot, CDmElement* root)
{
	EventMeshSnapshotUpdated_t event;
	event.m_pSnapshot = snapshot;
	// The document route is taken only when neither dispatcher is set. With a root dispatcher but
	// no global one, nothing is posted at all.
	if (!g_Dispatch.m_pGlobalDispatcher && !g_Dispatch.m_pRootDispatcher)
	{
		// The document that shows the map posts for it: on its own dispatcher, then on the global one, and not while
		// its events are suppressed.
		if (CMapDoc* doc = GetDocumentOfRootElement(dynamic_cast<CMapRootElement*>(root)))
			doc->PostEvent(event);
		return;
	}
	// Suppression on the root holds back the global event too, not just the root's own.
	if (!g_Dispatch.m_pGlobalDispatcher || g_Dispatch.m_nRootSuppression > 0)
		return;
	if (g_Dispatch.m_pRootDispatcher)
		g_Dispatch.m_pRootDispatcher->DispatchEvent(&event);
	g_Dispatch.m_pGlobalDispatcher->DispatchEvent(&event);
}

// Hands out the attribute's own storage, so whoever adds to it must call MarkWritten. Null for a
// null root, a missing attribute or one of another type.
CUtlVector<DmElementHandle_t>* SnapshotList(CDmElement* root)
{
	CDmAttribute* attribute = root ? root->FindAttribute(kSnapshotsAttribute) : nullptr;
	return attribute && attribute->GetType() == AT_ELEMENT_ARRAY ? &attribute->ArrayStorage<DmElementHandle_t>()
																  : nullptr;
}

// The snapshots of a root element; handles that no longer name a snapshot are skipped.
template <typename Fn>
void ForEachSnapshot(CDmElement* root, Fn&& fn)
{
	CUtlVector<DmElementHandle_t>* list = SnapshotList(root);
	if (!list)
		return;
	// The callback returns true to end the walk. The list is indexed and its count read again on
	// each pass, so no iterator is held across the callback.
	for (int32 i = 0; i < list->Count(); ++i)
	{
		CDmElement* element = g_pDataModel->GetElement((*list)[i]);
		if (element && element->IsA(CDmeReferencedMeshSnapshot::GetStaticTypeSymbol()))
		{
			if (fn(static_cast<CDmeReferencedMeshSnapshot*>(element)))
				return;
		}
	}
}

const char* MeshName(const MeshSnapshotMesh_t& mesh)
{
	const char* name = mesh.m_pModel ? mesh.m_pModel->GetMeshName(mesh.m_nMesh) : nullptr;
	return name ? name : "<null>";
}
} // namespace

void SetMeshSnapshotDispatch(const MeshSnapshotDispatch_t& dispatch)
{
	g_Dispatch = dispatch;
}

// Hashes the raw bytes of the whole vertex records, not only the streams that Fill copies, so a
// change in any byte gives a mismatch. Fill and IsUpToDate must both go through here for their
// results to be comparable.
uint32 HashMeshSnapshotVertices(const CUtlVector<MeshSystemVertex_t>& vertices)
{
	return MurmurHash2(vertices.Base(), vertices.Count() * static_cast<int>(sizeof(MeshSystemVertex_t)),
		kVertexHashSeed);
}

// Joins resource name and mesh name with a colon, as in "models/crate.vmdl:body". Without a model
// the key is ":<null>".
void GetMeshSnapshotKey(const MeshSnapshotMesh_t& mesh, CUtlString* out)
{
	std::string key = mesh.m_pModel ? mesh.m_pModel->GetResourceName() : "";
	key += ':';
	key += MeshName(mesh);
	out->Set(key.c_str());
}

// --- Draw call ------------------------------------------------------------------------------------------------------

CDmeDrawCallSnapshot::~CDmeDrawCallSnapshot()
{
	RemoveAllAttributes();
}

bool CDmeDrawCallSnapshot::IsA(CUtlSymbolLarge type) const
{
	return IsOwnOrBase(s_TypeSymbol, type);
}

int CDmeDrawCallSnapshot::GetInheritanceDepth(CUtlSymbolLarge type) const
{
	return DepthOf(s_TypeSymbol, type);
}

void CDmeDrawCallSnapshot::OnConstruction()
{
	// These names are also the ones Fill passes to SetValue and MarkWritten, so a rename has to be
	// made in both places.
	AddExternalAttribute("m_Positions", AT_VECTOR3_ARRAY, &m_Positions);
	AddExternalAttribute("m_Normals", AT_VECTOR3_ARRAY, &m_Normals);
	AddExternalAttribute("m_Texcoords", AT_VECTOR2_ARRAY, &m_Texcoords);
	AddExternalAttribute("m_nHash", AT_INT, &m_nHash);
	AddExternalAttribute("m_Material", AT_STRING, &m_Material);
}

// Replaces everything stored for one draw call. Without a model the streams and material end up
// empty and the hash is that of no vertices.
void CDmeDrawCallSnapshot::Fill(const MeshSnapshotMesh_t& mesh, int32 drawCall)
{
	CUtlVector<MeshSystemVertex_t> vertices;
	const char* material = nullptr;
	if (mesh.m_pModel)
	{
		mesh.m_pModel->GetDrawCallVertices(mesh.m_nMesh, drawCall, &vertices);
		material = mesh.m_pModel->GetDrawCallMaterial(mesh.m_nMesh, drawCall);
	}
	m_Positions.RemoveAll();
	m_Normals.RemoveAll();
	m_Texcoords.RemoveAll();
	CResourceNameTyped typed;
	// A missing or refused material name is stored as empty. Update relies on this: an empty
	// material on the first draw call lets the snapshot be rebuilt.
	SetValue("m_Material", material && typed.SetName(material) ? typed.GetName() : "");
	for (const MeshSystemVertex_t& vertex : vertices)
	{
		m_Positions.AddToTail(vertex.m_vPosition);
		m_Normals.AddToTail(vertex.m_vNormal);
		m_Texcoords.AddToTail(vertex.m_vTexcoord0);
	}
	// The attribute is a signed int, so a hash of 0xFFFFFFFF is stored as -1. IsUpToDate casts it
	// back to uint32 before comparing.
	SetValue("m_nHash", static_cast<int>(HashMeshSnapshotVertices(vertices)));
	for (const char* name : {"m_Positions", "m_Normals", "m_Texcoords"})
		MarkWritten(this, name);
}

// --- Referenced mesh ------------------------------------------------------------------------------------------------

CDmeReferencedMeshSnapshot::~CDmeReferencedMeshSnapshot()
{
	// Draw calls go first, while the m_DrawCalls attribute that DestroyDrawCalls marks still
	// exists. The attributes, which refer to members of this object, are removed last.
	DestroyDrawCalls();
	for (MeshSnapshotUser_t& user : m_Users)
	{
		if (user.m_hElement != DMELEMENT_HANDLE_INVALID)
			g_pDataModel->DestroyElement(user.m_hElement);
	}
	if (m_Mesh.m_pModel)
		m_Mesh.m_pModel->Release();
	RemoveAllAttributes();
}

bool CDmeReferencedMeshSnapshot::IsA(CUtlSymbolLarge type) const
{
	return IsOwnOrBase(s_TypeSymbol, type);
}

int CDmeReferencedMeshSnapshot::GetInheritanceDepth(CUtlSymbolLarge type) const
{
	return DepthOf(s_TypeSymbol, type);
}

void CDmeReferencedMeshSnapshot::OnConstruction()
{
	AddExternalAttribute("m_MeshResourceName", AT_STRING, &m_MeshResourceName);
	CDmAttribute* drawCalls = AddExternalAttribute("m_DrawCalls", AT_ELEMENT_ARRAY, &m_DrawCalls);
	if (drawCalls)
		drawCalls->SetElementTypeSymbol(CDmeDrawCallSnapshot::GetStaticTypeSymbol());
}

void CDmeReferencedMeshSnapshot::DestroyDrawCalls()
{
	// The handles are copied and the array emptied before anything is destroyed, so m_DrawCalls
	// never names an element that is already gone.
	CUtlVector<DmElementHandle_t> old;
	old.AddMultipleToTail(m_DrawCalls.Count(), m_DrawCalls.Base());
	m_DrawCalls.RemoveAll();
	MarkWritten(this, "m_DrawCalls");
	for (DmElementHandle_t handle : old)
		g_pDataModel->DestroyElement(handle);
}

// Null for an index out of range, a dead handle or an element of another type, so callers must
// check the result.
CDmeDrawCallSnapshot* CDmeReferencedMeshSnapshot::GetDrawCall(int32 i) const
{
	CDmElement* element = i >= 0 && i < m_DrawCalls.Count() ? g_pDataModel->GetElement(m_DrawCalls[i]) : nullptr;
	return element && element->IsA(CDmeDrawCallSnapshot::GetStaticTypeSymbol())
		? static_cast<CDmeDrawCallSnapshot*>(element)
		: nullptr;
}

void CDmeReferencedMeshSnapshot::SetMesh(const MeshSnapshotMesh_t& mesh)
{
	// The new model is referenced before the old one is released. If both are the same object, its
	// count cannot fall to zero in between.
	if (mesh.m_pModel)
		mesh.m_pModel->AddRef();
	if (m_Mesh.m_pModel)
		m_Mesh.m_pModel->Release();
	m_Mesh = mesh;
}

// True only if the model has as many draw calls as are stored and every hash agrees at the same
// index. Order therefore matters: the same draw calls swapped count as changed.
bool CDmeReferencedMeshSnapshot::IsUpToDate() const
{
	if (!m_Mesh.m_pModel)
		return false;
	const int32 count = m_Mesh.m_pModel->GetDrawCallCount(m_Mesh.m_nMesh);
	if (count != m_DrawCalls.Count())
		return false;
	CUtlVector<MeshSystemVertex_t> vertices;
	for (int32 i = 0; i < count; ++i)
	{
		const CDmeDrawCallSnapshot* drawCall = GetDrawCall(i);
		vertices.RemoveAll();
		m_Mesh.m_pModel->GetDrawCallVertices(m_Mesh.m_nMesh, i, &vertices);
		if (!drawCall || static_cast<uint32>(drawCall->m_nHash) != HashMeshSnapshotVertices(vertices))
			return false;
	}
	return true;
}

void CDmeReferencedMeshSnapshot::Update(CDmElement* root, const MeshSnapshotMesh_t& mesh)
{
	// A model that is held and still valid is kept, so the comparison below runs against it even
	// when the caller passes another one.
	if (!m_Mesh.m_pModel || !m_Mesh.m_pModel->IsValid())
		SetMesh(mesh);
	if (m_DrawCalls.Count() > 0)
	{
		if (IsUpToDate())
		{
			// The change to matched posts two events: this one while users still carry their old
			// states, and one after they are set to 0. A snapshot that was already matched posts
			// only the second.
			if (!m_bMatched)
			{
				m_bMatched = true;
				Post(this, root);
			}
			for (MeshSnapshotUser_t& user : m_Users)
				user.m_nState = 0;
			Post(this, root);
			return;
		}
		// The stored geometry is the one the paint belongs to: keep it while it names a material.
		const CDmeDrawCallSnapshot* first = GetDrawCall(0);
		// Returning here changes neither the stored draw calls nor the user states, so a user just
		// added with state 2 keeps it.
		if (first && first->m_Material.String() && *first->m_Material.String())
			return;
	}
	Rebuild(root);
}

// Takes the geometry from the held mesh, so Update sets that first. The snapshot stays unmatched
// afterwards; a later Update confirms it. For a new mesh with two painted draw calls, registering
// the first stores both, and registering the second finds both hashes equal and sets both users to
// 0.
void CDmeReferencedMeshSnapshot::Rebuild(CDmElement* root)
{
	DestroyDrawCalls();
	if (m_bMatched)
	{
		m_bMatched = false;
		Post(this, root);
	}
	const int32 count = m_Mesh.m_pModel ? m_Mesh.m_pModel->GetDrawCallCount(m_Mesh.m_nMesh) : 0;
	// New elements belong to the root's file, or to the snapshot's own file when no root is given.
	const DmFileHandle_t file = root ? root->GetFileId() : GetFileId();
	for (int32 i = 0; i < count; ++i)
	{
		CDmElement* element = g_pDataModel->GetElement(g_pDataModel->CreateElement("CDmeDrawCallSnapshot", "", file));
		if (!element)
			continue;
		m_DrawCalls.AddToTail(element->GetHandle());
		static_cast<CDmeDrawCallSnapshot*>(element)->Fill(m_Mesh, i);
	}
	MarkWritten(this, "m_DrawCalls");
	for (MeshSnapshotUser_t& user : m_Users)
	{
		// What a user held was for the old geometry, so its element is destroyed and the handle
		// cleared, which keeps the destructor from destroying it again. The user itself stays
		// registered.
		if (user.m_hElement != DMELEMENT_HANDLE_INVALID)
			g_pDataModel->DestroyElement(user.m_hElement);
		user.m_hElement = DMELEMENT_HANDLE_INVALID;
		user.m_nState = 2;
	}
	if (root)
		MarkOwningDocumentModified(root);
}

// A user is identified by helper, mesh and draw call together, so one helper can appear several
// times in a snapshot. Returns -1 if there is none.
int32 CDmeReferencedMeshSnapshot::FindUser(const CBaseHelper* helper, int32 mesh, int32 drawCall) const
{
	for (int32 i = 0; i < m_Users.Count(); ++i)
	{
		const MeshSnapshotUser_t& user = m_Users[i];
		if (user.m_pHelper == helper && user.m_nMesh == mesh && user.m_nDrawCall == drawCall)
			return i;
	}
	return -1;
}

void CDmeReferencedMeshSnapshot::RemoveUser(const CBaseHelper* helper, int32 mesh, int32 drawCall)
{
	const int32 i = FindUser(helper, mesh, drawCall);
	if (i >= 0)
		m_Users.Remove(i);
}

// --- Root element services --------------------------------------------------------------------------------------------

CDmeReferencedMeshSnapshot* FindReferencedMeshSnapshot(CDmElement* root, const MeshSnapshotMesh_t& mesh)
{
	CUtlString key;
	GetMeshSnapshotKey(mesh, &key);
	CDmeReferencedMeshSnapshot* found = nullptr;
	// The full key is tried over the whole list first, so an exact match wins even when a bare
	// mesh name stands earlier.
	ForEachSnapshot(root, [&](CDmeReferencedMeshSnapshot* snapshot) {
		const char* name = snapshot->m_MeshResourceName.String();
		if (name && std::strcmp(name, key.Get()) == 0)
			found = snapshot;
		return found != nullptr;
	});
	if (found)
		return found;
	// Snapshots written with the mesh name alone are found by it and given the full key.
	const char* meshName = MeshName(mesh);
	ForEachSnapshot(root, [&](CDmeReferencedMeshSnapshot* snapshot) {
		const char* name = snapshot->m_MeshResourceName.String();
		if (name && std::strcmp(name, meshName) == 0)
			found = snapshot;
		return found != nullptr;
	});
	// After this the next lookup succeeds in the first pass, and another model with a mesh of the
	// same name no longer picks up this snapshot.
	if (found)
		found->SetValue("m_MeshResourceName", key.Get());
	return found;
}

CDmeReferencedMeshSnapshot* GetOrCreateReferencedMeshSnapshot(CDmElement* root, const MeshSnapshotMesh_t& mesh)
{
	if (CDmeReferencedMeshSnapshot* found = FindReferencedMeshSnapshot(root, mesh))
		return found;
	// A null root or one without the snapshot array ends here, before root is dereferenced below.
	CUtlVector<DmElementHandle_t>* list = SnapshotList(root);
	if (!list)
		return nullptr;
	CDmElement* element =
		g_pDataModel->GetElement(g_pDataModel->CreateElement("CDmeReferencedMeshSnapshot", "", root->GetFileId()));
	if (!element)
		return nullptr;
	list->AddToTail(element->GetHandle());
	MarkWritten(root, kSnapshotsAttribute);
	CUtlString key;
	GetMeshSnapshotKey(mesh, &key);
	element->SetValue("m_MeshResourceName", key.Get());
	return static_cast<CDmeReferencedMeshSnapshot*>(element);
}

// Can be called again for the same helper: known users are not added twice, and their snapshots
// are only updated when updateExisting is set.
void RegisterMeshSnapshotUsers(CDmElement* root, CBaseHelper* helper, IMeshSnapshotModel* model, bool updateExisting,
	IMeshSnapshotMaterialQuery* materials)
{
	if (!root || !helper || !model || !materials)
		return;
	for (int32 j = 0; j < model->GetMeshCount(); ++j)
	{
		const MeshSnapshotMesh_t mesh{model, j};
		const int32 drawCalls = model->GetDrawCallCount(j);
		for (int32 i = 0; i < drawCalls; ++i)
		{
			// A draw call whose material lacks the paint parameter drops its user. The lookup here
			// only finds, so unpainted meshes get no snapshot.
			if (!materials->HasMaterialParameter(helper, j, i, kVertexPaintParameter))
			{
				if (CDmeReferencedMeshSnapshot* existing = FindReferencedMeshSnapshot(root, mesh))
					existing->RemoveUser(helper, j, i);
				continue;
			}
			CDmeReferencedMeshSnapshot* snapshot = GetOrCreateReferencedMeshSnapshot(root, mesh);
			if (!snapshot)
				continue;
			if (snapshot->FindUser(helper, j, i) >= 0)
			{
				if (updateExisting)
					snapshot->Update(root, mesh);
				continue;
			}
			MeshSnapshotUser_t user;
			user.m_pHelper = helper;
			user.m_nMesh = j;
			user.m_nDrawCall = i;
			// The user is added before Update runs, so that a match or a rebuild sets its state
			// along with the others.
			user.m_nState = snapshot->IsMatched() ? 0 : 2;
			snapshot->GetUsers().AddToTail(user);
			snapshot->Update(root, mesh);
		}
		// Draw calls the mesh no longer has lose their users.
		if (CDmeReferencedMeshSnapshot* snapshot = FindReferencedMeshSnapshot(root, mesh))
		{
			for (int32 i = drawCalls; i < snapshot->m_DrawCalls.Count(); ++i)
				snapshot->RemoveUser(helper, j, i);
		}
	}
}

void UnregisterMeshSnapshotUser(CDmElement* root, const CBaseHelper* helper)
{
	ForEachSnapshot(root, [&](CDmeReferencedMeshSnapshot* snapshot) {
		CUtlVector<MeshSnapshotUser_t>& users = snapshot->GetUsers();
		// Runs backwards because Remove shifts the later entries down. The helper pointer is only
		// compared, never dereferenced.
		for (int32 i = users.Count() - 1; i >= 0; --i)
		{
			if (users[i].m_pHelper == helper)
				users.Remove(i);
		}
		// Returning false keeps the walk going, since one helper may use several snapshots.
		return false;
	});
}
