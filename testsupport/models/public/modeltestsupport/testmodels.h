// Models for tests, made the way the tools make them: render meshes filled through the model builder's helpers,
// skeletons given as model-space bone transforms (stored as inverse bind matrices), a model build record finalized
// and turned into a model by the mesh system's model creation. Short descriptions cover the common cases.
#pragma once

#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/modelbuilder.h>
#include <toolrenderutils/modellib/rendermesh.h>

#include <memory>
#include <string>
#include <vector>

namespace modeltest
{
class CTestMaterials;

// A render mesh the caller holds one reference of; the holder releases it.
struct RenderMeshRef_t
{
	explicit RenderMeshRef_t(const char* name) : m_pMesh(new CRenderMesh("test")) { m_pMesh->m_Name = name; }
	~RenderMeshRef_t() { m_pMesh->Release(); }
	RenderMeshRef_t(const RenderMeshRef_t&) = delete;
	RenderMeshRef_t& operator=(const RenderMeshRef_t&) = delete;
	CRenderMesh* operator->() const { return m_pMesh; }
	CRenderMesh& operator*() const { return *m_pMesh; }
	CRenderMesh* Get() const { return m_pMesh; }

	CRenderMesh* m_pMesh;
};

// One bone of a mesh skeleton: its name, its parent's name (null for none), its model-space transform and radius.
struct TestBone_t
{
	const char* m_pName;
	const char* m_pParent;
	PoseTransform_t m_ModelSpace;
	float m_flRadius = 0.0f;
};
// The mesh's skeleton from model-space transforms: each bone stores the inverse of its transform's matrix.
void SetMeshSkeleton(CRenderMesh& mesh, const std::vector<TestBone_t>& bones);
// The 3x4 matrix of a transform (rotation columns scaled).
matrix3x4_t TransformMatrix(const PoseTransform_t& transform);

// A group with bounds and one draw call of vertexCount vertices and the material (one reference taken).
ModelDrawCall_t* AddTestDrawCall(CRenderMesh& mesh, int32 vertexCount, ResourceHandle_t material,
	const Vector& mins = Vector(0.0f, 0.0f, 0.0f), const Vector& maxs = Vector(0.0f, 0.0f, 0.0f));

// Finalizes the record's skeleton and makes the model of it (no mesh system needed).
std::unique_ptr<CModel> BuildTestModel(const char* name, CModelBuilder& record);

// --- Short descriptions ---

struct TestDrawCallDesc_t
{
	int32 m_nVertexCount = 0;
	std::string m_Material;
};

struct TestMeshDesc_t
{
	std::string m_Name;
	std::vector<TestDrawCallDesc_t> m_DrawCalls;
	Vector m_vMins{0.0f, 0.0f, 0.0f};
	Vector m_vMaxs{0.0f, 0.0f, 0.0f};
	uint8 m_nLodMask = 255;
	uint64 m_nMeshGroupMask = ~0ull;
	bool m_bPhysics = false;
};

struct TestMaterialGroupDesc_t
{
	std::string m_Name;
	// At the index of each material of group 0, the material that replaces it.
	std::vector<std::string> m_Materials;
};

struct TestModelDesc_t
{
	std::string m_Name;
	std::vector<TestMeshDesc_t> m_Meshes;
	// Group 0 first (normally the meshes' materials), then the groups that replace them.
	std::vector<TestMaterialGroupDesc_t> m_MaterialGroups;
	// Root bones of the first mesh's skeleton, in order (an empty mesh carries them when there is none).
	std::vector<std::string> m_Bones;
	// Attachments of the first mesh on the root transform (likewise).
	std::vector<std::string> m_Attachments;
	std::vector<std::string> m_ModelStates;
};

// The model of a description; material names are handles of materials.
std::unique_ptr<CModel> MakeTestModel(const TestModelDesc_t& desc, CTestMaterials& materials);

// Meshes given as lists of draw-call vertex counts with materials "materials/m<mesh>_<call>.zmat", meshes named
// "mesh<index>", every mesh bounded by (mins, maxs).
TestModelDesc_t DescribeMeshes(const char* name, const std::vector<std::vector<int>>& meshes, const Vector& mins,
	const Vector& maxs);
// The pool of the tests that keep models for a whole program (no services installed: material keys are 0 and
// the last release frees nothing).
CTestMaterials& SharedTestMaterials();
// Group 0 "default" of the meshes' materials in order of first use and a group that replaces some of them (pairs
// of from, to); the others keep their material.
void AddReplacingMaterialGroup(TestModelDesc_t& desc, const char* group,
	const std::vector<std::pair<std::string, std::string>>& replacements);
// --- Parts added to a model directly (tests of the model's readers) ---

// A new render mesh the model holds (255 LOD mask, every mesh-group bit).
CRenderMesh* AppendTestRenderMesh(CModel& model, const char* name, uint8 lodMask = 255);
// A root bone at the origin, in every per-bone vector and the bone map.
void AppendTestRootBone(CModel& model, const char* name);
// A draw call of the model to change in place.
ModelDrawCall_t* MutableDrawCall(CModel& model, int32 mesh, int32 drawCall);
// Material groups replaced by these; tokens and the index map (keys of group 0) follow.
void SetTestMaterialGroups(CModel& model, const std::vector<TestMaterialGroupDesc_t>& groups,
	CTestMaterials& materials);

// Group 0 named baseName holding the model's mesh materials, then one group per entry replacing some of them
// (pairs of from, to; the others keep theirs).
void SetReplacingMaterialGroups(CModel& model,
	const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>& groups,
	CTestMaterials& materials, const char* baseName = "default");
} // namespace modeltest
