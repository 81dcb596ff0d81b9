/*
 * Adds the DMX encodings and format updaters to the data-model fixture, then reads and writes
 * element trees through in-memory buffers. The base SetUp must run first, as it puts the fresh
 * model in place.
 */
#include <dmxtestsupport/dmxtest.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelement.h>
#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>
#include <plinth0/utlbuffer.h>

#include <gtest/gtest.h>

void DmxTest::SetUp()
{
	DataModelTest::SetUp();
	InstallDmxEncodings();
	InstallDmxFormatUpdaters();
}

CDmElement* DmxTest::LoadDmxBytes(const std::string& bytes, bool bText, const char* fileName)
{
	// The buffer is read-only and laid over the caller's bytes.
	CUtlBuffer buf(bytes.data(), static_cast<int>(bytes.size()),
		CUtlBuffer::READ_ONLY | (bText ? CUtlBuffer::TEXT_BUFFER : 0));
	DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
	if (!g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, fileName, CR_DELETE_NEW, &hRoot, 0))
		return nullptr;
	return g_pDataModel->GetElement(hRoot);
}

std::string DmxTest::SaveDmxBytes(CDmElement* pRoot, const char* encoding)
{
	// Any encoding name but "binary" gets a text buffer.
	const bool bText = std::string(encoding) != "binary";
	CUtlBuffer buf(0, 0, bText ? CUtlBuffer::TEXT_BUFFER : 0);
	EXPECT_TRUE(g_pDmxFileIO->Serialize(buf, encoding, "dmx", pRoot->GetHandle()));
	return Bytes(buf);
}
