// The ground's triangle mesh: grid positions, the 21-float vertex, the shorter-diagonal triangulation, blend weights
// from the blend layers, and the whole-terrain mesh handed to the map build.
#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/paths/dmemeshtriangles.h>
#include <mapdoclib/terrain/terraindatasource.h>
#include <mapdoclib/terrain/terrainground.h>

#include "../nodes/mapdoclog.h"
#include "terrainsamplefirst.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmxfileio.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vectorbasis.h>
#include <meshutils/mesh.h>
#include <movieobjects/dmemesh.h>
#include <movieobjects/dmevertexdata.h>
#include <plinth0/logging.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// Whole quads of step along extent: floor(extent / step), saturated to 0 .. INT32_MAX (a NaN gives 0).
int32 TerrainGroundQuadCount(float extent, float step)
{
	// Written as a negated comparison so that a NaN step fails it along with zero and negative
	// ones, which leaves a positive, finite divisor below.
	if (!(step > 0.0f) || !std::isfinite(step))
		return 0;
	// An extent of 1000 with a step of 64 gives 15.625 and so 15 whole quads; the remaining 40
	// units get no quad.
	const double quads = std::floor(double(extent) / double(step));
	if (!(quads > 0.0))
		return 0;
	// The limit has to be applied before the cast, because converting a double outside the int32
	// range is undefined. An infinite extent ends up here as INT32_MAX.
	return quads >= double(INT32_MAX) ? INT32_MAX : int32(quads);
}

struct TerrainGroundFieldRow_t
{
	const char* m_pName;
	int32 m_nSemanticIndex;
	int32 m_nOffset;
	int32 m_nCount;
	int32 m_nType;
};

// Offsets and counts are in floats, and each offset is the previous offset plus the previous
// count, ending at 20 + 1 = 21 floats. ComputeGroundVertices, SampleBlendWeights and
// ConvertMeshForBuilder use the same offsets as bare numbers, so a change here has to be made in
// all of them.
const TerrainGroundFieldRow_t s_TerrainGroundFieldRows[kTerrainGroundVertexFields] = {
	{"position", 0, 0, 3, 42},
	{"normal", 0, 3, 3, 42},
	{"tangent", 0, 6, 4, 43},
	{"texcoord", 0, 10, 2, 41},
	{"VertexPaintBlendParams", 0, 12, 4, 43},
	{"VertexPaintBlendParams", 1, 16, 4, 43},
	{"color", 0, 20, 1, 43},
};
} // namespace

// Fills the table on the first call, through the initializer of a function static, which the
// language runs once even when threads race. The returned array lives until the program ends, so
// callers may keep the pointer.
const MeshAttribute_t* GetTerrainGroundVertexFields()
{
	static MeshAttribute_t s_Fields[kTerrainGroundVertexFields];
	static const bool s_bFilled = [] {
		for (int i = 0; i < kTerrainGroundVertexFields; ++i)
		{
			const TerrainGroundFieldRow_t& row = s_TerrainGroundFieldRows[i];
			s_Fields[i].m_AttributeName = row.m_pName;
			s_Fields[i].m_nSemanticIndex = row.m_nSemanticIndex;
			s_Fields[i].m_nOffset = row.m_nOffset;
			s_Fields[i].m_nComponentCount = row.m_nCount;
			s_Fields[i].m_nDataType = row.m_nType;
		}
		return true;
	}();
	(void)s_bFilled;
	return s_Fields;
}

// Lays the vertices out row by row, vertex (row i, column j) at index j + (quadsX + 1) * i, the
// order every other step here relies on. Two by one quads give 3 * 2 = 6 positions, with row 1,
// column 1 at index 4. Zero quads still give one position. Negative counts, or a total beyond
// INT_MAX, leave the output empty.
void BuildGroundGridPositions(int quadsX, int quadsY, float quadSize, const Vector& origin, CUtlVector<Vector>* out)
{
	out->RemoveAll();
	if (quadsX < 0 || quadsY < 0)
		return;
	const int64 count = (int64(quadsX) + 1) * (int64(quadsY) + 1);
	if (count > int64(INT_MAX))
		return;
	out->SetCount(int(count));
	for (int i = 0; i <= quadsY; ++i)
	{
		for (int j = 0; j <= quadsX; ++j)
			(*out)[j + (quadsX + 1) * i] =
				Vector(origin.x + float(j) * quadSize, origin.y + float(i) * quadSize, origin.z);
	}
}

// Writes all 21 floats of each vertex from the finished positions, so displacement and any
// transform must come first. The output needs room for columns * rows * 21 floats. With no
// vertices the bounds come out inverted, mins at FLT_MAX and maxs at -FLT_MAX.
void ComputeGroundVertices(int columns, int rows, float quadSize, const Vector* positions, float* outVertices,
	Vector* outBoundsMins, Vector* outBoundsMaxs)
{
	Vector mins(FLT_MAX, FLT_MAX, FLT_MAX);
	Vector maxs(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	auto at = [&](int i, int j) -> const Vector& { return positions[j + columns * i]; };
	const uint32 white = 0xFFFFFFFFu;
	for (int i = 0; i < rows; ++i)
	{
		for (int j = 0; j < columns; ++j)
		{
			// The slope is taken between the neighbours on both sides; clamping the indices makes
			// it one-sided at the border, where the vertex itself stands in for the missing
			// neighbour.
			Vector tangent = at(i, std::min(j + 1, columns - 1)) - at(i, std::max(j - 1, 0));
			NormalizeVectorInPlace(tangent);
			const Vector down = at(std::min(i + 1, rows - 1), j) - at(std::max(i - 1, 0), j);
			// The operand order decides which way the normal faces: on a flat grid the tangent is
			// (1, 0, 0) and the row difference points along +y, so the product points along +z.
			Vector normal = CrossProduct(tangent, down);
			NormalizeVectorInPlace(normal);
			const Vector& p = at(i, j);
			float* v = outVertices + size_t(j + columns * i) * kTerrainGroundVertexFloats;
			v[0] = p.x;
			v[1] = p.y;
			v[2] = p.z;
			v[3] = normal.x;
			v[4] = normal.y;
			v[5] = normal.z;
			v[6] = tangent.x;
			v[7] = tangent.y;
			v[8] = tangent.z;
			// Texture v falls as the rows advance along +y, so growing v runs along -y on a flat
			// grid, opposite to normal cross tangent; the negative sign agrees with that.
			v[9] = -1.0f;
			// Texture coordinates follow the grid column and row, not the displaced position, so
			// slopes stretch the texture. With quads of 64, column 4 gets 4 * 64 / 128 = 2.
			v[10] = float(j) * quadSize / 128.0f;
			v[11] = -float(i) * quadSize / 128.0f;
			// Clears both blend sets, floats 12 to 19. SampleBlendWeights fills the first set
			// afterwards; run before this, its weights would be lost.
			std::fill(v + 12, v + 20, 0.0f);
			// The bits are copied because an assignment would convert the integer to a float value
			// and change the four colour bytes.
			std::memcpy(v + 20, &white, sizeof(white));
			mins = Vector(std::min(mins.x, p.x), std::min(mins.y, p.y), std::min(mins.z, p.z));
			maxs = Vector(std::max(maxs.x, p.x), std::max(maxs.y, p.y), std::max(maxs.z, p.z));
		}
	}
	if (outBoundsMins)
		*outBoundsMins = mins;
	if (outBoundsMaxs)
		*outBoundsMaxs = maxs;
}

// Writes two triangles, six indices, per quad. The caller's index count must be exactly quadsX *
// quadsY * 6; on a mismatch nothing is written and the output keeps its former contents.
void BuildGroundIndices(const Vector* positions, int quadsX, int quadsY, int indexCount, int32* outIndices)
{
	if (quadsX < 0 || quadsY < 0 || int64(indexCount) != int64(quadsX) * int64(quadsY) * 6)
		return;
	const int columns = quadsX + 1;
	int32* out = outIndices;
	for (int i = 0; i < quadsY; ++i)
	{
		for (int j = 0; j < quadsX; ++j)
		{
			// The corners go round the quad as a, b, c, d. With 3 columns, the quad at row 0,
			// column 1 has a = 1, b = 2, c = 5 and d = 4.
			const int32 a = j + columns * i;
			const int32 b = a + 1;
			const int32 c = a + 1 + columns;
			const int32 d = a + columns;
			const Vector ac = positions[a] - positions[c];
			const Vector bd = positions[b] - positions[d];
			const int32 cut[2][6] = {{a, b, c, a, c, d}, {a, b, d, b, c, d}};
			// Squared lengths order the same as lengths, so no root is needed. A tie picks the a-c
			// diagonal, which cuts level square quads all the same way. Both cuts keep the same
			// winding, so neighbouring triangles face the same side whichever is chosen.
			const int32* quad = DotProduct(ac, ac) <= DotProduct(bd, bd) ? cut[0] : cut[1];
			std::memcpy(out, quad, sizeof(cut[0]));
			out += 6;
		}
	}
}

void CMapTerrainGround::SampleBlendWeights(const CUtlVector<Vector>* positions, float* vertices)
{
	const int count = positions ? positions->Count() : 0;
	if (count == 0 || !vertices)
		return;
	CTerrainInput* const inputs[3] = {&m_BlendInputR, &m_BlendInputG, &m_BlendInputB};
	CUtlVector<float> weights;
	weights.SetCount(count);
	for (int channel = 0; channel < 3; ++channel)
	{
		// The buffer is shared by the three channels; clearing it keeps an entry the sampler does
		// not write from carrying over the previous channel's weight.
		std::fill(weights.begin(), weights.end(), 0.0f);
		// A colour layer weighs each vertex with its own sample's first value.
		SampleFirstValuesAtPositions(inputs[channel]->GetSourceOutput(), positions->Base(), count, weights.Base());
		// Channels 0, 1 and 2 land in floats 12, 13 and 14; the fourth value of the set, float 15,
		// is zeroed after the loop.
		for (int k = 0; k < count; ++k)
			vertices[size_t(k) * kTerrainGroundVertexFloats + 12 + channel] = weights[k];
	}
	for (int k = 0; k < count; ++k)
		vertices[size_t(k) * kTerrainGroundVertexFloats + 15] = 0.0f;
}

void CMapTerrainGround::GetQuadCounts(int32* quadsX, int32* quadsY) const
{
	// Reports counts that respect both the limit per side and the limit on the total. Going beyond
	// either sets both counts to zero instead of clamping them, so a ground is never cut down to
	// part of its size. The product is taken in 64 bits to keep it from overflowing.
	int32 qx = TerrainGroundQuadCount(m_vTerrainSize.x, m_flQuadSize);
	int32 qy = TerrainGroundQuadCount(m_vTerrainSize.y, m_flQuadSize);
	if (qx > kMaxTerrainGridCount || qy > kMaxTerrainGridCount)
	{
		Log_Warning(GetMapDocLogChannel(), "Ground \"%s\": %d x %d quads are beyond %d a side; the ground stays empty\n",
			const_cast<CMapTerrainGround*>(this)->GetDisplayName(), qx, qy, kMaxTerrainGridCount);
		qx = qy = 0;
	}
	else if (int64(qx) * int64(qy) > kMaxTerrainGroundQuads)
	{
		Log_Warning(GetMapDocLogChannel(), "Ground \"%s\": %d x %d quads are more than %lld in all; the ground stays empty\n",
			const_cast<CMapTerrainGround*>(this)->GetDisplayName(), qx, qy, static_cast<long long>(kMaxTerrainGroundQuads));
		qx = qy = 0;
	}
	*quadsX = qx;
	*quadsY = qy;
}

void CMapTerrainGround::DisplaceGroundPositions(CUtlVector<Vector>* positions) const
{
	ITerrainDataSource* displacement = GetDisplacementSource();
	if (!displacement || positions->Count() == 0)
		return;
	// The undisplaced positions are kept because the source overwrites the array in place.
	CUtlVector<Vector> flat;
	flat.CopyArray(positions->Base(), positions->Count());
	displacement->DisplacePositions(positions->Base(), positions->Count());
	for (int i = 0; i < positions->Count(); ++i)
	{
		const Vector& p = (*positions)[i];
		// One bad component sends the whole vertex back to its flat position, so no NaN or
		// infinity coming from the displacement reaches the normals or the diagonal choice.
		if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
			(*positions)[i] = flat[i];
	}
}

bool CMapTerrainGround::BuildBuilderMesh(bool localSpace, CMesh* out)
{
	// A side that is no number (a damaged terrain's, which the terrain reports) places no vertex anywhere.
	if (!std::isfinite(m_vTerrainSize.x) || !std::isfinite(m_vTerrainSize.y))
		return false;
	int32 quadsX = 0;
	int32 quadsY = 0;
	GetQuadCounts(&quadsX, &quadsY);
	const float w = m_vTerrainSize.x;
	const float h = m_vTerrainSize.y;
	CUtlVector<Vector> grid;
	// The grid starts at minus half the size, so any remainder is left uncovered at the far sides:
	// a width of 1000 with quads of 64 runs from -500 to 460.
	BuildGroundGridPositions(quadsX, quadsY, m_flQuadSize, Vector(-w * 0.5f, -h * 0.5f, 0.0f), &grid);
	CUtlVector<Vector> positions;
	// Displacement and the transform work on a copy; the flat local grid is needed again for the
	// blend weights.
	positions.CopyArray(grid.Base(), grid.Count());
	DisplaceGroundPositions(&positions);
	if (!localSpace)
	{
		matrix3x4_t local;
		GetLocalMatrix(local);
		for (Vector& p : positions)
			p = Matrix3x4TransformPoint(local, p);
	}
	// Catches a grid too large for BuildGroundGridPositions, which comes back empty. Zero quads
	// pass with a single vertex and no indices.
	if (positions.Count() == 0 || int64(positions.Count()) != (int64(quadsX) + 1) * (int64(quadsY) + 1))
		return false;
	const int indexCount = quadsX * quadsY * 6;
	out->AllocateMesh(positions.Count(), indexCount, kTerrainGroundVertexFloats, GetTerrainGroundVertexFields(),
		kTerrainGroundVertexFields);
	out->m_Material = GetMaterialName();
	ComputeGroundVertices(quadsX + 1, quadsY + 1, m_flQuadSize, positions.Base(), out->m_pVertices, nullptr, nullptr);
	// Sampled at the flat local grid, so neither displacement nor the node's transform moves the
	// painted blend across the ground.
	SampleBlendWeights(&grid, out->m_pVertices);
	BuildGroundIndices(positions.Base(), quadsX, quadsY, indexCount, out->m_pIndices);
	return true;
}

namespace
{
// Floats [offset, offset + count) of every vertex as one field of the base state.
void AddTerrainGroundMeshField(CDmeVertexData& state, const char* name, int arrayType, const CMesh& mesh, int offset,
	int count)
{
	const int n = mesh.m_nVertexCount;
	CUtlVector<float> values;
	values.SetCount(n * count);
	CUtlVector<int> identity;
	identity.SetCount(n);
	for (int i = 0; i < n; ++i)
	{
		// Packs the field's floats tightly, as the vertex stride is 21 floats while the field
		// takes only count of them.
		std::memcpy(values.Base() + size_t(i) * count, mesh.Vertex(i) + offset, sizeof(float) * size_t(count));
		identity[i] = i;
	}
	const int field = state.CreateField(name, arrayType);
	if (field < 0)
		return;
	state.AddVertexData(field, n);
	// Subtracting the array offset turns the array attribute type into the type of one element,
	// which describes the values passed in.
	state.SetVertexData(field, 0, n, arrayType - AT_ARRAY_OFFSET, values.Base());
	state.SetVertexIndices(field, 0, n, identity.Base());
}

// The packed RGBA8 colour of every vertex (float 20, its bytes in memory order) as the base state's colour field.
void AddTerrainGroundMeshColour(CDmeVertexData& state, const CMesh& mesh)
{
	const int n = mesh.m_nVertexCount;
	CUtlVector<Color> colours;
	colours.SetCount(n);
	CUtlVector<int> identity;
	identity.SetCount(n);
	for (int i = 0; i < n; ++i)
	{
		uint8 rgba[4];
		std::memcpy(rgba, mesh.Vertex(i) + 20, sizeof(rgba));
		colours[i] = Color(rgba[0], rgba[1], rgba[2], rgba[3]);
		identity[i] = i;
	}
	const int field = state.CreateField("color$0", AT_COLOR_ARRAY);
	if (field < 0)
		return;
	state.AddVertexData(field, n);
	state.SetVertexData(field, 0, n, AT_COLOR, colours.Base());
	state.SetVertexIndices(field, 0, n, identity.Base());
}
} // namespace

// Replaces the caller's list with one record holding the serialized mesh. Failures before
// serialization leave the list as it was; a failed serialization leaves it empty.
bool CMapTerrainGround::ConvertMeshForBuilder(uint32 /*kind*/, int32 keepLocalSpace, void* records)
{
	auto* list = static_cast<CUtlVector<BuilderMeshRecord_t>*>(records);
	if (!list)
		return false;
	CMesh mesh;
	if (!BuildBuilderMesh(keepLocalSpace != 0, &mesh))
		return false;

	// The builder takes meshes as binary DMX: positions, normals, tangents and texcoords through the shared triangle
	// writer, the two blend sets and the colour as fields of their own.
	const int n = mesh.m_nVertexCount;
	CUtlVector<int32> indices;
	indices.CopyArray(mesh.m_pIndices, mesh.m_nIndexCount);
	CUtlVector<Vector> positions;
	CUtlVector<Vector> normals;
	CUtlVector<float> tangents;
	CUtlVector<float> texcoords;
	positions.SetCount(n);
	normals.SetCount(n);
	tangents.SetCount(4 * n);
	texcoords.SetCount(2 * n);
	for (int i = 0; i < n; ++i)
	{
		const float* v = mesh.Vertex(i);
		positions[i] = Vector(v[0], v[1], v[2]);
		normals[i] = Vector(v[3], v[4], v[5]);
		std::memcpy(&tangents[4 * i], v + 6, 4 * sizeof(float));
		std::memcpy(&texcoords[2 * i], v + 10, 2 * sizeof(float));
	}
	const DmElementHandle_t handle = g_pDataModel->CreateElement("DmeMesh", nullptr, DMFILEID_INVALID);
	CDmeMesh* dmeMesh = g_pDataModel->GetElement<CDmeMesh>(handle);
	if (!dmeMesh)
	{
		// A valid handle whose element is not a CDmeMesh still owns an element, which would
		// otherwise stay behind in the data model.
		if (handle != DMELEMENT_HANDLE_INVALID)
			g_pDataModel->DestroyElement(handle);
		return false;
	}
	// Holds pointers to the local arrays above, so they must stay alive and unresized until the
	// fill call returns.
	DmeMeshTriangles_t triangles;
	triangles.m_pszMaterial = GetMaterialName();
	triangles.m_pIndices = &indices;
	triangles.m_pPositions = &positions;
	triangles.m_pNormals = &normals;
	triangles.m_pTangents = &tangents;
	triangles.m_pTexCoords = &texcoords;
	FillDmeMeshFromTriangles(dmeMesh, triangles);
	if (CDmeVertexData* state = dmeMesh->FindOrCreateBaseState("bind"))
	{
		AddTerrainGroundMeshField(*state, "VertexPaintBlendParams$0", AT_VECTOR4_ARRAY, mesh, 12, 4);
		AddTerrainGroundMeshField(*state, "VertexPaintBlendParams$1", AT_VECTOR4_ARRAY, mesh, 16, 4);
		AddTerrainGroundMeshColour(*state, mesh);
	}

	list->RemoveAll();
	BuilderMeshRecord_t& record = (*list)[list->AddToTail()];
	record.m_bTerrainMesh = true;
	const bool written = g_pDmxFileIO->Serialize(record.m_MeshData, "binary", "dmx", dmeMesh->GetHandle());
	// The element tree only carries the data to the serializer, so it is destroyed whether or not
	// the write succeeded.
	dmeMesh->DestroyElementTree(TD_ALL);
	if (!written)
		list->RemoveAll();
	return written;
}
