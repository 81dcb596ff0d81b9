// Baking a tile mesh into ordinary document content: the tiles placed on its faces become real nodes under a group,
// tinted by the mesh's colour and given the face's lightmap scale and the mesh's vis setting, and the mesh itself
// becomes a plain mesh node, without the faces its tiles cover when asked.
#include <mapdoclib/tiles/maptilemeshbake.h>

#include <datamodel/datamodel.h>
#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/tiles/maptilemesh.h>
#include <mapdoclib/tiles/tileinstanceset.h>
#include <mathlib/matrix3x4.h>

namespace
{
// The walk flags of the tint (skip worlds, skip instanced content, kind-of-class test).
constexpr int32 kTileBakeTintWalk = MAPNODE_FILTER_SKIP_WORLDS | MAPNODE_FILTER_SKIP_INSTANCED |
	MAPNODE_FILTER_KIND_OF_CLASS;

// The texture-coordinate set argument that stands for every set of the mesh.
constexpr int32 kTileBakeAllTexcoordSets = 3;

uint8 MultiplyChannel(uint8 own, uint8 by)
{
	return static_cast<uint8>(static_cast<int>(own * by / 255.0f + 0.5f));
}

void CollectBelow(CMapNode* root, const char* className, int32 flags, CUtlVector<CMapNode*>* out)
{
	root->CollectDescendants(out, className, flags, MAPNODE_ORDER_PARENT_FIRST);
}

PolygonMeshHandleList_t AllFaces(const CDravikPolyMesh& mesh)
{
	PolygonMeshHandleList_t faces;
	for (FaceHandle_t face = mesh.GetFirstFace(); mesh.GetTopology().IsFaceHandleValid(face); face = mesh.GetNextFace(face))
		faces.AddToTail(face);
	return faces;
}

// The face's lightmap scale-bias given to the realised meshes and entities below each per-instance node.
void ApplyLightmapScaleBias(const CUtlVector<CMapNode*>& instanceNodes, int32 value)
{
	for (CMapNode* node : instanceNodes)
	{
		CUtlVector<CMapNode*> meshes;
		CollectBelow(node, "CMapMesh", MAPNODE_FILTER_KIND_OF_CLASS, &meshes);
		for (CMapNode* meshNode : meshes)
		{
			auto* mesh = static_cast<CMapMesh*>(meshNode);
			mesh->SetLightmapScaleBias(AllFaces(mesh->GetMesh()), value);
		}
		CUtlVector<CMapNode*> entities;
		CollectBelow(node, "CMapEntity", MAPNODE_FILTER_KIND_OF_CLASS, &entities);
		for (CMapNode* entity : entities)
			static_cast<CMapGameDataNode*>(entity)->SetKeyValueInt("lightmapscalebias", value);
	}
}

} // namespace

void TintNodeTree(CMapNode* root, const Color& color)
{
	if (!root || (color.r() == 255 && color.g() == 255 && color.b() == 255 && color.a() == 255))
		return;
	CUtlVector<CMapNode*> nodes;
	CollectBelow(root, nullptr, kTileBakeTintWalk, &nodes);
	for (CMapNode* node : nodes)
	{
		Color own;
		node->GetRenderColor(&own);
		node->SetRenderColor(Color(MultiplyChannel(own.r(), color.r()), MultiplyChannel(own.g(), color.g()),
			MultiplyChannel(own.b(), color.b()), MultiplyChannel(own.a(), color.a())));
	}
}

void StripToTileBaseFaces(CMapNode* root)
{
	if (!root)
		return;
	CMapDoc* doc = root->GetMapDoc();
	CUtlVector<CMapNode*> meshes;
	CollectBelow(root, "CMapMesh", 0, &meshes);
	for (CMapNode* node : meshes)
	{
		auto* mesh = static_cast<CMapMesh*>(node);
		PolygonMeshHandleList_t tileBase, others;
		mesh->GetMesh().SplitFacesByTileBase(tileBase, others);
		if (others.Count())
			mesh->DeleteFaces(others);
		if (!tileBase.Count())
		{
			if (doc)
				doc->RemoveObject(mesh, MAPDOC_REMOVE_RECORD_UNDO);
			continue;
		}
		// The faces were kept in place, so their handles still name them.
		mesh->AssignMaterialToFaces(tileBase, kTileMeshBakeBaseMaterial);
		matrix3x4_t identity;
		SetIdentityMatrix3x4(identity);
		// Every texture-coordinate set the mesh carries is fitted anew, not only the first: a second set left as
		// it was would still map the material the faces had before.
		mesh->ComputeFaceTextureParameters(tileBase, kTileBakeAllTexcoordSets, identity, 1, 15);
		if (mesh->GetParent() != root)
			mesh->SetParent(root);
	}
	CUtlVector<CMapNode*> children;
	root->GetChildren(&children);
	for (CMapNode* child : children)
	{
		if (child && !child->AsEditableMesh() && doc)
			doc->RemoveObject(child, MAPDOC_REMOVE_RECORD_UNDO);
	}
}

CMapNode* BakeTileMeshFace(CMapTileMesh* tileMesh, CTileInstanceSet* tiles, CMapNode* group, int32 flags,
	CTileMeshFace* face)
{
	// A face without placed tiles has nothing to realise.
	if (!tiles || !tileMesh || !tiles->GetInstanceCount())
		return nullptr;
	CUtlVector<CMapNode*> instanceNodes;
	CMapNode* root = tiles->BakeIntoGroup(group, &instanceNodes);
	if ((flags & TILEMESH_BAKE_TILE_BASE_ONLY) && root)
		StripToTileBaseFaces(root);
	Color meshColor;
	tileMesh->GetRenderColor(&meshColor);
	TintNodeTree(root, meshColor);
	const FaceHandle_t faceHandle = tileMesh->GetRecordFaceHandle(face);
	PolygonMeshHandleList_t one;
	one.AddToTail(faceHandle);
	int value = 0;
	if (tileMesh->GetMesh().GetTopology().IsFaceHandleValid(faceHandle) &&
		tileMesh->GetMesh().GetCommonLightmapScaleBias(one, value, false))
		ApplyLightmapScaleBias(instanceNodes, value);
	if (tileMesh->GetVisExclude())
	{
		for (CMapNode* node : instanceNodes)
		{
			CUtlVector<CMapNode*> below;
			CollectBelow(node, nullptr, MAPNODE_FILTER_KIND_OF_CLASS, &below);
			for (CMapNode* n : below)
				n->SetVisPreviewExcluded(true);
		}
	}
	return root;
}

void BakeTileMesh(CMapTileMesh* tileMesh, CMapNode* group, CMapNode* parent, int32 flags)
{
	CMapDoc* doc = group && tileMesh ? group->GetMapDoc() : nullptr;
	if (!doc)
		return;
	CUtlVector<CTileInstanceSet*> tiles;
	CUtlVector<CTileMeshFace*> faces;
	tileMesh->GetFaceTiles(&tiles, &faces);
	if (tiles.Count())
	{
		doc->BeginInstanceTargetChangeBatch();
		for (int i = 0; i < tiles.Count(); ++i)
			BakeTileMeshFace(tileMesh, tiles[i], group, flags, i < faces.Count() ? faces[i] : nullptr);
		doc->EndInstanceTargetChangeBatch();
	}

	CMapMesh* baked = CreateMapMesh(doc->GetFileId(), "", __FILE__, __LINE__);
	if (!baked)
		return;
	baked->CopyFrom(tileMesh, 0);
	baked->SetCopiedFromNodeID(tileMesh->GetCopiedFromNodeID());
	if (flags & TILEMESH_BAKE_REMOVE_COVERED_FACES)
	{
		PolygonMeshHandleList_t covered;
		baked->GetFacesWithFlags(kTileMeshCoveredFaceFlag, covered);
		if (covered.Count())
			baked->DeleteFaces(covered);
	}
	if (baked->GetMesh().GetFaceCount() > 0)
	{
		doc->AddObject(baked, parent);
		if (CHistory* history = GetActiveHistory())
			history->MarkCreated(baked, 0);
		// The plain mesh takes the tile mesh's place in the stored selection sets and its hidden state too, or a
		// hidden tile mesh would come back shown and drop out of its visibility groups.
		CMapNode::CopySelectionSetsAndVisibility(tileMesh, baked);
	}
	else
		g_pDataModel->DestroyElement(baked->GetHandle());
}
