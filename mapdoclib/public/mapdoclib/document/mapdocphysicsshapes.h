// Collision shapes of mesh nodes for the document physics world: the tool-material rules, the shape material of a
// surface, group and interaction layers, the mesh's triangles split per shape material, and the hulls or meshes the
// physics system builds from them.
#pragma once

#include <mapdoclib/document/physicssystem.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CMapNode;
class CMapMesh;
class CMapInstancePath;
class CGameDataClass;
class CLatticeDeformer;
class CollisionNameFilter;
struct ResourceHandleRecord_t;

// Everything that distinguishes the collision of one shape.
struct PhysicsShapeMaterial_t
{
	PhysicsShapeMaterial_t();

	CUtlString m_SurfaceName;
	PhysicsCollisionAttributes_t m_Attributes;
	uint32 m_Surface[kPhysicsSurfaceBlockWords];

	bool operator==(const PhysicsShapeMaterial_t& other) const;
	uint32 Hash() const;
};

// Triangles of one shape material.
struct PhysicsShapeBuildItem_t
{
	PhysicsShapeMaterial_t m_Material;
	CUtlVector<float> m_Vertices; // three per vertex
	CUtlVector<int32> m_Indices;  // three per triangle
};

// One shape: exactly one of hull and mesh is set.
struct PhysicsShape_t
{
	PhysicsShapeMaterial_t m_Material;
	HPhysicsHull m_hHull = nullptr;
	HPhysicsMesh m_hMesh = nullptr;
};

// Result of the tool-material rules.
struct ToolMaterialCollision_t
{
	bool m_bSolid = true;
	CUtlString m_CollisionGroup;
	CUtlString m_InteractsAs;
	CUtlString m_InteractsWith;
	CUtlString m_InteractsExclude;
};

// Physics types of mesh nodes as the shape gathering reads them.
enum MapPhysicsShapeKind_t : int32
{
	MAP_PHYSICS_SHAPES_NONE = 0,
	MAP_PHYSICS_SHAPES_ONE_HULL = 2,
	MAP_PHYSICS_SHAPES_HULL_PER_PIECE = 3,
	MAP_PHYSICS_SHAPES_MESH = 4,
};

// World flag that treats collision as belonging to simulated objects.
inline constexpr int kPhysicsWorldSimulatedCollision = 8;

using MaterialResource_t = ResourceHandleRecord_t*;

void EvaluateToolMaterialCollision(MaterialResource_t material, ToolMaterialCollision_t& out);
void ApplyEntityClassCollision(const CGameDataClass* gameDataClass, int worldFlags, bool reset,
	PhysicsCollisionAttributes_t& attributes);
void FillShapeMaterial(CMapNode* node, int worldFlags, MaterialResource_t material, const char* surfaceOverride,
	const char* group, const char* interactsAs, const char* interactsWith, const char* interactsExclude,
	PhysicsShapeMaterial_t& out);
void DeduplicateShapeMaterials(const CUtlVector<PhysicsShapeMaterial_t>& in, CUtlVector<PhysicsShapeMaterial_t>& unique,
	CUtlVector<int>& indexOfInput);
void CollectMeshPhysicsBuildItems(CMapMesh* mesh, int worldFlags, const CMapInstancePath& path,
	CUtlVector<PhysicsShapeBuildItem_t>& out);
// Welds and simplifies an item's triangles within the squared error; small meshes and a non-positive error come back
// unchanged.
void SimplifyBuildItem(const PhysicsShapeBuildItem_t& item, float errorSquared, CUtlVector<float>& vertices,
	CUtlVector<int32>& indices);
void BuildHullsPerPiece(const CUtlVector<float>& vertices, const CUtlVector<int>& pieceOfVertex, int pieceCount,
	CUtlVector<HPhysicsHull>& hulls);
void GatherCollisionShapes(CMapNode* node, int worldFlags, const CMapInstancePath& path,
	const CLatticeDeformer* deformer, const CollisionNameFilter* nameFilter, CUtlVector<PhysicsShape_t>& out,
	bool* simplified);
