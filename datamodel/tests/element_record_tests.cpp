// An element record keeps its type, user flags, file, attribute links, state and list stamp packed together: each
// must keep its value whatever is written to the others, and an element that takes over a kept handle keeps its own
// state rather than its predecessor's.
#include "dmtestfixture.h"

namespace
{
struct ElementRecordView_t
{
	std::string m_Type;
	std::string m_Name;
	DmFileHandle_t m_hFile;
	CDmAttribute* m_pFirst;
	uint8 m_nState;
	int m_nAttributes;
};

ElementRecordView_t ViewOfElementRecord(const CDmElement* e)
{
	return ElementRecordView_t{e->GetTypeString(), e->GetName(), e->GetFileId(), e->FirstAttribute(), e->GetState(),
		e->AttributeCount()};
}

void ExpectSameElementRecord(const ElementRecordView_t& a, const ElementRecordView_t& b)
{
	EXPECT_EQ(a.m_Type, b.m_Type);
	EXPECT_EQ(a.m_Name, b.m_Name);
	EXPECT_EQ(a.m_hFile, b.m_hFile);
	EXPECT_EQ(a.m_pFirst, b.m_pFirst);
	EXPECT_EQ(a.m_nState, b.m_nState);
	EXPECT_EQ(a.m_nAttributes, b.m_nAttributes);
}

// A file handle whose serial and index are not 0, so that both halves of the handle are in use: with one file kept
// in the first slot, files are made and removed until a reused slot comes back with a later serial.
DmFileHandle_t FileWithBothHalves()
{
	g_pDataModel->FindOrCreateFileId("/tmp/record_file_kept");
	for (int i = 0; i < 64; ++i)
	{
		const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId(("/tmp/record_file_" + std::to_string(i)).c_str());
		if ((static_cast<uint32>(file) >> 16) != 0 && (static_cast<uint32>(file) & 0xFFFFu) != 0)
			return file;
		g_pDataModel->RemoveFileId(file);
	}
	return DMFILEID_INVALID;
}
} // namespace

// Each user flag bit set and cleared alone: the other bits, the type, the name, the file and the attributes stay.
TEST_F(DataModelTest, ElementUserFlagsChangeAlone)
{
	const DmFileHandle_t file = FileWithBothHalves();
	ASSERT_NE(file, DMFILEID_INVALID);
	CDmElement* e = Element(g_pDataModel->CreateElement("DmElement", "flagged", file));
	e->SetValue("count", 3);
	for (int bit = 0; bit < 16; ++bit)
	{
		SCOPED_TRACE(bit);
		const ElementRecordView_t before = ViewOfElementRecord(e);
		e->SetFlag(bit, true);
		for (int other = 0; other < 16; ++other)
			EXPECT_EQ(e->IsFlagSet(other), other == bit);
		ExpectSameElementRecord(ViewOfElementRecord(e), before);
		e->SetFlag(bit, false);
		for (int other = 0; other < 16; ++other)
			EXPECT_FALSE(e->IsFlagSet(other));
		ExpectSameElementRecord(ViewOfElementRecord(e), before);
	}
	for (int bit = 0; bit < 16; ++bit)
		e->SetFlag(bit, true);
	EXPECT_EQ(e->GetFileId(), file);
	EXPECT_STREQ(e->GetName(), "flagged");
	EXPECT_EQ(e->GetValue<int>("count"), 3);
	EXPECT_TRUE(e->IsA(CDmElement::GetStaticTypeSymbol()));
}

// The file of an element follows SetFileId whatever its handle's bits, and attributes linked and unlinked around it
// leave it alone (both live in the same words).
TEST_F(DataModelTest, ElementFileSurvivesAttributeLinks)
{
	const DmFileHandle_t wide = FileWithBothHalves();
	ASSERT_NE(wide, DMFILEID_INVALID);
	const DmFileHandle_t other = g_pDataModel->FindOrCreateFileId("/tmp/record_other.dmx");
	CDmElement* e = Element(g_pDataModel->CreateElement("DmElement", "moving", wide));
	e->SetFlag(3, true);
	for (const DmFileHandle_t file : {other, DMFILEID_INVALID, wide})
	{
		e->SetFileId(file);
		EXPECT_EQ(e->GetFileId(), file);
		for (int i = 0; i < 40; ++i)
			e->CreateAttribute(("a" + std::to_string(i)).c_str(), AT_FLOAT);
		e->RenameAttribute("a7", "renamed");
		e->SetName("moved");
		for (int i = 0; i < 40; ++i)
			e->RemoveAttribute(("a" + std::to_string(i)).c_str());
		e->RemoveAttribute("renamed");
		EXPECT_EQ(e->GetFileId(), file);
		EXPECT_EQ(e->AttributeCount(), 1);
		EXPECT_STREQ(e->GetName(), "moved");
		EXPECT_TRUE(e->IsFlagSet(3));
	}
}

// Handles are kept for ids before their elements exist: one referred to by id before its file is read, one of an
// element unloaded while another file refers to it (whose attributes were searched by name, so a look-up was built
// beside it). The element made under such a handle starts as any new element does, with a list and state of its own,
// not the kept block's or its predecessor's.
TEST_F(DataModelTest, ElementMadeUnderAKeptHandleHasItsOwnState)
{
	const DmFileHandle_t targets = g_pDataModel->FindOrCreateFileId("/tmp/record_targets.dmx");
	const DmFileHandle_t holders = g_pDataModel->FindOrCreateFileId("/tmp/record_holders.dmx");
	for (const bool bUnloaded : {false, true})
	{
		SCOPED_TRACE(bUnloaded ? "unloaded" : "referred to first");
		DmElementId_t id;
		DmElementHandle_t hKept;
		if (bUnloaded)
		{
			hKept = g_pDataModel->CreateElement("DmElement", "target", targets);
			CDmElement* pOld = Element(hKept);
			for (int i = 0; i < 100; ++i)
				pOld->SetValue(("old" + std::to_string(i)).c_str(), i);
			ASSERT_NE(pOld->FindAttribute("old0"), nullptr); // a long search: the look-up is built
			id = pOld->GetId();
		}
		else
		{
			CreateUniqueId(&id);
			hKept = g_pDataModel->FindOrCreateElementHandle(id);
		}
		const DmElementHandle_t hHolder = g_pDataModel->CreateElement("DmElement", "holder", holders);
		Element(hHolder)->SetValue<DmElementHandle_t>("target", hKept);
		g_pDmElementFramework->FlushChanges();
		if (bUnloaded)
			g_pDataModel->UnloadFile(targets);
		ASSERT_EQ(g_pDataModel->GetElement(hKept), nullptr);

		// The state a new element starts with, from one made under a fresh handle in the same way.
		const uint8 freshState = Element(g_pDataModel->CreateElement("DmElement", "fresh", targets))->GetState();
		const DmElementHandle_t hAgain = g_pDataModel->CreateElement("DmElement", "again", targets, &id);
		ASSERT_EQ(hAgain, hKept);
		CDmElement* pNew = Element(hAgain);
		EXPECT_EQ(pNew->GetState(), freshState);
		EXPECT_TRUE(pNew->IsChanged());
		EXPECT_EQ(pNew->AttributeCount(), 1);
		for (int i = 0; i < 100; ++i)
			pNew->SetValue(("new" + std::to_string(i)).c_str(), 1000 + i);
		for (int i = 0; i < 100; ++i)
		{
			const CDmAttribute* pAttr = pNew->FindAttribute(("new" + std::to_string(i)).c_str());
			ASSERT_NE(pAttr, nullptr) << i;
			EXPECT_EQ(pAttr->GetOwner(), pNew);
			EXPECT_EQ(pAttr->GetValue<int>(), 1000 + i);
			EXPECT_EQ(pNew->FindAttribute(("old" + std::to_string(i)).c_str()), nullptr) << i;
		}
		EXPECT_STREQ(pNew->GetName(), "again");
		EXPECT_EQ(pNew->GetFileId(), targets);
		// The holder still refers to the element through the kept handle.
		EXPECT_EQ(Element(hHolder)->GetValue<DmElementHandle_t>("target"), hAgain);
	}
}
