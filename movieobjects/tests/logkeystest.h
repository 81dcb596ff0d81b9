// Test set-up for the key edits of logs: typed logs made through the data model, key arrays filled and read back
// through the attributes themselves (not through the operations under test).
#pragma once

#include "movieoperatortest.h"

#include <movieobjects/dmelog.h>

#include <datamodel/dmarrayattributeop.h>

#include <initializer_list>
#include <type_traits>
#include <vector>

class LogKeysTest : public MovieOperatorTest
{
protected:
	template <typename T>
	CDmeTypedLog<T>* NewLog(DmFileHandle_t file = DMFILEID_INVALID)
	{
		return static_cast<CDmeTypedLog<T>*>(CreateLogForAttributeType(DmeLogTypeInfo<T>::VALUE_TYPE, file));
	}
	// A layer in no log.
	template <typename T>
	CDmeTypedLogLayer<T>* NewFreeLayer()
	{
		return CreateElement<T>(DmeLogTypeInfo<T>::LOG_NAME, DMFILEID_INVALID);
	}
	// The log's base layer with these keys.
	template <typename T>
	CDmeTypedLogLayer<T>* NewLayer(std::initializer_list<int> times, std::initializer_list<T> values)
	{
		CDmeTypedLogLayer<T>* pLayer = NewLog<T>()->GetTypedTopLayer();
		Fill(pLayer, times, values);
		return pLayer;
	}

	template <typename T>
	static void Fill(CDmeTypedLogLayer<T>* pLayer, std::initializer_list<int> times,
		std::type_identity_t<std::initializer_list<T>> values)
	{
		std::vector<DmeTime_t> t;
		for (int ticks : times)
			t.push_back(DmeTime_t(ticks));
		std::vector<T> v(values);
		CDmArrayAttributeOp<DmeTime_t>(pLayer->FindAttribute("times")).CopyArray(t.data(), int(t.size()));
		CDmArrayAttributeOp<T>(pLayer->FindAttribute("values")).CopyArray(v.data(), int(v.size()));
	}
	static std::vector<int> Times(const CDmeLogLayer* pLayer)
	{
		std::vector<int> out;
		for (const DmeTime_t& t : pLayer->Times().Get())
			out.push_back(t.GetTenthsOfMS());
		return out;
	}
	template <typename T>
	static std::vector<T> Values(const CDmeTypedLogLayer<T>* pLayer)
	{
		const CUtlVector<T>& v = pLayer->Values().Get();
		return std::vector<T>(v.Base(), v.Base() + v.Count());
	}
	static std::vector<int> CurveTypes(const CDmeLogLayer* pLayer)
	{
		const CUtlVector<int>& v = pLayer->CurveTypes().Get();
		return std::vector<int>(v.Base(), v.Base() + v.Count());
	}
};
