/*
 * Turns a mesh's attribute descriptors into a compact vertex layout and, when a shader signature
 * is given, trims and renames that layout to what the shader reads. BuildPackedVertexData picks a
 * format per descriptor, hands the candidates to BuildShaderInputLayout, drops the ones not used
 * and only then assigns byte offsets. Both work from one shared table that pairs attribute names
 * with shader semantics. The table can be changed at run time and is read without a lock, so its
 * names must be in place before layouts are built.
 */
#include <meshutils/vertexlayout.h>

#include <meshutils/mesh.h>
#include <meshutils/meshutilsregistrations.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

namespace
{
constexpr int kMaxBlendWeights = 8;
// Size of the stack arrays that receive fitted layouts. Matches past the sixteenth are not
// written, so their elements count as unused.
constexpr int kMaxFittedElements = 16;

// Row 27's attribute name is set at start-up.
VertexSemanticRow_t s_VertexSemantics[kVertexSemanticRowCount] = {
	{"posxyz", "position", 0, 0, 6},
	{"normal", "normal", 0, 0, 0},
	{"compressedtangentframe", "normal", 0, 0, 42},
	{"optionallycompressedtangentframe", "normal", 0, 0, 0},
	{"lowprecisionuv", "texcoord", 0, 0, 34},
	{"lowprecisionuv1", "texcoord", 1, 1, 34},
	{"uv", "texcoord", 0, 0, 34},
	{"uv1", "texcoord", 1, 1, 34},
	{"tangentu_signv", "tangent", 0, 0, 0},
	{"color", "color", 0, 0, 28},
	{"blendweight", "blendweights", 0, 0, 0},
	{"blendweights", "blendweights", 0, 0, 0},
	{"blendindices", "blendindices", 0, 0, 0},
	{"VertexPaintBlendParams", "VertexPaintBlendParams", 0, 0, 28},
	{"VertexPaintBlendParams1", "VertexPaintBlendParams", 1, 1, 28},
	{"VertexGenericIntegerData", "VertexGenericIntegerData", 0, 0, 43},
	{"OverlayProjectionDirection", "OverlayProjectionDirection", 0, 0, 28},
	{"VertexPaintTintColor", "VertexPaintTintColor", 0, 0, 28},
	{"FoliageAnimation", "FoliageAnimation", 0, 0, 28},
	{"PivotPaint", "PivotPaint", 0, 0, 10},
	{"Data_Branch1xy", "Data_Branch1xy", 0, 0, 34},
	{"Data_Branch1zBranch2x", "Data_Branch1zBranch2x", 0, 0, 34},
	{"Data_Branch2yz", "Data_Branch2yz", 0, 0, 34},
	{"PerVertexLighting", "color", 1, 0, 28},
	{"curvature", "texcoord", 2, 0, 41},
	{"LightmapUV", "texcoord", 3, 0, 35},
	{"LightmapUVW", "texcoord", 3, 0, 35},
	{nullptr, "texcoord", 3, 0, 6},
	{"PropWorldOrigin", "texcoord", 6, 0, 6},
	{"VertexElementAnnotation", "texcoord", 4, 0, 10},
	{"TanFrameQuat", "TanFrameQuat", 0, 0, 42},
};

struct FormatSize_t
{
	uint32 m_Format;
	int m_nBytes;
};
// A format without a row here has size 0 and would take no room in a layout, so a format the
// packer can choose needs a row.
constexpr FormatSize_t kFormatSizes[] = {
	{RENDER_FORMAT_R32G32B32A32_FLOAT, 16},
	{RENDER_FORMAT_R32G32B32A32_SINT, 16},
	{RENDER_FORMAT_R32G32B32_FLOAT, 12},
	{RENDER_FORMAT_R16G16B16A16_FLOAT, 8},
	{RENDER_FORMAT_R16G16B16A16_UNORM, 8},
	{RENDER_FORMAT_R16G16B16A16_UINT, 8},
	{RENDER_FORMAT_R16G16B16A16_SINT, 8},
	{RENDER_FORMAT_R32G32_FLOAT, 8},
	{RENDER_FORMAT_R8G8B8A8_UNORM, 4},
	{RENDER_FORMAT_R8G8B8A8_UINT, 4},
	{RENDER_FORMAT_R16G16_FLOAT, 4},
	{RENDER_FORMAT_R16G16_UNORM, 4},
	{RENDER_FORMAT_R16G16_SINT, 4},
	{RENDER_FORMAT_R32_FLOAT, 4},
	{RENDER_FORMAT_R32_UINT, 4},
	{RENDER_FORMAT_R32_SINT, 4},
};

// Null never equals anything (row 27 before start-up).
bool NamesEqual(const char* a, const char* b)
{
	if (!a || !b)
		return false;
	// Stops at the end of the shorter name; the names match only if both end there, so "uv" and
	// "uv1" differ on '\0' against '1'.
	for (; *a && *b; ++a, ++b)
	{
		// The casts matter: tolower is undefined for negative char values other than EOF.
		if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
			return false;
	}
	return *a == *b;
}

// Names are cut to the 31 characters a layout field holds; the rest of the field is zeroed, as records are compared
// whole.
void CopyName(char* dst, const char* src)
{
	constexpr size_t kField = 32;
	const size_t n = src ? strnlen(src, kField - 1) : 0;
	std::memset(dst, 0, kField);
	if (n)
		std::memcpy(dst, src, n);
}

// Fields a caller does not fill, such as offset, slot and shader attribute name, therefore read as
// zero or an empty string.
InputLayoutElement_t BlankElement()
{
	InputLayoutElement_t e;
	std::memset(&e, 0, sizeof(e));
	return e;
}

// With a count of 0 the list is not touched, so callers may pass null for "nothing excluded".
bool Contains(const InputLayoutElement_t* list, int count, const InputLayoutElement_t& e)
{
	for (int i = 0; i < count; ++i)
	{
		if (list[i] == e)
			return true;
	}
	return false;
}

// Looser than Contains: format, offset and slot are ignored, so it answers whether a semantic is
// taken, whatever data feeds it.
bool ContainsSemantic(const InputLayoutElement_t* list, int count, const char* semantic, int index)
{
	for (int i = 0; i < count; ++i)
	{
		if (list[i].m_nSemanticIndex == uint8(index) && NamesEqual(list[i].m_pSemanticName, semantic))
			return true;
	}
	return false;
}

// The first row with the descriptor's name and semantic index decides. Without one, the component
// count picks a plain float format.
uint32 TableFormat(const MeshAttribute_t& d, uint32 options)
{
	uint32 format = RENDER_FORMAT_UNKNOWN;
	bool found = false;
	for (const VertexSemanticRow_t& row : s_VertexSemantics)
	{
		if (NamesEqual(row.m_pAttributeName, d.m_AttributeName.Get()) && row.m_nSemanticIndex == d.m_nSemanticIndex)
		{
			format = uint32(row.m_nPackedFormat);
			found = true;
			break;
		}
	}
	if (!found)
		format = DefaultFloatFormatByComponentCount(d.m_nComponentCount);
	// Reached when the row gives no format for a normal, or the component count has none. This is
	// the only place where the options matter here.
	if (format == RENDER_FORMAT_UNKNOWN && NamesEqual(d.m_AttributeName.Get(), "normal"))
		format = (options & PACKED_VERTEX_FULL_PRECISION) ? RENDER_FORMAT_R32G32B32_FLOAT : RENDER_FORMAT_R32_UINT;
	return format;
}

// Shared by all calls in the process. exchange returns the old value, so just the first caller to
// get there logs the message, even with several threads.
std::atomic<bool> s_bReported16BitIndices{false};
} // namespace

const VertexSemanticRow_t* GetVertexSemanticTable()
{
	return s_VertexSemantics;
}

// Keeps the pointer and not a copy, so the string must live as long as the table is used. Rows out
// of range are ignored.
void SetVertexSemanticAttributeName(int row, const char* name)
{
	if (row >= 0 && row < kVertexSemanticRowCount)
		s_VertexSemantics[row].m_pAttributeName = name;
}

int RenderFormatElementSize(uint32 format)
{
	for (const FormatSize_t& f : kFormatSizes)
	{
		if (f.m_Format == format)
			return f.m_nBytes;
	}
	return 0;
}

uint32 DefaultFloatFormatByComponentCount(int components)
{
	static constexpr uint32 kFormats[5] = {RENDER_FORMAT_UNKNOWN, RENDER_FORMAT_R32_FLOAT, RENDER_FORMAT_R32G32_FLOAT,
		RENDER_FORMAT_R32G32B32_FLOAT, RENDER_FORMAT_R32G32B32A32_FLOAT};
	// Counts outside 0 to 4, and 0 itself, give RENDER_FORMAT_UNKNOWN, which the packer takes as
	// "no element".
	return components >= 0 && components < 5 ? kFormats[components] : RENDER_FORMAT_UNKNOWN;
}

// The shader attribute name is left out: two elements that differ only there count as duplicates.
bool operator==(const InputLayoutElement_t& a, const InputLayoutElement_t& b)
{
	return a.m_nSemanticIndex == b.m_nSemanticIndex && a.m_Format == b.m_Format && a.m_nOffset == b.m_nOffset &&
		a.m_nSlot == b.m_nSlot && a.m_nSlotType == b.m_nSlotType && NamesEqual(a.m_pSemanticName, b.m_pSemanticName);
}

// Looks a name up as either an attribute or a semantic; the first matching row wins, so row order
// matters. For example, ("color", 1) passes the "color" row, whose indices are 0, and lands on
// PerVertexLighting. An index of -1 is a wildcard for attribute names only. Null outputs are
// skipped, and outputs stay untouched when nothing matches.
bool FindVertexSemantic(const char* pName, int nIndex, const char** ppAttributeName, int* pAttributeIndex,
	const char** ppSemanticName, int* pSemanticIndex)
{
	for (const VertexSemanticRow_t& row : s_VertexSemantics)
	{
		const bool byAttribute =
			NamesEqual(pName, row.m_pAttributeName) && (nIndex == -1 || nIndex == row.m_nAttributeIndex);
		const bool bySemantic = NamesEqual(pName, row.m_pSemanticName) && nIndex == row.m_nSemanticIndex;
		if (!byAttribute && !bySemantic)
			continue;
		if (ppAttributeName)
			*ppAttributeName = row.m_pAttributeName;
		if (pAttributeIndex)
			*pAttributeIndex = row.m_nAttributeIndex;
		if (ppSemanticName)
			*ppSemanticName = row.m_pSemanticName;
		if (pSemanticIndex)
			*pSemanticIndex = row.m_nSemanticIndex;
		return true;
	}
	return false;
}

// Writes at most nMaxCount elements to pOut and returns how many. Pass 1 matches available
// elements by their semantic name, pass 2 by their attribute name, so the same list can be hit
// under either naming. For each written element k, pOriginIndices[k] is the available element it
// came from; entries past the returned count are -1.
int BuildShaderInputLayout(InputLayoutElement_t* pOut, int nMaxCount, const InputLayoutElement_t* pAvailable,
	int nAvailableCount, const ShaderInputSignatureList_t& signature, CUtlVector<int>* pOriginIndices,
	uint32 nOptions, const InputLayoutElement_t* pExcluded, int nExcludedCount)
{
	if (pOriginIndices)
	{
		pOriginIndices->SetCount(nAvailableCount);
		pOriginIndices->FillWithValue(-1);
	}
	int count = 0;
	auto write = [&](const InputLayoutElement_t& e, int origin) {
		pOut[count] = e;
		if (pOriginIndices)
		{
			// One available element may feed several signature entries.
			while (pOriginIndices->Count() <= count)
				pOriginIndices->AddToTail(-1);
			(*pOriginIndices)[count] = origin;
		}
		++count;
	};
	if (nMaxCount <= 0)
		return 0;

	// Pass 1: the signature's own inputs.
	for (int s = 0; s < signature.m_nCount; ++s)
	{
		const ShaderInputSignatureEntry_t& entry = signature.m_pEntries[s];
		char semantic[64];
		int semanticIndex = 0;
		const char* rowSemantic = nullptr;
		int rowIndex = 0;
		for (const VertexSemanticRow_t& row : s_VertexSemantics)
		{
			if (NamesEqual(row.m_pAttributeName, entry.m_pAttributeName))
			{
				rowSemantic = row.m_pSemanticName;
				rowIndex = row.m_nSemanticIndex;
				break;
			}
		}
		// A table name is translated whole: "uv1" becomes texcoord with index 1, and its digit is
		// not parsed.
		if (rowSemantic)
		{
			CopyName(semantic, rowSemantic);
			semanticIndex = rowIndex;
		}
		else
		{
			// A name not in the table carries its index as its last digit. Only one digit is
			// taken, so "foo12" becomes "foo1" with index 2.
			std::strncpy(semantic, entry.m_pAttributeName, sizeof(semantic) - 1);
			semantic[sizeof(semantic) - 1] = '\0';
			const size_t len = std::strlen(semantic);
			if (len && std::isdigit(static_cast<unsigned char>(semantic[len - 1])))
			{
				semanticIndex = semantic[len - 1] - '0';
				semantic[len - 1] = '\0';
			}
		}
		int found = -1;
		for (int a = 0; a < nAvailableCount && found < 0; ++a)
		{
			if (pAvailable[a].m_nSemanticIndex == uint8(semanticIndex) &&
				NamesEqual(pAvailable[a].m_pSemanticName, semantic))
				found = a;
		}
		// A shader input the mesh has no data for gets no element and is not reported.
		if (found < 0)
			continue;
		// The result joins both sides: semantic name and index from the shader signature, format
		// and placement from the vertex data.
		InputLayoutElement_t e = BlankElement();
		CopyName(e.m_pSemanticName, entry.m_pSemanticName);
		e.m_nSemanticIndex = uint8(entry.m_nSemanticIndex & 0xFF);
		e.m_Format = pAvailable[found].m_Format;
		e.m_nOffset = pAvailable[found].m_nOffset;
		e.m_nSlot = pAvailable[found].m_nSlot;
		e.m_nSlotType = pAvailable[found].m_nSlotType;
		CopyName(e.m_pShaderAttributeName, entry.m_pAttributeName);
		if (Contains(pOut, count, e) || Contains(pExcluded, nExcludedCount, e))
			continue;
		write(e, found);
		// A full output ends the whole build, so pass 2 does not run.
		if (count == nMaxCount)
			return count;
	}

	// Pass 2: attributes the renderer binds whether or not the shader names them.
	static const char* const kAlwaysBound[] = {"PerVertexLighting", "LightmapUV", "PropWorldOrigin", "curvature",
		"bentnormal", "blendindices", "blendweights", "blendweight"};
	for (int a = 0; a < nAvailableCount; ++a)
	{
		const InputLayoutElement_t& avail = pAvailable[a];
		const VertexSemanticRow_t* match = nullptr;
		for (const VertexSemanticRow_t& row : s_VertexSemantics)
		{
			// 255 is what -1 becomes in a uint8 and acts as a wildcard: the first row of that name
			// is taken.
			if (NamesEqual(row.m_pAttributeName, avail.m_pSemanticName) &&
				(avail.m_nSemanticIndex == 255 || row.m_nAttributeIndex == avail.m_nSemanticIndex))
			{
				match = &row;
				break;
			}
		}
		if (!match)
			continue;
		if (ContainsSemantic(pOut, count, match->m_pSemanticName, match->m_nSemanticIndex) ||
			ContainsSemantic(pExcluded, nExcludedCount, match->m_pSemanticName, match->m_nSemanticIndex))
			continue;
		// For a split stream the always-bound rule is narrowed: the attribute must also be named
		// by the signature, or it would be pulled into a stream that did not ask for it.
		if (nOptions & PACKED_VERTEX_SPLIT_STREAM)
		{
			bool named = false;
			for (int s = 0; s < signature.m_nCount && !named; ++s)
				named = NamesEqual(signature.m_pEntries[s].m_pAttributeName, avail.m_pSemanticName);
			if (!named)
				continue;
		}
		bool bound = false;
		for (const char* name : kAlwaysBound)
			bound = bound || NamesEqual(name, avail.m_pSemanticName);
		if (!bound)
			continue;
		InputLayoutElement_t e = BlankElement();
		CopyName(e.m_pSemanticName,
			NamesEqual(match->m_pSemanticName, "blendweights") ? "blendweight" : match->m_pSemanticName);
		e.m_nSemanticIndex = uint8(match->m_nSemanticIndex);
		e.m_Format = avail.m_Format;
		e.m_nOffset = avail.m_nOffset;
		e.m_nSlot = avail.m_nSlot;
		e.m_nSlotType = avail.m_nSlotType;
		// The earlier test used the table's semantic, but "blendweights" is written as
		// "blendweight", so the finished element is compared again.
		if (Contains(pOut, count, e) || Contains(pExcluded, nExcludedCount, e))
			continue;
		write(e, a);
		if (count == nMaxCount)
			return count;
	}
	return count;
}

// Fills elements and descriptorIndices in step: entry i of the second is the descriptor behind
// entry i of the first, so additions and removals must touch both. Returns the total byte size of
// the elements, which is 0 when nothing is left or the bone indices do not fit. pResultFlags, if
// given, must have room for 4 bytes.
int BuildPackedVertexData(const CMesh* pMesh, MeshAttribute_t* pDescriptors, int nDescriptorCount,
	uint8* pResultFlags, CUtlVector<InputLayoutElement_t>& elements, CUtlVector<int>& descriptorIndices,
	const ShaderInputSignature_t* pSignature, uint32 nOptions, int nBlendWeightLimit)
{
	const LoggingChannelID_t channel = GetModelLibChannel();
	if (nBlendWeightLimit > kMaxBlendWeights)
	{
		Log_Warning(channel, "Requested Blend Weight Limit of %d is too large, setting to system max of %d",
			nBlendWeightLimit, kMaxBlendWeights);
		nBlendWeightLimit = kMaxBlendWeights;
	}
	elements.RemoveAll();
	descriptorIndices.RemoveAll();
	elements.EnsureCapacity(nDescriptorCount);
	descriptorIndices.EnsureCapacity(nDescriptorCount);
	if (pResultFlags)
		std::memset(pResultFlags, 0, 4);
	const bool fullPrecision = (nOptions & PACKED_VERTEX_FULL_PRECISION) != 0;
	bool packedNormal = false;

	for (int i = 0; i < nDescriptorCount; ++i)
	{
		MeshAttribute_t& d = pDescriptors[i];
		const char* rawName = d.m_AttributeName.Get();
		const size_t len = std::strlen(rawName);
		// "texcoord1" becomes "texcoord" with index 1. This rewrites the caller's descriptor, so
		// code that looks at it afterwards sees the shortened name.
		if (len && std::isdigit(static_cast<unsigned char>(rawName[len - 1])))
		{
			d.m_nSemanticIndex = rawName[len - 1] - '0';
			d.m_AttributeName = CUtlString(rawName, int(len - 1));
		}
		const char* name = d.m_AttributeName.Get();
		const uint32 tableFormat = TableFormat(d, nOptions);
		const uint32 fullFormat = DefaultFloatFormatByComponentCount(d.m_nComponentCount);

		InputLayoutElement_t e = BlankElement();
		CopyName(e.m_pSemanticName, name);
		e.m_nSemanticIndex = uint8(d.m_nSemanticIndex);
		uint32 format = RENDER_FORMAT_UNKNOWN;
		if (NamesEqual(name, "blendweight") || NamesEqual(name, "blendweights"))
		{
			// Eight weights with a limit of 4 keep 4 and get the 8-bit format; a limit of 6 keeps
			// 6 and gets the 16-bit one. The cap above bounds this at 8.
			const int kept = std::min(d.m_nComponentCount, nBlendWeightLimit);
			if (kept >= 5)
				format = RENDER_FORMAT_R16G16B16A16_UNORM;
			else if (kept >= 2)
				format = RENDER_FORMAT_R8G8B8A8_UNORM;
			// A single weight is implied: no element.
		}
		else if (NamesEqual(name, "blendindices"))
		{
			int kept = d.m_nComponentCount;
			if (kept > nBlendWeightLimit)
			{
				Log_Warning(channel, "Mesh contains %d blend weights per vertex;  truncating to %d\n",
					d.m_nComponentCount, nBlendWeightLimit);
				kept = nBlendWeightLimit;
			}
			// ORing the indices is enough, as the result exceeds 0xFF or 0x7FFF exactly when some
			// index does: 0x81 and 0x7E give 0xFF, still 8-bit. It is not the highest index.
			// Without vertices it stays 0 and the 8-bit formats are chosen.
			uint32 used = 0;
			if (pMesh && pMesh->m_nVertexCount > 0 && pMesh->m_pVertices)
			{
				const int first = d.m_nOffset + d.m_nComponentCount - kept;
				for (int v = 0; v < pMesh->m_nVertexCount; ++v)
				{
					const float* row = pMesh->Vertex(v);
					for (int c = first; c < d.m_nOffset + d.m_nComponentCount; ++c)
					{
						if (c < 0 || c >= pMesh->m_nFloatsPerVertex)
							continue;
						// The float slots hold integer bits; memcpy reads them without a numeric
						// conversion.
						uint32 bits;
						std::memcpy(&bits, row + c, 4);
						used |= bits;
					}
				}
			}
			// The bound is 0x7FFF and not 0xFFFF because the 16-bit formats chosen below are
			// signed.
			if (used > 0x7FFF)
			{
				// Indices past 16 bits cannot be packed: this mesh gets no layout, the caller falls back.
				Log_Warning(channel,
					"CMesh Cannot create packed input layout, because the bone indices are out of range (0x%X)\n", used);
				elements.RemoveAll();
				descriptorIndices.RemoveAll();
				if (pResultFlags)
					std::memset(pResultFlags, 0, 4);
				return 0;
			}
			if (used > 0xFF)
			{
				if (!s_bReported16BitIndices.exchange(true))
					Log_Msg(channel, "Using 16-bit blend indices\n");
				// With an index of 300, three kept components take the four-channel 16-bit format
				// at 8 bytes, and eight take the 16-byte one.
				format = kept <= 2	 ? RENDER_FORMAT_R16G16_SINT
					: kept <= 4 ? RENDER_FORMAT_R16G16B16A16_SINT
								: RENDER_FORMAT_R32G32B32A32_SINT;
			}
			else
				format = kept <= 4 ? RENDER_FORMAT_R8G8B8A8_UINT : RENDER_FORMAT_R16G16B16A16_UINT;
		}
		else if (NamesEqual(name, "pervertexlighting"))
		{
			// The lighting and lightmap flags describe the mesh's data; they stay set even if the
			// fitting below removes the element.
			if (pResultFlags)
				pResultFlags[fullPrecision ? PACKED_LAYOUT_LIGHTING_FULL : PACKED_LAYOUT_LIGHTING_HALF] = 1;
			format = fullPrecision ? fullFormat : RENDER_FORMAT_R16G16B16A16_FLOAT;
		}
		else if (NamesEqual(name, "lightmapuv"))
		{
			if (pResultFlags)
				pResultFlags[PACKED_LAYOUT_LIGHTMAP_UV] = 1;
			format = (fullPrecision || d.m_bFullPrecision) ? fullFormat : RENDER_FORMAT_R16G16_UNORM;
		}
		else if (NamesEqual(name, "VertexGenericIntegerData"))
			format = RENDER_FORMAT_R32_SINT;
		else if (fullPrecision)
			format = fullFormat;
		else
		{
			format = d.m_bFullPrecision ? fullFormat : tableFormat;
			// packedNormal is set as the descriptors are walked, so a tangent is dropped only if
			// its normal came earlier in the list.
			if (NamesEqual(name, "normal") && !d.m_bFullPrecision)
				packedNormal = true;
			else if (NamesEqual(name, "tangent") && packedNormal)
				format = RENDER_FORMAT_UNKNOWN; // the packed normal carries the tangent frame
		}
		if (format == RENDER_FORMAT_UNKNOWN)
			continue;
		e.m_Format = format;
		elements.AddToTail(e);
		descriptorIndices.AddToTail(i);
	}

	if (pSignature)
	{
		InputLayoutElement_t fitted[kMaxFittedElements];
		CUtlVector<int> origins;
		int fittedCount = 0;
		if (!(nOptions & (PACKED_VERTEX_SPLIT_STREAM | PACKED_VERTEX_UNSPLIT_STREAMS)))
		{
			fittedCount = BuildShaderInputLayout(fitted, kMaxFittedElements, elements.Base(), elements.Count(),
				pSignature->m_Main, &origins, nOptions, nullptr, 0);
		}
		else
		{
			// Only a warning: the build goes on with an empty split list. Without the unsplit
			// option nothing is then fitted, and the elements are removed unless unused ones are
			// kept.
			if (pSignature->m_SplitStream.m_nCount == 0)
				Log_Warning(channel, "Requested split stream input layout from non-split material!");
			if (!(nOptions & PACKED_VERTEX_UNSPLIT_STREAMS))
			{
				fittedCount = BuildShaderInputLayout(fitted, kMaxFittedElements, elements.Base(), elements.Count(),
					pSignature->m_SplitStream, &origins, nOptions, nullptr, 0);
			}
			else
			{
				// First work out what the split stream supplies, then fit the rest with those
				// elements excluded, so the main layout does not bind the same data twice. Offsets
				// are still 0 on both sides here, which lets equal elements compare equal.
				InputLayoutElement_t split[kMaxFittedElements];
				const int splitCount = BuildShaderInputLayout(split, kMaxFittedElements, elements.Base(),
					elements.Count(), pSignature->m_SplitStream, nullptr, PACKED_VERTEX_SPLIT_STREAM, nullptr, 0);
				CUtlVector<ShaderInputSignatureEntry_t> merged;
				for (int m = 0; m < pSignature->m_Main.m_nCount; ++m)
				{
					const ShaderInputSignatureEntry_t& entry = pSignature->m_Main.m_pEntries[m];
					bool inSplit = false;
					for (int s = 0; s < pSignature->m_SplitStream.m_nCount && !inSplit; ++s)
					{
						const ShaderInputSignatureEntry_t& other = pSignature->m_SplitStream.m_pEntries[s];
						inSplit = other.m_nSemanticIndex == entry.m_nSemanticIndex &&
							NamesEqual(other.m_pAttributeName, entry.m_pAttributeName) &&
							NamesEqual(other.m_pSemanticName, entry.m_pSemanticName);
					}
					if (!inSplit)
						merged.AddToTail(entry);
				}
				// The list borrows merged's storage, so merged must not grow or go away before the
				// call returns.
				ShaderInputSignatureList_t list;
				list.m_nCount = merged.Count();
				list.m_pEntries = merged.Base();
				fittedCount = BuildShaderInputLayout(fitted, kMaxFittedElements, elements.Base(), elements.Count(),
					list, &origins, nOptions, split, splitCount);
			}
		}
		// Fitted elements go back into their original places, which keeps the mesh's order and the
		// pairing with descriptorIndices.
		for (int k = 0; k < fittedCount; ++k)
			elements[origins[k]] = fitted[k];
		if (!(nOptions & PACKED_VERTEX_KEEP_UNUSED))
		{
			// Walks backwards so that a removal shifts only entries already visited; the origins
			// of lower entries stay valid.
			for (int i = elements.Count() - 1; i >= 0; --i)
			{
				bool used = false;
				for (int k = 0; k < fittedCount && !used; ++k)
					used = origins[k] == i;
				if (!used)
				{
					elements.Remove(i);
					descriptorIndices.Remove(i);
				}
			}
		}
	}

	// Offsets come last because removals change them. Formats of 12, 4 and 4 bytes in one slot get
	// offsets 0, 12 and 16, and the total is 20. A change of slot restarts the offset at 0, while
	// the total runs on over all slots.
	int total = 0, running = 0, previousSlot = 0;
	for (InputLayoutElement_t& e : elements)
	{
		const int offset = e.m_nSlot == previousSlot ? running : 0;
		e.m_nOffset = int16(offset);
		const int size = RenderFormatElementSize(e.m_Format);
		running = offset + size;
		total += size;
		previousSlot = e.m_nSlot;
	}
	if (pResultFlags && packedNormal && !fullPrecision)
		pResultFlags[PACKED_LAYOUT_PACKED_NORMAL] = 1;
	return total;
}
