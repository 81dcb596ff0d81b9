// Compiled old map files from descriptions.
#include <bsptestsupport/compiledmapwriter.h>

#include <cstdio>
#include <cstring>

namespace bsptest
{
namespace
{
// Collects lump contents in vectors and lays them out as one binary map image. The Add calls
// append records and hand back indices that later records refer to, so one face spreads over
// vertices, edges, surface edges, texture records and strings. Build turns the vectors into bytes,
// lets explicitly set lumps take their place, then fills the directory; it is const and may be
// repeated. SetReversedEdges affects just the faces added after it, while lump settings take
// effect in Build, whenever they were made.
template <class T>
std::string RecordBytes(const std::vector<T>& records)
{
	// Copies the records' memory image, so T has to be a plain struct whose layout matches the
	// file's, with no pointers or owning members.
	return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(T));
}

void AppendI32(std::string& out, int32 value)
{
	char bytes[4];
	std::memcpy(bytes, &value, 4);
	out.append(bytes, 4);
}
} // namespace

std::string LumpBytesI32(const std::vector<int32>& values)
{
	return RecordBytes(values);
}

CCompiledMapWriter::CCompiledMapWriter()
{
	// Four characters without a terminator; m_Ident is not a C string.
	std::memcpy(m_Ident, "ZBSP", 4);
	// Lumps whose version the reader requires.
	for (int lump : {int(COMPILED_LUMP_FACES), 58, 8, 53, int(COMPILED_LUMP_LEAFS)})
		m_Lumps[lump].m_nVersion = 1;
}

CCompiledMapWriter& CCompiledMapWriter::SetIdent(const char* ident)
{
	std::memcpy(m_Ident, ident, 4);
	return *this;
}

CCompiledMapWriter& CCompiledMapWriter::SetVersion(int version)
{
	m_nVersion = version;
	return *this;
}

// The version is replaced too, so leaving it at the default 0 also drops a version given by the
// constructor or an earlier SetLumpVersion. Pass the version here or call SetLumpVersion
// afterwards.
CCompiledMapWriter& CCompiledMapWriter::SetLump(int lump, const std::string& bytes, int version)
{
	m_Lumps[lump].m_Bytes = bytes;
	m_Lumps[lump].m_nVersion = version;
	// A separate flag rather than a test for empty bytes, so a lump set to an empty string still
	// suppresses the described contents.
	m_Lumps[lump].m_bSet = true;
	return *this;
}

CCompiledMapWriter& CCompiledMapWriter::SetLumpVersion(int lump, int version)
{
	m_Lumps[lump].m_nVersion = version;
	return *this;
}

CCompiledMapWriter& CCompiledMapWriter::OverrideDirectory(int lump, int offset, int length)
{
	m_Lumps[lump].m_bOverride = true;
	m_Lumps[lump].m_nOffset = offset;
	m_Lumps[lump].m_nLength = length;
	return *this;
}

CCompiledMapWriter& CCompiledMapWriter::SetEntityText(const std::string& text)
{
	return SetLump(COMPILED_LUMP_ENTITIES, text, 0);
}

CCompiledMapWriter& CCompiledMapWriter::AddGameLump(int32 id, int version, const std::string& bytes)
{
	m_GameLumps.push_back({id, version, bytes});
	return *this;
}

// Replaces the count outright, even with a smaller one; a later AddFace can only raise it.
CCompiledMapWriter& CCompiledMapWriter::SetBrushCount(int count)
{
	m_nBrushCount = count;
	return *this;
}

CCompiledMapWriter& CCompiledMapWriter::SetReversedEdges(bool reversed)
{
	m_bReversedEdges = reversed;
	return *this;
}

// The returned index is what FaceDesc_t::m_nDispInfo expects. Power and flags go to fixed byte
// offsets 20 and 24 of the raw record.
int CCompiledMapWriter::AddDisplacement(int power, int flags)
{
	CompiledDispInfo_t disp = {};
	std::memcpy(disp.m_Bytes + 20, &power, 4);
	std::memcpy(disp.m_Bytes + 24, &flags, 4);
	m_Displacements.push_back(disp);
	return static_cast<int>(m_Displacements.size()) - 1;
}

int CCompiledMapWriter::AddString(const char* text)
{
	for (size_t i = 0; i < m_Strings.size(); ++i)
		if (m_Strings[i] == text)
			return static_cast<int>(i);
	m_Strings.push_back(text);
	return static_cast<int>(m_Strings.size()) - 1;
}

int CCompiledMapWriter::AddTexData(const char* material, int width, int height)
{
	const int name = AddString(material);
	// Records are shared only when name and both sizes match. The same material at 64x64 and
	// 128x128 gets two records that point to one string.
	for (size_t i = 0; i < m_TexData.size(); ++i)
		if (m_TexData[i].m_nNameStringIndex == name && m_TexData[i].m_nWidth == width &&
		    m_TexData[i].m_nHeight == height)
			return static_cast<int>(i);
	CompiledTexData_t data = {};
	data.m_nNameStringIndex = name;
	data.m_nWidth = data.m_nViewWidth = width;
	data.m_nHeight = data.m_nViewHeight = height;
	m_TexData.push_back(data);
	return static_cast<int>(m_TexData.size()) - 1;
}

// Each call adds its own vertices and one texture info, so nothing but texture data and strings is
// shared between faces. Edge ends are 16-bit, which requires vertex indices below 65536.
int CCompiledMapWriter::AddFace(const FaceDesc_t& desc)
{
	if (m_Edges.empty())
		m_Edges.push_back({{0, 0}}); // edge 0 cannot be told apart from its negation, so it is never used

	CompiledTexInfo_t texInfo = {};
	std::memcpy(texInfo.m_TextureVecs, desc.m_TextureVecs, sizeof(texInfo.m_TextureVecs));
	texInfo.m_nFlags = desc.m_nTexInfoFlags;
	texInfo.m_nTexData = AddTexData(desc.m_pMaterial, desc.m_nTexWidth, desc.m_nTexHeight);
	m_TexInfos.push_back(texInfo);

	CompiledFace_t face = {};
	// Taken before the loop below appends this face's surface edges, so it marks the first of
	// them.
	face.m_nFirstSurfEdge = static_cast<int32>(m_SurfEdges.size());
	face.m_nEdgeCount = static_cast<int16>(desc.m_Points.size());
	face.m_nTexInfo = static_cast<int16>(m_TexInfos.size() - 1);
	face.m_nDispInfo = static_cast<int16>(desc.m_nDispInfo);
	const size_t firstVertex = m_Vertices.size();
	for (const FacePoint_t& p : desc.m_Points)
		m_Vertices.push_back({p.x, p.y, p.z});
	const size_t n = desc.m_Points.size();
	for (size_t k = 0; k < n; ++k)
	{
		const uint16 a = static_cast<uint16>(firstVertex + k);
		// The modulo closes the polygon. For a first face of four points the edges are 0-1, 1-2,
		// 2-3 and 3-0, stored as edges 1 to 4.
		const uint16 b = static_cast<uint16>(firstVertex + (k + 1) % n);
		const int32 edge = static_cast<int32>(m_Edges.size());
		if (m_bReversedEdges)
		{
			// Swapped ends and a negative reference cancel out: edge 1 is stored as 1-0 and
			// reached through -1, so the walk still goes from 0 to 1.
			m_Edges.push_back({{b, a}});
			m_SurfEdges.push_back(-edge);
		}
		else
		{
			m_Edges.push_back({{a, b}});
			m_SurfEdges.push_back(edge);
		}
	}
	if (!desc.m_PrimitiveIndices.empty())
	{
		CompiledPrimitive_t primitive = {};
		primitive.m_nFirstIndex = static_cast<uint16>(m_PrimitiveIndices.size());
		primitive.m_nIndexCount = static_cast<uint16>(desc.m_PrimitiveIndices.size());
		// The indices stay relative to the face's own points; firstVertex is not added.
		m_PrimitiveIndices.insert(m_PrimitiveIndices.end(), desc.m_PrimitiveIndices.begin(),
		                          desc.m_PrimitiveIndices.end());
		face.m_nFirstPrimitive = static_cast<uint16>(m_Primitives.size());
		face.m_nPrimitives = 1;
		m_Primitives.push_back(primitive);
	}
	m_Faces.push_back(face);
	// Pushed for faces without brushes as well, which keeps this list parallel to m_Faces.
	m_FaceBrushes.push_back(desc.m_Brushes);
	// Grows the brush lump to cover the highest brush named: brush 5 raises a count of 2 to 6.
	for (int brush : desc.m_Brushes)
		if (brush >= m_nBrushCount)
			m_nBrushCount = brush + 1;
	return static_cast<int>(m_Faces.size()) - 1;
}

std::string CCompiledMapWriter::Build() const
{
	std::string described[COMPILED_MAP_LUMP_COUNT];
	described[COMPILED_LUMP_VERTICES] = RecordBytes(m_Vertices);
	described[COMPILED_LUMP_EDGES] = RecordBytes(m_Edges);
	described[COMPILED_LUMP_SURFEDGES] = RecordBytes(m_SurfEdges);
	described[COMPILED_LUMP_FACES] = RecordBytes(m_Faces);
	described[COMPILED_LUMP_TEXTURE_INFO] = RecordBytes(m_TexInfos);
	described[COMPILED_LUMP_TEXTURE_DATA] = RecordBytes(m_TexData);
	described[COMPILED_LUMP_PRIMITIVES] = RecordBytes(m_Primitives);
	described[COMPILED_LUMP_PRIMITIVE_INDICES] = RecordBytes(m_PrimitiveIndices);
	described[COMPILED_LUMP_DISPLACEMENTS] = RecordBytes(m_Displacements);
	// Brushes are zeroed records; only their number carries information.
	described[COMPILED_LUMP_BRUSHES] = std::string(static_cast<size_t>(m_nBrushCount) * sizeof(CompiledBrush_t), '\0');
	{
		std::vector<int32> table;
		std::string data;
		for (const std::string& s : m_Strings)
		{
			// The offset is read before the string is appended. "ab" and "c" give offsets 0 and 3
			// and five data bytes, terminators included.
			table.push_back(static_cast<int32>(data.size()));
			data += s;
			data.push_back('\0');
		}
		described[COMPILED_LUMP_STRING_TABLE] = RecordBytes(table);
		described[COMPILED_LUMP_STRING_DATA] = data;
	}
	bool anyBrushes = false;
	for (const std::vector<int>& brushes : m_FaceBrushes)
		anyBrushes |= !brushes.empty();
	if (anyBrushes)
	{
		std::vector<CompiledFaceBrushList_t> lists;
		std::vector<uint16> indices;
		for (const std::vector<int>& brushes : m_FaceBrushes)
		{
			// A single brush is stored in the list entry itself instead of an index position.
			// Faces with brushes {7}, {2, 3} and {} give entries (1, 7), (2, 0) and (0, 2), with 2
			// and 3 as the indices.
			if (brushes.size() == 1)
			{
				lists.push_back({1, static_cast<uint16>(brushes[0])});
				continue;
			}
			lists.push_back({static_cast<uint16>(brushes.size()), static_cast<uint16>(indices.size())});
			for (int brush : brushes)
				indices.push_back(static_cast<uint16>(brush));
		}
		described[COMPILED_LUMP_FACE_BRUSHES] = RecordBytes(lists);
		described[COMPILED_LUMP_BRUSH_INDICES] = RecordBytes(indices);
	}

	std::string out(COMPILED_MAP_HEADER_SIZE, '\0');
	std::memcpy(&out[0], m_Ident, 4);
	std::memcpy(&out[4], &m_nVersion, 4);
	CompiledLumpDirEntry_t dir[COMPILED_MAP_LUMP_COUNT] = {};
	std::string gameLumpData;
	for (int lump = 0; lump < COMPILED_MAP_LUMP_COUNT; ++lump)
	{
		std::string bytes = m_Lumps[lump].m_bSet ? m_Lumps[lump].m_Bytes : described[lump];
		// Added game lumps are used only if the whole lump was not set through SetLump.
		if (lump == COMPILED_LUMP_GAME_LUMPS && !m_Lumps[lump].m_bSet && !m_GameLumps.empty())
		{
			// Game lump offsets count from the file's start: their data follows the directory.
			const size_t dirBytes = 4 + m_GameLumps.size() * sizeof(CompiledGameLumpDirEntry_t);
			// out.size() is where this lump will begin, as nothing is appended to out before its
			// bytes are complete. With the lump at S and a directory of D bytes, a first game lump
			// of 10 bytes starts at S + D and the second at S + D + 10, without padding between
			// them.
			size_t dataOffset = out.size() + dirBytes;
			bytes.clear();
			AppendI32(bytes, static_cast<int32>(m_GameLumps.size()));
			for (const GameLump_t& game : m_GameLumps)
			{
				CompiledGameLumpDirEntry_t entry = {};
				entry.m_nId = game.m_nId;
				entry.m_nVersion = static_cast<uint16>(game.m_nVersion);
				entry.m_nOffset = static_cast<int32>(dataOffset);
				entry.m_nLength = static_cast<int32>(game.m_Bytes.size());
				bytes.append(reinterpret_cast<const char*>(&entry), sizeof(entry));
				dataOffset += game.m_Bytes.size();
			}
			for (const GameLump_t& game : m_GameLumps)
				bytes += game.m_Bytes;
		}
		dir[lump].m_nVersion = m_Lumps[lump].m_nVersion;
		// An empty lump keeps offset and length 0 but still carries its version.
		if (!bytes.empty())
		{
			dir[lump].m_nOffset = static_cast<int32>(out.size());
			dir[lump].m_nLength = static_cast<int32>(bytes.size());
			out += bytes;
			// Pads so the next lump starts on a multiple of four. The length was recorded before,
			// so a 5-byte lump gets three zeros and still reports 5.
			while (out.size() % 4)
				out.push_back('\0');
		}
		// Comes last so that it wins over the real position; the lump's bytes remain in the file
		// and later lumps do not move.
		if (m_Lumps[lump].m_bOverride)
		{
			dir[lump].m_nOffset = m_Lumps[lump].m_nOffset;
			dir[lump].m_nLength = m_Lumps[lump].m_nLength;
		}
	}
	// The directory can be copied in only now, when every offset is known; its space was reserved
	// with the header.
	std::memcpy(&out[8], dir, sizeof(dir));
	return out;
}

bool CCompiledMapWriter::WriteFile(const std::string& path) const
{
	const std::string bytes = Build();
	FILE* file = std::fopen(path.c_str(), "wb");
	if (!file)
		return false;
	const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
	// fclose comes first in the condition so that the file is closed even after a short write, and
	// a failed final flush also returns false.
	return std::fclose(file) == 0 && ok;
}
} // namespace bsptest
