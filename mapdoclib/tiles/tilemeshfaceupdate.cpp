// Dressing tile-mesh faces: the candidates that fit a face, filtered by alignment and size, one chosen by weight and
// placed through the face's tile instance set, fitted to the face; then the base faces that tiles cover are hidden.
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/tiles/maptile.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <mapdoclib/tiles/maptileset.h>
#include <mapdoclib/tiles/tilematching.h>
#include <mapdoclib/tiles/tilemeshclassify.h>
#include <mapdoclib/tiles/tilemeshface.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vectorbasis.h>
#include <meshutils/polygonmeshedit.h>

#include <cmath>

namespace
{
// The face flag that hides a mesh face.
constexpr int32 kHiddenFaceFlag = 4;

// Zero for an exact match and larger the further off the size is. The sum keeps the score above
// zero when just one side differs: a 64 by 64 tile on a 128 by 64 face scores 64 * 0 + 64 + 0 =
// 64.
float TileSizeScore(float w, float h, float faceWidth, float faceHeight)
{
	const float dw = std::fabs(w - faceWidth);
	const float dh = std::fabs(h - faceHeight);
	return dw * dh + dw + dh;
}

// Rotations 1 and 3 are quarter turns that exchange the sides, so a 64 by 128 tile at rotation 1
// measures 128 by 64.
void TileSizeForRotation(const CMapTile* tile, int32 rotation, float* w, float* h)
{
	const Vec2D<float> size = tile->GetBaseSize();
	const bool swapped = rotation == 1 || rotation == 3;
	*w = swapped ? size.y : size.x;
	*h = swapped ? size.x : size.y;
}

} // namespace

// Finds the side whose direction, from Corner(k) to Corner(k + 3), points most along the wanted
// axis in world space. Values 0 to 2 name a world axis, and 3 means towards the highest side of
// the face. With an identity matrix and corners (0,0), (1,0), (1,1), (0,1), axis 1 gives side 0
// and axis 0 gives side 3.
int32 ComputeAlignedSide(const TileMeshFaceQuad_t& quad, const matrix3x4_t& nodeMatrix, int32 alignToAxis)
{
	Vector axis(0.0f, 0.0f, 0.0f);
	if (alignToAxis >= 0 && alignToAxis <= 2)
		axis[alignToAxis] = 1.0f;
	else if (alignToAxis == 3)
	{
		Vector world[4];
		Vector centre(0.0f, 0.0f, 0.0f);
		for (int32 k = 0; k < 4; ++k)
		{
			world[k] = Matrix3x4TransformPoint(nodeMatrix, quad.m_vCorners[k]);
			centre += world[k] * 0.25f;
		}
		// Sides in the quad's own corner order, 3-0 first; a later side wins only when strictly higher.
		Vector best = (world[3] + world[0]) * 0.5f;
		for (int32 k = 0; k < 3; ++k)
		{
			const Vector middle = (world[k] + world[k + 1]) * 0.5f;
			if (middle.z > best.z)
				best = middle;
		}
		axis = NormalizedVector(best - centre);
	}
	int32 aligned = 0;
	float bestDot = 0.0f;
	for (int32 k = 0; k < 4; ++k)
	{
		const Vector local = NormalizedVector(quad.Corner(k + 3) - quad.Corner(k));
		const float dot = DotProduct(Matrix3x4RotateVector(nodeMatrix, local), axis);
		// Only a strictly larger positive value wins, so the first of equal sides is kept. If the
		// axis is zero, as for other values of alignToAxis, the result stays 0.
		if (dot > bestDot)
		{
			bestDot = dot;
			aligned = k;
		}
	}
	return aligned;
}

// Leaves candidates with concrete rotations only, which the size filter needs to know a tile's
// width and height. The list is walked from the back, so the result comes out in reverse order of
// the input.
void FilterCandidatesByAlignment(const TileMeshFaceQuad_t& quad, const matrix3x4_t& nodeMatrix,
	CUtlVector<TileCandidate_t>* candidates)
{
	CUtlVector<TileCandidate_t> kept;
	// One candidate with any rotation can turn into four entries, hence the factor.
	kept.EnsureCapacity(candidates->Count() * 4);
	for (int32 i = candidates->Count() - 1; i >= 0; --i)
	{
		const TileCandidate_t& candidate = candidates->Element(i);
		const int32 alignToAxis = candidate.m_pTile ? candidate.m_pTile->GetAlignToAxis() : -1;
		if (alignToAxis < 0)
		{
			if (candidate.m_nRotation == kTileRotationAny)
			{
				for (int32 r = 0; r < 4; ++r)
				{
					TileCandidate_t rotated = candidate;
					rotated.m_nRotation = r;
					kept.AddToTail(rotated);
				}
			}
			else
				kept.AddToTail(candidate);
			continue;
		}
		const int32 aligned = ComputeAlignedSide(quad, nodeMatrix, alignToAxis);
		// An aligned tile that may turn freely gets the one rotation that fits the axis; one with
		// a fixed rotation stays only if it already has that rotation.
		if (candidate.m_nRotation == kTileRotationAny)
		{
			TileCandidate_t rotated = candidate;
			rotated.m_nRotation = aligned;
			kept.AddToTail(rotated);
		}
		else if (candidate.m_nRotation == aligned)
			kept.AddToTail(candidate);
	}
	candidates->Swap(kept);
}

// Works in two passes: the first finds the lowest size score, the second applies each tile's
// limits and keeps at most one entry per tile.
void FilterCandidatesBySize(float faceWidth, float faceHeight, bool preferredMirror,
	const CUtlVector<TileCandidate_t>& candidates, CUtlVector<TileCandidate_t>* out)
{
	out->RemoveAll();
	float bestScore = 3.4028235e38f;
	for (const TileCandidate_t& candidate : candidates)
	{
		if (!candidate.m_pTile)
			continue;
		float w, h;
		TileSizeForRotation(candidate.m_pTile, candidate.m_nRotation, &w, &h);
		const float score = TileSizeScore(w, h, faceWidth, faceHeight);
		if (score < bestScore)
			bestScore = score;
	}
	for (const TileCandidate_t& candidate : candidates)
	{
		const CMapTile* tile = candidate.m_pTile;
		if (!tile)
			continue;
		float w, h;
		TileSizeForRotation(tile, candidate.m_nRotation, &w, &h);
		const float sx = faceWidth / w;
		const float sy = faceHeight / h;
		const float minScale = tile->GetMinScale();
		const float maxScale = tile->GetMaxScale();
		// A limit of zero or less means none, and 0.01 of slack absorbs small inaccuracies. With a
		// minimum of 1, a 64 wide tile on a 63.5 wide face has scale 0.992 and still passes.
		if (minScale > 0.0f && minScale - 0.01f > std::fmin(sx, sy))
			continue;
		if (maxScale > 0.0f && std::fmax(sx, sy) > maxScale + 0.01f)
			continue;
		// Tiles picked by size must score within 1 of the best: against a best score of 0, a tile
		// off by 0.5 on one side stays and one off by 2 goes.
		if (tile->GetPickBySize() && !(TileSizeScore(w, h, faceWidth, faceHeight) < bestScore + 1.0f))
			continue;
		int32 existing = -1;
		for (int32 i = 0; i < out->Count(); ++i)
		{
			if (out->Element(i).m_pTile == tile)
			{
				existing = i;
				break;
			}
		}
		if (existing < 0)
		{
			out->AddToTail(candidate);
			continue;
		}
		TileCandidate_t& entry = out->Element(existing);
		// Among entries of the same tile the preferred mirror state wins first, then the lower
		// rotation. With false preferred, an unmirrored entry at rotation 2 replaces a mirrored
		// one at rotation 0.
		const bool betterMirror = candidate.m_bMirrored == preferredMirror && entry.m_bMirrored != preferredMirror;
		const bool lowerRotation = candidate.m_bMirrored == entry.m_bMirrored && candidate.m_nRotation < entry.m_nRotation;
		if (betterMirror || lowerRotation)
			entry = candidate;
	}
}

void FindTileCandidatesForFace(CMapTileSet* tileSet, const CUtlVector<TilePropertyQuery_t>& query,
	const matrix3x4_t& nodeMatrix, const TileMeshFaceQuad_t& quad, CTileQueryCache* cache,
	CUtlVector<TileCandidate_t>* candidates, CUtlVector<TileCandidate_t>* sized)
{
	candidates->RemoveAll();
	sized->RemoveAll();
	// The cache must receive the list before the alignment filter changes it. That filter depends
	// on this face's quad and node matrix, whereas the cached answer is shared by faces with the
	// same query.
	if (!cache || !cache->LookupTileQuery(query.Base(), query.Count(), candidates))
	{
		tileSet->FindCandidatesForQueries(query.Base(), query.Count(), 0, candidates);
		if (cache)
			cache->AddTileQuery(query.Base(), query.Count(), *candidates);
	}
	FilterCandidatesByAlignment(quad, nodeMatrix, candidates);
	// Opposite sides are averaged, so a tapered face with sides of 100 and 60 counts as 80 wide.
	const float width = ((quad.Corner(1) - quad.Corner(0)).Length() + (quad.Corner(3) - quad.Corner(2)).Length()) * 0.5f;
	const float height = ((quad.Corner(0) - quad.Corner(3)).Length() + (quad.Corner(2) - quad.Corner(1)).Length()) * 0.5f;
	FilterCandidatesBySize(width, height, false, *candidates, sized);
}

// Gives each listed face a tile that answers its properties, or takes its tiles away when none
// fits. What is the same for all faces, such as the matrix, maps and paths, is fetched once before
// the loop.
void UpdateTileFaces(CTileMeshFaceManager* manager, CTileMeshFace* const* faces, int32 count, int32 pickMode,
	bool force)
{
	if (!manager || !faces || count <= 0 || !manager->GetMesh())
		return;
	CDravikPolyMesh& mesh = *manager->GetMesh();
	if (pickMode == kTileMeshPickRemove)
	{
		for (int32 i = 0; i < count; ++i)
			faces[i]->ResetTileInstances();
		// Base faces that were hidden under the removed tiles have to be shown again.
		UpdateBaseFaceVisibility(manager, faces, count);
		return;
	}

	matrix3x4_t nodeMatrix;
	manager->GetNodeMatrix(&nodeMatrix);
	const float heightScale = manager->GetTileHeightScale();
	const bool visible = manager->IsNodeVisible();
	const bool showTiles = GetEditorOptions().GetShowMeshTiles3D();
	const bool showTiles2D = GetEditorOptions().GetShowMeshTiles2D();
	CUtlVector<CMapTileObject*> maps;
	CUtlVector<CMapTileSet*> tileSets;
	manager->GetTileSetMaps(&maps, &tileSets);
	CUtlVector<MapNodeIdList_t> placements;
	manager->GetPlacementIdPaths(&placements);
	CUtlVector<CMapInstancePath> paths;
	manager->GetNodeInstancePaths(&paths);

	// Lists reused from face to face.
	CUtlVector<TilePropertyQuery_t> query;
	TileFaceConfiguration_t configuration;
	CUtlVector<TilePropertyQuery_t> configurationEntries;
	CUtlVector<TileCandidate_t> candidates;
	CUtlVector<TileCandidate_t> sized;
	for (int32 i = 0; i < count; ++i)
	{
		CTileMeshFace* face = faces[i];
		const int32 slot = face->GetTileSetMapIndex();
		// An index outside the slots leaves the face as it is, while a valid slot without a map or
		// tile set clears its tiles.
		if (!maps.IsValidIndex(slot))
			continue;
		CMapTileSet* tileSet = tileSets[slot];
		if (!maps[slot] || !tileSet)
		{
			face->ClearTileInstances();
			continue;
		}
		TileMeshFaceQuad_t quad;
		// Triangles and faces that give no quad cannot carry a tile, so any earlier one is
		// dropped.
		if (mesh.GetFaceVertexCount(face->GetFaceHandle()) < 4 || !ComputeFaceQuad(mesh, face->GetFaceHandle(), &quad))
		{
			face->ResetTileInstances();
			continue;
		}
		query.RemoveAll();
		configurationEntries.RemoveAll();
		face->CollectTileSetProperties(tileSet, &query, &configurationEntries);
		AddBuiltinPropertyQueries(tileSet, manager, face, quad, &query, &configurationEntries);

		FindTileCandidatesForFace(tileSet, query, nodeMatrix, quad, manager->GetTileSetMapSlot(slot).m_pQueryCache,
			&candidates, &sized);
		const TileCandidate_t chosen =
			ChooseTileByProbabilityAndId(sized.Base(), sized.Count(), pickMode, face->GetTileNodeId());
		if (!chosen.m_pTile)
		{
			face->ResetTileInstances();
			continue;
		}
		const int32 rotation = chosen.m_nRotation == kTileRotationAny ? 0 : chosen.m_nRotation;
		configuration.m_nRotation = rotation;
		configuration.m_bMirrored = chosen.m_bMirrored;
		configuration.m_Queries = configurationEntries;
		// The order from here on matters: instance data, material overrides and the fit all work
		// on the placed instances, so these must be up to date first.
		face->UpdateTileInstances(chosen.m_pTile->GetNodeID(), maps[slot], &configuration, force ? 1 : 0);
		face->SetRotationAndMirror(rotation, chosen.m_bMirrored);
		// New instances have not yet had what the document keeps per placement.
		manager->ApplyInstanceData(face, placements);
		manager->ApplyMaterialSet(face, tileSet, &paths);
		FitTileToFace(manager, face, nodeMatrix, quad, heightScale, visible, showTiles, showTiles2D);
	}
	// Runs after the loop so it sees the final tiles of each face, including those that were reset
	// or cleared.
	UpdateBaseFaceVisibility(manager, faces, count);
}

// Turns handles into records for UpdateTileFaces. A live face without a record gets one, and a
// dead handle loses its record, so callers may pass handles that have gone stale. Nothing happens
// while the manager is unbound.
void UpdateTileFacesByHandle(CTileMeshFaceManager* manager, const FaceHandle_t* faces, int32 count, int32 pickMode,
	bool force)
{
	if (!manager || !faces || count <= 0 || !manager->IsBound())
		return;
	CUtlVector<CTileMeshFace*> records;
	records.EnsureCapacity(count);
	for (int32 i = 0; i < count; ++i)
	{
		if (!manager->IsLiveFace(faces[i]))
		{
			manager->RemoveFaceRecord(faces[i]);
			continue;
		}
		records.AddToTail(manager->FindOrCreateFace(faces[i], manager->GetTileSetMapManager()));
	}
	UpdateTileFaces(manager, records.Base(), records.Count(), pickMode, force);
}

void UpdateAllTileFaces(CTileMeshFaceManager* manager, int32 pickMode)
{
	if (!manager || !manager->GetMesh())
		return;
	CDravikPolyMesh& mesh = *manager->GetMesh();
	CPolygonMeshEditRecord record("UpdateAllTileFaces", false, false);
	// One edit spans the whole pass, so the face flags changed along the way fall inside it. It is
	// ended only if it began here.
	const bool began = mesh.BeginEdit(&record);
	PolygonMeshHandleList_t faces;
	mesh.GetTopology().GetAllFaces(faces);
	UpdateTileFacesByHandle(manager, faces.Base(), faces.Count(), pickMode, false);
	if (began)
		mesh.EndEdit(&record);
}

// Hides the mesh face beneath a tile and shows it again once the tile is gone. Only faces whose
// flag has to change are collected, so a pass that changes nothing leaves the mesh untouched.
void UpdateBaseFaceVisibility(CTileMeshFaceManager* manager, CTileMeshFace* const* faces, int32 count)
{
	if (!manager || !manager->GetMesh())
		return;
	CDravikPolyMesh& mesh = *manager->GetMesh();
	// The lists grow past their usual size instead of dropping faces.
	CUtlVector<FaceHandle_t> hide;
	CUtlVector<FaceHandle_t> show;
	for (int32 i = 0; i < count; ++i)
	{
		const CTileMeshFace* face = faces[i];
		if (!manager->IsLiveFace(face->GetFaceHandle()))
			continue;
		bool covered = face->HasTileInstances();
		if (covered)
		{
			const CMapTile* tile = face->GetTileNode();
			// A tile can ask for its base face to stay visible; the face then counts as uncovered
			// although it has tiles.
			if (tile && tile->GetDisplayBaseFace())
				covered = false;
		}
		const bool hidden = (mesh.GetFaceFlags(face->GetFaceHandle()) & kHiddenFaceFlag) != 0;
		if (covered && !hidden)
			hide.AddToTail(face->GetFaceHandle());
		else if (!covered && hidden)
			show.AddToTail(face->GetFaceHandle());
	}
	if (hide.Count())
		SetFaceFlags(mesh, hide.Base(), hide.Count(), kHiddenFaceFlag, true);
	if (show.Count())
		SetFaceFlags(mesh, show.Base(), show.Count(), kHiddenFaceFlag, false);
}
