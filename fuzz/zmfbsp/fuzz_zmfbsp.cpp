// Compiled old map bytes through the reader: a load either refuses the file (leaving the reader empty) or gives
// tables whose every index the map conversion follows stays inside its target. The accessors walk all of it.
#include <quarn1_bsplib/compiledmapreader.h>

#include <plinth0/logging.h>

#include <cstdlib>
#include <cstring>

namespace
{
// Byte sums land in a volatile, whose accesses the compiler must perform, so the reads that feed
// it cannot be optimised away.
volatile uint32 g_nZmfBspSink;

// Reads every byte of the range, so a memory checker sees any that lies outside its allocation. A
// size of 0 follows no pointer.
void ZmfBspTouch(const void* data, size_t size)
{
	const uint8* bytes = static_cast<const uint8*>(data);
	uint32 sum = 0;
	for (size_t i = 0; i < size; ++i)
		sum += bytes[i];
	g_nZmfBspSink = g_nZmfBspSink + sum;
}

template <class T>
const T* ZmfBspLump(int lump, int& count)
{
	return CompiledMapReader::GetLump<T>(lump, &count);
}

// Follows each face to its vertices, texture name, primitive indices and brushes. Apart from brush
// numbers, indices are used here without a range test, so a bad one the loader let through shows
// up as a stray read. Call it only after a successful load.
void ZmfBspWalkFaces()
{
	int faces, surf, edges, vertices, texInfos, texData, prims, primIndices, lists, indices, brushes;
	const CompiledFace_t* face = ZmfBspLump<CompiledFace_t>(COMPILED_LUMP_FACES, faces);
	const int32* surfEdges = ZmfBspLump<int32>(COMPILED_LUMP_SURFEDGES, surf);
	const CompiledEdge_t* edge = ZmfBspLump<CompiledEdge_t>(COMPILED_LUMP_EDGES, edges);
	const CompiledVertex_t* vertex = ZmfBspLump<CompiledVertex_t>(COMPILED_LUMP_VERTICES, vertices);
	const CompiledTexInfo_t* texInfo = ZmfBspLump<CompiledTexInfo_t>(COMPILED_LUMP_TEXTURE_INFO, texInfos);
	const CompiledTexData_t* data = ZmfBspLump<CompiledTexData_t>(COMPILED_LUMP_TEXTURE_DATA, texData);
	const CompiledPrimitive_t* prim = ZmfBspLump<CompiledPrimitive_t>(COMPILED_LUMP_PRIMITIVES, prims);
	const uint16* primIndex = ZmfBspLump<uint16>(COMPILED_LUMP_PRIMITIVE_INDICES, primIndices);
	const CompiledFaceBrushList_t* list = ZmfBspLump<CompiledFaceBrushList_t>(COMPILED_LUMP_FACE_BRUSHES, lists);
	const uint16* index = ZmfBspLump<uint16>(COMPILED_LUMP_BRUSH_INDICES, indices);
	// Only the count is wanted: no brush is dereferenced, so brush numbers are compared with it
	// instead.
	ZmfBspLump<CompiledBrush_t>(COMPILED_LUMP_BRUSHES, brushes);
	for (int f = 0; f < faces; ++f)
	{
		for (int k = 0; k < face[f].m_nEdgeCount; ++k)
		{
			// The sign picks the end of the edge: 5 takes m_Vertex[0] of edge 5, -5 takes
			// m_Vertex[1] of the same edge, and 0 counts as positive.
			const int32 e = surfEdges[face[f].m_nFirstSurfEdge + k];
			const CompiledVertex_t& v = vertex[e >= 0 ? edge[e].m_Vertex[0] : edge[-e].m_Vertex[1]];
			ZmfBspTouch(&v, sizeof(v));
		}
		const CompiledTexData_t& t = data[texInfo[face[f].m_nTexInfo].m_nTexData];
		const char* name = CompiledMapReader::GetCompiledMapString(t.m_nNameStringIndex);
		ZmfBspTouch(name, std::strlen(name));
		for (int p = 0; p < face[f].PrimitiveCount(); ++p)
		{
			const CompiledPrimitive_t& primitive = prim[face[f].m_nFirstPrimitive + p];
			ZmfBspTouch(primIndex + primitive.m_nFirstIndex, primitive.m_nIndexCount * sizeof(uint16));
		}
		// This lump may be empty; otherwise it is indexed by face number and needs an entry for
		// each face.
		if (lists)
		{
			// With a count of 1, m_nFirst is the brush number itself. Otherwise it is a position
			// in the index lump: first 10 and count 2 read index[10] and index[11].
			if (list[f].m_nCount == 1)
			{
				if (list[f].m_nFirst >= brushes)
					std::abort();
			}
			else
			{
				for (int b = 0; b < list[f].m_nCount; ++b)
					if (index[list[f].m_nFirst + b] >= brushes)
						std::abort();
			}
		}
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 22))
		return 0;
	static const bool s_bSilenced = (LoggingSystem_PushLoggingState(false, true), true);
	(void)s_bSilenced;
	// An exact-size copy, so a read past the end is caught.
	uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size ? size : 1));
	if (size)
		std::memcpy(bytes, data, size);
	// The low bit of the size picks the name, so both are exercised without spending an input
	// byte.
	const bool loaded = CompiledMapReader::LoadCompiledMapFromMemory(bytes, static_cast<int64>(size), "fuzz.bsp",
	                                                                 (size & 1) ? "brix" : "oldmod");
	// Freed before the walk, so a table still pointing into the input would be read after its
	// release and caught.
	std::free(bytes);

	if (loaded)
	{
		ZmfBspWalkFaces();
		for (int lump = 0; lump < COMPILED_MAP_LUMP_COUNT; ++lump)
		{
			int length = 0;
			const uint8* raw = CompiledMapReader::GetRawLump(lump, &length);
			ZmfBspTouch(raw, length);
		}
		for (GameLumpHandle h = CompiledMapReader::FirstGameLumpHandle(); h != CompiledMapReader::InvalidGameLumpHandle();
		     h = CompiledMapReader::NextGameLumpHandle(h))
		{
			const void* lump = CompiledMapReader::GetGameLumpData(h);
			if (lump)
				ZmfBspTouch(lump, CompiledMapReader::GetGameLumpSize(h));
		}
		for (int i = 0; i < CompiledMapReader::GetEntityCount(); ++i)
		{
			const CompiledMapEntity* entity = CompiledMapReader::GetEntity(i);
			g_nZmfBspSink = g_nZmfBspSink + CompiledMapReader::GetEntityKeyInt(entity, "firstbrush");
			ZmfBspTouch(CompiledMapReader::GetEntityKeyValue(entity, "classname"), 1);
		}
		g_nZmfBspSink = g_nZmfBspSink + CompiledMapReader::GetCompiledMapFlags();
	}
	else if (CompiledMapReader::GetEntityCount() != 0 ||
	         CompiledMapReader::FirstGameLumpHandle() != CompiledMapReader::InvalidGameLumpHandle())
	{
		std::abort(); // a refused file leaves nothing behind
	}
	// Reached after refused loads too, because the reader's state outlives this call and the next
	// input must start without it.
	CompiledMapReader::UnloadCompiledMap();
	return 0;
}
