// The texts a write stores for every stream (element names, semantic and standard names, unwritten defaults) and
// the standard attributes a read finds by name. Writes remember the names of the streams they have made and reads
// compare interned texts first, so these check that neither memory nor shortcut ever gives another answer than the
// plain rule: the whole file a mesh writes is compared with one recorded from the plain rule's writer.
#include "polymeshelementstest.h"
#include "polygonmeshtestsupport.h"

#include <polymeshelements/dmepolygonmesh.h>

#include <datamodel/dmarrayattributeop.h>
#include <testsupport/filebytes.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using namespace PolyMeshElementsTest;
using namespace PolygonMeshTest;

namespace
{
class ElementFormNames : public ElementTest
{
protected:
	CDmePolygonMesh* Write(const CPolygonMesh& mesh)
	{
		CDmePolygonMesh* pElement =
			g_pDataModel->GetElement<CDmePolygonMesh>(g_pDataModel->CreateElement("CDmePolygonMesh", "meshData"));
		pElement->CopyFromPolygonMesh(&mesh);
		return pElement;
	}
	std::string WrittenFile(const CPolygonMesh& mesh)
	{
		CDmePolygonMesh* pElement = Write(mesh);
		const std::string bytes = Save(pElement, "binary_seqids");
		pElement->DestroyElementTree();
		return bytes;
	}
};

PolygonMeshStreamId_t AddDescribedStream(CPolygonMeshComponentData& data, int nType, const char* pszName, int nIndex, int nFlags,
	int nStandard, int nVertexBufferLocation = 0)
{
	const PolygonMeshStreamId_t id = data.AddStream(nType, pszName, nIndex, nVertexBufferLocation, nFlags, nullptr, nStandard);
	EXPECT_NE(id, POLYGONMESH_INVALID_STREAM) << pszName;
	data.SetStreamUsed(id, true);
	return id;
}

// A cube with streams of every kind of descriptor: standard ones, one with a vertex-buffer location and flags of
// its own, one whose semantic index and flags are both 0 (attributes left at their defaults), a bound texture
// stream, subdivision streams with and without a standard name and one face subdivided at level 2. Values are
// exact binary fractions, so every build computes the same bytes.
void BuildDescribedCube(CPolygonMesh& mesh)
{
	const Built_t cube = Cube(mesh);
	CPolygonMeshComponentData& corners = mesh.m_FaceVertexData;
	const PolygonMeshStreamId_t texcoord = AddDescribedStream(corners, POLYGONMESH_DATA_VEC2, "texcoord", 0, 1, PMSA_TEXCOORD);
	AddDescribedStream(corners, POLYGONMESH_DATA_VEC2, "texcoord", 1, 1, PMSA_TEXCOORD1);
	AddDescribedStream(corners, POLYGONMESH_DATA_VEC4, "tangent", 0, 1, PMSA_TANGENT);
	AddDescribedStream(mesh.m_VertexData, POLYGONMESH_DATA_FLOAT, "weight", 2, 8, -1, 7);
	AddDescribedStream(mesh.m_VertexData, POLYGONMESH_DATA_FLOAT, "plain", 0, 0, -1);
	AddDescribedStream(mesh.m_EdgeData, POLYGONMESH_DATA_INT, "flags", 0, 3, PMSA_FLAGS);
	AddDescribedStream(mesh.m_FaceData, POLYGONMESH_DATA_INT, "materialindex", 0, 1, PMSA_MATERIALINDEX);
	AddDescribedStream(mesh.m_FaceData, POLYGONMESH_DATA_INT, "lightmapScaleBias", 0, 1, PMSA_LIGHTMAPSCALEBIAS);
	CPolygonMeshComponentData* sets[4] = {&mesh.m_VertexData, &corners, &mesh.m_EdgeData, &mesh.m_FaceData};
	for (int s = 0; s < 4; ++s)
	{
		CPolygonMeshComponentData& data = *sets[s];
		for (int i = 0; i < data.GetElementCount(); ++i)
		{
			const float f = 0.25f * float(i + s);
			for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
			{
				if (data.m_Floats.m_bUsed[nSlot])
					data.m_Floats.m_Values[nSlot][i] = f;
				if (data.m_Vec2.m_bUsed[nSlot])
					data.m_Vec2.m_Values[nSlot][i] = Vector2D(f, -f);
				if (data.m_Vec3.m_bUsed[nSlot])
					data.m_Vec3.m_Values[nSlot][i] = Vector(f, 2 * f, 0.5f);
				if (data.m_Vec4.m_bUsed[nSlot])
					data.m_Vec4.m_Values[nSlot][i] = Vector4D(1, 0, f, -1);
				if (data.m_Ints.m_bUsed[nSlot])
					data.m_Ints.m_Values[nSlot][i] = (i + s) % 3;
			}
		}
	}
	mesh.FindOrAddMaterial("materials/stone.zmat");
	mesh.FindOrAddMaterial("materials/grass.zmat");

	const PolygonMeshStreamId_t displacement =
		corners.m_SubdivisionTable.AddStream(POLYGONMESH_DATA_VEC3, "displacement", 0, 0, 3, nullptr, 0);
	const PolygonMeshStreamId_t subTexcoord =
		corners.m_SubdivisionTable.AddStream(POLYGONMESH_DATA_VEC2, "texcoord", 0, 0, 1, nullptr, 1);
	const PolygonMeshStreamId_t extra = corners.m_SubdivisionTable.AddStream(POLYGONMESH_DATA_FLOAT, "crease", 3, 0, 0, nullptr, -1);
	for (const PolygonMeshStreamId_t id : {displacement, subTexcoord, extra})
	{
		ASSERT_NE(id, POLYGONMESH_INVALID_STREAM);
		corners.GetPoolSet(GetStreamDataType(id))->SetSlotUsed(GetStreamSlot(id), true);
	}
	PolygonMeshStreamInfo_t& info =
		corners.GetStreamTable().m_Info[PolygonMeshStreamTable_t::EntryIndex(POLYGONMESH_DATA_VEC2, GetStreamSlot(texcoord))];
	info.m_nSubdivisionBindingKind = 0;
	info.m_nBindingTargetDataType = uint8(GetStreamDataType(subTexcoord));
	info.m_nBindingTargetSlot = uint8(GetStreamSlot(subTexcoord));

	mesh.SetFaceSubdivisionLevel(cube.m_Faces[2], 2);
	PolygonMeshHandleList_t halfEdges;
	mesh.GetFaceHalfEdges(cube.m_Faces[2], halfEdges);
	for (const HalfEdgeHandle_t& h : halfEdges)
	{
		Vector* pSamples = SubdivisionSampleBlock<Vector>(mesh, displacement, h);
		ASSERT_NE(pSamples, nullptr);
		for (int j = 0; j < 9; ++j)
			pSamples[j] = Vector(0, 0, 0.125f * float(j + mesh.GetFaceVertexDataIndex(h)));
	}
}

// A mesh of one quad whose vertex set carries the float streams named, index by index.
void BuildNamedStreams(CPolygonMesh& mesh, const std::vector<std::pair<std::string, int>>& names)
{
	Quad(mesh);
	for (const auto& [name, index] : names)
		AddDescribedStream(mesh.m_VertexData, POLYGONMESH_DATA_FLOAT, name.c_str(), index, 0, -1);
}

std::string UpperCase(std::string text)
{
	for (char& c : text)
		c = char(std::toupper(static_cast<unsigned char>(c)));
	return text;
}

// The first offset at which two byte strings differ, for a readable failure.
size_t FirstDifferingByte(const std::string& a, const std::string& b)
{
	size_t i = 0;
	while (i < a.size() && i < b.size() && a[i] == b[i])
		++i;
	return i;
}
} // namespace

// The recorded file was written by the writer that interned every text anew for each stream; the mesh must still
// write it byte for byte, the first time and again after many other names have passed through the writer.
TEST_F(ElementFormNames, DescribedCubeWritesTheRecordedFile)
{
	CPolygonMesh mesh;
	BuildDescribedCube(mesh);
	const std::string first = WrittenFile(mesh);
	const std::string recorded = testsupport::ReadFileBytes(s_DataDir + "described_cube_seqids.dmx");
	if (const char* pszOut = std::getenv("POLYMESH_WRITTEN_OUT"))
		testsupport::WriteFileBytes(pszOut, first);
	ASSERT_FALSE(recorded.empty());
	EXPECT_EQ(first.size(), recorded.size());
	EXPECT_TRUE(first == recorded) << "first difference at byte " << FirstDifferingByte(first, recorded);

	for (int round = 0; round < 4; ++round)
	{
		std::vector<std::pair<std::string, int>> names;
		for (int k = 0; k < 6; ++k)
			names.emplace_back(round % 2 ? "texcoord" : "weight", k + round);
		CPolygonMesh other;
		BuildNamedStreams(other, names);
		WrittenFile(other);
	}
	const std::string again = WrittenFile(mesh);
	EXPECT_TRUE(again == recorded) << "first difference at byte " << FirstDifferingByte(again, recorded);
}

// Far more names than the writer remembers, many of them sharing a text or an index, in several passes: every
// stream element carries its own semantic name and "%s:%i" name.
TEST_F(ElementFormNames, EveryStreamKeepsItsOwnNamesWhateverWasWrittenBefore)
{
	std::vector<std::vector<std::pair<std::string, int>>> meshes;
	for (int m = 0; m < 40; ++m)
	{
		std::vector<std::pair<std::string, int>> names;
		for (int k = 0; k < 6; ++k)
		{
			const int n = m * 6 + k;
			// Names repeat every 17 streams with another index, and some differ from others only in case.
			std::string name = "stream" + std::to_string(n % 17);
			if (n % 5 == 0)
				name = UpperCase(name);
			names.emplace_back(name, n / 17 + k);
		}
		meshes.push_back(names);
	}
	for (int pass = 0; pass < 2; ++pass)
	{
		for (const auto& names : meshes)
		{
			CPolygonMesh mesh;
			BuildNamedStreams(mesh, names);
			CDmePolygonMesh* pElement = Write(mesh);
			// The float streams come first; the quad's positions follow them.
			const CDmePolygonMeshDataArray* pVertices = pElement->m_VertexData;
			ASSERT_EQ(pVertices->m_Streams.Count(), int(names.size()) + 1);
			for (int i = 0; i < int(names.size()); ++i)
			{
				const CDmePolygonMeshDataStream* pStream = pVertices->m_Streams[i];
				const auto& [name, index] = names[i];
				SCOPED_TRACE(name + " " + std::to_string(index));
				EXPECT_EQ(std::string(pStream->GetName()), name + ":" + std::to_string(index));
				EXPECT_EQ(std::string(pStream->m_SemanticName.GetString()), name);
				EXPECT_EQ(pStream->m_nSemanticIndex.Get(), index);
			}
			pElement->DestroyElementTree();
		}
	}
}

// A stream element read into a data set finds its standard attribute by its standard name (any case), else by
// semantic name (any case) and index; every spelling of every standard attribute, and near misses that find none.
TEST_F(ElementFormNames, ReadFindsTheStandardAttributeOfEverySpelling)
{
	struct Case_t
	{
		std::string m_Standard;
		std::string m_Semantic;
		int m_nIndex;
		int m_nExpected;
	};
	// The read looks for an exact spelling first; that is the rule's own answer only while no two standard names,
	// and no two semantic names with equal indices, are equal ignoring case.
	for (int a = 0; a < POLYGONMESH_STANDARD_ATTRIBUTE_COUNT; ++a)
	{
		for (int b = a + 1; b < POLYGONMESH_STANDARD_ATTRIBUTE_COUNT; ++b)
		{
			const PolygonMeshStandardAttributeInfo_t* pA = GetPolygonMeshStandardAttribute(a);
			const PolygonMeshStandardAttributeInfo_t* pB = GetPolygonMeshStandardAttribute(b);
			EXPECT_NE(UpperCase(pA->m_pszStandardName), UpperCase(pB->m_pszStandardName));
			EXPECT_FALSE(pA->m_nSemanticIndex == pB->m_nSemanticIndex &&
				UpperCase(pA->m_pszStreamName) == UpperCase(pB->m_pszStreamName))
				<< pA->m_pszStreamName << " " << pA->m_nSemanticIndex;
		}
	}

	std::vector<Case_t> cases;
	for (int k = 0; k < POLYGONMESH_STANDARD_ATTRIBUTE_COUNT; ++k)
	{
		const PolygonMeshStandardAttributeInfo_t* pInfo = GetPolygonMeshStandardAttribute(k);
		const std::string standard = pInfo->m_pszStandardName;
		const std::string semantic = pInfo->m_pszStreamName;
		const int nIndex = pInfo->m_nSemanticIndex;
		cases.push_back({standard, "custom", 0, k});
		cases.push_back({UpperCase(standard), "custom", 0, k});
		// A standard name wins over the semantic name and index of another standard attribute.
		cases.push_back({standard, "position", 0, k});
		cases.push_back({"", semantic, nIndex, k});
		cases.push_back({"", UpperCase(semantic), nIndex, k});
		// A standard name that is none of the table's falls back to the semantic name and index.
		cases.push_back({"not a standard", semantic, nIndex, k});
		// The right semantic name under an index the table does not give it.
		cases.push_back({"", semantic, nIndex + 4, -1});
	}
	cases.push_back({"", "texcoord", 1, PMSA_TEXCOORD1});
	cases.push_back({"", "texcoord", 2, -1});
	cases.push_back({"texcoord1x", "custom", 0, -1});

	for (const Case_t& c : cases)
	{
		SCOPED_TRACE("standard '" + c.m_Standard + "', semantic '" + c.m_Semantic + "' " + std::to_string(c.m_nIndex));
		CDmePolygonMeshDataArray* pArray = g_pDataModel->GetElement<CDmePolygonMeshDataArray>(
			g_pDataModel->CreateElement("CDmePolygonMeshDataArray", "vertexData"));
		CDmePolygonMeshDataStream* pStream = g_pDataModel->GetElement<CDmePolygonMeshDataStream>(
			g_pDataModel->CreateElement("CDmePolygonMeshDataStream", "stream"));
		ASSERT_NE(pArray, nullptr);
		ASSERT_NE(pStream, nullptr);
		pArray->m_nSize.Set(2);
		pArray->m_Streams.AddToTail(pStream);
		pStream->m_StandardAttributeName.Set(c.m_Standard.c_str());
		pStream->m_SemanticName.Set(c.m_Semantic.c_str());
		pStream->m_nSemanticIndex.Set(c.m_nIndex);
		pStream->m_nDataStateFlags.Set(0x40);
		const float values[2] = {1.5f, -2.0f};
		CDmArrayRef<float>(pStream->CreateAttribute("data", AT_FLOAT_ARRAY)).CopyArray(values, 2);

		CPolygonMeshComponentData data;
		pArray->CopyTo(data);
		const PolygonMeshStreamId_t id = data.FindStream(c.m_Semantic.c_str(), c.m_nIndex);
		ASSERT_NE(id, POLYGONMESH_INVALID_STREAM);
		EXPECT_FLOAT_EQ(data.GetStreamValues<float>(id)[1], -2.0f);
		int nFound = -1;
		for (int k = 0; k < POLYGONMESH_STANDARD_ATTRIBUTE_COUNT; ++k)
		{
			if (data.GetStreamTable().GetStandardStream(k) == id)
				nFound = k;
		}
		EXPECT_EQ(nFound, c.m_nExpected);
		// A standard attribute gives its own flags, any other stream keeps the stored ones.
		const int nFlags = c.m_nExpected >= 0 ? GetPolygonMeshStandardAttribute(c.m_nExpected)->m_nDataStateFlags : 0x40;
		EXPECT_EQ(data.GetStreamInfo(id).m_nDataStateFlags, nFlags);
		pArray->DestroyElementTree();
	}
}
