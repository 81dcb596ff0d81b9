// The data-model fixture with the DMX encodings and format updaters registered.
#pragma once

#include <dmxtestsupport/datamodeltest.h>
#include <dmxtestsupport/bytebuilder.h>

#include <string>

class CDmElement;

class DmxTest : public DataModelTest
{
protected:
	void SetUp() override;

	// Reads a whole DMX file from its bytes (text or binary encoding), keeping elements whose ids are taken; the
	// root, or null when the read fails.
	static CDmElement* LoadDmxBytes(const std::string& bytes, bool bText, const char* fileName = nullptr);
	// The bytes of the tree below root written in the encoding ("keyvalues2", "binary", ...); a failed write fails
	// the test.
	static std::string SaveDmxBytes(CDmElement* pRoot, const char* encoding);
};
