// Bytes describe up to three render meshes (bones named from a small alphabet with parents and inverse bind
// matrices, attachments on those names, and triangle data records whose vertices name bones and weights and whose
// triangles name vertices, inside their lists or not), then three instances of the model: a host-posed one, one with
// a pose override and flex weights, and one whose pose parent is one of the others (or itself, or a cycle). Every
// query of the instances runs with input taken from the rest of the bytes: poses, flex weights, attachment and bone
// transforms, bounds, bone bounds, the posed-mesh hit test and triangle gathering; then each instance is drawn into a
// render context (with fuzzed draw parameters, bone-attached objects of fuzzed bones and body groups, and the skeleton
// and triangle overlays) and hit-tested rigidly or posed.
#include "../common/fuzzbytereader.h"

#include <meshsystem/toolmeshsystem.h>
#include <rendertestsupport/recordingscenesystem.h>
#include <rendertestsupport/testtoolview.h>

#include <toolrenderutils/hittestcontext.h>
#include <toolrenderutils/modellib/boneposeset.h>
#include <toolrenderutils/modellib/meshtriangledata.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/modelbuilder.h>
#include <toolrenderutils/modellib/modelraytracedata.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/toolmodelinstance/basetoolsmodelinstance.h>
#include <toolrenderutils/toolmodelinstance/modeldrawparams.h>
#include <toolrenderutils/toolmodelinstance/namedweightmap.h>
#include <toolrenderutils/toolmodelinstance/triangledatagathering.h>
#include <toolrenderutils/toolservices.h>

#include <plinth0/logging.h>

#include <cstring>
#include <vector>

// The one model resource of an input.
struct ToolResource_t
{
	// Set once the input's model exists and cleared before that model is released, because the
	// owner of this record is static and outlasts it.
	const CModel* m_pModel = nullptr;
	// A plain count: reaching zero frees nothing.
	int32 m_nRefs = 0;
};

namespace
{
class CReader : public CFuzzByteReader
{
public:
	using CFuzzByteReader::CFuzzByteReader;
	PoseTransform_t Transform() { return PoseTransform_t(Point(), Float(), Quaternion(Float(), Float(), Float(), Float())); }
};

// Bones, parents, attachments and queries all draw from this short list, so names often match,
// repeat or miss. "head" and "HEAD" differ only in case, and the empty name is a choice too.
const char* const kNames[] = {"", "root", "spine", "head", "eyeball_l", "eyeball_r", "HEAD", "eye_target", "jaw"};
constexpr int kNameCount = int(sizeof(kNames) / sizeof(kNames[0]));

// The result of Small is used as an index unchecked, so it has to stay below the count passed in.
const char* Name(CReader& in)
{
	return kNames[in.Small(kNameCount)];
}

// Answers every lookup with the same record, whatever the name, and reports it as loaded, so an
// instance gets its model without waiting.
class CFuzzResources final : public IToolResourceSystem
{
public:
	ToolResourceHandle_t FindResource(const char*, bool) override { return &m_Model; }
	ToolResourceHandle_t LoadResourceStrong(const char*, const char*) override { return &m_Model; }
	int32 GetStatus(ToolResourceHandle_t) override { return TOOL_RESOURCE_STATUS_LOADED; }
	uint32 GetFlags(ToolResourceHandle_t) override { return 0; }
	const char* GetName(ToolResourceHandle_t) override { return "models/fuzz.zmdl"; }
	const void* GetData(ToolResourceHandle_t handle) override { return handle->m_pModel; }
	const void* GetRecord(ToolResourceHandle_t handle) override { return handle; }
	void AddRef(ToolResourceHandle_t handle) override { ++handle->m_nRefs; }
	void Release(ToolResourceHandle_t handle) override { --handle->m_nRefs; }
	int32 GetRefCount(ToolResourceHandle_t handle) override { return handle->m_nRefs; }
	void BeginLoadingScope(const char*) override {}
	void EndLoadingScope() override {}
	void RegisterListener(IToolsResourceListener*) override {}
	void UnregisterListener(IToolsResourceListener*) override {}
	void NotifyResourcesChanged(const ToolResourceChange_t*, int32) override {}

	ToolResource_t m_Model;
};

// Answers the base class's virtual questions from public fields, so the fuzzer can change any
// answer between calls, and opens a few inherited members to it.
class CFuzzInstance final : public CBaseToolsModelInstance
{
public:
	CBaseToolsModelInstance* GetPoseParent() override { return m_pParent; }
	bool InheritFlexFromParent() override { return m_bInherit; }
	const CBonePoseSet* GetHostPose() override { return &m_HostPose; }
	// The serial comes from the pose's contents, so it follows a changed bone without a counter
	// that someone must remember to raise.
	int32 GetHostPoseSerial() override { return int32(m_HostPose.ComputeChecksum()); }
	void GetRelativeTransform(bool, matrix3x4_t& out) override { out = m_Relative; }
	bool ShowSkeleton() override { return m_bShowSkeleton; }
	bool ShowTriangles() override { return m_bShowTriangles; }
	int32 GetShadowMode(CToolRenderContext*, const ModelDrawParams_t*, CSceneObject*) override { return m_nShadowMode; }
	float GetFadeMaxDistance() override { return m_flFadeMax; }
	void GetWorldTransform(matrix3x4_t& out) override { out = m_Relative; }
	void AddAttachedInstance(CBaseToolsModelInstance* attached) { m_AttachedInstances.AddToTail(attached); }
	void ClearAttachedInstances() { m_AttachedInstances.RemoveAll(); }
	void SetLodLevelValue(int32 level) { m_nLodLevel = level; }
	// Marks pose and flex stale by hand, so the next round does not simply take over what the last
	// one computed.
	void MarkDirty()
	{
		m_bPoseDirty = true;
		m_bFlexDirty = true;
	}

	// Not owned. It may point to the instance itself or close a cycle, so code that follows
	// parents cannot count on reaching null.
	CBaseToolsModelInstance* m_pParent = nullptr;
	bool m_bInherit = false;
	bool m_bShowSkeleton = false;
	bool m_bShowTriangles = false;
	int32 m_nShadowMode = 0;
	float m_flFadeMax = -1.0f;
	CBonePoseSet m_HostPose;
	// Serves as both the relative and the world transform. The entry point sets it to identity
	// before Init.
	matrix3x4_t m_Relative;
};

// Fills one mesh from the input. Counts are kept small while indices are left unbounded, and the
// two box corners are read independently, so the minimum may exceed the maximum.
void FillMesh(CRenderMesh& mesh, CReader& in)
{
	mesh.m_vMins = in.Point();
	mesh.m_vMaxs = in.Point();
	mesh.m_nBonesPerVertex = in.Byte() & 1 ? 8 : 4;
	const int bones = in.Small(8);
	for (int b = 0; b < bones; ++b)
	{
		MeshBone_t& bone = mesh.m_Skeleton.m_Bones[mesh.m_Skeleton.m_Bones.AddToTail()];
		bone.m_Name = Name(in);
		// One value in three gives no parent. Otherwise the name may be the bone's own, empty, or
		// absent from the mesh.
		bone.m_ParentName = in.Small(3) ? Name(in) : nullptr;
		for (int r = 0; r < 3; ++r)
		{
			// An odd byte takes a fuzzed number for the cell and an even one keeps the identity's
			// value, so even bytes throughout give the identity with no offset.
			for (int c = 0; c < 4; ++c)
				bone.m_InvBindPose[r][c] = in.Byte() & 1 ? in.Float() : (r == c ? 1.0f : 0.0f);
		}
		bone.m_flBoundingRadius = in.Float();
		// Tokens run parallel to the bones: entry i is the token of bone i's name.
		mesh.m_Skeleton.m_NameTokens.AddToTail(CUtlStringToken(bone.m_Name.Get()));
	}
	for (int a = in.Small(3); a > 0; --a)
	{
		MeshAttachment_t& attachment = mesh.m_Attachments[mesh.m_Attachments.AddToTail()];
		attachment.m_Name = Name(in);
		attachment.m_nInfluenceCount = in.Small(5);
		attachment.m_bIgnoreRotation = in.Byte() & 1;
		// Every influence slot is filled, including those beyond the count of 0 to 4, so a reader
		// that ignores the count meets fuzzed data.
		for (MeshAttachmentInfluence_t& influence : attachment.m_Influences)
		{
			influence.m_BoneToken = CUtlStringToken(Name(in));
			influence.m_vOffset = in.Point();
			influence.m_Rotation = Quaternion(in.Float(), in.Float(), in.Float(), in.Float());
			influence.m_flWeight = in.Float();
		}
	}
	for (int f = in.Small(3); f > 0; --f)
		mesh.m_FlexControllers.AddToTail(MeshFlexController_t{CUtlString(Name(in))});
	for (int r = in.Small(3); r > 0; --r)
	{
		CUtlVector<MeshTriangleVertex_t> vertices;
		for (int v = in.Small(9); v > 0; --v)
		{
			MeshTriangleVertex_t& vertex = vertices[vertices.AddToTail()];
			vertex.m_vPosition = in.Point();
			vertex.m_vNormal = in.Point();
			for (int k = 0; k < 8; ++k)
			{
				// Gives -8 to 247 while a mesh has at most seven bones, so both negative and too
				// large indices occur. All eight slots are filled even when the mesh uses four per
				// vertex.
				vertex.m_nBoneIndices[k] = int32(in.Byte()) - 8;
				vertex.m_flBoneWeights[k] = in.Float();
			}
		}
		CUtlVector<int32> indices, weld;
		// Always whole triangles, 0 to 12 indices. Each is -4 to 251 against at most eight
		// vertices.
		for (int i = 3 * in.Small(5); i > 0; --i)
			indices.AddToTail(int32(in.Byte()) - 4);
		int32 welded = 0;
		// The weld list is either empty or has one entry per vertex. Its values, -2 to 253, need
		// not lie below the welded count of 0 to 9.
		if (in.Byte() & 1)
		{
			welded = in.Small(10);
			for (int v = 0; v < vertices.Count(); ++v)
				weld.AddToTail(int32(in.Byte()) - 2);
		}
		auto* storage = new CMeshTriangleDataStorage;
		storage->Set(vertices, indices, weld, welded, nullptr);
		mesh.m_TriangleData.AddToTail(storage);
		// Each triangle record gets a draw call in a group of its own, so the two stay one to one.
		CModelBuilder::AddDrawCall(CModelBuilder::AddDrawCallGroup(&mesh));
	}
}

// Runs for each instance in both rounds, six times per input, and all runs read on from the same
// reader, so a change in what one query consumes shifts the input of everything after it.
void Query(CFuzzInstance& instance, const CModel& model, CReader& in)
{
	int32 count = 0;
	instance.GetPoseTransforms(in.Byte() & 1, &count);
	instance.GetFlexWeights(&count);
	for (int a = 0; a < 4; ++a)
	{
		PoseTransform_t out;
		// Asks for attachments -2 to 253, where three meshes of two attachments bring at most six.
		instance.GetAttachmentTransform(int32(in.Byte()) - 2, out);
		CUtlString error;
		instance.GetBoneOrAttachmentTransform(in.Transform(), false, Name(in), out, &error);
	}
	CNamedWeightMap weights;
	instance.FillFlexWeightMap(weights);
	CBonePoseSet set;
	instance.FillBonePoseSet(in.Byte() & 1, set);

	matrix3x4_t world;
	QuaternionOriginScaleToMatrix(Quaternion(in.Float(), in.Float(), in.Float(), in.Float()), in.Point(), in.Float(),
		world);
	Vector mins = in.Point(), maxs = in.Point();
	instance.ComputeBounds(world, mins, maxs);
	Vector modelBox[2], placedBox[2], rootOffset;
	instance.ComputeBoneBounds(world, modelBox, placedBox, rootOffset);

	// The posed-mesh hit test of the model library with the instance's current pose.
	const PoseTransform_t* pose = instance.GetPoseTransforms(true, &count);
	CHitTestContext pick(in.Point(), in.Point(), in.Byte());
	// The hit test is given no pose length, so the pose is passed only when it has one transform
	// for each model bone. A pose override of another length gives null here.
	for (int32 m = 0; m < model.GetRenderMeshCount(); ++m)
		HitTestPosedMesh(model, pick, nullptr, world, model.m_RenderMeshes[m], m, count == model.GetBoneCount() ? pose : nullptr,
			nullptr);

	// Drawing with fuzzed parameters and overlays, then the instance's own hit test.
	{
		// The drawing keeps to this block and is declared after the host it points to, so it is
		// destroyed first.
		rendertest::CTestRenderHost host;
		host.m_bPicking = in.Byte() & 1;
		rendertest::CTestDrawing drawing(&host, in.Byte() & 1 ? TOOL_SCENE_VIEW_MAIN : TOOL_SCENE_VIEW_SCREEN_SPACE);
		instance.m_bShowSkeleton = in.Byte() & 1;
		instance.m_bShowTriangles = in.Byte() & 1;
		instance.m_nShadowMode = int32(in.Byte()) - 2;
		instance.m_flFadeMax = in.Float();
		ModelDrawParams_t params;
		if (in.Byte() & 1)
			params.m_vTint[0] = in.Float();
		params.m_nLod = int32(in.Byte()) - 2;
		params.m_nShadowMode = int32(in.Byte()) - 2;
		params.m_flFadeMinDistance = in.Float();
		params.m_flEmissiveFactor = in.Float();
		params.m_bWithBoneAttachedObjects = in.Byte() & 1;
		// The parameters hold only a pointer to this array, so it has to stay in scope until
		// Render returns.
		const uint8 color[4] = {in.Byte(), in.Byte(), in.Byte(), in.Byte()};
		if (in.Byte() & 1)
			params.m_pColor = color;
		instance.Render(&drawing.Context(), params);
		CHitTestContext own(in.Point(), in.Point(), in.Byte());
		instance.HitTest(own, nullptr, world, nullptr);
		instance.PushSceneObjectState();
	}

	// Set directly, past any checks on the draw parameters, so gathering meets levels from -2 to
	// 253.
	instance.SetLodLevelValue(int32(in.Byte()) - 2);
	CUtlVector<Vector> positions, normals;
	CUtlVector<TriangleVertexAttributes_t> attributes;
	CUtlVector<const MeshMaterialDescription_t*> materials;
	instance.GatherInstanceTriangles(in.Point(), in.Point(), in.Byte(), world, nullptr, &positions, &normals,
		&attributes, &materials);
	// This list starts empty, but the positions still go in as the previous gathering left them.
	CUtlVector<int32> indices;
	GatherTriangleDataGeometry(&model, in.Byte(), world, nullptr, &indices, &positions, &normals);
	// Whatever indices the records held, each one handed out must name a gathered position. An
	// index of 251 from an eight-vertex record, for example, must not come through unless that
	// many positions exist.
	for (int32 index : indices)
	{
		if (index < 0 || index >= positions.Count())
			__builtin_trap();
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > 4096)
		return 0;
	static const bool s_bQuiet = [] {
		LoggingSystem_PushLoggingState(false, true);
		return true;
	}();
	(void)s_bQuiet;
	// These two outlive the input, so anything they hold that belongs to it is cleared or released
	// at the end.
	static CToolMeshSystem s_MeshSystem;
	static CFuzzResources s_Resources;
	SetMeshSystem(&s_MeshSystem);
	SetToolResourceSystem(&s_Resources);

	CReader in(data, size);
	CModelBuilder record;
	std::vector<CRenderMesh*> meshes;
	for (int m = 1 + in.Small(3); m > 0; --m)
	{
		// The vector keeps a pointer to each mesh for the Release at the end, which comes after
		// the model using the mesh is gone.
		auto* mesh = new CRenderMesh("fuzz");
		FillMesh(*mesh, in);
		record.AddRenderMesh(mesh, in.Byte() & 1 ? ~0ull : uint64(in.Byte()), in.Byte());
		meshes.push_back(mesh);
	}
	// Comes after the last mesh is added and before the model is made from the record.
	record.FinalizeSkeleton();
	// The mesh system makes the model, so that it has a handle for scene objects and ray-trace data.
	ResourceHandle_t handle = s_MeshSystem.CreateModel(nullptr, "models/fuzz.zmdl", 1, record);
	auto* model = const_cast<CModel*>(s_MeshSystem.GetModel(handle));
	s_Resources.m_Model.m_pModel = model;
	rendertest::CRecordingSceneSystem scene;
	SetSceneSystem(&scene);
	// Only the address matters here. It lies on this call's stack, so the model's pointer is reset
	// before the model is released.
	const int extra = 0;
	if (in.Byte() & 1)
		model->m_pExtraData = &extra;
	std::vector<rendertest::CRecordingSceneSystem::BoneAttachedObject_t> attached(in.Small(4));
	for (auto& object : attached)
		object = {uint32(in.Byte()), int(in.Byte()) - 2, int(in.Byte()) - 2, int(in.Byte()) - 2};
	scene.SetBoneAttachedObjects(handle, attached);
	{
		// The inner scope ends the instances while the model, the scene system and the resource
		// record are all still in place.
		CFuzzInstance instances[3];
		for (CFuzzInstance& instance : instances)
		{
			SetIdentityMatrix3x4(instance.m_Relative);
			instance.Init(in.Byte() & 1 ? TOOL_MODEL_INSTANCE_HOST_POSE | (in.Byte() & 0x1004) : in.Byte() & 0x1004, "");
			instance.SetModel(&s_Resources.m_Model);
			for (int b = in.Small(4); b > 0; --b)
				instance.m_HostPose.Set(Name(in), in.Transform());
		}
		// Between 0 and 7 transforms, chosen without regard to the model's bone count, so the
		// override may be empty, short or long.
		std::vector<PoseTransform_t> pose(in.Small(8));
		for (PoseTransform_t& transform : pose)
			transform = in.Transform();
		instances[1].SetPoseOverride(pose.data(), int32(pose.size()));
		std::vector<float> flex(in.Small(5));
		for (float& weight : flex)
			weight = in.Float();
		instances[1].SetFlexOverride(flex.data(), int32(flex.size()));
		// Pose parents: any of the three or none, so chains, self-parents and cycles all occur.
		for (CFuzzInstance& instance : instances)
		{
			// A value of 3 means no parent. Instance 0 with value 0 is its own parent, and 0
			// naming 1 while 1 names 0 makes a cycle.
			const int32 parent = in.Small(4);
			instance.m_pParent = parent < 3 ? &instances[parent] : nullptr;
			instance.m_bInherit = in.Byte() & 1;
		}
		instances[0].AddAttachedInstance(&instances[2]);
		for (int round = 0; round < 2; ++round)
		{
			// Each instance is updated and queried before the next is updated, so a child may ask
			// a parent that has not yet had its update this round.
			for (CFuzzInstance& instance : instances)
			{
				instance.Update(in.Float(), in.Byte() & 1, in.Small(3), nullptr, nullptr, 0);
				Query(instance, *model, in);
				instance.MarkDirty();
			}
			instances[0].Rebuild(true);
		}
		// Array elements are destroyed last to first, so instance 2 goes before instance 0, which
		// would otherwise still hold a pointer to it.
		instances[0].ClearAttachedInstances();
	}
	// Pointers to this call's objects are dropped before the model is released and the recording
	// scene goes out of scope.
	s_Resources.m_Model.m_pModel = nullptr;
	model->m_pExtraData = nullptr;
	SetSceneSystem(nullptr);
	s_MeshSystem.ReleaseModel(handle);
	for (CRenderMesh* mesh : meshes)
		mesh->Release();
	return 0;
}
