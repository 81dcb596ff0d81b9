// A scene system for tests: it keeps named worlds, answers the two standard descriptors, and keeps one record per
// scene object (how it was made, its world, its creation and initial flags, its bounds, the notices it got, and the
// flags, transform and layer it had at its last notice). RenderLayer drives the descriptors' draw-record and
// RenderObjects passes for one layer of a world with the render context the test gives (the display-less device's
// context records the draws). Its operations are serialised, so parallel updates may call it from several threads.
#pragma once

#include <toolrenderutils/scenesystem.h>
#include <toolrenderutils/textlayout.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rendertest
{
enum class SceneObjectOrigin_t
{
	Descriptor, // CreateSceneObject, or set up by a descriptor's CreateObject
	Mesh,
	DebugMesh,
	Text,
	Model,
	BoneAttached,
};

struct SceneObjectRecord_t
{
	CSceneObject* m_pObject = nullptr; // valid while m_bLive
	SceneObjectOrigin_t m_Origin = SceneObjectOrigin_t::Descriptor;
	ISceneObjectDesc* m_pDesc = nullptr;
	ISceneWorld* m_pWorld = nullptr;
	uint32 m_nCreationFlags = 0;
	uint64 m_nInitialFlags = 0;
	bool m_bLive = true;
	int m_nSetups = 0;
	int m_nCleanups = 0;
	bool m_bHasBounds = false;
	Vector m_vMins{0.0f, 0.0f, 0.0f};
	Vector m_vMaxs{0.0f, 0.0f, 0.0f};
	int m_nNeedsUpdate = 0;
	int m_nChanged = 0;
	int m_nFlagsChanged = 0;
	int m_nTransformChanged = 0;
	int m_nNeedsRefresh = 0;
	int m_nRenderDataRequests = 0;
	int m_nExtraRenderDataRequests = 0;
	int32 m_nObjectId = 0;
	// As at the last notice (and at deletion).
	uint64 m_nFlags = 0;
	uint64 m_nFlags2 = 0;
	matrix3x4_t m_Transform;
	uint32 m_nLayerToken = 0;
	std::vector<float> m_FlexWeights;
	int m_nBoneCount = 0;
	// Mesh objects.
	RenderBufferHandle_t m_hVertexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	RenderBufferHandle_t m_hIndexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	ResourceHandle_t m_hMaterial = nullptr;
	int m_nVertexCount = 0;
	int m_nIndexCount = 0;
	int m_nPrimitiveType = -1;
	std::string m_DescName;
	// Text objects of the scene system.
	TextSceneParams_t m_Text;
	std::string m_TextString;
	Vector m_vTextPosition{0.0f, 0.0f, 0.0f};
};

class CRecordingSceneWorld final : public ISceneWorld
{
public:
	CRecordingSceneWorld(class CRecordingSceneSystem& system, const char* name) : m_System(system), m_Name(name) {}
	const char* GetName() const override { return m_Name.c_str(); }
	void Release() override;
	bool IsReleased() const { return m_nReleases > 0; }
	int GetReleaseCount() const { return m_nReleases; }

private:
	CRecordingSceneSystem& m_System;
	std::string m_Name;
	int m_nReleases = 0;
};

class CRecordingSceneSystem final : public ISceneSystem
{
public:
	CRecordingSceneSystem();
	// Deletes every object still alive.
	~CRecordingSceneSystem();
	CRecordingSceneSystem(const CRecordingSceneSystem&) = delete;
	CRecordingSceneSystem& operator=(const CRecordingSceneSystem&) = delete;

	ISceneWorld* CreateSceneWorld(const char* name) override;
	ISceneObjectDesc* FindSceneObjectDesc(const char* name) override;
	CSceneObject* CreateSceneObject(ISceneObjectDesc* desc, uint32 creationFlags, uint64 initialFlags,
		ISceneWorld* world) override;
	CSceneObject* CreateMeshSceneObject(ISceneWorld* world, uint64 flags, const matrix3x4_t& transform,
		RenderBufferHandle_t vertexBuffer, RenderBufferHandle_t indexBuffer, ResourceHandle_t material,
		int vertexCount, int indexCount, const Vector& mins, const Vector& maxs, int primitiveType,
		const char* descName) override;
	CSceneObject* CreateDebugMeshSceneObject(ISceneWorld* world, uint32 layerToken, const void* debugMesh,
		uint64 flags) override;
	CSceneObject* CreateTextSceneObject(ISceneWorld* world, const TextSceneParams_t& params, const char* text,
		const Vector& position) override;
	void DeleteSceneObject(CSceneObject* object) override;
	void SetBounds(CSceneObject* object, const Vector& mins, const Vector& maxs) override;
	void GetBounds(CSceneObject* object, Vector& mins, Vector& maxs) override;
	void SetTransform(CSceneObject* object, const matrix3x4_t& transform) override;
	void SetupSceneObject(CSceneObject* object) override;
	void CleanupSceneObject(CSceneObject* object) override;
	void EnsureRenderData(CSceneObject* object) override;
	void EnsureExtraRenderData(CSceneObject* object) override;
	void NotifyNeedsUpdate(CSceneObject* object) override;
	void NotifyChanged(CSceneObject* object) override;
	void NotifyFlagsChanged(CSceneObject* object) override;
	void NotifyTransformChanged(CSceneObject* object) override;
	void NotifyNeedsRefresh(CSceneObject* object) override;
	void SetObjectId(CSceneObject* object, int32 id) override;
	void PrepareRenderContext(IRenderContext* context, int mode) override;
	uint8 GetObjectDrawByte(CSceneObject* object) override;
	int RegisterBoneAttachedObjects(ResourceHandle_t model) override;
	void UnregisterBoneAttachedObjects(ResourceHandle_t model) override;
	void ListBoneAttachedObjectIds(ResourceHandle_t model, int filter, CUtlVector<uint32>& out) override;
	CSceneObject* CreateBoneAttachedObject(ResourceHandle_t model, uint32 id) override;
	int GetBoneAttachedObjectBone(ResourceHandle_t model, uint32 id) override;
	bool GetBoneAttachedObjectBodyGroup(ResourceHandle_t model, uint32 id, int& bodyGroup, int& choice) override;
	void SetDrawNodeMaterials(CSceneObject* object, SceneObjectDrawNode_t* node, const ResourceHandle_t* materials,
		int count) override;
	void ApplyDrawNodeMaterialGroup(CSceneObject* object, SceneObjectDrawNode_t* node, uint32 groupToken) override;
	void SetDrawNodeTints(CSceneObject* object, SceneObjectDrawNode_t* node, const Vector* tints,
		int count) override;
	void HideDrawsWithMaterialAttribute(CSceneObject* object, uint32 attributeToken) override;
	void SetDrawNodeExtraVertexStreams(CSceneObject* object, SceneObjectDrawNode_t* node,
		const ModelVertexStreamBinding_t* streams, int count) override;

	// --- For tests ---------------------------------------------------------------------------------------------

	// A description the scene system answers by its name from now on (the caller keeps it alive), as a scene system
	// answers the descriptions of its own object kinds.
	void AddSceneObjectDesc(ISceneObjectDesc* desc);

	// Draws one layer of a world: every live object of the world on that layer with a descriptor gets a draw
	// record; then each descriptor draws its records. Objects with the hidden bit (60) are left out unless
	// includeHidden. Returns the number of records drawn.
	int RenderLayer(ISceneWorld* world, uint32 layerToken, IRenderContext* context, const SceneViewData_t& view,
		bool includeHidden = false);

	const std::vector<std::unique_ptr<CRecordingSceneWorld>>& GetWorlds() const { return m_Worlds; }
	CRecordingSceneWorld* FindWorld(const char* name) const;
	// Every object ever made, in creation order.
	const std::vector<std::unique_ptr<SceneObjectRecord_t>>& GetRecords() const { return m_Records; }
	// The record of a live object, or null.
	SceneObjectRecord_t* FindRecord(const CSceneObject* object) const;
	// The live mesh objects drawing the vertex buffer, in creation order.
	std::vector<const SceneObjectRecord_t*> FindLiveMeshes(RenderBufferHandle_t vertexBuffer) const;
	int CountLiveObjects(const ISceneWorld* world = nullptr) const;
	void SetObjectDrawByte(uint8 value) { m_nDrawByte = value; }
	int GetPrepareRenderContextCount() const { return m_nPrepareCount; }
	// Bone-attached objects answered for a model.
	struct BoneAttachedObject_t
	{
		uint32 m_nId = 0;
		int m_nBone = -1;
		int m_nBodyGroup = -1;
		int m_nChoice = -1;
	};
	void SetBoneAttachedObjects(ResourceHandle_t model, std::vector<BoneAttachedObject_t> objects);
	// Registrations of a model's bone-attached objects that were answered yes and not yet unregistered.
	int GetBoneAttachedRegistrations(ResourceHandle_t model) const;
	// Draw-node calls, as text lines ("materials 3", "group 0x...", "tints 2", "hide 0x...", "streams 1").
	const std::vector<std::string>& GetDrawNodeCalls() const { return m_DrawNodeCalls; }
	// Every extra-stream hand-over to a draw node, in call order, with copies of its records.
	struct DrawNodeStreams_t
	{
		const CSceneObject* m_pObject = nullptr;
		const SceneObjectDrawNode_t* m_pNode = nullptr;
		std::vector<ModelVertexStreamBinding_t> m_Streams;
	};
	const std::vector<DrawNodeStreams_t>& GetDrawNodeStreams() const { return m_DrawNodeStreams; }

	friend class CRecordingSceneWorld;

private:
	SceneObjectRecord_t& RecordFor(CSceneObject* object, SceneObjectOrigin_t origin);
	void Snapshot(SceneObjectRecord_t& record) const;
	void ReleaseWorld(CRecordingSceneWorld* world);

	class CPlainDesc;
	std::unique_ptr<CPlainDesc> m_pBaseDesc;
	std::unique_ptr<CPlainDesc> m_pAnimatableDesc;
	std::vector<ISceneObjectDesc*> m_AddedDescs;
	std::vector<std::unique_ptr<CRecordingSceneWorld>> m_Worlds;
	std::vector<std::unique_ptr<SceneObjectRecord_t>> m_Records;
	std::map<const CSceneObject*, SceneObjectRecord_t*> m_Live;
	std::map<ResourceHandle_t, std::vector<BoneAttachedObject_t>> m_BoneAttached;
	std::map<ResourceHandle_t, int> m_BoneAttachedRegistrations;
	std::vector<std::string> m_DrawNodeCalls;
	std::vector<DrawNodeStreams_t> m_DrawNodeStreams;
	uint8 m_nDrawByte = 0;
	int m_nPrepareCount = 0;
	// Bindings are updated by parallel jobs: every operation is serialised (re-entrant, as descriptors call back).
	mutable std::recursive_mutex m_Mutex;
};
} // namespace rendertest
