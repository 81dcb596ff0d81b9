// The indices one lump holds into another. The conversion follows them without looking, so a file whose indices
// leave their targets is refused here rather than read out of bounds later.
#include <quarn1_bsplib/compiledmapreader.h>

#include "compiledmapstate.h"

#include <plinth0/color.h>
#include <plinth0/logging.h>
#include <quarn1importlib/importlogging.h>

#include <cstdlib>
#include <cstring>

namespace
{
// A missing or empty lump gives null and a count of 0, so the loops below skip it and any index
// into it is refused.
template <class T>
const T* Records(int lump, int& count)
{
	return CompiledMapReader::GetLump<T>(lump, &count);
}

// Returns false so that a check can report and fail in one statement.
bool RefuseIndex(const char* name, const char* what, int record)
{
	LoggingSystem_Log(LOG_QUARN1IMPORT, LS_ERROR, Color(255, 0, 0), "%s: %s %d points outside its lump\n", name, what,
	                  record);
	return false;
}

bool InRange(int64 first, int64 count, int64 total)
{
	// The sum is taken in 64 bits, so two large 32-bit values cannot wrap into range. For a total
	// of 14, first 10 with count 4 passes and count 5 fails.
	return first >= 0 && count >= 0 && first + count <= total;
}
} // namespace

// Needs the tables already loaded, and stops at the first bad record. The checks follow the chains
// the data forms: face to texture info to texture data to string, and surface edge to edge to
// vertex.
bool CheckCompiledMapIndices(const char* name)
{
	int faceCount, surfEdgeCount, edgeCount, vertexCount, texInfoCount, texDataCount, stringCount, stringBytes;
	int primitiveCount, primitiveIndexCount, faceBrushCount, brushIndexCount, brushCount, dispCount;
	const CompiledFace_t* faces = Records<CompiledFace_t>(COMPILED_LUMP_FACES, faceCount);
	const int32* surfEdges = Records<int32>(COMPILED_LUMP_SURFEDGES, surfEdgeCount);
	const CompiledEdge_t* edges = Records<CompiledEdge_t>(COMPILED_LUMP_EDGES, edgeCount);
	// Called for the count alone; the records themselves hold no index to test.
	Records<CompiledVertex_t>(COMPILED_LUMP_VERTICES, vertexCount);
	const CompiledTexInfo_t* texInfos = Records<CompiledTexInfo_t>(COMPILED_LUMP_TEXTURE_INFO, texInfoCount);
	const CompiledTexData_t* texData = Records<CompiledTexData_t>(COMPILED_LUMP_TEXTURE_DATA, texDataCount);
	const int32* strings = Records<int32>(COMPILED_LUMP_STRING_TABLE, stringCount);
	Records<char>(COMPILED_LUMP_STRING_DATA, stringBytes);
	const CompiledPrimitive_t* primitives = Records<CompiledPrimitive_t>(COMPILED_LUMP_PRIMITIVES, primitiveCount);
	Records<uint16>(COMPILED_LUMP_PRIMITIVE_INDICES, primitiveIndexCount);
	const CompiledFaceBrushList_t* faceBrushes =
	    Records<CompiledFaceBrushList_t>(COMPILED_LUMP_FACE_BRUSHES, faceBrushCount);
	const uint16* brushIndices = Records<uint16>(COMPILED_LUMP_BRUSH_INDICES, brushIndexCount);
	Records<CompiledBrush_t>(COMPILED_LUMP_BRUSHES, brushCount);
	Records<CompiledDispInfo_t>(COMPILED_LUMP_DISPLACEMENTS, dispCount);

	// Measured against the counted bytes, so an offset cannot start at the extra terminator the
	// loader may have added.
	for (int i = 0; i < stringCount; ++i)
		if (strings[i] < 0 || strings[i] >= stringBytes)
			return RefuseIndex(name, "string table entry", i);
	for (int i = 0; i < texDataCount; ++i)
		if (texData[i].m_nNameStringIndex < 0 || texData[i].m_nNameStringIndex >= stringCount)
			return RefuseIndex(name, "texture data", i);
	for (int i = 0; i < edgeCount; ++i)
		if (edges[i].m_Vertex[0] >= vertexCount || edges[i].m_Vertex[1] >= vertexCount)
			return RefuseIndex(name, "edge", i);
	// The sign is dropped before the test: -5 refers to edge 5 and needs at least 6 edges.
	// INT32_MIN is caught first because it has no positive counterpart for abs.
	for (int i = 0; i < surfEdgeCount; ++i)
		if (surfEdges[i] == INT32_MIN || std::abs(surfEdges[i]) >= edgeCount)
			return RefuseIndex(name, "surface edge", i);
	for (int i = 0; i < primitiveCount; ++i)
		if (!InRange(primitives[i].m_nFirstIndex, primitives[i].m_nIndexCount, primitiveIndexCount))
			return RefuseIndex(name, "primitive", i);
	for (int i = 0; i < faceCount; ++i)
	{
		const CompiledFace_t& face = faces[i];
		const bool edgesOk = InRange(face.m_nFirstSurfEdge, face.m_nEdgeCount, surfEdgeCount);
		// The order matters: the face's own index is proven in range before it is used to read the
		// texture info.
		const bool texOk = face.m_nTexInfo >= 0 && face.m_nTexInfo < texInfoCount &&
		                   texInfos[face.m_nTexInfo].m_nTexData >= 0 &&
		                   texInfos[face.m_nTexInfo].m_nTexData < texDataCount;
		// -1 marks a face without a displacement; other negative values are refused.
		const bool dispOk = face.m_nDispInfo == -1 || (face.m_nDispInfo >= 0 && face.m_nDispInfo < dispCount);
		// With no primitives the first index is not looked at, so it may hold anything.
		const bool primOk =
		    face.PrimitiveCount() == 0 || InRange(face.m_nFirstPrimitive, face.PrimitiveCount(), primitiveCount);
		if (!edgesOk || !texOk || !dispOk || !primOk)
			return RefuseIndex(name, "face", i);
	}
	// The list may be absent, but if present it must have one entry per face.
	if (faceBrushCount != 0 && faceBrushCount != faceCount)
		return RefuseIndex(name, "face-to-brush list", faceBrushCount);
	for (int i = 0; i < faceBrushCount; ++i)
	{
		const CompiledFaceBrushList_t& list = faceBrushes[i];
		// A single brush is stored directly: the first value is then the brush number itself. For
		// other counts it is the start of a run in the brush index lump, so the two cases are
		// tested against different totals.
		if (list.m_nCount == 1)
		{
			if (list.m_nFirst >= brushCount)
				return RefuseIndex(name, "face-to-brush list", i);
			continue;
		}
		if (!InRange(list.m_nFirst, list.m_nCount, brushIndexCount))
			return RefuseIndex(name, "face-to-brush list", i);
	}
	for (int i = 0; i < brushIndexCount; ++i)
		if (brushIndices[i] >= brushCount)
			return RefuseIndex(name, "brush index", i);
	return true;
}
