// Per-element-instance data of an evaluation: random streams seeded from stored records, choices steered by the
// user's pending actions, locators and choice handles.
#include <smartprops/smartpropevaluationcontext.h>

#include <smartprops/smartpropconfiguration.h>
#include <smartprops/smartproplocator.h>

#include <bit>
#include <cmath>
#include <strings.h>

// ---------------------------------------------------------------------------------------------------------------
// Randomizer

namespace
{
// The seed stream and the element streams are one generator, and a stream seeded with s runs on through the states
// that follow s. A draw of the seed stream taken as a seed as it is would start an element stream a few states away
// from its neighbours' streams, so copies of a repeated element would often share their values. A bijective mix
// spreads the fresh seeds over the whole cycle; stored seeds are used as they are.
int32 SpreadFreshSeed(int32 drawn)
{
	uint32 x = uint32(drawn);
	x ^= x >> 16;
	x *= 0x7feb352du;
	x ^= x >> 15;
	x *= 0x846ca68bu;
	x ^= x >> 16;
	return int32(x & 0x7fffffffu);
}
} // namespace

// Changing the mode restarts the stream from seed 0. Seeding is deferred to the next use: mode 0 seeds from the
// element's record there and mode 2 seeds 0 before every use, so an eager reset here could never be observed, and
// seeding is the costly part of a stream.
void CSmartPropRandomizer::SetMode(int32 mode) { m_nMode = mode; }

CUniformRandomStreamImpl& CSmartPropRandomizer::GetStream()
{
	if (m_nMode == 0)
	{
		SmartPropElementConfig_t& record = m_pContext->FindOrAddInstanceRecord(m_pContext->GetElementPath());
		if (record.m_nRandomSeed == SMARTPROP_VALUE_UNSET)
			record.m_nRandomSeed = SpreadFreshSeed(m_pContext->GetSeedStream().RandomInt(0, 2147483647));
		m_Stream.SetSeed(record.m_nRandomSeed);
		m_nMode = 1;
	}
	else if (m_nMode == 2)
		m_Stream.SetSeed(0);
	return m_Stream;
}

float CSmartPropRandomizer::RandomFloat(float min, float max, float step)
{
	if (max <= min)
		return min;
	float r = GetStream().RandomFloat(min, max);
	if (step > 0.0f)
	{
		r = std::floor(r / step + 0.5f) * step;
		r = std::min(std::max(r, min), max);
	}
	return r;
}

float CSmartPropRandomizer::RandomUnitFloat() { return GetStream().RandomFloat(0.0f, 1.0f); }

int CSmartPropRandomizer::RandomInt(int min, int max)
{
	if (min < max)
		return GetStream().RandomInt(min, max);
	return min;
}

int CSmartPropRandomizer::PickWeightedIndex(int count, const float* weights)
{
	if (count <= 0)
		return -1;
	float total = 0.0f;
	for (int i = 0; i < count; ++i)
		total += weights ? weights[i] : 1.0f;
	const float r = GetStream().RandomFloat(0.0f, total);
	float running = 0.0f;
	for (int i = 0; i < count; ++i)
	{
		running += weights ? weights[i] : 1.0f;
		if (running > r)
			return i;
	}
	return 0;
}

Vector2D CSmartPropRandomizer::RandomPointInRing(float a, float b)
{
	const float outer = std::max(a, b);
	if (outer <= 0.0f)
		return Vector2D{0.0f, 0.0f};
	const float inner = std::max(std::min(a, b), 0.0f);
	CUniformRandomStreamImpl& stream = GetStream();
	const float u = stream.RandomFloat(0.0f, 1.0f);
	const float v = stream.RandomFloat(0.0f, 1.0f);
	const float radius = std::pow(u, 0.5f + 0.5f * inner / outer) * (outer - inner) + inner;
	const float angle = v * 6.2831855f;
	return Vector2D{std::cos(angle) * radius, std::sin(angle) * radius};
}

Vector CSmartPropRandomizer::RandomPointInShell(float a, float b)
{
	const float outer = std::max(a, b);
	if (outer <= 0.0f)
		return Vector{0.0f, 0.0f, 0.0f};
	const float inner = std::max(std::min(a, b), 0.0f);
	CUniformRandomStreamImpl& stream = GetStream();
	const float u = stream.RandomFloat(0.0f, 1.0f);
	const float exponent = std::bit_cast<float>(0x3EAAAAABu) + std::bit_cast<float>(0x3F2AAAAAu) * inner / outer;
	const float radius = std::pow(u, exponent) * (outer - inner) + inner;
	const float z = 2.0f * stream.RandomFloat(0.0f, 1.0f) - 1.0f;
	const float azimuth = 6.2831855f * stream.RandomFloat(0.0f, 1.0f);
	const float ring = std::sqrt(std::max(0.0f, 1.0f - z * z));
	return Vector{ring * std::cos(azimuth) * radius, ring * std::sin(azimuth) * radius, z * radius};
}

// ---------------------------------------------------------------------------------------------------------------
// Instance records

SmartPropElementConfig_t& CSmartPropEvaluationContext::FindOrAddInstanceRecord(const SmartPropElementPath_t& path)
{
	const int found = m_InstanceIndex.Find(path);
	int index;
	if (found >= 0)
		index = m_InstanceIndex.Element(found);
	else
	{
		SmartPropElementConfig_t* record = new SmartPropElementConfig_t;
		record->m_ElementPath.CopyFrom(path);
		record->m_nRandomSeed = SMARTPROP_VALUE_UNSET;
		record->m_nChoiceValue = SMARTPROP_VALUE_UNSET;
		index = m_InstanceRecords.AddToTail(record);
		m_InstanceIndex.Insert(record->m_ElementPath, index);
	}
	SmartPropElementConfig_t& record = *m_InstanceRecords[index];
	record.m_bUsed = true;
	return record;
}

// ---------------------------------------------------------------------------------------------------------------
// Choices

int CSmartPropEvaluationContext::ChooseOptionIndex(CUniformRandomStreamImpl& seedStream, bool firstWhenUnset, int count,
	const SmartPropChoiceOption_t* options, int position, int32 mode)
{
	if (firstWhenUnset || mode != SMARTPROP_ACTION_RANDOMIZE)
	{
		if (position != -2)
		{
			switch (mode)
			{
			case SMARTPROP_ACTION_NEXT:
				return (position + 1) % count;
			case SMARTPROP_ACTION_PREVIOUS:
				return (position + count - 1) % count;
			case SMARTPROP_ACTION_NONE:
				return -1;
			default:
				return position;
			}
		}
		if (firstWhenUnset)
			return 0;
	}
	float total = 0.0f;
	for (int i = 0; i < count; ++i)
		total += options[i].m_flWeight;
	const float r = seedStream.RandomFloat(0.0f, total);
	float running = 0.0f;
	for (int i = 0; i < count; ++i)
	{
		running += options[i].m_flWeight;
		if (running > r)
			return i;
	}
	return 0;
}

int CSmartPropEvaluationContext::SelectChoice(bool firstWhenUnset, int count, const SmartPropChoiceOption_t* options)
{
	if (count <= 0)
		return -2;
	SmartPropElementConfig_t& record = FindOrAddInstanceRecord(m_ElementPath);
	int32 mode = SMARTPROP_ACTION_KEEP;
	if (m_pElementActions)
	{
		for (const SmartPropElementAction_t& action : *m_pElementActions)
		{
			if (action.m_ElementPath.IsEmpty() || action.m_ElementPath == m_ElementPath)
			{
				mode = action.m_nAction;
				break;
			}
		}
	}
	int position = -2;
	if (record.m_nChoiceValue == -1)
		position = -1;
	else
	{
		for (int i = 0; i < count; ++i)
		{
			if (options[i].m_nOptionID == record.m_nChoiceValue)
			{
				position = i;
				break;
			}
		}
	}
	const int index = ChooseOptionIndex(m_SeedStream, firstWhenUnset, count, options, position, mode);
	if (index >= 0)
		record.m_nChoiceValue = options[index].m_nOptionID;
	else if (index == -1)
		record.m_nChoiceValue = -1;
	return index;
}

SmartPropChoiceHandle_t& CSmartPropEvaluationContext::AddChoiceHandle()
{
	SmartPropChoiceHandle_t& handle = m_ChoiceHandles[m_ChoiceHandles.AddToTail()];
	handle.m_ElementPath.CopyFrom(m_ElementPath);
	return handle;
}

// ---------------------------------------------------------------------------------------------------------------
// Locators

SmartPropLocator_t* CSmartPropEvaluationContext::CreateLocator(int32 kind, const char* name, const CTransform& transform, uint32 flags)
{
	SmartPropLocator_t* locator = new SmartPropLocator_t;
	locator->m_Key = MakeLocatorKey(m_ElementPath, name);
	if (m_LocatorIndex.Find(locator) >= 0)
	{
		delete locator;
		return nullptr;
	}
	locator->m_nKind = kind;
	locator->m_nFlags = flags;
	locator->m_Transform = transform;
	m_Locators.AddToTail(locator);
	m_LocatorIndex.Insert(locator, m_Locators.Count() - 1);
	return locator;
}

SmartPropLocatorConfig_t& CSmartPropEvaluationContext::FindOrAddLocatorState(const SmartPropLocator_t& locator)
{
	SmartPropElementConfig_t& record = FindOrAddInstanceRecord(locator.m_Key.m_Path);
	return record.FindOrAddLocatorConfig(locator.m_Key.m_Name.Get());
}
