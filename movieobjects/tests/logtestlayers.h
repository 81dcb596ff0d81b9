// Test set-up for animation logs: typed logs and free layers made through the data model, and keys written straight
// into a layer's attributes (so the readers are tested apart from the key writers).
#pragma once

#include <movieobjects/dmelog.h>

#include <datamodel/dmarrayattributeop.h>
#include <dmxtestsupport/datamodeltest.h>

#include <initializer_list>
#include <utility>
#include <vector>

class LogTest : public DataModelTest
{
protected:
	template <typename T>
	static CDmeTypedLog<T>* NewLog(DmFileHandle_t file = DMFILEID_INVALID)
	{
		return g_pDataModel->GetElement<CDmeTypedLog<T>>(
			g_pDataModel->CreateElement(DmeLogTypeInfo<T>::LOG_TYPE, DmeLogTypeInfo<T>::LOG_NAME, file));
	}
	template <typename T>
	static CDmeTypedLogLayer<T>* NewFreeLayer()
	{
		return g_pDataModel->GetElement<CDmeTypedLogLayer<T>>(
			g_pDataModel->CreateElement(DmeLogTypeInfo<T>::LAYER_TYPE, DmeLogTypeInfo<T>::LOG_NAME));
	}
	template <typename T>
	static CDmeTypedCurveInfo<T>* NewCurveInfo(CDmeTypedLog<T>* pLog)
	{
		CDmeTypedCurveInfo<T>* pInfo = g_pDataModel->GetElement<CDmeTypedCurveInfo<T>>(
			g_pDataModel->CreateElement(DmeLogTypeInfo<T>::CURVEINFO_TYPE, "curveinfo"));
		pLog->FindAttribute("curveinfo")->SetValue(pInfo->GetHandle());
		return pInfo;
	}

	// Replaces the layer's times and values; curve types are left alone.
	template <typename T>
	static void SetKeys(CDmeLogLayer* pLayer, const std::vector<std::pair<int, T>>& keys)
	{
		CUtlVector<DmeTime_t> times;
		CUtlVector<T> values;
		for (const auto& [ticks, value] : keys)
		{
			times.AddToTail(DmeTime_t(ticks));
			values.AddToTail(value);
		}
		CDmArrayAttributeOp<DmeTime_t>(pLayer->FindAttribute("times")).CopyArray(times.Base(), times.Count());
		CDmArrayAttributeOp<T>(pLayer->FindAttribute("values")).CopyArray(values.Base(), values.Count());
	}
	template <typename T>
	static void SetKeys(CDmeLogLayer* pLayer, std::initializer_list<std::pair<int, T>> keys)
	{
		SetKeys<T>(pLayer, std::vector<std::pair<int, T>>(keys));
	}
	static void SetCurveTypes(CDmeLogLayer* pLayer, std::initializer_list<int> curveTypes)
	{
		const std::vector<int> list(curveTypes);
		CDmArrayAttributeOp<int>(pLayer->FindAttribute("curvetypes")).CopyArray(list.data(), static_cast<int>(list.size()));
	}
};
