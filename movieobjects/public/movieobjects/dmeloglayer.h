// Log layers: the keys of one animated value (parallel arrays of times, values and per-key curve types, or the
// values packed into a compressed block), one class per value type over an untyped base.
#pragma once

#include <datamodel/dmvar.h>
#include <movieobjects/dmeclassmacros.h>
#include <movieobjects/dmelogtypes.h>

class CDmeLog;
template <typename T>
class CDmeTypedLog;
class CDmeChannel;
struct LogTimeSelection;

// A detached copy of a layer's keys (times, curve types, values), made by CreateSampleData and taken back by
// AdoptSampleData.
class CLogLayerSampleData
{
public:
	virtual ~CLogLayerSampleData() = default;
	virtual int GetDataType() const = 0;

	CUtlVector<DmeTime_t> m_Times;
	CUtlVector<int> m_CurveTypes;
};

template <typename T>
class CTypedLogLayerSampleData : public CLogLayerSampleData
{
public:
	int GetDataType() const override { return DmeLogTypeInfo<T>::VALUE_TYPE; }

	CUtlVector<T> m_Values;
};

// One value of any attribute type, tagged with its type id: the generic in/out parameter of layer operations that
// take or return values of any type. An array type holds a CUtlVector of its element type.
class TypedAttributeValue
{
public:
	explicit TypedAttributeValue(int typeId = AT_UNKNOWN);
	~TypedAttributeValue() { FreeStorage(); }
	TypedAttributeValue(const TypedAttributeValue&) = delete;
	TypedAttributeValue& operator=(const TypedAttributeValue&) = delete;

	int GetType() const { return m_nType; }
	// Frees the old storage, then starts empty storage of the new type.
	void SetType(int typeId);
	// The empty state of the type: null symbol, empty block, invalid time, zero color, empty vector; other types
	// keep what the storage holds.
	void InitStorage();
	// Releases what the storage of the type owns (block memory, vector memory), leaving it empty.
	void FreeStorage();

	template <typename V>
	V& As()
	{
		static_assert(sizeof(V) <= sizeof(m_Storage));
		return *reinterpret_cast<V*>(m_Storage);
	}
	template <typename V>
	const V& As() const
	{
		return *reinterpret_cast<const V*>(m_Storage);
	}

private:
	int32 m_nType;
	alignas(16) unsigned char m_Storage[64];
};

class CDmeLogLayer : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeLogLayer, CDmElement)

	~CDmeLogLayer() override;
	void OnConstruction() override;

	virtual void CopyLayer(const CDmeLogLayer* pOther) = 0;
	virtual void CopyReversedLayer(const CDmeLogLayer* pInput, DmeTime_t pivot) = 0;
	// The keys of the other layer in [start, end] (moved to start at 0 with rebase); the index of the last key
	// copied, -1 for none.
	virtual int CopyPartialLayer(const CDmeLogLayer* pInput, DmeTime_t start, DmeTime_t end, bool rebase) = 0;
	virtual void ResampleFromLayer(
		const CDmeLogLayer* pInput, DmeTime_t startTime, DmeTime_t endTime, bool rebase, DmeTime_t step) = 0;
	virtual void InsertKeyFromLayer(DmeTime_t time, const CDmeLogLayer* pFromLayer, DmeTime_t fromTime) = 0;
	virtual void AddFirstKeyInTimeSelection(const LogTimeSelection& selection, CDmeChannel* pChannel) = 0;
	virtual void AddFirstKeyFromChannel(DmeTime_t time, CDmeChannel* pChannel) = 0;
	virtual void InsertKeysForTimeSelection(
		const LogTimeSelection* pSelection, int* i0, int* i1, int* i2, int* i3, CDmeChannel* pChannel) = 0;
	virtual void RespaceKeysByValueChange(const LogTimeSelection* pSelection, float strength, CDmeChannel* pChannel) = 0;
	virtual void SplineToTimesUsingTimeSelection(int firstKey, int endKey, const CUtlVector<DmeTime_t>& referenceTimes,
		const DmeTime_t selectionTimes[4], float weight, int componentMask) = 0;
	virtual void BezierSmoothUsingTimeSelection(int firstKey, int lastKey, DmeTime_t step,
		const DmeTime_t selectionTimes[4], float weight, int componentMask) = 0;
	// Works sampled values (an array of the layer's type in the holder) into the keys inside the selection times.
	virtual void BlendValuesUsingTimeSelection(const DmeTime_t selectionTimes[4], const CUtlVector<DmeTime_t>& sampleTimes,
		const TypedAttributeValue& sampleValues, float weight, int componentMask) = 0;
	virtual CLogLayerSampleData* CreateSampleData() const = 0;
	virtual void AdoptSampleData(CLogLayerSampleData** ppData, bool swap) = 0;
	virtual int GetDataType() const = 0;
	virtual void SetKey(DmeTime_t time, const CDmAttribute* pAttr, int index, int curveType) = 0;
	virtual bool HoldValueUntil(DmeTime_t time) = 0;
	// Makes a key at exactly the time holding the layer's value there; the key's index.
	virtual int FindOrAddKeyAtTime(DmeTime_t time, int curveType) = 0;
	virtual void TrimKeysToTimeRange(DmeTime_t startTime, DmeTime_t endTime) = 0;
	virtual void GetValueIntoAttribute(DmeTime_t time, CDmAttribute* pAttr, int index) const = 0;
	virtual float GetComponent(DmeTime_t time, int component) const = 0;
	virtual void RemoveKey(int index, int count = 1) = 0;
	// Removes the keys at strictly ascending indices in one pass over each array (an index past an array's end
	// leaves that array alone, as RemoveKey would).
	virtual void RemoveKeysAt(const CUtlVector<int>& indices) = 0;
	virtual void ClearKeys() = 0;
	virtual bool HasSingleValue() const = 0;
	virtual void RemoveRedundantKeys(float threshold, bool keepEnds) = 0;
	virtual void RemoveRedundantKeys(bool keepEnds) = 0;
	virtual void ResetToSingleKey(DmeTime_t time, CDmeChannel* pChannel) = 0;
	virtual void ResampleAtInterval(double interval, double offset, bool explicitRange, DmeTime_t startTime,
		DmeTime_t endTime, int* pFirstKeyOut, int* pLastKeyOut) = 0;
	virtual void ResampleAtFrameRate(const TickFrameRate_t& rate) = 0;
	virtual void SmoothByKeyRadius(int radius) = 0;
	virtual void SmoothByTimeRadius(DmeTime_t radius) = 0;
	virtual void SmoothKeys(int firstKey, int lastKey, int halfWidth, const DmeTime_t* pTimeSelection, float amount,
		int componentMask) = 0;
	virtual void SetOwnerLog(CDmeLog* pLog) = 0;
	virtual void GetSamplesInTimeRangeUntyped(DmeTime_t start, DmeTime_t end, CUtlVector<DmeTime_t>& times,
		void* pValues, bool includeBounds) = 0;
	virtual bool InterpolateKeysInTimeRange(
		DmeTime_t start, DmeTime_t end, int componentMask, bool holdEndValue, bool holdStartValue) = 0;
	virtual void CopyKeysMovingRangeEdges(CDmeLogLayer* pFromLayer, DmeTime_t start, DmeTime_t end,
		DmeTime_t startOffset, DmeTime_t endOffset, int componentMask) = 0;
	virtual void Compress() = 0;
	virtual void Decompress() = 0;
	virtual bool IsCompressed() const = 0;
	virtual int GetCompressedSize() const = 0;
	virtual int GetValueSize() const = 0;
	virtual uint32 ComputeKeyHash() const = 0;

	// Non-virtual, one body for all value types.
	// The log that holds the layer, or null; null as well once that log is destroyed, which leaves its layers alive.
	CDmeLog* GetOwnerLog() const;
	int GetKeyCount() const { return m_times.Count(); }
	DmeTime_t GetKeyTime(int index) const;
	void SetKeyTime(int index, DmeTime_t time);
	// Repairs key times from last down to first (a negative last: the last key): a tie moves a tick apart where
	// there is room, other ties and keys out of order lose their later key. Moves stay within the range's end
	// times as they stood before the repair. The layer is decompressed only when a key goes.
	void RepairKeyTimes(int first, int last);
	int FindKey(DmeTime_t time) const;
	// The layer's span: from its first key (MinTime when left-infinite) to its last (MaxTime when right-infinite);
	// InvalidTime on a side that needs a key when there is none.
	DmeTime_t GetBeginTime() const;
	DmeTime_t GetEndTime() const;
	bool IsLeftInfinite() const { return m_bLeftInfinite; }
	bool IsRightInfinite() const { return m_bRightInfinite; }
	void SetInfinite(bool left, bool right)
	{
		m_bLeftInfinite = left;
		m_bRightInfinite = right;
	}
	// True while the owner log's "curveinfo" resolves: the layer keeps one curve type per key.
	bool IsUsingCurveTypes() const;
	int GetKeyCurveType(int index) const;
	void SetKeyCurveType(int index, int curveType);
	int GetDefaultCurveType() const;
	// With a curve info on the owner log, one curve type per key, all its default; without, none.
	void ResetCurveTypes();
	// With bCurves, one curve type per key, all curveType; without, none.
	void ResetCurveTypes(bool bCurves, int curveType);
	const CDmArrayVar<DmeTime_t>& Times() const { return m_times; }
	const CDmArrayVar<int>& CurveTypes() const { return m_curvetypes; }
	int GetLastKeyHint() const { return m_nLastKey; }

protected:
	// Held by handle: a layer can outlive its log (taken off by a flattening, kept by an undo step, or simply still
	// referenced), and a pointer would then lead into the freed log.
	DmElementHandle_t m_hOwnerLog = DMELEMENT_HANDLE_INVALID;
	mutable int m_nLastKey = 0;
	bool m_bLeftInfinite = false;
	bool m_bRightInfinite = false;
	CDmArrayVar<DmeTime_t> m_times;
	CDmArrayVar<int> m_curvetypes;
};

// Where the last read of a compressed block stopped in each channel's run stream, so that reads at rising keys
// (playback) carry on from there instead of walking every stream from its start. The layer forgets it whenever its
// "compressed" attribute is told of a change (every write, undo and redo, and the end of a load); a read also trusts
// it only while the block has the address and length it was made on, the run it names still has the header it had
// and the key asked for is not before that run; else the read starts from the stream's start and the cursor follows
// it.
struct DmeLogCompressedCursor_t
{
	const void* m_pBlock = nullptr;
	int m_nLength = 0;
	int m_nRunOffset[3] = {}; // bytes from the block's start to a run of the channel; 0 for none
	int m_nRunKey[3] = {};	  // the index of that run's first key
	uint8 m_RunHeader[3][2] = {};
};

template <typename T>
class CDmeTypedLogLayer : public CDmeLogLayer
{
	DME_ELEMENT_CLASS(CDmeTypedLogLayer, CDmeLogLayer)

	~CDmeTypedLogLayer() override;
	void OnConstruction() override;

	void CopyLayer(const CDmeLogLayer* pOther) override;
	void CopyReversedLayer(const CDmeLogLayer* pInput, DmeTime_t pivot) override;
	int CopyPartialLayer(const CDmeLogLayer* pInput, DmeTime_t start, DmeTime_t end, bool rebase) override;
	void ResampleFromLayer(
		const CDmeLogLayer* pInput, DmeTime_t startTime, DmeTime_t endTime, bool rebase, DmeTime_t step) override;
	void InsertKeyFromLayer(DmeTime_t time, const CDmeLogLayer* pFromLayer, DmeTime_t fromTime) override;
	void AddFirstKeyInTimeSelection(const LogTimeSelection& selection, CDmeChannel* pChannel) override;
	void AddFirstKeyFromChannel(DmeTime_t time, CDmeChannel* pChannel) override;
	void InsertKeysForTimeSelection(
		const LogTimeSelection* pSelection, int* i0, int* i1, int* i2, int* i3, CDmeChannel* pChannel) override;
	void RespaceKeysByValueChange(const LogTimeSelection* pSelection, float strength, CDmeChannel* pChannel) override;
	void SplineToTimesUsingTimeSelection(int firstKey, int endKey, const CUtlVector<DmeTime_t>& referenceTimes,
		const DmeTime_t selectionTimes[4], float weight, int componentMask) override;
	void BezierSmoothUsingTimeSelection(int firstKey, int lastKey, DmeTime_t step, const DmeTime_t selectionTimes[4],
		float weight, int componentMask) override;
	void BlendValuesUsingTimeSelection(const DmeTime_t selectionTimes[4], const CUtlVector<DmeTime_t>& sampleTimes,
		const TypedAttributeValue& sampleValues, float weight, int componentMask) override;
	CLogLayerSampleData* CreateSampleData() const override;
	void AdoptSampleData(CLogLayerSampleData** ppData, bool swap) override;
	int GetDataType() const override { return DmeLogTypeInfo<T>::VALUE_TYPE; }
	void SetKey(DmeTime_t time, const CDmAttribute* pAttr, int index, int curveType) override;
	bool HoldValueUntil(DmeTime_t time) override;
	int FindOrAddKeyAtTime(DmeTime_t time, int curveType) override;
	void TrimKeysToTimeRange(DmeTime_t startTime, DmeTime_t endTime) override;
	void GetValueIntoAttribute(DmeTime_t time, CDmAttribute* pAttr, int index) const override;
	float GetComponent(DmeTime_t time, int component) const override;
	void RemoveKey(int index, int count = 1) override;
	void RemoveKeysAt(const CUtlVector<int>& indices) override;
	void ClearKeys() override;
	bool HasSingleValue() const override;
	void RemoveRedundantKeys(float threshold, bool keepEnds) override;
	void RemoveRedundantKeys(bool keepEnds) override;
	void ResetToSingleKey(DmeTime_t time, CDmeChannel* pChannel) override;
	void ResampleAtInterval(double interval, double offset, bool explicitRange, DmeTime_t startTime, DmeTime_t endTime,
		int* pFirstKeyOut, int* pLastKeyOut) override;
	void ResampleAtFrameRate(const TickFrameRate_t& rate) override;
	void SmoothByKeyRadius(int radius) override;
	void SmoothByTimeRadius(DmeTime_t radius) override;
	void SmoothKeys(int firstKey, int lastKey, int halfWidth, const DmeTime_t* pTimeSelection, float amount,
		int componentMask) override;
	void SetOwnerLog(CDmeLog* pLog) override;
	void OnAttributeChanged(CDmAttribute* pAttribute) override;
	void GetSamplesInTimeRangeUntyped(DmeTime_t start, DmeTime_t end, CUtlVector<DmeTime_t>& times, void* pValues,
		bool includeBounds) override;
	bool InterpolateKeysInTimeRange(
		DmeTime_t start, DmeTime_t end, int componentMask, bool holdEndValue, bool holdStartValue) override;
	void CopyKeysMovingRangeEdges(CDmeLogLayer* pFromLayer, DmeTime_t start, DmeTime_t end, DmeTime_t startOffset,
		DmeTime_t endOffset, int componentMask) override;
	void Compress() override;
	void Decompress() override;
	bool IsCompressed() const override { return m_compressed.Get().Length() > 0; }
	int GetCompressedSize() const override { return m_compressed.Get().Length(); }
	int GetValueSize() const override { return DmeLogTypeInfo<T>::VALUE_SIZE; }
	uint32 ComputeKeyHash() const override;
	virtual void BlendTypedValuesUsingTimeSelection(const DmeTime_t selectionTimes[4],
		const CUtlVector<DmeTime_t>& sampleTimes, const CUtlVector<T>& sampleValues, float weight, int componentMask);
	virtual void GetSamplesInTimeRange(DmeTime_t start, DmeTime_t end, CUtlVector<DmeTime_t>& times,
		CUtlVector<T>& values, bool includeBounds);

	// --- Key values ------------------------------------------------------------------------------------------------
	// The value of key index, plain or decoded from the compressed block (a per-type slot for decoded keys); the
	// one accessor of key values (also known as GetKeyValue).
	const T& GetKeyValueAt(int index) const;
	// The layer's value at a time (interpolated, curve-evaluated, or the default of an empty layer).
	const T& GetValue(DmeTime_t time) const;
	T GetValueAt(DmeTime_t time) const { return GetValue(time); }
	// The value at the time of the key as if that key were missing.
	const T& GetValueSkippingKey(int keyIndex) const;
	// Curve evaluation, for the types that have curves (float, Vec3D, QuaternionStorage).
	void GetKeyWithEdges(int i, DmeTime_t* pTime, T* pValue, int* pCurveType) const;
	void GetEdgeValue(int side, T* pValue) const;
	void GetValueFromCurve(DmeTime_t time, T* pOut) const;
	void GetValueSkippingKeyFromCurve(int i, T* pOut) const;
	// The value when no key applies: the owner log's default when it uses one, else the zero value.
	const T& GetDefaultValue() const;

	// --- Key edits -------------------------------------------------------------------------------------------------
	void SetKey(DmeTime_t time, const T& value, int curveType = 0, bool removeRedundant = true);
	void RemoveKeysFromTime(DmeTime_t time);
	int StoreKey(DmeTime_t time, const T& value, int curveType, bool forceNewKey);
	// The keys as StoreKey (curve type 0, no forced new key) would leave them stored one after the other in list
	// order: a key at exactly a time takes the value written last there, the others go in at their place. One
	// merge over the layer's keys instead of an insertion each.
	void StoreKeys(const CUtlVector<DmeTime_t>& times, const CUtlVector<T>& values);
	int FindOrAddKey(DmeTime_t time, int tolerance, const T& value, int curveType);
	void SetAllKeys(const CUtlVector<DmeTime_t>& times, const CUtlVector<T>& values);
	void SetKeyValue(int index, const T& value);
	// RepairKeyTimes on the decompressed layer.
	void MakeKeyTimesUnique(int first, int last);
	// Appends a key without a redundancy test (the flattening's helper keys); label null for no trace.
	void AddHelperKey(CDmeTypedLog<T>* pLog, DmeTime_t time, const T& value, const char* pLabel);

	// --- Simplification and smoothing ------------------------------------------------------------------------------
	void SimplifyKeysRecursive(float squaredTolerance, int start, int end, CDmeTypedLogLayer<T>* pDestination) const;

	const CDmArrayVar<T>& Values() const { return m_values; }
	const CUtlBinaryBlock& CompressedBlock() const { return m_compressed.Get(); }
	CDmeTypedLog<T>* GetTypedOwnerLog() const;

	// The tolerance of the family's redundant-key tests; negative switches redundant-key removal off.
	static inline float s_threshold = DmeLogTypeInfo<T>::THRESHOLD;

protected:
	friend class CDmeTypedLog<T>;
	CDmArrayVar<T> m_values;
	CDmVar<CUtlBinaryBlock> m_compressed;
	mutable DmeLogCompressedCursor_t m_CompressedCursor;
};

template <typename T>
CUtlSymbolLarge CDmeTypedLogLayer<T>::s_TypeSymbol;

// A new layer element of value type T; null when the data model made no such layer.
template <typename T>
CDmeTypedLogLayer<T>* CreateElement(const char* name, DmFileHandle_t file, const DmElementId_t* pId = nullptr);
// A layer named by the log type name of T in the log's file (no file for null), owned by the log.
template <typename T>
CDmeTypedLogLayer<T>* CreateLayer(CDmeTypedLog<T>* pOwnerLog);

#define DME_LOG_LAYER_ALIAS(T, word) using CDme##word##LogLayer = CDmeTypedLogLayer<T>;
DME_LOG_VALUE_TYPES(DME_LOG_LAYER_ALIAS)
#undef DME_LOG_LAYER_ALIAS

// The current value of a channel as a value of T: its from-attribute (the entry at the from-index of an array),
// else its to-attribute (the entry at the to-index), else the zero value of T.
template <typename T>
T ReadChannelValue(CDmeChannel* pChannel);
