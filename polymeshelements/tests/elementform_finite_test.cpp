// Which stored values count as not finite: exactly the floats whose exponent bits are all set (infinities and every
// kind of NaN, of either sign). The largest finite floats, the smallest subnormals and negative zero are kept as they
// are, bit for bit, in a stream of every float data type.
#include "polymeshelementstest.h"
#include "polygonmeshtestsupport.h"

#include <polymeshelements/dmepolygonmesh.h>

#include <datamodel/dmarrayattributeop.h>

#include <cstring>
#include <string>
#include <vector>

using namespace PolyMeshElementsTest;
using namespace PolygonMeshTest;

namespace
{
// Each case writes a quad with one extra stream, "probe", through CopyFromPolygonMesh and compares
// the bits in the stream element's "data" attribute with those put into the mesh. The first test
// varies the bit pattern at a fixed place, the second moves one NaN through every place.
class ElementFormFinite : public ElementTest
{
};

struct BitsCase_t
{
	// Used only in the trace text of a failing case.
	const char* m_pszName;
	uint32 m_nBits;
	// Stated by hand rather than computed, so the expectation does not depend on any
	// classification code.
	bool m_bFinite;
};
// The deciding mask is 0x7F800000: 0x7F7FFFFF leaves 0x7F000000 under it and is finite, while
// 0x7F800001 leaves the full mask and is not. The sign bit plays no part.
const BitsCase_t s_Bits[] = {
	{"largest finite", 0x7F7FFFFFu, true},
	{"most negative finite", 0xFF7FFFFFu, true},
	{"smallest subnormal", 0x00000001u, true},
	{"negative zero", 0x80000000u, true},
	{"exponent one below all set", 0x7F000001u, true},
	{"positive infinity", 0x7F800000u, false},
	{"negative infinity", 0xFF800000u, false},
	{"signalling NaN", 0x7F800001u, false},
	{"negative quiet NaN", 0xFFC00000u, false},
	{"NaN with every bit set", 0xFFFFFFFFu, false},
};

struct TypeCase_t
{
	const char* m_pszName;
	int m_nType;
	// Floats per value, used as the stride through the stream, so it must agree with m_nType.
	int m_nComponents;
};
const TypeCase_t s_Types[] = {
	{"float", POLYGONMESH_DATA_FLOAT, 1},
	{"vec2", POLYGONMESH_DATA_VEC2, 2},
	{"vec3", POLYGONMESH_DATA_VEC3, 3},
	{"vec4", POLYGONMESH_DATA_VEC4, 4},
};

float FromBits(uint32 nBits)
{
	float f;
	// Copying the bytes keeps the pattern without the undefined behaviour of reading a uint32
	// through a float pointer.
	std::memcpy(&f, &nBits, sizeof(f));
	return f;
}

// Results are compared as integers because a float comparison would call negative zero equal to
// zero and a NaN unequal to itself.
uint32 ToBits(float f)
{
	uint32 nBits;
	std::memcpy(&nBits, &f, sizeof(nBits));
	return nBits;
}
} // namespace

// Vertex k of a quad holds the case's pattern in its last component (1.5 in the others) for k == 1, and plain values
// elsewhere; the written stream keeps the pattern or clears that whole value.
TEST_F(ElementFormFinite, OnlyValuesWithAllExponentBitsSetAreCleared)
{
	for (const TypeCase_t& type : s_Types)
	{
		for (const BitsCase_t& bits : s_Bits)
		{
			SCOPED_TRACE(std::string(type.m_pszName) + ", " + bits.m_pszName);
			CPolygonMesh mesh;
			Quad(mesh);
			// The last argument, -1, makes this no standard attribute; the name is what finds the
			// stream again among the written ones.
			const PolygonMeshStreamId_t id = mesh.m_VertexData.AddStream(type.m_nType, "probe", 0, 0, 0, nullptr, -1);
			ASSERT_NE(id, POLYGONMESH_INVALID_STREAM);
			ASSERT_TRUE(mesh.m_VertexData.SetStreamUsed(id, true));
			void* pValues = nullptr;
			ASSERT_TRUE(mesh.m_VertexData.GetStreamData(&pValues, nullptr, id));
			float* pFloats = static_cast<float*>(pValues);
			const int nVertices = mesh.m_VertexData.GetElementCount();
			ASSERT_EQ(nVertices, 4);
			for (int v = 0; v < nVertices; ++v)
			{
				for (int k = 0; k < type.m_nComponents; ++k)
					pFloats[v * type.m_nComponents + k] = float(v) + 0.25f * float(k);
			}
			// The other components are finite and nonzero, so it shows if only the bad component
			// were cleared. For a plain float this loop does not run.
			for (int k = 0; k < type.m_nComponents - 1; ++k)
				pFloats[type.m_nComponents + k] = 1.5f;
			// The first term skips vertex 0, the rest picks the last component: for vec3 that is 3
			// + 3 - 1 = float 5.
			pFloats[type.m_nComponents + type.m_nComponents - 1] = FromBits(bits.m_nBits);

			CDmePolygonMesh* pElement =
				g_pDataModel->GetElement<CDmePolygonMesh>(g_pDataModel->CreateElement("CDmePolygonMesh", "meshData"));
			pElement->CopyFromPolygonMesh(&mesh);
			const CDmePolygonMeshDataStream* pStream = nullptr;
			// The quad's positions are written to the same list, so the stream is picked by
			// semantic name, not by position.
			for (int i = 0; i < pElement->m_VertexData->m_Streams.Count(); ++i)
			{
				if (std::string(pElement->m_VertexData->m_Streams[i]->m_SemanticName.GetString()) == "probe")
					pStream = pElement->m_VertexData->m_Streams[i];
			}
			ASSERT_NE(pStream, nullptr);
			const CDmAttribute* pData = pStream->FindAttribute("data");
			ASSERT_NE(pData, nullptr);
			ASSERT_EQ(pData->GetArrayCount(), nVertices);
			const void* pStored = nullptr;
			// The array reference must have the attribute's element type, hence one case per type;
			// default is vec4, the only other entry of s_Types. The const_cast is there for the
			// constructor, and the values are only read.
			switch (type.m_nType)
			{
			case POLYGONMESH_DATA_FLOAT: pStored = CDmArrayRef<float>(const_cast<CDmAttribute*>(pData)).Get().Base(); break;
			case POLYGONMESH_DATA_VEC2: pStored = CDmArrayRef<Vector2D>(const_cast<CDmAttribute*>(pData)).Get().Base(); break;
			case POLYGONMESH_DATA_VEC3: pStored = CDmArrayRef<Vector>(const_cast<CDmAttribute*>(pData)).Get().Base(); break;
			default: pStored = CDmArrayRef<Vector4D>(const_cast<CDmAttribute*>(pData)).Get().Base(); break;
			}
			// Flattened to floats so that one loop checks all four types; a vec3 stream gives 4 *
			// 3 = 12.
			std::vector<float> stored(size_t(nVertices * type.m_nComponents));
			std::memcpy(stored.data(), pStored, stored.size() * sizeof(float));
			for (int v = 0; v < nVertices; ++v)
			{
				for (int k = 0; k < type.m_nComponents; ++k)
				{
					const float written = pFloats[v * type.m_nComponents + k];
					// A cleared value is positive zero in every component: with vec2 and an
					// infinity, floats 2 and 3 must both be 0, although float 2 was written as
					// 1.5.
					const uint32 expected = v == 1 && !bits.m_bFinite ? 0u : ToBits(written);
					EXPECT_EQ(ToBits(stored[size_t(v * type.m_nComponents + k)]), expected)
						<< "vertex " << v << " component " << k;
				}
			}
			// Comes after the copy into stored, since pStored points into this element's
			// attribute.
			g_pDataModel->DestroyElement(pElement->GetHandle());
		}
	}
}

// A value that is not finite is found wherever it lies in the stream: each float of every vertex in turn holds a NaN,
// and exactly the vertex that holds it is cleared.
TEST_F(ElementFormFinite, AValueThatIsNotFiniteIsFoundAtEveryPosition)
{
	for (const TypeCase_t& type : s_Types)
	{
		// Covers the first and last float of the stream and each component of each vertex: 16 runs
		// for vec4, 4 for float.
		for (int nPosition = 0; nPosition < 4 * type.m_nComponents; ++nPosition)
		{
			SCOPED_TRACE(std::string(type.m_pszName) + ", float " + std::to_string(nPosition));
			CPolygonMesh mesh;
			Quad(mesh);
			const PolygonMeshStreamId_t id = mesh.m_VertexData.AddStream(type.m_nType, "probe", 0, 0, 0, nullptr, -1);
			ASSERT_NE(id, POLYGONMESH_INVALID_STREAM);
			ASSERT_TRUE(mesh.m_VertexData.SetStreamUsed(id, true));
			void* pValues = nullptr;
			ASSERT_TRUE(mesh.m_VertexData.GetStreamData(&pValues, nullptr, id));
			float* pFloats = static_cast<float*>(pValues);
			ASSERT_EQ(mesh.m_VertexData.GetElementCount(), 4);
			// Starts at 1 so that no written value is zero and a cleared one can't be mistaken for
			// an untouched one.
			for (int i = 0; i < 4 * type.m_nComponents; ++i)
				pFloats[i] = 1.0f + float(i);
			pFloats[nPosition] = FromBits(0x7FC00000u);

			CDmePolygonMesh* pElement =
				g_pDataModel->GetElement<CDmePolygonMesh>(g_pDataModel->CreateElement("CDmePolygonMesh", "meshData"));
			pElement->CopyFromPolygonMesh(&mesh);
			const CDmAttribute* pData = nullptr;
			for (int i = 0; i < pElement->m_VertexData->m_Streams.Count(); ++i)
			{
				if (std::string(pElement->m_VertexData->m_Streams[i]->m_SemanticName.GetString()) == "probe")
					pData = pElement->m_VertexData->m_Streams[i]->FindAttribute("data");
			}
			// Fails both when the stream was not written and when it has no "data" attribute.
			ASSERT_NE(pData, nullptr);
			ASSERT_EQ(pData->GetArrayCount(), 4);
			const void* pStored = nullptr;
			switch (type.m_nType)
			{
			case POLYGONMESH_DATA_FLOAT: pStored = CDmArrayRef<float>(const_cast<CDmAttribute*>(pData)).Get().Base(); break;
			case POLYGONMESH_DATA_VEC2: pStored = CDmArrayRef<Vector2D>(const_cast<CDmAttribute*>(pData)).Get().Base(); break;
			case POLYGONMESH_DATA_VEC3: pStored = CDmArrayRef<Vector>(const_cast<CDmAttribute*>(pData)).Get().Base(); break;
			default: pStored = CDmArrayRef<Vector4D>(const_cast<CDmAttribute*>(pData)).Get().Base(); break;
			}
			std::vector<float> stored(size_t(4 * type.m_nComponents));
			std::memcpy(stored.data(), pStored, stored.size() * sizeof(float));
			for (int i = 0; i < 4 * type.m_nComponents; ++i)
			{
				// Integer division turns a float's index into its vertex: for vec3 and position 7,
				// 7 / 3 = 2, so floats 6, 7 and 8 are expected to be zero and the other nine
				// unchanged.
				const bool bCleared = i / type.m_nComponents == nPosition / type.m_nComponents;
				EXPECT_EQ(ToBits(stored[size_t(i)]), bCleared ? 0u : ToBits(1.0f + float(i))) << "float " << i;
			}
			g_pDataModel->DestroyElement(pElement->GetHandle());
		}
	}
}
