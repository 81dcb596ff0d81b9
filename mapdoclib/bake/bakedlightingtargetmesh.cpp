// Baked lighting of mesh nodes: one value per face vertex in record order, stored in the mesh's "PerVertexLighting"
// stream or in the per-instance streams of one placement.
#include <mapdoclib/bake/bakedlightingtargetkinds.h>

#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/transform/mapdeformer.h>
#include <mathlib/latticedeformcontext.h>
#include <mathlib/matrix3x4.h>

#include <vector>

namespace
{
constexpr int kLightingComponents = 4;

CMapMeshBase* MeshOf(const IBakedLightingOperations& kind, const CBakedLightingTarget& target)
{
	CMapNode* node = target.GetNode();
	return node && kind.IsTargetNode(node) ? dynamic_cast<CMapMeshBase*>(node) : nullptr;
}

// One lighting value per face-vertex record.
int32 GetLightingVertexCount(const CDravikPolyMesh& mesh)
{
	return mesh.GetFaceVertexData().GetElementCount();
}

// Per face-vertex record: the position of the vertex the record's corner stands on, and the record's normal (the
// corner's own normal when the mesh keeps none).
void CollectFaceVertexGeometry(const CDravikPolyMesh& mesh, CUtlVector<Vector>* positions, CUtlVector<Vector>* normals)
{
	const CPolygonMeshComponentData& data = mesh.GetFaceVertexData();
	const int32 count = data.GetElementCount();
	const Vector* storedNormals = data.GetStreamValues<Vector>(data.m_Table.GetStandardStream(PMSA_NORMAL));
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	positions->SetCount(count);
	if (normals)
		normals->SetCount(count);
	for (int32 i = 0; i < count; ++i)
	{
		const HalfEdgeHandle_t corner = data.m_Owners[i];
		Vector p(0.0f, 0.0f, 0.0f);
		if (corner.HasIndex())
			mesh.GetHalfEdgeVertexPosition(corner, identity, p);
		(*positions)[i] = p;
		if (!normals)
			continue;
		Vector n(0.0f, 0.0f, 0.0f);
		if (storedNormals)
			n = storedNormals[i];
		else if (corner.HasIndex())
			mesh.ComputeCornerNormal(corner, nullptr, &n);
		(*normals)[i] = n;
	}
}

// The face-vertex positions (and normals) placed by the node's matrix and bent by the deformer above it, then
// carried through the instance path.
void CollectPlacedGeometry(const CBakedLightingTarget& target, const CMapMeshBase& node, CUtlVector<Vector>* positions,
	CUtlVector<Vector>* normals)
{
	CollectFaceVertexGeometry(node.GetMesh(), positions, normals);
	matrix3x4_t local;
	target.GetTargetTransform(BAKED_LIGHTING_TRANSFORM_LOCAL, &local);
	// The lattice bends mesh space as the node's matrix places it, as when the mesh is drawn.
	const CLatticeDeformContext deform(GetActiveDeformerForNode(&node), local);
	for (int32 i = 0; i < positions->Count(); ++i)
	{
		const Vector p = (*positions)[i];
		const Vector bent = deform.IsEnabled() ? deform.DeformPoint(p) : p;
		(*positions)[i] = Matrix3x4TransformPoint(local, bent);
		if (normals)
		{
			const Vector n = deform.IsEnabled() ? deform.DeformNormal(p, (*normals)[i]) : (*normals)[i];
			(*normals)[i] = VectorRotate(n, local);
		}
	}
	target.TransformToInstanceSpace(positions, normals);
}
} // namespace

bool CBakedLightingTargetMesh::IsTargetNode(CMapNode* node) const
{
	// An overlay is a mesh node too, but its lighting follows its projected surface.
	return node && node->IsKindOfMapClass("CMapMesh") && !node->IsKindOfMapClass("CMapStaticOverlay");
}

void CBakedLightingTargetMesh::GetDescription(const CBakedLightingTarget& target, CUtlString* out) const
{
	if (!out || !MeshOf(*this, target))
		return;
	CUtlString ids;
	FormatBakedLightingIdPath(target.GetIdPath(), &ids);
	out->Format("Mesh %s", ids.Get());
}

int32 CBakedLightingTargetMesh::GetBakeType(const CBakedLightingTarget& target) const
{
	const CMapMeshBase* mesh = MeshOf(*this, target);
	return mesh && mesh->GetBakeLighting() && GameUsesBakedLightingPerVertex() ? BAKED_LIGHTING_PER_VERTEX
																			   : BAKED_LIGHTING_NO_BAKE;
}

void CBakedLightingTargetMesh::GetVertexPositions(const CBakedLightingTarget& target,
	CUtlVector<Vector>* positions) const
{
	const CMapMeshBase* mesh = MeshOf(*this, target);
	if (!mesh || !positions)
		return;
	CUtlVector<Vector> placed;
	CollectPlacedGeometry(target, *mesh, &placed, nullptr);
	positions->AddMultipleToTail(placed.Count(), placed.Base());
}

void CBakedLightingTargetMesh::GetVertexPositionsAndNormals(const CBakedLightingTarget& target,
	CUtlVector<Vector>* positions, CUtlVector<Vector>* normals) const
{
	const CMapMeshBase* mesh = MeshOf(*this, target);
	if (!mesh || !positions || !normals)
		return;
	CollectPlacedGeometry(target, *mesh, positions, normals);
}

bool CBakedLightingTargetMesh::SetBakedLighting(const CBakedLightingTarget& target, int32 count,
	const Vector4D* lighting, const Vector* /*vectors*/) const
{
	CMapMeshBase* node = MeshOf(*this, target);
	if (!node || !lighting)
		return false;
	CDravikPolyMesh& mesh = node->GetMesh();
	if (count != GetLightingVertexCount(mesh))
		return false;
	const PolygonMeshStreamId_t stream =
		mesh.AddExtraAttributeStream(nullptr, DRAVIK_EXTRA_ATTRIBUTE_PER_VERTEX_LIGHTING, false);
	// Nothing is stored without the stream, and the caller must not take the lighting as kept.
	if (stream == POLYGONMESH_INVALID_STREAM)
		return false;
	return mesh.SetFaceVertexStreamData(stream, count, lighting, kLightingComponents);
}

bool CBakedLightingTargetMesh::SetInstanceBakedLighting(const CBakedLightingTarget& target, int32 count,
	const Vector4D* lighting, const Vector* /*vectors*/, const Vector* /*secondVectors*/) const
{
	CMapMeshBase* node = MeshOf(*this, target);
	if (!node || !lighting || count != GetLightingVertexCount(node->GetMesh()))
		return false;
	const PolygonMeshStreamId_t stream =
		node->GetMesh().AddExtraAttributeStream(nullptr, DRAVIK_EXTRA_ATTRIBUTE_PER_VERTEX_LIGHTING, false);
	if (stream == POLYGONMESH_INVALID_STREAM)
		return false;
	CNodeInstanceRenderData* data = node->GetOrCreateInstanceData(target.GetInstancePath());
	if (!data)
		return false;
	data->SetVertexCount(count);
	return data->SetStreamData(stream, 1, &lighting[0].x, count * kLightingComponents, kLightingComponents);
}

void CBakedLightingTargetMesh::ClearBakedLighting(const CBakedLightingTarget& target) const
{
	CMapMeshBase* node = MeshOf(*this, target);
	if (!node)
		return;
	CDravikPolyMesh& mesh = node->GetMesh();
	const PolygonMeshStreamId_t stream = mesh.FindExtraAttributeStream(DRAVIK_EXTRA_ATTRIBUTE_PER_VERTEX_LIGHTING);
	if (stream == POLYGONMESH_INVALID_STREAM)
		return;
	CMapNodeIdPath idPath;
	target.BuildNodeIdPath(&idPath);
	if (CNodeInstanceRenderData* data = node->FindInstanceDataById(idPath))
		data->InvalidateStream(stream, 1);
	const int32 count = GetLightingVertexCount(mesh);
	const std::vector<Vector4D> zeros(size_t(count > 0 ? count : 0), Vector4D(0.0f, 0.0f, 0.0f, 0.0f));
	if (count > 0)
		mesh.SetFaceVertexStreamData(stream, count, zeros.data(), kLightingComponents);
}
