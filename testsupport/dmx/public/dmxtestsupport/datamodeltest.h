// A fresh data model per test with the element factories installed and undo off; the previous model is put back
// at the end.
#pragma once

#include <datamodel/datamodel.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

class CUtlBuffer;

class DataModelTest : public ::testing::Test
{
protected:
	void SetUp() override;
	void TearDown() override;

	CDmElement* Element(DmElementHandle_t h) { return g_pDataModel->GetElement(h); }
	CDmElement* NewElement(const char* type, const char* name, DmFileHandle_t file = DMFILEID_INVALID)
	{
		return Element(g_pDataModel->CreateElement(type, name, file));
	}
	// Everything put into the buffer, as bytes.
	static std::string Bytes(const CUtlBuffer& buf);

	CDataModel* m_pPrevious = nullptr;
	std::unique_ptr<CDataModel> m_pModel;
};
