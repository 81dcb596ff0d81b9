// Face-vertex stream values of polygon meshes for render data, with the sample grids of subdivided faces.
#include <mapdoclib/smartprop/polymeshstreamvalues.h>

#include <meshutils/polygonmesh.h>

#include <cstring>
#include <iterator>
#include <type_traits>
#include <vector>

namespace
{
// Slots 0..5 hold streams; a slot byte of 0xFF means "no stream".
constexpr int kPolyMeshStreamSlots = 6;

// Components per value kind: float, two floats, three floats, four floats, integer.
constexpr int kPolyMeshKindComponents[] = {1, 2, 3, 4, 1};

// The result indexes kPolyMeshKindComponents, so it also fixes the component count. Types other
// than int32 and float fall to the two-float kind; a wider type needs its own branch.
template <class T>
constexpr int PolyMeshKindOf()
{
	if constexpr (std::is_same_v<T, int32>)
		return POLYGONMESH_DATA_INT;
	else if constexpr (std::is_same_v<T, float>)
		return POLYGONMESH_DATA_FLOAT;
	else
		return POLYGONMESH_DATA_VEC2;
}

template <class T>
float* PolyMeshFloats(T& value)
{
	return reinterpret_cast<float*>(&value);
}

// Makes two passes over the handles: the first adds up the sizes, the second writes at a running
// position. A face vertex without a subdivision block takes one value, another takes its whole
// sample count, so counts of 0, 9 and 0 give 11 values at positions 0, 1 to 9 and 10. A missing
// stream returns false with out emptied.
template <class T>
bool GatherPolyMeshValues(const CPolygonMesh& mesh, const HalfEdgeHandle_t* handles, int count,
	PolygonMeshStreamId_t id, bool applyBindings, CUtlVector<T>& out)
{
	out.RemoveAll();
	const CPolygonMeshComponentData& data = mesh.GetFaceVertexData();
	void* stored = nullptr;
	int storedComponents = 0;
	if (!data.GetStreamData(&stored, &storedComponents, id) || !stored)
		return false;
	constexpr int kind = PolyMeshKindOf<T>();
	const int components = kPolyMeshKindComponents[kind];
	int total = 0;
	for (int i = 0; i < count; ++i)
	{
		const int samples = GetSubdivisionBlockValueCount(data.GetSubdivisionLevel(mesh.GetFaceVertexDataIndex(handles[i])));
		total += samples > 0 ? samples : 1;
	}
	out.SetCount(total);
	// Components the stored stream lacks, and integer samples of subdivided faces, stay zero.
	if (total > 0)
		std::memset(static_cast<void*>(out.Base()), 0, sizeof(T) * size_t(total));
	// The narrower side sets the copy. Reading Vector2D from a four-component stream copies 8
	// bytes at a stride of 16; from a one-component stream it copies 4 and y stays zero.
	const int copy = components < storedComponents ? components : storedComponents;
	const int records = data.GetElementCount();
	int position = 0;
	for (int i = 0; i < count; ++i)
	{
		const int record = mesh.GetFaceVertexDataIndex(handles[i]);
		const int samples = GetSubdivisionBlockValueCount(data.GetSubdivisionLevel(record));
		if (samples == 0)
		{
			if (record >= 0 && record < records)
				std::memcpy(&out[position], static_cast<const char*>(stored) + size_t(record) * size_t(storedComponents) * 4,
					size_t(copy) * 4);
			++position;
			continue;
		}
		// If the sampler returns 0 the block stays zero, and the position still advances by its
		// full size, so later faces keep their places.
		if constexpr (kind != POLYGONMESH_DATA_INT)
			SampleSubdividedFaceStream(mesh, handles[i], id, applyBindings, PolyMeshFloats(out[position]), components,
				total - position);
		position += samples;
	}
	return true;
}

template <class T>
bool GetPolyMeshStreamValues(const CPolygonMesh& mesh, PolygonMeshStreamId_t id, CUtlVector<T>& out)
{
	if (mesh.HasSubdivisionData())
	{
		// Values follow the order of m_Owners, and a subdivided entry adds several, so an index
		// into out need not be a record index here.
		const CPolygonMeshComponentData& data = mesh.GetFaceVertexData();
		return GatherPolyMeshValues(mesh, data.m_Owners.Base(), data.m_Owners.Count(), id, true, out);
	}
	constexpr int kind = PolyMeshKindOf<T>();
	// The kind must match exactly, because whole records are copied below at sizeof(T) each. On a
	// mismatch out keeps its former content.
	if (GetStreamDataType(id) != kind || GetStreamSlot(id) >= kPolyMeshStreamSlots)
		return false;
	const CPolygonMeshComponentData& data = mesh.GetFaceVertexData();
	void* stored = nullptr;
	int storedComponents = 0;
	if (!data.GetStreamData(&stored, &storedComponents, id) || !stored)
		return false;
	const int records = data.GetElementCount();
	out.SetCount(records);
	if (records > 0)
		std::memcpy(static_cast<void*>(out.Base()), stored, sizeof(T) * size_t(records));
	return true;
}
} // namespace

// Kind 3 gives 4; a negative kind or one past the table gives 0.
int GetStreamTypeComponentCount(int kind)
{
	return kind >= 0 && kind < int(std::size(kPolyMeshKindComponents)) ? kPolyMeshKindComponents[kind] : 0;
}

bool GetStreamValuesInt(const CPolygonMesh& mesh, PolygonMeshStreamId_t id, int /*unused*/, CUtlVector<int32>& out)
{
	return GetPolyMeshStreamValues(mesh, id, out);
}

bool GetStreamValuesFloat(const CPolygonMesh& mesh, PolygonMeshStreamId_t id, int /*unused*/, CUtlVector<float>& out)
{
	return GetPolyMeshStreamValues(mesh, id, out);
}

bool GetStreamValuesVec2D(const CPolygonMesh& mesh, PolygonMeshStreamId_t id, int /*unused*/, CUtlVector<Vector2D>& out)
{
	return GetPolyMeshStreamValues(mesh, id, out);
}

// The caller picks the face vertices and their order; a handle given twice yields its values
// twice.
bool GatherSubdividedStreamValues(const CPolygonMesh& mesh, const HalfEdgeHandle_t* handles, int count,
	PolygonMeshStreamId_t id, bool applyBindings, CUtlVector<int32>& out)
{
	return GatherPolyMeshValues(mesh, handles, count, id, applyBindings, out);
}

bool GatherSubdividedStreamValues(const CPolygonMesh& mesh, const HalfEdgeHandle_t* handles, int count,
	PolygonMeshStreamId_t id, bool applyBindings, CUtlVector<float>& out)
{
	return GatherPolyMeshValues(mesh, handles, count, id, applyBindings, out);
}

bool GatherSubdividedStreamValues(const CPolygonMesh& mesh, const HalfEdgeHandle_t* handles, int count,
	PolygonMeshStreamId_t id, bool applyBindings, CUtlVector<Vector2D>& out)
{
	return GatherPolyMeshValues(mesh, handles, count, id, applyBindings, out);
}

// Returns the sample count after writing that many times components floats; 0 means out was not
// touched, be it for an undivided face, bad arguments or too little room. Capacity counts samples,
// not floats.
int SampleSubdividedFaceStream(const CPolygonMesh& mesh, const HalfEdgeHandle_t& handle, PolygonMeshStreamId_t id,
	bool applyBindings, float* out, int components, int capacity)
{
	if (!out || components < 1 || components > 4)
		return 0;
	const int samples =
		GetSubdivisionBlockValueCount(mesh.GetFaceVertexData().GetSubdivisionLevel(mesh.GetFaceVertexDataIndex(handle)));
	if (samples == 0 || capacity < samples)
		return 0;
	// The mesh evaluates four floats per sample from the face's corner values (and bound samples); the kind keeps
	// its own components of each.
	std::vector<Vector4D> scratch(static_cast<size_t>(samples));
	// A partial evaluation counts as failure; the mesh writes to scratch, so out is still
	// unchanged.
	if (mesh.EvaluateSubdividedCornerStream(handle, id, applyBindings, &scratch[0].x, samples) != samples)
		return 0;
	// With two components, sample 3 lands in out[6] and out[7], and its last two floats are
	// dropped.
	for (int s = 0; s < samples; ++s)
		std::memcpy(out + size_t(s) * size_t(components), &scratch[size_t(s)].x, sizeof(float) * size_t(components));
	return samples;
}
