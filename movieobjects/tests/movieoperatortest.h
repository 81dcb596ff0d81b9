// Test set-up for the operator classes: typed element creation and evaluation passes of the element framework.
#pragma once

#include <movieobjects/dmeoperator.h>

#include <datamodel/dmelementframework.h>
#include <dmxtestsupport/datamodeltest.h>

#include <initializer_list>

class MovieOperatorTest : public DataModelTest
{
protected:
	template <class T>
	T* New(const char* type, const char* name = "")
	{
		return g_pDataModel->GetElement<T>(g_pDataModel->CreateElement(type, name));
	}

	// Gives the framework these operators and runs one evaluation pass.
	static void RunPass(std::initializer_list<CDmeOperator*> operators)
	{
		CUtlVector<IDmeOperator*> list;
		for (CDmeOperator* pOperator : operators)
			list.AddToTail(pOperator);
		g_pDmElementFramework->SetOperators(list);
		g_pDmElementFramework->Operate();
		g_pDmElementFramework->FlushChanges();
	}

	void TearDown() override
	{
		CUtlVector<IDmeOperator*> none;
		g_pDmElementFramework->SetOperators(none);
		DataModelTest::TearDown();
	}
};
