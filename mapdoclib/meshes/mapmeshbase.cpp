// The mesh node base: construction and class identity, bounds, the world's ray-trace registration, the lighting
// origin, tool-material flags, asset references, hit tests and the per-instance render records.
#include <mapdoclib/meshes/mapmeshbase.h>

#include <datamodel/dmelementfactory.h>
#include <keyvalues3/resourcename.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/document/mapassetreferences.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapresourcetable.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/transform/mapdeformer.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmeshedit.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlstringtoken.h>
#include <toolrenderutils/toolmaterials.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

// Gives mesh nodes their shared behaviour around one editable polygon mesh: what the world, the
// renderer, the picker and the document ask about a mesh is answered here from the mesh plus the
// node's local matrix. Geometry is kept in mesh space, so queries go through that matrix, and
// bounds are also bent by a lattice deformer when one is active. Changes that affect drawing pass
// through MarkRenderDirty, which also tells the registered listeners. Per-instance records live in
// a list that gives their order and in an index by node-id path that finds them; both must be
// changed together, and list slots may be null after a removal.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapMeshBase, CMapMeshBase, CMapNode, 0)

// --- Class identity and life cycle -------------------------------------------------------------------------------

const CMapClassInfo& CMapMeshBase::GetClassInfo()
{
	// Built on the first call, so the static registration below can hand over the function's
	// address without depending on the order in which static objects are constructed.
	static const CMapClassInfo s_Info("CMapMeshBase", "CMapNode", &CMapMeshBase::CreateFromClassInfo);
	return s_Info;
}

static CMapClassRegistration s_MapMeshBaseRegistration(&CMapMeshBase::GetClassInfo);

CMapNode* CMapMeshBase::CreateFromClassInfo(DmFileHandle_t file, const char* elementName, const char* fileName,
	int line)
{
	return CreateMapNodeOfType<CMapMeshBase>(file, elementName, fileName, line);
}

// Answers for this class's own name only, ignoring case; a null name gives false.
bool CMapMeshBase::IsKindOfMapClassByName(const char* className) const
{
	return className && Z_stricmp_fast(className, "CMapMeshBase") == 0;
}

// The mesh is a member, so it outlives this body. Its listener and both owner pointers are cleared
// here so that its own destruction cannot call back into a node that is already half gone.
CMapMeshBase::~CMapMeshBase()
{
	ReleaseAllInstanceData();
	m_RenderListeners.Purge();
	DestroyRenderData();
	m_Mesh.SetChangeListener(nullptr);
	m_Mesh.SetOwnerNode(nullptr);
	m_Mesh.SetRayTraceOwner(nullptr);
}

// The mesh is bound last, after the atom, point and attribute stages have run, so what it points
// back to is a constructed node.
void CMapMeshBase::OnConstruction()
{
	ConstructAtom();
	ConstructPoint();
	ConstructNodeAttributes();
	BindMesh();
}

// The destructor releases the instance data again; that second pass finds an empty list and index
// and does nothing.
void CMapMeshBase::OnDestruction()
{
	ReleaseAllInstanceData();
	DestructNodeAttributes();
}

void CMapMeshBase::BindMesh()
{
	m_Mesh.SetOwnerNode(this);
	// The cast picks the ray-trace interface part of the object, whose address can differ from
	// that of the node itself.
	m_Mesh.SetRayTraceOwner(static_cast<IRaytraceEnvironmentOwner*>(this));
}

void CMapMeshBase::SetMesh(const CDravikPolyMesh& mesh)
{
	m_Mesh.CopyFrom(mesh);
	MarkRenderDirty(1);
}

void CMapMeshBase::SetThickHighlight(bool thick)
{
	// Setting the same value again returns early, so neither a redraw nor the listeners are
	// triggered for nothing.
	if (m_bThickHighlight == thick)
		return;
	m_bThickHighlight = thick;
	MarkRenderDirty(1);
}

// Listeners run after the base has marked the node, on every call and whatever the flags. A call
// written as CMapNode::MarkRenderDirty bypasses this override and so does not reach them. A
// listener must not add or remove listeners from inside its call, because the list is being
// walked.
void CMapMeshBase::MarkRenderDirty(uint32 flags)
{
	CMapNode::MarkRenderDirty(flags);
	for (const RenderListenerEntry_t& entry : m_RenderListeners)
		entry.m_pFn(entry.m_pUser, this);
}

// A null listener is ignored. Duplicates are not filtered: a pair added twice is called twice, and
// one RemoveRenderListener call takes out both.
void CMapMeshBase::AddRenderListener(RenderListener_t listener, void* user)
{
	if (listener)
		m_RenderListeners.AddToTail(RenderListenerEntry_t{listener, user});
}

void CMapMeshBase::RemoveRenderListener(RenderListener_t listener, void* user)
{
	// Walks from the end so that removing an entry shifts only those already looked at.
	for (int i = m_RenderListeners.Count() - 1; i >= 0; --i)
	{
		if (m_RenderListeners[i].m_pFn == listener && m_RenderListeners[i].m_pUser == user)
			m_RenderListeners.Remove(i);
	}
}

void CMapMeshBase::PostLoadFromFile()
{
	CMapNode::PostLoadFromFile();
}

void CMapMeshBase::PreSaveToFile()
{
	// The saved mesh is the mesh as it would be read.
	m_Mesh.RunDeferredRefresh();
	CMapNode::PreSaveToFile();
}

// --- World membership and ray tracing ----------------------------------------------------------------------------

void CMapMeshBase::OnAddedToWorld(CMapWorld* world)
{
	// A world's readers may gather its meshes on several threads at once: none of them is left to refresh there.
	m_Mesh.RunDeferredRefresh();
	CMapNode::OnAddedToWorld(world);
	const CEditorOptions& options = GetEditorOptions();
	// Tool materials are hidden when their switch is off or only game objects are shown; translucent materials are
	// not hidden.
	const bool hideTranslucent = false;
	// The mode is built from nothing each time the node joins a world, so bits set earlier through
	// SetToolMaterialDisplayMode do not survive the move.
	uint32 mode = 0;
	if (!options.GetToolsMaterialsVisible() || options.GetShowGameObjectsOnly() ||
		(world && world->IsManagedWorld() && !hideTranslucent))
		mode |= MAPMESH_HIDE_TOOL_MATERIALS;
	if (hideTranslucent)
		mode |= MAPMESH_HIDE_TRANSLUCENT_MATERIALS;
	SetToolMaterialDisplayMode(mode);
	if (world && ContributesToRayTraceEnvironment())
	{
		// The ray-trace data is brought up to date before the node is registered, so the world
		// does not take on an owner whose data is still to be built.
		m_Mesh.UpdateRayTraceData();
		world->AddRaytraceEnvironmentOwner(this);
	}
}

void CMapMeshBase::OnRemovedFromWorld(CMapWorld* world)
{
	CMapNode::OnRemovedFromWorld(world);
	// Removal does not ask ContributesToRayTraceEnvironment again, because the answer may have
	// changed since the node was added.
	if (world)
		world->RemoveRaytraceEnvironmentOwner(this);
}

void CMapMeshBase::InvalidateGeometry()
{
	// The base marks the bounds and the drawing; the mesh's own ray-trace data was built from the old shape too.
	CMapNode::InvalidateGeometry();
	m_Mesh.InvalidateRayTraceData();
}

void* CMapMeshBase::GetRaytraceMesh()
{
	return m_Mesh.GetRayTraceEnvironment(true);
}

RayTracingEnvironment* CMapMeshBase::GetRaytraceGeometry()
{
	return m_Mesh.GetRayTraceEnvironment(true);
}

// Combines the mesh's own flags, the base's flags and those that follow from visibility, the
// parent entity and the shadow setting. Bits are only ever added, so the strictest source wins:
// 0xA000 is 0x8000 and 0x2000 together, and a parent that switches shadows off gives 0x4000 |
// 0xA000 = 0xE000 even when the node itself asks for only 0x2000.
uint32 CMapMeshBase::GetRaytraceEnvironmentFlags()
{
	uint32 flags = uint32(m_Mesh.GetRayTraceFlags()) | CMapNode::GetRaytraceEnvironmentFlags();
	if (!IsVisible())
		flags |= RAYTRACE_OWNER_HIDDEN;
	CMapNode* parent = GetParent();
	if (parent && parent->IsKindOfMapClass("CMapEntity"))
	{
		flags |= 0x4000;
		const CMapGameDataNode* entity = static_cast<const CMapGameDataNode*>(parent);
		// An entity without this key counts as 1, so its shadows stay on unless the key is
		// explicitly 0.
		if (entity->GetKeyValueInt("zrad_brush_cast_shadows", 1) == 0)
			flags |= 0xA000;
	}
	if (m_nDisableShadows == DISABLE_SHADOWS_NO_SHADOWS)
		flags |= 0xA000;
	else if (m_nDisableShadows == DISABLE_SHADOWS_ONLY_REALTIME)
		flags |= 0x2000;
	return flags;
}

// Pairs each mesh material with the override recorded for one instance. An instance without a
// record reports nothing at all, not even the plain materials. The override may be null for a slot
// that has none, as ApplyInstanceData also expects.
void CMapMeshBase::ReportInstanceMaterials(const CMapInstancePath& path,
	void (*sink)(void* user, const char* material, const char* overrideMaterial), void* user)
{
	const CNodeInstanceRenderData* record = FindInstanceData(path);
	if (!record || !sink)
		return;
	for (int i = 0; i < m_Mesh.GetMaterialCount(); ++i)
		sink(user, m_Mesh.GetMaterialName(i), record->GetMaterialOverride(i));
}

const CLatticeDeformer* CMapMeshBase::GetMeshActiveDeformer() const
{
	return GetActiveDeformerForNode(this);
}

// Rays and hits are in the parent's space on entry and on return. The method first rejects against
// the node's box, then moves the rays into mesh space for the mesh's own test, and finally brings
// the new hits back and restores the rays.
bool CMapMeshBase::HitTestMesh(DravikMeshHitTestQuery_t& query)
{
	if (!IsVisible() || query.m_Rays.Count() == 0)
		return false;
	UpdateBounds(0);
	Vector mins, maxs;
	GetWorldBoundsMinsMaxs(mins, maxs);
	// One unit of slack on each side keeps rounding from rejecting a ray that runs along the face
	// of a flat mesh.
	mins -= Vector(1.0f, 1.0f, 1.0f);
	maxs += Vector(1.0f, 1.0f, 1.0f);
	bool anyMeets = false;
	for (const TraceRay_t& ray : query.m_Rays)
	{
		// Slab test of start .. start + delta.
		float t0 = 0.0f, t1 = 1.0f;
		bool meets = true;
		for (int axis = 0; axis < 3 && meets; ++axis)
		{
			const float s = ray.m_vStart[axis], d = ray.m_vDelta[axis];
			// A ray with no movement on this axis cannot be divided by its delta: it meets the
			// slab only if it starts inside it.
			if (d == 0.0f)
			{
				meets = s >= mins[axis] && s <= maxs[axis];
				continue;
			}
			// Entry and exit as fractions of the ray. For a slab from 0 to 10, start -5 and delta
			// 20 give 0.25 and 0.75; start 15 and delta -20 give 0.75 and 0.25, which the swap
			// puts in order.
			float a = (mins[axis] - s) / d, b = (maxs[axis] - s) / d;
			if (a > b)
				std::swap(a, b);
			t0 = std::max(t0, a);
			t1 = std::min(t1, b);
			// The span starts as 0 to 1, so a ray that stops short misses: for a slab from 0 to
			// 10, start -5 and delta 4 enter at 1.25, past the end at 1.
			meets = t0 <= t1;
		}
		anyMeets = anyMeets || meets;
	}
	// The box only decides for the whole batch: once one ray meets it, all the rays go on to the
	// mesh test.
	if (!anyMeets)
		return false;

	matrix3x4_t local, inverse;
	GetLocalMatrix(local);
	InvertAffineMatrix3x4(local, inverse);
	// The query's rays are overwritten in place below, so the parent-space originals are kept to
	// be put back for whoever uses the query next.
	const CUtlVector<TraceRay_t> parentRays(query.m_Rays);
	for (TraceRay_t& ray : query.m_Rays)
	{
		const Vector start(ray.m_vStart.x, ray.m_vStart.y, ray.m_vStart.z);
		const Vector end = start + Vector(ray.m_vDelta.x, ray.m_vDelta.y, ray.m_vDelta.z);
		const Vector meshStart = Matrix3x4TransformPoint(inverse, start);
		// Subtracting two transformed points cancels the translation, leaving the delta only
		// turned. The fourth components are carried over unchanged.
		const Vector meshDelta = Matrix3x4TransformPoint(inverse, end) - meshStart;
		ray.m_vStart = Vector4D(meshStart.x, meshStart.y, meshStart.z, ray.m_vStart.w);
		ray.m_vDelta = Vector4D(meshDelta.x, meshDelta.y, meshDelta.z, ray.m_vDelta.w);
	}
	// Hits that were in the query beforehand are already in their final space: only those from
	// this index on are converted, and only they decide the return value.
	const int before = query.m_Hits.Count();
	m_Mesh.HitTestRays(query, static_cast<IHitTestable*>(this));
	for (int i = before; i < query.m_Hits.Count(); ++i)
	{
		DravikMeshHitRecord_t& hit = query.m_Hits[i];
		hit.m_vPoint = Matrix3x4TransformPoint(local, hit.m_vPoint);
		// A plain rotation is enough for the normal because the node's matrix holds no scale.
		hit.m_vNormal = Matrix3x4RotateVector(local, hit.m_vNormal);
	}
	query.m_Rays = parentRays;
	return query.m_Hits.Count() > before;
}

// --- Bounds ------------------------------------------------------------------------------------------------------

namespace
{
// Gives flat boxes some thickness so that no axis is left with zero width. A floor lying at z = 64
// becomes 63.9995 to 64.0005, while an axis already wider than 0.001 stays as it is.
void GrowToMinimumExtent(Vector& mins, Vector& maxs)
{
	for (int axis = 0; axis < 3; ++axis)
	{
		const float centre = (mins[axis] + maxs[axis]) * 0.5f;
		mins[axis] = std::min(mins[axis], centre - 0.0005f);
		maxs[axis] = std::max(maxs[axis], centre + 0.0005f);
	}
}
} // namespace

// Computes two boxes in one pass: one in mesh space, and one in the space that m maps the node's
// parent space to. Either output may be null. With an active deformer m must be invertible.
void CMapMeshBase::ComputeBounds(const matrix3x4_t& m, BoundingBox_t* transformedBox, BoundingBox_t* meshBox) const
{
	matrix3x4_t local, world;
	GetLocalMatrix(local);
	// The node's matrix acts first and m second; the reverse order would apply the node's
	// placement in the wrong space.
	ConcatMatrices3x4(m, local, world);
	Vector meshMins, meshMaxs, worldMins, worldMaxs;
	m_Mesh.GetBounds(&meshMins, &meshMaxs, &worldMins, &worldMaxs, &world);
	GrowToMinimumExtent(meshMins, meshMaxs);
	GrowToMinimumExtent(worldMins, worldMaxs);
	// A deformed mesh is drawn, traced and built bent: its boxes must hold the bent shape, not the straight one.
	if (const CLatticeDeformer* pDeformer = GetMeshActiveDeformer())
	{
		// The deformer works in the node's parent space, so each box is passed with the matrix
		// that leads there: the local matrix for the mesh box, and the inverse of m for the box
		// already moved by m.
		pDeformer->ComputeDeformedBounds(local, meshMins, meshMaxs);
		matrix3x4_t toDeformerSpace;
		InvertAffineMatrix3x4(m, toDeformerSpace);
		pDeformer->ComputeDeformedBounds(toDeformerSpace, worldMins, worldMaxs);
	}
	if (transformedBox)
		transformedBox->Init(worldMins, worldMaxs);
	if (meshBox)
		meshBox->Init(meshMins, meshMaxs);
}

// Returns true whatever the mesh holds, so the result says nothing about whether there is any
// geometry.
bool CMapMeshBase::GetBoundsInSpace(const matrix3x4_t& m, Vector& mins, Vector& maxs)
{
	BoundingBox_t box;
	ComputeBounds(m, &box, nullptr);
	mins = box.m_vMinBounds;
	maxs = box.m_vMaxBounds;
	return true;
}

void CMapMeshBase::ComputeOwnBounds(BoundingBox_t& parentBox, BoundingBox_t& meshBox)
{
	matrix3x4_t identity;
	// With the identity as m, the transformed box comes out in the parent's space.
	SetIdentityMatrix3x4(identity);
	ComputeBounds(identity, &parentBox, &meshBox);
}

// --- Selection frames and component positions --------------------------------------------------------------------

void CMapMeshBase::GetEdgeSelectionFrame(const PolygonMeshHandleList_t& edges, matrix3x4_t* out) const
{
	matrix3x4_t local;
	GetLocalMatrix(local);
	m_Mesh.GetEdgeSelectionFrame(edges, local, out);
}

void CMapMeshBase::GetFaceSelectionFrame(const PolygonMeshHandleList_t& faces, matrix3x4_t* out) const
{
	matrix3x4_t local;
	GetLocalMatrix(local);
	m_Mesh.GetFaceSelectionFrame(faces, local, out);
}

void CMapMeshBase::GetVertexSelectionFrame(const PolygonMeshHandleList_t& vertices, matrix3x4_t* out) const
{
	matrix3x4_t local;
	GetLocalMatrix(local);
	m_Mesh.GetVertexSelectionFrame(vertices, local, out);
}

// Re-expresses a parent-space transform as one acting on mesh coordinates: inverse(local) x in x
// local. For an unrotated node at (100, 0, 0) and a quarter turn about the parent's z axis, the
// mesh origin goes to (100, 0, 0), then (0, 100, 0), and back to (-100, 100, 0) in mesh space.
void CMapMeshBase::TransformMatrixToLocal(const matrix3x4_t& in, matrix3x4_t& out) const
{
	matrix3x4_t local, inverse, inLocal;
	GetLocalMatrix(local);
	InvertAffineMatrix3x4(local, inverse);
	ConcatMatrices3x4(in, local, inLocal);
	ConcatMatrices3x4(inverse, inLocal, out);
}

void CMapMeshBase::TransformMatricesToLocal(const CUtlVector<matrix3x4_t>& in, CUtlVector<matrix3x4_t>& out) const
{
	out.SetCount(in.Count());
	for (int i = 0; i < in.Count(); ++i)
		TransformMatrixToLocal(in[i], out[i]);
}

// Only widens the box passed in: the caller must seed mins and maxs, and an empty vertex list
// leaves them as they were.
void CMapMeshBase::GetTransformedVertexBounds(const PolygonMeshHandleList_t& vertices, const matrix3x4_t& m,
	Vector& mins, Vector& maxs) const
{
	matrix3x4_t local;
	GetLocalMatrix(local);
	CUtlVector<Vector> placed;
	placed.SetCount(vertices.Count());
	for (int i = 0; i < vertices.Count(); ++i)
		m_Mesh.GetVertexPosition(vertices[i], local, placed[i]);
	// The vertices are where they are drawn: bent by the deformer above the node (they are in its space already).
	if (const CLatticeDeformer* pDeformer = GetMeshActiveDeformer())
	{
		matrix3x4_t identity;
		SetIdentityMatrix3x4(identity);
		pDeformer->DeformVertices(identity, &placed, nullptr, nullptr);
	}
	for (const Vector& position : placed)
	{
		// m is applied after the bending, since the deformer expects positions in the node's
		// parent space.
		const Vector p = Matrix3x4TransformPoint(m, position);
		for (int axis = 0; axis < 3; ++axis)
		{
			mins[axis] = std::min(mins[axis], p[axis]);
			maxs[axis] = std::max(maxs[axis], p[axis]);
		}
	}
}

void CMapMeshBase::GetEdgeEndPoints(const HalfEdgeHandle_t& edge, Vector& a, Vector& b) const
{
	matrix3x4_t local;
	GetLocalMatrix(local);
	m_Mesh.GetEdgeEndPoints(edge, local, a, b);
}

// Applies the node's local matrix only; the bending that GetTransformedVertexBounds adds is not
// included.
void CMapMeshBase::GetVertexWorldPosition(const VertexHandle_t& vertex, Vector& out) const
{
	matrix3x4_t local;
	GetLocalMatrix(local);
	m_Mesh.GetVertexPosition(vertex, local, out);
}

// --- Lighting origin and entity names ----------------------------------------------------------------------------

const char* CMapMeshBase::GetLightingOriginName() const
{
	return m_LightingOriginName.Get() ? m_LightingOriginName.Get() : "";
}

const Vector& CMapMeshBase::GetLightingOriginPosition(Vector* out, bool nodeSpace) const
{
	return NamedEntityLightingOrigin(out, nodeSpace);
}

void CMapMeshBase::FixupEntityNames(const char* prefix, void* list)
{
	const char* name = GetLightingOriginName();
	if (*name && ShouldFixupEntityName(name, false))
	{
		// The name points into the string that is about to be replaced, so the new text is built
		// separately first. A null prefix leaves the name as it was.
		CUtlString fixed;
		fixed.Format("%s%s", prefix ? prefix : "", name);
		m_LightingOriginName = fixed;
	}
	CMapNode::FixupEntityNames(prefix, list);
}

// --- Vis preview and merging -------------------------------------------------------------------------------------

void CMapMeshBase::SetVisPreviewExcluded(bool excluded)
{
	if (m_bVisExclude == excluded)
		return;
	// A deleted node still stores the value but does not ask the document for a refresh.
	m_bVisExclude = excluded;
	if (IsDeleted())
		return;
	if (CMapDoc* doc = GetMapDoc(false))
		doc->RefreshNodeStateRecursive(this);
}

// --- Materials ---------------------------------------------------------------------------------------------------

void CMapMeshBase::GetMaterialNames(CUtlVector<CUtlString>* out) const
{
	// A whole-mesh override stands in for every slot, so it is the only name reported. Names are
	// appended; the list is not cleared first.
	const char* override = m_Mesh.GetWholeMeshOverrideMaterial();
	if (override && *override)
	{
		out->AddToTail(CUtlString(override));
		return;
	}
	for (int i = 0; i < m_Mesh.GetMaterialCount(); ++i)
		out->AddToTail(CUtlString(m_Mesh.GetMaterialName(i)));
}

void CMapMeshBase::SetToolMaterialDisplayMode(uint32 mode)
{
	m_nToolMaterialDisplayMode = mode;
	RefreshToolMaterialFlags();
}

// Works out again, for each material, whether the display mode hides it. The flags sit on the
// mesh's material slots, so this must run again whenever the slots or their materials change, as
// CMapMesh::OnMeshChanged does.
void CMapMeshBase::RefreshToolMaterialFlags()
{
	static const CUtlStringToken s_ToolsMaterial("tools.toolsmaterial");
	static const CUtlStringToken s_BlockLight("mapbuilder.blocklight");
	const CUtlVector<int>& buildFlags = m_Mesh.GetMaterialBuildFlags();
	for (int i = 0; i < m_Mesh.GetMaterialCount(); ++i)
	{
		const CMaterialHandle material = m_Mesh.GetMaterial(i);
		bool hide = false;
		if ((m_nToolMaterialDisplayMode & MAPMESH_HIDE_TOOL_MATERIALS) && !material.IsEmpty())
			hide = CDravikPolyMesh::GetMaterialIntAttribute(material, s_ToolsMaterial, 0) != 0;
		if (m_nToolMaterialDisplayMode & MAPMESH_HIDE_TRANSLUCENT_MATERIALS)
			hide = hide || (i < buildFlags.Count() && (buildFlags[i] & (0x1 | 0x800)) != 0);
		// Materials with the block-light attribute are hidden through bit 4, the rest through bit
		// 1. The other bits are kept: an ordinary material with flags 2 becomes 3 when hidden and
		// 2 again when shown.
		const int32 bit = CDravikPolyMesh::GetMaterialIntAttribute(material, s_BlockLight, 0) != 0 ? 4 : 1;
		const int32 flags = m_Mesh.GetMaterials()[i].m_nFlags;
		// The mesh is written to only when the bit really changes, so repeated refreshes leave
		// unchanged slots alone.
		if (hide && !(flags & bit))
			m_Mesh.SetMaterialFlags(i, flags | bit);
		else if (!hide && (flags & bit))
			m_Mesh.SetMaterialFlags(i, flags & ~bit);
	}
}

void CMapMeshBase::CollectAssetReferences(MapAssetReferenceList_t* visitor)
{
	CMapNode::CollectAssetReferences(visitor);
	if (!visitor || !visitor->m_pTable)
		return;
	// Null, empty and unaccepted names are dropped here, so the loop below can offer overrides
	// without checking them.
	auto offer = [&](const char* materialName) {
		CResourceNameTyped name;
		if (materialName && *materialName && name.SetName(materialName))
			visitor->m_pTable->RegisterResource(1, name);
	};
	for (int i = 0; i < m_Mesh.GetMaterialCount(); ++i)
	{
		offer(m_Mesh.GetMaterialName(i));
		// An override can name a material the mesh itself does not use, so each record is asked
		// for every slot.
		for (const InstanceDataEntry_t* entry : m_InstanceData)
		{
			if (entry)
				offer(entry->m_pRecord->GetMaterialOverride(i));
		}
	}
}

// --- Per-instance data -------------------------------------------------------------------------------------------

CNodeInstanceRenderData* CMapMeshBase::GetOrCreateInstanceData(const CMapInstancePath& path)
{
	CMapNodeIdPath key;
	// The key is built from node ids relative to this node, so two path objects that name the same
	// nodes share one record.
	path.BuildNodeIdPath(this, key);
	if (InstanceDataEntry_t* found = m_InstanceIndex.FindValue(key))
		return found->m_pRecord;
	auto* entry = new InstanceDataEntry_t;
	entry->m_Key = key;
	entry->m_pRecord = new CNodeInstanceRenderData(this, path);
	AppendInstanceEntry(entry);
	m_InstanceIndex.Insert(key, entry);
	return entry->m_pRecord;
}

// Never creates a record: the result is null when the instance has no data of its own.
CNodeInstanceRenderData* CMapMeshBase::FindInstanceData(const CMapInstancePath& path) const
{
	CMapNodeIdPath key;
	path.BuildNodeIdPath(this, key);
	return FindInstanceDataById(key);
}

CNodeInstanceRenderData* CMapMeshBase::FindInstanceDataById(const CMapNodeIdPath& idPath) const
{
	const InstanceDataEntry_t* entry = m_InstanceIndex.FindValue(idPath);
	return entry ? entry->m_pRecord : nullptr;
}

void CMapMeshBase::AppendInstanceEntry(InstanceDataEntry_t* entry)
{
	// The entry remembers its slot so that RemoveInstanceData can clear it without searching the
	// list.
	entry->m_nPosition = m_InstanceData.AddToTail(entry);
}

// Closes the gaps in place and keeps the order. The write position never passes the read position,
// so no entry is lost: A, null, B, null becomes A, B with positions 0 and 1.
void CMapMeshBase::CompactInstanceData()
{
	int32 kept = 0;
	for (InstanceDataEntry_t* entry : m_InstanceData)
	{
		if (!entry)
			continue;
		entry->m_nPosition = kept;
		m_InstanceData[kept++] = entry;
	}
	m_InstanceData.SetCount(kept);
	m_nRemovedInstanceData = 0;
}

void CMapMeshBase::RemoveInstanceData(const CMapInstancePath& path)
{
	CMapNodeIdPath key;
	path.BuildNodeIdPath(this, key);
	// The index leads to the first record of the key, so when several share it, one call removes
	// just that one.
	const int32 slot = m_InstanceIndex.Find(key);
	if (slot < 0)
		return;
	InstanceDataEntry_t* entry = m_InstanceIndex.Element(slot);
	entry->m_pRecord->Release();
	delete entry->m_pRecord;
	// A later record whose path names the same nodes (after an id change) answers for the key from now on.
	if (entry->m_pNextSameKey)
		m_InstanceIndex.SetValueAt(slot, entry->m_pNextSameKey);
	else
		m_InstanceIndex.Remove(key);
	// The slot is blanked rather than closed up, because closing it would make the stored position
	// of every later entry wrong.
	m_InstanceData[entry->m_nPosition] = nullptr;
	delete entry;
	// Gaps are tolerated until at least 16 have gathered and they fill half the list, which
	// spreads the cost of compaction over many removals. A list of 40 is compacted at the 20th
	// removal, a list of 20 at the 16th.
	++m_nRemovedInstanceData;
	if (m_nRemovedInstanceData == m_InstanceData.Count())
	{
		m_InstanceData.RemoveAll();
		m_nRemovedInstanceData = 0;
	}
	else if (m_nRemovedInstanceData >= 16 && 2 * m_nRemovedInstanceData >= m_InstanceData.Count())
		CompactInstanceData();
}

void CMapMeshBase::GetInstanceDataRecords(CUtlVector<CNodeInstanceRenderData*>* out) const
{
	for (const InstanceDataEntry_t* entry : m_InstanceData)
	{
		if (entry)
			out->AddToTail(entry->m_pRecord);
	}
}

void CMapMeshBase::ReleaseAllInstanceData()
{
	// Called while the node goes: the nodes of the records' paths may be gone already, so nobody is told.
	for (InstanceDataEntry_t* entry : m_InstanceData)
	{
		if (!entry)
			continue;
		entry->m_pRecord->Release(false);
		delete entry->m_pRecord;
		delete entry;
	}
	// The index must be emptied along with the list, since it points to the entries just deleted.
	m_InstanceData.Purge();
	m_nRemovedInstanceData = 0;
	m_InstanceIndex.RemoveAll();
}

// Keys contain node ids, so an id change can make stored keys stale. All keys are rebuilt from the
// records' paths, whichever id changed, and the records themselves are kept.
void CMapMeshBase::OnNodeIDChanged(int32 /*oldId*/, int32 /*newId*/)
{
	// The live entries are set aside in list order first, which drops the gaps and decides which
	// record comes first when keys clash.
	CUtlVector<InstanceDataEntry_t*> entries;
	for (InstanceDataEntry_t* entry : m_InstanceData)
	{
		if (entry)
			entries.AddToTail(entry);
	}
	m_InstanceData.RemoveAll();
	m_nRemovedInstanceData = 0;
	m_InstanceIndex.RemoveAll();
	// The last entry of each key met so far, kept only once two keys clash.
	std::unordered_map<InstanceDataEntry_t*, InstanceDataEntry_t*> lastOfKey;
	for (InstanceDataEntry_t* entry : entries)
	{
		entry->m_pRecord->GetInstancePath().BuildNodeIdPath(this, entry->m_Key);
		entry->m_pNextSameKey = nullptr;
		AppendInstanceEntry(entry);
		// Should two paths now name the same nodes, the earlier record answers for both, as the search in order did.
		bool inserted = false;
		const int32 slot = m_InstanceIndex.Insert(entry->m_Key, entry, &inserted);
		if (inserted)
			continue;
		InstanceDataEntry_t* first = m_InstanceIndex.Element(slot);
		// Keeps the chain in order without walking it. If A, B and C share a key, A goes into the
		// index, B is linked after A and noted as last, and C is then linked after B.
		auto last = lastOfKey.find(first);
		InstanceDataEntry_t* tail = last != lastOfKey.end() ? last->second : first;
		tail->m_pNextSameKey = entry;
		lastOfKey[first] = entry;
	}
}

void CMapMeshBase::CopyInstanceDataFrom(CMapNode* other, const CMapNodeIdPath& idPath)
{
	if (!other || !other->IsKindOfMapClass("CMapMeshBase"))
		return;
	const CNodeInstanceRenderData* record = static_cast<CMapMeshBase*>(other)->FindInstanceDataById(idPath);
	if (record)
		ApplyInstanceData(*record);
}

// A path without a record is harmless, as RemoveInstanceData returns when it finds nothing.
void CMapMeshBase::OnDocumentActivated(CMapDoc* /*doc*/, const CUtlVector<CMapInstancePath>& paths, bool keep)
{
	if (keep)
		return;
	for (const CMapInstancePath& path : paths)
		RemoveInstanceData(path);
}

// Writes one instance's streams and material overrides into the mesh itself, so they then hold for
// every instance that has no record of its own saying otherwise.
void CMapMeshBase::ApplyInstanceData(const CNodeInstanceRenderData& record)
{
	const CNodeStreamSet& streams = record.GetStreams();
	for (int i = 0; i < streams.GetStreamCount(); ++i)
	{
		const CNodeStreamSet::Stream_t& stream = streams.GetStream(i);
		const IStreamDataBuffer* buffer = stream.m_pBuffer;
		const int count = buffer->GetCount();
		// The setters step through the values in 32-bit words, one row of the buffer's components per value.
		const int stride = buffer->GetComponentCount();
		if (stream.m_nTable == CNodeStreamSet::TABLE_VERTEX)
			m_Mesh.SetVertexStreamDataFromPerFacePerVertexData(stream.m_nStreamId, count, buffer->GetData(), stride);
		else
			m_Mesh.SetFaceVertexStreamData(stream.m_nStreamId, count, buffer->GetData(), stride);
	}
	for (int i = 0; i < m_Mesh.GetMaterialCount(); ++i)
	{
		// A slot without an override keeps the mesh's own material.
		if (const char* name = record.GetMaterialOverride(i))
			m_Mesh.SetMaterialName(i, name);
	}
	// Materials are refreshed once, after all the names are in place.
	m_Mesh.RefreshMaterials(m_Mesh.GetLoadMaterials());
	MarkRenderDirty(1);
}

// --- Properties --------------------------------------------------------------------------------------------------

void CMapMeshBase::SetDisableShadows(uint8 value)
{
	m_nDisableShadows = value;
	// GetRaytraceEnvironmentFlags reads this setting, so the world's ray-trace environment goes
	// stale with it.
	InvalidateRayTraceEnvironment();
}

// Switching on only stores the setting. Switching off also discards the per-vertex lighting, in
// the instance records and in the mesh.
void CMapMeshBase::SetBakeLighting(bool bake)
{
	m_bBakeLighting = bake;
	if (bake)
		return;
	// The stream is looked up before it is removed at the end, because the records are told by its
	// id.
	const PolygonMeshStreamId_t stream = m_Mesh.FindExtraAttributeStream(DRAVIK_EXTRA_ATTRIBUTE_PER_VERTEX_LIGHTING);
	CUtlVector<CMapInstancePath> paths;
	GetInstancePaths(this, &paths, 0);
	for (const CMapInstancePath& path : paths)
	{
		if (CNodeInstanceRenderData* record = FindInstanceData(path))
			record->InvalidateStream(stream, 1);
	}
	RemoveExtraAttributeStream(m_Mesh, DRAVIK_EXTRA_ATTRIBUTE_PER_VERTEX_LIGHTING);
}

void CMapMeshBase::SetEmissiveLightingEnabled(bool enabled)
{
	m_bEmissiveLightingEnabled = enabled;
	MarkRenderDirty(1);
}

void CMapMeshBase::SetEmissiveLightingBoost(float boost)
{
	m_flEmissiveLightingBoost = boost;
	MarkRenderDirty(1);
}

void CMapMeshBase::SetFadeMinDist(float value)
{
	m_flFadeMinDist = value;
	MarkRenderDirty(1);
}

void CMapMeshBase::SetFadeMaxDist(float value)
{
	m_flFadeMaxDist = value;
	MarkRenderDirty(1);
}

// Goes through the setters so that their side effects happen on this node as well. Copying a false
// bake setting, for instance, strips the per-vertex lighting from this mesh, so the mesh must be
// copied before this call, as CMapMesh::CopyFrom does.
void CMapMeshBase::CopyMeshBaseProperties(const CMapMeshBase& other)
{
	SetDisableShadows(other.m_nDisableShadows);
	SetBakeLighting(other.m_bBakeLighting);
	SetLightingOriginName(other.GetLightingOriginName());
	SetEmissiveLightingEnabled(other.m_bEmissiveLightingEnabled);
	SetEmissiveLightingBoost(other.m_flEmissiveLightingBoost);
	SetLightingDummy(other.m_bLightingDummy);
	SetVisPreviewExcluded(other.m_bVisExclude);
	SetDisableMerging(other.GetDisableMerging());
	SetRenderWithDynamic(other.m_bRenderWithDynamic);
	SetRenderToCubemaps(other.m_bRenderToCubemaps);
	SetKeepVertices(other.m_bKeepVertices);
	SetFadeMinDist(other.m_flFadeMinDist);
	SetFadeMaxDist(other.m_flFadeMaxDist);
	SetDisableHeightDisplacement(other.m_bDisableHeightDisplacement);
}
