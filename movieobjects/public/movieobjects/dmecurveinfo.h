// Curve infos: the default curve type and value range that curve editing of a log uses, and per value type the
// values the curve takes past its left and right edges.
#pragma once

#include <datamodel/dmvar.h>
#include <movieobjects/dmeclassmacros.h>
#include <movieobjects/dmelogtypes.h>

class CDmeCurveInfo : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeCurveInfo, CDmElement)

	~CDmeCurveInfo() override;
	void OnConstruction() override;

	int GetDefaultCurveType() const { return m_DefaultCurveType; }
	void SetDefaultCurveType(int curveType) { m_DefaultCurveType.Set(curveType); }
	float GetMinValue() const { return m_MinValue; }
	float GetMaxValue() const { return m_MaxValue; }
	void SetMinValue(float value) { m_MinValue.Set(value); }
	void SetMaxValue(float value) { m_MaxValue.Set(value); }

protected:
	CDmVar<int> m_DefaultCurveType;
	CDmVar<float> m_MinValue;
	CDmVar<float> m_MaxValue;
};

// Edge 0 is the left edge, 1 the right edge.
template <typename T>
class CDmeTypedCurveInfo : public CDmeCurveInfo
{
	DME_ELEMENT_CLASS(CDmeTypedCurveInfo, CDmeCurveInfo)

	~CDmeTypedCurveInfo() override;
	void OnConstruction() override;
	// Adds the edge attributes; the last step of construction.
	void AddEdgeInfoAttributes();

	bool IsUsingEdgeInfo() const { return m_UseEdgeInfo; }
	void SetUseEdgeInfo(bool use) { m_UseEdgeInfo.Set(use); }
	const T& GetDefaultEdgeZeroValue() const { return m_DefaultEdgeZeroValue; }
	void SetDefaultEdgeZeroValue(const T& value) { m_DefaultEdgeZeroValue.Set(value); }
	DmeTime_t GetRightEdgeTime() const { return m_RightEdgeTime; }
	void SetRightEdgeTime(DmeTime_t time) { m_RightEdgeTime.Set(time); }
	bool IsEdgeActive(int edge) const { return m_bEdgeActive[edge & 1]; }
	const T& GetEdgeValue(int edge) const { return m_EdgeValue[edge & 1]; }
	int GetEdgeCurveType(int edge) const { return m_EdgeCurveType[edge & 1]; }
	void SetEdgeInfo(int edge, bool active, const T& value, int curveType);
	// Edge state as one read: active flag, value and curve type.
	void GetEdgeInfo(int edge, bool& active, T& value, int& curveType) const;

protected:
	CDmVar<bool> m_UseEdgeInfo;
	CDmVar<T> m_DefaultEdgeZeroValue;
	CDmVar<DmeTime_t> m_RightEdgeTime;
	CDmVar<bool> m_bEdgeActive[2];
	CDmVar<T> m_EdgeValue[2];
	CDmVar<int> m_EdgeCurveType[2];
};

template <typename T>
CUtlSymbolLarge CDmeTypedCurveInfo<T>::s_TypeSymbol;

#define DME_CURVEINFO_ALIAS(T, word) using CDme##word##CurveInfo = CDmeTypedCurveInfo<T>;
DME_LOG_VALUE_TYPES(DME_CURVEINFO_ALIAS)
#undef DME_CURVEINFO_ALIAS
