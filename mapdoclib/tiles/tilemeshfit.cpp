// Fitting a placed tile to its face: the face frame, the side directions across soft edges, the uniform-thickness
// corner offsets and the per-corner deformation record.
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/tiles/maptile.h>
#include <mapdoclib/tiles/tilemeshclassify.h>
#include <mapdoclib/tiles/tilemeshface.h>
#include <mapdoclib/tiles/tilemeshfit.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vectorbasis.h>

#include <cmath>

namespace
{
// Face flags that hide a face from the fit's point of view (the tile-cover flag is not one of them).
constexpr int32 kFitHiddenFaceMask = 3;
constexpr int32 kEdgeHard = 1;
constexpr int32 kEdgeSoft = 2;
// The corner offset never goes further out than this.
constexpr float kMaxOffsetLength = 4.0f;

bool IsSoftEdge(const CDravikPolyMesh& mesh, const HalfEdgeHandle_t& h)
{
	return !mesh.IsOpenEdge(h) && (mesh.GetEdgeFlags(h) & kEdgeSoft) != 0;
}

Vector VertexPosition(const CDravikPolyMesh& mesh, const HalfEdgeHandle_t& h)
{
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	Vector p;
	mesh.GetHalfEdgeVertexPosition(h, identity, p);
	return p;
}

// The half-edge of a face other than the given one that ends at vertex v, or the invalid handle.
HalfEdgeHandle_t HalfEdgeToVertex(const CDravikPolyMesh& mesh, const FaceHandle_t& face, const VertexHandle_t& v)
{
	return mesh.FindFaceHalfEdgeToVertex(v, face);
}

// Direction from A (h's end) towards T (h2's end), reaching across a soft edge A-B to the far neighbour C of A.
Vector SideDirection(const CDravikPolyMesh& mesh, const FaceHandle_t& face, const HalfEdgeHandle_t& h,
	const HalfEdgeHandle_t& h2, bool* crossed)
{
	const Vector a = VertexPosition(mesh, h);
	const Vector t = VertexPosition(mesh, h2);
	HalfEdgeHandle_t n = mesh.GetHalfEdgeNext(h);
	// The edge A-B as a half-edge of this face: n itself (A to B), or h (B to A) when n leads to T.
	HalfEdgeHandle_t edge = n;
	if (n == h2)
	{
		n = mesh.GetPreviousHalfEdge(h);
		edge = h;
	}
	*crossed = false;
	if (IsSoftEdge(mesh, edge))
	{
		const FaceHandle_t other = mesh.GetFaceAcrossEdge(edge, face);
		if (mesh.GetTopology().IsFaceHandleValid(other))
		{
			const VertexHandle_t vA = mesh.GetHalfEdgeVertex(h);
			const VertexHandle_t vB = mesh.GetHalfEdgeVertex(n);
			const HalfEdgeHandle_t inA = HalfEdgeToVertex(mesh, other, vA);
			if (mesh.GetTopology().IsHalfEdgeValid(inA))
			{
				HalfEdgeHandle_t toC = mesh.GetHalfEdgeNext(inA);
				if (mesh.GetHalfEdgeVertex(toC) == vB)
					toC = mesh.GetPreviousHalfEdge(inA);
				*crossed = true;
				return NormalizedVector(t - VertexPosition(mesh, toC));
			}
		}
	}
	return NormalizedVector(t - a);
}

// The unit direction of the side from hi's vertex towards hj's vertex, blended with the face across it.
Vector EdgeDirection(const CDravikPolyMesh& mesh, const FaceHandle_t& face, const HalfEdgeHandle_t& hi,
	const HalfEdgeHandle_t& hj)
{
	bool c1 = false;
	const Vector d1 = SideDirection(mesh, face, hi, hj, &c1);
	const VertexHandle_t pi = mesh.GetHalfEdgeVertex(hi);
	const VertexHandle_t pj = mesh.GetHalfEdgeVertex(hj);
	const EdgeHandle_t edge = mesh.FindEdgeBetweenVertices(pi, pj);
	if (!mesh.GetTopology().IsHalfEdgeValid(edge))
		return d1;
	const FaceHandle_t other = mesh.GetFaceAcrossEdge(edge, face);
	if (!mesh.GetTopology().IsFaceHandleValid(other) || other == face)
		return d1;
	const HalfEdgeHandle_t oi = HalfEdgeToVertex(mesh, other, pi);
	const HalfEdgeHandle_t oj = HalfEdgeToVertex(mesh, other, pj);
	if (!mesh.GetTopology().IsHalfEdgeValid(oi) || !mesh.GetTopology().IsHalfEdgeValid(oj))
		return d1;
	bool c2 = false;
	const Vector d2 = SideDirection(mesh, other, oi, oj, &c2);
	if ((c1 && c2) || IsSoftEdge(mesh, edge))
		return NormalizedVector(d1 + d2);
	return c2 ? d2 : d1;
}

bool IsBreakEdge(const CDravikPolyMesh& mesh, const HalfEdgeHandle_t& h)
{
	return mesh.IsOpenEdge(h) || (mesh.GetEdgeFlags(h) & (kEdgeHard | kEdgeSoft)) == 0;
}

// The normal a face corner contributes to the offset: across its two sides, or the face normal when they are
// parallel.
Vector CornerContribution(const CDravikPolyMesh& mesh, const HalfEdgeHandle_t& g)
{
	const FaceHandle_t face = mesh.GetHalfEdgeFace(g);
	const Vector toNext = EdgeDirection(mesh, face, g, mesh.GetHalfEdgeNext(g));
	const Vector toPrev = EdgeDirection(mesh, face, g, mesh.GetPreviousHalfEdge(g));
	Vector n = NormalizedVector(CrossProduct(toNext, toPrev));
	if (n.LengthSqr() < 0.5f)
		mesh.ComputeFaceNormal(face, n);
	return n;
}

Vector VertexOffset(const CDravikPolyMesh& mesh, const HalfEdgeHandle_t& corner)
{
	// The run of faces around the vertex that holds the corner's face, bounded by breaks on both sides.
	CUtlVector<Vector> normals;
	normals.AddToTail(CornerContribution(mesh, corner));
	const int32 limit = mesh.GetHalfEdgeCount();
	// Forward: across the edge leaving the vertex in this face.
	HalfEdgeHandle_t g = corner;
	for (int32 step = 0; step < limit; ++step)
	{
		const HalfEdgeHandle_t out = mesh.GetHalfEdgeNext(g);
		if (IsBreakEdge(mesh, out))
			break;
		const HalfEdgeHandle_t next = mesh.GetHalfEdgeOpposite(out);
		if (next == corner || !mesh.GetTopology().IsFaceHandleValid(mesh.GetHalfEdgeFace(next)))
			break;
		g = next;
		normals.AddToTail(CornerContribution(mesh, g));
	}
	const HalfEdgeHandle_t forwardEnd = g;
	// Backward: across the edge arriving at the vertex, unless the forward walk came all the way round.
	g = corner;
	for (int32 step = 0; step < limit; ++step)
	{
		if (IsBreakEdge(mesh, g))
			break;
		const HalfEdgeHandle_t opposite = mesh.GetHalfEdgeOpposite(g);
		const HalfEdgeHandle_t prev = mesh.GetPreviousHalfEdge(opposite);
		if (prev == corner || prev == forwardEnd || !mesh.GetTopology().IsFaceHandleValid(mesh.GetHalfEdgeFace(prev)))
			break;
		g = prev;
		normals.AddToTail(CornerContribution(mesh, g));
	}
	return ComputeOffsetFromNormals(normals.Base(), normals.Count());
}

} // namespace

void ComputeTileFaceFrame(const TileMeshFaceQuad_t& quad, int32 rotation, matrix3x4_t* out)
{
	if (rotation < 0 || rotation > 3)
		rotation = 0;
	const int32 c0 = (quad.m_nStartCorner + rotation) & 3;
	const Vector x0 = NormalizedVector(quad.m_vCorners[(c0 + 1) & 3] - quad.m_vCorners[c0]);
	const Vector n = quad.m_vNormal;
	const Vector y = NormalizedVector(CrossProduct(n, x0));
	const Vector x = NormalizedVector(CrossProduct(y, n));
	MatrixFromAxesAndOrigin(quad.m_vCenter, x, y, n, *out);
}

Vector ComputeOffsetFromNormals(const Vector* normals, int32 count)
{
	if (!normals || count <= 0)
		return Vector(0.0f, 0.0f, 0.0f);
	Vector mins = normals[0];
	Vector maxs = normals[0];
	for (int32 i = 1; i < count; ++i)
	{
		for (int32 a = 0; a < 3; ++a)
		{
			mins[a] = std::fmin(mins[a], normals[i][a]);
			maxs[a] = std::fmax(maxs[a], normals[i][a]);
		}
	}
	Vector p = NormalizedVector((mins + maxs) * 0.5f) * kMaxOffsetLength;
	for (int32 i = 0; i < count; ++i)
	{
		const float length = normals[i].Length();
		const Vector unit = NormalizedVector(normals[i]);
		const float t0 = -length;
		const float t1 = DotProduct(p, unit) - length;
		if (std::fabs(t0 - t1) < 0.001f)
		{
			if (std::fabs(t0) < 0.001f)
				p = Vector(0.0f, 0.0f, 0.0f);
			continue;
		}
		const float t = -t0 / (t1 - t0);
		if (t >= 0.0f && t <= 1.0f)
			p *= t;
	}
	return p;
}

void FitTileToFace(CTileMeshFaceManager* manager, CTileMeshFace* face, const matrix3x4_t& nodeMatrix,
	const TileMeshFaceQuad_t& quad, float tileHeightScale, bool nodeVisible, bool showTiles, bool showTiles2D)
{
	if (!manager || !face || !manager->GetMesh())
		return;
	const CDravikPolyMesh& mesh = *manager->GetMesh();
	CMapTile* tile = face->GetTileNode();
	if (!tile)
		return;
	TileFaceCornerFrames record;
	const Vec2D<float> baseSize = tile->GetBaseSize();
	record.SetVector(Vector(baseSize.x, baseSize.y, 0.0f));
	record.SetFlag(face->IsMirrored());
	matrix3x4_t tileMatrix;
	tile->GetLocalMatrix(tileMatrix);
	matrix3x4_t tileToLocal;
	InvertAffineMatrix3x4(tileMatrix, tileToLocal);
	record.SetTransform(tileToLocal);

	int32 rotation = face->GetRotation();
	if (rotation < 0 || rotation > 3)
		rotation = 0;
	const int32 c0 = (quad.m_nStartCorner + rotation) & 3;
	matrix3x4_t faceFrame;
	ComputeTileFaceFrame(quad, rotation, &faceFrame);
	matrix3x4_t faceFrameInverse;
	InvertRigidMatrix3x4(faceFrame, faceFrameInverse);
	matrix3x4_t fitFrame;
	ConcatMatrices3x4(nodeMatrix, faceFrame, fitFrame);

	HalfEdgeHandle_t corners[4];
	Vector positions[4];
	for (int32 k = 0; k < 4; ++k)
	{
		corners[k] = quad.m_hCornerHalfEdges[(c0 + k) & 3];
		positions[k] = quad.m_vCorners[(c0 + k) & 3];
	}
	const FaceHandle_t faceHandle = face->GetFaceHandle();
	auto sideDirection = [&](int32 i, int32 j) { return EdgeDirection(mesh, faceHandle, corners[i], corners[j]); };
	Vector axisX[4];
	Vector axisY[4];
	axisX[0] = sideDirection(0, 1);
	axisY[0] = sideDirection(0, 3);
	axisX[1] = -sideDirection(1, 0);
	axisY[1] = sideDirection(1, 2);
	axisX[2] = -sideDirection(2, 3);
	axisY[2] = -sideDirection(2, 1);
	axisX[3] = sideDirection(3, 2);
	axisY[3] = -sideDirection(3, 0);
	const float sideLengths[4] = {baseSize.x, baseSize.y, baseSize.x, baseSize.y};
	for (int32 k = 0; k < 4; ++k)
	{
		const int32 next = (k + 1) & 3;
		const Vector offset = VertexOffset(mesh, corners[k]);
		Vector normal = NormalizedVector(CrossProduct(axisX[k], axisY[k]));
		if (normal.LengthSqr() < 0.5f)
			mesh.ComputeFaceNormal(faceHandle, normal);
		const Vector side = positions[next] - positions[k];
		const Vector e = NormalizedVector(side);
		const bool alongX = (k & 1) == 0;
		const Vector& axisK = alongX ? axisX[k] : axisY[k];
		const Vector& axisNext = alongX ? axisX[next] : axisY[next];
		const float f = std::fmax(0.5f,
			std::fmin(std::fabs(DotProduct(axisK, e)), std::fabs(DotProduct(axisNext, e))));
		const float scale = sideLengths[k] > 0.0f ? side.Length() / sideLengths[k] * f : 0.0f;

		record.SetCorner(k, Matrix3x4RotateVector(faceFrameInverse, axisX[k]),
			Matrix3x4RotateVector(faceFrameInverse, axisY[k]),
			Matrix3x4RotateVector(faceFrameInverse, offset * tileHeightScale),
			Matrix3x4RotateVector(faceFrameInverse, normal * tileHeightScale),
			Matrix3x4TransformPoint(faceFrameInverse, positions[k]), scale);
	}
	// Inside a document both the old and the new place of the tile's instances are reported as changed.
	CMapDoc* doc = manager->GetDocument();
	const BoundingBox_t before = face->GetTileInstances().GetBounds();
	face->SetFit(fitFrame, record);
	if (doc)
	{
		doc->RecordChangedBounds(before);
		doc->RecordChangedBounds(face->GetTileInstances().GetBounds());
	}

	const bool faceVisible = (mesh.GetFaceFlags(faceHandle) & kFitHiddenFaceMask) == 0;
	face->SetDisplayState(nodeVisible && faceVisible, showTiles, showTiles2D);
}
