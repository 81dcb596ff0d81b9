// Bytes written, read back and written again are the same bytes: for a graph of every value type (with a prefix
// element, shared and cyclic references and null entries), in both id modes, in plain and byte-swapping buffers.
#include "dmxtestfixture.h"

#include <dmxtestsupport/everytypegraph.h>

namespace binaryroundtriptests
{
std::string WriteBinary(CDmElement* pRoot, const char* encoding, bool bSwap)
{
	CUtlBuffer buf;
	buf.SetBigEndian(bSwap);
	EXPECT_TRUE(g_pDmxFileIO->Serialize(buf, encoding, "dmx", pRoot->GetHandle())) << encoding;
	return std::string(static_cast<const char*>(buf.Base()), static_cast<size_t>(buf.TellMaxPut()));
}

CDmElement* ReadBinary(const std::string& bytes, bool bSwap)
{
	CUtlBuffer buf(bytes.data(), static_cast<int>(bytes.size()), CUtlBuffer::READ_ONLY);
	buf.SetBigEndian(bSwap);
	DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
	if (!g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, nullptr, CR_DELETE_NEW, &hRoot, 0))
		return nullptr;
	return g_pDataModel->GetElement(hRoot);
}
} // namespace binaryroundtriptests

TEST_F(DmxTest, BinaryEveryValueTypeRewritesToTheSameBytes)
{
	using namespace binaryroundtriptests;
	struct Case_t
	{
		const char* m_pEncoding;
		bool m_bSwap;
	};
	for (const Case_t& c : {Case_t{"binary", false}, Case_t{"binary", true}, Case_t{"binary_seqids", false},
			 Case_t{"binary_seqids", true}})
	{
		SCOPED_TRACE(std::string(c.m_pEncoding) + (c.m_bSwap ? " byte-swapped" : ""));
		CDmElement* pRoot = BuildEveryValueTypeGraph();
		// A read gives the prefix element a fresh id, which "binary" then writes: with ids kept, the graph goes
		// without one (the sequential ids cover it).
		if (std::string(c.m_pEncoding) == "binary")
			pRoot->RemoveAttribute("$prefix_attribute$");
		const std::string first = WriteBinary(pRoot, c.m_pEncoding, c.m_bSwap);
		// Read into a model of its own, where the file's ids are free.
		TearDown();
		SetUp();
		CDmElement* pRead = ReadBinary(first, c.m_bSwap);
		ASSERT_NE(pRead, nullptr);
		EXPECT_EQ(WriteBinary(pRead, c.m_pEncoding, c.m_bSwap), first);
	}
}

// The text encodings: the text of a graph of every value type, read back, writes the same text again.
TEST_F(DmxTest, KeyValues2EveryValueTypeRewritesToTheSameText)
{
	for (const char* encoding : {"keyvalues2", "keyvalues2_flat"})
	{
		SCOPED_TRACE(encoding);
		CDmElement* pRoot = BuildEveryValueTypeGraph();
		CUtlBuffer first(0, 0, CUtlBuffer::TEXT_BUFFER);
		ASSERT_TRUE(g_pDmxFileIO->Serialize(first, encoding, "dmx", pRoot->GetHandle()));
		const std::string text = Bytes(first);
		TearDown();
		SetUp();
		CUtlBuffer in(text.data(), static_cast<int>(text.size()), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
		DmElementHandle_t hRead = DMELEMENT_HANDLE_INVALID;
		ASSERT_TRUE(g_pDmxFileIO->Unserialize(in, nullptr, "dmx", nullptr, nullptr, CR_DELETE_NEW, &hRead, 0));
		ASSERT_NE(g_pDataModel->GetElement(hRead), nullptr);
		CUtlBuffer second(0, 0, CUtlBuffer::TEXT_BUFFER);
		ASSERT_TRUE(g_pDmxFileIO->Serialize(second, encoding, "dmx", hRead));
		EXPECT_EQ(Bytes(second), text);
	}
}
