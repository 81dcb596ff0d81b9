/*
 * Combines a locator's initial values with the user's stored edits, and reads and writes those
 * edits as KeyValues3. A locator holds the starting transform, extents or angle, while a
 * SmartPropLocatorConfig_t holds deltas, so the functions that compute results add the two and
 * leave both unchanged. A null config means there are no edits. Keys made of an element path and a
 * name identify a locator, with equality and hash both ignoring case in the name. Saving leaves
 * out deltas that change nothing, and loading restores the same neutral values when they are
 * absent.
 */
#include <smartprops/smartproplocator.h>

#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/kv3vectorreaders.h>
#include <smartprops/caselessnameindex.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

// A null name becomes an empty one, so the comparison and the hash can read the text directly.
SmartPropLocatorKey_t MakeLocatorKey(const SmartPropElementPath_t& path, const char* name)
{
	SmartPropLocatorKey_t key;
	key.m_Path.CopyFrom(path);
	key.m_Name.Set(name ? name : "");
	return key;
}

bool LocatorKeyEquals(const SmartPropLocatorKey_t& a, const SmartPropLocatorKey_t& b)
{
	return a.m_Path == b.m_Path && strcasecmp(a.m_Name.Get(), b.m_Name.Get()) == 0;
}

// Keys that LocatorKeyEquals treats as equal must hash alike, hence the caseless name hash.
// Switching one of the two to a case-sensitive form would make lookups miss.
uint32 HashLocatorKey(const SmartPropLocatorKey_t& key)
{
	uint64 k = (uint64(key.m_Path.Hash()) << 32) | uint64(HashCaselessName(key.m_Name.Get()));
	// The path hash sits in the upper 32 bits and the result keeps the lower 32. Without this
	// mixing the path would drop out and equal names under different paths would collide.
	k = ~k + (k << 21);
	k = k ^ (k >> 24);
	k = k * 265;
	k = k ^ (k >> 14);
	k = k * 21;
	k = k ^ (k >> 28);
	k = k + (k << 31);
	return uint32(k);
}

// Resets to identity the parts whose flag is missing: zero position, no rotation, scale 1. The
// transform is changed in place, so callers pass a copy of the stored delta.
void ApplyLocatorTransformMask(const SmartPropLocator_t& locator, CTransform& t)
{
	if (!(locator.m_nFlags & SMARTPROP_LOCATOR_FLAG_POSITION))
		t.m_vPosition = Vector{0.0f, 0.0f, 0.0f};
	if (!(locator.m_nFlags & SMARTPROP_LOCATOR_FLAG_ROTATION))
		t.m_orientation = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
	if (!(locator.m_nFlags & SMARTPROP_LOCATOR_FLAG_SCALE))
		t.m_flScale = 1.0f;
}

CTransform ComputeLocatorTransform(const SmartPropLocator_t& locator, const SmartPropLocatorConfig_t* config)
{
	if (!config)
		return locator.m_Transform;
	CTransform delta = config->m_DeltaTransform;
	ApplyLocatorTransformMask(locator, delta);
	return ComposeTransforms(locator.m_Transform, delta);
}

// Adds the deltas to the initial extents and clamps both corners per axis. An initial maximum of
// 64 with a delta of 100 and constraints 0 to 128 gives 128.
void ComputeSizerExtents(const SmartPropLocator_t& locator, const SmartPropLocatorConfig_t* config, Vector& outMin, Vector& outMax)
{
	outMin = locator.m_vSizerInitialMin;
	outMax = locator.m_vSizerInitialMax;
	if (config)
	{
		outMin = outMin + config->m_vDeltaMin;
		outMax = outMax + config->m_vDeltaMax;
	}
	for (int axis = 0; axis < 3; ++axis)
	{
		const float lo = locator.m_vSizerConstraintMin[axis];
		const float hi = locator.m_vSizerConstraintMax[axis];
		// Equal or reversed bounds leave the axis free, so constraints of 0 and 0 mean no limit
		// and do not pin the extent to 0.
		if (hi > lo)
		{
			outMin[axis] = std::min(std::max(outMin[axis], lo), hi);
			outMax[axis] = std::min(std::max(outMax[axis], lo), hi);
		}
	}
}

// Applies no angle limits; the rotator operation does that itself when it evaluates.
float ComputeRotatorValue(const SmartPropLocator_t& locator, const SmartPropLocatorConfig_t* config)
{
	return config ? locator.m_flRotatorInitialValue + config->m_flDeltaValue : locator.m_flRotatorInitialValue;
}

const CTransform& StoreLocatorTransform(SmartPropLocator_t& locator, const CTransform& transform)
{
	locator.m_Transform = transform;
	return locator.m_Transform;
}

void SetRotatorInitialValue(SmartPropLocator_t& locator, float value) { locator.m_flRotatorInitialValue = value; }

void SetSizerInitialExtents(SmartPropLocator_t& locator, const Vector& min, const Vector& max)
{
	locator.m_vSizerInitialMin = min;
	locator.m_vSizerInitialMax = max;
}

void SetSizerConstraints(SmartPropLocator_t& locator, const Vector& min, const Vector& max)
{
	locator.m_vSizerConstraintMin = min;
	locator.m_vSizerConstraintMax = max;
}

// ---------------------------------------------------------------------------------------------------------------
// Stored form

namespace
{
const KV3MemberName_t kLocatorName("m_LocatorName");
const KV3MemberName_t kDeltaTransform("m_DeltaTransform");
const KV3MemberName_t kDeltaMin("m_vDeltaMin");
const KV3MemberName_t kDeltaMax("m_vDeltaMax");
const KV3MemberName_t kDeltaValue("m_flDeltaValue");

// Non-zero in the sense of the save rules: NaN counts as not zero.
bool IsNonZero(float f) { return !(f == 0.0f); }
} // namespace

void SmartPropLocatorConfig_t::Load(CKV3TransferLoadContext& context)
{
	// BeginMember reports through this flag whether EndMember has something to undo, so every
	// begin is paired with an end that gets the same flag.
	bool pushed = false;
	const KeyValues3* name = context.BeginMember(kLocatorName, nullptr, &pushed);
	if (name->IsNull())
		m_LocatorName.Set("");
	else
		name->ToUtlString(m_LocatorName);
	context.EndMember(pushed);

	const KeyValues3* transform = context.BeginMember(kDeltaTransform, nullptr, &pushed);
	// The order is position, scale, then quaternion with w last. The raw copy below relies on
	// CTransform having exactly this layout.
	float t[KV3_TRANSFORM_FLOATS] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
	if (!transform->IsNull() && KV3GetTransform(*transform, t))
		std::memcpy(static_cast<void*>(&m_DeltaTransform), t, sizeof(t));
	else
		m_DeltaTransform = CTransform();
	context.EndMember(pushed);

	const KV3MemberName_t* corners[2] = {&kDeltaMin, &kDeltaMax};
	Vector* targets[2] = {&m_vDeltaMin, &m_vDeltaMax};
	for (int i = 0; i < 2; ++i)
	{
		const KeyValues3* v = context.BeginMember(*corners[i], nullptr, &pushed);
		float xyz[3] = {0.0f, 0.0f, 0.0f};
		// A failed read may have filled part of the array, so all three are reset.
		if (!const_cast<KeyValues3*>(v)->GetFloatArray(3, xyz))
			xyz[0] = xyz[1] = xyz[2] = 0.0f;
		*targets[i] = Vector{xyz[0], xyz[1], xyz[2]};
		context.EndMember(pushed);
	}

	KeyValues3* current = context.GetCurrentValue();
	// If the current value is neither a table nor null, m_flDeltaValue keeps what it held before,
	// unlike the other members.
	if (current && (current->IsTable() || current->IsNull()))
	{
		const KeyValues3* v = context.BeginMember(kDeltaValue, nullptr, &pushed);
		float f = 0.0f;
		context.ConvertToFloat32(&f, *v);
		m_flDeltaValue = f;
		context.EndMember(pushed);
	}
}

// The name is written even when empty. Transform, corners and angle are written only when they
// differ from the neutral values Load falls back to.
void SmartPropLocatorConfig_t::Save(CKV3TransferSaveContext& context) const
{
	if (KeyValues3* m = context.CreateMember(kLocatorName))
		m->SetString(m_LocatorName.Get() ? m_LocatorName.Get() : "", KV3_SUBTYPE_STRING);
	float t[8];
	std::memcpy(t, static_cast<const void*>(&m_DeltaTransform), sizeof(t));
	const float identity[8] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
	bool differs = false;
	// The negated equality makes NaN count as a difference, so it is written out.
	for (int i = 0; i < 8; ++i)
		differs |= !(t[i] == identity[i]);
	if (differs)
	{
		if (KeyValues3* m = context.CreateMember(kDeltaTransform))
			m->SetFloatArray(8, t, KV3_SUBTYPE_TRANSFORM);
	}
	const KV3MemberName_t* corners[2] = {&kDeltaMin, &kDeltaMax};
	const Vector* sources[2] = {&m_vDeltaMin, &m_vDeltaMax};
	for (int i = 0; i < 2; ++i)
	{
		const Vector& v = *sources[i];
		if (IsNonZero(v.x) || IsNonZero(v.y) || IsNonZero(v.z))
		{
			const float xyz[3] = {v.x, v.y, v.z};
			if (KeyValues3* m = context.CreateMember(*corners[i]))
				m->SetFloatArray(3, xyz, KV3_SUBTYPE_ARRAY);
		}
	}
	if (IsNonZero(m_flDeltaValue))
	{
		if (KeyValues3* m = context.CreateMember(kDeltaValue))
			m->SetDouble(double(m_flDeltaValue), KV3_SUBTYPE_FLOAT32);
	}
}

// Replaces the list; a value that is not an array empties it.
void LoadLocatorConfigArray(CKV3TransferLoadContext& context, const KeyValues3& array, CUtlVector<SmartPropLocatorConfig_t>& out)
{
	KeyValues3& a = const_cast<KeyValues3&>(array);
	const int n = a.IsArray() ? a.GetArrayElementCount() : 0;
	out.SetCount(n);
	for (int i = 0; i < n; ++i)
	{
		context.PushArrayIndex(i);
		context.PushValue(a.GetArrayElement(i));
		// When the depth check fails the element is left unread, but the pops below still run and
		// keep the context's stacks balanced.
		if (context.CheckDepth())
			out[i].Load(context);
		context.PopValue();
		context.PopMemberName();
	}
}

void SaveLocatorConfigArray(CKV3TransferSaveContext& context, KeyValues3& array, const CUtlVector<SmartPropLocatorConfig_t>& list)
{
	array.SetArrayElementCount(list.Count());
	for (int i = 0; i < list.Count(); ++i)
	{
		KeyValues3* element = array.GetArrayElement(i);
		// The element is prepared as a table before Save creates members in it.
		context.PrepareClassTable(element, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr);
		context.PushValue(element);
		if (context.CheckDepth())
			list[i].Save(context);
		context.PopValue();
	}
}
