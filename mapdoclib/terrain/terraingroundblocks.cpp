// The ground's editor mesh in blocks of at most 64 x 64 quads: the layout, each block's ray-trace triangles and
// device buffers, and the update pass that rebuilds only the blocks a layer edit touched.
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/terrain/terraindatasource.h>
#include <mapdoclib/terrain/terrainground.h>

#include "../transform/localboxbounds.h"

#include <mathlib/boundingbox.h>
#include <mathlib/boxqueries.h>
#include <mathlib/matrix3x4.h>
#include <meshutils/mesh.h>
#include <meshutils/vertexlayout.h>
#include <plinth2/rendercontextptr.h>
#include <toolrenderutils/hittestcontext.h>
#include <toolrenderutils/toolmaterials.h>
#include <toolrenderutils/toolrenderableworld.h>

#include <toolrenderutils/meshsceneobjectcontainer.h>
#include <toolrenderutils/toolrendercontext.h>
#include <toolrenderutils/toolrenderitem.h>

#include <algorithm>
#include <cmath>

namespace
{
// Packing flags of the ground vertex: full precision, unused fields kept.
constexpr uint32 kTerrainGroundPackFlags = PACKED_VERTEX_FULL_PRECISION | PACKED_VERTEX_KEEP_UNUSED;
// Bytes per vertex, at four bytes per float. UpdateMeshRenderData compares the packed layout with
// it.
constexpr int kTerrainGroundPackedStride = kTerrainGroundVertexFloats * 4;
const Vector kTerrainGroundTriangleColor(1.0f, 1.0f, 1.0f);

BoundingBox_t TerrainGroundBox(const Vector& mins, const Vector& maxs)
{
	BoundingBox_t box;
	box.Init(mins, maxs);
	return box;
}
} // namespace

// Blocks ---------------------------------------------------------------------------------------------------------------

CTerrainGroundBlock::~CTerrainGroundBlock()
{
	// Everything is undone in the destructor's body, while the members still exist: the ground's
	// environment was given the address of this block's m_RayTrace, and the world was given the
	// block itself.
	ReleaseMeshBuffers();
	m_bMeshDirty = true;
	m_Binding.Unbind();
	if (m_pInstanceOwner && m_pInstance)
		m_pInstanceOwner->RemoveInstance(m_pInstance);
	m_pInstanceOwner = nullptr;
	m_pInstance = nullptr;
}

// Releases the buffers through the device that created them, then clears the handles and counts,
// so a second call does nothing. m_bMeshDirty is left alone; a caller that wants new buffers sets
// it.
void CTerrainGroundBlock::ReleaseMeshBuffers()
{
	if (m_pDevice)
	{
		if (m_hVertexBuffer != RENDER_BUFFER_HANDLE_INVALID)
			m_pDevice->ReleaseBuffer(m_hVertexBuffer);
		if (m_hIndexBuffer != RENDER_BUFFER_HANDLE_INVALID)
			m_pDevice->ReleaseBuffer(m_hIndexBuffer);
	}
	m_pDevice = nullptr;
	m_hVertexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	m_hIndexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	m_nVertexCount = 0;
	m_nIndexCount = 0;
}

void CTerrainGroundBlock::GatherRenderItems(CUtlVector<ToolRenderItem_t>& items, CToolSceneView* view, int updateKind)
{
	if (m_pGround)
		m_pGround->GatherRenderItems(items, view, updateKind);
}

void CTerrainGroundBlock::Render(CToolRenderContext* context)
{
	if (!context || !m_pGround)
		return;
	// Buffers are built on the first draw after a change, not during the update pass, so a block
	// that is never drawn costs no device memory.
	UpdateMeshRenderData();
	// Still dirty means that the build could not finish and there is nothing valid to draw. A
	// block without quads has no indices and stops here too.
	if (m_bMeshDirty || m_nIndexCount <= 0)
		return;
	matrix3x4_t local, drawing;
	m_pGround->GetLocalMatrix(local);
	ConcatMatrices3x4(context->GetTopTransform(), local, drawing);
	const MeshBufferDescription_t buffers{m_hVertexBuffer, m_hIndexBuffer, m_nVertexCount, m_nIndexCount};
	const MeshBounds_t bounds{m_vBoundsMins, m_vBoundsMaxs};
	CMeshSceneObjectContainer* container = context->DrawMeshBuffers(buffers, m_pGround->GetMaterial(), 0xFFFFFFFFu,
		bounds, drawing, m_pGround->ComputeRenderFlags(context, false));
	if (container)
	{
		// The ground's material shades it: the tint takes no part.
		const uint8 white[4] = {255, 255, 255, 255};
		container->SetTint(white, 0.0f, 255);
	}
}

// Positions are in the ground's local space. The flat variant serves the blend sampling in
// UpdateMeshRenderData, which needs the points as they were before displacement.
void CTerrainGroundBlock::ComputePositions(CUtlVector<Vector>* out, bool displaced) const
{
	BuildGroundGridPositions(m_nQuadsX, m_nQuadsY, m_flQuadSize, m_vOrigin, out);
	if (displaced && m_pGround)
		m_pGround->DisplaceGroundPositions(out);
}

// Works from the current inputs on the CPU and needs neither a device nor a material, so hit tests
// and bounds are right even for a block that was never drawn.
void CTerrainGroundBlock::BuildRayTraceData()
{
	m_RayTrace.Reset();
	if (!m_pGround)
		return;
	CUtlVector<Vector> positions;
	ComputePositions(&positions, true);
	// The same box a buffer build writes, so the update pass can report the block before it is ever drawn.
	if (positions.Count())
	{
		m_vBoundsMins = m_vBoundsMaxs = positions[0];
		for (const Vector& p : positions)
		{
			m_vBoundsMins = Vector(std::min(m_vBoundsMins.x, p.x), std::min(m_vBoundsMins.y, p.y), std::min(m_vBoundsMins.z, p.z));
			m_vBoundsMaxs = Vector(std::max(m_vBoundsMaxs.x, p.x), std::max(m_vBoundsMaxs.y, p.y), std::max(m_vBoundsMaxs.z, p.z));
		}
	}
	// Two triangles per quad.
	m_RayTrace.ReserveTriangleData(m_nQuadsX * m_nQuadsY * 2);
	// A row has one more vertex than it has quads: with 64 quads, the vertex at column 3 of row 2
	// is 3 + 65 * 2 = 133.
	const int columns = m_nQuadsX + 1;
	for (int row = 0; row < m_nQuadsY; ++row)
	{
		for (int column = 0; column < m_nQuadsX; ++column)
		{
			const int32 k = column + m_nQuadsX * row;
			const Vector& a = positions[column + columns * row];
			const Vector& b = positions[column + 1 + columns * row];
			const Vector& c = positions[column + 1 + columns * (row + 1)];
			const Vector& d = positions[column + columns * (row + 1)];
			// Both halves of every quad are cut along a-c; the second triangle takes the next id.
			m_RayTrace.AddTriangle(k, a, b, c, kTerrainGroundTriangleColor);
			m_RayTrace.AddTriangle(k + 1, a, c, d, kTerrainGroundTriangleColor);
		}
	}
	// Comes after the last triangle, since the structure is built over the triangles added so far.
	m_RayTrace.SetupAccelerationStructure();
}

void CTerrainGroundBlock::UpdateMeshRenderData()
{
	if (!m_bMeshDirty)
		return;
	// The old buffers go before any of the early returns, so a build that stops part way leaves
	// nothing stale behind.
	ReleaseMeshBuffers();
	if (!m_pGround)
		return;
	// Without a usable material there is no vertex layout to pack against; the block is tried again next draw.
	if (!IsMaterialUsable(m_pGround->GetMaterial()))
		return;
	MeshAttribute_t fields[kTerrainGroundVertexFields];
	std::copy(GetTerrainGroundVertexFields(), GetTerrainGroundVertexFields() + kTerrainGroundVertexFields, fields);
	CMesh layoutMesh;
	// An empty mesh of no vertices and no indices: it is there so that the vertex layout and its
	// stride can be worked out before any buffer is created.
	layoutMesh.AllocateMesh(0, 0, kTerrainGroundVertexFloats, fields, kTerrainGroundVertexFields);
	CUtlVector<InputLayoutElement_t> layout;
	CUtlVector<int> origins;
	const int stride = BuildPackedVertexData(&layoutMesh, fields, kTerrainGroundVertexFields, nullptr, layout, origins,
		nullptr, kTerrainGroundPackFlags, 4);
	// The vertices are written below as plain floats straight into the buffer, which works only if
	// the packed layout has exactly that stride.
	if (stride != kTerrainGroundPackedStride)
		return;
	IRenderDevice* device = GetConnectedRenderDevice();
	if (!device)
		return;

	// Two sets are needed: the displaced positions shape the vertices and indices, while the blend
	// weights are sampled at the flat ones.
	CUtlVector<Vector> flat;
	ComputePositions(&flat, false);
	CUtlVector<Vector> positions;
	positions.CopyArray(flat.Base(), flat.Count());
	m_pGround->DisplaceGroundPositions(&positions);
	const int vertexCount = positions.Count();
	// Six indices per quad, so a full block of 64 x 64 quads has 24,576.
	const int indexCount = m_nQuadsX * m_nQuadsY * 6;
	// Stored before the buffers are created, because ReleaseMeshBuffers needs the device to give
	// back the one that succeeded if the other fails.
	m_pDevice = device;
	m_hVertexBuffer =
		device->CreateVertexBuffer("TerrainGround", vertexCount, stride, layout.Base(), layout.Count(), nullptr);
	m_hIndexBuffer = device->CreateIndexBuffer("TerrainGround", indexCount, nullptr);
	if (m_hVertexBuffer == RENDER_BUFFER_HANDLE_INVALID || (indexCount > 0 && m_hIndexBuffer == RENDER_BUFFER_HANDLE_INVALID))
	{
		ReleaseMeshBuffers();
		return;
	}
	m_nVertexCount = vertexCount;
	m_nIndexCount = indexCount;
	CRenderContextPtr context(0, device, nullptr, "CTerrainGroundBlock::UpdateMeshRenderData(433): ");
	// The block stays dirty, so the next draw releases these unfilled buffers and starts again.
	if (!context.Get())
		return;
	if (void* vertices = context->LockBuffer(m_hVertexBuffer, 0, uint64(vertexCount) * uint64(stride)))
	{
		float* floats = static_cast<float*>(vertices);
		// Writes the block's bounds along with the vertices.
		ComputeGroundVertices(m_nQuadsX + 1, m_nQuadsY + 1, m_flQuadSize, positions.Base(), floats, &m_vBoundsMins,
			&m_vBoundsMaxs);
		// The weights go into the same locked memory, so this has to happen before the unlock.
		m_pGround->SampleBlendWeights(&flat, floats);
		context->UnlockBuffer(m_hVertexBuffer);
	}
	if (indexCount > 0)
	{
		if (void* indices = context->LockBuffer(m_hIndexBuffer, 0, uint64(indexCount) * sizeof(int32)))
		{
			BuildGroundIndices(positions.Base(), m_nQuadsX, m_nQuadsY, indexCount, static_cast<int32*>(indices));
			context->UnlockBuffer(m_hIndexBuffer);
		}
	}
	// Cleared at the very end, so the failures that return earlier leave the block to be tried
	// again.
	m_bMeshDirty = false;
}

// Layout ---------------------------------------------------------------------------------------------------------------

void CMapTerrainGround::RebuildBlocks()
{
	// The old blocks go even if no new ones can be made, so a ground that has lost its world keeps
	// none.
	DestroyBlocks();
	CMapDoc* doc = GetMapDoc();
	// Blocks draw into the world the ground's renderable is bound to; one that draws into no scene view (no scene
	// system, as in a conversion) gets none.
	CToolRenderableWorld* world = GetToolRenderable().GetWorld();
	if (!doc || !world || !world->HasSharedSceneViews())
	{
		// The blocks destroyed above took their instances with them, which the structures have to
		// reflect here as well.
		m_RayTrace.UpdateAccelerationStructures();
		return;
	}
	int32 qx = 0;
	int32 qy = 0;
	GetQuadCounts(&qx, &qy);
	const float w = m_vTerrainSize.x;
	const float h = m_vTerrainSize.y;
	const float q = m_flQuadSize;
	// Rounds up without ever reaching zero: 128 quads give 127 / 64 + 1 = 2 blocks, 130 give 3 of
	// 64, 64 and 2 quads, and 0 still gives one empty block.
	const int32 bx = std::max(qx - 1, 0) / kTerrainGroundBlockQuads + 1;
	const int32 by = std::max(qy - 1, 0) / kTerrainGroundBlockQuads + 1;
	// Tells the grid where its low corner lies and how wide a block is, which PerformUpdate needs
	// to find the blocks under a changed region.
	m_Blocks.SetPlacement(-w * 0.5f, -h * 0.5f, float(kTerrainGroundBlockQuads) * q);
	// All blocks are made before the loop because the loop hands out their addresses to the world
	// and to the ray-trace environment. Resizing later without unbinding would leave those
	// pointing at the wrong place.
	m_Blocks.SetSize(bx, by);
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	for (int32 i = 0; i < m_Blocks.GetBlockCount(); ++i)
	{
		CTerrainGroundBlock& block = m_Blocks.GetBlock(i);
		// Blocks are numbered row by row. With three blocks a row, block 4 is column 1 of row 1
		// and starts at quad (64, 64).
		const int32 c0 = kTerrainGroundBlockQuads * (i % bx);
		const int32 r0 = kTerrainGroundBlockQuads * (i / bx);
		block.m_nQuadsX = std::min(c0 + kTerrainGroundBlockQuads, qx) - c0;
		block.m_nQuadsY = std::min(r0 + kTerrainGroundBlockQuads, qy) - r0;
		block.m_nQuadsX = std::max(block.m_nQuadsX, 0);
		block.m_nQuadsY = std::max(block.m_nQuadsY, 0);
		block.m_flQuadSize = q;
		block.m_pGround = this;
		block.m_bMeshDirty = true;
		// The origin is the block's low corner with the terrain centred on zero. A block starting
		// at quad 64, with 16-unit quads on a terrain 2,048 wide, begins at 1,024 - 1,024 = 0.
		block.m_vOrigin = Vector(float(c0) * q - w * 0.5f, float(r0) * q - h * 0.5f, 0.0f);
		block.m_Binding.Bind(&block, world);
		block.m_Binding.MarkDirty(1);
		block.m_RayTrace.m_nFlags = 0x70000;
		block.m_RayTrace.m_pOwner = this;
		// Runs before AddInstance, so the instance is added with its triangles in place, and it
		// also sets the block's bounds.
		block.BuildRayTraceData();
		// The identity transform keeps the environment in the ground's local space; HitTest brings
		// its rays there.
		block.m_pInstance = m_RayTrace.AddInstance(&block.m_RayTrace, identity, 0);
		// With no instance the owner stays null, and the block's destructor then has nothing to
		// remove.
		block.m_pInstanceOwner = block.m_pInstance ? &m_RayTrace : nullptr;
	}
	m_RayTrace.UpdateAccelerationStructures();
	// The bounds take in those of the blocks, which have just been replaced.
	MarkBoundsDirty(false);
}

// Update pass ----------------------------------------------------------------------------------------------------------

void CMapTerrainGround::PerformUpdate(const CUtlVector<ITerrainElementUpdateJob*>* /*finishedJobs*/,
	const CUtlVector<TerrainUpdateRecord*>* sourceRecords, CUtlVector<TerrainRegion_t>* outRegions)
{
	CMapDoc* doc = GetMapDoc();
	if (!doc)
		return;
	matrix3x4_t local;
	GetLocalMatrix(local);
	// A ground marked as a whole rebuilds every block and does not look at the source records,
	// since no block is left for them to add.
	if (m_bMeshDirty)
	{
		for (int32 i = 0; i < m_Blocks.GetBlockCount(); ++i)
		{
			CTerrainGroundBlock& block = m_Blocks.GetBlock(i);
			block.BuildRayTraceData();
			block.m_bMeshDirty = true;
			block.m_Binding.MarkDirty(1);
		}
		Vector mins;
		Vector maxs;
		GetLocalBoundsMinsMaxs(mins, maxs);
		// Regions go out in the ground's local space, while the document is told about the same
		// change in world space.
		if (outRegions)
			outRegions->AddToTail(TerrainRegion_t{mins, maxs});
		GetWorldBoundsMinsMaxs(mins, maxs);
		doc->RecordChangedBounds(TerrainGroundBox(mins, maxs));
		m_bMeshDirty = false;
	}
	else if (sourceRecords)
	{
		// Changed bounds are recorded in the document for the displacement input alone: blend
		// layers recolour the ground but do not move it.
		if (const TerrainUpdateRecord* displacement =
				FindSourceRecord(m_DisplacementInput.GetSourceElement(), *sourceRecords))
		{
			for (const TerrainRegion_t& region : displacement->m_ChangedRegions)
			{
				Vector mins;
				Vector maxs;
				TransformAABB(local, region.m_vMins, region.m_vMaxs, mins, maxs);
				doc->RecordChangedBounds(TerrainGroundBox(mins, maxs));
			}
		}
		CUtlVector<int32> touched;
		// Takes the regions of every source record, blend layers included, because the weights are
		// part of a block's vertices.
		m_Blocks.GetBlocksTouchingRegions(*sourceRecords, 1.0f, &touched);
		for (int32 index : touched)
		{
			CTerrainGroundBlock& block = m_Blocks.GetBlock(index);
			block.BuildRayTraceData();
			block.m_bMeshDirty = true;
			block.m_Binding.MarkDirty(1);
			// BuildRayTraceData has just refreshed these bounds, so the region covers the block's
			// new shape without waiting for a draw.
			if (outRegions)
				outRegions->AddToTail(TerrainRegion_t{block.m_vBoundsMins, block.m_vBoundsMaxs});
		}
	}
	// Once for the whole pass, after the last block has its new triangles.
	m_RayTrace.UpdateAccelerationStructures();
	InvalidateRayTraceEnvironment();
	MarkBoundsDirty(false);
}

// Bounds and hit test -------------------------------------------------------------------------------------------------

void CMapTerrainGround::ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local)
{
	// Starts from the flat rectangle at height 0, so a ground without blocks still has bounds. It
	// also means that the box always reaches z = 0: blocks between 50 and 80 give a box from 0 to
	// 80.
	Vector mins(-m_vTerrainSize.x * 0.5f, -m_vTerrainSize.y * 0.5f, 0.0f);
	Vector maxs(m_vTerrainSize.x * 0.5f, m_vTerrainSize.y * 0.5f, 0.0f);
	for (int32 i = 0; i < m_Blocks.GetBlockCount(); ++i)
	{
		const CTerrainGroundBlock& block = m_Blocks.GetBlock(i);
		mins = Vector(std::min(mins.x, block.m_vBoundsMins.x), std::min(mins.y, block.m_vBoundsMins.y),
			std::min(mins.z, block.m_vBoundsMins.z));
		maxs = Vector(std::max(maxs.x, block.m_vBoundsMaxs.x), std::max(maxs.y, block.m_vBoundsMaxs.y),
			std::max(maxs.z, block.m_vBoundsMaxs.z));
	}
	SetOwnBoundsFromLocalBox(*this, mins, maxs, world, local);
}

// Hit test -------------------------------------------------------------------------------------------------------------

void CMapTerrainGround::HitTest(CHitTestContext* context)
{
	if (!context || !IsVisible())
		return;
	const BoundingBox_t& bounds = GetWorldBounds();
	// A flat ground has a box of no thickness; the margin gives the segment test something to
	// meet.
	const Vector margin(1.0f, 1.0f, 1.0f);
	matrix3x4_t local;
	matrix3x4_t inverse;
	GetLocalMatrix(local);
	InvertAffineMatrix3x4(local, inverse);
	for (const SweptRay& ray : context->GetRays())
	{
		// A cheap test in world space that spares rays passing the ground by from the transform
		// and the trace.
		if (!SegmentIntersectsBox(bounds.m_vMinBounds - margin, bounds.m_vMaxBounds + margin, ray.m_Start,
				ray.m_Delta))
			continue;
		// The ray-trace environment is in the ground's local space, so both ends of the segment
		// are brought there.
		const Vector start = Matrix3x4TransformPoint(inverse, ray.m_Start);
		const Vector end = Matrix3x4TransformPoint(inverse, ray.m_Start + ray.m_Delta);
		const float length = std::sqrt((end - start).LengthSqr());
		// Skips rays without length, which would otherwise lead to a division by zero below; a NaN
		// length is skipped too.
		if (!(length > 0.0f))
			continue;
		RayTraceSegmentBatch batch;
		RayTraceHit hit;
		m_RayTrace.AddSegment(batch, start, end, &hit);
		// The segment is queued with the address of hit, so the result is read after the flush.
		m_RayTrace.Flush(batch);
		if (hit.m_nHitIndex == -1)
			continue;
		// Distance and length are both local, so their ratio holds in world space as well, an
		// affine transform keeping proportions along a line. A hit at 50 of 200 units gives 0.25,
		// and the point is then taken a quarter of the way along the world ray.
		const float fraction = hit.m_flHitDistance / length;
		context->AddHit(fraction, this, 0, ray.m_Start + ray.m_Delta * fraction,
			Matrix3x4RotateVector(local, hit.m_vNormal), 0, nullptr, 0);
	}
}
