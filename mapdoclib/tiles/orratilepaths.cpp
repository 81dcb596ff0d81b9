/*
 * Turns the path edges around a grid cell into one blend byte per vertex. The parameters start
 * from console variables and can then be overwritten by attributes of the tile materials.
 * ComputeCellPathWeights clears the output and lays lines, discs, diamonds and triangles over it
 * through the rasterisers. Each rasteriser skips vertices on steep ground and keeps the larger of
 * the old and new byte, so the order of the shapes does not change the result. The console
 * variable table is the only state read from outside the arguments and materials.
 */
#include <mapdoclib/tiles/orratilepaths.h>

#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <mapdoclib/tiles/maptilesetelements.h>
#include <mathlib/pickqueries.h>
#include <plinth0/utlstringtoken.h>
#include <toolrenderutils/toolmaterials.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// The square root of two. A path of width 32 has lines of radius 16, and the discs at their ends
// get about 22.6, so they bulge past the line.
constexpr float kPathDiscScale = 1.4142135f;

// The path variables are private to the library's variable table; they are read by name, and before the variable
// system registers them their registered default stands.
const MapDocConVar_t* FindPathConVar(const char* name)
{
	int count = 0;
	const MapDocConVar_t* rows = GetMapDocConVars(&count);
	for (int i = 0; i < count; ++i)
	{
		if (std::strcmp(rows[i].m_pName, name) == 0)
			return &rows[i];
	}
	return nullptr;
}

// The order of the tests matters: the handle pointer is checked before it is used, and the value
// is asked for only on a valid handle. Any failure sends the readers below to the registered
// default.
bool IsPathConVarLive(const MapDocConVar_t* row)
{
	return row->m_pHandle && row->m_pHandle->IsValid() && row->m_pHandle->GetValuePtr(-1);
}

float ReadPathConVarFloat(const char* name)
{
	const MapDocConVar_t* row = FindPathConVar(name);
	// A name missing from the table reads as zero, not as an error, so a misspelt name silently
	// switches its setting off.
	if (!row)
		return 0.0f;
	return IsPathConVarLive(row) ? ReadMapDocConVarFloat(*row->m_pHandle) : row->m_Default.m_flFloat;
}

bool ReadPathConVarBool(const char* name)
{
	const MapDocConVar_t* row = FindPathConVar(name);
	if (!row)
		return false;
	return IsPathConVarLive(row) ? ReadMapDocConVarBool(*row->m_pHandle) : row->m_Default.m_bBool;
}

// A material parameter as a float: a number first, then a whole number converted. Material files are outside data:
// a text that reads as NaN or infinity is no usable number and counts as absent, since the rasterisers turn the
// opacity into a byte and a NaN there has no value at all.
bool ReadMaterialFloat(ResourceHandle_t material, CUtlStringToken name, float* out)
{
	// On failure *out is left alone, which lets callers pass a field that already holds its
	// default.
	if (const char* text = GetMaterialStringAttribute(material, name))
	{
		char* end = nullptr;
		const float value = std::strtof(text, &end);
		// The whole text has to be a number: "0.5" is taken, while "0.5x" or an empty text falls
		// through to the integer lookup.
		if (end != text && *end == '\0')
		{
			if (!std::isfinite(value))
				return false;
			*out = value;
			return true;
		}
	}
	// Two different defaults tell an absent integer from a present one.
	const int32 a = GetMaterialIntAttribute(material, name, 0);
	// A stored 3 comes back as 3 both times and is accepted; an absent attribute comes back as 0
	// and then 1, and is refused.
	const int32 b = GetMaterialIntAttribute(material, name, 1);
	if (a != b)
		return false;
	*out = static_cast<float>(a);
	return true;
}

// The per-field material parameters in TilePathParameters_t field order (sharpness handled on its own).
struct PathMaterialField_t
{
	CUtlStringToken m_Token;
	// Byte offset of a float member of TilePathParameters_t. PathField reinterprets the bytes
	// there, so an entry for a member of another type would corrupt the structure.
	size_t m_nOffset;
};

// Finding one of these three ends the material search in ReadTilePathMaterialParameters. The layer
// fields below are read as well but do not end it.
const PathMaterialField_t s_PathFoundFields[] = {
	{MakeStringToken("orra.tile_path.falloff"), offsetof(TilePathParameters_t, m_flFalloff)},
	{MakeStringToken("orra.tile_path.opacity"), offsetof(TilePathParameters_t, m_flOpacity)},
	{MakeStringToken("orra.tile_path.width"), offsetof(TilePathParameters_t, m_flWidth)},
};

const PathMaterialField_t s_PathLayerFields[] = {
	{MakeStringToken("orra.tile_path.layer1_sharpness"), offsetof(TilePathParameters_t, m_flLayerSharpness[0])},
	{MakeStringToken("orra.tile_path.layer2_sharpness"), offsetof(TilePathParameters_t, m_flLayerSharpness[1])},
	{MakeStringToken("orra.tile_path.layer3_sharpness"), offsetof(TilePathParameters_t, m_flLayerSharpness[2])},
	{MakeStringToken("orra.tile_path.layer1_opacity"), offsetof(TilePathParameters_t, m_flLayerOpacity[0])},
	{MakeStringToken("orra.tile_path.layer2_opacity"), offsetof(TilePathParameters_t, m_flLayerOpacity[1])},
	{MakeStringToken("orra.tile_path.layer3_opacity"), offsetof(TilePathParameters_t, m_flLayerOpacity[2])},
};

constexpr CUtlStringToken kPathSharpnessToken = MakeStringToken("orra.tile_path.sharpness");

float& PathField(TilePathParameters_t* params, size_t offset)
{
	return *reinterpret_cast<float*>(reinterpret_cast<uint8*>(params) + offset);
}

bool IsPathVertexFlatEnough(const Vector* normals, int i)
{
	// A NaN normal is not flat enough either.
	return normals[i].z >= kPathMaxSlopeNormalZ;
}

uint8 PathSolidByte(const TilePathParameters_t& params)
{
	// The conversion truncates: an opacity of 0.5 gives 127.5 and is stored as 127.
	const float o = std::clamp(params.m_flOpacity, 0.0f, 1.0f);
	return static_cast<uint8>(std::clamp(static_cast<int>(o * 255.0f), 0, 255));
}
} // namespace

bool IsTilePathFixupEnabled()
{
	return ReadPathConVarBool("dravik_orra_path_fixup");
}

bool UseTilePathMaterialSettings()
{
	return ReadPathConVarBool("dravik_orra_path_use_material_settings");
}

void GetDefaultTilePathParameters(TilePathParameters_t* out)
{
	out->m_flFalloff = ReadPathConVarFloat("dravik_orra_path_falloff");
	out->m_flOpacity = ReadPathConVarFloat("dravik_orra_path_opacity");
	out->m_flWidth = ReadPathConVarFloat("dravik_orra_path_width");
	// One variable feeds all three layers. Layer opacity has no variable and starts at fully
	// opaque.
	const float sharpness = ReadPathConVarFloat("dravik_orra_path_sharpness");
	for (int k = 0; k < 3; ++k)
	{
		out->m_flLayerSharpness[k] = sharpness;
		out->m_flLayerOpacity[k] = 1.0f;
	}
}

// Overwrites only what a material supplies, so inOut must hold usable defaults on entry. The first
// material with a falloff, opacity or width ends the search with true. A material with only
// sharpness or layer values has those written to inOut while the search moves on, so a false
// result does not mean that inOut is unchanged.
bool ReadTilePathMaterialParameters(CDravikPolyMesh* mesh, CTileSetMaterialSet* defaultSet,
	CTileSetMaterialSet* cellSet, TilePathParameters_t* inOut)
{
	if (!mesh || !inOut)
		return false;
	for (int m = 0; m < mesh->GetMaterialCount(); ++m)
	{
		ResourceHandle_t material = mesh->GetMaterial(m).Get();
		if (material && defaultSet && cellSet)
		{
			// The cell may show its tiles with another material set. The slot found in the default
			// set is looked up in the cell's set, and an empty slot there keeps the mesh's own
			// material.
			const int32 index = defaultSet->FindMaterialIndex(material);
			if (index >= 0)
			{
				if (ResourceHandle_t replacement = cellSet->GetMaterial(index))
					material = replacement;
			}
		}
		if (!material)
			continue;

		bool found = false;
		for (const PathMaterialField_t& field : s_PathFoundFields)
			found |= ReadMaterialFloat(material, field.m_Token, &PathField(inOut, field.m_nOffset));

		float sharpness = 0.0f;
		// The common sharpness has to be applied before the layer fields, which may override it.
		// With sharpness 0.5 and layer2_sharpness 0.8 the layers end up as 0.5, 0.8, 0.5.
		if (ReadMaterialFloat(material, kPathSharpnessToken, &sharpness))
		{
			for (float& value : inOut->m_flLayerSharpness)
				value = sharpness;
		}
		for (const PathMaterialField_t& field : s_PathLayerFields)
			ReadMaterialFloat(material, field.m_Token, &PathField(inOut, field.m_nOffset));

		if (found)
			return true;
	}
	return false;
}

void RasterizePathShapes(const PathShape_t* shapes, int shapeCount, const TilePathParameters_t& params, int n,
	const Vector* positions, const Vector* normals, uint8* weights)
{
	const float o = std::clamp(params.m_flOpacity, 0.0f, 1.0f);
	// Falloff blends two profiles: 0 gives a hard edge at the radius, 1 a linear fade from the
	// shape's axis to the radius.
	const float f = std::clamp(params.m_flFalloff, 0.0f, 1.0f);
	for (int i = 0; i < n; ++i)
	{
		if (!IsPathVertexFlatEnough(normals, i))
			continue;
		const Vector2D p(positions[i].x, positions[i].y);
		float soft = 0.0f;
		float hard = 0.0f;
		for (int s = 0; s < shapeCount; ++s)
		{
			const PathShape_t& shape = shapes[s];
			// A negative radius (a material's negative width) covers nothing; in the soft term it would give values
			// above 1 that grow without bound away from the shape.
			if (!(shape.m_flRadius >= 0.0f))
				continue;
			const Vector2D a(shape.m_flStartX, shape.m_flStartY);
			const Vector2D b(shape.m_flEndX, shape.m_flEndY);
			// The line helper measures to the start point itself for a shape shorter than sqrt(1e-5): a disc.
			const float d = DistanceToLine2D(p, a, b);
			// The strongest shape wins; overlaps do not add up. For radius 16 and distance 4, soft
			// is 0.75 and hard is 1; falloff 0.5 makes that 0.875, and at full opacity the byte is
			// 223.
			soft = std::max(soft, 1.0f - std::min(1.0f, d / shape.m_flRadius));
			hard = std::max(hard, shape.m_flRadius >= d ? 1.0f : 0.0f);
		}
		const float value = o * (hard + (soft - hard) * f);
		const uint8 byte = static_cast<uint8>(std::clamp(static_cast<int>(value * 255.0f), 0, 255));
		// Taking the maximum keeps what earlier shapes painted, which is also why the caller must
		// clear the array before the first shape.
		weights[i] = std::max(weights[i], byte);
	}
}

// Covers the points whose X and Y distances from the centre add up to at most the radius. Only the
// opacity is used from the parameters: the diamond is solid up to its rim and has no falloff.
void RasterizePathDiamond(float centerX, float centerY, float radius, const TilePathParameters_t& params, int n,
	const Vector* positions, const Vector* normals, uint8* weights)
{
	const uint8 b = PathSolidByte(params);
	for (int i = 0; i < n; ++i)
	{
		if (!IsPathVertexFlatEnough(normals, i))
			continue;
		if (std::fabs(positions[i].x - centerX) + std::fabs(positions[i].y - centerY) <= radius)
			weights[i] = std::max(weights[i], b);
	}
}

void RasterizePathTriangle(const Vector2D& a, const Vector2D& b, const Vector2D& c, const TilePathParameters_t& params,
	int n, const Vector* positions, const Vector* normals, uint8* weights)
{
	const uint8 solid = PathSolidByte(params);
	// The inside test writes each point as a + u * e1 + v * e2 and solves for u and v with dot
	// products, so either winding of the corners works.
	const Vector2D e1 = b - a;
	const Vector2D e2 = c - a;
	const float d11 = e1.x * e1.x + e1.y * e1.y;
	const float d22 = e2.x * e2.x + e2.y * e2.y;
	const float d12 = e1.x * e2.x + e1.y * e2.y;
	// A degenerate triangle gives a non-finite inverse, and then no vertex passes the inside test.
	const float inv = 1.0f / (d11 * d22 - d12 * d12);
	for (int i = 0; i < n; ++i)
	{
		if (!IsPathVertexFlatEnough(normals, i))
			continue;
		const Vector2D t(positions[i].x - a.x, positions[i].y - a.y);
		const float d1 = e1.x * t.x + e1.y * t.y;
		const float d2 = e2.x * t.x + e2.y * t.y;
		// With a (0,0), b (4,0), c (0,4) and the point (1,1), d11 and d22 are 16, d12 is 0, and d1
		// and d2 are 4; u and v are both 0.25, so the point is inside. Points on the side from b
		// to c have u + v = 1 and stay out, while the two sides at a are included.
		const float v = (d11 * d2 - d12 * d1) * inv;
		const float u = (d22 * d1 - d12 * d2) * inv;
		if (v >= 0.0f && u >= 0.0f && u + v < 1.0f)
			weights[i] = std::max(weights[i], solid);
	}
}

void ComputeCellPathWeights(const OrraCellPathGeometry_t& cell, const TilePathParameters_t& params,
	int pathEdgeCount, const bool pathEdges[4], const Vector* positions, const Vector* normals, int count,
	CUtlVector<uint8>* weights)
{
	// The weights are replaced, not added to, and the zero fill is needed because the rasterisers
	// only ever raise a byte. An empty cell skips the memset.
	weights->SetCount(count);
	if (count > 0)
		std::memset(weights->Base(), 0, count);
	uint8* out = weights->Base();

	const float h = params.m_flWidth * 0.5f;
	// The diamond radius comes from the X size alone and ends one unit short of half a cell: a
	// size of 128 gives 63.
	const float rc = cell.m_flCellSizeX * 0.5f - 1.0f;

	// Lines between every pair of path-edge midpoints, and a disc around each midpoint.
	PathShape_t shapes[10];
	// Ten slots are exactly enough: four path edges make six pairs and four discs. Two path edges
	// make one line and two discs.
	int shapeCount = 0;
	for (int k = 0; k < 4; ++k)
	{
		if (!pathEdges[k])
			continue;
		const Vector& mk = cell.m_vEdgeMidpoints[k];
		for (int j = k + 1; j < 4; ++j)
		{
			if (pathEdges[j])
			{
				const Vector& mj = cell.m_vEdgeMidpoints[j];
				shapes[shapeCount++] = PathShape_t{mk.x, mk.y, mj.x, mj.y, h};
			}
		}
		// Equal start and end points make the shape a disc, so a single path edge still paints
		// something.
		shapes[shapeCount++] = PathShape_t{mk.x, mk.y, mk.x, mk.y, h * kPathDiscScale};
	}
	if (shapeCount > 0)
		RasterizePathShapes(shapes, shapeCount, params, count, positions, normals, out);

	// Corners where paths meet.
	for (int v = 0; v < 4; ++v)
	{
		// The path-edge count of an unused corner may be unset, so this test has to come before it
		// is read.
		if (!cell.m_bCornerUsed[v])
			continue;
		const Vector& corner = cell.m_vCorners[v];
		if (cell.m_nCornerPathEdges[v] == 4)
		{
			RasterizePathDiamond(corner.x, corner.y, rc, params, count, positions, normals, out);
		}
		else if (cell.m_nCornerPathEdges[v] == 3)
		{
			// These midpoints are filled only when exactly three path edges meet at the corner, so
			// they may not be read in another branch.
			const Vector* m = cell.m_vCornerPathMidpoints[v];
			RasterizePathTriangle(Vector2D(m[0].x, m[0].y), Vector2D(m[1].x, m[1].y), Vector2D(m[2].x, m[2].y), params,
				count, positions, normals, out);
			// The radius is the full path width, twice that of the lines, which rounds off the
			// junction at the corner itself.
			const PathShape_t disc{corner.x, corner.y, corner.x, corner.y, 2.0f * h};
			RasterizePathShapes(&disc, 1, params, count, positions, normals, out);
		}
	}

	// The cell centre.
	if (pathEdgeCount == 4)
	{
		// The centre is the mean of the four edge midpoints, so it follows the given world
		// positions instead of being derived from the cell size.
		Vector centre(0.0f, 0.0f, 0.0f);
		for (const Vector& m : cell.m_vEdgeMidpoints)
			centre += m;
		centre = centre * 0.25f;
		RasterizePathDiamond(centre.x, centre.y, rc, params, count, positions, normals, out);
	}
	else if (pathEdgeCount == 3)
	{
		Vector2D m[3];
		int used = 0;
		for (int k = 0; k < 4 && used < 3; ++k)
		{
			if (pathEdges[k])
				m[used++] = Vector2D(cell.m_vEdgeMidpoints[k].x, cell.m_vEdgeMidpoints[k].y);
		}
		// The count and the flags arrive as separate arguments; the triangle is drawn only if the
		// flags really supply three midpoints.
		if (used == 3)
			RasterizePathTriangle(m[0], m[1], m[2], params, count, positions, normals, out);
	}
}

// Blend vertices lie eight steps to a cell, so a vertex on a cell border belongs to two cells and
// one on a cell corner to four. In a 4 by 4 grid, column 8, row 8 gives cells 5, 4, 1, 0, and
// column 8, row 3 gives 1, 0. Cells outside the grid are returned as -1 and still counted. Column
// and row must not be negative, because the division truncates toward zero and would place -1 in
// cell 0.
int GetBlendVertexCellsOfGrid(int width, int height, int column, int row, int cells[4])
{
	auto cellAt = [&](int x, int y) { return x >= 0 && y >= 0 && x < width && y < height ? x + width * y : -1; };
	const int x = column / 8;
	const int y = row / 8;
	const bool onColumnLine = column % 8 == 0;
	const bool onRowLine = row % 8 == 0;
	int count = 0;
	cells[count++] = cellAt(x, y);
	if (onColumnLine)
		cells[count++] = cellAt(x - 1, y);
	if (onRowLine)
		cells[count++] = cellAt(x, y - 1);
	if (onColumnLine && onRowLine)
		cells[count++] = cellAt(x - 1, y - 1);
	return count;
}
