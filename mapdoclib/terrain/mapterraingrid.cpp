// The terrain's grid lines: 1024-unit blocks of border and inner lines, sampled every 16 units and lifted onto the
// surface layer, refilled only for the blocks a surface change touched and only while something is selected.
#include <mapdoclib/terrain/mapterrain.h>

#include "../nodes/mapdoclog.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/terrain/terraindatasource.h>
#include <mathlib/matrix3x4.h>
#include <plinth2/rendercontextptr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <toolrenderutils/meshsceneobjectcontainer.h>
#include <toolrenderutils/toolrendercontext.h>
#include <toolrenderutils/toolrenderitem.h>
#include <toolrenderutils/toolrenderableworld.h>

namespace
{
// Builds, fills and draws the terrain's grid as blocks that each hold one run of border lines and
// one of inner lines. RebuildGrid lays out the blocks and creates their index data, but leaves the
// vertices marked dirty. Render fills them through UpdateVertices once the terrain or a descendant
// is selected, so an unselected terrain pays nothing for surface changes. Positions stay in the
// terrain's local space and the matrix is applied at drawing. Vertex and index code must agree on
// one layout: lines along x first, then lines along y, each with one point more than it has
// segments.
constexpr float kTerrainGridBlockSize = 1024.0f;
// A full block of 1024 units has 64 segments along a line, and so 65 points.
constexpr float kTerrainGridSampleStep = 16.0f;
constexpr float kTerrainGridInnerStep = 256.0f;

int32 TerrainGridCeilCount(float value, float step)
{
	return TerrainCountFromExtent(value, step);
}

uint32 TerrainGridColor(uint8 r, uint8 g, uint8 b, uint8 a)
{
	// Red sits in the lowest byte: 192, 224, 255, 192 packs to 0xC0FFE0C0. The casts come before
	// the shifts because a uint8 is promoted to int, where an alpha above 127 shifted by 24 would
	// not fit.
	return uint32(r) | (uint32(g) << 8) | (uint32(b) << 16) | (uint32(a) << 24);
}

// Writes the points of count lines starting at starts, each stepping along axis (0 x, 1 y) for segments + 1 points.
void FillTerrainGridLines(GridLineBuffers& buffers, int32 first, const Vector* starts, int32 count, int32 axis,
	int32 segments, const Vector& farCorner)
{
	int32 vertex = first;
	for (int32 line = 0; line < count; ++line)
	{
		for (int32 k = 0; k <= segments; ++k)
		{
			Vector point = starts[line];
			point[axis] += kTerrainGridSampleStep * float(k);
			// The last step may pass the edge of a partial block. On a block 476 wide, the
			// thirtieth step lands at 480 and is pulled back to 476.
			point.x = std::min(point.x, farCorner.x);
			point.y = std::min(point.y, farCorner.y);
			point.z = 0.0f;
			if (vertex < buffers.m_Vertices.Count())
				buffers.m_Vertices[vertex].m_vPosition = point;
			// Advances even when the point was not written, so the following lines keep their
			// places in the layout.
			++vertex;
		}
	}
}

void FillTerrainGridBuffers(GridLineBuffers& buffers, const CUtlVector<Vector>& startsX, const CUtlVector<Vector>& startsY,
	int32 cellsX, int32 cellsY, const Vector& farCorner, ITerrainDataSource* surface)
{
	// A run without lines has no vertices, and there is then nothing to lift either.
	if (buffers.m_nVertexCount <= 0)
		return;
	// Resets all vertex fields first, since the line code sets only the position.
	for (ToolVertex_t& vertex : buffers.m_Vertices)
		vertex = ToolVertex_t();
	FillTerrainGridLines(buffers, 0, startsX.Base(), startsX.Count(), 0, cellsX, farCorner);
	// The y lines begin after all points of the x lines: with one x line of 64 segments, at vertex
	// 65.
	FillTerrainGridLines(buffers, startsX.Count() * (cellsX + 1), startsY.Base(), startsY.Count(), 1, cellsY, farCorner);
	if (!surface)
		return;
	CUtlVector<Vec3D<float>> positions;
	positions.SetCount(buffers.m_Vertices.Count());
	for (int i = 0; i < positions.Count(); ++i)
	{
		const Vector& p = buffers.m_Vertices[i].m_vPosition;
		// The surface works on its own vector type, so the points are copied out and the result is
		// copied back. If it reports failure, the flat positions written above remain.
		positions[i] = Vec3D<float>(p.x, p.y, p.z);
	}
	if (surface->DisplacePositions(positions.Base(), positions.Count()))
	{
		// A point the surface moves to no finite number (where a world-height layer's ray found nothing) lies flat.
		for (int i = 0; i < positions.Count(); ++i)
		{
			const Vec3D<float>& p = positions[i];
			if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
				buffers.m_Vertices[i].m_vPosition = Vector(p.x, p.y, p.z);
		}
	}
}

// One run of lines as the device holds it: a line list drawn from the run's own buffers. A run the device never got
// (no device, or no lines) has nothing to draw.
void DrawTerrainGridLines(CToolRenderContext* context, const GridLineBuffers& buffers, uint32 color,
	const MeshBounds_t& bounds, const matrix3x4_t& world)
{
	if (!buffers.m_pDevice || buffers.m_hVertexBuffer == RENDER_BUFFER_HANDLE_INVALID ||
		buffers.m_hIndexBuffer == RENDER_BUFFER_HANDLE_INVALID)
		return;
	const MeshBufferDescription_t description{
		buffers.m_hVertexBuffer, buffers.m_hIndexBuffer, buffers.m_nVertexCount, buffers.m_nIndexCount};
	context->DrawLineBuffers(description, color, bounds, world);
}
} // namespace

// Line buffers ---------------------------------------------------------------------------------------------------------

void GridLineBuffers::Release()
{
	// Buffers go back to the device that made them, so this must run before the device pointer is
	// cleared. On a run already released it does nothing to the device.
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
	m_Vertices.Purge();
	m_Indices.Purge();
}

namespace
{
// Writes bytes into a device buffer through a locked range of a context.
bool WriteTerrainGridBuffer(IRenderContext* context, RenderBufferHandle_t buffer, const void* data, uint64 bytes)
{
	// Refuses an empty write, and returns false when the lock gives no memory. The data lands at
	// the start of the buffer, so a partial update is not possible here.
	if (!context || buffer == RENDER_BUFFER_HANDLE_INVALID || bytes == 0)
		return false;
	void* target = context->LockBuffer(buffer, 0, bytes);
	if (!target)
		return false;
	std::memcpy(target, data, size_t(bytes));
	context->UnlockBuffer(buffer);
	return true;
}
} // namespace

// Sizes a run of nx lines of sx segments and ny lines of sy segments, and writes its indices. One
// line each way with 64 segments gives 130 vertices and 256 indices. The positions are not known
// yet; UpdateVertices uploads them later.
void CreateBufferForLines(int32 nx, int32 ny, int32 sx, int32 sy, GridLineBuffers* out)
{
	out->Release();
	// Counted in 64 bits so that large inputs cannot overflow before the checks; the cast to 32
	// bits comes after them.
	const int64 vertexCount = int64(nx) * (int64(sx) + 1) + int64(ny) * (int64(sy) + 1);
	if (vertexCount <= 0)
		return;
	const int64 indexCount = 2 * (int64(nx) * sx + int64(ny) * sy);
	// Lines without segments leave the run as Release set it, with both counts at zero.
	if (indexCount <= 0)
		return;
	out->m_nVertexCount = int32(vertexCount);
	out->m_nIndexCount = int32(indexCount);
	out->m_Vertices.SetCount(out->m_nVertexCount);
	out->m_Indices.EnsureCapacityExact(out->m_nIndexCount);
	uint32 first = 0;
	const int32 lines[2] = {nx, ny};
	const int32 segments[2] = {sx, sy};
	for (int axis = 0; axis < 2; ++axis)
	{
		for (int32 line = 0; line < lines[axis]; ++line)
		{
			for (int32 k = 0; k < segments[axis]; ++k)
			{
				// Each segment gets its own pair, (0,1), (1,2) and so on, as a line list needs.
				out->m_Indices.AddToTail(first + uint32(k));
				out->m_Indices.AddToTail(first + uint32(k) + 1);
			}
			// Skips one more than the segment count, so no segment joins the end of one line to
			// the start of the next.
			first += uint32(segments[axis]) + 1;
		}
	}
	IRenderDevice* device = GetConnectedRenderDevice();
	// Without a device the counts and arrays stay filled, but the handles stay invalid and drawing
	// passes the run over.
	if (!device)
		return;
	out->m_pDevice = device;
	out->m_hVertexBuffer = device->CreateVertexBuffer("TerrainGrid", out->m_nVertexCount,
		int(sizeof(ToolVertex_t)), nullptr, 0, nullptr);
	out->m_hIndexBuffer = device->CreateIndexBuffer("TerrainGrid", out->m_nIndexCount, nullptr);
	CRenderContextPtr context(0, device, nullptr, "CreateBufferForLines(114): ");
	WriteTerrainGridBuffer(context.Get(), out->m_hIndexBuffer, out->m_Indices.Base(),
		uint64(out->m_Indices.Count()) * sizeof(uint32));
}

// Grid -----------------------------------------------------------------------------------------------------------------

void CMapTerrain::RebuildGrid()
{
	// The old blocks go first, so each early return below leaves the terrain without a grid
	// instead of with an outdated one.
	m_Grid.SetSize(0, 0);
	// The blocks bind to the world the terrain's own renderable is bound to; a world that draws into no scene view
	// (no scene system, as in a conversion) gets none.
	CToolRenderableWorld* world = GetToolRenderable().GetWorld();
	if (m_bUpdatesSuspended || !GetMapDoc() || !world || !world->HasSharedSceneViews())
		return;
	const float sx = GetScales().x;
	const float sy = GetScales().y;
	const int32 countX = TerrainCountFromExtent(sx, kTerrainGridBlockSize);
	const int32 countY = TerrainCountFromExtent(sy, kTerrainGridBlockSize);
	// Each block holds its own line vertices (some 30 KB): the whole count is bounded as well as each side, so a
	// damaged size cannot ask for millions of blocks. 256 x 256 blocks is the extent that still gets its grass.
	constexpr int64 kMaxTerrainGridBlocks = int64(1) << 16;
	// The sides are tested before the product, which is taken in 64 bits so that it cannot
	// overflow.
	if (countX > kMaxTerrainGridCount || countY > kMaxTerrainGridCount ||
		int64(countX) * int64(countY) > kMaxTerrainGridBlocks)
	{
		Log_Warning(GetMapDocLogChannel(), "Terrain %d: size %g x %g is too large for its grid; no grid is drawn\n",
			GetNodeID(), sx, sy);
		return;
	}
	// The terrain is centred on its local origin: a side of 2048 starts at -1024.
	m_Grid.SetPlacement(-sx * 0.5f, -sy * 0.5f, kTerrainGridBlockSize);
	m_Grid.SetSize(countX, countY);
	for (int32 i = 0; i < m_Grid.GetBlockCount(); ++i)
	{
		// Blocks are numbered row by row, so with three columns block 5 is column 2 of row 1.
		// GetBlocksTouchingRegions uses the same numbering.
		const int32 column = i % countX;
		const int32 row = i / countX;
		CGridRenderBlock& block = m_Grid.GetBlock(i);
		block.m_pTerrain = this;
		block.m_Renderable.Bind(&block, world);
		block.m_Renderable.MarkDirty(1);
		block.m_flX = m_Grid.GetOriginX() + kTerrainGridBlockSize * float(column);
		block.m_flY = m_Grid.GetOriginY() + kTerrainGridBlockSize * float(row);
		// Full blocks are 1024 wide and the last one takes the rest: with a side of 1500, column 1
		// gets 1500 - 1024 = 476.
		block.m_flWidth = std::min(sx, kTerrainGridBlockSize * float(column + 1)) - kTerrainGridBlockSize * float(column);
		block.m_flHeight = std::min(sy, kTerrainGridBlockSize * float(row + 1)) - kTerrainGridBlockSize * float(row);
		block.m_nCellsX = TerrainGridCeilCount(block.m_flWidth, kTerrainGridSampleStep);
		block.m_nCellsY = TerrainGridCeilCount(block.m_flHeight, kTerrainGridSampleStep);
		// Each block draws only its near border, and its neighbour draws the shared one. The last
		// row and column have no neighbour, so they draw their far edge too and no line is drawn
		// twice.
		block.m_nBorderLinesX = row == countY - 1 ? 2 : 1;
		block.m_nBorderLinesY = column == countX - 1 ? 2 : 1;
		// Taking one unit off keeps an inner line from falling on the far border. With the count
		// rounded up, 1024 gives 1023 / 256, so 4, less 1 is 3 lines, at 256, 512 and 768. Very
		// small blocks are held at zero.
		block.m_nInnerLinesX = std::max(0, TerrainGridCeilCount(block.m_flHeight - 1.0f, kTerrainGridInnerStep) - 1);
		block.m_nInnerLinesY = std::max(0, TerrainGridCeilCount(block.m_flWidth - 1.0f, kTerrainGridInnerStep) - 1);
		CreateBufferForLines(block.m_nBorderLinesX, block.m_nBorderLinesY, block.m_nCellsX, block.m_nCellsY,
			&block.m_BorderLines);
		CreateBufferForLines(block.m_nInnerLinesX, block.m_nInnerLinesY, block.m_nCellsX, block.m_nCellsY,
			&block.m_InnerLines);
		// Only the indices exist so far, so the block has to fill its vertices before it is first
		// drawn.
		block.m_bVerticesDirty = true;
	}
}

// Returns the indices of the touched blocks in ascending order, each once however many regions
// overlap it, because blocks are flagged first and listed afterwards.
void CBlockGridBase::GetBlocksTouchingRegions(const CUtlVector<TerrainUpdateRecord*>& records, float margin,
	CUtlVector<int32>* out) const
{
	out->RemoveAll();
	// Written as a negated test so that a NaN block size is turned away too, before anything is
	// divided by it.
	if (m_nCountX <= 0 || m_nCountY <= 0 || !(m_flBlockSize > 0.0f))
		return;
	CUtlVector<bool> marked;
	marked.SetCount(m_nCountX * m_nCountY);
	for (bool& mark : marked)
		mark = false;
	// A region's edge (or a NaN) is clamped onto the grid before it becomes an index.
	auto cell = [this](float value, float origin, int32 count) {
		const float at = std::trunc((value - origin) / m_flBlockSize);
		// The negated test sends NaN and values before the grid to cell 0. The upper bound is
		// checked as a float, since converting one too large for int32 is undefined. A region
		// wholly outside the grid therefore marks a block at the edge.
		if (!(at > 0.0f))
			return 0;
		return at >= float(count - 1) ? count - 1 : int32(at);
	};
	for (const TerrainUpdateRecord* record : records)
	{
		if (!record)
			continue;
		for (const TerrainRegion_t& region : record->m_ChangedRegions)
		{
			const int32 firstColumn = cell(region.m_vMins.x - margin, m_flOriginX, m_nCountX);
			const int32 lastColumn = cell(region.m_vMaxs.x + margin, m_flOriginX, m_nCountX);
			const int32 firstRow = cell(region.m_vMins.y - margin, m_flOriginY, m_nCountY);
			const int32 lastRow = cell(region.m_vMaxs.y + margin, m_flOriginY, m_nCountY);
			for (int32 row = firstRow; row <= lastRow; ++row)
			{
				for (int32 column = firstColumn; column <= lastColumn; ++column)
					marked[column + row * m_nCountX] = true;
			}
		}
	}
	for (int32 i = 0; i < marked.Count(); ++i)
	{
		if (marked[i])
			out->AddToTail(i);
	}
}

// Blocks ---------------------------------------------------------------------------------------------------------------

void CGridRenderBlock::GatherRenderItems(CUtlVector<ToolRenderItem_t>& items, CToolSceneView* view, int updateKind)
{
	// The block only stands in as the renderable; the terrain decides what is gathered.
	if (m_pTerrain)
		m_pTerrain->GatherRenderItems(items, view, updateKind);
}

// Refills both runs on the CPU and uploads them, but only if the block is dirty. A change made
// while nothing was selected waits in the flag until the next draw.
void CGridRenderBlock::UpdateVertices()
{
	if (!m_bVerticesDirty || !m_pTerrain)
		return;
	CMapTerrainElement* surfaceLayer = m_pTerrain->GetSurfaceLayerElement(nullptr);
	// A layer answers its own data source whatever the output name.
	ITerrainDataSource* surface = surfaceLayer ? surfaceLayer->FindOutput("Out") : nullptr;
	// Taken from the block's own width and height, so lines in a partial block stop at the
	// terrain's edge.
	const Vector farCorner(m_flX + m_flWidth, m_flY + m_flHeight, 0.0f);
	auto clampStart = [&farCorner](float x, float y) {
		return Vector(std::min(x, farCorner.x), std::min(y, farCorner.y), 0.0f);
	};
	CUtlVector<Vector> startsX;
	CUtlVector<Vector> startsY;
	for (int32 k = 0; k < m_nBorderLinesX; ++k)
		startsX.AddToTail(clampStart(m_flX, m_flY + float(k) * m_flHeight));
	for (int32 k = 0; k < m_nBorderLinesY; ++k)
		startsY.AddToTail(clampStart(m_flX + float(k) * m_flWidth, m_flY));
	// The numbers of starts and cells must be the ones CreateBufferForLines was given, or the
	// points no longer fit the indices.
	FillTerrainGridBuffers(m_BorderLines, startsX, startsY, m_nCellsX, m_nCellsY, farCorner, surface);
	startsX.RemoveAll();
	startsY.RemoveAll();
	for (int32 k = 0; k < m_nInnerLinesX; ++k)
		startsX.AddToTail(clampStart(m_flX, m_flY + kTerrainGridInnerStep + kTerrainGridInnerStep * float(k)));
	for (int32 k = 0; k < m_nInnerLinesY; ++k)
		startsY.AddToTail(clampStart(m_flX + kTerrainGridInnerStep + kTerrainGridInnerStep * float(k), m_flY));
	FillTerrainGridBuffers(m_InnerLines, startsX, startsY, m_nCellsX, m_nCellsY, farCorner, surface);
	GridLineBuffers* runs[] = {&m_BorderLines, &m_InnerLines};
	// A small block may have no inner lines, and that run then has no device, so either run can
	// supply it.
	IRenderDevice* device = m_BorderLines.m_pDevice ? m_BorderLines.m_pDevice : m_InnerLines.m_pDevice;
	if (device)
	{
		CRenderContextPtr context(0, device, nullptr, "CGridRenderBlock::UpdateVertices(240): ");
		for (GridLineBuffers* run : runs)
		{
			if (run->m_pDevice == device)
				WriteTerrainGridBuffer(context.Get(), run->m_hVertexBuffer, run->m_Vertices.Base(),
					uint64(run->m_Vertices.Count()) * sizeof(ToolVertex_t));
		}
	}
	// Cleared even when there was no device to write to; RebuildGrid sets it again when it makes
	// new buffers.
	m_bVerticesDirty = false;
}

void CGridRenderBlock::Render(CToolRenderContext* context)
{
	if (!m_pTerrain || !context)
		return;
	// Selecting a layer or any other descendant shows the grid too, so the search goes below the
	// terrain when it is not selected itself.
	bool selected = m_pTerrain->IsSelected();
	if (!selected)
	{
		CUtlVector<CMapNode*> descendants;
		m_pTerrain->CollectDescendants(&descendants, nullptr, MAPNODE_FILTER_NONE, MAPNODE_ORDER_PARENT_FIRST);
		for (CMapNode* node : descendants)
			selected = selected || (node && node != m_pTerrain && node->IsSelected());
	}
	if (!selected)
		return;
	// Must come before the draws, which use the device buffers as they are.
	UpdateVertices();
	matrix3x4_t local, world;
	m_pTerrain->GetLocalMatrix(local);
	// The vertices are local to the terrain, so its matrix is combined with the context's current
	// transform.
	ConcatMatrices3x4(context->GetTopTransform(), local, world);
	Vector terrainMins, terrainMaxs;
	m_pTerrain->GetLocalBoundsMinsMaxs(terrainMins, terrainMaxs);
	// The block bounds the box in x and y, but its height comes from the terrain, since the
	// surface may have lifted the lines off zero.
	const MeshBounds_t bounds{Vector(m_flX, m_flY, terrainMins.z),
		Vector(m_flX + m_flWidth, m_flY + m_flHeight, terrainMaxs.z)};
	context->PushRenderMode(8);
	context->SetLineThickness(2.0f);
	DrawTerrainGridLines(context, m_BorderLines, TerrainGridColor(255, 255, 255, 192), bounds, world);
	// Set again because the thickness of the border lines would otherwise carry over to the inner
	// ones.
	context->SetLineThickness(0.0f);
	DrawTerrainGridLines(context, m_InnerLines, TerrainGridColor(192, 224, 255, 192), bounds, world);
	// Pairs with the push above; there is no return between the two, so the mode stack stays
	// balanced.
	context->PopRenderMode();
}
