// CMapTerrainGround: a terrain feature that turns the terrain into a triangle mesh of square quads, lifted by a
// displacement layer, with one material and three blend weights per vertex from three blend layers. The map build
// asks for the whole mesh at once (ConvertMeshForBuilder); the editor keeps it in blocks of at most 64 x 64 quads,
// each with its own render buffers and ray-trace triangles, so a local layer edit rebuilds only what it touches.
#pragma once

#include <keyvalues3/resourcehandle.h>
#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terrainelement.h>
#include <mapdoclib/terrain/terraininput.h>
#include <raytrace/raytrace.h>

class CMapTerrainGround;
class CMesh;
struct MeshAttribute_t;

// One ground vertex: position, normal, tangent (4), texcoord (2), two blend-parameter sets (4 each), colour bits.
constexpr int kTerrainGroundVertexFloats = 21;
constexpr int kTerrainGroundVertexFields = 7;
// The largest run of quads a block holds along one side.
constexpr int kTerrainGroundBlockQuads = 64;
// The most quads one ground holds in all: 4,096 x 4,096, a 65,536-unit terrain at the default quad size. Each side may
// reach the grid bound alone; the whole count is bounded so that its builder mesh stays near a gigabyte.
constexpr int64 kMaxTerrainGroundQuads = int64(1) << 24;
// The seven fields of the ground vertex, as the mesh utilities and the vertex packer take them.
const MeshAttribute_t* GetTerrainGroundVertexFields();

// (quadsX + 1) x (quadsY + 1) positions, row by row, from origin with the given spacing.
void BuildGroundGridPositions(int quadsX, int quadsY, float quadSize, const Vector& origin, CUtlVector<Vector>* out);
// The 21 floats of each of the columns x rows vertices (blend weights zero); the positions' box when outBounds is
// given (mins, maxs).
void ComputeGroundVertices(int columns, int rows, float quadSize, const Vector* positions, float* outVertices,
	Vector* outBoundsMins, Vector* outBoundsMaxs);
// Six indices per quad, each quad cut along its shorter diagonal (a tie along the one from its first corner);
// nothing unless indexCount is quadsX x quadsY x 6.
void BuildGroundIndices(const Vector* positions, int quadsX, int quadsY, int indexCount, int32* outIndices);

// One block of the editor's ground mesh.
class CTerrainGroundBlock final : public IToolRenderCallbacks
{
public:
	CTerrainGroundBlock() = default;
	~CTerrainGroundBlock();
	CTerrainGroundBlock(const CTerrainGroundBlock&) = delete;
	CTerrainGroundBlock& operator=(const CTerrainGroundBlock&) = delete;

	void GatherRenderItems(CUtlVector<ToolRenderItem_t>& items, CToolSceneView* view, int updateKind) override;
	void Render(CToolRenderContext* context) override;

	// The block's positions, displaced by the ground's displacement layer when it has one.
	void ComputePositions(CUtlVector<Vector>* out, bool displaced) const;
	void BuildRayTraceData();
	void UpdateMeshRenderData();
	void ReleaseMeshBuffers();

	CMapTerrainGround* m_pGround = nullptr;
	Vector m_vOrigin{0.0f, 0.0f, 0.0f};
	float m_flQuadSize = 0.0f;
	int32 m_nQuadsX = 0;
	int32 m_nQuadsY = 0;
	bool m_bMeshDirty = true;
	Vector m_vBoundsMins{0.0f, 0.0f, 0.0f};
	Vector m_vBoundsMaxs{0.0f, 0.0f, 0.0f};
	int32 m_nVertexCount = 0;
	int32 m_nIndexCount = 0;
	IRenderDevice* m_pDevice = nullptr;
	RenderBufferHandle_t m_hVertexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	RenderBufferHandle_t m_hIndexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	CToolRenderable m_Binding;
	RayTracingEnvironment* m_pInstanceOwner = nullptr;
	RayTracingInstance_t* m_pInstance = nullptr;
	RayTracingEnvironment m_RayTrace;
};

class CMapTerrainGround : public CMapTerrainFeature
{
	DECLARE_MAP_CLASS(CMapTerrainGround, CMapTerrainFeature)

	static const CMapClassInfo& GetClassInfo();
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	static void GetAttributeTable_CMapTerrainGround(CUtlVector<IBaseToolAttr*>* out);
	void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) override;

	// Map-node overrides
	void OnConstruction() override;
	void OnDestruction() override;
	void OnAddedToWorld(CMapWorld* world) override;
	void OnRemovedFromWorld(CMapWorld* world) override;
	void RegisterRenderables(CMapDoc* doc) override;
	void UnregisterRenderables(CMapDoc* doc) override;
	void MarkRenderDirty(uint32 flags) override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	const char* GetDescription() const override { return "Ground"; }
	// The blocks' displaced boxes together; the flat terrain rectangle while there are none.
	void ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local) override;
	// A visible ground is hit where the ray meets its blocks' triangles.
	void HitTest(CHitTestContext* context) override;
	// The ground has one material everywhere: its name, whatever the hit.
	const char* GetMaterialAt(CUtlString* out, const HitTestRecord_t* hit) override;
	// out: a CUtlVector<BuilderMeshRecord_t>*; one record holding the whole terrain's mesh is appended.
	bool ConvertMeshForBuilder(uint32 kind, int32 keepLocalSpace, void* records) override;

	// Ray-trace owner: the blocks' instances, placed by the terrain's unscaled matrix (blocks are laid in units).
	RayTracingEnvironment* GetRaytraceGeometry() override { return &m_RayTrace; }
	void GetRaytraceTransform(matrix3x4_t& out) override { GetLocalMatrix(out); }

	// Element operations
	void GetInputs(CUtlVector<CTerrainInput*>* out) override;
	void OnInputChanged(CTerrainInput* input) override;
	void OnTerrainTransformChanged(const TerrainTransform& transform) override;
	void PerformUpdate(const CUtlVector<ITerrainElementUpdateJob*>* finishedJobs,
		const CUtlVector<TerrainUpdateRecord*>* sourceRecords, CUtlVector<TerrainRegion_t>* outRegions) override;
	bool CollapseFeature() override { return false; }

	const char* GetMaterialName() const { return m_MaterialName.Get() ? m_MaterialName.Get() : ""; }
	// Empty releases the material (blocks untouched); equal ignoring case changes nothing; another name is loaded
	// and every block redrawn.
	void SetMaterialName(const char* name);
	ResourceHandle_t GetMaterial() const { return m_hMaterial; }
	float GetQuadSize() const { return m_flQuadSize; }
	// A finite positive size that differs is stored and the blocks laid out anew; anything else is refused.
	void SetQuadSize(float size);
	const Vector& GetTerrainSize() const { return m_vTerrainSize; }
	bool IsMeshDirty() const { return m_bMeshDirty; }

	// Quads of the whole terrain along x and y for the cached terrain size; 0 x 0 (with a warning) when a side is beyond
	// the grid bound or the whole count beyond kMaxTerrainGroundQuads.
	void GetQuadCounts(int32* quadsX, int32* quadsY) const;
	// The builder mesh of the whole terrain (world space unless localSpace); false, out untouched, when a side of the
	// terrain is no finite number or the grid does not come out at the expected size.
	bool BuildBuilderMesh(bool localSpace, CMesh* out);
	// Writes the blend weights of the positions (undisplaced grid positions) into floats 12..15 of the vertices.
	void SampleBlendWeights(const CUtlVector<Vector>* positions, float* vertices);
	ITerrainDataSource* GetDisplacementSource() const { return m_DisplacementInput.GetSourceOutput(); }
	// Lifts the positions by the displacement layer. A position the layer would move to no finite number (where a
	// world-height layer's ray found nothing) stays where it was, flat as without a layer.
	void DisplaceGroundPositions(CUtlVector<Vector>* positions) const;
	void RebuildBlocks();
	CBlockGrid<CTerrainGroundBlock>& GetBlocks() { return m_Blocks; }
	RayTracingEnvironment& GetRayTraceEnvironment() { return m_RayTrace; }

	CTerrainInput m_DisplacementInput;
	CTerrainInput m_BlendInputR;
	CTerrainInput m_BlendInputG;
	CTerrainInput m_BlendInputB;

private:
	void DestroyBlocks();
	void MarkBlocksDirty();
	void TakeTerrainSize(const Vector& scales);

	CUtlString m_MaterialName;
	float m_flQuadSize = 16.0f;
	// Declared before the blocks so that it outlives them: each block takes its instance out of it when destroyed.
	RayTracingEnvironment m_RayTrace;
	CBlockGrid<CTerrainGroundBlock> m_Blocks;
	Vector m_vTerrainSize{0.0f, 0.0f, 0.0f};
	ResourceHandle_t m_hMaterial = nullptr;
	bool m_bMeshDirty = false;
};
