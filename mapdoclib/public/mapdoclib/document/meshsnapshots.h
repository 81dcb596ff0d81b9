// Snapshots of the model meshes that vertex paint was made on: per draw call the positions, normals, first texture
// coordinates, material and a hash of the vertex data, kept in the map file under the root element's
// "m_ReferencedMeshSnapshots" so the paint stays usable when a model changes. Model helpers register as users.
#pragma once

#include <datamodel/dmelement.h>
#include <mathlib/vector.h>
#include <plinth0/utlstring.h>
#include <toolutils2/tooleventdispatcher.h>

class CBaseHelper;

// One vertex as the mesh system hands it out: 168 bytes, position at 0, normal at 12, first texture coordinate
// at 40.
struct MeshSystemVertex_t
{
	Vector m_vPosition;
	Vector m_vNormal;
	float m_Tangent[4];
	Vector2D m_vTexcoord0;
	float m_Rest[30];
};
static_assert(sizeof(MeshSystemVertex_t) == 168, "mesh system vertex records are 168 bytes");

// A model as the snapshots see it through the mesh system (reference-counted resource).
class IMeshSnapshotModel
{
public:
	virtual void AddRef() = 0;
	virtual void Release() = 0;
	// False once the resource was unloaded.
	virtual bool IsValid() const = 0;
	virtual const char* GetResourceName() const = 0;
	virtual int32 GetMeshCount() const = 0;
	// Null for an index outside the model's meshes.
	virtual const char* GetMeshName(int32 mesh) const = 0;
	virtual int32 GetDrawCallCount(int32 mesh) const = 0;
	// The material's resource name, or null when the draw call has none.
	virtual const char* GetDrawCallMaterial(int32 mesh, int32 drawCall) const = 0;
	virtual void GetDrawCallVertices(int32 mesh, int32 drawCall, CUtlVector<MeshSystemVertex_t>* out) const = 0;

protected:
	~IMeshSnapshotModel() = default;
};

struct MeshSnapshotMesh_t
{
	IMeshSnapshotModel* m_pModel = nullptr;
	int32 m_nMesh = -1;
};

// Answers whether the material of a helper's draw call has a parameter (the model helper's material test).
class IMeshSnapshotMaterialQuery
{
public:
	virtual bool HasMaterialParameter(CBaseHelper* helper, int32 mesh, int32 drawCall, const char* parameter) = 0;

protected:
	~IMeshSnapshotMaterialQuery() = default;
};

class CDmeReferencedMeshSnapshot;

struct EventMeshSnapshotUpdated_t
{
	DECLARE_TOOL_EVENT(EventMeshSnapshotUpdated_t)
	CDmeReferencedMeshSnapshot* m_pSnapshot = nullptr;
};

// Where snapshot events go: the root element's dispatcher, then the global one (only when that exists and the
// root's dispatcher is not suppressed). With neither installed, the document that shows the root element's map posts
// them (its own dispatcher, then the global one, unless its events are suppressed).
struct MeshSnapshotDispatch_t
{
	CToolEventDispatcher* m_pRootDispatcher = nullptr;
	CToolEventDispatcher* m_pGlobalDispatcher = nullptr;
	int32 m_nRootSuppression = 0;
};
void SetMeshSnapshotDispatch(const MeshSnapshotDispatch_t& dispatch);

// The vertex hash of a draw call: MurmurHash2 (seed 0x31415926) over its vertex records.
uint32 HashMeshSnapshotVertices(const CUtlVector<MeshSystemVertex_t>& vertices);
// "<model resource>:<mesh name>", the mesh name "<null>" for an index outside the model.
void GetMeshSnapshotKey(const MeshSnapshotMesh_t& mesh, CUtlString* out);

#define MESH_SNAPSHOT_ELEMENT(className)                                                                               \
public:                                                                                                                \
	className(DmElementHandle_t handle, const char* typeName, const DmElementId_t& id, const char* name,                \
		DmFileHandle_t file)                                                                                           \
		: CDmElement(handle, typeName, id, name, file)                                                                 \
	{                                                                                                                  \
	}                                                                                                                  \
	~className() override;                                                                                             \
	static CUtlSymbolLarge GetStaticTypeSymbol() { return s_TypeSymbol; }                                              \
	static void SetTypeSymbol(CUtlSymbolLarge symbol) { s_TypeSymbol = symbol; }                                       \
	bool IsA(CUtlSymbolLarge typeSymbol) const override;                                                               \
	int GetInheritanceDepth(CUtlSymbolLarge typeSymbol) const override;                                                \
	void OnConstruction() override;                                                                                    \
	int GetObjectSize() const override { return static_cast<int>(sizeof(className)); }                                 \
                                                                                                                       \
private:                                                                                                               \
	static CUtlSymbolLarge s_TypeSymbol;

class CDmeDrawCallSnapshot : public CDmElement
{
	MESH_SNAPSHOT_ELEMENT(CDmeDrawCallSnapshot)
public:
	void Fill(const MeshSnapshotMesh_t& mesh, int32 drawCall);

	CUtlVector<Vector> m_Positions;
	CUtlVector<Vector> m_Normals;
	CUtlVector<Vector2D> m_Texcoords;
	int m_nHash = 0;
	CUtlSymbolLarge m_Material;
};

struct MeshSnapshotUser_t
{
	CBaseHelper* m_pHelper = nullptr;
	int32 m_nMesh = 0;
	int32 m_nDrawCall = 0;
	// Made by the user; destroyed by the snapshot when it is rebuilt.
	DmElementHandle_t m_hElement = DMELEMENT_HANDLE_INVALID;
	// 0 current, 2 needs update.
	int32 m_nState = 0;
};

class CDmeReferencedMeshSnapshot : public CDmElement
{
	MESH_SNAPSHOT_ELEMENT(CDmeReferencedMeshSnapshot)
public:
	void Update(CDmElement* root, const MeshSnapshotMesh_t& mesh);
	bool IsUpToDate() const;
	void Rebuild(CDmElement* root);
	bool IsMatched() const { return m_bMatched; }
	const MeshSnapshotMesh_t& GetMesh() const { return m_Mesh; }
	CUtlVector<MeshSnapshotUser_t>& GetUsers() { return m_Users; }
	int32 FindUser(const CBaseHelper* helper, int32 mesh, int32 drawCall) const;
	void RemoveUser(const CBaseHelper* helper, int32 mesh, int32 drawCall);
	CDmeDrawCallSnapshot* GetDrawCall(int32 i) const;

	CUtlSymbolLarge m_MeshResourceName;
	CUtlVector<DmElementHandle_t> m_DrawCalls;

private:
	void SetMesh(const MeshSnapshotMesh_t& mesh);
	void DestroyDrawCalls();

	MeshSnapshotMesh_t m_Mesh;
	CUtlVector<MeshSnapshotUser_t> m_Users;
	bool m_bMatched = false;
};

// root: the map root element (its file holds the snapshots; its "m_ReferencedMeshSnapshots" lists them).
CDmeReferencedMeshSnapshot* FindReferencedMeshSnapshot(CDmElement* root, const MeshSnapshotMesh_t& mesh);
CDmeReferencedMeshSnapshot* GetOrCreateReferencedMeshSnapshot(CDmElement* root, const MeshSnapshotMesh_t& mesh);
void RegisterMeshSnapshotUsers(CDmElement* root, CBaseHelper* helper, IMeshSnapshotModel* model, bool updateExisting,
	IMeshSnapshotMaterialQuery* materials);
void UnregisterMeshSnapshotUser(CDmElement* root, const CBaseHelper* helper);
