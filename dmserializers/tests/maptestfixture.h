// Map document update tests: keyvalues2 texts at an old "zmap" version read as untyped elements (as the converter
// reads them), one step or the whole update run, and the graph compared with an expected text.
#pragma once

#include "dmxtestfixture.h"
#include "graphdump.h"

#include <string>

class MapUpdateTest : public DmxTest
{
protected:
	void SetUp() override
	{
		DmxTest::SetUp();
		// As the converter does: untyped elements that keep the type names of the file.
		g_pDataModel->SetOnlyCreateUntypedElements(true, true);
		g_pDataModel->SetDefaultElementFactory(nullptr, true);
	}
	void TearDown() override
	{
		g_pDataModel->SetOnlyCreateUntypedElements(false, true);
		DmxTest::TearDown();
	}
	// The body read as a keyvalues2 file of the format and version, without conversion or update.
	static CDmElement* ReadBody(const std::string& body, int version, const char* format = "zmap")
	{
		const std::string text = "<!-- dmx encoding keyvalues2 4 format " + std::string(format) + " " +
		                         std::to_string(version) + " -->\n" + body;
		CUtlBuffer buf(text.data(), static_cast<int>(text.size()), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
		DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
		if (!g_pDmxFileIO->Unserialize(buf, nullptr, format, nullptr, nullptr, CR_FORCE_COPY, &hRoot, DMX_READ_AS_IS))
			return nullptr;
		return g_pDataModel->GetElement(hRoot);
	}
};
