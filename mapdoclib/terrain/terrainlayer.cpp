// The terrain layer base: sample grid queries, nearest-sample reads, displacement and surface frames through the
// layer kind's values, and the layer texture that mirrors them.
#include <mapdoclib/terrain/terrainlayer.h>
#include <mapdoclib/terrain/terrainimagelayer.h>
#include <mapdoclib/terrain/terrainpaintablelayer.h>
#include <mapdoclib/terrain/terrainworldheightlayer.h>

#include "../nodes/mapdoclog.h"
#include "terrainclassinfo.h"

#include <appframework/interfaces.h>
#include <bitmap/imageformat.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/terrain/mapterrain.h>
#include <mathlib/matrix3x4.h>
#include <plinth2/rendercontextptr.h>
#include <plinth2/rendersystem.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

// Gives terrain layers a row-major grid of float samples over a rectangle centred on the origin.
// Queries turn positions into sample indices, read floats through the virtual GetSampleValues and
// scale them by the terrain's half height to displace points, build surface frames or return
// heights. An empty grid reads as 0 and moves nothing. Changes of resolution or size are stored
// first and then announced through hooks. After an update the whole grid is written to a render
// texture, whose reference the layer holds until OnDestruction gives it back.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTerrainLayer, CMapTerrainLayer, CMapTerrainElement, 0)
IMPLEMENT_TERRAIN_CLASS_INFO(CMapTerrainLayer, "CMapTerrainElement")

namespace
{
// Maps the floats in a sample to the format the texture stores and the format of the data handed
// over. They differ for 3 and 4 floats, where 32-bit input goes into a 16-bit, four-channel
// texture. A 256 x 256 grid of 3 floats hands over 786432 bytes.
struct TerrainLayerFormatRow_t
{
	int m_nFloats;
	ImageFormat m_TextureFormat;
	ImageFormat m_DataFormat;
};

const TerrainLayerFormatRow_t s_TerrainLayerFormats[] = {
	{1, IMAGE_FORMAT_R32F, IMAGE_FORMAT_R32F},
	{2, IMAGE_FORMAT_RG3232F, IMAGE_FORMAT_RG3232F},
	{3, IMAGE_FORMAT_RGBA16161616F, IMAGE_FORMAT_RGB323232F},
	{4, IMAGE_FORMAT_RGBA16161616F, IMAGE_FORMAT_RGBA32323232F},
};

const TerrainLayerFormatRow_t* FindTerrainLayerFormat(int floatsPerSample)
{
	for (const TerrainLayerFormatRow_t& row : s_TerrainLayerFormats)
	{
		if (row.m_nFloats == floatsPerSample)
			return &row;
	}
	return nullptr;
}

IRenderDevice* ConnectedRenderDevice()
{
	void** slot = FindInterfaceGlobal(RENDER_DEVICE_INTERFACE_VERSION);
	return slot ? static_cast<IRenderDevice*>(*slot) : nullptr;
}

// One list of consecutive indices serves every layer's whole-grid read; it only grows.
CUtlVector<int>& SharedSequentialIndices(int count)
{
	// The list can be longer than count, so callers pass their own count along with Base().
	// Growing may move the storage, so a pointer into it must not be kept across another call.
	static CUtlVector<int> s_Indices;
	if (s_Indices.Count() < count)
	{
		const int first = s_Indices.Count();
		s_Indices.SetCount(count);
		for (int i = first; i < count; ++i)
			s_Indices[i] = i;
	}
	return s_Indices;
}

Vec3D<float> NormalizedOrZero(const Vec3D<float>& v)
{
	const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
	// The negated test also catches a NaN length, which then gives zero. (3, 0, 4) has length 5
	// and becomes (0.6, 0, 0.8).
	if (!(length > 0.0f))
		return {0.0f, 0.0f, 0.0f};
	return {v.x / length, v.y / length, v.z / length};
}

Vec3D<float> Cross(const Vec3D<float>& a, const Vec3D<float>& b)
{
	return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
} // namespace

// Values ---------------------------------------------------------------------------------------------------------------

void CMapTerrainLayer::GetSampleValues(const int* /*sampleIndices*/, int count, float* out, int outCount)
{
	const int64 wanted = int64(count) * int64(GetFloatsPerSample());
	// The smaller of the two sizes wins, so a short buffer is not overrun. The indices are not
	// read, which lets the empty-grid paths pass null for them.
	const int64 n = wanted < int64(outCount) ? wanted : int64(outCount);
	for (int64 i = 0; i < n; ++i)
		out[i] = 0.0f;
}

// Element overrides ----------------------------------------------------------------------------------------------------

void CMapTerrainLayer::OnUpdateFinished(const CUtlVector<TerrainRegion_t>* /*regions*/)
{
	UpdateTexture();
}

void CMapTerrainLayer::GetOutputNames(CUtlVector<const char*>* out)
{
	out->AddToTail("Out");
}

// The layer is its own single output. The name is not compared, so an input whose stored output
// name is out of date still resolves to this layer.
ITerrainDataSource* CMapTerrainLayer::FindOutput(const char* /*name*/)
{
	return this;
}

void CMapTerrainLayer::OnTerrainTransformChanged(const TerrainTransform& transform)
{
	// The layer's size is x and y alone, so a change in the height scale does not call
	// OnTerrainSizeChanged.
	if (transform.m_vScales.x == m_vSize.x && transform.m_vScales.y == m_vSize.y)
		return;
	m_vSize = {transform.m_vScales.x, transform.m_vScales.y};
	OnTerrainSizeChanged(m_vSize);
}

void CMapTerrainLayer::CopyFrom(CMapNode* other, int32 flags)
{
	CMapTerrainElement::CopyFrom(other, flags);
	if (!other || other == this || !other->IsKindOfMapClass("CMapTerrainLayer"))
		return;
	const CMapTerrainLayer* from = static_cast<const CMapTerrainLayer*>(other);
	if (from->m_vSize == m_vSize)
		return;
	m_vSize = from->m_vSize;
	OnTerrainSizeChanged(m_vSize);
}

void CMapTerrainLayer::OnDestruction()
{
	SetTexture(RENDER_TEXTURE_HANDLE_INVALID);
	CMapTerrainElement::OnDestruction();
}

// Grid -----------------------------------------------------------------------------------------------------------------

TerrainSampleGrid_t CMapTerrainLayer::GetSampleGrid() const
{
	TerrainSampleGrid_t grid;
	grid.m_vSize = m_vSize;
	grid.m_nWidth = m_nWidth;
	grid.m_nHeight = m_nHeight;
	return grid;
}

// A side below 1 becomes 1, so SetResolution(0, 0) gives a 1 x 1 grid; an empty grid comes from
// ClearResolution or from a side beyond the limit. The new sides are stored before
// OnResolutionChanged runs, and an unchanged size does not call it.
void CMapTerrainLayer::SetResolution(int width, int height)
{
	width = width < 1 ? 1 : width;
	height = height < 1 ? 1 : height;
	if (width > kMaxTerrainGridCount || height > kMaxTerrainGridCount)
	{
		Log_Warning(GetMapDocLogChannel(), "Terrain layer \"%s\": a grid of %d x %d samples is beyond %d a side; the layer stays empty\n",
			GetDisplayName(), width, height, kMaxTerrainGridCount);
		width = 0;
		height = 0;
	}
	if (width == m_nWidth && height == m_nHeight)
		return;
	m_nWidth = width;
	m_nHeight = height;
	OnResolutionChanged(width, height);
}

void CMapTerrainLayer::ClearResolution()
{
	if (m_nWidth == 0 && m_nHeight == 0)
		return;
	m_nWidth = 0;
	m_nHeight = 0;
	OnResolutionChanged(0, 0);
}

// Samples are numbered along x first: in a grid 4 wide, index 6 is column 2, row 1. The index is
// not checked against the sample count.
void CMapTerrainLayer::SampleIndexToCoord(int index, int* column, int* row) const
{
	if (m_nWidth <= 0)
	{
		*column = 0;
		*row = 0;
		return;
	}
	*column = index % m_nWidth;
	*row = index / m_nWidth;
}

// Inverse of SampleIndexToCoord: 2 + 4 * 1 = 6 in a grid 4 wide. Without the range test, column 4
// of row 0 would come out as 4, which is the first sample of row 1.
int CMapTerrainLayer::CoordToSampleIndex(int column, int row) const
{
	if (column < 0 || column >= m_nWidth || row < 0 || row >= m_nHeight)
		return -1;
	return column + m_nWidth * row;
}

int CMapTerrainLayer::PositionToSampleIndex(const Vec2D<float>& position) const
{
	return TerrainPositionToSampleIndex(GetSampleGrid(), position.x, position.y);
}

void CMapTerrainLayer::PositionsToSampleIndices(const Vec2D<float>* positions, int count, int* out) const
{
	const TerrainSampleGrid_t grid = GetSampleGrid();
	for (int i = 0; i < count; ++i)
		out[i] = TerrainPositionToSampleIndex(grid, positions[i].x, positions[i].y);
}

void CMapTerrainLayer::PositionsToSampleIndices(const Vec3D<float>* positions, int count, int* out) const
{
	const TerrainSampleGrid_t grid = GetSampleGrid();
	for (int i = 0; i < count; ++i)
		out[i] = TerrainPositionToSampleIndex(grid, positions[i].x, positions[i].y);
}

void CMapTerrainLayer::GetSampleIndicesInBox(const Vector& mins, const Vector& maxs, CUtlVector<int>* out) const
{
	TerrainSampleIndicesInBox(GetSampleGrid(), mins.x, mins.y, maxs.x, maxs.y, out);
}

void CMapTerrainLayer::SampleIndicesToPoints(const int* indices, int count, CUtlVector<Vec2D<float>>* out) const
{
	const TerrainSampleGrid_t grid = GetSampleGrid();
	out->SetCount(count);
	for (int i = 0; i < count; ++i)
		(*out)[i] = TerrainSampleCentre(grid, indices[i]);
}

// Space 1 takes the centres through the local matrix; other values leave them in the layer's own
// space. The caller's z becomes the height of the points before that transform, with no
// displacement from the samples.
void CMapTerrainLayer::GetSamplePositions(const int* indices, int count, int space, float z,
	CUtlVector<Vec3D<float>>* out) const
{
	const TerrainSampleGrid_t grid = GetSampleGrid();
	matrix3x4_t local;
	if (space == 1)
		GetLocalMatrix(local);
	out->SetCount(count);
	for (int i = 0; i < count; ++i)
	{
		const Vec2D<float> centre = TerrainSampleCentre(grid, indices[i]);
		Vector p(centre.x, centre.y, z);
		if (space == 1)
			p = Matrix3x4TransformPoint(local, p);
		(*out)[i] = {p.x, p.y, p.z};
	}
}

void CMapTerrainLayer::GetAllSampleIndices(CUtlVector<int>* out) const
{
	const int count = m_nWidth * m_nHeight;
	out->SetCount(count);
	for (int i = 0; i < count; ++i)
		(*out)[i] = i;
}

void CMapTerrainLayer::GetAllSampleValues(CUtlVector<float>* out)
{
	out->RemoveAll();
	const int64 samples = GetSampleGrid().GetSampleCount();
	const int64 floats = samples * int64(GetFloatsPerSample());
	// The result stays empty for an empty grid or when the floats do not fit an int count: 32768 x
	// 16384 samples of 4 floats make 2147483648, one too many. UpdateTexture takes a count of 0 as
	// nothing to upload.
	if (samples <= 0 || floats > int64(INT_MAX))
		return;
	const CUtlVector<int>& indices = SharedSequentialIndices(int(samples));
	out->SetCount(int(floats));
	GetSampleValues(indices.Base(), int(samples), out->Base(), int(floats));
}

// Falls back to 1 for a layer outside a terrain. A sample of 1 thus reaches the top of the box
// GetLayerBox returns, and -1 its bottom.
float CMapTerrainLayer::GetTerrainHeightScale() const
{
	CMapNode* terrain = FindOutermostTerrain(this);
	return terrain ? static_cast<CMapTerrain*>(terrain)->GetHalfHeight() : 1.0f;
}

void CMapTerrainLayer::GetLayerBox(Vector* mins, Vector* maxs) const
{
	const float h = GetTerrainHeightScale();
	*mins = Vector(-0.5f * m_vSize.x, -0.5f * m_vSize.y, -h);
	*maxs = Vector(0.5f * m_vSize.x, 0.5f * m_vSize.y, h);
}

// Adds the scaled samples to the positions in place. Samples of 1 or 2 floats move z by the first
// one; with 3 or 4, x and y move too. At a scale of 256, the sample (0.5, 0, -0.25) raises z by
// 128 and moves x by -64. False means an unsupported number of floats and leaves the positions as
// they were.
bool CMapTerrainLayer::ApplySampleDisplacement(const int* indices, int count, Vec3D<float>* positions)
{
	const int f = GetFloatsPerSample();
	if (f < 1 || f > 4)
		return false;
	if (count <= 0)
		return true;
	const float s = GetTerrainHeightScale();
	CUtlVector<float> values;
	values.SetCount(count * f);
	GetSampleValues(indices, count, values.Base(), values.Count());
	for (int i = 0; i < count; ++i)
	{
		const float* v = values.Base() + i * f;
		if (f >= 3)
		{
			// Three-float samples hold (z, y, x).
			positions[i].x += s * v[2];
			positions[i].y += s * v[1];
		}
		positions[i].z += s * v[0];
	}
	return true;
}

// Data source ----------------------------------------------------------------------------------------------------------

void CMapTerrainLayer::SampleAtPositions(const Vec3D<float>* positions, int count, float* out, int outCount)
{
	if (count <= 0)
		return;
	if (m_nWidth <= 0 || m_nHeight <= 0)
	{
		// No grid yet: every sample reads 0.
		CMapTerrainLayer::GetSampleValues(nullptr, count, out, outCount);
		return;
	}
	CUtlVector<int> indices;
	indices.SetCount(count);
	PositionsToSampleIndices(positions, count, indices.Base());
	GetSampleValues(indices.Base(), count, out, outCount);
}

void CMapTerrainLayer::SampleAtPoints(const Vec2D<float>* points, int count, float* out, int outCount)
{
	if (count <= 0)
		return;
	if (m_nWidth <= 0 || m_nHeight <= 0)
	{
		// The qualified call bypasses the layer kind's override, so zeros are written without
		// looking at indices.
		CMapTerrainLayer::GetSampleValues(nullptr, count, out, outCount);
		return;
	}
	CUtlVector<int> indices;
	indices.SetCount(count);
	PositionsToSampleIndices(points, count, indices.Base());
	GetSampleValues(indices.Base(), count, out, outCount);
}

bool CMapTerrainLayer::DisplacePositions(Vec3D<float>* positions, int count)
{
	const int f = GetFloatsPerSample();
	if (f < 1 || f > 4)
		return false;
	if (m_nWidth <= 0 || m_nHeight <= 0 || count <= 0)
		return true; // every sample reads 0: nothing moves
	CUtlVector<int> indices;
	indices.SetCount(count);
	// Indices are found for the whole batch before a position moves, so sideways displacement
	// cannot change which sample a point reads.
	PositionsToSampleIndices(positions, count, indices.Base());
	return ApplySampleDisplacement(indices.Base(), count, positions);
}

// Builds a 3 x 4 row-major matrix for each position, 12 floats apiece, whose columns are the x
// tangent, the y tangent, their normal and the displaced position. The tangents come from the
// displaced centres of neighbouring samples. With an empty grid, out is not written.
void CMapTerrainLayer::GetSurfaceTransforms(const Vec3D<float>* positions, int count, float* out)
{
	if (m_nWidth <= 0 || m_nHeight <= 0 || count <= 0)
		return;
	const TerrainSampleGrid_t grid = GetSampleGrid();
	CUtlVector<int> indices;
	CUtlVector<Vec3D<float>> points;
	// One batch holds the positions first, then four neighbours for each, so a single displacement
	// call covers them. With 3 positions, neighbour 2 of position 1 sits at 3 + 4 * 1 + 2 = 9.
	indices.SetCount(5 * count);
	points.SetCount(5 * count);
	for (int i = 0; i < count; ++i)
	{
		const int index = TerrainPositionToSampleIndex(grid, positions[i].x, positions[i].y);
		indices[i] = index;
		points[i] = positions[i];
		const int c = index % m_nWidth;
		const int r = index / m_nWidth;
		// Neighbours are clamped to the grid, so an edge sample takes a one-sided difference: at
		// column 0, left is the sample itself. In a grid one sample wide, left equals right, and
		// the x tangent and the normal come out zero.
		const int neighbours[4] = {
			(c > 0 ? c - 1 : 0) + m_nWidth * r,                             // left
			(c + 1 < m_nWidth ? c + 1 : m_nWidth - 1) + m_nWidth * r,        // right
			c + m_nWidth * (r + 1 < m_nHeight ? r + 1 : m_nHeight - 1),      // lower (toward -y)
			c + m_nWidth * (r > 0 ? r - 1 : 0),                             // upper (toward +y)
		};
		for (int k = 0; k < 4; ++k)
		{
			const int at = count + 4 * i + k;
			indices[at] = neighbours[k];
			const Vec2D<float> centre = TerrainSampleCentre(grid, neighbours[k]);
			points[at] = {centre.x, centre.y, 0.0f};
		}
	}
	// The result needs no test: with an unsupported float count the points stay where they are and
	// the frame is that of a flat surface.
	ApplySampleDisplacement(indices.Base(), indices.Count(), points.Base());
	for (int i = 0; i < count; ++i)
	{
		const Vec3D<float>* n = points.Base() + count + 4 * i;
		const Vec3D<float> t = NormalizedOrZero(n[1] - n[0]);
		const Vec3D<float> b = NormalizedOrZero(n[3] - n[2]);
		// On flat ground t is +x and b is +y, and their cross product in this order is +z;
		// swapping the operands would turn the normal upside down.
		const Vec3D<float> u = NormalizedOrZero(Cross(t, b));
		const Vec3D<float>& p = points[i];
		float* m = out + 12 * i;
		m[0] = t.x, m[1] = b.x, m[2] = u.x, m[3] = p.x;
		m[4] = t.y, m[5] = b.y, m[6] = u.y, m[7] = p.y;
		m[8] = t.z, m[9] = b.z, m[10] = u.z, m[11] = p.z;
	}
}

void CMapTerrainLayer::SampleHeights(const Vec2D<float>* points, int count, float* out, int outCount)
{
	if (outCount != count || count <= 0)
		return;
	const int f = GetFloatsPerSample();
	const float s = GetTerrainHeightScale();
	CUtlVector<float> values;
	values.SetCount(count * f);
	SampleAtPoints(points, count, values.Base(), values.Count());
	for (int i = 0; i < count; ++i)
	{
		// The first float of a sample serves as the height. At a scale of 256, samples of 0.5, 1.5
		// and NaN give 128, 256 and -256.
		float v = values[i * f];
		// Written so a NaN sample reads as the lower bound rather than passing through.
		v = v > 1.0f ? 1.0f : (v >= -1.0f ? v : -1.0f);
		out[i] = v * s;
	}
}

// Texture --------------------------------------------------------------------------------------------------------------

void CMapTerrainLayer::GetTextureName(CUtlString* out) const
{
	char id[256];
	if (!FormatUniqueIdPath(GetUniqueIdPath(), id, sizeof(id), '.'))
		id[0] = '\0';
	// Room for an id of up to 255 characters, the 18 of the fixed text and the terminator, so the
	// name is not cut short.
	char name[300];
	snprintf(name, sizeof(name), "TerrainLayer_%s.ztex", id);
	*out = name;
}

ImageFormat CMapTerrainLayer::GetTextureFormat() const
{
	const TerrainLayerFormatRow_t* row = FindTerrainLayerFormat(GetFloatsPerSample());
	return row ? row->m_TextureFormat : IMAGE_FORMAT_NV_NULL;
}

ImageFormat CMapTerrainLayer::GetTextureDataFormat() const
{
	const TerrainLayerFormatRow_t* row = FindTerrainLayerFormat(GetFloatsPerSample());
	return row ? row->m_DataFormat : IMAGE_FORMAT_NV_NULL;
}

// Compares against what the device reports for the held texture. A difference in size or format
// asks for a new texture, as does a failed query; otherwise UpdateTexture writes into the existing
// one.
bool CMapTerrainLayer::TextureNeedsRebuild(int width, int height, ImageFormat format) const
{
	if (m_hTexture == RENDER_TEXTURE_HANDLE_INVALID)
		return true;
	IRenderDevice* device = ConnectedRenderDevice();
	RenderTextureCreateDesc_t desc;
	if (!device || !device->GetTextureDesc(m_hTexture, desc))
		return true;
	return desc.m_nWidth != width || desc.m_nHeight != height || desc.m_Format != format;
}

// For a handle whose reference stays with the caller: the layer adds its own before AdoptTexture
// releases the old texture. An invalid handle just releases.
void CMapTerrainLayer::SetTexture(RenderTextureHandle_t texture)
{
	if (texture == m_hTexture)
		return;
	IRenderDevice* device = ConnectedRenderDevice();
	if (device && texture != RENDER_TEXTURE_HANDLE_INVALID)
		device->AddTextureRef(texture);
	AdoptTexture(texture);
}

// Takes over a reference the caller already has, such as the one from CreateTexture2D, and so adds
// none; passing that handle to SetTexture would leave one reference too many.
void CMapTerrainLayer::AdoptTexture(RenderTextureHandle_t texture)
{
	IRenderDevice* device = ConnectedRenderDevice();
	if (device && m_hTexture != RENDER_TEXTURE_HANDLE_INVALID)
		device->ReleaseTexture(m_hTexture);
	m_hTexture = texture;
}

void CMapTerrainLayer::UpdateTexture()
{
	IRenderDevice* device = ConnectedRenderDevice();
	if (!device)
		return;
	const int width = m_nWidth;
	const int height = m_nHeight;
	// Texture descriptions carry 16-bit sizes; an empty grid has nothing to mirror.
	if (width <= 0 || height <= 0 || width > kTerrainMaxTextureSide || height > kTerrainMaxTextureSide)
		return;
	const ImageFormat textureFormat = GetTextureFormat();
	const ImageFormat dataFormat = GetTextureDataFormat();
	const bool rebuild = TextureNeedsRebuild(width, height, textureFormat);

	CUtlVector<float> values;
	GetAllSampleValues(&values);
	if (values.Count() == 0)
		return;
	// Measures the floats handed over, so it follows dataFormat and not the textureFormat, which
	// can be narrower.
	const uint64 bytes = uint64(values.Count()) * sizeof(float);
	if (rebuild)
	{
		CUtlString name;
		GetTextureName(&name);
		RenderTextureCreateDesc_t desc;
		desc.m_nWidth = int16(width);
		desc.m_nHeight = int16(height);
		desc.m_nDepth = 1;
		desc.m_nMipCount = 1;
		desc.m_nFlags = RENDER_TEXTURE_CREATE_DYNAMIC;
		for (float& c : desc.m_vBorderColor)
			c = 1.0f;
		desc.m_nAddressMode = RENDER_TEXTURE_ADDRESS_CLAMP;
		desc.m_Format = textureFormat;
		AdoptTexture(device->CreateTexture2D(name.Get(), desc, values.Base(), dataFormat, bytes));
		return;
	}
	CRenderContextPtr context(0, device, nullptr, "CMapTerrainLayer::UpdateTexture(757): ");
	if (!context.Get())
		return;
	RenderTextureBox_t box;
	box.m_nWidth = width;
	box.m_nHeight = height;
	// Size and format still match here, so the whole grid is written over the existing texture and
	// its handle stays the same.
	context->WriteTexture(m_hTexture, box, values.Base(), dataFormat, bytes);
	context->Submit();
}

// The descriptors are dropped; the calls exist for the linker, which may leave out an object file
// of a static library that nothing refers to.
void LinkTerrainLayerClasses()
{
	// Taking a descriptor pulls in the file that holds the class's element factory and registration.
	CMapTerrainLayer::GetClassInfo();
	CMapTerrainLayerPaintable::GetClassInfo();
	CMapTerrainLayerImage::GetClassInfo();
	CMapTerrainLayerWorldHeight::GetClassInfo();
}
