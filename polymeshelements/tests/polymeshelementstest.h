// The fixture of the polygon-mesh element tests: a fresh data model with the DMX encodings, loading and saving
// element trees as keyvalues2 text or binary, and an exact comparison of two polygon meshes.
#pragma once

#include <datamodel/dmxfileio.h>
#include <dmxtestsupport/dmxtest.h>
#include <meshutils/polygonmesh.h>
#include <plinth0/utlbuffer.h>

#include <string>

namespace PolyMeshElementsTest
{
inline const std::string s_DataDir = QUARN_TEST_SOURCE_DIR "/data/";

class ElementTest : public DmxTest
{
protected:
	CDmElement* Load(const std::string& bytes, bool bText = true)
	{
		CUtlBuffer buf(bytes.data(), static_cast<int>(bytes.size()),
			(bText ? CUtlBuffer::TEXT_BUFFER : 0) | CUtlBuffer::READ_ONLY);
		DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
		if (!g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, "mesh.dmx", CR_FORCE_COPY, &hRoot, 0))
			return nullptr;
		return g_pDataModel->GetElement(hRoot);
	}
	std::string Save(CDmElement* pRoot, const char* encoding)
	{
		const bool bText = std::string(encoding) == "keyvalues2";
		CUtlBuffer buf(0, 0, bText ? CUtlBuffer::TEXT_BUFFER : 0);
		EXPECT_TRUE(g_pDmxFileIO->Serialize(buf, encoding, "dmx", pRoot->GetHandle()));
		return std::string(static_cast<const char*>(buf.Base()), static_cast<size_t>(buf.TellPut()));
	}
	// The tree written in the encoding and read back as a new tree.
	CDmElement* RoundTrip(CDmElement* pRoot, const char* encoding)
	{
		return Load(Save(pRoot, encoding), std::string(encoding) == "keyvalues2");
	}
};

// Every record, data index, stream descriptor, value, level, patch sample and material name equal.
void ExpectMeshesEqual(const CPolygonMesh& a, const CPolygonMesh& b);
// Streams of one data set equal (descriptors, standard links, values); subdivision streams too for face-vertex sets.
void ExpectComponentDataEqual(const CPolygonMeshComponentData& a, const CPolygonMeshComponentData& b);
} // namespace PolyMeshElementsTest
