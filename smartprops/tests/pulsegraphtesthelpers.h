// A smart-prop graph loaded from its stored form, prepared and bound to a "zpulse" handle, with an instance of the
// smart-prop domain on it: the graph side of the tests that run a fixture in both of its forms.
#pragma once

#include <gtest/gtest.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/resourcehandletable.h>
#include <keyvalues3/resourcename.h>
#include <pulse_runtime_lib/pulsecursorfuncs.h>
#include <pulse_runtime_lib/pulsegraphdef.h>
#include <pulse_runtime_lib/pulsegraphinstance.h>
#include <smartprops/smartpropapi.h>
#include <smartprops/smartproppulsegroupcells.h>
#include <smartprops/smartproppulseinstance.h>

#include <fstream>
#include <sstream>
#include <string>

namespace graphtest
{
inline std::string ReadData(const char* name)
{
	std::ifstream in(std::string(QUARN_TEST_SOURCE_DIR) + "/data/" + name, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

class CSmartPropGraph
{
public:
	explicit CSmartPropGraph(const std::string& text)
	{
		LinkPulseBaseCells();
		LinkSmartPropPulseBindings();
		LinkSmartPropGroupCells();
		m_pPrevious = g_pPulseResourceHandleUtils;
		g_pPulseResourceHandleUtils = &m_Resources;
		KeyValues3 stored;
		CUtlString error;
		EXPECT_TRUE(LoadKV3Text_NoHeader(&stored, &error, text.c_str())) << error.Get();
		EXPECT_TRUE(m_Graph.LoadFromKV3(stored, &error)) << error.Get();
		EXPECT_TRUE(m_Graph.Prepare(&error)) << error.Get();
		CResourceNameTyped name;
		EXPECT_TRUE(name.SetNameChecked("smartprops/fixture.zpulse", ResourceTypeCodeFromExtension("zpulse")));
		m_hGraph = m_Resources.FindOrCreateResourceHandle(name, 0);
		BindLoadedPulseGraph(m_hGraph, &m_Graph);
		EXPECT_TRUE(m_Instance.InitInstance(m_hGraph, nullptr, 1));
	}
	~CSmartPropGraph()
	{
		m_Instance.Shutdown(false);
		UnbindLoadedPulseGraph(m_hGraph);
		g_pPulseResourceHandleUtils = m_pPrevious;
	}
	CSmartPropGraph(const CSmartPropGraph&) = delete;
	CSmartPropGraph& operator=(const CSmartPropGraph&) = delete;

	CResourceHandleTable m_Resources;
	CPulseGraphDef m_Graph;
	ResourceHandle_t m_hGraph = nullptr;
	CPulseGraphInstance_SmartPropEval m_Instance;

private:
	IResourceHandleService* m_pPrevious = nullptr;
};
} // namespace graphtest
