// Packed vertex layouts: formats by name and option, strides, blend weights and indices, semantic lookups and
// fitting to a shader signature.
#include <meshutils/vertexlayout.h>

#include <meshutils/mesh.h>
#include <logtestsupport/logcapture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Leaves the offset to the descriptor itself; a test whose mesh rows are really read has to set
// it, as IndexMesh does.
MeshAttribute_t Attr(const char* name, int components, int semanticIndex = 0, bool fullPrecision = false)
{
	MeshAttribute_t a;
	a.m_AttributeName = name;
	a.m_nComponentCount = components;
	a.m_nSemanticIndex = semanticIndex;
	a.m_bFullPrecision = fullPrecision ? 1 : 0;
	return a;
}

// The components add up to 3 + 3 + 4 + 2 + 4 + 4 + 1 = 21, so full floats need 84 bytes. The two
// VertexPaintBlendParams differ only in semantic index, and their formats differ once packed.
std::vector<MeshAttribute_t> TerrainLayout()
{
	return {Attr("position", 3), Attr("normal", 3), Attr("tangent", 4), Attr("texcoord", 2),
		Attr("VertexPaintBlendParams", 4, 0), Attr("VertexPaintBlendParams", 4, 1), Attr("color", 1)};
}

std::vector<uint32> Formats(const CUtlVector<InputLayoutElement_t>& elements)
{
	std::vector<uint32> out;
	for (const InputLayoutElement_t& e : elements)
		out.push_back(e.m_Format);
	return out;
}

struct Layout_t
{
	CUtlVector<InputLayoutElement_t> m_Elements;
	CUtlVector<int> m_Indices;
	// Starts at 9, a value the tests never expect, so a flag that the build leaves unwritten shows
	// up in a comparison.
	uint8 m_Flags[4] = {9, 9, 9, 9};
	int m_nStride = 0;
};

// Takes the descriptors by non-const reference because the build may rewrite them, so tests that
// build twice from one list see the changes of the first call. With no mesh there are no stored
// blend indices to measure, and the format follows from name, component count and options alone.
Layout_t Build(std::vector<MeshAttribute_t>& attrs, uint32 options, int limit = 4, const CMesh* mesh = nullptr,
	const ShaderInputSignature_t* signature = nullptr)
{
	Layout_t l;
	l.m_nStride = BuildPackedVertexData(mesh, attrs.data(), int(attrs.size()), l.m_Flags, l.m_Elements, l.m_Indices,
		signature, options, limit);
	return l;
}
} // namespace

TEST(PackedVertexData, TerrainLayoutAtFullPrecisionIs84Bytes)
{
	std::vector<MeshAttribute_t> attrs = TerrainLayout();
	// Options 5 is bit 1, which selects full floats here, plus bit 4, which matters only when a
	// shader signature is given.
	const Layout_t l = Build(attrs, 5);
	EXPECT_EQ(l.m_nStride, 84);
	EXPECT_EQ(Formats(l.m_Elements),
		(std::vector<uint32>{RENDER_FORMAT_R32G32B32_FLOAT, RENDER_FORMAT_R32G32B32_FLOAT,
			RENDER_FORMAT_R32G32B32A32_FLOAT, RENDER_FORMAT_R32G32_FLOAT, RENDER_FORMAT_R32G32B32A32_FLOAT,
			RENDER_FORMAT_R32G32B32A32_FLOAT, RENDER_FORMAT_R32_FLOAT}));
	// Each offset is the sum of the sizes before it: 12, 12, 16, 8, 16, 16 and 4 bytes, ending at
	// the stride of 84.
	const int offsets[] = {0, 12, 24, 40, 48, 64, 80};
	for (int i = 0; i < 7; ++i)
	{
		EXPECT_EQ(l.m_Elements[i].m_nOffset, offsets[i]) << i;
		EXPECT_EQ(l.m_Indices[i], i);
	}
	EXPECT_EQ(l.m_Flags[PACKED_LAYOUT_PACKED_NORMAL], 0);
}

TEST(PackedVertexData, TerrainLayoutPacked)
{
	std::vector<MeshAttribute_t> attrs = TerrainLayout();
	const Layout_t l = Build(attrs, 0);
	// No tangent: the packed normal carries the frame.
	EXPECT_EQ(Formats(l.m_Elements),
		(std::vector<uint32>{RENDER_FORMAT_R32G32B32_FLOAT, RENDER_FORMAT_R32_UINT, RENDER_FORMAT_R32G32_FLOAT,
			RENDER_FORMAT_R8G8B8A8_UNORM, RENDER_FORMAT_R32G32B32A32_FLOAT, RENDER_FORMAT_R8G8B8A8_UNORM}));
	// The indices point back into the caller's attribute list, so they skip 2, the dropped
	// tangent, instead of closing the gap.
	EXPECT_EQ(std::vector<int>(l.m_Indices.begin(), l.m_Indices.end()), (std::vector<int>{0, 1, 3, 4, 5, 6}));
	EXPECT_EQ(l.m_nStride, 12 + 4 + 8 + 4 + 16 + 4);
	EXPECT_EQ(l.m_Flags[PACKED_LAYOUT_PACKED_NORMAL], 1);
}

TEST(PackedVertexData, FormatsByName)
{
	struct Case_t
	{
		MeshAttribute_t m_Attr;
		uint32 m_nOptions;
		uint32 m_Format; // UNKNOWN: no element
		const char* m_pszName;
		int m_nSemanticIndex;
	};
	// Rows probe one rule at a time. "uv1" splits into "uv" with index 1 and then gets 32-bit
	// floats where index 0 gets halves; a single blend weight or a five-component attribute gives
	// no element, while three weights fill a four-byte format.
	const Case_t cases[] = {
		{Attr("uv", 2), 0, RENDER_FORMAT_R16G16_FLOAT, "uv", 0},
		{Attr("uv1", 2), 0, RENDER_FORMAT_R32G32_FLOAT, "uv", 1},
		{Attr("blendweights", 1), 0, RENDER_FORMAT_UNKNOWN, nullptr, 0},
		{Attr("blendweights", 3), 0, RENDER_FORMAT_R8G8B8A8_UNORM, "blendweights", 0},
		{Attr("blendindices", 1), 0, RENDER_FORMAT_R8G8B8A8_UINT, "blendindices", 0},
		{Attr("PerVertexLighting", 3), 0, RENDER_FORMAT_R16G16B16A16_FLOAT, "PerVertexLighting", 0},
		{Attr("PerVertexLighting", 3), 1, RENDER_FORMAT_R32G32B32_FLOAT, "PerVertexLighting", 0},
		{Attr("LightmapUV", 2), 0, RENDER_FORMAT_R16G16_UNORM, "LightmapUV", 0},
		{Attr("LightmapUV", 2, 0, true), 0, RENDER_FORMAT_R32G32_FLOAT, "LightmapUV", 0},
		{Attr("VertexGenericIntegerData", 1), 1, RENDER_FORMAT_R32_SINT, "VertexGenericIntegerData", 0},
		{Attr("bentnormal", 3, 3), 0, RENDER_FORMAT_R32G32B32_FLOAT, "bentnormal", 3},
		{Attr("color", 4, 0, true), 0, RENDER_FORMAT_R32G32B32A32_FLOAT, "color", 0},
		{Attr("extra", 5), 0, RENDER_FORMAT_UNKNOWN, nullptr, 0},
	};
	for (const Case_t& c : cases)
	{
		// Builds from a copy, since the call may rename the descriptor; the label below then still
		// shows the name as the table has it, such as "uv1".
		std::vector<MeshAttribute_t> attrs = {c.m_Attr};
		const Layout_t l = Build(attrs, c.m_nOptions);
		const std::string label = c.m_Attr.m_AttributeName.Get();
		if (c.m_Format == RENDER_FORMAT_UNKNOWN)
		{
			EXPECT_EQ(l.m_Elements.Count(), 0) << label;
			EXPECT_EQ(l.m_nStride, 0) << label;
			continue;
		}
		ASSERT_EQ(l.m_Elements.Count(), 1) << label;
		EXPECT_EQ(l.m_Elements[0].m_Format, c.m_Format) << label;
		EXPECT_STREQ(l.m_Elements[0].m_pSemanticName, c.m_pszName) << label;
		EXPECT_EQ(l.m_Elements[0].m_nSemanticIndex, c.m_nSemanticIndex) << label;
		EXPECT_EQ(l.m_nStride, RenderFormatElementSize(c.m_Format)) << label;
	}
	// The split name is written back to the caller's descriptor.
	std::vector<MeshAttribute_t> attrs = {Attr("uv1", 2)};
	Build(attrs, 0);
	EXPECT_STREQ(attrs[0].m_AttributeName.Get(), "uv");
	EXPECT_EQ(attrs[0].m_nSemanticIndex, 1);
}

TEST(PackedVertexData, ResultFlags)
{
	std::vector<MeshAttribute_t> attrs = {Attr("PerVertexLighting", 3), Attr("LightmapUV", 2)};
	Layout_t l = Build(attrs, 0);
	// All four flags are compared, so each must have been overwritten. Going from options 0 to 1
	// clears the second, sets the third and leaves the fourth set.
	EXPECT_EQ(std::vector<uint8>(l.m_Flags, l.m_Flags + 4), (std::vector<uint8>{0, 1, 0, 1}));
	l = Build(attrs, 1);
	EXPECT_EQ(std::vector<uint8>(l.m_Flags, l.m_Flags + 4), (std::vector<uint8>{0, 0, 1, 1}));
}

TEST(PackedVertexData, BlendWeightLimits)
{
	testsupport::CLogCapture log;
	std::vector<MeshAttribute_t> attrs = {Attr("blendweights", 8), Attr("blendindices", 8)};
	// The limit of 12 is cut to 8, so all eight weights stay. The four-channel 16-bit format has 8
	// bytes, which is one byte for each weight.
	Layout_t l = Build(attrs, 0, 12);
	EXPECT_EQ(Formats(l.m_Elements),
		(std::vector<uint32>{RENDER_FORMAT_R16G16B16A16_UNORM, RENDER_FORMAT_R16G16B16A16_UINT}));
	EXPECT_NE(log.All().find("Requested Blend Weight Limit of 12 is too large, setting to system max of 8"),
		std::string::npos);

	// A second capture, opened after the first build, keeps the earlier limit warning out of the
	// exact comparison below.
	testsupport::CLogCapture truncation;
	std::vector<MeshAttribute_t> five = {Attr("blendweights", 5), Attr("blendindices", 5)};
	l = Build(five, 0, 4);
	// The indices must be cut along with the weights, or the two would no longer pair up: five of
	// each become four, one byte apiece.
	EXPECT_EQ(Formats(l.m_Elements), (std::vector<uint32>{RENDER_FORMAT_R8G8B8A8_UNORM, RENDER_FORMAT_R8G8B8A8_UINT}));
	EXPECT_EQ(truncation.All(), "Mesh contains 5 blend weights per vertex;  truncating to 4\n");
}

namespace
{
// Rows of: position (3 floats) and four blend indices stored as 32-bit integers.
void IndexMesh(CMesh& mesh, std::vector<uint32> indices)
{
	MeshAttribute_t attrs[2] = {Attr("position", 3), Attr("blendindices", 4)};
	// Counted in floats, not bytes: the indices follow the three position floats, matching row + 3
	// below.
	attrs[1].m_nOffset = 3;
	// A row is 7 floats wide, 3 for the position and 4 holding indices. The vertex count is a
	// quarter of the list, so the list's length must be a multiple of four.
	mesh.AllocateMesh(int(indices.size()) / 4, 0, 7, attrs, 2);
	for (int v = 0; v < mesh.m_nVertexCount; ++v)
	{
		float* row = mesh.Vertex(v);
		row[0] = row[1] = row[2] = 0.0f;
		// Copies the raw bits. Assigning to the floats would convert the values, and 256 would be
		// stored as the bit pattern of 256.0f.
		std::memcpy(row + 3, &indices[size_t(v) * 4], 16);
	}
}
} // namespace

TEST(PackedVertexData, BlendIndexRange)
{
	struct Case_t
	{
		std::vector<uint32> m_Indices;
		uint32 m_Format;
	};
	// The rows sit on the boundaries: 255 is the last index that fits a byte, 256 the first that
	// needs 16 bits, and 0x7FFF the largest a signed 16-bit channel holds.
	const Case_t cases[] = {
		{{0, 1, 2, 255, 3, 4, 5, 6}, RENDER_FORMAT_R8G8B8A8_UINT},
		{{0, 1, 2, 256, 3, 4, 5, 6}, RENDER_FORMAT_R16G16B16A16_SINT},
		{{0, 1, 2, 0x7FFF, 3, 4, 5, 6}, RENDER_FORMAT_R16G16B16A16_SINT},
	};
	for (const Case_t& c : cases)
	{
		CMesh mesh;
		IndexMesh(mesh, c.m_Indices);
		// Copied from the mesh so that the offset of 3 comes along while any rewriting by the
		// build stays out of the mesh's own descriptors.
		std::vector<MeshAttribute_t> attrs(mesh.m_pAttributes, mesh.m_pAttributes + 2);
		const Layout_t l = Build(attrs, 0, 4, &mesh);
		ASSERT_EQ(l.m_Elements.Count(), 2);
		EXPECT_EQ(l.m_Elements[1].m_Format, c.m_Format) << c.m_Indices[3];
	}
}

TEST(PackedVertexData, BlendIndicesPastSixteenBitsWarnAndGiveNoLayout)
{
	testsupport::CLogCapture log;
	CMesh mesh;
	// The index that is too large sits in the second vertex, so a check of the first row alone
	// would miss it.
	IndexMesh(mesh, {0, 1, 2, 3, 0x8000, 4, 5, 6});
	std::vector<MeshAttribute_t> attrs(mesh.m_pAttributes, mesh.m_pAttributes + 2);
	const Layout_t l = Build(attrs, 0, 4, &mesh);
	EXPECT_EQ(l.m_nStride, 0);
	EXPECT_EQ(l.m_Elements.Count(), 0);
	EXPECT_EQ(l.m_Indices.Count(), 0);
	ASSERT_EQ(log.m_Lines.size(), 1u);
	EXPECT_EQ(log.m_Lines[0].m_Severity, LS_WARNING);
	// The reported value is no index of the mesh but matches the bitwise OR of them all: 0x8000 |
	// 1 | 2 | 3 | 4 | 5 | 6 = 0x8007.
	EXPECT_EQ(log.All(), "CMesh Cannot create packed input layout, because the bone indices are out of range (0x8007)\n");
}

TEST(PackedVertexData, SixteenBitIndicesReportedOncePerRun)
{
	testsupport::CLogCapture log;
	for (int i = 0; i < 3; ++i)
	{
		CMesh mesh;
		IndexMesh(mesh, {0, 1, 2, 300});
		std::vector<MeshAttribute_t> attrs(mesh.m_pAttributes, mesh.m_pAttributes + 2);
		Build(attrs, 0, 4, &mesh);
	}
	size_t count = 0;
	// Restarting one past the last hit is what ends the loop; searching from the hit itself would
	// find it again forever.
	for (size_t at = log.All().find("Using 16-bit blend indices\n"); at != std::string::npos;
		 at = log.All().find("Using 16-bit blend indices\n", at + 1))
		++count;
	// Zero is accepted too: when another test in the same process, such as BlendIndexRange, has
	// already caused the message, none appears here.
	EXPECT_LE(count, 1u);
}

TEST(VertexSemantic, Lookups)
{
	const char* attribute = nullptr;
	const char* semantic = nullptr;
	// Neither is a value the lookups should return, so an index left unwritten fails the checks.
	int attributeIndex = -5, semanticIndex = -5;
	ASSERT_TRUE(FindVertexSemantic("texcoord", 1, &attribute, &attributeIndex, &semantic, &semanticIndex));
	EXPECT_STREQ(attribute, "lowprecisionuv1");
	EXPECT_EQ(attributeIndex, 1);
	// The name matches regardless of case and may be an attribute's as well as a semantic's; -1
	// stands for no particular index.
	ASSERT_TRUE(FindVertexSemantic("UV", -1, &attribute, &attributeIndex, &semantic, &semanticIndex));
	EXPECT_STREQ(attribute, "uv");
	EXPECT_STREQ(semantic, "texcoord");
	ASSERT_TRUE(FindVertexSemantic("bentnormal", -1, &attribute, nullptr, nullptr, &semanticIndex));
	EXPECT_EQ(semanticIndex, 3);
	EXPECT_FALSE(FindVertexSemantic("texcoord", 5, nullptr, nullptr, nullptr, nullptr));
	// Pins the entry's position, so inserting a row ahead of it in the table fails here.
	EXPECT_STREQ(GetVertexSemanticTable()[27].m_pAttributeName, "bentnormal");
}

namespace
{
ShaderInputSignatureEntry_t Entry(const char* attribute, const char* semantic, int index)
{
	ShaderInputSignatureEntry_t e;
	// Clears the fields this helper does not set, so entries never carry stray stack contents into
	// the build.
	std::memset(&e, 0, sizeof(e));
	std::strcpy(e.m_pAttributeName, attribute);
	std::strcpy(e.m_pSemanticName, semantic);
	e.m_nSemanticIndex = index;
	return e;
}
} // namespace

TEST(ShaderInputLayout, FitsTheSignatureAndDropsWhatItDoesNotUse)
{
	// The shader reads the position and the first texture coordinates; the normal is not used.
	const ShaderInputSignatureEntry_t main[] = {Entry("position", "POSITION", 0), Entry("texcoord", "TEXCOORD", 0)};
	ShaderInputSignature_t signature;
	signature.m_Main = {2, main};
	std::vector<MeshAttribute_t> attrs = {Attr("position", 3), Attr("normal", 3), Attr("texcoord", 2)};
	Layout_t l = Build(attrs, 1, 4, nullptr, &signature);
	ASSERT_EQ(l.m_Elements.Count(), 2);
	EXPECT_STREQ(l.m_Elements[0].m_pSemanticName, "POSITION");
	EXPECT_STREQ(l.m_Elements[0].m_pShaderAttributeName, "position");
	EXPECT_STREQ(l.m_Elements[1].m_pSemanticName, "TEXCOORD");
	// The normal is gone before offsets are given out: the texture coordinates start at 12, right
	// after the position, not at 24.
	EXPECT_EQ(l.m_Elements[1].m_nOffset, 12);
	EXPECT_EQ(std::vector<int>(l.m_Indices.begin(), l.m_Indices.end()), (std::vector<int>{0, 2}));
	EXPECT_EQ(l.m_nStride, 20);

	// Option 4 keeps the unused normal.
	std::vector<MeshAttribute_t> again = {Attr("position", 3), Attr("normal", 3), Attr("texcoord", 2)};
	l = Build(again, 5, 4, nullptr, &signature);
	EXPECT_EQ(l.m_Elements.Count(), 3);
	EXPECT_EQ(l.m_nStride, 32);
}

TEST(ShaderInputLayout, NeverWritesPastItsMaximum)
{
	InputLayoutElement_t available[3];
	std::memset(available, 0, sizeof(available));
	std::strcpy(available[0].m_pSemanticName, "position");
	std::strcpy(available[1].m_pSemanticName, "blendindices");
	std::strcpy(available[2].m_pSemanticName, "blendweights");
	const ShaderInputSignatureEntry_t entries[] = {Entry("position", "P", 0), Entry("position", "Q", 0)};
	ShaderInputSignatureList_t list{2, entries};
	// The array has room for three although the first call allows one, so the limit must come from
	// the argument.
	InputLayoutElement_t out[3];
	CUtlVector<int> origins;
	EXPECT_EQ(BuildShaderInputLayout(out, 1, available, 3, list, &origins, 0, nullptr, 0), 1);
	// Without a limit: both entries, then the two always-bound blend attributes.
	EXPECT_EQ(BuildShaderInputLayout(out, 3, available, 3, list, &origins, 0, nullptr, 0), 3);
	EXPECT_STREQ(out[2].m_pSemanticName, "blendindices");
	EXPECT_EQ(origins[0], 0);
	// Origins are positions in the available list. Both entries read element 0 and the blend
	// indices are element 1, giving 0, 0, 1. Results appended behind an entry of the first call
	// would put 0 here instead.
	EXPECT_EQ(origins[2], 1);
}
