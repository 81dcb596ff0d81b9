// The value records of one imported acoustic probe: values per frequency band, first-order ambisonic coefficients,
// the most active materials around the probe and an impulse-response placeholder. They hold data only and describe
// their members as read-only tool attributes, so the property editor and the map file's attribute transfer can walk
// into them.
#pragma once

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class IBaseToolAttr;
class IToolAttr_Table;

// The kind of baked data an imported probe holds and its box shows.
enum CalderAudioImportedProbeType_t : int32
{
	CALDERAUDIO_PROBE_REVERB = 0,
	CALDERAUDIO_PROBE_PATHING = 1,
	CALDERAUDIO_PROBE_OCCLUSION = 2,
	CALDERAUDIO_PROBE_DIMENSIONS = 3,
	CALDERAUDIO_PROBE_MATERIALS = 4,
};

// One value per frequency band (low, mid, high): reverberation times, or the equalisation of a path.
class CCalderAudioBandValues
{
public:
	static const char* ToolAttrTypeName() { return "CCalderAudioBandValues"; }
	static void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) { GetAttributeTable_CCalderAudioBandValues(out); }
	static void GetAttributeTable_CCalderAudioBandValues(CUtlVector<IBaseToolAttr*>* out);

	CCalderAudioBandValues() = default;
	CCalderAudioBandValues(const CCalderAudioBandValues&) = default;
	CCalderAudioBandValues& operator=(const CCalderAudioBandValues&) = default;
	virtual ~CCalderAudioBandValues() = default;
	virtual IToolAttr_Table* GetClassToolAttrTable() const;
	virtual void GetAttributes(CUtlVector<IBaseToolAttr*>* out) const { GetAttributeTable(out); }

	float m_flValueLowBand = 0.0f;
	float m_flValueMidBand = 0.0f;
	float m_flValueHighBand = 0.0f;
};

// A first-order ambisonic field: the order-0 channel and the three order-1 channels.
class CCalderAudioAmbisonicValues
{
public:
	static const char* ToolAttrTypeName() { return "CCalderAudioAmbisonicValues"; }
	static void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
	{
		GetAttributeTable_CCalderAudioAmbisonicValues(out);
	}
	static void GetAttributeTable_CCalderAudioAmbisonicValues(CUtlVector<IBaseToolAttr*>* out);

	CCalderAudioAmbisonicValues() = default;
	CCalderAudioAmbisonicValues(const CCalderAudioAmbisonicValues&) = default;
	CCalderAudioAmbisonicValues& operator=(const CCalderAudioAmbisonicValues&) = default;
	virtual ~CCalderAudioAmbisonicValues() = default;
	virtual IToolAttr_Table* GetClassToolAttrTable() const;
	virtual void GetAttributes(CUtlVector<IBaseToolAttr*>* out) const { GetAttributeTable(out); }

	float m_flOrder0 = 0.0f;
	float m_flOrder10 = 0.0f;
	float m_flOrder11 = 0.0f;
	float m_flOrder12 = 0.0f;
};

// The three most active materials around a probe with their weights, most active first.
class CCalderAudioMaterialValues
{
public:
	static const char* ToolAttrTypeName() { return "CCalderAudioMaterialValues"; }
	static void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
	{
		GetAttributeTable_CCalderAudioMaterialValues(out);
	}
	static void GetAttributeTable_CCalderAudioMaterialValues(CUtlVector<IBaseToolAttr*>* out);

	CCalderAudioMaterialValues() = default;
	CCalderAudioMaterialValues(const CCalderAudioMaterialValues&) = default;
	CCalderAudioMaterialValues& operator=(const CCalderAudioMaterialValues&) = default;
	virtual ~CCalderAudioMaterialValues() = default;
	virtual IToolAttr_Table* GetClassToolAttrTable() const;
	virtual void GetAttributes(CUtlVector<IBaseToolAttr*>* out) const { GetAttributeTable(out); }

	// Words the probe-data provider keeps with the record; no attribute shows them, copies carry them.
	int32 m_nReserved[3] = {0, 0, 0};
	CUtlString m_sValue0;
	float m_flWeight0 = 0.0f;
	CUtlString m_sValue1;
	float m_flWeight1 = 0.0f;
	CUtlString m_sValue2;
	float m_flWeight2 = 0.0f;
};

// Carries only the impulse-response attribute, whose value is kept nowhere: it reads 0 and ignores writes.
class CCalderAudioSignal
{
public:
	static const char* ToolAttrTypeName() { return "CCalderAudioSignal"; }
	static void GetAttributeTable(CUtlVector<IBaseToolAttr*>* out) { GetAttributeTable_CCalderAudioSignal(out); }
	static void GetAttributeTable_CCalderAudioSignal(CUtlVector<IBaseToolAttr*>* out);

	CCalderAudioSignal() = default;
	CCalderAudioSignal(const CCalderAudioSignal&) = default;
	CCalderAudioSignal& operator=(const CCalderAudioSignal&) = default;
	virtual ~CCalderAudioSignal() = default;
	virtual IToolAttr_Table* GetClassToolAttrTable() const;
	virtual void GetAttributes(CUtlVector<IBaseToolAttr*>* out) const { GetAttributeTable(out); }
};
