#include <dmxtestsupport/dmxtest.h>

#include <dmserializers/dmserializers.h>

void DmxTest::SetUp()
{
	DataModelTest::SetUp();
	InstallDmxEncodings();
	InstallDmxFormatUpdaters();
}
