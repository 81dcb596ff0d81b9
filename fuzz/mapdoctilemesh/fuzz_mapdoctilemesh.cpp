// A tile mesh's stored face element filled from the input: eight arrays of arbitrary ints (face ids, assignments,
// tints, configuration counts and node lists, property indices into a small string pool), read into face records,
// written back, read into fresh records and written again. The two writes must be equal.
#include "../dmx/dmxfuzzmodel.h"

#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/tiles/tilemeshdata.h>
#include <mapdoclib/tiles/tilemeshface.h>
#include <meshutils/polygonmeshedit.h>
#include <meshutils/polygonmeshstreams.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kSide = 3;

void BuildGrid(CDravikPolyMesh& mesh)
{
	mesh.EnsureStandardStreams();
	CPolygonMeshScopedEdit edit(&mesh, "Build", false, false);
	const int side = kSide + 1;
	std::vector<VertexHandle_t> vertices(size_t(side * side));
	if (!mesh.AddVertices(side * side, vertices.data()))
		std::abort();
	const PolygonMeshStreamId_t stream = mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
	Vector* positions = mesh.m_VertexData.GetStreamValues<Vector>(stream);
	for (int i = 0; i < side * side; ++i)
		positions[mesh.GetVertexDataIndex(vertices[size_t(i)])] = Vector(float(i % side) * 64, float(i / side) * 64, 0);
	for (int y = 0; y < kSide; ++y)
	{
		for (int x = 0; x < kSide; ++x)
		{
			const VertexHandle_t quad[4] = {vertices[size_t(y * side + x)], vertices[size_t(y * side + x + 1)],
				vertices[size_t((y + 1) * side + x + 1)], vertices[size_t((y + 1) * side + x)]};
			FaceHandle_t face;
			mesh.AddFace(quad, 4, &face, nullptr);
		}
	}
}

class CFuzzInts
{
public:
	CFuzzInts(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
	bool Empty() const { return m_nOffset >= m_nSize; }
	uint8_t Byte() { return Empty() ? 0 : m_pData[m_nOffset++]; }
	int Int()
	{
		// Mostly small values with an occasional full-width one, so counts and indices both land near the edges.
		const uint8_t kind = Byte();
		if ((kind & 7) != 0)
			return int(int8_t(Byte()));
		int value = 0;
		for (int i = 0; i < 4; ++i)
			value = int(uint32_t(value) << 8 | Byte());
		return value;
	}

private:
	const uint8_t* m_pData;
	size_t m_nSize;
	size_t m_nOffset = 0;
};

bool ElementsEqual(const CDmeTileMesh* a, const CDmeTileMesh* b)
{
	auto same = [](const auto& x, const auto& y) {
		if (x.Count() != y.Count())
			return false;
		for (int i = 0; i < x.Count(); ++i)
		{
			if (!(x[i] == y[i]))
				return false;
		}
		return true;
	};
	return same(a->m_FaceIds, b->m_FaceIds) && same(a->m_TileSetAssignments, b->m_TileSetAssignments) &&
		   same(a->m_MaterialSetAssignments, b->m_MaterialSetAssignments) &&
		   same(a->m_FaceTintColors, b->m_FaceTintColors) && same(a->m_TileConfiguration, b->m_TileConfiguration) &&
		   same(a->m_PropertyNameIndices, b->m_PropertyNameIndices) &&
		   same(a->m_PropertyValueIndices, b->m_PropertyValueIndices) && same(a->m_PropertyStrings, b->m_PropertyStrings);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 14))
		return 0;
	CFuzzDataModel model;
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("tilemesh.zmap");
	auto make = [file] {
		return g_pDataModel->GetElement<CDmeTileMesh>(g_pDataModel->CreateElement(kTileMeshDataElementType, "tileMesh", file));
	};
	CDmeTileMesh* in = make();
	if (!in)
		std::abort();
	CFuzzInts ints(data, size);
	static const char* const s_Strings[] = {"height", "0", "128", "path", "HEIGHT", "", "water", "wet"};
	const int stringCount = ints.Byte() % 9;
	for (int i = 0; i < stringCount; ++i)
		in->m_PropertyStrings.AddToTail(DmInternString(s_Strings[i % 8]));
	CDmArrayVar<int>* arrays[] = {&in->m_FaceIds, &in->m_TileSetAssignments, &in->m_MaterialSetAssignments,
		&in->m_TileConfiguration, &in->m_PropertyNameIndices, &in->m_PropertyValueIndices};
	for (CDmArrayVar<int>* array : arrays)
	{
		const int count = ints.Byte() % 32;
		for (int i = 0; i < count; ++i)
			array->AddToTail(ints.Int());
	}
	const int tints = ints.Byte() % 16;
	for (int i = 0; i < tints; ++i)
		in->m_FaceTintColors.AddToTail(Color(ints.Byte(), ints.Byte(), ints.Byte(), ints.Byte()));

	const TileMeshSlot_t slots[2] = {};
	CDravikPolyMesh mesh;
	BuildGrid(mesh);
	CDmeTileMesh* first = make();
	CDmeTileMesh* second = make();
	{
		CTileMeshFaceManager manager(nullptr, &mesh);
		manager.SetTileSetMapSlots(slots, 2);
		ReadTileMeshData(&manager, in, nullptr);
		WriteTileMeshData(&manager, first);
	}
	{
		CTileMeshFaceManager manager(nullptr, &mesh);
		manager.SetTileSetMapSlots(slots, 2);
		ReadTileMeshData(&manager, first, nullptr);
		WriteTileMeshData(&manager, second);
	}
	if (!ElementsEqual(first, second))
		std::abort();
	return 0;
}
