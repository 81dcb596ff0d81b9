// The mesh node's conversion for the map builder: a cleaned, baked, world-placed copy of the mesh carried by a
// "CDmeMesh" element, serialised as binary DMX into one builder record together with the node's lighting, visibility
// and physics settings. The node's own mesh is never changed.
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/meshes/mapmeshbase.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmxfileio.h>
#include <gamedata/gamedataclass.h>
#include <keyvalues3/keyvalues3.h>
#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmeshedit.h>
#include <movieobjects/dmemesh.h>
#include <plinth0/gameinfo.h>
#include <polymeshelements/dmemeshpolygonmesh.h>
#include <toolrenderutils/toolmaterials.h>

namespace
{
// Texture coordinates beyond this range need the builder's high-precision form.
constexpr float TEXCOORD_PRECISION_LIMIT = 1.03125f;
constexpr int FACE_EXCLUDE_MASK = 7;
// The lighting pass of the builder drops lighting dummies.
constexpr uint32 BUILD_KIND_LIGHTING = 1;
// The pass that keeps faces of every material.
constexpr uint32 BUILD_KIND_ALL_MATERIALS = 2;

// Two material switches the recentring of texture coordinates must respect: the first forbids it when true, the
// second when false.
const CUtlStringToken s_RecentreForbiddenWhenTrue(0x2661694Au);
const CUtlStringToken s_RecentreForbiddenWhenFalse(0x7C928C7Cu);

// One usable material is enough to veto recentring for the whole mesh. Materials that are not
// usable have no say, and a mesh without materials allows it.
bool MaterialsAllowRecentring(const CDravikPolyMesh& mesh)
{
	for (int i = 0; i < mesh.GetMaterialCount(); ++i)
	{
		const CMaterialHandle hMaterial = mesh.GetMaterial(i);
		if (!IsMaterialUsable(hMaterial))
			continue;
		// The fallbacks are the permissive values, so a material that defines neither attribute
		// passes both tests.
		if (GetMaterialBoolAttribute(hMaterial, s_RecentreForbiddenWhenTrue, false) ||
			!GetMaterialBoolAttribute(hMaterial, s_RecentreForbiddenWhenFalse, true))
			return false;
	}
	return true;
}

// An entity parent whose class asks for a deformable mesh takes the mesh undeformed.
bool ParentWantsDeformableMesh(const CMapNode* node)
{
	const CMapNode* parent = node->GetParent();
	// Only the direct parent is asked. A mesh whose parent is some other kind of node gets false,
	// even if an entity sits further up the tree.
	if (!parent || !parent->IsKindOfMapClass("CMapEntity"))
		return false;
	const auto* entity = dynamic_cast<const CMapGameDataNode*>(parent);
	CGameDataClass* pClass = entity ? entity->GetClass() : nullptr;
	if (!pClass)
		return false;
	return pClass->GetMetaData().GetMemberBool("generate_deformable_mesh", false);
}
} // namespace

// Looks at every texture coordinate set and stops at the first value outside the limits. The
// limits themselves count as inside: with 1.03125 as the high limit, 1.03125 passes and 1.04 does
// not. A set without a value stream is skipped.
bool TexcoordsOutOfRange(const CPolygonMesh& mesh, float flLow, float flHigh)
{
	CUtlVector<int> sets;
	mesh.GetTexcoordSets(sets);
	const CPolygonMeshComponentData& corners = mesh.GetFaceVertexData();
	for (int nSet : sets)
	{
		const Vector2D* pValues = corners.GetStreamValues<Vector2D>(mesh.GetTexcoordStreamId(nSet));
		if (!pValues)
			continue;
		for (int i = 0; i < corners.GetElementCount(); ++i)
		{
			const Vector2D& uv = pValues[i];
			if (uv.x < flLow || uv.x > flHigh || uv.y < flLow || uv.y > flHigh)
				return true;
		}
	}
	return false;
}

// Appends exactly one record and returns true, or returns false and leaves the list as it was. The
// records pointer must really be a CUtlVector of BuilderMeshRecord_t, because the cast below
// cannot check it.
bool CMapMeshBase::ConvertMeshForBuilder(uint32 kind, int32 keepLocalSpace, void* records)
{
	m_Mesh.RunDeferredRefresh();
	auto* pRecords = static_cast<CUtlVector<BuilderMeshRecord_t>*>(records);
	const bool bForceHighPrecision = GetGameInfoInt("Dravik/ForceHighPrecisionTexcoords", 0) != 0;
	if (!pRecords || (m_bLightingDummy && kind == BUILD_KIND_LIGHTING))
		return false;
	// Asked of the node's mesh, since the copy is told not to load materials. Each material in the
	// mesh's list counts, even one whose faces are all removed further down.
	const bool bAllowRecentring = MaterialsAllowRecentring(m_Mesh);

	CDravikPolyMesh copy;
	// Has to come before CopyFrom, so that the setting is already in force when the materials are
	// copied.
	copy.SetLoadMaterials(false);
	copy.CopyFrom(m_Mesh);
	bool bHighPrecision = bForceHighPrecision;
	{
		// The inner block closes this edit before the copy is converted to the element below.
		CPolygonMeshScopedEdit edit(&copy, "ConvertMeshForBuilder", false, false);
		::RemoveBadFaces(copy);
		const bool bCheckMaterial = kind != BUILD_KIND_ALL_MATERIALS;
		for (FaceHandle_t hFace = copy.GetFirstFace(); copy.m_Topology.IsFaceHandleValid(hFace);)
		{
			// The successor is fetched first, because the current face may be gone by the time the
			// loop moves on.
			const FaceHandle_t hNext = copy.GetNextFace(hFace);
			if (!copy.IsFaceIncluded(hFace, FACE_EXCLUDE_MASK, bCheckMaterial))
				copy.RemoveFace(hFace, true);
			hFace = hNext;
		}
		copy.BakeWholeMeshOverrideMaterial();
		// Subdivision is baked before the steps that move vertices, so that deforming, placing and
		// snapping act on the baked surface and not on its coarse cage.
		if (copy.HasSubdivisionData())
			copy.BakeSubdivisionForAllFaces(true);
		matrix3x4_t local;
		GetLocalMatrix(local);
		// The deformer gets the node matrix along with positions still in node space, so this must
		// stay ahead of TransformInPlace.
		if (const CLatticeDeformer* pDeformer = GetMeshActiveDeformer(); pDeformer && !ParentWantsDeformableMesh(this))
			copy.ApplyDeformer(local, *pDeformer);
		if (!keepLocalSpace)
			copy.TransformInPlace(local);
		// Snapping follows placement, so the grid lies in the space of the finished positions:
		// node space when keepLocalSpace is set. A size of zero or less leaves positions alone.
		if (m_flBuilderGridSize > 0.0f)
			copy.SnapPositionsToGrid(m_flBuilderGridSize, true);
		if (bAllowRecentring && TexcoordsOutOfRange(copy, -TEXCOORD_PRECISION_LIMIT, TEXCOORD_PRECISION_LIMIT))
			copy.RecentreTexcoordIslands();
		// Measured again because recentring can only shift an island, not shrink it. The allowed
		// range is 2.0625 wide: an island from 5.0 to 5.5 can be moved inside, one from 0 to 4
		// cannot and still needs high precision.
		bHighPrecision = bHighPrecision || TexcoordsOutOfRange(copy, -TEXCOORD_PRECISION_LIMIT, TEXCOORD_PRECISION_LIMIT);
	}

	const DmElementHandle_t hElement = g_pDataModel->CreateElement(CDmeMesh::GetStaticTypeSymbol(), nullptr, GetFileId());
	CDmeMesh* pDmeMesh = g_pDataModel->GetElement<CDmeMesh>(hElement);
	if (!pDmeMesh)
	{
		// A valid handle whose element is not a CDmeMesh is destroyed here, so it does not stay
		// behind in the data model.
		if (hElement != DMELEMENT_HANDLE_INVALID)
			g_pDataModel->DestroyElement(hElement);
		return false;
	}
	ConvertPolygonMeshToDmeMesh(pDmeMesh, &copy);
	// The physics type, groups and simplification error travel twice, as attributes here and as
	// record fields below. Both read the same getters, so a change to one place belongs in the
	// other too.
	pDmeMesh->SetValue<int>("CollisionType", GetPhysicsType());
	pDmeMesh->SetValue("collisionGroup", GetPhysicsGroup());
	pDmeMesh->SetValue("interactAs", GetPhysicsInteractsAs());
	pDmeMesh->SetValue("interactWith", GetPhysicsInteractsWith());
	pDmeMesh->SetValue("interactExclude", GetPhysicsInteractsExclude());
	pDmeMesh->SetValue<float>("physicsSimplificationError", GetPhysicsSimplificationErrorSquared());
	if (bHighPrecision)
		pDmeMesh->SetValue<bool>("forceHighPrecisionTexcoords", true);

	// Serialised first: a failed write leaves no empty record behind.
	CUtlBuffer meshData;
	const bool bWritten = g_pDmxFileIO->Serialize(meshData, "binary", "dmx", pDmeMesh->GetHandle());
	// The element only serves the serialisation. It is destroyed before the result is looked at,
	// so success and failure both release it.
	pDmeMesh->DestroyElementTree(TD_ALL);
	if (!bWritten)
		return false;

	// The reference points into the list's storage and holds only until the list grows again.
	BuilderMeshRecord_t& record = (*pRecords)[pRecords->AddToTail()];
	record.m_MeshData.CopyBuffer(meshData);
	record.m_RenderColor = m_MeshRenderColor;
	record.m_flFadeMinDist = m_flFadeMinDist;
	record.m_flFadeMaxDist = m_flFadeMaxDist;
	record.m_nDisableShadows = m_nDisableShadows;
	record.m_bVisExclude = m_bVisExclude;
	record.m_bDisableMerging = GetDisableMerging();
	record.m_bRenderWithDynamic = m_bRenderWithDynamic;
	record.m_bRenderToCubemaps = m_bRenderToCubemaps;
	record.m_bEmissiveLightingEnabled = m_bEmissiveLightingEnabled;
	record.m_flEmissiveLightingBoost = m_flEmissiveLightingBoost;
	record.m_bBakeLighting = m_bBakeLighting;
	record.m_bLightingDummy = m_bLightingDummy;
	record.m_bKeepVertices = m_bKeepVertices;
	record.m_nPhysicsType = GetPhysicsType();
	record.m_flPhysicsSimplificationError = GetPhysicsSimplificationErrorSquared();
	record.m_CollisionProperty = GetPhysicsCollisionProperty();
	record.m_CollisionGroup = GetPhysicsGroup();
	record.m_InteractsAs = GetPhysicsInteractsAs();
	record.m_InteractsWith = GetPhysicsInteractsWith();
	return true;
}
