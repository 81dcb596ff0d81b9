// How a mesh node moves, rotates, scales and re-pivots while keeping its texture coordinates locked as configured,
// how it mirrors, copies and merges, and how it reacts to every finished edit of its editor mesh. A mesh node keeps
// its scale in its vertices: the node itself carries only origin and angles.
#include <mapdoclib/meshes/mapmesh.h>
#include "dravikhandleorder.h"
#include "editfacelist.h"

#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/entities/particlesnapshots.h>
#include <mapdoclib/entities/pivottransforms.h>
#include <mapdoclib/meshes/watermaterial.h>
#include <mathlib/angles.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vmatrix.h>
#include <meshutils/polygonmeshedit.h>
#include <plinth0/utlstringtoken.h>
#include <toolrenderutils/toolmaterials.h>

#include <cstring>

namespace
{
void LocalMatrixOf(const CMapNode* node, matrix3x4_t& out)
{
	node->GetLocalMatrix(out);
}

// inverse(a) x b
void InverseTimes(const matrix3x4_t& a, const matrix3x4_t& b, matrix3x4_t& out)
{
	matrix3x4_t inverse;
	InvertAffineMatrix3x4(a, inverse);
	ConcatMatrices3x4(inverse, b, out);
}

void Matrix3x4FromVMatrix(const VMatrix& in, matrix3x4_t& out)
{
	for (int r = 0; r < 3; ++r)
	{
		for (int c = 0; c < 4; ++c)
			out[r][c] = in.m[r][c];
	}
}
} // namespace

// --- Transform bracket -------------------------------------------------------------------------------------------

void CMapMesh::BeginTransform(int32 mode, uint32 flags)
{
	m_nTransformLockFlags = int32(flags);
	m_Mesh.DisableRayTraceData();
	CMapNode::BeginTransform(mode, flags);
}

void CMapMesh::EndTransform()
{
	const bool refresh = GetEditOverrideFlag() == 2 || (m_nTransformLockFlags & (MAPMESH_LOCK_SCALE_SELECT | MAPMESH_LOCK_REFRESH));
	CMapNode::EndTransform();
	m_nTransformLockFlags = 0;
	if (m_Mesh.EnableRayTraceData())
		InvalidateRayTraceEnvironment();
	if (refresh)
		RefreshAfterMeshEdit();
}

// --- Placement ---------------------------------------------------------------------------------------------------

void CMapMesh::SetOrigin(const Vector& origin)
{
	if (GetEditOverrideFlag() != 0)
	{
		CMapMeshBase::SetOrigin(origin);
		return;
	}
	BeginTransform(1, uint32(GetDefaultTextureLockFlags()));
	{
		CPolygonMeshScopedEdit edit(&m_Mesh, "SetAngles");
		CMapMeshBase::SetOrigin(origin);
	}
	EndTransform();
}

void CMapMesh::SetAngles(const QAngle& angles)
{
	if (GetEditOverrideFlag() != 0)
	{
		CMapMeshBase::SetAngles(angles);
		return;
	}
	BeginTransform(1, uint32(GetDefaultTextureLockFlags() | MAPMESH_LOCK_ROTATION));
	{
		CPolygonMeshScopedEdit edit(&m_Mesh, "SetAngles");
		CMapMeshBase::SetAngles(angles);
	}
	EndTransform();
}

void CMapMesh::SetScales(const Vector& scales)
{
	CPolygonMeshScopedEdit edit(&m_Mesh, "SetScales");
	matrix3x4_t scale;
	MatrixFromScale(scales.x, scales.y, scales.z, scale);
	m_Mesh.ApplyTransform(scale);
}

void CMapMesh::DoTransform(const VMatrix& m, int32 flags)
{
	CPolygonMeshScopedEdit edit(&m_Mesh, "DoTransform");
	matrix3x4_t before;
	LocalMatrixOf(this, before);
	const bool keepNode = (flags & 8) && (flags & (0x10 | 0x40));
	if (!keepNode)
		CMapPoint::DoTransform(m, flags);
	matrix3x4_t matrix;
	Matrix3x4FromVMatrix(m, matrix);
	if (flags & 0x40)
	{
		QAngle angles;
		ComputeTransformedAngles(angles, matrix, (flags & 8) != 0);
		SetAngles(angles);
	}
	matrix3x4_t after;
	LocalMatrixOf(this, after);
	if (flags & 0x10)
	{
		// T = inverse(L1) x matrix x L0
		matrix3x4_t matrixL0, t;
		ConcatMatrices3x4(matrix, before, matrixL0);
		InverseTimes(after, matrixL0, t);
		if (flags & 8)
		{
			t[0][3] = 0.0f;
			t[1][3] = 0.0f;
			t[2][3] = 0.0f;
		}
		m_Mesh.ApplyTransform(t);
	}
	MarkBoundsDirty(false);
	MarkRenderDirty(1);
}

void CMapMesh::DoTransform(const MapTransformDescription_t& description, int32 flags)
{
	matrix3x4_t matrix;
	if (flags & 0x10)
	{
		if (flags & 8)
		{
			matrix3x4_t local;
			LocalMatrixOf(this, local);
			ComputeTransformAboutPivot(description.m_vOperation, local, description.m_vPivot, matrix);
		}
		else
		{
			ComputeTransformAboutPivot(description.m_vOperation, description.m_PivotFrame, description.m_vPivot, matrix);
		}
	}
	else if (flags & 0x40)
	{
		Vector axis = description.m_vAxis;
		if (!(flags & 8))
			axis = Matrix3x4RotateVector(description.m_PivotFrame, axis);
		VMatrix rotation;
		VMatrixRotationAboutAxis(rotation, axis, description.m_flAngle);
		Matrix3x4FromVMatrix(rotation, matrix);
		matrix[0][3] = matrix[1][3] = matrix[2][3] = 0.0f;
		if (!(flags & 8))
		{
			const Vector rotated = Matrix3x4RotateVector(matrix, description.m_vPivot);
			matrix[0][3] = description.m_vPivot.x - rotated.x;
			matrix[1][3] = description.m_vPivot.y - rotated.y;
			matrix[2][3] = description.m_vPivot.z - rotated.z;
		}
	}
	else
	{
		matrix = description.m_Matrix;
	}
	VMatrix m;
	VMatrixFromMatrix3x4(matrix, m);
	DoTransform(m, flags);
}

void CMapMesh::SetPivotPosition(const Vector& pivot)
{
	// Every vertex moves, so the close makes every normal, tangent and the ray-trace data anew from the moved
	// positions: a refresh a build left for later is dropped rather than made first.
	CPolygonMeshScopedEdit edit(&m_Mesh, "SetPivotPosition", false, true, true);
	edit.GetRecord().SetFlags(1);
	// The close refits every face's texture axes when it locks the textures; otherwise it reads them, and a fit a
	// build left for later is made now, before anything moves.
	if (!ShouldLockTextures(edit.GetRecord(), GetEditOverrideFlag(), m_nTransformLockFlags))
		m_Mesh.MakeDeferredTextureAxisFit();
	matrix3x4_t before, after, t;
	LocalMatrixOf(this, before);
	SetOrigin(pivot);
	LocalMatrixOf(this, after);
	InverseTimes(after, before, t);
	m_Mesh.ApplyTransform(t);
}

void CMapMesh::BakeTransform(const Vector& origin, const QAngle& angles, const Vector& scales)
{
	{
		CPolygonMeshScopedEdit edit(&m_Mesh, "BakeTransform");
		edit.GetRecord().SetFlags(1);
		matrix3x4_t before, m, t;
		LocalMatrixOf(this, before);
		AnglesAndOriginToMatrix(angles, origin, m);
		ScaleMatrixAxes(scales, m);
		InverseTimes(m, before, t);
		m_Mesh.ApplyTransform(t);
		SetOrigin(origin);
		SetAngles(angles);
		SetScales(scales);
	}
}

void CMapMesh::MirrorAcrossPlane(const MapMirrorPlane_t& plane)
{
	matrix3x4_t local, inverse;
	LocalMatrixOf(this, local);
	InvertAffineMatrix3x4(local, inverse);
	const Vector t(inverse[0][3], inverse[1][3], inverse[2][3]);
	const Vector n = Matrix3x4RotateVector(inverse, plane.m_vNormal);
	VPlane ownPlane;
	ownPlane.m_Normal = n;
	ownPlane.m_Dist = plane.m_flDist * n.LengthSqr() + n.Dot(t);
	m_Mesh.MirrorAcrossPlane(ownPlane);

	const Vector& o = GetOrigin();
	const float k = 2.0f * (plane.m_vNormal.Dot(o) - plane.m_flDist);
	SetPivotPosition(o - plane.m_vNormal * k);
}

// --- Copying and merging -----------------------------------------------------------------------------------------

void CMapMesh::CopyFrom(CMapNode* other, int32 flags)
{
	CMapMeshBase::CopyFrom(other, flags);
	if (!other || other == this || !other->IsKindOfMapClass("CMapMesh"))
		return;
	CMapMesh* from = static_cast<CMapMesh*>(other);
	m_Mesh.CopyFrom(from->m_Mesh);
	m_flSmoothingAngle = from->m_flSmoothingAngle;
	m_PhysicsType = from->m_PhysicsType;
	m_PhysicsCollisionProperty = from->m_PhysicsCollisionProperty;
	m_PhysicsGroup = from->m_PhysicsGroup;
	m_PhysicsInteractsAs = from->m_PhysicsInteractsAs;
	m_PhysicsInteractsWith = from->m_PhysicsInteractsWith;
	m_PhysicsInteractsExclude = from->m_PhysicsInteractsExclude;
	m_bPhysicsSimplificationOverride = from->m_bPhysicsSimplificationOverride;
	m_flPhysicsSimplificationError = from->m_flPhysicsSimplificationError;
	if (flags & (2 | 4))
		m_Mesh.DisableRayTraceData();
	SetRenderColor(from->m_TintColor);
	m_RenderAmount = from->m_RenderAmount;
	SetMeshRenderAlpha(m_RenderAmount);
	CMapNode::MarkRenderDirty(1);
	CopyMeshBaseProperties(*from);
	RefreshAfterMeshEdit();
}

bool CMapMesh::CanMergeWith(CMapNode* other) const
{
	CMapNode* asMesh = other ? other->AsMapMesh() : nullptr;
	if (!asMesh)
		return false;
	const CMapMesh* mesh = static_cast<const CMapMesh*>(asMesh);
	if (m_Mesh.GetFaceCount() != mesh->m_Mesh.GetFaceCount())
		return false;
	CMapMesh* self = const_cast<CMapMesh*>(this);
	self->UpdateBounds(0);
	asMesh->UpdateBounds(0);
	Vector minsA, maxsA, minsB, maxsB;
	GetWorldBoundsMinsMaxs(minsA, maxsA);
	asMesh->GetWorldBoundsMinsMaxs(minsB, maxsB);
	float tolerance;
	const uint32 bits = 0x3C23D70Bu;
	std::memcpy(&tolerance, &bits, sizeof(tolerance));
	if ((minsA - minsB).LengthSqr() > tolerance || (maxsA - maxsB).LengthSqr() > tolerance)
		return false;
	if (m_Mesh.GetMaterialCount() != mesh->m_Mesh.GetMaterialCount())
		return false;
	for (int i = 0; i < m_Mesh.GetMaterialCount(); ++i)
	{
		if (!mesh->m_Mesh.HasMaterialHandle(m_Mesh.GetMaterial(i)))
			return false;
	}
	return true;
}

bool CMapMesh::MergeMesh(CMapMesh* other, int32 flags, PolygonMeshHandleList_t* vertices,
	PolygonMeshHandleList_t* halfEdges, PolygonMeshHandleList_t* edges, PolygonMeshHandleList_t* faces)
{
	if (!other || other == this)
		return false;
	CPolygonMeshScopedEdit edit(&m_Mesh, "MergeMesh");
	edit.GetRecord().SetFlags(1);
	if (m_Mesh.HasMaterialWithAttributeValue(kWaterMaterialAttributeToken, 1) !=
		other->m_Mesh.HasMaterialWithAttributeValue(kWaterMaterialAttributeToken, 1))
		return false;
	matrix3x4_t own, theirs, t;
	LocalMatrixOf(this, own);
	LocalMatrixOf(other, theirs);
	InverseTimes(own, theirs, t);
	if (!m_Mesh.MergeMesh(other->m_Mesh, t, vertices, halfEdges, edges, faces))
		return false;
	if (flags & 1)
		m_Mesh.MergeAllVerticesWithinDistance(0.001f);
	return true;
}

// --- Edit reactions ----------------------------------------------------------------------------------------------

bool CMapMesh::ShouldLockTextures(const CPolygonMeshEditRecord& record, int32 kind, int32 lockFlags) const
{
	if (kind == 2)
		return (lockFlags & MAPMESH_LOCK_TEXTURES_COMPONENT) != 0;
	if (kind == 1)
	{
		if (lockFlags & MAPMESH_LOCK_ROTATION)
			return true;
		if (lockFlags & MAPMESH_LOCK_SCALE_SELECT)
			return (lockFlags & MAPMESH_LOCK_TEXTURES_SCALE) != 0;
		return (lockFlags & MAPMESH_LOCK_TEXTURES) != 0;
	}
	const int32 operation = record.GetTextureLockMode();
	if (operation == 1)
		return true;
	if (operation != 0)
		return false;
	return (GetDefaultTextureLockFlags() & MAPMESH_LOCK_TEXTURES_COMPONENT) != 0;
}

void CMapMesh::OnMeshEditStarted(CPolygonMeshEditRecord& /*record*/)
{
	if (!m_Mesh.IsTextureAxisFitPending())
		return;
	CMapNode* parent = GetParent();
	if (parent && parent->IsKindOfMapClass("CMapGameDataNode"))
	{
		CGameDataClass* gameClass = static_cast<CMapGameDataNode*>(parent)->GetClass();
		if (gameClass)
		{
			SetWholeMeshOverrideMaterial(m_Mesh, gameClass->GetMetaData().GetMemberString("auto_apply_material", ""));
			NotifyDocumentChanged(2);
		}
	}
	CUtlVector<FaceHandle_t> faces;
	for (FaceHandle_t face = m_Mesh.GetFirstFace(); face != POLYGONMESH_INVALID_HANDLE; face = m_Mesh.GetNextFace(face))
		faces.AddToTail(face);
	matrix3x4_t local;
	LocalMatrixOf(this, local);
	m_Mesh.FitTextureAxesToTexcoords(faces.Base(), faces.Count(), local);
	m_Mesh.ClearTextureAxisFitPending();
}

void CMapMesh::RecordChangedNode()
{
	// The document keeps no changed-node lists of its own: its notify list is where changed nodes are collected.
	CMapDoc* doc = GetMapDoc();
	if (doc && !doc->IsLoading())
		doc->AddNodeToNotifyList(this, MAPNODE_NOTIFY_CHANGED);
}

void CMapMesh::OnMeshChanged(CPolygonMeshEditRecord& record)
{
	if (!IsValid())
	{
		if (record.GetRemovedFaceCount() > 0)
			CMapNode::MarkRenderDirty(1);
		return;
	}
	uint32 w = record.GetChangeFlags();
	const int32 editOverride = GetEditOverrideFlag();
	const bool lock = ShouldLockTextures(record, editOverride, m_nTransformLockFlags);
	matrix3x4_t local;
	LocalMatrixOf(this, local);
	const float defaultScale = GetEditorOptions().GetGameConfig().GetDefaultTextureScale();

	auto toHandleList = [](const CUtlVector<FaceHandle_t>& faces, PolygonMeshHandleList_t& out) {
		out.RemoveAll();
		for (const FaceHandle_t& face : faces)
			out.AddToTail(face);
	};

	CEditFaceList faceList;
	CUtlVector<FaceHandle_t>& faces = faceList.Get();
	PolygonMeshHandleList_t handleList;
	if (editOverride == 1)
	{
		for (FaceHandle_t face = m_Mesh.GetFirstFace(); face != POLYGONMESH_INVALID_HANDLE; face = m_Mesh.GetNextFace(face))
			faces.AddToTail(face);
		if (lock)
		{
			m_Mesh.FitTextureAxesToTexcoords(faces.Base(), faces.Count(), local);
		}
		else
		{
			toHandleList(faces, handleList);
			m_Mesh.ComputeTexcoordsFromTextureAxes(handleList, 3, local, defaultScale);
			m_Mesh.ComputeSubdivisionTextureCoordinates(faces.Base(), faces.Count());
			w |= POLYGONMESH_CHANGED_VALUES;
		}
	}
	else
	{
		record.GetFacesWithFlagsExcept(faces, lock ? 0x14u : 0x10u, 0x60u);
		if (faces.Count() > 0)
		{
			// A build's fit of every face waits with its normals for the move that follows, which refits them all
			// (or has this fit made before it moves anything).
			const bool bDefer = record.DefersRefresh() && faces.Count() == m_Mesh.GetFaceCount() &&
			                    m_Mesh.IsProductDeferred(CDravikPolyMesh::DEFERRED_NORMALS) &&
			                    m_Mesh.DeferTextureAxisFit(local);
			if (!bDefer)
				m_Mesh.FitTextureAxesToTexcoords(faces.Base(), faces.Count(), local);
		}

		// There are at most two texture-coordinate sets: their list needs no allocation.
		int setStore[2];
		CUtlVector<int> sets(setStore, 2);
		m_Mesh.GetTexcoordSets(sets);
		for (int set : sets)
		{
			if (set < 0 || set > 1)
				continue;
			uint32 mask = set == 0 ? 0x20u : 0x40u;
			if (!lock)
				mask |= 0x84u;
			record.GetFacesWithFlagsExcept(faces, mask, 0x10u);
			if (faces.Count() == 0)
				continue;
			toHandleList(faces, handleList);
			m_Mesh.ComputeTexcoordsFromTextureAxes(handleList, set, local, defaultScale);
			m_Mesh.ComputeSubdivisionTextureCoordinates(faces.Base(), faces.Count());
			w |= POLYGONMESH_CHANGED_VALUES;
		}
		// Patch coordinates exist only on subdivided corners: without any, the faces are not even listed.
		if (m_Mesh.HasSubdivisionData())
		{
			record.GetFacesWithFlags(faces, 0x73u);
			if (faces.Count() > 0)
				m_Mesh.ComputeSubdivisionTextureCoordinates(faces.Base(), faces.Count());
		}
	}

	record.GetFacesWithFlags(faces, 0x7Du);
	if (faces.Count() > 0)
	{
		// Tangents are made from the normals: they wait with them, or are made now for every face they cover.
		const bool bAllFaces = faces.Count() == m_Mesh.GetFaceCount();
		const bool bDefer = bAllFaces && record.DefersRefresh() &&
		                    m_Mesh.IsProductDeferred(CDravikPolyMesh::DEFERRED_NORMALS) &&
		                    m_Mesh.DeferProduct(CDravikPolyMesh::DEFERRED_TANGENTS);
		if (!bDefer)
		{
			// Every face's tangents come from every vertex's fan without gathering the faces' vertices first.
			if (bAllFaces && AllFacesLive(m_Mesh.GetTopology(), faces.Base(), faces.Count()))
				m_Mesh.ComputeAllTangents();
			else
				m_Mesh.ComputeTangentsForFaces(faces.Base(), faces.Count());
			if (bAllFaces)
				m_Mesh.MarkProductRebuilt(CDravikPolyMesh::DEFERRED_TANGENTS);
		}
		w |= POLYGONMESH_CHANGED_VALUES;
	}

	if (w & POLYGONMESH_CHANGED_SHAPE)
	{
		RefreshAfterMeshEdit(record.DefersRefresh() && m_Mesh.IsProductDeferred(CDravikPolyMesh::DEFERRED_NORMALS));
	}
	else if (w & POLYGONMESH_CHANGED_VALUES)
	{
		// New normals or colours are emission data of a particle preview too.
		RefreshParticleSnapshot(this);
		CMapNode::MarkRenderDirty(1);
		PostUpdate(MAPNODE_NOTIFY_INTERNAL);
	}

	if ((w & POLYGONMESH_CHANGED_LAYOUT) || record.HasFaceWithFlags(DRAVIK_FACE_CHANGE_MATERIAL))
	{
		RefreshToolMaterialFlags();
		NotifyDocumentChanged(2);
		CMapNode::MarkRenderDirty(1);
	}
}

void CMapMesh::RefreshAfterMeshEdit(bool bDeferRayTrace)
{
	// A postponed build is one the update would make now: the world learns of it as it would of that one.
	if (bDeferRayTrace && m_Mesh.DeferProduct(CDravikPolyMesh::DEFERRED_RAYTRACE))
		InvalidateRayTraceEnvironment();
	else if (m_Mesh.UpdateRayTraceData())
		InvalidateRayTraceEnvironment();
	if (GetEditOverrideFlag() == 0)
	{
		MarkBoundsDirty(false);
		NotifyDocumentChanged(2);
		RecordChangedNode();
	}
	// A particle preview emitting from this mesh follows its new geometry.
	RefreshParticleSnapshot(this);
	CMapNode::MarkRenderDirty(1);
	// The document's change processing for the node: bounds, parents and ray tracing follow.
	PostUpdate(MAPNODE_NOTIFY_INTERNAL);
}
