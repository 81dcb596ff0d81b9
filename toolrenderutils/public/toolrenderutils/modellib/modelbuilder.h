// Models made by the tools: the helpers that fill a render mesh with draw-call groups and draw calls (ranges,
// buffers, key hash, input layouts), and the model build record that collects render meshes, merges their
// skeletons into one, orders the bones and records per-mesh remapping tables before the mesh system turns it into a
// model. A record lives on the caller's stack for one model creation: constructed, filled, finalized once, handed
// to the mesh system, destroyed.
#pragma once

#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/rendermesh.h>

#include <plinth0/utlsymbol.h>

#include <utility>

class KeyValues3;

// Bone flags.
enum ModelBoneFlags_t : uint32
{
	MODEL_BONE_PHYSICS_PART = 0x8,
	MODEL_BONE_FROM_PHYSICS = 0x10,
	MODEL_BONE_ATTACHMENT = 0x20,
	MODEL_BONE_EXPLICIT = 0x40,
	MODEL_BONE_FROM_MESH = 0x80,
	MODEL_BONE_HITBOX = 0x100,
	// Bits 10-17: the LOD mask of each render mesh whose skeleton holds the bone, shifted left by 10.
	MODEL_BONE_LOD_SHIFT = 10,
	MODEL_BONE_LOD_MASK = 0x3FC00,
	MODEL_BONE_DEFORMED = 0x400000,
	// Flags that make a bone needed.
	MODEL_BONE_NEEDED_FLAGS = MODEL_BONE_FROM_PHYSICS | MODEL_BONE_ATTACHMENT | MODEL_BONE_HITBOX,
};

// --- Optional inputs (none in this system; handled when present) ---

struct ModelExplicitBone_t
{
	CUtlString m_Name;
	// Index of the parent record in the same list, -1 for none.
	int32 m_nParent = -1;
	uint32 m_nFlags = 0;
};
using ModelExplicitBoneList_t = CUtlVector<ModelExplicitBone_t>;

struct ModelPhysicsPart_t
{
	CUtlStringToken m_BoneToken;
	CUtlString m_BoneName;
	// -1 for none.
	int32 m_nParentPart = -1;
	matrix3x4_t m_ModelTransform;
};
struct ModelPhysicsJoint_t
{
	int32 m_nParentPart = -1;
	int32 m_nChildPart = -1;
};
struct ModelPhysicsBoneInput_t
{
	CUtlVector<ModelPhysicsPart_t> m_Parts;
	int32 m_nRigidPartCount = 0;
	CUtlVector<ModelPhysicsJoint_t> m_Joints;
};

// The skeleton of a build record: per-bone vectors of one count; parent indices are filled at the end.
class CSkeletonBuilder
{
public:
	CSkeletonBuilder();

	// Parent indices are 16-bit: a skeleton holds at most this many bones.
	static constexpr int32 kMaxBones = 32768;

	int32 GetBoneCount() const { return m_Names.Count(); }
	// The bone's index. A bone already present only gains flags, a larger radius and the needed mark. A new bone
	// past kMaxBones is left out (-1), with one "modellib" warning for the skeleton.
	int32 AddBone(CUtlStringToken token, CUtlStringToken parentToken, float radius, uint32 flags,
		const Vector& position, const Quaternion& rotation, float scale, const char* name);
	int32 LookupBone(CUtlStringToken token) const;
	// Merges a render mesh's skeleton (LOD mask lodMask).
	void AddMeshSkeleton(const MeshSkeleton_t* skeleton, uint8 lodMask);
	void AddExplicitBones(const ModelExplicitBoneList_t& bones);
	void AddPhysicsBones(const ModelPhysicsBoneInput_t& input, bool linkParents);
	void MarkPhysicsPartBones(const ModelPhysicsBoneInput_t& input, bool linkParents);
	void MarkAttachmentBones(const CRenderMesh& mesh);
	void MarkHitboxBones(const CRenderMesh& mesh);
	void MarkDeformationBones(const CRenderMesh& mesh);
	// Parent indices from the parent tokens (-1 when absent). A parent link that closes a cycle is cut: that bone
	// becomes a root (with a "modellib" warning).
	void ResolveParents();
	// The product of the local matrices from the topmost ancestor down to the bone.
	void GetBoneModelSpaceMatrix(matrix3x4_t& out, int32 bone) const;
	// Local matrix of a bone's stored transform (rotation columns scaled when the scale differs from 1).
	void GetBoneLocalMatrix(matrix3x4_t& out, int32 bone) const;

	CUtlHashMap<CUtlStringToken, uint16> m_BoneMap;
	CUtlVector<CUtlString> m_Names;
	// 0: no parent.
	CUtlVector<CUtlStringToken> m_ParentTokens;
	CUtlVector<int16> m_Parents;
	CUtlVector<float> m_BoundingRadii;
	CUtlVector<uint32> m_Flags;
	CUtlVector<Vector> m_Positions;
	CUtlVector<Quaternion> m_Rotations;
	CUtlVector<float> m_Scales;
	CUtlVector<uint8> m_NeededMarks;
	// Null: none.
	const char* m_pRootBoneName = nullptr;
	// Whether a bone was left out for want of room (warned once).
	bool m_bFull = false;
};

// Orders the bones of a skeleton: parents first, the root and needed bones ahead, then bones by the highest LOD
// that uses them.
class CBoneOrderBuilder
{
public:
	explicit CBoneOrderBuilder(CSkeletonBuilder& skeleton) : m_Skeleton(skeleton) {}

	void Apply();
	// Places every bone in index order after its unplaced ancestors.
	void Visit();
	void VisitBone(int32 bone);
	void OrderByLod();
	void RebuildBoneMap();

	// out[k] = in[order[k]]; the vector is left as it was (false) when an entry is not below its count.
	template <class T>
	static bool Permute(CUtlVector<T>& values, const CUtlVector<int32>& order)
	{
		for (const int32 from : order)
		{
			if (from < 0 || from >= values.Count())
				return false;
		}
		CUtlVector<T> permuted;
		permuted.EnsureCapacityExact(order.Count());
		for (const int32 from : order)
			permuted.AddToTail(values[from]);
		values = std::move(permuted);
		return true;
	}

	CSkeletonBuilder& m_Skeleton;
	// New position -> old index.
	CUtlVector<int32> m_NewOrder;
	// Old index -> new position, -2 while not placed.
	CUtlVector<int32> m_OldToNew;
	CUtlVector<uint8> m_Placed;
	uint32 m_nLodBitsSeen = 0;

private:
	void Place(int32 bone);
};

// Further model parts of a build record (ours): the polygon-mesh render data leaves them empty; tests and other
// model makers fill them.
struct ModelBuildExtras_t
{
	// Each material holds one reference of the record.
	CUtlVector<ModelMaterialGroup_t> m_MaterialGroups;
	CUtlVector<ModelBodyGroup_t> m_BodyGroups;
	// Owned until the model takes it.
	KeyValues3* m_pKeyValues = nullptr;
	CUtlVector<CUtlString> m_ModelStates;
};

class CModelBuilder
{
public:
	CModelBuilder();
	// Drops the references the record holds (render meshes, materials of its extras).
	~CModelBuilder();
	CModelBuilder(const CModelBuilder&) = delete;
	CModelBuilder& operator=(const CModelBuilder&) = delete;

	// --- Render-mesh content ---
	// Appends a group with default bounds (an empty box) to the mesh.
	static ModelDrawCallGroup_t* AddDrawCallGroup(CRenderMesh* mesh);
	static ModelDrawCall_t* AddDrawCall(ModelDrawCallGroup_t* group);
	static void SetDrawRange(ModelDrawCall_t* draw, int32 primitiveType, int32 firstVertex, int32 vertexCount,
		int32 firstIndex, int32 indexCount);
	static void AddVertexBuffer(ModelDrawCall_t* draw, RenderBufferHandle_t buffer, int32 value0, int32 value1);
	static void SetFormatFlags(ModelDrawCall_t* draw, uint16 flags);
	static void SetIndexBuffer(ModelDrawCall_t* draw, RenderBufferHandle_t buffer);
	// Takes one reference of the material (the old one is released).
	static void SetMaterial(ModelDrawCall_t* draw, ResourceHandle_t material);
	static void BuildInputLayouts(ModelDrawCall_t* draw);
	static void UpdateKeyHash(ModelDrawCall_t* draw);
	static uint32 ComputeKeyHash(const ModelDrawCall_t& draw);
	static uint16 VertexFormatFlagsToDrawFlags(const uint8 flags[4]);
	// Grows the list with empty slots up to index and stores buffer there, releasing a different previous one.
	static void SetRenderBufferSlot(CUtlLeanVector<RenderBufferHandle_t>& list, int32 index,
		RenderBufferHandle_t buffer);

	// --- The build record ---
	// Tells the mesh system, then takes a reference to the mesh with its masks.
	void AddRenderMesh(CRenderMesh* mesh, uint64 meshGroupMask, uint8 lodMask);
	void FinalizeSkeleton();
	void AddFlexControllerName(const MeshFlexController_t* flexController);
	void BuildMeshRemapTable(int32 meshIndex, const CRenderMesh& mesh, const CUtlVector<MeshFlexController_t>& flex);

	CUtlVector<CRenderMesh*> m_RenderMeshes;
	CUtlVector<uint64> m_MeshGroupMasks;
	CUtlVector<uint8> m_LodMasks;
	uint64 m_nDefaultMeshGroupMask = ~0ull;
	CSkeletonBuilder m_Skeleton;
	// Flex-controller index by symbol of its name.
	CUtlVector<int32> m_FlexControllerIndexBySymbol;
	CUtlSymbolTable m_FlexControllerNames;
	CUtlVector<const MeshFlexController_t*> m_FlexControllers;
	CUtlVector<CUtlVector<int16>> m_MeshRemapTables;
	// Optional inputs, not owned; null or empty in this system.
	const ModelPhysicsBoneInput_t* m_pPhysicsBones = nullptr;
	CUtlVector<const ModelExplicitBoneList_t*> m_ExplicitBoneLists;
	ModelBuildExtras_t m_Extras;
};
