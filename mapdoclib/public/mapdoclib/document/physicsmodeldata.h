// A model's physics as the document physics world reads it: the parts with their collision shapes, the rest
// transform of each part, the constraint count that makes a model an aggregate, the tables of collision attributes
// and surfaces the shapes index, and the bones its cloth follows. The physics system builds aggregates and cloth
// from the same record.
#pragma once

#include <mapdoclib/document/physicssystem.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

// What every shape of a part carries: indices into the data's tables, a name and flags.
struct PhysicsModelShapeInfo_t
{
	int32 m_nCollisionAttributeIndex = 0;
	int32 m_nSurfaceIndex = 0;
	CUtlString m_Name;
	uint32 m_nFlags = 0;
};

struct PhysicsModelSphere_t
{
	Vector m_vCenter{0.0f, 0.0f, 0.0f};
	float m_flRadius = 0.0f;
	PhysicsModelShapeInfo_t m_Info;
};

struct PhysicsModelCapsule_t
{
	Vector m_vStart{0.0f, 0.0f, 0.0f};
	Vector m_vEnd{0.0f, 0.0f, 0.0f};
	float m_flRadius = 0.0f;
	PhysicsModelShapeInfo_t m_Info;
};

// Hulls and meshes are the physics system's own; the model data holds them.
struct PhysicsModelHull_t
{
	HPhysicsHull m_hHull = nullptr;
	PhysicsModelShapeInfo_t m_Info;
};

struct PhysicsModelMesh_t
{
	HPhysicsMesh m_hMesh = nullptr;
	PhysicsModelShapeInfo_t m_Info;
};

struct PhysicsModelPart_t
{
	CUtlString m_Name;
	CUtlVector<PhysicsModelSphere_t> m_Spheres;
	CUtlVector<PhysicsModelCapsule_t> m_Capsules;
	CUtlVector<PhysicsModelHull_t> m_Hulls;
	CUtlVector<PhysicsModelMesh_t> m_Meshes;
};

struct PhysicsModelSurface_t
{
	uint32 m_Block[kPhysicsSurfaceBlockWords] = {};
};

struct PhysicsModelData_t
{
	CUtlVector<PhysicsModelPart_t> m_Parts;
	// Model-space rest placement of the parts; a model may carry one per part or none.
	CUtlVector<matrix3x4_t> m_RestTransforms;
	int32 m_nConstraintCount = 0;
	CUtlVector<PhysicsCollisionAttributes_t> m_CollisionAttributes;
	// Used for a shape whose attribute index lies outside the table.
	int32 m_nDefaultCollisionAttributes = 0;
	CUtlVector<PhysicsModelSurface_t> m_Surfaces;
	bool m_bHasCloth = false;
	// The bones the cloth's bone-following particles are attached to.
	CUtlVector<CUtlString> m_ClothBones;

	int GetPartCount() const { return m_Parts.Count(); }
	bool HasCloth() const { return m_bHasCloth; }
};
