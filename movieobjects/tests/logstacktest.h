// Test set-up for layer stacks: typed logs and layers made through the data model, keys written in one call, and
// the keys of a layer read back as (tick, value) pairs.
#pragma once

#include <movieobjects/dmelog.h>

#include <dmxtestsupport/datamodeltest.h>

#include <string>
#include <utility>
#include <vector>

// Reading keys back and comparing them, for any fixture.
struct LogKeyChecks
{
	template <typename T>
	using Keys = std::vector<std::pair<int, T>>;

	template <typename T>
	static Keys<T> KeysOf(const CDmeTypedLogLayer<T>* pLayer)
	{
		Keys<T> keys;
		for (int i = 0; i < pLayer->GetKeyCount(); ++i)
			keys.emplace_back(pLayer->GetKeyTime(i).GetTenthsOfMS(), pLayer->GetKeyValueAt(i));
		return keys;
	}

	// Key for key: the same ticks, and values within a float rounding.
	static void ExpectKeys(const CDmeTypedLogLayer<float>* pLayer, const Keys<float>& expected)
	{
		const Keys<float> actual = KeysOf(pLayer);
		ASSERT_EQ(actual.size(), expected.size()) << Describe(actual);
		for (size_t i = 0; i < actual.size(); ++i)
		{
			EXPECT_EQ(actual[i].first, expected[i].first) << "key " << i << " of " << Describe(actual);
			EXPECT_NEAR(actual[i].second, expected[i].second, 1e-4f) << "key " << i << " of " << Describe(actual);
		}
	}

	static std::string Describe(const Keys<float>& keys)
	{
		std::string text;
		for (const auto& [tick, value] : keys)
			text += "(" + std::to_string(tick) + ", " + std::to_string(value) + ") ";
		return text;
	}
};

class LogStackTest : public DataModelTest, public LogKeyChecks
{
protected:
	template <typename T>
	CDmeTypedLog<T>* NewLog(DmFileHandle_t file = DMFILEID_INVALID, const char* name = "log")
	{
		return g_pDataModel->GetElement<CDmeTypedLog<T>>(
			g_pDataModel->CreateElement(DmeLogTypeInfo<T>::LOG_TYPE, name, file));
	}

	// Writes the keys in order, without redundancy removal.
	template <typename T>
	static void Fill(CDmeTypedLogLayer<T>* pLayer, const Keys<T>& keys)
	{
		for (const auto& [tick, value] : keys)
			pLayer->SetKey(DmeTime_t(tick), value, 0, false);
	}

	// A new top layer holding the keys.
	template <typename T>
	static CDmeTypedLogLayer<T>* PushLayer(CDmeTypedLog<T>* pLog, const Keys<T>& keys)
	{
		auto* pLayer = static_cast<CDmeTypedLogLayer<T>*>(pLog->AddNewLayer(false));
		if (pLayer)
			Fill(pLayer, keys);
		return pLayer;
	}
};
