// The mesh node: class identity and construction, the "meshData" attribute, physics answers, colour, document
// registration, cloning and pasting, the parent's auto-applied material and the small queries of the node.
#include <mapdoclib/meshes/mapmesh.h>

#include <datamodel/dmattribute.h>
#include <datamodel/dmelementfactory.h>
#include <gamedata/gamedataclass.h>
#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmeshedit.h>
#include <meshutils/polygonmeshstreams.h>
#include <plinth0/strtools_text.h>
#include <polymeshelements/dmepolygonmesh.h>
#include <toolrenderutils/toolmaterials.h>

#include <cmath>
#include <cstring>

// Presents the polygon mesh m_Mesh to the map document as a node. Construction binds the mesh,
// exposes it as an attribute and last hooks the node up as its change listener; the destructor
// unhooks it. Setters store a value, then tell the document or the renderer, while the colour and
// physics getters may take their answer from the parent or the owning entity. On registration and
// on a change of parent, the parent's game-data class supplies a material for the whole mesh.
// Clones and pasted copies lose certain face flags and their per-vertex lighting.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapMesh, CMapMesh, CMapMeshBase, 0)

namespace
{
const DravikMeshPhysicsTypeRow_t s_PhysicsTypes[] = {
	{DRAVIK_MESH_PHYSICS_NONE, "none", "None", "No physics for this mesh"},
	{DRAVIK_MESH_PHYSICS_DEFAULT, "default", "Default",
		"Dependent on context, single convex if part of an entity, mesh if world geometry"},
	{DRAVIK_MESH_PHYSICS_CONVEX_SINGLE, "convex_single", "Single Convex Hull",
		"Construct a single convex hull around the entire mesh"},
	{DRAVIK_MESH_PHYSICS_CONVEX_MULTI, "convex_multi", "Multiple Convex Hulls",
		"Construct a convex hull for each connected group of faces in the mesh"},
	{DRAVIK_MESH_PHYSICS_MESH, "mesh", "Mesh", "Construct a physics mesh (polysoup)"},
};

// The parent as a game-data node (entities and worlds), or null.
CMapGameDataNode* GameDataParent(const CMapNode* node)
{
	CMapNode* parent = node->GetParent();
	// The class name test has to come before the static_cast, which checks nothing at run time.
	return parent && parent->IsKindOfMapClass("CMapGameDataNode") ? static_cast<CMapGameDataNode*>(parent) : nullptr;
}

// Gives an empty string, not null, when the node, its class or the key is missing, so callers pass
// the result straight on.
const char* AutoApplyMaterial(const CMapGameDataNode* node)
{
	CGameDataClass* gameClass = node ? node->GetClass() : nullptr;
	if (!gameClass)
		return "";
	const char* text = gameClass->GetMetaData().GetMemberString("auto_apply_material", "");
	return text ? text : "";
}
} // namespace

// The count follows from the array's size, so a new row needs no change here. count is written
// without a null test.
const DravikMeshPhysicsTypeRow_t* GetDravikMeshPhysicsTypeRows(int* count)
{
	*count = int(sizeof(s_PhysicsTypes) / sizeof(s_PhysicsTypes[0]));
	return s_PhysicsTypes;
}

const char* DravikMeshPhysicsTypeToString(int32 value)
{
	for (const DravikMeshPhysicsTypeRow_t& row : s_PhysicsTypes)
	{
		if (row.m_nValue == value)
			return row.m_pszName;
	}
	return "";
}

// Null text matches no row and, like an unknown name, ends as the default type.
DravikMeshPhysicsType_t DravikMeshPhysicsTypeFromString(const char* text)
{
	for (const DravikMeshPhysicsTypeRow_t& row : s_PhysicsTypes)
	{
		if (text && Z_stricmp_fast(text, row.m_pszName) == 0)
			return row.m_nValue;
	}
	return DRAVIK_MESH_PHYSICS_DEFAULT;
}

// The three locks are independent bits: texture and component locking without scale locking gives
// MAPMESH_LOCK_TEXTURES | MAPMESH_LOCK_TEXTURES_COMPONENT. Options not yet configured count as no
// locks.
int32 GetDefaultTextureLockFlags()
{
	const CEditorOptions& options = GetEditorOptions();
	if (!options.IsConfigured())
		return 0;
	int32 flags = 0;
	if (options.GetLockingTextures())
		flags |= MAPMESH_LOCK_TEXTURES;
	if (options.GetScaleLockingTextures())
		flags |= MAPMESH_LOCK_TEXTURES_SCALE;
	if (options.GetComponentLockingTextures())
		flags |= MAPMESH_LOCK_TEXTURES_COMPONENT;
	return flags;
}

// --- Class identity and life cycle -------------------------------------------------------------------------------

const CMapClassInfo& CMapMesh::GetClassInfo()
{
	// A function-local static is built on the first call, so code running during static
	// initialisation can ask for the class info in any order.
	static CMapClassInfo s_Info("CMapMesh", "CMapMeshBase", &CreateMapNodeOfType<CMapMesh>);
	// The comma expression makes naming the class part of a static's initialiser, so it runs once,
	// after s_Info exists.
	static const bool s_bSetUp = (s_Info.SetDisplayName("Mesh"), true);
	(void)s_bSetUp;
	return s_Info;
}

static CMapClassRegistration s_MapMeshRegistration(&CMapMesh::GetClassInfo);

// Answers for these two names without asking the base class; a name further up, such as CMapNode,
// gives false.
bool CMapMesh::IsKindOfMapClassByName(const char* className) const
{
	return className && (Z_stricmp_fast(className, "CMapMesh") == 0 || Z_stricmp_fast(className, "CMapMeshBase") == 0);
}

CMapMesh::~CMapMesh()
{
	// The mesh outlives this body; without the listener, its teardown cannot call back into a node
	// already partly destroyed.
	m_Mesh.SetChangeListener(nullptr);
}

void CMapMesh::OnConstruction()
{
	ConstructAtom();
	ConstructPoint();
	ConstructNodeAttributes();
	BindMesh();
	// Comes last because it also sets the change listener: what the steps above do to the mesh is
	// not reported through it to a half-built node.
	CreateMeshDataAttribute();
}

void CMapMesh::OnDestruction()
{
	ReleaseAllInstanceData();
	DestructNodeAttributes();
}

void CMapMesh::CreateMeshDataAttribute()
{
	// An external attribute uses the member itself as its storage, so m_hMeshData has to live as
	// long as the attribute.
	m_pMeshDataAttribute = AddExternalAttribute("meshData", AT_ELEMENT, &m_hMeshData);
	if (m_pMeshDataAttribute)
	{
		m_pMeshDataAttribute->SetElementTypeSymbol(CDmePolygonMesh::GetStaticTypeSymbol());
		m_pMeshDataAttribute->AddFlag(FATTRIB_USERDEFINED);
	}
	m_Mesh.SetChangeListener(this);
}

bool CMapMesh::IsValid() const
{
	return m_Mesh.GetVertexCount() > 0 && m_Mesh.GetFaceCount() > 0 && m_Mesh.GetMaterialCount() > 0;
}

const char* CMapMesh::GetDescription() const
{
	// One text per thread is enough: callers copy it before asking again.
	static thread_local char s_Text[64];
	// The longest possible text is 24 characters, with an 11-character number, so the buffer does
	// not cut it.
	snprintf(s_Text, sizeof(s_Text), "Mesh (%d faces)", m_Mesh.GetFaceCount());
	return s_Text;
}

// --- Colour ------------------------------------------------------------------------------------------------------

void CMapMesh::GetRenderColor(Color* out) const
{
	// Just the direct parent is asked: a mesh whose parent is some other node shows its own tint,
	// even with an entity higher up.
	CMapNode* parent = GetParent();
	if (parent && parent->IsKindOfMapClass("CMapEntity"))
	{
		parent->GetRenderColor(out);
		return;
	}
	*out = m_TintColor;
}

void CMapMesh::SetRenderColor(const Color& color)
{
	if (m_TintColor == color)
		return;
	// Stored even below an entity, whose colour GetRenderColor reports instead; the tint shows in
	// that answer once the mesh leaves the entity.
	m_TintColor = color;
	SetMeshRenderColor(color);
	OnRenderColorChanged(color);
	MarkRenderDirty(1);
	InvalidateRayTraceEnvironment();
}

void CMapMesh::SetRenderAmount(uint8 amount)
{
	m_RenderAmount = amount;
	SetMeshRenderAlpha(amount);
	MarkRenderDirty(1);
}

// --- Physics -----------------------------------------------------------------------------------------------------

int32 CMapMesh::GetPhysicsType() const
{
	// An explicit setting wins; the rest resolves the default from the mesh's place in the tree.
	if (m_PhysicsType != DRAVIK_MESH_PHYSICS_DEFAULT)
		return m_PhysicsType;
	CMapNode* owner = const_cast<CMapMesh*>(this)->GetOwningEntity();
	// No owner, or the node itself as owner, means world geometry, which collides as a mesh.
	if (!owner || owner == this)
		return DRAVIK_MESH_PHYSICS_MESH;
	const CGameDataClass* gameClass =
		owner->IsKindOfMapClass("CMapGameDataNode") ? static_cast<CMapGameDataNode*>(owner)->GetClass() : nullptr;
	if (gameClass)
	{
		// The order is a priority: a class that is both a mesh and a single-convex override
		// answers mesh.
		if (gameClass->IsA("PhysicsTypeOverride_Mesh"))
			return DRAVIK_MESH_PHYSICS_MESH;
		if (gameClass->IsA("PhysicsTypeOverride_MultiConvex"))
			return DRAVIK_MESH_PHYSICS_CONVEX_MULTI;
		if (gameClass->IsA("PhysicsTypeOverride_SingleConvex"))
			return DRAVIK_MESH_PHYSICS_CONVEX_SINGLE;
	}
	// Reached by an entity without a game-data class or with none of the three overrides.
	return DRAVIK_MESH_PHYSICS_CONVEX_MULTI;
}

float CMapMesh::GetPhysicsSimplificationErrorSquared() const
{
	// The node's own override beats materials and the game's default. The result is squared: an
	// error of 0.5 gives 0.25.
	if (m_bPhysicsSimplificationOverride)
		return m_flPhysicsSimplificationError * m_flPhysicsSimplificationError;
	static const CUtlStringToken s_NoSimplification(0x184FC5u);
	for (int i = 0; i < m_Mesh.GetMaterialCount(); ++i)
	{
		const CMaterialHandle material = m_Mesh.GetMaterial(i);
		// One material with a non-zero attribute turns simplification off for the whole mesh.
		if (!material.IsEmpty() && CDravikPolyMesh::GetMaterialIntAttribute(material, s_NoSimplification, 0) != 0)
			return 0.0f;
	}
	const float simplification = GetEditorOptions().GetGameConfig().m_flDefaultMeshSimplification;
	return simplification * simplification;
}

void CMapMesh::SetPhysicsTypeSetting(DravikMeshPhysicsType_t type)
{
	m_PhysicsType = type;
	NotifyDocumentChanged(18);
}

// Null and empty text count as equal, so replacing one with the other does not notify the
// document.
void CMapMesh::SetPhysicsString(CUtlString& member, const char* text)
{
	const char* current = member.Get() ? member.Get() : "";
	const char* next = text ? text : "";
	if (strcmp(current, next) == 0)
		return;
	member = next;
	NotifyDocumentChanged(2);
}

void CMapMesh::SetPhysicsSimplificationOverride(bool value)
{
	if (m_bPhysicsSimplificationOverride == value)
		return;
	m_bPhysicsSimplificationOverride = value;
	// A redraw is needed only while collision models are shown; the stored value is read when the
	// error is next asked for.
	if (GetEditorOptions().GetShowCollisionModels())
		MarkRenderDirty(1);
}

void CMapMesh::SetPhysicsSimplificationError(float value)
{
	// NaN on either side does not count as unchanged, so setting NaN twice stores it twice.
	if (m_flPhysicsSimplificationError == value && !std::isnan(value) && !std::isnan(m_flPhysicsSimplificationError))
		return;
	m_flPhysicsSimplificationError = value;
	if (GetEditorOptions().GetShowCollisionModels())
		MarkRenderDirty(1);
}

void CMapMesh::SetSmoothingAngle(float degrees)
{
	m_flSmoothingAngle = degrees;
	m_Mesh.SetSmoothingAngle(degrees, true);
}

// --- Document registration and tree changes ----------------------------------------------------------------------

void CMapMesh::RegisterRenderables(CMapDoc* doc)
{
	CMapNode::RegisterRenderables(doc);
	if (!doc)
		return;
	doc->UpdateNodePhysics(this);
	if (CMapGameDataNode* parent = GameDataParent(this))
	{
		// The same step as in OnParentChanged; keep the two alike. Without a game-data parent the
		// mesh's override material is left as it stands.
		SetWholeMeshOverrideMaterial(m_Mesh, AutoApplyMaterial(parent));
		NotifyDocumentChanged(2);
	}
	// Runs after the override is set, since detail prop registration is also redone whenever the
	// materials change.
	UpdateDetailPropRegistration(doc);
}

void CMapMesh::UnregisterRenderables(CMapDoc* doc)
{
	CMapNode::UnregisterRenderables(doc);
}

void CMapMesh::OnMeshMaterialsChanged()
{
	CMapDoc* doc = GetMapDoc();
	if (!doc)
		return;
	doc->UpdateAutoVisGroupsForNode(this);
	UpdateDetailPropRegistration(doc);
	// A node tracked before and after the change has other surfaces now: its props are placed anew.
	doc->NotifyDetailPropsOfNode(this);
}

void CMapMesh::OnParentChanged()
{
	CMapMeshBase::OnParentChanged();
	if (CMapGameDataNode* parent = GameDataParent(this))
	{
		SetWholeMeshOverrideMaterial(m_Mesh, AutoApplyMaterial(parent));
		NotifyDocumentChanged(2);
	}
}

bool CMapMesh::HasModel(bool /*highlighted*/, bool /*shown*/, bool /*visible*/) const
{
	const CMapGameDataNode* parent = GameDataParent(this);
	// Without a game-data parent that has a class, the mesh stands for itself; otherwise the
	// parent's class type decides. The three arguments play no part.
	if (!parent || !parent->GetClass())
		return true;
	return parent->GetClass()->GetClassType() == 5;
}

void CMapMesh::OnClone(CMapNode* clone, CUtlVector<CMapNode*>* list, MapNodeCloneMap_t* cloneMap)
{
	// The base class does its part first; what follows alters the clone, not this node.
	CMapMeshBase::OnClone(clone, list, cloneMap);
	if (!clone || !clone->IsKindOfMapClass("CMapMesh"))
		return;
	CDravikPolyMesh& mesh = static_cast<CMapMesh*>(clone)->GetMesh();
	SetFlagsOnAllFaces(mesh, 1 | 4, false);
	SetFlagsOnAllFaces(mesh, 2, false);
	mesh.RemovePerVertexLighting();
}

void CMapMesh::PostPaste(CMapNode* pasted, MapNodeCloneMap_t* cloneMap)
{
	CMapMeshBase::PostPaste(pasted, cloneMap);
	if (!pasted || !pasted->IsKindOfMapClass("CMapMesh"))
		return;
	CDravikPolyMesh& mesh = static_cast<CMapMesh*>(pasted)->GetMesh();
	// Covers the same face flags as the two calls in OnClone.
	SetFlagsOnAllFaces(mesh, 1 | 4 | 2, false);
	mesh.RemovePerVertexLighting();
}

// --- Queries -----------------------------------------------------------------------------------------------------

void CMapMesh::CollectMeshSnapPoints(int32 flags, CUtlVector<DravikSnapPoint_t>& points) const
{
	matrix3x4_t local;
	GetLocalMatrix(local);
	m_Mesh.CollectSnapPoints(flags, local, points);
}

// An instance's override for the face's material slot comes first, then the mesh's own material
// name. A face without a material, or one without a name, gives an empty string, not null.
const char* CMapMesh::GetFaceMaterialAt(const FaceHandle_t& face, const CMapInstancePath* path) const
{
	const int index = m_Mesh.GetFaceMaterialIndex(face);
	if (index < 0)
		return "";
	if (path)
	{
		if (const CNodeInstanceRenderData* record = FindInstanceData(*path))
		{
			if (const char* overrideName = record->GetMaterialOverride(index))
				return overrideName;
		}
	}
	const char* name = m_Mesh.GetFaceMaterialName(face);
	return name ? name : "";
}

void CMapMesh::ReleaseCachedData()
{
	m_Mesh.SetTextureAxisFitPending();
}

void CMapMesh::NotifyFaceSelectionChanged(const FaceHandle_t& face, bool selected, int32 value)
{
	// With the flag at zero, face selection changes stop here.
	if (m_nTileMeshFlag)
		OnFaceSelectionChanged(face, selected, value);
}

// --- Vertex data export ------------------------------------------------------------------------------------------

void CMapMesh::ExportVertexData(MapMeshVertexStreams_t* out) const
{
	// Runs before the null test, so a call without an output still does the pending refresh; the
	// streams below must be read after it.
	m_Mesh.RunDeferredRefresh();
	if (!out)
		return;
	const CHalfEdgeMesh& topology = m_Mesh.GetTopology();
	// Every corner once: first, edge by edge, the corner of the edge's face at the edge's start in that face; then
	// every other corner that has a face, in table order.
	PolygonMeshHandleList_t corners, edges, halfEdges;
	CUtlVector<uint8> exported;
	exported.SetCount(m_Mesh.GetFaceVertexData().GetElementCount());
	for (uint8& flag : exported)
		flag = 0;
	// Takes a corner once, keyed by its data record, and drops one without a valid record. The
	// order of taking is the order of the output values.
	auto take = [&](const HalfEdgeHandle_t& corner) {
		const int index = m_Mesh.GetFaceVertexDataIndex(corner);
		if (index < 0 || index >= exported.Count() || exported[index])
			return;
		exported[index] = 1;
		corners.AddToTail(corner);
	};
	topology.GetAllEdges(edges);
	for (const HalfEdgeHandle_t& edge : edges)
	{
		const FaceHandle_t face = m_Mesh.GetFaceOfEdge(edge);
		VertexHandle_t start, end;
		if (face == POLYGONMESH_INVALID_HANDLE || !m_Mesh.GetEdgeVerticesInFace(edge, face, &start, &end))
			continue;
		// A corner is the half-edge that ends at its vertex, hence the search for the one leading
		// to the edge's start.
		const HalfEdgeHandle_t corner = topology.FindFaceHalfEdgeToVertex(face, start);
		if (corner != POLYGONMESH_INVALID_HANDLE)
			take(corner);
	}
	// Picks up what the edge pass left. A closed cube has 12 edges and 24 corners: one corner per
	// edge first, the other 12 here. Half-edges without a face are skipped.
	topology.GetAllHalfEdges(halfEdges);
	for (const HalfEdgeHandle_t& halfEdge : halfEdges)
	{
		if (m_Mesh.GetHalfEdgeFace(halfEdge) != POLYGONMESH_INVALID_HANDLE)
			take(halfEdge);
	}

	const CPolygonMeshComponentData& vertexData = m_Mesh.GetVertexData();
	const CPolygonMeshComponentData& cornerData = m_Mesh.GetFaceVertexData();
	const PolygonMeshStreamId_t positionId = vertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
	const PolygonMeshStreamId_t normalId = cornerData.GetStreamTable().GetStandardStream(PMSA_NORMAL);
	const PolygonMeshStreamId_t colorId = cornerData.GetStreamTable().GetStandardStream(PMSA_COLOR);
	// The type is checked before the raw values are read as Vector; a missing or differently typed
	// stream stays null and is left out of the export.
	const Vector* positions = positionId != POLYGONMESH_INVALID_STREAM && GetStreamDataType(positionId) == POLYGONMESH_DATA_VEC3
		? vertexData.GetStreamValues<Vector>(positionId) : nullptr;
	const Vector* normals = normalId != POLYGONMESH_INVALID_STREAM && GetStreamDataType(normalId) == POLYGONMESH_DATA_VEC3
		? cornerData.GetStreamValues<Vector>(normalId) : nullptr;
	const Vector4D* colors = colorId != POLYGONMESH_INVALID_STREAM && GetStreamDataType(colorId) == POLYGONMESH_DATA_VEC4
		? cornerData.GetStreamValues<Vector4D>(colorId) : nullptr;

	// The returned reference points into out->m_Streams, and adding another stream may move that
	// storage: fill each stream before adding the next.
	auto addStream = [&](const char* name, int32 type) -> CUtlVector<Vector>& {
		MapMeshVertexStream_t& stream = out->m_Streams[out->m_Streams.AddToTail()];
		stream.m_Name = name;
		stream.m_nType = type;
		stream.m_Values.SetCount(corners.Count());
		return stream.m_Values;
	};
	// The count is replaced while streams are appended, so out should arrive without streams.
	out->m_nValueCount = corners.Count();
	if (positions)
	{
		CUtlVector<Vector>& values = addStream("position", 12);
		// Positions belong to vertices, so the corner is first turned into its vertex and that
		// into a record. A vertex shared by three faces is written three times.
		for (int i = 0; i < corners.Count(); ++i)
			values[i] = positions[m_Mesh.GetVertexDataIndex(m_Mesh.GetHalfEdgeVertex(corners[i]))];
	}
	if (normals)
	{
		CUtlVector<Vector>& values = addStream("normal", 13);
		for (int i = 0; i < corners.Count(); ++i)
			values[i] = normals[m_Mesh.GetFaceVertexDataIndex(corners[i])];
	}
	if (colors)
	{
		CUtlVector<Vector>& values = addStream("color", 11);
		for (int i = 0; i < corners.Count(); ++i)
		{
			// The values are three-component vectors, so the colour's fourth component is dropped.
			const Vector4D& c = colors[m_Mesh.GetFaceVertexDataIndex(corners[i])];
			values[i] = Vector(c.x, c.y, c.z);
		}
	}
}
