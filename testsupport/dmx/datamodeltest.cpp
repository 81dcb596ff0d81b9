/*
 * Swaps a new data model into the global pointer for the length of a test. The factories are
 * installed after the swap, and teardown flushes and clears through the global before the model
 * dies.
 */
#include <dmxtestsupport/datamodeltest.h>

#include <datamodel/dmelementfactory.h>
#include <datamodel/dmelementframework.h>
#include <plinth0/utlbuffer.h>

void DataModelTest::SetUp()
{
	m_pPrevious = g_pDataModel;
	m_pModel = std::make_unique<CDataModel>();
	g_pDataModel = m_pModel.get();
	ResetDmElementFactoryInstallation();
	InstallDmElementFactories();
	g_pDataModel->SetUndoEnabled(false);
}

void DataModelTest::TearDown()
{
	g_pDmElementFramework->FlushChanges();
	g_pDataModel->SetUndoEnabled(false);
	g_pDataModel->ClearUndo();
	// The global still points at the model while its destructor runs.
	m_pModel.reset();
	g_pDataModel = m_pPrevious;
}

std::string DataModelTest::Bytes(const CUtlBuffer& buf)
{
	return std::string(static_cast<const char*>(buf.Base()), static_cast<size_t>(buf.TellMaxPut()));
}
