// A fresh data model per test, with the factories installed and undo as the test asks.
#pragma once

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmelementframework.h>
#include <plinth0/logging.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Collects the text of every message logged while it is registered.
class CCaptureListener : public ILoggingListener
{
public:
	CCaptureListener()
	{
		LoggingSystem_PushLoggingState(false, true);
		LoggingSystem_RegisterLoggingListener(this);
	}
	~CCaptureListener() { LoggingSystem_PopLoggingState(false); }
	void Log(const LoggingContext_t*, const char* message) override { m_Text += message; }
	std::string m_Text;
};

class DataModelTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		m_pPrevious = g_pDataModel;
		m_pModel = std::make_unique<CDataModel>();
		g_pDataModel = m_pModel.get();
		ResetDmElementFactoryInstallation();
		InstallDmElementFactories();
		g_pDataModel->SetUndoEnabled(false);
	}
	void TearDown() override
	{
		g_pDmElementFramework->FlushChanges();
		g_pDataModel->SetUndoEnabled(false);
		g_pDataModel->ClearUndo();
		m_pModel.reset();
		g_pDataModel = m_pPrevious;
	}
	CDmElement* Element(DmElementHandle_t h) { return g_pDataModel->GetElement(h); }

	CDataModel* m_pPrevious = nullptr;
	std::unique_ptr<CDataModel> m_pModel;
};
