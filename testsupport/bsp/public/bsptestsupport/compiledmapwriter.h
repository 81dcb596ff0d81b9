// Writes compiled old map files from descriptions: the lumps a test names, laid out behind the header in lump order.
// Faces are given as polygons; the writer makes their vertices, edges and surface edges, the texture data and
// string tables of their materials, and, when any face names brushes, the per-face brush lists.
#pragma once

#include <quarn1_bsplib/compiledmaprecords.h>

#include <string>
#include <vector>

namespace bsptest
{
struct FacePoint_t
{
	float x, y, z;
};

struct FaceDesc_t
{
	std::vector<FacePoint_t> m_Points;
	const char* m_pMaterial = "dev/dev_measuregeneric01";
	int m_nTexInfoFlags = 0;
	// Texture vectors (x, y, z, offset) of u and v.
	float m_TextureVecs[2][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}};
	int m_nTexWidth = 64;
	int m_nTexHeight = 64;
	int m_nDispInfo = -1;
	std::vector<int> m_Brushes;
	// Triangle corners as indices into m_Points; empty for a fan.
	std::vector<uint16> m_PrimitiveIndices;
};

class CCompiledMapWriter
{
public:
	CCompiledMapWriter();

	CCompiledMapWriter& SetIdent(const char* ident);
	CCompiledMapWriter& SetVersion(int version);
	// Replaces a lump's bytes and directory version. Faces, strings and the brush lists are written from the
	// descriptions unless their lumps are set this way.
	CCompiledMapWriter& SetLump(int lump, const std::string& bytes, int version = 0);
	CCompiledMapWriter& SetLumpVersion(int lump, int version);
	// Directory entry written as given, whatever the bytes (for lumps that lie).
	CCompiledMapWriter& OverrideDirectory(int lump, int offset, int length);
	CCompiledMapWriter& SetEntityText(const std::string& text);
	CCompiledMapWriter& AddGameLump(int32 id, int version, const std::string& bytes);
	CCompiledMapWriter& SetBrushCount(int count);
	// Faces added from now on store their edges end to start and reach them through negative surface edges.
	CCompiledMapWriter& SetReversedEdges(bool reversed);
	// A displacement record with its power and flags; the rest zero.
	int AddDisplacement(int power, int flags = 0);
	// Returns the face's index.
	int AddFace(const FaceDesc_t& face);
	// The string table index of a material name (added once).
	int AddString(const char* text);

	std::string Build() const;
	bool WriteFile(const std::string& path) const;

private:
	struct Lump_t
	{
		std::string m_Bytes;
		int m_nVersion = 0;
		bool m_bSet = false;
		bool m_bOverride = false;
		int m_nOffset = 0;
		int m_nLength = 0;
	};
	struct GameLump_t
	{
		int32 m_nId;
		int m_nVersion;
		std::string m_Bytes;
	};

	int AddTexData(const char* material, int width, int height);

	char m_Ident[4];
	int m_nVersion = 20;
	Lump_t m_Lumps[COMPILED_MAP_LUMP_COUNT];
	std::vector<GameLump_t> m_GameLumps;
	std::vector<CompiledVertex_t> m_Vertices;
	std::vector<CompiledEdge_t> m_Edges;
	std::vector<int32> m_SurfEdges;
	std::vector<CompiledFace_t> m_Faces;
	std::vector<CompiledTexInfo_t> m_TexInfos;
	std::vector<CompiledTexData_t> m_TexData;
	std::vector<std::string> m_Strings;
	std::vector<CompiledPrimitive_t> m_Primitives;
	std::vector<uint16> m_PrimitiveIndices;
	std::vector<std::vector<int>> m_FaceBrushes;
	std::vector<CompiledDispInfo_t> m_Displacements;
	int m_nBrushCount = 0;
	bool m_bReversedEdges = false;
};

// Little-endian pieces of a lump's bytes.
std::string LumpBytesI32(const std::vector<int32>& values);
} // namespace bsptest
