// Animation logs: how one value changes over time, as a stack of layers of keys (bottom first, edits act on the
// top), an optional curve info, bookmark times and a default value. One class per value type over an untyped base.
#pragma once

#include <movieobjects/dmecurveinfo.h>
#include <movieobjects/dmeloglayer.h>

// A time selection: a falloff-in from [0] to [1], a hold from [1] to [2], a falloff-out from [2] to [3].
struct LogTimeSelection
{
	DmeTime_t SelectionTimes[4] = {DMETIME_MINTIME, DMETIME_MINTIME, DMETIME_MAXTIME, DMETIME_MAXTIME};
	int32 FalloffInCurveType = 0;
	int32 FalloffOutCurveType = 0;
	DmeTime_t ResampleInterval = DmeTime_t(0);
	float32 Amount = 1.0f;
	float32 Threshold = 0.0f;
	int32 m_nUnused = 0;
	int32 ComponentMask = 7;

	// The selection weight at t, in [0, 1].
	float WeightAtTime(DmeTime_t t) const;
};

// One layer of a log taking part in a flattening, with the span it covers (both ends inclusive).
template <typename T>
struct ActiveLayer_t
{
	int LayerIndex;
	DmeTime_t StartTime;
	DmeTime_t EndTime;
	CDmeTypedLogLayer<T>* Layer;

	static bool PriorityLessFunc(ActiveLayer_t<T>* const& a, ActiveLayer_t<T>* const& b)
	{
		return a->LayerIndex < b->LayerIndex;
	}
};

// The start (type 0) or end (type 1) of a listed layer's span, with the value the layers below give one tick
// outside it.
template <typename T>
struct LayerEvent_t
{
	CUtlVector<ActiveLayer_t<T>>* LayerList;
	int Type;
	int ListIndex;
	DmeTime_t Time;
	T Value;

	static bool LessFunc(const LayerEvent_t<T>& a, const LayerEvent_t<T>& b) { return a.Time < b.Time; }
};

// Flags of FlattenLayers.
enum DmeLogFlattenFlags_t
{
	FLATTEN_NO_HELPER_KEYS = 0x1, // no keys one tick apart at the edges of the merged layers
	FLATTEN_VERBOSE = 0x2, // trace lines through Msg
};

class CDmeLog : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeLog, CDmElement)

	~CDmeLog() override;
	void OnConstruction() override;
	// A change of "curveinfo" rebuilds the layers' curve types.
	void OnAttributeChanged(CDmAttribute* pAttribute) override;

	virtual void BlendThreeLayers(const CDmeLogLayer* pBase, const CDmeLogLayer* pB, const CDmeLogLayer* pC,
		CDmeLogLayer* pOutput, const LogTimeSelection& selection, bool includeBaseKeys, DmeTime_t offset) = 0;
	virtual void BlendTwoLayers(const CDmeLogLayer* pFirst, const CDmeLogLayer* pSecond, CDmeLogLayer* pOutput,
		const LogTimeSelection& selection, bool includeFirstKeys, bool useFalloff, bool addSelectionKeys,
		DmeTime_t offset) = 0;
	virtual void BlendTopLayerWithLayer(const LogTimeSelection& selection, int layerIndex) = 0;
	virtual void ResetTopLayerToSingleKey(DmeTime_t time, CDmeChannel* pChannel) = 0;
	// Index of the top layer's key nearest the time within the tolerance, -1 when none.
	virtual int FindKeyWithinTolerance(DmeTime_t time, DmeTime_t tolerance) = 0;
	virtual int GetDataType() const = 0;
	virtual void SetKey(DmeTime_t time, const CDmAttribute* pAttr, int index = 0, int curveType = 0) = 0;
	virtual bool HoldValueUntil(DmeTime_t time) = 0;
	virtual int FindOrAddKeyAtTime(DmeTime_t time, int curveType) = 0;
	virtual void GetValueIntoAttribute(DmeTime_t time, CDmAttribute* pAttr, int index) const = 0;
	virtual void GetValueSkippingTopLayer(DmeTime_t time, CDmAttribute* pAttr, int index) const = 0;
	virtual float GetComponent(DmeTime_t time, int component) const = 0;
	virtual DmeTime_t GetKeyTime(int index) const = 0;
	virtual void SetKeyTime(int index, DmeTime_t time) = 0;
	virtual void RemoveKey(int index, int count = 1) = 0;
	virtual void ClearTopLayerKeys() = 0;
	virtual bool HasSingleValue() const = 0;
	virtual void RemoveRedundantKeys(float threshold, bool keepEnds) = 0;
	virtual void RemoveRedundantKeys(bool keepEnds) = 0;
	virtual void ResampleAtInterval(double interval, double offset) = 0;
	virtual void ResampleAtFrameRate(const TickFrameRate_t& rate) = 0;
	virtual void SmoothLayersByKeyRadius(int radius) = 0;
	virtual void SmoothLayersByTimeRadius(DmeTime_t radius) = 0;
	// The new top layer (in no file when noFile), null when none could be made.
	virtual CDmeLogLayer* AddNewLayer(bool noFile) = 0;
	// A new layer of the log's type owned by the log but not on its stack; the caller destroys it.
	virtual CDmeLogLayer* CreateDetachedLayer() = 0;
	virtual void RemoveTopLayer() = 0;
	virtual void FlattenLayers(float threshold, int flags, int baseLayer = 0) = 0;
	virtual CDmeCurveInfo* GetOrCreateCurveInfo() = 0;
	virtual void SetCurveInfo(CDmeCurveInfo* pCurveInfo) = 0;
	virtual bool IsUsingDefaultValue() const = 0;
	virtual void InitBookmarks() = 0;
	virtual int GetBookmarkComponentCount() const = 0;
	virtual bool InterpolateKeysInTimeRange(
		DmeTime_t start, DmeTime_t end, int componentMask, bool holdEndValue, bool holdStartValue) = 0;
	// The index at which the layer's handle was appended (the invalid handle for null), -1 when refused.
	virtual int AddLayer(CDmeLogLayer* pLayer) = 0;

	// --- Layer list ------------------------------------------------------------------------------------------------
	int GetNumLayers() const { return m_Layers.Count(); }
	int GetTopLayerIndex() const { return m_Layers.Count() - 1; }
	// The layer at the index, null when the index is outside or the entry is no live layer.
	CDmeLogLayer* GetLayer(int index) const;
	CDmeLogLayer* GetTopLayer() const { return GetLayer(GetTopLayerIndex()); }
	const CDmElementArrayVar<CDmeLogLayer>& Layers() const { return m_Layers; }
	// Topmost layer whose span holds the time: 0 when none does, -1 without layers.
	int FindTopmostLayerAtTime(DmeTime_t time) const;
	// 0, then every higher layer whose span holds the time, ascending.
	void GatherLayersAtTime(DmeTime_t time, CUtlVector<int>& layers) const;
	void ShiftKeyTimes(DmeTime_t offset);
	void ScaleTimes(float scale);
	bool HasNoKeys() const;

	// --- Curve info ------------------------------------------------------------------------------------------------
	CDmeCurveInfo* GetCurveInfo() const;
	// The "curveinfo" handle as stored (cheap: playback tests it before resolving it).
	DmElementHandle_t GetCurveInfoHandle() const { return m_CurveInfo.GetHandle(); }
	bool HasCurveInfo() const { return GetCurveInfo() != nullptr; }
	// The curve info's "defaultCurveType", 0 without one.
	int GetDefaultCurveType() const;
	// Rebuilds every layer's curve types from the current curve info.
	void ResetLayerCurveTypes();

	// --- Bookmarks -------------------------------------------------------------------------------------------------
	const CDmArrayVar<DmeTime_t>& GetBookmarks(int component) const { return m_Bookmarks[component & 3]; }

protected:
	CDmElementArrayVar<CDmeLogLayer> m_Layers;
	CDmElementVar<CDmeCurveInfo> m_CurveInfo;
	CDmArrayVar<DmeTime_t> m_Bookmarks[4];
};

template <typename T>
class CDmeTypedLog : public CDmeLog
{
	DME_ELEMENT_CLASS(CDmeTypedLog, CDmeLog)

	~CDmeTypedLog() override;
	void OnConstruction() override;
	void OnAttributeArrayElementAdded(CDmAttribute* pAttribute, int first, int last) override;
	// After a file read: every layer of the stack gets this log as its owner.
	void OnEvaluated() override;

	void BlendThreeLayers(const CDmeLogLayer* pBase, const CDmeLogLayer* pB, const CDmeLogLayer* pC,
		CDmeLogLayer* pOutput, const LogTimeSelection& selection, bool includeBaseKeys, DmeTime_t offset) override;
	void BlendTwoLayers(const CDmeLogLayer* pFirst, const CDmeLogLayer* pSecond, CDmeLogLayer* pOutput,
		const LogTimeSelection& selection, bool includeFirstKeys, bool useFalloff, bool addSelectionKeys,
		DmeTime_t offset) override;
	void BlendTopLayerWithLayer(const LogTimeSelection& selection, int layerIndex) override;
	void ResetTopLayerToSingleKey(DmeTime_t time, CDmeChannel* pChannel) override;
	int FindKeyWithinTolerance(DmeTime_t time, DmeTime_t tolerance) override;
	int GetDataType() const override { return DmeLogTypeInfo<T>::VALUE_TYPE; }
	void SetKey(DmeTime_t time, const CDmAttribute* pAttr, int index = 0, int curveType = 0) override;
	bool HoldValueUntil(DmeTime_t time) override;
	int FindOrAddKeyAtTime(DmeTime_t time, int curveType) override;
	void GetValueIntoAttribute(DmeTime_t time, CDmAttribute* pAttr, int index) const override;
	void GetValueSkippingTopLayer(DmeTime_t time, CDmAttribute* pAttr, int index) const override;
	float GetComponent(DmeTime_t time, int component) const override;
	DmeTime_t GetKeyTime(int index) const override;
	void SetKeyTime(int index, DmeTime_t time) override;
	void RemoveKey(int index, int count = 1) override;
	void ClearTopLayerKeys() override;
	bool HasSingleValue() const override;
	void RemoveRedundantKeys(float threshold, bool keepEnds) override;
	void RemoveRedundantKeys(bool keepEnds) override;
	void ResampleAtInterval(double interval, double offset) override;
	void ResampleAtFrameRate(const TickFrameRate_t& rate) override;
	void SmoothLayersByKeyRadius(int radius) override;
	void SmoothLayersByTimeRadius(DmeTime_t radius) override;
	CDmeLogLayer* AddNewLayer(bool noFile) override;
	CDmeLogLayer* CreateDetachedLayer() override;
	void RemoveTopLayer() override;
	void FlattenLayers(float threshold, int flags, int baseLayer = 0) override;
	CDmeCurveInfo* GetOrCreateCurveInfo() override;
	void SetCurveInfo(CDmeCurveInfo* pCurveInfo) override;
	bool IsUsingDefaultValue() const override { return m_UseDefaultValue; }
	void InitBookmarks() override;
	int GetBookmarkComponentCount() const override { return DmeLogTypeInfo<T>::BOOKMARKS; }
	bool InterpolateKeysInTimeRange(
		DmeTime_t start, DmeTime_t end, int componentMask, bool holdEndValue, bool holdStartValue) override;
	int AddLayer(CDmeLogLayer* pLayer) override;
	virtual void BlendLayersUsingTimeSelection(const LogTimeSelection& selection, CDmeLogLayer* pBaseLayer,
		CDmeLogLayer* pTargetLayer, CDmeLogLayer* pOutputLayer);

	// --- Typed access ----------------------------------------------------------------------------------------------
	CDmeTypedLogLayer<T>* GetTypedLayer(int index) const;
	CDmeTypedLogLayer<T>* GetTypedTopLayer() const { return GetTypedLayer(GetTopLayerIndex()); }
	const T& GetDefaultValue() const { return m_DefaultValue; }
	void SetDefaultValue(const T& value) { m_DefaultValue.Set(value); }
	void SetUseDefaultValue(bool use) { m_UseDefaultValue.Set(use); }
	// The value of the topmost layer holding the time; the zero value of T without layers.
	const T& GetValue(DmeTime_t time) const;
	// The value of a top-layer key (the top layer's GetKeyValueAt).
	const T& GetKeyValueAt(int index) const;
	void SetKeyValue(int index, const T& value);
	// Records a key on the top layer.
	void SetKey(DmeTime_t time, const T& value, int curveType = 0);

protected:
	CDmVar<bool> m_UseDefaultValue;
	CDmVar<T> m_DefaultValue;
};

template <typename T>
CUtlSymbolLarge CDmeTypedLog<T>::s_TypeSymbol;

// The value of the list entries from topIndex down: the first whose span holds the time gives its layer's value;
// else the default of entry 0's log when it uses one, else the zero value.
template <typename T>
const T& GetLayeredValue(const CUtlVector<ActiveLayer_t<T>>& list, DmeTime_t time, int topIndex);

// A log of the value type of the attribute type (scalar or array) in the file; null for a type without logs.
CDmeLog* CreateLogForAttributeType(int attributeType, DmFileHandle_t file);

#define DME_LOG_ALIAS(T, word) using CDme##word##Log = CDmeTypedLog<T>;
DME_LOG_VALUE_TYPES(DME_LOG_ALIAS)
#undef DME_LOG_ALIAS
