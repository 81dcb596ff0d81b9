// What the logs and the channels do for each other: a channel's current value as a value of a layer's type (the
// first key of an empty layer comes from it), and the channel's record and play steps and time edits, which go
// through its log.
#include <movieobjects/dmechannel.h>
#include <movieobjects/dmelog.h>

#include "dmelog_channelvalue.h"
#include "dmelog_keys_align.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <movieobjects/dmetimemath.h>

// --- Channel values ------------------------------------------------------------------------------------------------

namespace
{
// One end of a channel as a value of T: a single value converted as the data model reads it, or the entry at the
// index of an array of T exactly.
template <typename T>
bool ReadEnd(const CDmAttribute* pAttr, int index, T& out)
{
	out = DmeLogZeroValue<T>();
	if (!pAttr)
		return false;
	if (!pAttr->IsArray())
	{
		out = DmeChannelValue::ReadScalarAs<T>(pAttr, DmeLogZeroValue<T>());
		return true;
	}
	if (pAttr->GetType() != CDmAttributeInfo<T>::ARRAY_TYPE)
		return false;
	const CUtlVector<T>& values = pAttr->ArrayStorage<T>();
	if (index < 0 || index >= values.Count())
		return false;
	out = values[index];
	return true;
}
} // namespace

template <typename T>
bool CDmeChannel::GetFromValue(T& out)
{
	return ReadEnd(FromAttribute(), m_nFromIndex, out);
}

template <typename T>
bool CDmeChannel::GetToValue(T& out)
{
	return ReadEnd(ToAttribute(), m_nToIndex, out);
}

template <typename T>
T ReadChannelValue(CDmeChannel* pChannel)
{
	T value = DmeLogZeroValue<T>();
	if (!pChannel)
		return value;
	if (pChannel->GetFromValue(value) || pChannel->GetToValue(value))
		return value;
	return DmeLogZeroValue<T>();
}

// --- First keys ----------------------------------------------------------------------------------------------------

template <typename T>
void CDmeTypedLogLayer<T>::AddFirstKeyFromChannel(DmeTime_t time, CDmeChannel* pChannel)
{
	if (m_times.Count() > 0)
		return;
	Decompress();
	// Values or curve types left without times (a damaged file) belong to no key: the new key's go at index 0.
	const bool bCurves = IsUsingCurveTypes();
	AlignKeyArrays(m_times, m_values, m_curvetypes, bCurves);
	m_times.AddToTail(time);
	m_values.AddToTail(ReadChannelValue<T>(pChannel));
	if (bCurves)
		m_curvetypes.AddToTail(0);
}

template <typename T>
void CDmeTypedLogLayer<T>::AddFirstKeyInTimeSelection(const LogTimeSelection& selection, CDmeChannel* pChannel)
{
	if (m_times.Count() > 0)
		return;
	// The hold start, unless the selection is open on the left; then the hold end, unless it is open on both sides.
	DmeTime_t time = DmeTime_t(0);
	if (selection.SelectionTimes[0] != DMETIME_MINTIME)
		time = selection.SelectionTimes[1];
	else if (selection.SelectionTimes[3] != DMETIME_MAXTIME)
		time = selection.SelectionTimes[2];
	AddFirstKeyFromChannel(time, pChannel);
}

// --- Recording and playing -----------------------------------------------------------------------------------------

void CDmeChannel::Play()
{
	CDmAttribute* pTo = ToAttribute();
	if (!pTo)
		return;
	if (!GetLog() && !g_pDataModel->GetAttribute(m_hFromAttribute))
		GetFromAttribute();
	CDmeLog* pLog = GetLog();
	if (!pLog)
		return;
	// An empty log that has no default to give lets the source through.
	if (pLog->HasNoKeys() && !pLog->IsUsingDefaultValue() && FromAttribute())
	{
		Pass();
		return;
	}
	pLog->GetValueIntoAttribute(m_CurrentTime, pTo, m_nToIndex);
}

void CDmeChannel::Record()
{
	CDmAttribute* pFrom = FromAttribute();
	if (!pFrom)
		return;
	if (!GetLog() && !g_pDataModel->GetAttribute(m_hFromAttribute))
		GetFromAttribute();
	CDmeLog* pLog = GetLog();
	if (!pLog)
		return;
	// Resolving may have replaced the log; the source is read afresh.
	pFrom = FromAttribute();
	if (!pFrom)
		return;
	const DmeTime_t time = m_CurrentTime;
	if (m_PreviousRecordTime != DmeTime_t::InvalidTime() && m_PreviousRecordTime != time)
		pLog->HoldValueUntil(m_PreviousRecordTime);
	m_PreviousRecordTime = time;
	pLog->SetKey(time, pFrom, m_nFromIndex, 0);
	Play();
}

// --- Time edits ----------------------------------------------------------------------------------------------------

namespace
{
// The graph curve of a channel and its edit log when that is not the channel's own log.
CDmElement* GraphCurveOf(CDmeChannel* pChannel, CDmeLog** ppEditLog)
{
	*ppEditLog = nullptr;
	const CDmAttribute* pAttr = pChannel->FindAttribute("graphCurve");
	CDmElement* pCurve = pAttr && pAttr->GetType() == AT_ELEMENT ? pAttr->GetValueElement() : nullptr;
	if (!pCurve)
		return nullptr;
	const CDmAttribute* pEdit = pCurve->FindAttribute("editLog");
	CDmElement* pEditLog = pEdit && pEdit->GetType() == AT_ELEMENT ? pEdit->GetValueElement() : nullptr;
	if (pEditLog && pEditLog->IsA(CDmeLog::GetStaticTypeSymbol()) && pEditLog != pChannel->GetLog())
		*ppEditLog = static_cast<CDmeLog*>(pEditLog);
	return pCurve;
}

template <typename Fn>
void ForEachTimeInArray(CDmElement* pElement, const char* name, Fn&& change)
{
	CDmAttribute* pAttr = pElement->FindAttribute(name);
	if (!pAttr || pAttr->GetType() != AT_TIME_ARRAY)
		return;
	CDmArrayAttributeOp<DmeTime_t> op(pAttr);
	const int count = op.Count();
	for (int i = 0; i < count; ++i)
		op.Set(i, change(pAttr->ArrayStorage<DmeTime_t>()[i]));
}
} // namespace

void CDmeChannel::ShiftSampleTimes(DmeTime_t delta)
{
	if (CDmeLog* pLog = GetLog())
		pLog->ShiftKeyTimes(delta);
	CDmeLog* pEditLog;
	CDmElement* pCurve = GraphCurveOf(this, &pEditLog);
	if (!pCurve)
		return;
	if (pEditLog)
		pEditLog->ShiftKeyTimes(delta);
	// The in and out tangent times are relative to their keys and stay.
	static const char* const s_KeyTimes[] = {"keysTime_0", "keysTime_1", "keysTime_2", "keysTime_3"};
	for (const char* name : s_KeyTimes)
		ForEachTimeInArray(pCurve, name, [&](DmeTime_t t) { return AddTimeSaturated(t, delta); });
}

void CDmeChannel::ScaleSampleTimes(float factor)
{
	if (CDmeLog* pLog = GetLog())
		pLog->ScaleTimes(factor);
	CDmeLog* pEditLog;
	CDmElement* pCurve = GraphCurveOf(this, &pEditLog);
	if (!pCurve)
		return;
	if (pEditLog)
		pEditLog->ScaleTimes(factor);
	static const char* const s_Arrays[] = {"keysTime_0", "keysInTime_0", "keysOutTime_0", "keysTime_1",
		"keysInTime_1", "keysOutTime_1", "keysTime_2", "keysInTime_2", "keysOutTime_2", "keysTime_3", "keysInTime_3",
		"keysOutTime_3"};
	for (const char* name : s_Arrays)
		ForEachTimeInArray(pCurve, name, [&](DmeTime_t t) { return MultiplyTimeSaturated(t, factor); });
}

void ScaleAndOffsetChannelValues(CDmeChannel* pChannel, float offset, float scale)
{
	CDmeLog* pLog = pChannel ? pChannel->GetLog() : nullptr;
	CDmeLogLayer* pTop = pLog ? pLog->GetTopLayer() : nullptr;
	if (!pTop || !pTop->IsA(CDmeFloatLogLayer::GetStaticTypeSymbol()))
		return;
	auto* pLayer = static_cast<CDmeFloatLogLayer*>(pTop);
	pLayer->Decompress();
	const int count = pLayer->Values().Count();
	for (int i = 0; i < count; ++i)
		pLayer->SetKeyValue(i, scale * pLayer->Values()[i] + offset);
}

#define DME_LOG_CHANNEL_INSTANTIATE(T)                                                                                 \
	template bool CDmeChannel::GetFromValue<T>(T&);                                                                    \
	template bool CDmeChannel::GetToValue<T>(T&);                                                                      \
	template T ReadChannelValue<T>(CDmeChannel*);                                                                      \
	template void CDmeTypedLogLayer<T>::AddFirstKeyFromChannel(DmeTime_t, CDmeChannel*);                               \
	template void CDmeTypedLogLayer<T>::AddFirstKeyInTimeSelection(const LogTimeSelection&, CDmeChannel*);
DME_LOG_FOR_EACH_TYPE(DME_LOG_CHANNEL_INSTANTIATE)
#undef DME_LOG_CHANNEL_INSTANTIATE
