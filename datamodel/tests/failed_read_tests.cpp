#include "dmtestfixture.h"

#include <dmxtestsupport/dmxtest.h>

#include <string>

class FailedReadTest : public DmxTest
{
protected:
	// A text document of a root with one child, cut inside the child: the reader has made elements when it fails.
	static std::string Cut(const char* rootName)
	{
		const DmElementHandle_t hRoot = g_pDataModel->CreateElement("DmElement", rootName);
		const DmElementHandle_t hChild = g_pDataModel->CreateElement("DmElement", "child");
		g_pDataModel->GetElement(hChild)->SetValue("weight", 2);
		g_pDataModel->GetElement(hRoot)->SetValue<DmElementHandle_t>("child", hChild);
		const std::string whole = SaveDmxBytes(g_pDataModel->GetElement(hRoot), "keyvalues2");
		g_pDataModel->DestroyElement(hRoot);
		g_pDataModel->DestroyElement(hChild);
		const size_t cut = whole.find("\"weight\"");
		EXPECT_NE(std::string::npos, cut);
		return whole.substr(0, cut + 5);
	}
	static std::string Whole(const char* rootName)
	{
		const DmElementHandle_t h = g_pDataModel->CreateElement("DmElement", rootName);
		g_pDataModel->GetElement(h)->SetValue("v", 3);
		const std::string bytes = SaveDmxBytes(g_pDataModel->GetElement(h), "keyvalues2");
		g_pDataModel->DestroyElement(h);
		return bytes;
	}
};

// A failed read removes the file record it made, but a read into a file already in the table (read before, or
// unloaded and kept) takes away only the elements it added: the file's earlier elements, its root and its loaded
// state stay as they were.
TEST_F(FailedReadTest, AFailedReadIntoAKnownFileRemovesOnlyWhatItAdded)
{
	struct Case_t
	{
		const char* m_pName;
		bool m_bReadFirst;
		bool m_bUnloadFirst;
	};
	const Case_t cases[] = {
		{"/tmp/failedread/new.dmx", false, false},
		{"/tmp/failedread/loaded.dmx", true, false},
		{"/tmp/failedread/unloaded.dmx", true, true},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		DmElementHandle_t hFirst = DMELEMENT_HANDLE_INVALID;
		if (c.m_bReadFirst)
		{
			CDmElement* pFirst = LoadDmxBytes(Whole("first"), true, c.m_pName);
			ASSERT_NE(nullptr, pFirst);
			hFirst = pFirst->GetHandle();
		}
		const DmFileHandle_t file = g_pDataModel->FindFileId(c.m_pName);
		if (c.m_bUnloadFirst)
			g_pDataModel->UnloadFile(file);
		const int count = g_pDataModel->GetFileElementCount(file);
		const int live = g_pDataModel->GetLiveElementCount();

		CLogCapture log;
		EXPECT_EQ(nullptr, LoadDmxBytes(Cut("second"), true, c.m_pName));
		EXPECT_EQ(live, g_pDataModel->GetLiveElementCount()); // nothing of the failed read is left
		if (!c.m_bReadFirst)
		{
			EXPECT_EQ(DMFILEID_INVALID, g_pDataModel->FindFileId(c.m_pName));
			continue;
		}
		ASSERT_EQ(file, g_pDataModel->FindFileId(c.m_pName));
		EXPECT_EQ(count, g_pDataModel->GetFileElementCount(file));
		EXPECT_EQ(!c.m_bUnloadFirst, g_pDataModel->IsFileLoaded(file));
		if (!c.m_bUnloadFirst)
		{
			ASSERT_NE(nullptr, g_pDataModel->GetElement(hFirst));
			EXPECT_EQ(hFirst, g_pDataModel->GetFileRoot(file));
			EXPECT_EQ(3, g_pDataModel->GetElement(hFirst)->GetValue<int>("v"));
		}
	}
}
