// The data-model fixture with the DMX encodings and format updaters registered.
#pragma once

#include <dmxtestsupport/datamodeltest.h>
#include <dmxtestsupport/bytebuilder.h>

class DmxTest : public DataModelTest
{
protected:
	void SetUp() override;
};
